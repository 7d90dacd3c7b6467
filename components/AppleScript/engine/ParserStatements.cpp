// The parser's statements: set, copy, if, repeat, try, error, considering, tell, declarations,
// script objects and handler definitions.

#include "engine/Keywords.h"
#include "engine/ParserInternal.h"
#include "engine/Terminology.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

namespace AppleScript::Parsing {

namespace {

// Parameter labels of handlers, multi-word ones as one phrase; "through" prints as "thru".
constexpr std::array<std::u16string_view, 24> kLabels = {u"about", u"above", u"against", u"apart from",
    u"around", u"aside from", u"at", u"below", u"beneath", u"beside", u"between", u"by", u"for", u"from",
    u"instead of", u"into", u"on", u"onto", u"out of", u"over", u"since", u"thru", u"through", u"under"};

// parseAttribute returns these strings as they stand, so the labels of a Considering node always
// hold one of these spellings.
constexpr std::array<std::u16string_view, 8> kConsiderAttributes = {u"case", u"white space",
    u"diacriticals", u"hyphens", u"punctuation", u"numeric strings", u"expansion", u"application responses"};

// Whether a raw form token is «event abcdefgh» with these codes.
bool EndsRawEvent(const Token& t, FourCharCode eventClass, FourCharCode eventID)
{
    // Fourteen characters are the six of "event " plus two codes of four, so the substr calls
    // below stay in range. The keyword is matched without regard to case, the codes exactly as
    // written.
    std::u16string_view text = t.text;
    if (text.size() != 14 || FoldCase(text.substr(0, 6)) != u"event ")
        return false;
    return CodeFromText(text.substr(6, 4)) == eventClass && CodeFromText(text.substr(10, 4)) == eventID;
}

}  // namespace

// Chooses the statement by its first word and, where several statements share that word, by the
// words after it. A word that passes none of the tests falls through to the end and is parsed as
// an expression, which is how command calls and bare values become statements. scriptLevel tells
// whether properties and handlers may be defined here: parseScriptDefinition asks for it in its
// block, the control statements do not.
NodePtr Parser::parseStatement(bool scriptLevel)
{
    // Blocks and the one-line forms of if and tell come back to this method, so every level of
    // nesting takes its own guard.
    DepthGuard guard(*this, cur().range);
    const Token& t = cur();
    if (t.kind == TokenKind::Word) {
        const auto& w = t.folded;
        if (w == u"set") {
            // set the clipboard to …: a command whose name begins with "set"
            size_t length = 0;
            bool addition = false;
            // A length of 1 is the bare word "set", which belongs to parseSet; a longer match such
            // as "set the clipboard to" is the command.
            if (const TermCommand* command = matchSystemCommand(length, addition); command && length > 1) {
                auto node = make(NodeKind::ExpressionStatement);
                node->children.push_back(parseAppCommand(*command, length, addition, cur().range));
                finish(*node);
                return node;
            }
            return parseSet();
        }
        if (w == u"copy")
            return parseCopy();
        if (w == u"if")
            return parseIf();
        if (w == u"repeat")
            return parseRepeat();
        // The word "repeat" is optional: "exit" alone gives the same node.
        if (w == u"exit") {
            auto node = make(NodeKind::ExitRepeat);
            advance();
            acceptWord(u"repeat");
            finish(*node);
            return node;
        }
        if (w == u"return") {
            auto node = make(NodeKind::Return);
            advance();
            // A bare "return" leaves the node without children, which tells it apart from a return
            // with a value.
            if (!atStatementEnd())
                node->children.push_back(parseExpression());
            finish(*node);
            return node;
        }
        if (w == u"try")
            return parseTry();
        if (w == u"error")
            return parseError();
        if (w == u"considering" || w == u"ignoring")
            return parseConsidering();
        if (w == u"tell")
            return parseTell();
        if (w == u"local" || w == u"global")
            return parseDeclaration();
        // "start log" and "stop log" share the Log kind with the plain statement but carry op 1 or
        // 2 and no child. The second word is checked first, since "start" and "stop" alone may
        // begin an expression.
        if ((w == u"start" || w == u"stop") && atWord(u"log", 1)) {
            auto node = make(NodeKind::Log);
            node->op = w == u"start" ? 1 : 2;
            skip(2);
            finish(*node);
            return node;
        }
        // When an application term begins at this word, the line is left to the expression parser,
        // so that the term wins over the built-in statement.
        if (w == u"log" && !atApplicationTermPhrase()) {
            auto node = make(NodeKind::Log);
            advance();
            node->children.push_back(parseExpression());
            finish(*node);
            return node;
        }
        if (w == u"continue")
            return parseContinue();
        if (w == u"with" && atWord(u"timeout", 1))
            return parseTimeout();
        if (w == u"with" && atWord(u"transaction", 1))
            return parseTransaction();
        if (w == u"using" && atWord(u"terms", 1) && atWord(u"from", 2))
            return parseUsingTermsFrom(scriptLevel);
        if (w == u"use" && atUseStatement())
            return parseUse();
        // With a string after it, "script" is left to the expression parser, as in script "Name";
        // otherwise it opens a definition.
        if (w == u"script" && look(1).kind != TokenKind::String && !atApplicationTermPhrase())
            return parseScriptDefinition();
        // Inside an ordinary block these words cannot start a statement, so meeting one means that
        // the block before it was not closed; the error therefore asks for "end". The "on error"
        // of a try does not get here, because parseTry ends its block there.
        if (w == u"property" || w == u"prop" || w == u"on" || w == u"to") {
            if (!scriptLevel)
                expected(u"“end”");
            if (w == u"property" || w == u"prop")
                return parseProperty();
            return parseHandler();
        }
    }
    auto node = make(NodeKind::ExpressionStatement);
    node->children.push_back(parseExpression());
    finish(*node);
    return node;
}

// Parses whatever follows as a primary expression first and then checks its kind, so the call
// syntax is shared with ordinary calls and needs no grammar of its own here.
NodePtr Parser::parseContinue()
{
    auto node = make(NodeKind::Continue);
    advance();
    auto call = parsePrimary();
    // "continue run" passes the run command on: the parent's run handler.
    if (call->kind == NodeKind::Command && call->name == u"run" && call->children.empty()) {
        call->kind = NodeKind::HandlerCall;
        call->children.push_back(nullptr);
    }
    // Anything else that parses as a primary, a variable or a literal for example, is refused over
    // its whole range.
    if (call->kind != NodeKind::HandlerCall && call->kind != NodeKind::LabeledCall)
        fail(u"Expected handler call but found " + describe(previous()) + u".", call->range,
            errSyntaxExpected);
    node->children.push_back(std::move(call));
    finish(*node);
    return node;
}

// The children are the target, then the value. parseCopy stores them the other way round, in the
// order they are written, so code that handles both nodes must not assume one layout.
NodePtr Parser::parseSet()
{
    auto node = make(NodeKind::Set);
    advance();
    // Checked before parsing so that an unfinished "set" is reported as a missing expression; the
    // same is done after "to".
    if (atStatementEnd())
        expected(u"expression");
    node->children.push_back(parseReferenceChain());
    expectWord(u"to");
    if (atStatementEnd())
        expected(u"expression");
    node->children.push_back(parseExpression());
    finish(*node);
    return node;
}

// Children are the value, then the target. The target goes through parseReferenceChain, as in
// parseSet, so both statements accept the same kinds of target.
NodePtr Parser::parseCopy()
{
    auto node = make(NodeKind::Copy);
    advance();
    node->children.push_back(parseExpression());
    expectWord(u"to");
    node->children.push_back(parseReferenceChain());
    finish(*node);
    return node;
}

// Children come as pairs of condition and block, with a lone block at the end for a plain "else".
// An odd count therefore means that there is an else: "if a … else if b … else …" gives a, block,
// b, block, block, which is five, and without the else it is four.
NodePtr Parser::parseIf()
{
    auto node = make(NodeKind::If);
    advance();
    node->children.push_back(parseExpression());
    bool hasThen = acceptWord(u"then");
    // One-line form: op 1 and a single statement, wrapped in a Block so that children[1] has the
    // same shape as in the long form. It needs the "then"; without that word the condition must
    // end the line. No "end if" is read here.
    if (hasThen && !atStatementEnd()) {
        node->op = 1;
        auto body = make(NodeKind::Block);
        body->children.push_back(parseStatement(false));
        finish(*body);
        node->children.push_back(std::move(body));
        finish(*node);
        return node;
    }
    expectStatementEnd();
    // Shared by the first block and the "else if" blocks, both of which may be followed by another
    // branch.
    auto atBranchEnd = [this] { return atWord(u"end") || atWord(u"else"); };
    node->children.push_back(parseBlock(false, atBranchEnd));
    while (atWord(u"else")) {
        advance();
        if (acceptWord(u"if")) {
            node->children.push_back(parseExpression());
            acceptWord(u"then");
            expectStatementEnd();
            node->children.push_back(parseBlock(false, atBranchEnd));
        } else {
            expectStatementEnd();
            // This block stops at "end" and not at "else", and the loop is left after it, so no
            // branch can follow the plain else.
            node->children.push_back(parseBlock(false, [this] { return atWord(u"end"); }));
            break;
        }
    }
    parseEnd(u"if");
    finish(*node);
    return node;
}

// Returns the name as spelled in the source, not folded; callers that compare names fold them
// themselves. Reserved words are refused, and expected() does not return, so there is no value for
// the failing path.
std::u16string Parser::parseVariableName()
{
    const Token& t = cur();
    if (t.kind == TokenKind::Identifier || (t.kind == TokenKind::Word && !IsReservedWord(t.folded))) {
        advance();
        return t.text;
    }
    expected(u"variable name");
}

NodePtr Parser::parseRepeat()
{
    // The node's kind is known only after the following words are read, so the start is saved here
    // and handed to make(); otherwise the range would begin after "repeat".
    SourceRange start = cur().range;
    advance();
    NodePtr node;
    if (atStatementEnd()) {
        // In every form the body is the last child, added after the branches; here it is the only
        // one.
        node = make(NodeKind::RepeatForever, start);
    } else if (atWord(u"while") || atWord(u"until")) {
        // The kind is picked while the word is still current, before advance() moves past it.
        node = make(atWord(u"while") ? NodeKind::RepeatWhile : NodeKind::RepeatUntil, start);
        advance();
        node->children.push_back(parseExpression());
    } else if (atWord(u"with")) {
        advance();
        auto name = parseVariableName();
        if (acceptWord(u"from")) {
            node = make(NodeKind::RepeatFromTo, start);
            node->name = nameOf(name);
            node->children.push_back(parseExpression());
            expectWord(u"to");
            node->children.push_back(parseExpression());
            // A missing "by" leaves a null child, which keeps the body at index 3: "repeat with i
            // from 1 to 10" gives 1, 10, null, body.
            node->children.push_back(acceptWord(u"by") ? parseExpression() : nullptr);
        } else if (acceptWord(u"in")) {
            node = make(NodeKind::RepeatIn, start);
            node->name = nameOf(name);
            node->children.push_back(parseExpression());
        } else {
            expected(u"“from” or “in”");
        }
    } else {
        // Any other text is read as a count, and the word "times" may be left out.
        node = make(NodeKind::RepeatTimes, start);
        node->children.push_back(parseExpression());
        acceptWord(u"times");
    }
    expectStatementEnd();
    node->children.push_back(parseBlock(false, [this] { return atWord(u"end"); }));
    parseEnd(u"repeat");
    finish(*node);
    return node;
}

// children[0] is the guarded block and children[1] the error block, or null when there is no "on
// error". The five labels are the variables for message, number, from, partial result and to, in
// that order; an empty string marks one that was not given.
NodePtr Parser::parseTry()
{
    auto node = make(NodeKind::Try);
    advance();
    expectStatementEnd();
    // "on" ends the block only when "error" follows. Any other "on" reaches parseStatement, which
    // reports the missing "end".
    node->children.push_back(parseBlock(false, [this] { return atWord(u"end") || (atWord(u"on") && atWord(u"error", 1)); }));
    node->editLabels().assign(5, {});
    if (atWord(u"on")) {
        advance();
        advance();
        // Tells whether the text after "on error" already starts with a label, so that in "on
        // error number n" the word "number" is not tried as the message variable.
        auto isLabel = [this] {
            return atWord(u"number") || atWord(u"from") || matchPhrase(u"partial result") || atWord(u"to");
        };
        // Each parameter is a variable, or a literal that receives nothing ("on error
        // number -128"): the literal's text is kept in labels2 for the printer.
        auto parameter = [&](size_t i) {
            // A minus counts only directly before a number; in front of anything else it is left
            // in place and parseVariableName refuses it.
            const bool negative = atSymbol(u"-") && (look(1).kind == TokenKind::Integer || look(1).kind == TokenKind::Real);
            const Token& t = negative ? look(1) : cur();
            if (t.kind == TokenKind::Integer || t.kind == TokenKind::Real || t.kind == TokenKind::String) {
                // labels2 is given its five slots at the first literal, so it stays empty when
                // every parameter is a variable.
                node->editLabels2().resize(5);
                int32_t start = cur().range.start;
                if (negative)
                    advance();
                advance();
                // Copies the source from the minus, if there is one, to the end of the number or
                // string, so the literal keeps its written form. A space after the minus is
                // dropped next: "- 128" is kept as "-128".
                node->editLabels2()[i] = std::u16string(source_.substr(size_t(start), size_t(previous().range.end - start)));
                if (negative && node->labels2()[i].size() > 1 && node->labels2()[i][1] == u' ')
                    node->editLabels2()[i].erase(1, 1);
                return;
            }
            node->editLabels()[i] = parseVariableName();
        };
        if (!atStatementEnd() && !isLabel())
            parameter(0);
        // The labelled parameters may come in any order, because each goes to its own fixed slot.
        while (!atStatementEnd()) {
            if (acceptWord(u"number"))
                parameter(1);
            else if (acceptWord(u"from"))
                parameter(2);
            else if (acceptPhrase(u"partial result"))
                parameter(3);
            else if (acceptWord(u"to"))
                parameter(4);
            else
                expected(u"end of line");
        }
        node->children.push_back(parseBlock(false, [this] { return atWord(u"end"); }));
    } else {
        node->children.push_back(nullptr);
    }
    if (!atWord(u"end"))
        expected(u"“end”");
    // "end error" closes the statement just as "end try" does; parseEnd handles the remaining
    // forms.
    if (atWord(u"error", 1)) {
        advance();
        advance();
    } else {
        parseEnd(u"try");
    }
    finish(*node);
    return node;
}

// Uses the same five slots as parseTry, but for expressions: message, number, from, partial
// result, to. Omitted ones stay null, so error "x" number 5 fills slots 0 and 1 and leaves 2 to 4
// null.
NodePtr Parser::parseError()
{
    auto node = make(NodeKind::ErrorStatement);
    advance();
    node->children.resize(5);
    auto isLabel = [this] {
        return atWord(u"number") || atWord(u"from") || matchPhrase(u"partial result") || atWord(u"to");
    };
    if (!atStatementEnd() && !isLabel())
        node->children[0] = parseExpression();
    while (!atStatementEnd()) {
        if (acceptWord(u"number"))
            node->children[1] = parseExpression();
        else if (acceptWord(u"from"))
            node->children[2] = parseExpression();
        else if (acceptPhrase(u"partial result"))
            node->children[3] = parseExpression();
        else if (acceptWord(u"to"))
            node->children[4] = parseClassOperand();
        else
            expected(u"end of line");
    }
    finish(*node);
    return node;
}

// Returns the table's spelling instead of the source text, so later comparisons need not fold it.
std::u16string Parser::parseAttribute()
{
    for (auto attribute : kConsiderAttributes)
        if (acceptPhrase(attribute))
            return std::u16string(attribute);
    expected(u"attribute");
}

// op is 0 for "considering" and 1 for "ignoring". labels holds the attributes listed first,
// labels2 those after "but", to which the opposite treatment applies.
NodePtr Parser::parseConsidering()
{
    auto node = make(NodeKind::Considering);
    node->op = atWord(u"ignoring") ? 1 : 0;
    // A copy is kept because the closing "end" has to name the same word that opened the block.
    std::u16string word = cur().folded;
    advance();
    auto parseList = [this](std::vector<std::u16string>& into) {
        into.push_back(parseAttribute());
        while (atSymbol(u",") || atWord(u"and")) {
            advance();
            into.push_back(parseAttribute());
        }
    };
    parseList(node->editLabels());
    if (acceptWord(u"but")) {
        // After "but" the opposite word is required: "considering case but ignoring hyphens"
        // parses, while repeating "considering" there is an error.
        if (!acceptWord(node->op == 0 ? u"ignoring" : u"considering"))
            expected(node->op == 0 ? u"“ignoring”" : u"“considering”");
        parseList(node->editLabels2());
    }
    expectStatementEnd();
    node->children.push_back(parseBlock(false, [this] { return atWord(u"end"); }));
    parseEnd(word);
    finish(*node);
    return node;
}

NodePtr Parser::parseTell()
{
    auto node = make(NodeKind::Tell);
    advance();
    // The target is parsed before the new scope exists, thus with the surrounding terms, and the
    // scope is then worked out from the finished node. The scope lasts until the method returns,
    // so it covers the body in both forms.
    node->children.push_back(parseExpression());
    // Inside, the terms of the application the target belongs to are in force.
    TermScope terms(*this, termsForTarget(*node->children[0]));
    // The one-line form has op 1 and no "end tell". Its statement is wrapped in a Block, so
    // children[1] is a Block either way.
    if (acceptWord(u"to")) {
        node->op = 1;
        auto body = make(NodeKind::Block);
        body->children.push_back(parseStatement(false));
        finish(*body);
        node->children.push_back(std::move(body));
    } else {
        expectStatementEnd();
        node->children.push_back(parseBlock(false, [this] { return atWord(u"end"); }));
        parseEnd(u"tell");
    }
    finish(*node);
    return node;
}

NodePtr Parser::parseTimeout()
{
    auto node = make(NodeKind::Timeout);
    advance();
    advance();
    acceptWord(u"of");
    // The duration is read at the additive level, so sums such as 5 * 60 + 1 need no parentheses.
    // The unit after it is mandatory, in singular or plural.
    node->children.push_back(parseAdditive());
    if (!acceptWord(u"seconds") && !acceptWord(u"second"))
        expected(u"“seconds”");
    expectStatementEnd();
    node->children.push_back(parseBlock(false, [this] { return atWord(u"end"); }));
    parseEnd(u"timeout");
    finish(*node);
    return node;
}

// One node holds the whole list: "local a, b" gives the labels a and b and no children.
NodePtr Parser::parseDeclaration()
{
    auto node = make(atWord(u"local") ? NodeKind::Local : NodeKind::Global);
    advance();
    node->editLabels().push_back(parseVariableName());
    while (atSymbol(u",")) {
        advance();
        node->editLabels().push_back(parseVariableName());
    }
    finish(*node);
    return node;
}

NodePtr Parser::parseProperty()
{
    auto node = make(NodeKind::Property);
    advance();
    // "parent" is taken directly, without the reserved-word check in parseVariableName. The comma
    // expression advances first and then yields the name.
    node->name = nameOf(atWord(u"parent") ? (advance(), std::u16string(u"parent")) : parseVariableName());
    expectSymbol(u":");
    node->children.push_back(parseExpression());
    finish(*node);
    return node;
}

// The name is optional, and an anonymous script leaves it unset. The body is parsed at script
// level, so it may hold properties and handlers even when the script itself stands inside a
// handler.
NodePtr Parser::parseScriptDefinition()
{
    auto node = make(NodeKind::ScriptDefinition);
    advance();
    if (!atStatementEnd())
        node->name = nameOf(parseVariableName());
    expectStatementEnd();
    node->children.push_back(parseBlock(true, [this] { return atWord(u"end"); }));
    parseEnd(u"script");
    finish(*node);
    return node;
}

// Looks without consuming and returns an empty string when no label is here. Since "through" comes
// back as "thru", the duplicate check in parseHandler sees both spellings as one label, but the
// caller must still accept the word that is really in the source.
std::u16string Parser::matchLabel() const
{
    for (auto label : kLabels)
        if (matchPhrase(label))
            return label == u"through" ? std::u16string(u"thru") : std::u16string(label);
    return {};
}

// Gives a Variable for a plain name, or a ListLiteral or RecordLiteral whose elements are parsed
// by this same method. Callers copy the source text of a pattern by its range, so finish() must
// run before the node is returned.
NodePtr Parser::parseParameter()
{
    if (!atSymbol(u"{")) {
        auto variable = make(NodeKind::Variable);
        variable->name = nameOf(parseVariableName());
        finish(*variable);
        return variable;
    }
    // A pattern: {a, b} takes a list apart, {name:n} a record, and they nest.
    DepthGuard guard(*this, cur().range);
    auto pattern = make(NodeKind::ListLiteral);
    advance();
    // The first element decides for the whole pattern: a name followed by a colon makes it a
    // record, and then each later element needs a label too. An empty {} is a list.
    const bool isRecord = (cur().kind == TokenKind::Word || cur().kind == TokenKind::Identifier) && atSymbol(u":", 1);
    if (isRecord)
        pattern->kind = NodeKind::RecordLiteral;
    while (!atSymbol(u"}")) {
        if (isRecord) {
            const Token& label = cur();
            if (!((label.kind == TokenKind::Word || label.kind == TokenKind::Identifier) && atSymbol(u":", 1)))
                expected(u"property label");
            auto field = make(NodeKind::RecordField);
            field->name = nameOf(label.text);
            advance();
            advance();
            field->children.push_back(parseParameter());
            finish(*field);
            pattern->children.push_back(std::move(field));
        } else {
            pattern->children.push_back(parseParameter());
        }
        // A comma before the closing brace is accepted, because the loop tests for "}" again after
        // moving past it.
        if (!atSymbol(u","))
            break;
        advance();
    }
    expectSymbol(u"}", u"“,” or “}”");
    finish(*pattern);
    return pattern;
}

// Tries an event handler header first, then one of the three forms of a user handler: interleaved,
// positional in parentheses, or labelled. In all of them children[0] ends up as the body.
// Patterns, when there are any, follow from children[1] on, while labels always holds the text of
// the parameters.
NodePtr Parser::parseHandler()
{
    SourceRange start = cur().range;
    advance();
    if (auto node = parseEventHandlerHeader(start)) {
        expectStatementEnd();
        node->children.push_back(parseBlock(false, [this] { return atWord(u"end"); }));
        // end, end quit, end perform mail action
        if (!atWord(u"end"))
            expected(u"“end”");
        SourceRange endRange = cur().range;
        advance();
        // end «event abcdefgh»: the same codes, their case included
        const bool sameRawEvent = (node->flags & NodeFlags::RawTerm) && cur().kind == TokenKind::RawForm
            && EndsRawEvent(cur(), node->code, FourCharCode(node->integer));
        // The raw form is compared by its codes because the printed name is not what was written
        // after "end". Otherwise the folded name must match as a phrase, unless "end" stands
        // alone.
        if (sameRawEvent)
            advance();
        else if (!atStatementEnd() && !acceptPhrase(FoldCase(node->name)))
            fail(u"Expected “end” or “end " + node->name.str() + u"” but found “end "
                    + (cur().kind == TokenKind::RawForm ? u"«" + cur().text + u"»" : cur().text) + u"”.",
                Span(endRange, cur().range), errSyntaxExpected);
        finish(*node);
        return node;
    }
    // Steps back onto "on" or "to" so that make() starts the node's range there. This relies on
    // parseEventHandlerHeader leaving the position untouched when it returns null.
    --pos_;
    auto node = make(NodeKind::HandlerDefinition);
    advance();
    const Token& nameToken = cur();
    // Any word will do as a name here; unlike parseVariableName, this check lets reserved words
    // pass.
    if (nameToken.kind != TokenKind::Identifier && nameToken.kind != TokenKind::Word)
        expected(u"handler name");
    std::u16string name = nameToken.text;
    advance();
    if (atSymbol(u":") && !atStatementEnd()) {
        // Interleaved parameters: "on fill:x withValue:y" is the handler "fill:withValue:"
        // with positional parameters.
        node->flags |= NodeFlags::Interleaved;
        name += u":";
        advance();
        // Each round takes one variable and then either ends the line or adds the next name part.
        // For "on fill:x withValue:y" the name grows from "fill:" to "fill:withValue:" and labels
        // becomes x, y.
        while (true) {
            node->editLabels().push_back(parseVariableName());
            if (atStatementEnd())
                break;
            const Token& part = cur();
            if ((part.kind != TokenKind::Identifier && part.kind != TokenKind::Word) || !atSymbol(u":", 1))
                expected(u"end of line");
            name += part.text + u":";
            advance();
            advance();
        }
    } else if (atSymbol(u"(")) {
        advance();
        std::vector<NodePtr> parameters;
        bool anyPattern = false;
        if (!atSymbol(u")")) {
            while (true) {
                auto parameter = parseParameter();
                // One pattern is enough to store a node for every parameter, plain variables
                // included, so that parameter i is always children[1 + i]. "on f(a, {b, c})" gives
                // the labels "a" and "{b, c}" and the children body, variable, pattern. Without
                // patterns the labels alone suffice and the nodes are dropped.
                anyPattern = anyPattern || parameter->kind != NodeKind::Variable;
                node->editLabels().push_back(parameter->kind == NodeKind::Variable
                        ? parameter->name
                        : std::u16string(source_.substr(size_t(parameter->range.start),
                              size_t(parameter->range.end - parameter->range.start))));
                parameters.push_back(std::move(parameter));
                if (!atSymbol(u","))
                    break;
                advance();
            }
        }
        expectSymbol(u")", u"“,” or “)”");
        if (anyPattern)
            node->children.resize(1);  // the block comes later, in children[0]
        for (auto& parameter : parameters)
            if (anyPattern)
                node->children.push_back(std::move(parameter));
    } else {
        // In the labelled form op is 1 and labels holds pairs of label and variable. The direct
        // parameter, if present, is the first pair and has an empty label; labels2[0] keeps the
        // "of" or "in" written before it, or an empty string.
        node->op = 1;
        node->editLabels2().push_back(atWord(u"of") || atWord(u"in") ? cur().folded : std::u16string());
        // A parameter's variable, or a pattern ("on run {input, parameters}", "on open {a, b}"),
        // which goes to children[1 + pair] once the block is in place.
        std::vector<NodePtr> patterns;
        auto parameterName = [&]() -> std::u16string {
            // Must be called after the pair's label has been pushed and before its variable is.
            // labels then has an odd size, and half of it is the pair's index: size 3 gives 1, so
            // patterns grows to two entries and back() is the slot for pair 1.
            patterns.resize(node->labels().size() / 2 + 1);
            if (!atSymbol(u"{"))
                return parseVariableName();
            auto pattern = parseParameter();
            auto text = std::u16string(source_.substr(size_t(pattern->range.start),
                size_t(pattern->range.end - pattern->range.start)));
            patterns.back() = std::move(pattern);
            return text;
        };
        // A direct parameter may also come without a preposition, provided that the line goes on
        // with neither a label nor "given".
        if (acceptWord(u"of") || acceptWord(u"in") || (!atStatementEnd() && matchLabel().empty() && !atWord(u"given"))) {
            node->editLabels().push_back(u"");
            node->editLabels().push_back(parameterName());
        }
        // Each label once, and the "given" ones last, as the printer writes them.
        auto addParameter = [&](std::u16string label, SourceRange at) {
            // Steps over the labels two at a time, skipping the variables between them. For the
            // message the six characters of "given:" are cut off again.
            for (size_t i = 0; i < node->labels().size(); i += 2)
                if (node->labels()[i] == label && !label.empty())
                    fail(u"The " + (label.rfind(u"given:", 0) == 0 ? label.substr(6) : label)
                            + u" parameter is specified more than once.",
                        at, errDuplicateParameter);
            node->editLabels().push_back(std::move(label));
            node->editLabels().push_back(parameterName());
        };
        bool givenSeen = false;
        while (!atStatementEnd()) {
            auto label = matchLabel();
            if (label.empty() && atWord(u"to"))
                label = u"to";  // scripts use this preposition as a label too
            // Once "given" has been seen no further preposition is taken; it ends in the error
            // below. That keeps the "given" pairs last.
            if (!label.empty() && !givenSeen) {
                SourceRange at = cur().range;
                // The label may say "thru" where the source says "through", so the word actually
                // present is the one to accept.
                acceptPhrase(label == u"thru" && atWord(u"through") ? u"through" : label);
                addParameter(label, at);
            } else if (!givenSeen && acceptWord(u"given")) {
                givenSeen = true;
                do {
                    SourceRange at = cur().range;
                    auto given = parseVariableName();
                    expectSymbol(u":");
                    // The prefix keeps these names apart from prepositions, so "about x given
                    // about:y" is no duplicate. Folding makes names that differ only in case
                    // clash: "given Rounding:r" is stored as "given:rounding" and "r".
                    addParameter(u"given:" + FoldCase(given), at);
                } while (atSymbol(u",") && (advance(), true));
            } else {
                expected(u"end of line");
            }
        }
        // patterns has one entry per pair, null for a plain variable, so pair i is children[1 +
        // i]. "on open {a, b}" has a single pair with an empty label, and its children are the
        // body and the list pattern.
        if (std::any_of(patterns.begin(), patterns.end(), [](const NodePtr& p) { return p != nullptr; })) {
            node->children.resize(1);  // the block comes later, in children[0]
            for (auto& pattern : patterns)
                node->children.push_back(std::move(pattern));
        }
    }
    // Set only now because the interleaved form builds its name while reading the parameters.
    node->name = nameOf(name);
    expectStatementEnd();
    auto body = parseBlock(false, [this] { return atWord(u"end"); });
    // With patterns stored, slot 0 was reserved as null and is filled here; pushing the body
    // instead would put it after the patterns.
    if (node->children.empty())
        node->children.push_back(std::move(body));
    else
        node->children[0] = std::move(body);
    if (node->flags & NodeFlags::Interleaved) {
        // end fill:withValue:, or end fill, or end
        if (!atWord(u"end"))
            expected(u"“end”");
        SourceRange endRange = cur().range;
        advance();
        std::u16string written;
        // Gathers the folded words and colons after "end" and stops at a word without a colon, so
        // "end fill" gives "fill" and the full form gives "fill:withvalue:".
        while (!atStatementEnd() && (cur().kind == TokenKind::Word || cur().kind == TokenKind::Identifier)) {
            written += cur().folded;
            advance();
            if (!atSymbol(u":"))
                break;
            written += u":";
            advance();
        }
        const auto folded = FoldCase(node->name);
        // Accepts nothing, the whole folded name, or its part before the first colon. The name is
        // folded too, since written was built from folded text.
        if (!written.empty() && written != folded && written != folded.substr(0, folded.find(u':')))
            fail(u"Expected “end” or “end " + node->name.str() + u"” but found “end " + written + u"”.",
                Span(endRange, previous().range), errSyntaxExpected);
    } else {
        parseEnd(FoldCase(node->name));
    }
    finish(*node);
    return node;
}

}  // namespace AppleScript::Parsing

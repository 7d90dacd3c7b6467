// The parser's application terms: tell targets and their terminology, commands that become
// Apple events, application classes and properties, the raw «event …» forms, transactions
// and "using terms from".

#include "engine/Keywords.h"
#include "engine/ParserInternal.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

namespace AppleScript::Parsing {

namespace {

// Terms begin with a word; these words end an argument and never begin one.
bool EndsArgument(const Token& t)
{
    // Numbers, strings, symbols and raw forms pass straight through here. Symbols get their own
    // test in startsCommandArgument, which runs before this one.
    if (t.kind != TokenKind::Word)
        return false;
    // The words are compared with the folded token text, so a new entry must be written in its
    // folded, lower-case form. A word listed here is refused before startsCommandArgument reaches
    // its list of reserved words that may begin an argument, so adding it to both lists has no
    // effect there.
    static constexpr std::u16string_view kEnders[] = {u"then", u"else", u"and", u"or", u"to", u"given", u"with",
        u"without", u"thru", u"through", u"is", u"isn't", u"equals", u"contains", u"does", u"as", u"div", u"mod",
        u"starts", u"ends", u"begins", u"comes", u"from", u"by", u"end"};
    for (auto word : kEnders)
        if (t.folded == word)
            return true;
    return false;
}

// This label is the key under which parsed commands and handlers record a parameter. It depends on
// the code alone, so a parameter named by its dictionary phrase and one written raw get the same
// label.
std::u16string CodeLabel(FourCharCode code)
{
    return u"«class " + RawCodeText(code) + u"»";
}

// The inside of a raw form token: «class abcd» gives "class" and "abcd".
bool SplitRaw(const Token& t, std::u16string& kind, std::u16string& rest)
{
    if (t.kind != TokenKind::RawForm)
        return false;
    // Without a space, substr(0, npos) makes the whole text the kind and the rest stays empty, so
    // the callers' length checks reject it. The kind is folded for comparison, while the rest
    // keeps its case because four-character codes are case-sensitive.
    auto space = t.text.find(u' ');
    kind = FoldCase(t.text.substr(0, space));
    rest = space == std::u16string::npos ? std::u16string() : t.text.substr(space + 1);
    return true;
}

// The event class and ID of a raw event token, «event abcdefgh»; false when it names none.
bool RawEventCodes(const Token& t, FourCharCode& eventClass, FourCharCode& eventID)
{
    std::u16string kind, rest;
    SplitRaw(t, kind, rest);
    // The rest must be exactly eight characters: aevtodoc splits into aevt and odoc. A token that
    // is not a raw form leaves the rest empty and fails here too, which is why the result of
    // SplitRaw is not tested. The output codes are written only once both halves are good.
    const auto classCode = rest.size() == 8 ? CodeFromText(rest.substr(0, 4)) : std::nullopt;
    const auto idCode = rest.size() == 8 ? CodeFromText(rest.substr(4, 4)) : std::nullopt;
    if (!classCode || !idCode)
        return false;
    eventClass = *classCode;
    eventID = *idCode;
    return true;
}

}  // namespace

// ---- scopes and lookups

void Parser::setBridge(ApplicationBridge* bridge)
{
    bridge_ = bridge;
    additionTerms_.clear();
    if (bridge_)
        additionTerms_ = bridge_->additionTerms();
}

// Puts a terminology in force for the lifetime of this object. Null terms push nothing, and the
// flag keeps the destructor from popping a scope that belongs to someone else. Scopes must be
// destroyed in reverse order of creation, since the destructor removes whatever is last.
Parser::TermScope::TermScope(Parser& p, TerminologyPtr terms) : parser(p)
{
    if (terms) {
        parser.termScopes_.push_back(std::move(terms));
        pushed = true;
    }
}

Parser::TermScope::~TermScope()
{
    if (pushed)
        parser.termScopes_.pop_back();
}

// Collects the run of folded words starting at the given offset, stopping at the limit, at the
// first token that is not a word, or at the end of the token list. The views borrow the tokens'
// own text, so they must not outlive the tokens.
std::vector<std::u16string_view> Parser::wordsAhead(size_t limit, size_t from) const
{
    std::vector<std::u16string_view> words;
    for (size_t i = from; words.size() < limit; ++i) {
        const Token& t = look(i);
        if (t.kind != TokenKind::Word || pos_ + i >= tokens_.size())
            break;
        words.push_back(t.folded);
    }
    return words;
}

// Joins the text as the script wrote it, not the folded form, with single spaces. It reads from
// the current token, so callers take the spelling before they skip the words.
std::u16string Parser::spelling(size_t words) const
{
    std::u16string text;
    for (size_t i = 0; i < words; ++i) {
        if (i)
            text.push_back(u' ');
        text += look(i).text;
    }
    return text;
}

// A raw form is one token, so the word count is ignored for it and the guillemets are put back
// around its text.
std::u16string Parser::classSpelling(size_t words) const
{
    if (cur().kind == TokenKind::RawForm)
        return u"«" + cur().text + u"»";
    return spelling(words);
}

void Parser::skip(size_t tokens)
{
    for (size_t i = 0; i < tokens; ++i)
        advance();
}

// The innermost scope that knows a command wins, even if an outer one has a longer phrase for the
// same words. The scope is left in matchedScope_ for parseAppCommand to pick up; it is a plain
// pointer into termScopes_, so it is good only while that scope is pushed.
const TermCommand* Parser::matchScopeCommand(size_t& length) const
{
    if (cur().kind != TokenKind::Word)
        return nullptr;
    auto words = wordsAhead();
    for (auto it = termScopes_.rbegin(); it != termScopes_.rend(); ++it)
        if (const TermCommand* command = (*it)->findCommand(words, length)) {
            matchedScope_ = it->get();
            return command;
        }
    matchedScope_ = nullptr;
    return nullptr;
}

const TermCommand* Parser::matchSystemCommand(size_t& length, bool& addition) const
{
    if (cur().kind != TokenKind::Word)
        return nullptr;
    // A command found here belongs to no pushed scope. Clearing the pointer stops parseAppCommand
    // from crediting the command to a scope left over from an earlier match.
    matchedScope_ = nullptr;
    auto words = wordsAhead();
    // The additions come before the built-in terms, so an addition's command hides a built-in one
    // with the same words. The flag tells parseAppCommand which of the two supplied it.
    for (const auto& terms : additionTerms_) {
        if (const TermCommand* command = terms->findCommand(words, length)) {
            addition = true;
            return command;
        }
    }
    addition = false;
    return BuiltInApplicationTerms()->findCommand(words, length);
}

const TermCommand* Parser::matchAdditionEvent(size_t& length) const
{
    if (cur().kind != TokenKind::Word)
        return nullptr;
    auto words = wordsAhead();
    // A match that is an ordinary command does not stop the search; a later addition may still
    // declare an event with these words. The length therefore means something only when a command
    // is returned.
    for (const auto& terms : additionTerms_)
        if (const TermCommand* command = terms->findCommand(words, length); command && command->isEvent)
            return command;
    return nullptr;
}

const TermClass* Parser::matchApplicationClass(size_t& length, bool& plural, size_t from) const
{
    if (look(from).kind != TokenKind::Word)
        return nullptr;
    auto words = wordsAhead(8, from);
    for (auto it = termScopes_.rbegin(); it != termScopes_.rend(); ++it)
        if (const TermClass* term = (*it)->findClass(words, length, plural))
            return term;
    // The built-in classes are offered whether or not an application's terms are in force, unlike
    // the built-in properties in matchApplicationProperty.
    return BuiltInApplicationTerms()->findClass(words, length, plural);
}

// Tells whether the dictionary has a phrase of several words here. startsCommandArgument uses it
// to let a reserved word begin an argument when it is really the first word of such a phrase; a
// one-word match is not enough to override the reserved meaning.
bool Parser::atApplicationTermPhrase() const
{
    if (!inApplicationScope())
        return false;
    size_t length = 0;
    bool plural = false;
    if (matchApplicationClass(length, plural) && length > 1)
        return true;
    return matchApplicationProperty(length) && length > 1;
}

// Searches the pushed scopes from the innermost outwards, then the additions if asked, then the
// built-in properties. The last step is withheld outside an application's scope, so that those
// names remain free for the script's own variables there.
std::optional<FourCharCode> Parser::matchApplicationProperty(size_t& length, bool additions) const
{
    if (cur().kind != TokenKind::Word)
        return std::nullopt;
    auto words = wordsAhead();
    for (auto it = termScopes_.rbegin(); it != termScopes_.rend(); ++it)
        if (auto code = (*it)->findProperty(words, length))
            return code;
    if (additions)
        for (const auto& terms : additionTerms_)
            if (auto code = terms->findProperty(words, length))
                return code;
    if (!inApplicationScope())
        return std::nullopt;
    return BuiltInApplicationTerms()->findProperty(words, length);
}

bool Parser::matchScopeEnumerator() const
{
    if (cur().kind != TokenKind::Word)
        return false;
    auto words = wordsAhead();
    size_t length = 0;
    for (auto it = termScopes_.rbegin(); it != termScopes_.rend(); ++it)
        if ((*it)->findEnumerator(words, length))
            return true;
    return false;
}

std::optional<FourCharCode> Parser::matchApplicationEnumerator(size_t& length) const
{
    if (cur().kind != TokenKind::Word)
        return std::nullopt;
    auto words = wordsAhead();
    for (auto it = termScopes_.rbegin(); it != termScopes_.rend(); ++it)
        if (auto code = (*it)->findEnumerator(words, length))
            return code;
    for (const auto& terms : additionTerms_)
        if (auto code = terms->findEnumerator(words, length))
            return code;
    return std::nullopt;
}

// Finds the longest parameter name at the current token. With parameters "with" and "with title",
// the words "with title" first match one word, then two, and the second wins whatever the order of
// declaration. Names of equal length keep the first match, and length is 0 when nothing matches.
const TermParameter* Parser::matchParameter(const TermCommand& command, size_t& length) const
{
    const TermParameter* best = nullptr;
    length = 0;
    for (const auto& parameter : command.parameters) {
        auto words = PhraseWords(parameter.name);
        if (words.empty() || words.size() <= length)
            continue;
        bool match = true;
        for (size_t i = 0; i < words.size() && match; ++i)
            match = look(i).kind == TokenKind::Word && look(i).folded == words[i];
        if (match) {
            best = &parameter;
            length = words.size();
        }
    }
    return best;
}

// Decides whether the current token can open an argument. The order matters: symbols and ending
// words are ruled out first, then a parameter's name, which must be left for the parameter loop in
// parseAppCommand, and only then are reserved words weighed.
bool Parser::startsCommandArgument(const TermCommand* command) const
{
    if (atStatementEnd())
        return false;
    const Token& t = cur();
    if (t.kind == TokenKind::Symbol && !atSymbol(u"(") && !atSymbol(u"{") && !atSymbol(u"-"))
        return false;
    if (EndsArgument(t))
        return false;
    size_t length = 0;
    if (command && matchParameter(*command, length))
        return false;
    // Reserved words are refused unless they can open an expression or begin a dictionary phrase.
    // Words that are not reserved fall through and are accepted.
    if (t.kind == TokenKind::Word && IsReservedWord(t.folded))
        return atApplicationTermPhrase() || atWord(u"of") || atWord(u"in") || atWord(u"my") || atWord(u"me")
            || atWord(u"it") || atWord(u"its")
            || atWord(u"true") || atWord(u"false") || atWord(u"every") || atWord(u"the") || atWord(u"first")
            || atWord(u"last") || atWord(u"middle") || atWord(u"some") || atWord(u"second") || atWord(u"third")
            || atWord(u"beginning") || atWord(u"front") || atWord(u"back") || atWord(u"before") || atWord(u"after")
            || atWord(u"not") || atWord(u"a");
    return true;
}

// Looks up this one word from the innermost scope outwards, then in the additions and the built-in
// terms. Within one terminology a class wins over a command and a command over a property.
// Built-in properties count only in an application's scope, as in matchApplicationProperty.
std::u16string Parser::describeTerm(const Token& t) const
{
    const std::vector<std::u16string_view> word{t.folded};
    size_t length = 0;
    bool plural = false;
    std::vector<TerminologyPtr> all(termScopes_.rbegin(), termScopes_.rend());
    all.insert(all.end(), additionTerms_.begin(), additionTerms_.end());
    all.push_back(BuiltInApplicationTerms());
    for (const auto& terms : all) {
        if (terms->findClass(word, length, plural))
            return u"class name";
        if (terms->findCommand(word, length))
            return u"command name";
        if ((inApplicationScope() || terms != BuiltInApplicationTerms()) && terms->findProperty(word, length))
            return u"property";
    }
    return u"identifier";
}

// ---- terms in expressions

bool Parser::atParameterLabelAfterName() const
{
    if (!argumentOf_ || !atWord(u"of", 1))
        return false;
    size_t length = 0;
    auto* self = const_cast<Parser*>(this);
    // matchParameter reads from the current token, so the position moves onto "of" for the call
    // and back again. The parser looks unchanged to the caller, but the object itself must not be
    // const.
    ++self->pos_;
    const bool label = matchParameter(*argumentOf_, length) != nullptr;
    --self->pos_;
    return label;
}

NodePtr Parser::parseCommandArgument(const TermCommand* command)
{
    if (atStatementEnd())
        expected(u"expression");
    // Arguments can contain commands with arguments of their own. The outer command is put back on
    // every way out, including a thrown syntax error. A call without a command sets the slot to
    // null for its duration.
    struct Restore {
        const TermCommand*& slot;
        const TermCommand* saved;
        ~Restore() { slot = saved; }
    } restore{argumentOf_, argumentOf_};
    argumentOf_ = command;
    // A command with an "as" parameter (or one whose name begins with it: as user name)
    // keeps it from being read as a coercion of the argument.
    if (command)
        for (const auto& parameter : command->parameters)
            if (const auto words = PhraseWords(parameter.name); !words.empty() && words.front() == u"as")
                return parseConcatenation();
    return parseCoercion();
}

// Builds the command node. Child 0 is the direct parameter, or null when there is none; child i +
// 1 is the value for entry i of both label lists, which hold the parameter's code label and its
// spelling. Whatever adds a value must add to both lists too. The code and integer fields carry
// the event's class and ID, and op is 1 for an addition's command.
NodePtr Parser::parseAppCommand(const TermCommand& command, size_t words, bool addition, SourceRange start)
{
    // Where the command's term was found, before its arguments look up terms of their own.
    const Terminology* scope = addition ? nullptr : matchedScope_;
    auto node = make(NodeKind::AppCommand, start);
    node->code = command.eventClass;
    node->integer = int32_t(command.eventID);
    node->op = addition ? 1 : 0;
    node->name = nameOf(spelling(words));
    skip(words);
    node->children.push_back(nullptr);
    size_t ofLabel = 0;
    if (command.hasDirect && atWord(u"of") && !matchParameter(command, ofLabel)) {
        // ASCII number of c: "of" before the direct parameter when no parameter is named so.
        node->flags |= NodeFlags::DirectOf;
        advance();
        node->children[0] = parseCommandArgument(&command);
    } else if (command.hasDirect && startsCommandArgument(&command)) {
        node->children[0] = parseCommandArgument(&command);
    }
    while (!atStatementEnd()) {
        size_t length = 0;
        if (const TermParameter* parameter = matchParameter(command, length)) {
            node->editLabels().push_back(CodeLabel(parameter->code));
            node->editLabels2().push_back(spelling(length));
            skip(length);
            node->children.push_back(parseCommandArgument(&command));
            continue;
        }
        // This is reached only when "with" or "without" does not itself begin a parameter name,
        // since matchParameter was tried first. For parameters alpha and beta, "with alpha and
        // beta" adds two literals whose op is 1; "without alpha" adds one whose op is 0.
        if (atWord(u"with") || atWord(u"without")) {
            // with name [, name] [and name]: boolean parameters
            const size_t save = pos_;
            const bool value = atWord(u"with");
            advance();
            bool any = false;
            while (true) {
                const TermParameter* parameter = matchParameter(command, length);
                if (!parameter)
                    break;
                auto literal = make(NodeKind::BooleanLiteral, Span(cur().range, look(length - 1).range));
                literal->op = value ? 1 : 0;
                node->editLabels().push_back(CodeLabel(parameter->code));
                node->editLabels2().push_back(spelling(length));
                skip(length);
                node->children.push_back(std::move(literal));
                any = true;
                if (!(atSymbol(u",") || atWord(u"and")))
                    break;
                advance();
            }
            // No parameter name followed, so the word belongs to something outside this command.
            // The position goes back to it and the command ends there.
            if (!any) {
                pos_ = save;
                break;
            }
            continue;
        }
        break;
    }
    finish(*node);
    markUseTarget(*node, scope);
    return node;
}

// Tries a command, then a property, a class and an enumerator, so a term with several meanings
// takes the first of these. A null result means no token was consumed, and the caller may try
// another reading.
NodePtr Parser::parseApplicationTerm(SourceRange start)
{
    if (cur().kind != TokenKind::Word)
        return nullptr;
    size_t length = 0;
    if (!libraryScopes_.empty() && !inApplicationScope()) {
        // A command of a used library's dictionary.
        if (const TermCommand* command = matchScopeCommand(length))
            if (!(atWord(u"set") || atWord(u"get") || atWord(u"count") || atWord(u"run") || atWord(u"copy")))
                return parseAppCommand(*command, length, false, start);
    }
    if (!inApplicationScope()) {
        // Outside an application's terms, a scripting addition's property is one only where
        // it is plainly used as one: followed by "of" (button returned of the reply), or
        // written in several words, which make no other phrase ({text returned, gave up}).
        auto code = matchApplicationProperty(length, true);
        // A used library's property is one written alone as well.
        if (!code || !(length >= 2 || atWord(u"of", length) || atWord(u"in", length) || libraryOfProperty(*code)))
            return nullptr;
        auto node = make(NodeKind::AppProperty, start);
        node->code = *code;
        node->name = nameOf(spelling(length));
        skip(length);
        parseContainer(*node);
        return node;
    }
    if (const TermCommand* command = matchScopeCommand(length)) {
        // The language's own statements keep their meaning.
        if (atWord(u"set") || atWord(u"get") || atWord(u"count") || atWord(u"run") || atWord(u"copy"))
            return nullptr;
        return parseAppCommand(*command, length, false, start);
    }
    if (auto code = matchApplicationProperty(length)) {
        auto node = make(NodeKind::AppProperty, start);
        node->code = *code;
        node->name = nameOf(spelling(length));
        skip(length);
        parseContainer(*node);
        return node;
    }
    bool plural = false;
    if (const TermClass* term = matchApplicationClass(length, plural)) {
        // The range must be taken before skip moves on: look(length - 1) is the last word of the
        // term only while the first is still current.
        auto node = make(NodeKind::ClassName, Span(start, look(length - 1).range));
        node->code = term->code;
        node->name = nameOf(spelling(length));
        skip(length);
        return node;
    }
    if (auto code = matchApplicationEnumerator(length)) {
        auto node = make(NodeKind::ConstantName, Span(start, look(length - 1).range));
        node->code = *code;
        node->name = nameOf(spelling(length));
        skip(length);
        return node;
    }
    return nullptr;
}

// Covers commands from the additions and the built-in terms; it does not look for commands in the
// pushed scopes. The enumerator lookup does include those scopes. As in parseApplicationTerm, null
// leaves the position untouched.
NodePtr Parser::parseSystemTerm(SourceRange start)
{
    size_t length = 0;
    bool addition = false;
    if (const TermCommand* command = matchSystemCommand(length, addition)) {
        if (atWord(u"set") || atWord(u"get") || atWord(u"count") || atWord(u"run") || atWord(u"copy"))
            return nullptr;
        return parseAppCommand(*command, length, addition, start);
    }
    if (auto code = matchApplicationEnumerator(length)) {
        auto node = make(NodeKind::ConstantName, Span(start, look(length - 1).range));
        node->code = *code;
        node->name = nameOf(spelling(length));
        skip(length);
        return node;
    }
    return nullptr;
}

// Reads a property name without its container, leaving any "of" that follows to the caller. The
// dictionary terms come first, then the raw forms «property abcd» and «class abcd», whose code
// must be exactly four characters long.
NodePtr Parser::parsePropertyTermAfter(SourceRange start)
{
    size_t length = 0;
    if (auto code = matchApplicationProperty(length, true)) {
        auto node = make(NodeKind::AppProperty, start);
        node->code = *code;
        node->name = nameOf(spelling(length));
        skip(length);
        return node;
    }
    std::u16string kind, rest;
    if (SplitRaw(cur(), kind, rest) && (kind == u"property" || kind == u"class") && rest.size() == 4) {
        if (auto code = CodeFromText(rest)) {
            auto node = make(NodeKind::AppProperty, start);
            node->code = *code;
            node->flags |= NodeFlags::RawTerm;
            advance();
            return node;
        }
    }
    return nullptr;
}

// Returns the code label for a record field when a property term is directly followed by a colon.
// Nothing is consumed; the caller skips length tokens itself. An empty result means no such label,
// and length should then be ignored.
std::u16string Parser::matchRecordLabelTerm(size_t& length) const
{
    if (!inApplicationScope()) {
        // A scripting addition's property of several words labels a field as it does in the
        // records the addition answers: {button returned:"OK"}.
        if (auto code = matchApplicationProperty(length, true); code && length >= 2 && atSymbol(u":", length))
            return CodeLabel(*code);
        return {};
    }
    if (auto code = matchApplicationProperty(length); code && atSymbol(u":", length))
        return CodeLabel(*code);
    return {};
}

NodePtr Parser::parseApplicationRef(SourceRange start)
{
    // "application" names a class unless something that names an application follows.
    const Token& next = look(1);
    // With "application id" the naming expression is one token further on, so both the test below
    // and the skip after it use an offset of 2 in place of 1.
    const bool byID = next.kind == TokenKind::Word && next.folded == u"id";
    const Token& argument = look(byID ? 2 : 1);
    const bool names = argument.kind == TokenKind::String || argument.kind == TokenKind::Identifier
        || (argument.kind == TokenKind::Symbol && argument.text == u"(")
        || (argument.kind == TokenKind::Word && !IsReservedWord(argument.folded) && !ClassCodeForName(argument.folded));
    if (!names)
        return nullptr;
    auto node = make(NodeKind::ApplicationRef, start);
    node->op = byID ? 1 : 0;
    skip(byID ? 2 : 1);
    node->children.push_back(parsePrimary());
    finish(*node);
    // A failed lookup is not an error at this point, because a reference may be mentioned without
    // needing its terms. The failure stays in the cache, and termsForTarget raises it if the terms
    // are required.
    lookUpApplication(*node, false);
    return node;
}

// The current token must be "before" or "after"; it is consumed without a check. The reference it
// relates to becomes child 0, which is where termsForTarget looks for it.
NodePtr Parser::parseRelative(FourCharCode code, std::u16string classSpelling, SourceRange start)
{
    auto node = make(NodeKind::RelativeElement, start);
    node->code = code;
    node->name = nameOf(std::move(classSpelling));
    node->op = atWord(u"after") ? 1 : 0;
    advance();
    node->children.push_back(parseReferenceChain());
    finish(*node);
    return node;
}

// Expects the raw class token to be consumed already, with the position just after it. What
// follows decides the reading, and if nothing fits the original node is handed back.
NodePtr Parser::parseRawClassTerm(NodePtr classNode)
{
    // «class abcd» 1 is an element; «class abcd» of x a property; else the class itself.
    const FourCharCode code = classNode->code;
    SourceRange start = classNode->range;
    if (atWord(u"of") || atWord(u"in")) {
        auto node = make(NodeKind::AppProperty, start);
        node->code = code;
        node->flags |= NodeFlags::RawTerm;
        parseContainer(*node);
        return node;
    }
    // The raw form is a single token, so one step back and a length of 1 put parseElement where it
    // would be for a class named by a word. If it yields no element, the advance below undoes the
    // step.
    if (atWord(u"id") || atWord(u"named") || atIndexStart() || cur().kind == TokenKind::String) {
        // parseElement reads the class's own token first; step back onto it.
        --pos_;
        matchedApplicationClass_ = true;
        if (auto node = parseElement(code, false, 1, start)) {
            node->name = nameOf(classNode->name);
            node->flags |= NodeFlags::RawTerm;
            parseContainer(*node);
            return node;
        }
        advance();
    }
    if (atWord(u"before") || atWord(u"after"))
        return parseRelative(code, classNode->name, start);
    return classNode;
}

NodePtr Parser::parseRawEvent()
{
    const Token& t = cur();
    FourCharCode eventClass = 0, eventID = 0;
    if (!RawEventCodes(t, eventClass, eventID))
        fail(u"Expected event name but found “«”.", t.range, errSyntaxExpected);
    // A stand-alone command with no parameters lets the shared argument code serve a raw event,
    // whose parameters are unknown. It lives on the stack, which works because
    // parseCommandArgument restores argumentOf_ before returning.
    TermCommand command;
    command.eventClass = eventClass;
    command.eventID = eventID;
    command.hasDirect = true;
    auto node = make(NodeKind::AppCommand);
    node->code = eventClass;
    node->integer = int32_t(eventID);
    node->flags |= NodeFlags::RawTerm;
    node->name = nameOf(u"«event " + t.text.substr(t.text.find(u' ') + 1) + u"»");
    advance();
    node->children.push_back(nullptr);
    // «event abcdefgh» direct given «class kkkk»:value, …
    if (!atWord(u"given") && startsCommandArgument(&command))
        node->children[0] = parseCommandArgument(&command);
    if (acceptWord(u"given")) {
        do {
            std::u16string labelKind, code;
            if (!SplitRaw(cur(), labelKind, code) || labelKind != u"class" || !CodeFromText(code))
                expected(u"parameter name");
            node->editLabels().push_back(CodeLabel(*CodeFromText(code)));
            // There is no dictionary spelling for a raw parameter, but the empty entry keeps the
            // second label list in step with the first.
            node->editLabels2().push_back({});
            advance();
            expectSymbol(u":");
            // Called without a command, so no parameter names are looked for in the value and "as"
            // is read as a coercion.
            node->children.push_back(parseCommandArgument());
        } while (atSymbol(u",") && (advance(), true));
    }
    finish(*node);
    return node;
}

// ---- tell targets and their terms

TerminologyPtr Parser::lookUpApplication(Node& applicationRef, bool required)
{
    const Node* argument = applicationRef.child(0);
    if (!bridge_ || !argument || argument->kind != NodeKind::StringLiteral)
        return nullptr;
    const ApplicationSpec spec = ApplicationSpecNamed(argument->text, applicationRef.op == 1);
    auto it = applications_.find(spec);
    // Both outcomes are cached, so the bridge is asked once for each distinct specification, even
    // one that failed. Just ScriptError is stored; another exception passes through before
    // anything is added.
    if (it == applications_.end()) {
        LookedUp entry;
        try {
            entry.terms = bridge_->applicationTerms(spec, entry.resolved);
        } catch (const ScriptError& e) {
            entry.failure = e;
        }
        it = applications_.emplace(spec, std::move(entry)).first;
    }
    if (it->second.failure) {
        if (!required)
            return nullptr;
        // The cached error is copied and given the range of this reference, since the same failure
        // may be reported for a different place in the script than the one that first caused the
        // lookup.
        ScriptError e = *it->second.failure;
        e.range = applicationRef.range;
        throw e;
    }
    applicationRef.text = nameOf(it->second.resolved.bundlePath);
    applicationRef.code = it->second.resolved.signature;
    applicationRef.editLabels().assign(1, it->second.resolved.bundleIdentifier);
    return it->second.terms;
}

// Walks through the containers of a tell target to the application at its end. For window 1 of
// application "X" it steps from the element to its last child and looks that up. A target that
// does not end in an application gives null, which TermScope accepts; an application that cannot
// be looked up throws.
TerminologyPtr Parser::termsForTarget(Node& target)
{
    Node* node = &target;
    // The count bounds the walk at kMaxNesting steps; a missing child ends it earlier.
    for (int guard = 0; node && guard < kMaxNesting; ++guard) {
        switch (node->kind) {
        case NodeKind::ApplicationRef:
            return lookUpApplication(*node, true);
        case NodeKind::ElementIndex:
        case NodeKind::ElementRange:
        case NodeKind::ElementEvery:
        case NodeKind::ElementOrdinal:
        case NodeKind::PropertyRef:
        case NodeKind::AppProperty:
        case NodeKind::Insertion:
        case NodeKind::Filter:
        case NodeKind::RelativeElement: {
            // The container is the last child, or the first for a filter and a relative.
            if (node->kind == NodeKind::Filter || node->kind == NodeKind::RelativeElement)
                node = node->child(0);
            else
                node = node->children.empty() ? nullptr : node->children.back().get();
            break;
        }
        default:
            return nullptr;
        }
    }
    return nullptr;
}

// Recognises a handler header written in dictionary terms. Null comes back before any token is
// consumed, so the caller can read the same words as one of the script's own handlers.
NodePtr Parser::parseEventHandlerHeader(SourceRange start)
{
    std::u16string rawKind, rawRest;
    if (SplitRaw(cur(), rawKind, rawRest) && rawKind == u"event")
        return parseRawEventHandlerHeader(start);
    size_t length = 0;
    const bool ownTerms = std::any_of(libraryScopes_.begin(),
        libraryScopes_.end(), [](const auto& scope) { return scope.second.empty(); });
    const TermCommand* command = inApplicationScope() || ownTerms ? matchScopeCommand(length) : nullptr;
    // The events the scripting additions declare (folder actions, discs that appear) are
    // handled anywhere in the script, in the additions' terms.
    if (!command)
        command = matchAdditionEvent(length);
    // A single word followed by "(" or ":" is a handler of the script's own.
    if (!command || (length == 1 && (atSymbol(u"(", 1) || atSymbol(u":", 1))) || atSymbol(u"{", length))
        return nullptr;
    auto node = make(NodeKind::HandlerDefinition, start);
    node->op = 1;
    node->flags |= NodeFlags::EventHandler;
    node->code = command->eventClass;
    node->integer = int32_t(command->eventID);
    node->name = nameOf(spelling(length));
    skip(length);
    // The first list holds pairs of label and variable name, while the second starts with this
    // empty entry and then has one code label per parameter. Parameter i is thus at 2i and 2i + 1
    // in the first list and at i + 1 in the second.
    node->editLabels2().push_back(u"");
    size_t parameterLength = 0;
    // Something other than a parameter name after the event is the variable for the direct
    // parameter. It gets an empty label and the Apple event keyword for the direct object, four
    // hyphens.
    if (!atStatementEnd() && !matchParameter(*command, parameterLength)) {
        node->editLabels().push_back(u"");
        node->editLabels().push_back(parseVariableName());
        node->editLabels2().push_back(CodeLabel(FOUR_CHAR_CODE("----")));
    }
    while (!atStatementEnd()) {
        const TermParameter* parameter = matchParameter(*command, parameterLength);
        if (!parameter)
            expected(u"end of line");
        SourceRange at = cur().range;
        auto label = spelling(parameterLength);
        // Labels sit at the even positions, so the step of 2 passes over the variable names. The
        // direct parameter's empty label cannot equal a spelled one.
        for (size_t i = 0; i < node->labels().size(); i += 2)
            if (EqualFolded(node->labels()[i], label))
                fail(u"The " + label + u" parameter is specified more than once.", at, errDuplicateParameter);
        skip(parameterLength);
        node->editLabels().push_back(std::move(label));
        node->editLabels().push_back(parseVariableName());
        node->editLabels2().push_back(CodeLabel(parameter->code));
    }
    return node;
}

NodePtr Parser::parseRawEventHandlerHeader(SourceRange start)
{
    // on «event abcdefgh» direct given «class kkkk»:name, …: a handler for any event, named by
    // its class and ID, whether or not a dictionary names it. The parameters are bound by their
    // keywords when the event arrives.
    const Token& t = cur();
    FourCharCode eventClass = 0, eventID = 0;
    if (!RawEventCodes(t, eventClass, eventID))
        fail(u"Expected handler name but found “«" + t.text + u"»”.", t.range, errSyntaxExpected);
    auto node = make(NodeKind::HandlerDefinition, start);
    node->op = 1;
    node->flags |= NodeFlags::EventHandler | NodeFlags::RawTerm;
    node->code = eventClass;
    node->integer = int32_t(eventID);
    node->name = nameOf(u"«event " + RawCodeText(eventClass) + RawCodeText(eventID) + u"»");
    advance();
    node->editLabels2().push_back(u"");
    if (!atStatementEnd() && !atWord(u"given")) {
        node->editLabels().push_back(u"");
        node->editLabels().push_back(parseVariableName());
        node->editLabels2().push_back(CodeLabel(FOUR_CHAR_CODE("----")));
    }
    if (acceptWord(u"given")) {
        do {
            SourceRange at = cur().range;
            std::u16string labelKind, code;
            if (!SplitRaw(cur(), labelKind, code) || labelKind != u"class" || !CodeFromText(code))
                expected(u"parameter name");
            const FourCharCode keyword = *CodeFromText(code);
            auto label = CodeLabel(keyword);
            // Duplicates are found by code here, as there are no spelled names. The direct
            // parameter is covered as well: after it, «class ----» matches its entry and is
            // refused. The empty first entry never matches.
            for (size_t i = 0; i < node->labels2().size(); ++i)
                if (node->labels2()[i] == label)
                    fail(u"The " + label + u" parameter is specified more than once.", at, errDuplicateParameter);
            advance();
            expectSymbol(u":");
            // The first push must copy the label, because the last one moves it away.
            node->editLabels().push_back(label);
            node->editLabels().push_back(parseVariableName());
            node->editLabels2().push_back(std::move(label));
        } while (atSymbol(u",") && (advance(), true));
    }
    if (!atStatementEnd())
        expected(u"end of line");
    return node;
}

NodePtr Parser::parseUsingTermsFrom(bool scriptLevel)
{
    auto node = make(NodeKind::UsingTermsFrom);
    skip(3);  // using terms from
    node->children.push_back(parseExpression());
    // The target is parsed before its terms take effect. The scope then lasts until the method
    // returns, so it covers the block and the end line, and it is popped even if a syntax error is
    // thrown inside.
    TermScope scope(*this, termsForTarget(*node->children[0]));
    expectStatementEnd();
    node->children.push_back(parseBlock(scriptLevel, [this] { return atWord(u"end"); }));
    if (!atWord(u"end"))
        expected(u"“end”");
    advance();
    // A bare "end" is enough; when more follows on the line, it must be the full phrase.
    if (!atStatementEnd() && !acceptPhrase(u"using terms from"))
        expected(u"“end using terms from”");
    finish(*node);
    return node;
}

NodePtr Parser::parseTransaction()
{
    auto node = make(NodeKind::Transaction);
    skip(2);  // with transaction
    // The session expression is optional. Null holds its place so that the block is child 1 either
    // way.
    node->children.push_back(atStatementEnd() ? nullptr : parseExpression());
    expectStatementEnd();
    node->children.push_back(parseBlock(false, [this] { return atWord(u"end"); }));
    parseEnd(u"transaction");
    finish(*node);
    return node;
}

}  // namespace AppleScript::Parsing

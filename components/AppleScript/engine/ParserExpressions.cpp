// The parser's expressions, loosest binding first, down to references, calls and literals.

#include "engine/Display.h"
#include "engine/Keywords.h"
#include "engine/ParserInternal.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

namespace AppleScript::Parsing {

namespace {

constexpr std::array kEqualityPhrases = {
    OperatorPhrase{u"is not equal to", BinaryOp::NotEqual, u"is not equal to"},
    OperatorPhrase{u"isn't equal to", BinaryOp::NotEqual, u"is not equal to"},
    OperatorPhrase{u"does not equal", BinaryOp::NotEqual, u"does not equal"},
    OperatorPhrase{u"doesn't equal", BinaryOp::NotEqual, u"does not equal"},
    OperatorPhrase{u"is not equal", BinaryOp::NotEqual, u"is not equal to"},
    OperatorPhrase{u"isn't equal", BinaryOp::NotEqual, u"is not equal to"},
    OperatorPhrase{u"is equal to", BinaryOp::Equal, u"is equal to"},
    OperatorPhrase{u"is equal", BinaryOp::Equal, u"is equal to"},
    OperatorPhrase{u"is not", BinaryOp::NotEqual, u"is not"},
    OperatorPhrase{u"isn't", BinaryOp::NotEqual, u"is not"},
    OperatorPhrase{u"equals", BinaryOp::Equal, u"equals"},
    OperatorPhrase{u"equal to", BinaryOp::Equal, u"is equal to"},
    OperatorPhrase{u"is", BinaryOp::Equal, u"is"},
    OperatorPhrase{u"=", BinaryOp::Equal, u"="},
    OperatorPhrase{u"≠", BinaryOp::NotEqual, u"≠"},
};

constexpr std::array kComparisonPhrases = {
    OperatorPhrase{u"is greater than or equal to", BinaryOp::GreaterEqual, u"is greater than or equal to"},
    OperatorPhrase{u"is less than or equal to", BinaryOp::LessEqual, u"is less than or equal to"},
    OperatorPhrase{u"greater than or equal to", BinaryOp::GreaterEqual, u"is greater than or equal to"},
    OperatorPhrase{u"less than or equal to", BinaryOp::LessEqual, u"is less than or equal to"},
    OperatorPhrase{u"is not greater than or equal to", BinaryOp::Less, u"is not greater than or equal to"},
    OperatorPhrase{u"isn't greater than or equal to", BinaryOp::Less, u"is not greater than or equal to"},
    OperatorPhrase{u"is not less than or equal to", BinaryOp::Greater, u"is not less than or equal to"},
    OperatorPhrase{u"isn't less than or equal to", BinaryOp::Greater, u"is not less than or equal to"},
    OperatorPhrase{u"is not greater than or equal", BinaryOp::Less, u"is not greater than or equal to"},
    OperatorPhrase{u"isn't greater than or equal", BinaryOp::Less, u"is not greater than or equal to"},
    OperatorPhrase{u"is not less than or equal", BinaryOp::Greater, u"is not less than or equal to"},
    OperatorPhrase{u"isn't less than or equal", BinaryOp::Greater, u"is not less than or equal to"},
    OperatorPhrase{u"is greater than or equal", BinaryOp::GreaterEqual, u"is greater than or equal to"},
    OperatorPhrase{u"is less than or equal", BinaryOp::LessEqual, u"is less than or equal to"},
    OperatorPhrase{u"is not greater than", BinaryOp::LessEqual, u"is not greater than"},
    OperatorPhrase{u"isn't greater than", BinaryOp::LessEqual, u"is not greater than"},
    OperatorPhrase{u"is not less than", BinaryOp::GreaterEqual, u"is not less than"},
    OperatorPhrase{u"isn't less than", BinaryOp::GreaterEqual, u"is not less than"},
    OperatorPhrase{u"does not come before", BinaryOp::GreaterEqual, u"does not come before"},
    OperatorPhrase{u"doesn't come before", BinaryOp::GreaterEqual, u"does not come before"},
    OperatorPhrase{u"does not come after", BinaryOp::LessEqual, u"does not come after"},
    OperatorPhrase{u"doesn't come after", BinaryOp::LessEqual, u"does not come after"},
    OperatorPhrase{u"is greater than", BinaryOp::Greater, u"is greater than"},
    OperatorPhrase{u"is less than", BinaryOp::Less, u"is less than"},
    OperatorPhrase{u"greater than", BinaryOp::Greater, u"is greater than"},
    OperatorPhrase{u"less than", BinaryOp::Less, u"is less than"},
    OperatorPhrase{u"comes after", BinaryOp::Greater, u"comes after"},
    OperatorPhrase{u"comes before", BinaryOp::Less, u"comes before"},
    OperatorPhrase{u"is not contained by", BinaryOp::IsNotIn, u"is not contained by"},
    OperatorPhrase{u"isn't contained by", BinaryOp::IsNotIn, u"is not contained by"},
    OperatorPhrase{u"is not in", BinaryOp::IsNotIn, u"is not in"},
    OperatorPhrase{u"isn't in", BinaryOp::IsNotIn, u"is not in"},
    OperatorPhrase{u"is contained by", BinaryOp::IsIn, u"is contained by"},
    OperatorPhrase{u"is in", BinaryOp::IsIn, u"is in"},
    OperatorPhrase{u"does not contain", BinaryOp::NotContains, u"does not contain"},
    OperatorPhrase{u"doesn't contain", BinaryOp::NotContains, u"does not contain"},
    OperatorPhrase{u"does not start with", BinaryOp::NotStartsWith, u"does not start with"},
    OperatorPhrase{u"doesn't start with", BinaryOp::NotStartsWith, u"does not start with"},
    OperatorPhrase{u"does not begin with", BinaryOp::NotStartsWith, u"does not start with"},
    OperatorPhrase{u"doesn't begin with", BinaryOp::NotStartsWith, u"does not start with"},
    OperatorPhrase{u"does not end with", BinaryOp::NotEndsWith, u"does not end with"},
    OperatorPhrase{u"doesn't end with", BinaryOp::NotEndsWith, u"does not end with"},
    OperatorPhrase{u"contains", BinaryOp::Contains, u"contains"},
    OperatorPhrase{u"contain", BinaryOp::Contains, u"contains"},
    OperatorPhrase{u"starts with", BinaryOp::StartsWith, u"starts with"},
    OperatorPhrase{u"start with", BinaryOp::StartsWith, u"starts with"},
    OperatorPhrase{u"begins with", BinaryOp::StartsWith, u"starts with"},
    OperatorPhrase{u"begin with", BinaryOp::StartsWith, u"starts with"},
    OperatorPhrase{u"ends with", BinaryOp::EndsWith, u"ends with"},
    OperatorPhrase{u"end with", BinaryOp::EndsWith, u"ends with"},
    OperatorPhrase{u"<", BinaryOp::Less, u"<"},
    OperatorPhrase{u">", BinaryOp::Greater, u">"},
    OperatorPhrase{u"≤", BinaryOp::LessEqual, u"≤"},
    OperatorPhrase{u"≥", BinaryOp::GreaterEqual, u"≥"},
};

constexpr std::array<std::u16string_view, 4> kMultiWordProperties = {
    u"text item delimiters", u"short date string", u"date string", u"time string"};

struct OrdinalWord {
    std::u16string_view word;
    Ordinal ordinal;
};
constexpr std::array kOrdinals = {OrdinalWord{u"first", Ordinal::First}, OrdinalWord{u"second", Ordinal::Second},
    OrdinalWord{u"third", Ordinal::Third}, OrdinalWord{u"fourth", Ordinal::Fourth},
    OrdinalWord{u"fifth", Ordinal::Fifth}, OrdinalWord{u"sixth", Ordinal::Sixth},
    OrdinalWord{u"seventh", Ordinal::Seventh}, OrdinalWord{u"eighth", Ordinal::Eighth},
    OrdinalWord{u"ninth", Ordinal::Ninth}, OrdinalWord{u"tenth", Ordinal::Tenth},
    OrdinalWord{u"last", Ordinal::Last}, OrdinalWord{u"middle", Ordinal::Middle},
    OrdinalWord{u"some", Ordinal::Some}, OrdinalWord{u"front", Ordinal::First},
    OrdinalWord{u"back", Ordinal::Last}};

constexpr std::array<std::u16string_view, 10> kNamedConstants = {
    u"pi", u"return", u"tab", u"linefeed", u"space", u"quote", u"minutes", u"hours", u"days", u"weeks"};

// What may follow "x exists".
bool EndsPostfixExists(const Token& t)
{
    if (t.kind == TokenKind::Symbol)
        return t.text == u")" || t.text == u"," || t.text == u"}";
    return t.kind == TokenKind::Word
        && (t.folded == u"then" || t.folded == u"and" || t.folded == u"or" || t.folded == u"else");
}

// What may follow "end" or "beginning" written without "of" in a command's parameter.
bool EndsInsertion(const Token& t)
{
    return t.kind == TokenKind::Word && (t.folded == u"with" || t.folded == u"without" || t.folded == u"given");
}

bool IsElementClass(FourCharCode code)
{
    switch (code) {
    case Codes::Item: case Codes::Character: case Codes::Word: case Codes::Paragraph:
    case Codes::TextItem: case Codes::Text: case Codes::Integer: case Codes::Real:
    case Codes::Number: case Codes::List: case Codes::Record: case Codes::Boolean:
    case Codes::Date: case Codes::Script:
        return true;
    default:
        return false;
    }
}

}  // namespace

NodePtr Parser::parseExpression()
{
    DepthGuard guard(*this, cur().range);
    return parseOr();
}

NodePtr Parser::binary(BinaryOp op, std::u16string spelling, NodePtr left, NodePtr right)
{
    auto node = make(NodeKind::Binary, Span(left->range, right->range));
    node->op = int(op);
    node->name = nameOf(std::move(spelling));
    node->children.push_back(std::move(left));
    node->children.push_back(std::move(right));
    return node;
}

NodePtr Parser::operand(NodePtr (Parser::*next)())
{
    if (atStatementEnd())
        expected(u"expression");
    return (this->*next)();
}

NodePtr Parser::parseOr()
{
    auto left = parseAnd();
    while (atWord(u"or")) {
        advance();
        left = binary(BinaryOp::Or, u"or", std::move(left), operand(&Parser::parseAnd));
    }
    return left;
}

NodePtr Parser::parseAnd()
{
    auto left = parseNot();
    while (atWord(u"and")) {
        advance();
        left = binary(BinaryOp::And, u"and", std::move(left), operand(&Parser::parseNot));
    }
    return left;
}

NodePtr Parser::parseNot()
{
    if (atWord(u"not")) {
        DepthGuard guard(*this, cur().range);
        auto node = make(NodeKind::Unary);
        advance();
        node->op = int(UnaryOp::Not);
        node->children.push_back(operand(&Parser::parseNot));
        finish(*node);
        return node;
    }
    return parseEquality();
}

NodePtr Parser::parseEquality()
{
    auto left = parseComparison();
    size_t n = 0;
    while (const auto* phrase = matchOperator(kEqualityPhrases, n)) {
        for (size_t i = 0; i < n; ++i)
            advance();
        left = binary(phrase->op, std::u16string(phrase->spelling), std::move(left), operand(&Parser::parseComparison));
    }
    return left;
}

NodePtr Parser::parseComparison()
{
    auto left = parseCoercion();
    size_t n = 0;
    while (const auto* phrase = matchOperator(kComparisonPhrases, n)) {
        for (size_t i = 0; i < n; ++i)
            advance();
        left = binary(phrase->op, std::u16string(phrase->spelling), std::move(left), operand(&Parser::parseCoercion));
    }
    return left;
}

NodePtr Parser::parseCoercion()
{
    auto left = parseConcatenation();
    while (atWord(u"as")) {
        advance();
        auto right = parseClassOperand();
        auto node = make(NodeKind::Coerce, Span(left->range, right->range));
        node->children.push_back(std::move(left));
        node->children.push_back(std::move(right));
        left = std::move(node);
    }
    return left;
}

NodePtr Parser::parseClassOperand()
{
    if (atStatementEnd())
        expected(u"class name");
    if (cur().kind == TokenKind::Word) {
        if (matchPhrase(u"posix file")) {
            auto node = make(NodeKind::ClassName, Span(cur().range, look(1).range));
            node->code = Codes::FileURL;
            node->name = nameOf(u"POSIX file");
            advance();
            advance();
            return node;
        }
        if (look(1).kind == TokenKind::Word) {
            auto two = cur().folded + u" " + look(1).folded;
            if (auto code = ClassCodeForName(two)) {
                auto node = make(NodeKind::ClassName, Span(cur().range, look(1).range));
                node->code = *code;
                node->name = nameOf(cur().text + u" " + look(1).text);
                advance();
                advance();
                return node;
            }
        }
        if (auto code = ClassCodeForName(cur().folded)) {
            auto node = make(NodeKind::ClassName);
            node->code = *code;
            node->name = nameOf(cur().text);
            advance();
            return node;
        }
    }
    return parseUnary();
}

NodePtr Parser::parseConcatenation()
{
    auto left = parseAdditive();
    while (atSymbol(u"&")) {
        advance();
        left = binary(BinaryOp::Concatenate, u"&", std::move(left), operand(&Parser::parseAdditive));
    }
    return left;
}

NodePtr Parser::parseAdditive()
{
    auto left = parseMultiplicative();
    while (atSymbol(u"+") || atSymbol(u"-")) {
        bool plus = atSymbol(u"+");
        advance();
        left = binary(plus ? BinaryOp::Add : BinaryOp::Subtract, plus ? u"+" : u"-", std::move(left),
            operand(&Parser::parseMultiplicative));
    }
    return left;
}

NodePtr Parser::parseMultiplicative()
{
    auto left = parsePower();
    while (true) {
        BinaryOp op;
        std::u16string spelling;
        if (atSymbol(u"*")) {
            op = BinaryOp::Multiply;
            spelling = u"*";
        } else if (atSymbol(u"/") || atSymbol(u"÷")) {
            op = BinaryOp::Divide;
            spelling = cur().text;
        } else if (atWord(u"div")) {
            op = BinaryOp::Div;
            spelling = u"div";
        } else if (atWord(u"mod")) {
            op = BinaryOp::Mod;
            spelling = u"mod";
        } else {
            break;
        }
        advance();
        left = binary(op, spelling, std::move(left), operand(&Parser::parsePower));
    }
    return left;
}

NodePtr Parser::parsePower()
{
    auto left = parseUnary();
    if (atSymbol(u"^")) {
        DepthGuard guard(*this, cur().range);
        advance();
        return binary(BinaryOp::Power, u"^", std::move(left), operand(&Parser::parsePower));
    }
    return left;
}

NodePtr Parser::parseUnary()
{
    if (atSymbol(u"-") || atSymbol(u"+")) {
        DepthGuard guard(*this, cur().range);
        auto node = make(NodeKind::Unary);
        node->op = int(atSymbol(u"-") ? UnaryOp::Negate : UnaryOp::Plus);
        advance();
        node->children.push_back(operand(&Parser::parseUnary));
        finish(*node);
        return node;
    }
    if (atWord(u"not")) {
        return parseNot();
    }
    return parseReferenceChain();
}

NodePtr Parser::parseReferenceChain()
{
    DepthGuard guard(*this, cur().range);
    auto node = parsePrimary();
    while (atSymbol(u"'s")) {
        advance();
        node = parseSpecifierAfter(std::move(node));
    }
    const bool filterable = node->kind == NodeKind::ElementEvery || node->kind == NodeKind::ElementRange
        || node->kind == NodeKind::ElementOrdinal;
    if (filterable && (atWord(u"whose") || atWord(u"where"))) {
        // every item of x whose name is "a": the test applies to each element.
        auto filter = make(NodeKind::Filter, node->range);
        filter->op = atWord(u"where") ? 1 : 0;
        advance();
        filter->children.push_back(std::move(node));
        if (atStatementEnd())
            expected(u"expression");
        filter->children.push_back(parseExpression());
        finish(*filter);
        return filter;
    }
    if (atWord(u"exists") && (look(1).kind == TokenKind::LineEnd || look(1).kind == TokenKind::EndOfScript
            || EndsPostfixExists(look(1)))) {
        // document 1 exists: the exists command written after its object
        size_t length = 0;
        bool addition = false;
        if (const TermCommand* command = matchSystemCommand(length, addition); command && length == 1) {
            auto exists = make(NodeKind::AppCommand, node->range);
            exists->code = command->eventClass;
            exists->integer = int32_t(command->eventID);
            exists->name = nameOf(u"exists");
            advance();
            exists->children.push_back(std::move(node));
            finish(*exists);
            return exists;
        }
    }
    return node;
}

void Parser::parseContainer(Node& spec, bool allowIn)
{
    // save document 1 in file f: "in" begins the command's parameter of that name, not the
    // document's container.
    size_t labelLength = 0;
    if (allowIn && atWord(u"in") && argumentOf_ && matchParameter(*argumentOf_, labelLength))
        allowIn = false;
    if (atWord(u"of") || (allowIn && atWord(u"in"))) {
        if (atWord(u"in"))
            spec.flags |= NodeFlags::WrittenIn;
        advance();
        acceptWord(u"the");
        spec.children.push_back(parseReferenceChain());
    } else {
        spec.children.push_back(nullptr);
        markLibraryObject(spec);
    }
    finish(spec);
}

NodePtr Parser::parseIndexTerm()
{
    const Token& t = cur();
    if (atSymbol(u"-") || atSymbol(u"+")) {
        DepthGuard guard(*this, cur().range);
        auto node = make(NodeKind::Unary);
        node->op = int(atSymbol(u"-") ? UnaryOp::Negate : UnaryOp::Plus);
        advance();
        node->children.push_back(parseIndexTerm());
        finish(*node);
        return node;
    }
    if (t.kind == TokenKind::Integer || t.kind == TokenKind::Real || atSymbol(u"(") || t.kind == TokenKind::String)
        return parseLiteralOrGroup();
    if (t.kind == TokenKind::Identifier || (t.kind == TokenKind::Word && !IsReservedWord(t.folded))) {
        if (atSymbol(u"(", 1)) {
            // item f(1) of L: a handler's result is the index. A scripting addition's command
            // with its argument in parentheses stays the command (item round(x) of L), unless
            // the script defines a handler of that name.
            size_t length = 0;
            bool addition = false;
            if (const TermCommand* command = matchSystemCommand(length, addition); t.kind == TokenKind::Word
                && !positionalHandlers_.count(t.folded) && command && addition && length == 1 && command->hasDirect)
                return parseAppCommand(*command, length, addition, t.range);
            return parseCall();
        }
        auto node = make(NodeKind::Variable);
        node->name = nameOf(t.text);
        advance();
        return node;
    }
    expected(u"expression");
}

bool Parser::atIndexStart() const
{
    const Token& t = cur();
    if (t.kind == TokenKind::Integer || t.kind == TokenKind::Real || t.kind == TokenKind::Identifier)
        return true;
    if (atSymbol(u"(") || atSymbol(u"-"))
        return true;
    return t.kind == TokenKind::Word && !IsReservedWord(t.folded) && !ClassCodeForName(t.folded)
        && !ConstantCodeForName(t.folded) && !matchPhrase(u"text item delimiters");
}

std::u16string Parser::writtenClass(size_t words) const
{
    return matchedApplicationClass_ || words > 1 ? classSpelling(words) : std::u16string();
}

bool Parser::matchElementClass(FourCharCode& code, bool& plural, size_t& words) const
{
    matchedApplicationClass_ = false;
    if (cur().kind == TokenKind::RawForm && cur().text.size() == 10 && FoldCase(cur().text.substr(0, 6)) == u"class ") {
        if (auto raw = CodeFromText(std::u16string_view(cur().text).substr(6))) {
            code = *raw;
            plural = false;
            words = 1;
            matchedApplicationClass_ = true;
            return true;
        }
    }
    if (cur().kind != TokenKind::Word)
        return false;
    if (const TermClass* term = matchApplicationClass(words, plural); term && !IsElementClass(term->code)) {
        code = term->code;
        matchedApplicationClass_ = true;
        return true;
    }
    if (look(1).kind == TokenKind::Word) {
        // text item (not text item delimiters), Unicode text
        if (auto c = ClassCodeForName(cur().folded + u" " + look(1).folded, &plural); c && IsElementClass(*c)
            && !(*c == Codes::TextItem && look(2).kind == TokenKind::Word && look(2).folded == u"delimiters")) {
            code = *c;
            words = 2;
            return true;
        }
    }
    if (auto c = ClassCodeForName(cur().folded, &plural); c && IsElementClass(*c)) {
        code = *c;
        words = 1;
        return true;
    }
    return false;
}

NodePtr Parser::parseElement(FourCharCode code, bool plural, size_t words, SourceRange start)
{
    std::u16string spelling;
    for (size_t i = 0; i < words; ++i) {
        spelling += (i ? u" " : u"") + cur().text;
        advance();
    }
    NodePtr node;
    if ((code == Codes::Character || code == Codes::Text) && !plural && words == 1 && cur().kind == TokenKind::Word
        && cur().folded == u"id"
        && !atWord(u"of", 1) && !atWord(u"in", 1) && look(1).kind != TokenKind::LineEnd
        && look(1).kind != TokenKind::EndOfScript) {
        // character id 65, character id {72, 105}, string id {72, 105}
        advance();
        node = make(NodeKind::ElementIndex, start);
        node->flags |= NodeFlags::ById;
        node->children.push_back(atSymbol(u"{") ? parseListOrRecord() : parseIndexTerm());
    } else if (matchedApplicationClass_ && !plural && (atWord(u"id") || atWord(u"named"))) {
        // document id 3, document named "Notes"
        node = make(NodeKind::ElementIndex, start);
        node->flags |= atWord(u"id") ? NodeFlags::UniqueID : NodeFlags::Named;
        advance();
        node->children.push_back(parseIndexTerm());
    } else if ((matchedApplicationClass_ || inApplicationScope()) && !plural && (atWord(u"before") || atWord(u"after"))) {
        return parseRelative(code, spelling, start);
    } else if (!matchedApplicationClass_ && atFromToRange()) {
        // text from character 2 to character 4 of s: the range "thru" writes too.
        advance();
        node = make(NodeKind::ElementRange, start);
        node->flags |= NodeFlags::FromTo;
        node->children.push_back(parseRangeBound());
        expectWord(u"to");
        node->children.push_back(parseRangeBound());
    } else if (atIndexStart() || (matchedApplicationClass_ && cur().kind == TokenKind::String)
        || (!matchedApplicationClass_ && atRangeBoundElement())) {
        const bool applicationClass = matchedApplicationClass_;
        auto first = applicationClass ? parseIndexTerm() : parseRangeBound();
        const bool elementBound = (first->kind == NodeKind::ElementIndex || first->kind == NodeKind::ElementOrdinal)
            && !(first->flags & NodeFlags::Parenthesized);
        if (elementBound && !atWord(u"thru") && !atWord(u"through"))
            return nullptr;  // an element after the class is no index of it
        if (acceptWord(u"thru") || acceptWord(u"through")) {
            node = make(NodeKind::ElementRange, start);
            node->children.push_back(std::move(first));
            node->children.push_back(applicationClass ? parseIndexTerm() : parseRangeBound());
        } else {
            node = make(NodeKind::ElementIndex, start);
            node->children.push_back(std::move(first));
        }
    } else if (plural) {
        node = make(NodeKind::ElementEvery, start);
        node->flags |= NodeFlags::Plural;
    } else {
        return nullptr;
    }
    node->code = code;
    node->name = nameOf(spelling);
    return node;
}

bool Parser::atRangeBoundElement() const
{
    FourCharCode code = 0;
    bool plural = false;
    size_t words = 0;
    auto* self = const_cast<Parser*>(this);
    const bool saved = matchedApplicationClass_;
    bool element = false;
    for (const auto& ordinal : kOrdinals)
        if (atWord(ordinal.word) && look(1).kind == TokenKind::Word) {
            ++self->pos_;
            element = self->matchElementClass(code, plural, words) && !matchedApplicationClass_;
            --self->pos_;
            break;
        }
    if (!element)
        element = self->matchElementClass(code, plural, words) && !matchedApplicationClass_ && !plural
            && code != Codes::Text;
    self->matchedApplicationClass_ = saved;
    return element;
}

bool Parser::atFromToRange() const
{
    if (!atWord(u"from"))
        return false;
    auto* self = const_cast<Parser*>(this);
    const size_t save = pos_;
    self->advance();
    bool range = false;
    if (atIndexStart() || atRangeBoundElement()) {
        self->parseRangeBound();
        range = atWord(u"to");
    }
    self->pos_ = save;
    return range;
}

NodePtr Parser::parseRangeBound()
{
    if (!atRangeBoundElement())
        return parseIndexTerm();
    // An element with no container of its own (text item -2, last word): the range's container
    // is its container too.
    SourceRange start = cur().range;
    const bool saved = matchedApplicationClass_;
    for (const auto& ordinal : kOrdinals) {
        if (!atWord(ordinal.word))
            continue;
        FourCharCode code = 0;
        bool plural = false;
        size_t words = 0;
        advance();
        matchElementClass(code, plural, words);
        skip(words);
        auto node = make(NodeKind::ElementOrdinal, start);
        node->op = int(ordinal.ordinal);
        node->code = code;
        node->children.push_back(nullptr);
        finish(*node);
        matchedApplicationClass_ = saved;
        return node;
    }
    FourCharCode code = 0;
    bool plural = false;
    size_t words = 0;
    matchElementClass(code, plural, words);
    matchedApplicationClass_ = saved;
    auto node = make(NodeKind::ElementIndex, start);
    node->code = code;
    node->name = nameOf(spelling(words));
    skip(words);
    node->children.push_back(parseIndexTerm());
    node->children.push_back(nullptr);
    finish(*node);
    return node;
}

NodePtr Parser::parseSpecifierAfter(NodePtr container)
{
    SourceRange start = container->range;
    if (atInterleavedCall()) {
        auto call = parseInterleavedCall();
        call->range.start = start.start;
        call->children[0] = std::move(container);
        call->flags |= NodeFlags::Possessive;
        return call;
    }
    NodePtr node;
    FourCharCode code = 0;
    bool plural = false;
    size_t words = 0;
    for (auto property : kMultiWordProperties) {
        if (size_t n = matchPhrase(property)) {
            node = make(NodeKind::PropertyRef, start);
            node->name = nameOf(std::u16string(property));
            for (size_t i = 0; i < n; ++i)
                advance();
            break;
        }
    }
    if (!node && matchElementClass(code, plural, words)) {
        size_t save = pos_;
        node = parseElement(code, plural, words, start);
        if (!node)
            pos_ = save;
    }
    if (!node && atWord(u"every")) {
        advance();
        if (!matchElementClass(code, plural, words))
            expected(u"class name");
        auto written = writtenClass(words);
        for (size_t i = 0; i < words; ++i)
            advance();
        node = make(NodeKind::ElementEvery, start);
        node->code = code;
        node->name = nameOf(written);
    }
    if (!node) {
        for (const auto& ordinal : kOrdinals) {
            if (atWord(ordinal.word) && look(1).kind == TokenKind::Word) {
                advance();
                if (!matchElementClass(code, plural, words))
                    expected(u"class name");
                for (size_t i = 0; i < words; ++i)
                    advance();
                node = make(NodeKind::ElementOrdinal, start);
                node->op = int(ordinal.ordinal);
                node->code = code;
                break;
            }
        }
    }
    if (!node)
        node = parsePropertyTermAfter(start);
    if (node && node->kind == NodeKind::RelativeElement) {
        node->range.start = start.start;
        return node;
    }
    if (!node) {
        const Token& t = cur();
        if (t.kind != TokenKind::Word && t.kind != TokenKind::Identifier)
            expected(u"property or element");
        if (atSymbol(u"(", 1)) {
            auto call = parseCall();
            call->range.start = start.start;
            call->children[0] = std::move(container);
            call->flags |= NodeFlags::Possessive;
            return call;
        }
        node = make(NodeKind::PropertyRef, start);
        node->name = nameOf(t.text);
        advance();
    }
    node->flags |= NodeFlags::Possessive;
    node->children.push_back(std::move(container));  // after the index or range bounds
    finish(*node);
    return node;
}

NodePtr Parser::parseCall()
{
    auto node = make(NodeKind::HandlerCall);
    node->name = nameOf(cur().text);
    advance();
    expectSymbol(u"(");
    node->children.push_back(nullptr);
    if (!atSymbol(u")")) {
        node->children.push_back(parseExpression());
        while (atSymbol(u",")) {
            advance();
            node->children.push_back(parseExpression());
        }
    }
    expectSymbol(u")", u"“,” or “)”");
    if ((atWord(u"of") || atWord(u"in")) && atWord(u"me", 1)) {
        // foo() of me: the script's own handler, wherever it is called
        advance();
        node->children[0] = make(NodeKind::Me);
        advance();
    }
    finish(*node);
    return node;
}

bool Parser::atInterleavedCall() const
{
    const Token& t = cur();
    return (t.kind == TokenKind::Identifier || (t.kind == TokenKind::Word && !IsReservedWord(t.folded)))
        && atSymbol(u":", 1) && look(2).kind != TokenKind::LineEnd && look(2).kind != TokenKind::EndOfScript;
}

NodePtr Parser::parseInterleavedCall()
{
    auto node = make(NodeKind::HandlerCall);
    node->flags |= NodeFlags::Interleaved;
    node->children.push_back(nullptr);
    std::u16string name;
    do {
        name += cur().text + u":";
        skip(2);
        node->children.push_back(parseExpression());
    } while (atInterleavedCall());
    node->name = nameOf(name);
    finish(*node);
    return node;
}

NodePtr Parser::parseLabeledCall()
{
    auto node = make(NodeKind::LabeledCall);
    node->name = nameOf(cur().text);
    advance();
    node->children.push_back(nullptr);
    auto argument = [this] { return parseCoercion(); };
    auto startsArgument = [this] {
        return !atStatementEnd() && matchLabel().empty() && !atWord(u"given") && !atWord(u"with")
            && !atWord(u"without") && !atWord(u"then") && !atWord(u"to") && !atWord(u"and") && !atWord(u"or")
            && !atSymbol(u")") && !atSymbol(u",") && !atSymbol(u"}") && !atSymbol(u"&")
            && !(cur().kind == TokenKind::Symbol && !atSymbol(u"(") && !atSymbol(u"{") && !atSymbol(u"-"))
            && !(cur().kind == TokenKind::Word && IsReservedWord(cur().folded) && !atWord(u"of")
                && !atWord(u"in") && !atWord(u"my") && !atWord(u"me") && !atWord(u"it") && !atWord(u"its")
                && !atWord(u"true") && !atWord(u"false") && !atWord(u"every") && !atWord(u"the"));
    };
    node->editLabels2().push_back(atWord(u"of") || atWord(u"in") ? cur().folded : std::u16string());
    if (atWord(u"of") || atWord(u"in")) {
        advance();
        node->editLabels().push_back(u"");
        node->children.push_back(argument());
    } else if (startsArgument()) {
        node->editLabels().push_back(u"");
        node->children.push_back(argument());
    }
    // Labeled arguments come first; once "given", "with" or "without" has begun, only more of
    // those follow (the printer writes them as one group at the end).
    const bool toIsLabel = toLabelHandlers_.count(FoldCase(node->name)) != 0;
    bool givenSeen = false;
    while (true) {
        auto label = matchLabel();
        if (label.empty() && toIsLabel && atWord(u"to"))
            label = u"to";
        if (!label.empty()) {
            if (givenSeen)
                break;
            acceptPhrase(label == u"thru" && atWord(u"through") ? u"through" : label);
            node->editLabels().push_back(label);
            node->children.push_back(argument());
        } else if (atWord(u"given")) {
            givenSeen = true;
            advance();
            do {
                auto name = parseVariableName();
                expectSymbol(u":");
                node->editLabels().push_back(u"given:" + FoldCase(name));
                node->children.push_back(argument());
            } while (atSymbol(u",") && (advance(), true));
        } else if (atWord(u"with") || atWord(u"without")) {
            givenSeen = true;
            bool value = atWord(u"with");
            advance();
            do {
                auto name = parseVariableName();
                auto literal = make(NodeKind::BooleanLiteral, previous().range);
                literal->op = value ? 1 : 0;
                node->editLabels().push_back(u"given:" + FoldCase(name));
                node->children.push_back(std::move(literal));
            } while ((atSymbol(u",") || atWord(u"and")) && (advance(), true));
        } else {
            break;
        }
    }
    finish(*node);
    return node;
}

NodePtr Parser::parseLiteralOrGroup()
{
    const Token& t = cur();
    if (t.kind == TokenKind::Integer) {
        auto node = make(NodeKind::IntegerLiteral);
        node->integer = t.integer;
        node->text = nameOf(t.text);
        advance();
        return node;
    }
    if (t.kind == TokenKind::Real) {
        auto node = make(NodeKind::RealLiteral);
        node->real = t.real;
        node->text = nameOf(t.text);
        advance();
        return node;
    }
    if (t.kind == TokenKind::String) {
        auto node = make(NodeKind::StringLiteral);
        node->text = nameOf(t.text);
        advance();
        return node;
    }
    // ( expression ): inside, "of" is no longer a label of the command whose argument this is.
    SourceRange open = t.range;
    const TermCommand* const outerCommand = argumentOf_;
    argumentOf_ = nullptr;
    struct RestoreCommand {
        const TermCommand*& slot;
        const TermCommand* saved;
        ~RestoreCommand() { slot = saved; }
    } restore{argumentOf_, outerCommand};
    advance();
    while (cur().kind == TokenKind::LineEnd)
        expected(u"expression");
    auto inner = parseExpression();
    expectSymbol(u")");
    inner->range = {open.start, previous().range.end};
    inner->flags |= NodeFlags::Parenthesized;
    return inner;
}

NodePtr Parser::parseListOrRecord()
{
    auto node = make(NodeKind::ListLiteral);
    advance();
    if (atSymbol(u"}")) {
        advance();
        finish(*node);
        return node;
    }
    size_t termLength = 0;
    bool isRecord = ((cur().kind == TokenKind::Word || cur().kind == TokenKind::Identifier || cur().kind == TokenKind::RawForm)
                        && atSymbol(u":", 1))
        || !matchRecordLabelTerm(termLength).empty();
    if (isRecord)
        node->kind = NodeKind::RecordLiteral;
    while (true) {
        if (isRecord && cur().kind == TokenKind::Word) {
            // {name:"x", text:"y"} in an application's terms: the labels are its properties.
            auto code = matchRecordLabelTerm(termLength);
            if (!code.empty()) {
                auto field = make(NodeKind::RecordField);
                field->name = nameOf(code);
                field->text = nameOf(spelling(termLength));
                skip(termLength + 1);
                field->children.push_back(parseExpression());
                finish(*field);
                node->children.push_back(std::move(field));
                if (atSymbol(u",")) {
                    advance();
                    continue;
                }
                expectSymbol(u"}", u"“,” or “}”");
                break;
            }
        }
        if (isRecord) {
            const Token& label = cur();
            const bool rawLabel = label.kind == TokenKind::RawForm && label.text.size() == 10
                && FoldCase(label.text.substr(0, 6)) == u"class " && CodeFromText(std::u16string_view(label.text).substr(6));
            if (!((label.kind == TokenKind::Word || label.kind == TokenKind::Identifier || rawLabel) && atSymbol(u":", 1)))
                expected(u"property label");
            auto field = make(NodeKind::RecordField);
            field->name = nameOf(rawLabel ? u"«class " + RawCodeText(*CodeFromText(std::u16string_view(label.text).substr(6))) + u"»"
                                          : label.text);
            advance();
            advance();
            field->children.push_back(parseExpression());
            finish(*field);
            node->children.push_back(std::move(field));
        } else {
            if (atStatementEnd())
                expected(u"expression");
            node->children.push_back(parseExpression());
        }
        if (atSymbol(u",")) {
            advance();
            continue;
        }
        expectSymbol(u"}", u"“,” or “}”");
        break;
    }
    finish(*node);
    // {name, class} of x: the properties of one container, which is worked out once.
    const bool allProperties = node->kind == NodeKind::ListLiteral && !node->children.empty()
        && std::all_of(node->children.begin(), node->children.end(), [](const NodePtr& item) {
               return item && (item->kind == NodeKind::AppProperty || item->kind == NodeKind::PropertyRef)
                   && !(item->flags & NodeFlags::Parenthesized) && (item->children.empty() || !item->children[0]);
           });
    if (allProperties && (atWord(u"of") || atWord(u"in"))) {
        advance();
        acceptWord(u"the");
        node->children.push_back(parseReferenceChain());
        node->flags |= NodeFlags::OfContainer;
        finish(*node);
    }
    return node;
}

NodePtr Parser::parseRawForm()
{
    const Token& t = cur();
    auto text = t.text;
    auto space = text.find(u' ');
    auto kind = FoldCase(text.substr(0, space));
    auto rest = space == std::u16string::npos ? std::u16string() : text.substr(space + 1);
    auto codeOf = [&](const std::u16string& s) -> FourCharCode {
        if (s.size() < 4)
            fail(u"Expected class name but found “«”.", t.range, errSyntaxExpected);
        FourCharCode code = 0;
        for (size_t i = 0; i < 4; ++i) {
            if (s[i] > 0xFF)
                fail(u"Expected class name but found “«”.", t.range, errSyntaxExpected);
            code = (code << 8) | (s[i] & 0xFF);
        }
        return code;
    };
    NodePtr node;
    if (kind == u"event")
        return parseRawEvent();
    if (kind == u"property") {
        if (rest.size() != 4)
            fail(u"Expected property but found “«”.", t.range, errSyntaxExpected);
        node = make(NodeKind::AppProperty);
        node->code = codeOf(rest);
        node->flags |= NodeFlags::RawTerm;
        advance();
        parseContainer(*node);
        return node;
    }
    if (kind == u"constant" && rest.size() == 8) {
        // «constant ****abcd»: the type, then the constant's code
        node = make(NodeKind::ConstantName);
        node->code = codeOf(rest.substr(4));
        node->name = nameOf(KnownTermName(node->code).empty() ? u"«constant " + RawCodeText(node->code) + u"»"
                                                              : KnownTermName(node->code));
        advance();
        return node;
    }
    if (kind == u"class" || kind == u"constant") {
        node = make(kind == u"class" ? NodeKind::ClassName : NodeKind::ConstantName);
        if (rest.size() != 4)
            fail(u"Expected class name but found “«”.", t.range, errSyntaxExpected);
        node->code = codeOf(rest);
        node->name = nameOf(u"«" + text + u"»");
        // A code with a term is written with the term, as the language does, where the term
        // reads back as the same class or constant (a property's name would read back as a
        // property, so «class pnam» keeps its raw form in the source; its value shows name).
        std::u16string known;
        if (kind == u"class") {
            // Only a term that reads back as this very code: «class utxt» shows as text but
            // "text" is another class, and the difference matters (write … as «class utxt»).
            if (auto name = ClassName(node->code);
                !name.empty() && ClassCodeForName(FoldCase(name)) == std::optional<FourCharCode>(node->code))
                known = name;
            for (size_t i = termScopes_.size(); known.empty() && i > 0; --i)
                if (const TermClass* term = termScopes_[i - 1]->classFor(node->code))
                    known = term->name;
        } else if (auto name = ConstantName(node->code);
                   !name.empty() && ConstantCodeForName(FoldCase(name)) == std::optional<FourCharCode>(node->code)) {
            known = name;
        }
        if (kind == u"class") {
            advance();
            auto result = parseRawClassTerm(std::move(node));
            if (result->kind == NodeKind::ClassName && !known.empty())
                result->name = nameOf(known);
            return result;
        }
        if (!known.empty())
            node->name = nameOf(known);
    } else if (kind == u"data") {
        node = make(NodeKind::RawData);
        if (rest.size() < 4 || (rest.size() - 4) % 2 != 0)
            fail(u"Expected data but found “«”.", t.range, errSyntaxExpected);
        node->code = codeOf(rest);
        node->text = nameOf(FoldCase(rest.substr(4)));
        for (char16_t c : node->text)
            if (!IsDigit(c) && !(c >= u'a' && c <= u'f'))
                fail(u"Expected data but found “«”.", t.range, errSyntaxExpected);
    } else {
        fail(u"Expected expression but found “«”.", t.range, errSyntaxExpected);
    }
    advance();
    return node;
}

NodePtr Parser::parsePrimary()
{
    DepthGuard guard(*this, cur().range);
    while (atWord(u"the") && look(1).kind != TokenKind::LineEnd && look(1).kind != TokenKind::EndOfScript)
        advance();
    const Token& t = cur();
    SourceRange start = t.range;
    switch (t.kind) {
    case TokenKind::Integer:
    case TokenKind::Real:
    case TokenKind::String:
        return parseLiteralOrGroup();
    case TokenKind::RawForm:
        return parseRawForm();
    case TokenKind::Identifier: {
        if (atSymbol(u"(", 1))
            return parseCall();
        if (atInterleavedCall())
            return parseInterleavedCall();
        if (labeledHandlers_.count(t.folded))
            return parseLabeledCall();
        if (atWord(u"of", 1) && !atParameterLabelAfterName()) {
            auto node = make(NodeKind::PropertyRef);
            node->name = nameOf(t.text);
            advance();
            parseContainer(*node, false);
            return node;
        }
        auto node = make(NodeKind::Variable);
        node->name = nameOf(t.text);
        advance();
        return node;
    }
    case TokenKind::Symbol:
        if (t.text == u"(")
            return parseLiteralOrGroup();
        if (t.text == u"{")
            return parseListOrRecord();
        if (t.text == u"-" || t.text == u"+")
            return parseUnary();
        expected(u"expression");
    case TokenKind::LineEnd:
    case TokenKind::EndOfScript:
        expected(u"expression");
    case TokenKind::Word:
        break;
    }
    return parseWordPrimary(start);
}

NodePtr Parser::parseWordPrimary(SourceRange start)
{
    const Token& t = cur();
    const auto& w = t.folded;
    if (w == u"script" && look(1).kind == TokenKind::String)
        return parseScriptLibrary(start);
    if (atInterleavedCall())
        return parseInterleavedCall();
    if (atSymbol(u"(", 1) && positionalHandlers_.count(w) && !IsReservedWord(w))
        return parseCall();
    if (w == u"true" || w == u"false") {
        auto node = make(NodeKind::BooleanLiteral);
        node->op = w == u"true";
        advance();
        return node;
    }
    if (matchPhrase(u"missing value")) {
        auto node = make(NodeKind::MissingValue, Span(t.range, look(1).range));
        advance();
        advance();
        return node;
    }
    if (matchPhrase(u"current date")) {
        auto node = make(NodeKind::CurrentDate, Span(t.range, look(1).range));
        advance();
        advance();
        return node;
    }
    {
        // Commands of several words come before what their first word would begin ("list
        // folder", "run script", "get eof", "path to"): the longest term wins.
        size_t length = 0;
        bool addition = false;
        const TermCommand* command = matchScopeCommand(length);
        if (!command || length < 2)
            command = matchSystemCommand(length, addition);
        else
            addition = false;
        if (command && length > 1 && !labeledHandlers_.count(w))
            return parseAppCommand(*command, length, addition, start);
        // So do constants of several words ("documents folder", "application support",
        // "scripts folder"): their first word must not be read as a class, an application or
        // a variable, leaving the rest behind as an undefined variable.
        // A scripting addition's constant gives way to a property or class of as many words or
        // more that the application told defines ("scripts folder", "scripting additions
        // window" of a program that has them).
        size_t propertyLength = 0, classLength = 0;
        bool plural = false;
        const bool ownProperty = inApplicationScope() && matchApplicationProperty(propertyLength)
            && propertyLength > 1;
        const bool ownClass = inApplicationScope() && matchApplicationClass(classLength, plural, 0) && classLength > 1;
        if (auto code = matchApplicationEnumerator(length); code && length > 1 && !labeledHandlers_.count(w)
            && !(((ownProperty && propertyLength >= length) || (ownClass && classLength > length))
                 && !matchScopeEnumerator())) {
            auto node = make(NodeKind::ConstantName, Span(start, look(length - 1).range));
            node->code = *code;
            node->name = nameOf(spelling(length));
            skip(length);
            return node;
        }
        // And properties of several words ("file type of the info", "home directory of …"),
        // where they are plainly used as properties.
        if (auto code = matchApplicationProperty(length, true); code && length > 1 && !labeledHandlers_.count(w)
            && (inApplicationScope() || atWord(u"of", length) || atWord(u"in", length))) {
            auto node = make(NodeKind::AppProperty, start);
            node->code = *code;
            node->name = nameOf(spelling(length));
            skip(length);
            parseContainer(*node);
            return node;
        }
    }
    if (matchPhrase(u"a reference to") || matchPhrase(u"a ref to")) {
        auto node = make(NodeKind::ReferenceTo);
        advance();
        advance();
        advance();
        node->children.push_back(parseReferenceChain());
        finish(*node);
        return node;
    }
    if (w == u"continue" && !atStatementEnd() && look(1).kind != TokenKind::LineEnd)
        return parseContinue();
    if (w == u"me" || w == u"it") {
        auto node = make(w == u"me" ? NodeKind::Me : NodeKind::It);
        advance();
        return node;
    }
    if (w == u"my" || w == u"its") {
        auto owner = make(w == u"my" ? NodeKind::Me : NodeKind::It);
        advance();
        auto node = parseSpecifierAfter(std::move(owner));
        node->range.start = start.start;
        return node;
    }
    if (w == u"applescript") {
        // AppleScript version of (system info): a term that begins with the word
        if (auto node = parseApplicationTerm(start))
            return node;
        auto node = make(NodeKind::AppleScriptObject);
        advance();
        return node;
    }
    if (w == u"application" || w == u"app") {
        if (auto node = parseApplicationRef(start))
            return node;
    }
    if (matchPhrase(u"current application")) {
        auto node = make(NodeKind::CurrentApplication, Span(t.range, look(1).range));
        skip(2);
        return node;
    }
    if ((w == u"before" || w == u"after") && !atStatementEnd()) {
        // before x, after x: an insertion location
        return parseRelative(0, {}, start);
    }
    if (w == u"every") {
        advance();
        FourCharCode code = 0;
        bool plural = false;
        size_t words = 0;
        if (!matchElementClass(code, plural, words))
            expected(u"class name");
        auto written = writtenClass(words);
        for (size_t i = 0; i < words; ++i)
            advance();
        auto node = make(NodeKind::ElementEvery, start);
        node->code = code;
        node->name = nameOf(written);
        parseContainer(*node);
        return node;
    }
    for (const auto& ordinal : kOrdinals) {
        if (w != ordinal.word)
            continue;
        FourCharCode code = 0;
        bool plural = false;
        size_t words = 0;
        advance();
        if (!matchElementClass(code, plural, words))
            expected(u"class name");
        auto written = writtenClass(words);
        for (size_t i = 0; i < words; ++i)
            advance();
        auto node = make(NodeKind::ElementOrdinal, start);
        node->op = int(ordinal.ordinal);
        node->code = code;
        node->name = nameOf(written);
        parseContainer(*node);
        return node;
    }
    if ((w == u"beginning" || w == u"end" || w == u"front" || w == u"back") && (atWord(u"of", 1) || atWord(u"in", 1))) {
        auto node = make(NodeKind::Insertion);
        node->op = (w == u"beginning" || w == u"front") ? 0 : 1;
        advance();
        parseContainer(*node);
        if (!node->children[0])
            expected(u"“of”");
        return node;
    }
    if ((w == u"beginning" || w == u"end") && inApplicationScope() && (atStatementEnd() || EndsInsertion(look(1)))) {
        // make new document at end: the end of the target
        auto node = make(NodeKind::Insertion);
        node->op = w == u"beginning" ? 0 : 1;
        advance();
        node->children.push_back(nullptr);
        finish(*node);
        return node;
    }
    for (auto property : kMultiWordProperties) {
        if (size_t n = matchPhrase(property)) {
            auto node = make(NodeKind::PropertyRef);
            node->name = nameOf(std::u16string(property));
            for (size_t i = 0; i < n; ++i)
                advance();
            parseContainer(*node);
            if (!node->children[0] && property == u"text item delimiters") {
                // Unqualified, they are AppleScript's.
                node->children[0] = make(NodeKind::AppleScriptObject, node->range);
                node->children[0]->flags |= NodeFlags::Plural;  // printed without "of AppleScript"
            }
            return node;
        }
    }
    if (w == u"number" && atWord(u"of", 1) && !inApplicationScope()) {
        // number of items in x: the count of what follows
        auto node = make(NodeKind::Command);
        node->name = nameOf(u"count");
        node->flags |= NodeFlags::NumberOf;
        skip(2);
        node->children.push_back(parseReferenceChain());
        finish(*node);
        return node;
    }
    if (w == u"count" || w == u"get" || w == u"run") {
        auto node = make(NodeKind::Command);
        node->name = nameOf(w);
        advance();
        if (w == u"count")
            acceptWord(u"of");
        // count each document: the elements of the target (of the tell block)
        const bool eachOfTarget = w == u"count" && atWord(u"each");
        if (!atStatementEnd() && !eachOfTarget
            && !(w == u"run" && IsReservedWord(cur().folded) && !atWord(u"me") && !atWord(u"my")))
            node->children.push_back(parseReferenceChain());
        if (w == u"count" && (eachOfTarget || !node->children.empty()) && atWord(u"each")) {
            // count x each class: the elements of that class
            const SourceRange eachStart = eachOfTarget ? cur().range : node->children[0]->range;
            advance();
            FourCharCode code = 0;
            bool plural = false;
            size_t words = 0;
            if (!matchElementClass(code, plural, words))
                expected(u"class name");
            auto written = writtenClass(words);
            auto every = make(NodeKind::ElementEvery, eachStart);
            skip(words);
            every->code = code;
            every->name = nameOf(written);
            if (eachOfTarget)
                node->children.push_back(nullptr);
            every->children.push_back(std::move(node->children[0]));
            finish(*every);
            node->children[0] = std::move(every);
            node->flags |= NodeFlags::Each;
        }
        finish(*node);
        return node;
    }
    if (w == u"contents" && (atWord(u"of", 1))) {
        auto node = make(NodeKind::PropertyRef);
        node->name = nameOf(u"contents");
        advance();
        parseContainer(*node);
        return node;
    }
    // Class-prefixed literals: date "…", alias "…", file "…", POSIX file "…".
    {
        size_t words = matchPhrase(u"posix file") ? 2 : 0;
        FourCharCode code = words ? Codes::FileURL : 0;
        if (!words && (w == u"date" || w == u"alias" || w == u"file")) {
            words = 1;
            code = w == u"date" ? Codes::Date : w == u"alias" ? Codes::Alias : Codes::File;
        }
        const Token& after = look(words);
        // A constant of several words that begins with the class's name is the constant:
        // choose URL showing {File servers}.
        size_t constantLength = 0;
        if (words && after.kind == TokenKind::Word && matchApplicationEnumerator(constantLength) && constantLength > words)
            words = 0;
        if (words && (after.kind == TokenKind::String || after.kind == TokenKind::Identifier
                || (after.kind == TokenKind::Symbol && after.text == u"(")
                || (after.kind == TokenKind::Word && !IsReservedWord(after.folded) && !ClassCodeForName(after.folded)))) {
            auto node = make(NodeKind::ClassPrefixed);
            node->code = code;
            for (size_t i = 0; i < words; ++i)
                advance();
            node->children.push_back(parseReferenceChain());
            finish(*node);
            return node;
        }
    }
    // A scripting addition's property of several words before the element forms, which
    // would read "text returned" as text with an index.
    if (!inApplicationScope()) {
        size_t length = 0;
        if (matchApplicationProperty(length, true) && length >= 2)
            if (auto node = parseApplicationTerm(start))
                return node;
    }
    // Element specifiers: item 1, items 2 thru 3, characters of …, text 1 thru 3 …
    {
        FourCharCode code = 0;
        bool plural = false;
        size_t words = 0;
        if (matchElementClass(code, plural, words) && !atWord(u"of", words)) {
            size_t save = pos_;
            if (auto node = parseElement(code, plural, words, start)) {
                if (node->kind != NodeKind::RelativeElement)
                    parseContainer(*node);
                return node;
            }
            pos_ = save;
        } else if (matchElementClass(code, plural, words) && plural) {
            auto written = writtenClass(words);
            for (size_t i = 0; i < words; ++i)
                advance();
            auto node = make(NodeKind::ElementEvery, start);
            node->code = code;
            node->name = nameOf(written);
            node->flags |= NodeFlags::Plural;
            parseContainer(*node);
            return node;
        }
    }
    if (auto node = parseApplicationTerm(start))
        return node;
    if (labeledHandlers_.count(w))
        return parseLabeledCall();
    if (t.kind == TokenKind::Word && atWord(u"of", 1) && !IsReservedWord(w) && !atParameterLabelAfterName()) {
        // offset of x in y: a command whose first parameter is "of"
        size_t length = 0;
        bool addition = false;
        if (const TermCommand* command = matchSystemCommand(length, addition); command && length == 1) {
            size_t labelLength = 0;
            skip(1);
            const bool ofIsLabel = matchParameter(*command, labelLength) != nullptr;
            pos_ -= 1;
            if (ofIsLabel)
                return parseAppCommand(*command, length, addition, start);
        }
        auto node = make(NodeKind::PropertyRef);
        node->name = nameOf(t.text);
        advance();
        parseContainer(*node, false);
        return node;
    }
    if (!IsReservedWord(w) && atSymbol(u"(", 1) && !ClassCodeForName(w)) {
        // round (x / 2), write (n as integer) to f: a scripting addition's command with its
        // argument in parentheses, not a call of a handler of that name.
        size_t length = 0;
        bool addition = false;
        if (const TermCommand* command = matchSystemCommand(length, addition);
            command && addition && length == 1 && command->hasDirect)
            return parseAppCommand(*command, length, addition, start);
        return parseCall();
    }
    if (auto node = parseSystemTerm(start))
        return node;
    {
        // The language's classes for applications (document, window, application) as values.
        size_t words = 0;
        bool plural = false;
        if (const TermClass* term = matchApplicationClass(words, plural); term && !ClassCodeForName(w)) {
            auto node = make(NodeKind::ClassName, Span(t.range, look(words - 1).range));
            node->code = term->code;
            node->name = nameOf(spelling(words));
            skip(words);
            return node;
        }
    }
    // Class names as values: integer, text, list …
    if (look(1).kind == TokenKind::Word) {
        if (auto code = ClassCodeForName(w + u" " + look(1).folded); code && *code != Codes::TextItem) {
            auto node = make(NodeKind::ClassName, Span(t.range, look(1).range));
            node->code = *code;
            node->name = nameOf(t.text + u" " + look(1).text);
            advance();
            advance();
            return node;
        }
        if (auto code = ConstantCodeForName(w + u" " + look(1).folded)) {
            auto node = make(NodeKind::ConstantName, Span(t.range, look(1).range));
            node->code = *code;
            node->name = nameOf(t.text + u" " + look(1).text);
            advance();
            advance();
            return node;
        }
    }
    if (auto code = ClassCodeForName(w)) {
        auto node = make(NodeKind::ClassName);
        node->code = *code;
        node->name = nameOf(t.text);
        advance();
        return node;
    }
    if (auto code = ConstantCodeForName(w)) {
        auto node = make(NodeKind::ConstantName);
        node->code = *code;
        node->name = nameOf(ConstantName(*code));
        advance();
        return node;
    }
    for (auto name : kNamedConstants) {
        if (w == name) {
            auto node = make(NodeKind::NamedConstant);
            node->name = nameOf(std::u16string(name));
            advance();
            return node;
        }
    }
    if (IsReservedWord(w))
        expected(u"expression");
    auto node = make(NodeKind::Variable);
    node->name = nameOf(t.text);
    advance();
    return node;
}

}  // namespace AppleScript::Parsing

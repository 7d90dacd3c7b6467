#pragma once
// The parser's class, shared by the files that hold its parts: Parser.cpp (tokens, blocks,
// comments), ParserStatements.cpp and ParserExpressions.cpp. Not for use outside the parser.

#include "engine/Ast.h"
#include "engine/ErrorNumbers.h"
#include "engine/ScriptError.h"
#include "engine/Token.h"

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace AppleScript::Parsing {

// Deeper nesting than this is refused instead of exhausting the stack.
constexpr int kMaxNesting = 150;

struct OperatorPhrase {
    std::u16string_view words;  // folded words separated by single spaces, or one symbol
    BinaryOp op;
    std::u16string_view spelling;  // how the printer writes it
};

// The words of a phrase ("is not in").
std::vector<std::u16string_view> SplitWords(std::u16string_view phrase);

class Parser {
public:
    Parser(std::u16string_view source, TokenStream stream)
        : source_(source), tokens_(std::move(stream.tokens)), comments_(std::move(stream.comments))
    {
        prescanHandlers();
    }

    NodePtr parseScript();

private:
    // ---- tokens

    const Token& cur() const { return tokens_[pos_]; }
    const Token& look(size_t k) const { return tokens_[std::min(pos_ + k, tokens_.size() - 1)]; }
    const Token& previous() const { return tokens_[pos_ > 0 ? pos_ - 1 : 0]; }
    void advance();

    static bool isWord(const Token& t, std::u16string_view w) { return t.kind == TokenKind::Word && t.folded == w; }
    bool atWord(std::u16string_view w, size_t k = 0) const { return isWord(look(k), w); }
    bool atSymbol(std::u16string_view s, size_t k = 0) const;
    bool atStatementEnd() const;

    // Number of tokens a phrase of words or a symbol matches at the current position (0: none).
    size_t matchPhrase(std::u16string_view phrase) const;
    bool acceptPhrase(std::u16string_view phrase);
    bool acceptWord(std::u16string_view w);

    std::u16string describe(const Token& t) const;

    [[noreturn]] void fail(std::u16string message, SourceRange range, OSStatus number = errSyntax);
    [[noreturn]] void expected(std::u16string what);
    void expectWord(std::u16string_view w);
    void expectSymbol(std::u16string_view s, std::u16string what = {});
    void expectStatementEnd();

    NodePtr make(NodeKind kind, SourceRange range) { return std::make_unique<Node>(kind, range); }
    NodePtr make(NodeKind kind) { return make(kind, cur().range); }
    void finish(Node& node) { node.range.end = std::max(node.range.start, previous().range.end); }

    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser, SourceRange at) : p(parser)
        {
            if (++p.depth_ > kMaxNesting)
                p.fail(u"This script is nested too deeply to compile.", at);
        }
        ~DepthGuard() { --p.depth_; }
    };

    // ---- handler names used with labeled parameters, found before parsing so that calls
    // ahead of the definition parse the same way

    void prescanHandlers();

    // ---- blocks and comments

    int blankLinesBetween(int32_t from, int32_t to) const;
    bool sameLine(int32_t from, int32_t to) const;

    // Gives the comments before `limit` to the block: on the line of the previous statement
    // (or of the block's header) they trail it, otherwise they stand on lines of their own.
    void takeComments(Node& block, int32_t headerEnd, int32_t& lastEnd, int32_t limit);

    template <typename AtEnd>
    NodePtr parseBlock(bool scriptLevel, AtEnd atEnd)
    {
        auto block = make(NodeKind::Block, SourceRange{cur().range.start, cur().range.start});
        int32_t headerEnd = previous().range.end;
        int32_t lastEnd = headerEnd;
        if (pos_ == 0) {
            headerEnd = -1;
            lastEnd = -1;
        }
        while (true) {
            while (cur().kind == TokenKind::LineEnd)
                advance();
            takeComments(*block, headerEnd, lastEnd, cur().range.start);
            if (atEnd() || cur().kind == TokenKind::EndOfScript)
                break;
            int blank = blankLinesBetween(lastEnd, cur().range.start);
            auto statement = parseStatement(scriptLevel);
            statement->blankLinesBefore = lastEnd < 0 ? 0 : blank;
            lastEnd = statement->range.end;
            block->children.push_back(std::move(statement));
            // Comments on the statement's own line trail it.
            takeComments(*block, headerEnd, lastEnd, cur().range.start);
            expectStatementEnd();
        }
        block->range.end = previous().range.end;
        return block;
    }

    // "end", optionally followed by the block's word ("end if"); a different word is an error.
    void parseEnd(std::u16string_view word);

    // ---- statements

    NodePtr parseStatement(bool scriptLevel);

    NodePtr parseSet();

    NodePtr parseCopy();

    NodePtr parseIf();

    std::u16string parseVariableName();

    NodePtr parseRepeat();

    NodePtr parseTry();

    NodePtr parseError();

    std::u16string parseAttribute();

    NodePtr parseConsidering();

    NodePtr parseTell();

    NodePtr parseTimeout();

    NodePtr parseDeclaration();

    NodePtr parseProperty();

    NodePtr parseScriptDefinition();

    // A label at the current position, as its canonical phrase, or empty.
    std::u16string matchLabel() const;

    NodePtr parseHandler();

    // A positional parameter: a variable name, or a list or record pattern of them.
    NodePtr parseParameter();

    // ---- expressions, loosest binding first

    NodePtr parseExpression();

    NodePtr binary(BinaryOp op, std::u16string spelling, NodePtr left, NodePtr right);

    NodePtr operand(NodePtr (Parser::*next)());

    NodePtr parseOr();

    NodePtr parseAnd();

    NodePtr parseNot();

    template <size_t N>
    const OperatorPhrase* matchOperator(const std::array<OperatorPhrase, N>& table, size_t& length) const
    {
        for (const auto& phrase : table) {
            if (size_t n = matchPhrase(phrase.words)) {
                length = n;
                return &phrase;
            }
        }
        return nullptr;
    }

    NodePtr parseEquality();

    NodePtr parseComparison();

    NodePtr parseCoercion();

    // A class term after "as" or "to": "integer", "Unicode text", "POSIX file", «class abcd»,
    // or any expression that yields a class.
    NodePtr parseClassOperand();

    NodePtr parseConcatenation();

    NodePtr parseAdditive();

    NodePtr parseMultiplicative();

    NodePtr parsePower();

    NodePtr parseUnary();

    // A term with its possessives: x's item 1's name.
    NodePtr parseReferenceChain();

    // Optional "of …" / "in …" container of a specifier.
    void parseContainer(Node& spec, bool allowIn = true);

    // An index: a number, a variable, a parenthesized expression or a negated one; never an
    // "of" chain, which belongs to the element.
    NodePtr parseIndexTerm();

    bool atIndexStart() const;

    // An element class at the current position: "item", "characters", "text item" …
    bool matchElementClass(FourCharCode& code, bool& plural, size_t& words) const;

    // An element specifier starting at an element class word (the container follows).
    NodePtr parseElement(FourCharCode code, bool plural, size_t words, SourceRange start);

    // What may follow "'s": a property, an element, or a handler call on the container.
    NodePtr parseSpecifierAfter(NodePtr container);

    // name(arguments)
    NodePtr parseCall();

    // A call of a handler with labeled parameters: name [direct] [label arg]… [given l:v] [with l].
    NodePtr parseLabeledCall();

    NodePtr parseLiteralOrGroup();

    NodePtr parseListOrRecord();

    NodePtr parseRawForm();

    NodePtr parsePrimary();

    NodePtr parseWordPrimary(SourceRange start);

    std::u16string_view source_;
    std::vector<Token> tokens_;
    std::vector<Comment> comments_;
    size_t pos_ = 0;
    size_t nextComment_ = 0;
    int depth_ = 0;
    std::set<std::u16string> labeledHandlers_;
};

}  // namespace AppleScript::Parsing

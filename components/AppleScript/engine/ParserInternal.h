#pragma once
// The parser's class, shared by the files that hold its parts: Parser.cpp (tokens, blocks,
// comments), ParserStatements.cpp and ParserExpressions.cpp. Not for use outside the parser.

#include "engine/ApplicationBridge.h"
#include "engine/Ast.h"
#include "engine/ErrorNumbers.h"
#include "engine/ScriptError.h"
#include "engine/Token.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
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
    // The nodes are made in pool, the room of the program the tree will belong to.
    Parser(std::u16string_view source, TokenStream stream, NodePool& pool)
        : source_(source), tokens_(std::move(stream.tokens)), comments_(std::move(stream.comments)), pool_(pool)
    {
        prescanHandlers();
    }

    NodePtr parseScript();

    // Where application and scripting-addition terms come from (ParserTerms.cpp); without one
    // only the language's own terms for applications are known.
    void setBridge(ApplicationBridge* bridge);
    // The terms of the script's own dictionary (a bundle library's sdef): its commands and
    // constants may be used, and handlers written for its commands.
    void addOwnTerms(TerminologyPtr terms);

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
    // How an error names a word: "class name", "command name", "property" or "identifier".
    std::u16string describeTerm(const Token& t) const;

    [[noreturn]] void fail(std::u16string message, SourceRange range, OSStatus number = errSyntax);
    [[noreturn]] void expected(std::u16string what);
    void expectWord(std::u16string_view w);
    void expectSymbol(std::u16string_view s, std::u16string what = {});
    void expectStatementEnd();

    NodePtr make(NodeKind kind, SourceRange range) { return pool_.make(kind, range); }
    NodePtr make(NodeKind kind) { return make(kind, cur().range); }
    // The program's copy of a node's `name` or `text`.
    NodeName nameOf(std::u16string_view text) const { return pool_.name(text); }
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

    // continue name(…): the inherited handler, as a statement or as a value.
    NodePtr parseContinue();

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

    // A handler for an application's event, its header written in the application's terms
    // ("on quit", "on perform mail action with messages m"); null when the name is no command.
    NodePtr parseEventHandlerHeader(SourceRange start);
    // on «event abcdefgh» …: a handler named by the raw codes of its event.
    NodePtr parseRawEventHandlerHeader(SourceRange start);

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
    // The spelling an element's class keeps for the printer, once matchElementClass matched
    // `words` words: an application's class as written, a class of several words ("Unicode
    // text"); empty for the language's own single words, which print by their code.
    std::u16string writtenClass(size_t words) const;

    // A bound of a range of the language's own elements: an index, or an element written
    // without a container (text 1 thru text item -2 of p), which the range's container holds.
    bool atRangeBoundElement() const;
    NodePtr parseRangeBound();
    // "from" followed by a range bound and "to": a range written "text from … to …", rather
    // than a label or parameter named "from".
    bool atFromToRange() const;

    // An element specifier starting at an element class word (the container follows).
    NodePtr parseElement(FourCharCode code, bool plural, size_t words, SourceRange start);

    // What may follow "'s": a property, an element, or a handler call on the container.
    NodePtr parseSpecifierAfter(NodePtr container);

    // name(arguments)
    NodePtr parseCall();

    // fill:x withValue:y, a handler with interleaved parameters ("fill:withValue:").
    NodePtr parseInterleavedCall();
    bool atInterleavedCall() const;

    // A call of a handler with labeled parameters: name [direct] [label arg]… [given l:v] [with l].
    NodePtr parseLabeledCall();

    NodePtr parseLiteralOrGroup();

    NodePtr parseListOrRecord();

    NodePtr parseRawForm();

    NodePtr parsePrimary();

    NodePtr parseWordPrimary(SourceRange start);

    // ---- application terms (ParserTerms.cpp)

    // Terms in force for the length of a tell block or a "using terms from" block.
    struct TermScope {
        Parser& parser;
        bool pushed = false;
        TermScope(Parser& p, TerminologyPtr terms);
        ~TermScope();
    };

    // Inside a tell block, a "using terms from" block or after "use application": a script
    // library's terms alone make no application scope.
    bool inApplicationScope() const { return termScopes_.size() > libraryScopes_.size(); }
    // The folded words of the Word tokens from the current one, at most `limit`.
    std::vector<std::u16string_view> wordsAhead(size_t limit = 8, size_t from = 0) const;
    std::u16string spelling(size_t words) const;
    // A class as written: its words, or the raw «class abcd» form.
    std::u16string classSpelling(size_t words) const;
    void skip(size_t tokens);
    const TermCommand* matchScopeCommand(size_t& length) const;
    const TermCommand* matchSystemCommand(size_t& length, bool& addition) const;
    // An event a scripting addition declares, which a script answers with a handler.
    const TermCommand* matchAdditionEvent(size_t& length) const;
    const TermClass* matchApplicationClass(size_t& length, bool& plural, size_t from = 0) const;
    // Whether a class or property of several words that the applications told define starts
    // here: it wins over the language's keyword its first word may be ("script window" and
    // "script language" begin no script object).
    bool atApplicationTermPhrase() const;
    // additions: the scripting additions' properties count too (their records' labels).
    std::optional<FourCharCode> matchApplicationProperty(size_t& length, bool additions = false) const;
    std::optional<FourCharCode> matchApplicationEnumerator(size_t& length) const;
    // Whether the words ahead are a constant of the applications told (not of an addition).
    bool matchScopeEnumerator() const;
    const TermParameter* matchParameter(const TermCommand& command, size_t& length) const;
    bool startsCommandArgument(const TermCommand* command) const;

    // Terms in an application's scope: commands, properties (with their container), class
    // names and constants. Null when the current word is none of them.
    NodePtr parseApplicationTerm(SourceRange start);
    // Commands of the scripting additions and the language's own commands for applications.
    NodePtr parseSystemTerm(SourceRange start);
    NodePtr parseAppCommand(const TermCommand& command, size_t words, bool addition, SourceRange start);
    NodePtr parseCommandArgument(const TermCommand* command = nullptr);
    // application "Name", application id "…", app …; null when "application" is a class name here.
    NodePtr parseApplicationRef(SourceRange start);
    // before x, after x, and "paragraph before x" once the class is read.
    NodePtr parseRelative(FourCharCode code, std::u16string classSpelling, SourceRange start);
    NodePtr parseRawEvent();
    NodePtr parseRawClassTerm(NodePtr classNode);
    // An application property term at the current position after "'s" or "its".
    NodePtr parsePropertyTermAfter(SourceRange start);
    // A record label in an application's terms: «class abcd» text, or empty.
    std::u16string matchRecordLabelTerm(size_t& length) const;
    // The terms of the application a tell target is rooted in (null for none); a literal
    // application that cannot be found is a compile error.
    TerminologyPtr termsForTarget(Node& target);
    TerminologyPtr lookUpApplication(Node& applicationRef, bool required);
    // At a script's top level the block may hold handlers (for the application's events).
    NodePtr parseUsingTermsFrom(bool scriptLevel = false);
    NodePtr parseTransaction();

    // ---- use statements and script libraries (ParserUse.cpp)

    // Whether the statement at the current position is a use statement ("use" is an ordinary
    // name elsewhere).
    bool atUseStatement() const;
    // A script with use statements knows the scripting additions' terms only when one of them
    // is "use scripting additions": called before parsing.
    void applyUseRules();
    NodePtr parseUse();
    // script "Name": the library of that name.
    NodePtr parseScriptLibrary(SourceRange start);
    // A command from the terms of a use statement (ParserUseTargets.cpp), found in `scope`, is
    // marked with where it goes outside a tell: flag UseTarget, and text the library's name
    // for a library's command (empty for a used application's, or the script's own
    // dictionary's).
    void markUseTarget(Node& command, const Terminology* scope) const;
    // An element or property term written with no container whose class or property comes
    // from a used library's dictionary (the innermost terms that have it): it belongs to
    // that library, as NodeFlags::UseTarget with the library's name in text.
    void markLibraryObject(Node& specifier) const;
    // The name of the used library whose dictionary gives the innermost meaning of a property
    // code; null when it is no such library's (or a bundle library's own terms).
    const std::u16string* libraryOfProperty(FourCharCode code) const;

    // The command whose parameter is being read: "with prompt p of type t" ends the prompt at
    // p, since "of type" is the command's next label rather than p's container.
    const TermCommand* argumentOf_ = nullptr;
    bool atParameterLabelAfterName() const;

    ApplicationBridge* bridge_ = nullptr;
    // Set by matchElementClass: the class it matched is an application's (or a raw «class»).
    mutable bool matchedApplicationClass_ = false;
    std::vector<TerminologyPtr> termScopes_;
    std::vector<TerminologyPtr> additionTerms_;
    // Scopes of termScopes_ that use statements brought in: a script library's dictionary (by
    // the library's name; empty for a library's own dictionary while it compiles) and the
    // applications of "use application".
    std::map<const Terminology*, std::u16string> libraryScopes_;
    std::set<const Terminology*> useApplicationScopes_;
    // The scope that matchScopeCommand found its command in last (null after a
    // matchSystemCommand).
    mutable const Terminology* matchedScope_ = nullptr;
    struct LookedUp {
        TerminologyPtr terms;
        ResolvedApplication resolved;
        std::optional<ScriptError> failure;
    };
    std::map<ApplicationSpec, LookedUp> applications_;

    std::u16string_view source_;
    std::vector<Token> tokens_;
    std::vector<Comment> comments_;
    NodePool& pool_;
    size_t pos_ = 0;
    size_t nextComment_ = 0;
    int depth_ = 0;
    std::set<std::u16string> labeledHandlers_;
    // Handlers the script defines with positional parameters: a call of one is a call even
    // when its name is also a term (on weekday(d) … weekday(d)).
    std::set<std::u16string> positionalHandlers_;
    // Of those, the ones whose definition takes a parameter labeled "to" (on copyText from a
    // to b): only their calls read "to" as a label rather than as the end of an argument.
    std::set<std::u16string> toLabelHandlers_;
};

}  // namespace AppleScript::Parsing

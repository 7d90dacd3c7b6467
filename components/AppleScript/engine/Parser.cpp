/*
 * Turns source text into a Program, and supplies the parser's basic moves over its tokens.
 * CompileSource tokenizes the source, gives the parser its bridge and terms before parsing starts,
 * checks the depth of the tree and then resolves its slots. The match methods only look at the
 * tokens, the accept methods step past what fits, and the expect methods throw a ScriptError with
 * a source range when it doesn't. Comments travel apart from the tokens, in a list with its own
 * position, and are put into the tree by takeComments.
 */
#include "engine/Parser.h"

#include "engine/Keywords.h"
#include "engine/Lexer.h"
#include "engine/ParserInternal.h"
#include "engine/SlotResolver.h"
#include "engine/TreeDepth.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

namespace AppleScript {

namespace Parsing {

// The views point into phrase, which must outlive them. Words are parted by single spaces; two in
// a row would give an empty word between them.
std::vector<std::u16string_view> SplitWords(std::u16string_view phrase)
{
    std::vector<std::u16string_view> words;
    size_t start = 0;
    while (start <= phrase.size()) {
        size_t space = phrase.find(u' ', start);
        if (space == std::u16string_view::npos)
            space = phrase.size();
        words.push_back(phrase.substr(start, space - start));
        start = space + 1;
    }
    return words;
}

NodePtr Parser::parseScript()
{
    applyUseRules();
    auto block = parseBlock(true, [this] { return cur().kind == TokenKind::EndOfScript; });
    block->range = {0, int32_t(source_.size())};
    return block;
}

void Parser::advance()
{
    // Stops at the last token, so cur() still has a token to answer however often this is called.
    if (pos_ + 1 < tokens_.size())
        ++pos_;
}

bool Parser::atSymbol(std::u16string_view s, size_t k) const
{
    return look(k).kind == TokenKind::Symbol && look(k).text == s;
}

bool Parser::atStatementEnd() const
{
    return cur().kind == TokenKind::LineEnd || cur().kind == TokenKind::EndOfScript;
}

// Answers how many tokens the phrase covers, or 0 when any word differs, and moves nothing;
// acceptPhrase then steps over that many. Words are compared in folded form, so the phrase must be
// written that way, and symbols exactly.
size_t Parser::matchPhrase(std::u16string_view phrase) const
{
    auto words = SplitWords(phrase);
    for (size_t i = 0; i < words.size(); ++i) {
        const Token& t = look(i);
        bool ok = (t.kind == TokenKind::Word && t.folded == words[i])
            || (t.kind == TokenKind::Symbol && t.text == words[i]);
        if (!ok)
            return 0;
    }
    return words.size();
}

bool Parser::acceptPhrase(std::u16string_view phrase)
{
    size_t n = matchPhrase(phrase);
    for (size_t i = 0; i < n; ++i)
        advance();
    return n > 0;
}

bool Parser::acceptWord(std::u16string_view w)
{
    if (!atWord(w))
        return false;
    advance();
    return true;
}

std::u16string Parser::describe(const Token& t) const
{
    switch (t.kind) {
    case TokenKind::Word:
        // Reserved words are tested first, so a word that is also a class name is quoted as
        // itself.
        return IsReservedWord(t.folded) ? u"“" + t.text + u"”"
            : ClassCodeForName(t.folded) ? u"class name"
                                         : describeTerm(t);
    case TokenKind::Identifier:
        return u"identifier";
    case TokenKind::Integer:
    case TokenKind::Real:
        return u"number";
    case TokenKind::String:
        return u"“\"”";
    case TokenKind::RawForm:
        return u"“«”";
    case TokenKind::Symbol:
        return u"“" + t.text + u"”";
    case TokenKind::LineEnd:
        return u"end of line";
    case TokenKind::EndOfScript:
        return u"end of script";
    }
    return {};
}

[[noreturn]] void Parser::fail(std::u16string message, SourceRange range, OSStatus number)
{
    auto e = ScriptError::Make(number, std::move(message));
    e.range = range;
    throw e;
}

[[noreturn]] void Parser::expected(std::u16string what)
{
    fail(u"Expected " + what + u" but found " + describe(cur()) + u".", cur().range, errSyntaxExpected);
}

void Parser::expectWord(std::u16string_view w)
{
    if (!acceptWord(w))
        expected(u"“" + std::u16string(w) + u"”");
}

void Parser::expectSymbol(std::u16string_view s, std::u16string what)
{
    if (!atSymbol(s)) {
        // An empty "what" means that the symbol itself, in quotes, is the best description.
        if (what.empty())
            what.append(u"“").append(s).append(u"”");
        expected(std::move(what));
    }
    advance();
}

void Parser::expectStatementEnd()
{
    if (!atStatementEnd())
        expected(u"end of line");
}

void Parser::prescanHandlers()
{
    // Reads ahead without moving the parser's position, so handlers defined further down are found
    // too. "on f(x)" makes f positional, "on f of x" or a bare "on f" makes it labeled, and "on
    // f:" enters neither set.
    for (size_t i = 0; i + 2 < tokens_.size(); ++i) {
        bool lineStart = i == 0 || tokens_[i - 1].kind == TokenKind::LineEnd;
        if (!lineStart || !(isWord(tokens_[i], u"on") || isWord(tokens_[i], u"to")))
            continue;
        const Token& name = tokens_[i + 1];
        if (name.kind != TokenKind::Word && name.kind != TokenKind::Identifier)
            continue;
        // "on error" opens a part of a try block, not a handler.
        if (name.kind == TokenKind::Word && name.folded == u"error")
            continue;
        const Token& next = tokens_[i + 2];
        if (next.kind == TokenKind::Symbol && next.text == u"(")
            positionalHandlers_.insert(name.folded);
        if (next.kind == TokenKind::Symbol && (next.text == u"(" || next.text == u":"))
            continue;
        // The run handler is reached by the run command, never by a call with labels: "run
        // script …" stays the command beside an "on run".
        if (name.kind == TokenKind::Word && name.folded == u"run")
            continue;
        labeledHandlers_.insert(name.folded);
        // Starts past the handler's name, so the "to" that may open the line isn't taken for a
        // label.
        for (size_t k = i + 2; k < tokens_.size() && tokens_[k].kind != TokenKind::LineEnd; ++k)
            if (isWord(tokens_[k], u"to"))
                toLabelHandlers_.insert(name.folded);
    }
}

int Parser::blankLinesBetween(int32_t from, int32_t to) const
{
    int lines = 0;
    for (int32_t i = std::max(from, 0); i < to && i < int32_t(source_.size()); ++i) {
        // A CR LF pair is counted once, at its LF. The first line end only closes the line before,
        // hence the 1 taken off: three line ends in a row leave two blank lines.
        if (source_[i] == u'\r' && i + 1 < to && source_[i + 1] == u'\n')
            continue;
        if (IsLineEnd(source_[i]))
            ++lines;
    }
    return std::max(0, lines - 1);
}

bool Parser::sameLine(int32_t from, int32_t to) const
{
    if (from < 0)
        return false;  // before the first line of the script
    for (int32_t i = std::max(from, 0); i < to && i < int32_t(source_.size()); ++i)
        if (IsLineEnd(source_[i]))
            return false;
    return true;
}

void Parser::takeComments(Node& block, int32_t headerEnd, int32_t& lastEnd, int32_t limit)
{
    // Hands out, in order, the comments that start before limit; nextComment_ moves on for good,
    // so none is placed twice. A comment joins the statement that ends on its line, or the block's
    // header if the block has no children yet. Otherwise, as for a second comment on one line, it
    // becomes a child node of its own.
    while (nextComment_ < comments_.size() && comments_[nextComment_].range.start < limit) {
        const Comment& c = comments_[nextComment_++];
        Node* prev = block.children.empty() ? nullptr : block.children.back().get();
        if (prev && prev->kind != NodeKind::CommentLine && sameLine(prev->range.end, c.range.start)
            && prev->trailingComment().empty()) {
            prev->setTrailingComment(c.text);
        } else if (!prev && sameLine(headerEnd, c.range.start) && block.trailingComment().empty()) {
            block.setTrailingComment(c.text);
        } else {
            auto line = make(NodeKind::CommentLine, c.range);
            line->text = nameOf(c.text);
            line->blankLinesBefore = blankLinesBetween(lastEnd, c.range.start);
            block.children.push_back(std::move(line));
        }
        // Moved on for attached comments too, so the next count of blank lines starts from here.
        lastEnd = c.range.end;
    }
}

// Accepts a bare "end" or "end" with the given word, which must be in folded form. For another
// word the error covers both tokens, from "end" to the word found.
void Parser::parseEnd(std::u16string_view word)
{
    if (!atWord(u"end"))
        expected(u"“end”");
    SourceRange endRange = cur().range;
    advance();
    if (atStatementEnd())
        return;
    const Token& t = cur();
    if ((t.kind == TokenKind::Word || t.kind == TokenKind::Identifier) && t.folded == word) {
        advance();
        return;
    }
    fail(u"Expected “end” or “end " + std::u16string(word) + u"” but found “end " + t.text + u"”.",
        Span(endRange, t.range), errSyntaxExpected);
}

}  // namespace Parsing


std::shared_ptr<Program> CompileSource(std::u16string_view source, ApplicationBridge* bridge)
{
    return CompileSource(source, bridge, nullptr);
}

std::shared_ptr<Program> CompileSource(std::u16string_view source, ApplicationBridge* bridge,
    std::shared_ptr<const Terminology> ownTerms)
{
    // The tokens and the parser are made from the program's own copy of the text, not from the
    // caller's view.
    auto program = std::make_shared<Program>();
    program->source = std::u16string(source);
    Parsing::Parser parser(program->source, Tokenize(program->source), program->pool);
    parser.setBridge(bridge);
    parser.addOwnTerms(std::move(ownTerms));
    program->root = parser.parseScript();
    // The parser reads chains of operators in loops, each link a level deeper in the tree:
    // what it made is measured before any pass that recurses over the tree.
    if (const Node* tooDeep = FirstNodeTooDeep(*program->root)) {
        auto error = ScriptError::Make(errSyntax, u"This script is nested too deeply to compile.");
        error.range = tooDeep->range;
        throw error;
    }
    ResolveSlots(*program);
    return program;
}

}  // namespace AppleScript

// Lexical rules: line ends, continuation, the three kinds of comment, string escapes,
// barred identifiers, raw forms and contractions; malformed input gives a ranged error.

#include "engine/Lexer.h"
#include "engine/ScriptError.h"
#include "engine/UnicodeText.h"

#include <gtest/gtest.h>

using namespace AppleScript;

namespace {

// Tokens written compactly: W:word I:identifier N:integer R:real S:string F:raw form
// Y:symbol | for a line end.
std::string Describe(const std::string& source)
{
    // The source is UTF-8 and is converted first, because the lexer works on UTF-16 text.
    auto stream = Tokenize(FromUtf8(source));
    std::string out;
    for (const auto& t : stream.tokens) {
        switch (t.kind) {
        case TokenKind::Word: out += "W:" + ToUtf8(t.text); break;
        case TokenKind::Identifier: out += "I:" + ToUtf8(t.text); break;
        // Integers print from their parsed value and reals from their text, so 2e3 stays "2e3" and
        // a number too large for an integer shows as R.
        case TokenKind::Integer: out += "N:" + std::to_string(t.integer); break;
        case TokenKind::Real: out += "R:" + ToUtf8(t.text); break;
        case TokenKind::String: out += "S:" + ToUtf8(t.text); break;
        case TokenKind::RawForm: out += "F:" + ToUtf8(t.text); break;
        case TokenKind::Symbol: out += "Y:" + ToUtf8(t.text); break;
        case TokenKind::LineEnd: out += "|"; break;
        // The continue goes on with the token loop and skips the space added below, so the end
        // marker leaves no trace in the output.
        case TokenKind::EndOfScript: continue;
        }
        out += " ";
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

std::string ErrorOf(const std::string& source)
{
    try {
        // The tokens are dropped, as only the error matters. The handler reads the range without
        // testing for it, so every error raised here has to carry one.
        Tokenize(FromUtf8(source));
    } catch (const ScriptError& e) {
        return std::to_string(e.number) + ": " + ToUtf8(e.message) + " @" + std::to_string(e.range->start) + "-"
            + std::to_string(e.range->end);
    }
    return "no error";
}

}  // namespace

TEST(Lexer, TokenTable)
{
    struct Case {
        const char* source;
        const char* tokens;
    };
    // Some rules are easy to break. CR LF is one line end, and a continuation swallows its line
    // break, even with a comment after it. Inside a block comment, a quoted text or a line comment
    // hides the closing mark, so "(* -- *)" is still open at the end of its line. Integers end at
    // 536870911, which is 2^29 - 1; the next number is a real.
    const Case cases[] = {
        {"set x to 1", "W:set W:x W:to N:1"},
        {"a\rb\nc\r\nd", "W:a | W:b | W:c | W:d"},
        {"a\u2029b", "W:a | W:b"},
        {"1 + ¬\n  2", "N:1 Y:+ N:2"},
        {"1 + ¬ -- why\r\n2", "N:1 Y:+ N:2"},
        {"x -- comment\ny", "W:x | W:y"},
        {"x # comment\ny", "W:x | W:y"},
        {"(* outer (* inner *) still *) x", "W:x"},
        {"(* \"*)\" *) x", "W:x"},
        {"(* -- *)\n*) x", "W:x"},
        {"\"a\\\"b\\\\c\\td\\ne\\rf\"", "S:a\"b\\c\td\ne\rf"},
        {"\u201Ccurly\u201D", "S:curly"},
        {"|two words|", "I:two words"},
        {"|a\\|b|", "I:a|b"},
        {"«class abcd» «data utxt0041»", "F:class abcd F:data utxt0041"},
        {"1.5 2e3 .5 536870912 536870911", "R:1.5 R:2e3 R:.5 R:536870912 N:536870911"},
        {"x's y", "W:x Y:'s W:y"},
        {"a <= b >= c ≠ d ÷ e", "W:a Y:≤ W:b Y:≥ W:c Y:≠ W:d Y:÷ W:e"},
        {"isn't doesn't", "W:isn't W:doesn't"},
        {"café", "W:café"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Describe(c.source), c.tokens);
    }
}

TEST(Lexer, CommentsAreKeptWithTheirRanges)
{
    auto stream = Tokenize(u"x -- one\n(* two *) y # three");
    ASSERT_EQ(stream.comments.size(), 3u);
    EXPECT_EQ(stream.comments[0].text, u"-- one");
    // The comment keeps its marks and stops before the line end: six characters, from 2 to 8.
    EXPECT_EQ(stream.comments[0].range, (SourceRange{2, 8}));
    EXPECT_EQ(stream.comments[1].text, u"(* two *)");
    EXPECT_EQ(stream.comments[2].text, u"# three");
}

TEST(Lexer, TokenRangesAreUtf16Offsets)
{
    auto stream = Tokenize(u"«class abcd» + \"é\"");
    ASSERT_GE(stream.tokens.size(), 3u);
    // Each guillemet counts as one unit though it takes two bytes in UTF-8, so the form is 12 long
    // and not 14. The last token, from 15 to 18, includes its quotes.
    EXPECT_EQ(stream.tokens[0].range, (SourceRange{0, 12}));
    EXPECT_EQ(stream.tokens[1].range, (SourceRange{13, 14}));
    EXPECT_EQ(stream.tokens[2].range, (SourceRange{15, 18}));
}

TEST(Lexer, MalformedInputGivesRangedErrors)
{
    struct Case {
        const char* source;
        const char* error;
    };
    // An unclosed form is marked from its opening sign to where the text or line ends, as 4 to 8
    // for the string after "x = ". A bad escape marks only its two characters, 5 to 7. The
    // continuation sign is refused when more code follows it on the line.
    const Case cases[] = {
        {"x = \"abc", "-2741: Expected “\"” but found end of script. @4-8"},
        {"(* never closed", "-2741: Expected “*)” but found end of script. @0-15"},
        {"|abc\nd|", "-2741: Expected “|” but found end of line. @0-4"},
        {"«class abc", "-2741: Expected “»” but found end of line. @0-10"},
        {"\"bad \\q escape\"", "-2741: Expected “\"” but found unknown token. @5-7"},
        {"1 ¬ 2", "-2741: Expected end of line but found “¬”. @2-3"},
        {"x @ y", "-2741: Expected expression but found unknown token. @2-3"},
        {"12abc", "-2741: Expected end of line, etc. but found identifier. @0-5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(ErrorOf(c.source), c.error);
    }
}

// The lexical scanning functions of AppleScript source, case by case. Each text marks where
// the scan starts with "⟨" and where it must stop with "⟩"; the marks are taken out before
// the text is scanned.

#include "AppleScriptSourceTestSupport.h"

#include "languages/AppleScriptScanning.h"

#include <gtest/gtest.h>

using namespace sourcetests;

namespace {

constexpr char16_t kStartMark = 0x27E8;
constexpr char16_t kStopMark = 0x27E9;

struct Marked {
    std::u16string text;
    SInt32 start = 0;
    SInt32 stop = -1;
};

Marked Mark(const char* utf8)
{
    Marked marked;
    for (char16_t c : U16(utf8)) {
        if (c == kStartMark)
            marked.start = SInt32(marked.text.size());
        else if (c == kStopMark)
            marked.stop = SInt32(marked.text.size());
        else
            marked.text += c;
    }
    return marked;
}

SInt32 End(const Marked& m) { return SInt32(m.text.size()); }

struct KeywordCase {
    const char* text;
    const char* keyword;
    bool found;
};

TEST(MatchKeyword, WholeWordsFoldingAsciiOnly)
{
    const KeywordCase cases[] = {
        {"⟨End⟩2", "end", true},            // a digit may follow
        {"⟨ending", "end", false},
        {"⟨end_x", "end", false},
        {"x ⟨end⟩", "end", true},           // the last letter is the last character
        {"⟨en", "end", false},               // the text ends first
        {"⟨TELL⟩ x", "tell", true},
        {"⟨end⟩é", "end", true},             // an accented letter is no letter
        {"⟨tɛll", "tell", false},
        {"⟨repeat⟩(", "repeat", true},
    };
    for (const KeywordCase& c : cases) {
        const Marked m = Mark(c.text);
        SInt32 pos = m.start;
        EXPECT_EQ(MatchKeyword(m.text, End(m), &pos, c.keyword), c.found) << c.text;
        EXPECT_EQ(pos, c.found ? m.stop : m.start) << c.text;
    }
}

TEST(MatchKeyword, StopsAtTheGivenEnd)
{
    const std::u16string text = u"ending";
    SInt32 pos = 0;
    EXPECT_TRUE(MatchKeyword(text, 3, &pos, "end"));
    EXPECT_EQ(pos, 3);
    pos = 0;
    EXPECT_FALSE(MatchKeyword(text, 2, &pos, "end"));
}

TEST(MatchKeywordBefore, KeywordMustBeginALogicalLine)
{
    // The scan starts at the keyword's last letter; "⟩" marks its first on success.
    const KeywordCase cases[] = {
        {"⟩tel⟨l x", "tell", true},                  // the start of the text
        {"x\n  ⟩tel⟨l", "tell", true},
        {"set x to ¬\n⟩tel⟨l", "tell", false},        // a continued line is no line start
        {"set x to ¬  \n  ⟩tel⟨l", "tell", false},
        {"x ⟩tel⟨l", "tell", false},
        {"x_⟩tel⟨l", "tell", false},
        {"\u2029⟩TEL⟨L", "tell", true},
        {"⟩tel⟨l", "end", false},
    };
    for (const KeywordCase& c : cases) {
        Marked m = Mark(c.text);
        SInt32 pos = m.start;
        EXPECT_EQ(MatchKeywordBefore(m.text, End(m), &pos, c.keyword), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(pos, m.stop) << c.text;
        }
    }
}

TEST(FindKeywordOnLine, SkipsStringsGroupsAndComments)
{
    const KeywordCase cases[] = {
        {"tell⟨ application \"to do\" to⟩ beep", "to", true},
        {"tell⟨ (a to b) beep", "to", false},
        {"tell⟨ {x:\"to\"} to⟩ y", "to", true},
        {"tell⟨ x ¬\n  to⟩ beep", "to", true},      // a continuation is followed
        {"tell⟨ x -- to\n to beep", "to", false},   // the line ends in a comment
        {"tell⟨ x (* to *) to⟩", "to", true},
        {"tell⟨ |to| toast", "to", false},
        {"if⟨ a then⟩", "then", true},
        {"if⟨ a\nthen", "then", false},
        {"tell⟨ (a to b", "to", false},             // a group that never closes
    };
    for (const KeywordCase& c : cases) {
        const Marked m = Mark(c.text);
        SInt32 pos = m.start;
        EXPECT_EQ(FindKeywordOnLine(m.text, End(m), &pos, c.keyword), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(pos, m.stop) << c.text;
        }
    }
}

struct MoveCase {
    const char* text;   // "⟨" start, "⟩" where the scan must stop
};

void ExpectStops(const char* function, const MoveCase* begin, const MoveCase* end,
                 const std::function<void(const Marked&, SInt32*)>& scan)
{
    for (const MoveCase* c = begin; c != end; ++c) {
        const Marked m = Mark(c->text);
        SInt32 pos = m.start;
        scan(m, &pos);
        EXPECT_EQ(pos, m.stop) << function << ": " << c->text;
    }
}

TEST(SkipWhitespaceAndComments, StopsAtTheNextToken)
{
    const MoveCase cases[] = {
        {"⟨  -- note⟩\nx"},
        {"⟨# note⟩\rx"},
        {"⟨⟩( x"},                               // "(" alone is a token
        {"⟨⟩- x"},
        {"⟨(* a (* b *) c *)⟩x"},
        {"⟨¬\r⟩\n"},                            // past the carriage return only
        {"⟨ ¬ ignored\n\t⟩x"},
        {"⟨\t (* unterminated⟩"},
        {"⟨⟩\n  x"},
    };
    ExpectStops("SkipWhitespaceAndComments", std::begin(cases), std::end(cases),
                [](const Marked& m, SInt32* pos) { SkipWhitespaceAndComments(m.text, End(m), pos); });
}

TEST(SkipBlockComment, NestsAndKnowsStringsAndLineComments)
{
    const MoveCase cases[] = {
        {"(*⟨ \"*)\" *)⟩ x"},                   // "*)" in a string does not end it
        {"(*⟨ -- *) hidden\n done *)⟩"},        // nor in a line comment
        {"(*⟨ # *)⟩ x"},                        // "#" means nothing here
        {"(*⟨ (* inner *) outer *)⟩"},
        {"(*⟨ -- (* no nesting\n *)⟩"},
        {"(*⟨ never closed⟩"},
    };
    ExpectStops("SkipBlockComment", std::begin(cases), std::end(cases),
                [](const Marked& m, SInt32* pos) { SkipBlockComment(m.text, End(m), pos); });
}

TEST(SkipQuotedStringAndBarredIdentifier, EscapesAndLineEnds)
{
    const MoveCase strings[] = {
        {"\"⟨a\\\"b\"⟩x"},
        {"\"⟨a\nb\"⟩"},                         // a string crosses line ends
        {"\"⟨never closed⟩"},
        {"\"⟨ends in a backslash\\⟩"},
    };
    ExpectStops("SkipQuotedString", std::begin(strings), std::end(strings), [](const Marked& m, SInt32* pos) {
        EXPECT_EQ(SkipQuotedString(m.text, End(m), pos), *pos);
    });
    const MoveCase barred[] = {
        {"|⟨a b|⟩x"},
        {"|⟨a\\|b|⟩"},
        {"|⟨ab⟩\nc|"},                          // never across a line end
        {"|⟨ab⟩"},
    };
    ExpectStops("SkipBarredIdentifier", std::begin(barred), std::end(barred),
                [](const Marked& m, SInt32* pos) { SkipBarredIdentifier(m.text, End(m), pos); });
}

TEST(SkipToLineEnd, FollowsTheLogicalLine)
{
    const MoveCase onLastCharacter[] = {
        {"⟨set x to ⟩1\nnext"},
        {"⟨⟩\nnext"},                            // an empty line: stays on the line end
        {"⟨say \"a\nb⟩\"\nnext"},                // a string runs on
        {"⟨a ¬\n ⟩b\nnext"},                     // so does a continued line
        {"⟨x -- comment ⟩)\nnext"},
        {"⟨x |⟩a\nb|"},                          // a barred identifier stops at the line end
    };
    ExpectStops("SkipToLineEnd", std::begin(onLastCharacter), std::end(onLastCharacter),
                [](const Marked& m, SInt32* pos) { SkipToLineEnd(m.text, End(m), pos, false); });
    const MoveCase onLineEnd[] = {
        {"⟨set x to 1⟩\nnext"},
        {"⟨x (* a\n b *) y⟩\u2029"},
        {"⟨no line end⟩"},
    };
    ExpectStops("SkipToLineEnd", std::begin(onLineEnd), std::end(onLineEnd),
                [](const Marked& m, SInt32* pos) { SkipToLineEnd(m.text, End(m), pos, true); });
}

struct TextCase {
    const char* text;
    const char* expected;
};

TEST(ReadName, PlainAndBarredIdentifiers)
{
    const TextCase cases[] = {
        {"⟨  foo_2⟩ bar", "foo_2"},
        {"⟨ (* c *) _x⟩", "_x"},
        {"⟨|a b|⟩ c", "|a b|"},
        {"⟨|a\tb\nc|⟩", "|a\\tb\\rc|"},           // tab and line end written as escapes
        {"⟨|a\\|b|⟩", "|a\\|b|"},                 // an escape stays visible
        {"⟨|open⟩", "|open|"},                    // the missing bar is added
        {"⟨ ⟩(x", ""},
        {"⟨ -- c⟩\nx", ""},
        {"⟨⟩2x", ""},
    };
    for (const TextCase& c : cases) {
        const Marked m = Mark(c.text);
        SInt32 pos = m.start;
        EXPECT_EQ(U8(ReadName(m.text, End(m), &pos)), c.expected) << c.text;
        EXPECT_EQ(pos, m.stop) << c.text;
    }
}

TEST(ReadChevronText, CopiesTheRawForm)
{
    const TextCase cases[] = {
        {"⟨«event ascrgdte⟩» x", "«event ascrgdte»"},
        {"⟨«data utxt0041⟩\nx", "«data utxt0041»"},   // "»" added; the line end stops it
        {"⟨«class⟩", "«class»"},
    };
    for (const TextCase& c : cases) {
        const Marked m = Mark(c.text);
        SInt32 pos = m.start;
        EXPECT_EQ(U8(ReadChevronText(m.text, End(m), &pos)), c.expected) << c.text;
        EXPECT_EQ(pos, m.stop) << c.text;
    }
}

TEST(ReadHandlerSignature, OneLineWithRegularSpacing)
{
    const TextCase cases[] = {
        {"on⟨ foo( a ,b )", "foo(a, b)"},
        {"on⟨ foo (a)", "foo(a)"},
        {"to⟨ doIt given x: y", "doIt given x:y"},
        {"on⟨ |my handler| {a, b}", "|my handler|{a, b}"},
        {"on⟨ run -- the main handler", "run"},
        {"on⟨ foo(a, ¬\n   b)", "foo(a, b)"},
        {"on⟨ open theFiles\nend open", "open theFiles"},
        {"on⟨ «event aevtoapp» x", "« event aevtoapp» x"},   // raw-form marks as they are
        {"on⟨ f(x) = 1", "f(x)"},                      // anything else ends it
    };
    for (const TextCase& c : cases) {
        const Marked m = Mark(c.text);
        SInt32 pos = m.start;
        EXPECT_EQ(U8(ReadHandlerSignature(m.text, End(m), &pos)), c.expected) << c.text;
    }
}

TEST(GetBlockKeywords, SixKeywordsInOrderThenNull)
{
    const char* const* keywords = GetBlockKeywords();
    ASSERT_EQ(keywords, GetBlockKeywords());
    const std::vector<std::string> expected = {"considering", "ignoring", "with", "without", "repeat", "try"};
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(keywords[k], expected[k]);
    EXPECT_EQ(keywords[expected.size()], nullptr);
}

TEST(Scanning, NoFunctionReadsPastTheText)
{
    // Ends beyond the text and positions before it are cut to the text.
    const std::u16string text = u"(* \"";
    SInt32 pos = 2;
    SkipBlockComment(text, 100, &pos);
    EXPECT_EQ(pos, 4);
    pos = -3;
    EXPECT_FALSE(MatchKeyword(text, 100, &pos, "x"));
    pos = 0;
    SkipToLineEnd(text, 100, &pos, false);
    EXPECT_LE(pos, 4);
    pos = 10;
    EXPECT_EQ(ReadChevronText(text, 100, &pos), u"");
}

}  // namespace

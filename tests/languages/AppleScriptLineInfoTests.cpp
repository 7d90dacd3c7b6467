// Line information of AppleScript source: the kind and end state of every line, kept up to
// date by the incremental parse after edits, and the source state of a position.

#include "AppleScriptSourceTestSupport.h"

#include "languages/AppleScriptSourceState.h"
#include "languages/COSALanguage.h"

#include <gtest/gtest.h>

#include <random>

using namespace sourcetests;

namespace {

// Checks the per-line records of AppleScript source in three ways. ExpectLines compares a full
// parse with records written out by hand as Line values; the ParseText tests edit a TextModel and
// compare its incrementally updated records with a fresh full parse of the same text; the
// GetSourceState tests ask for the state and range at a position. The full parse is the yardstick
// for the edits, so the hand-written expectations have to hold for the incremental tests to mean
// anything.
struct Line {
    SInt32 kind;
    UInt16 flags;
    SInt16 depth = 0;
};

void ExpectLines(const std::string& script, const std::vector<Line>& expected)
{
    const std::vector<LineInfo> records = ParseAllLines(U16(script));
    // A fatal check, because the loop below indexes the records by the expected count. It leaves
    // only this helper; the calling test goes on.
    ASSERT_EQ(records.size(), expected.size()) << script;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(records[k].kind, expected[k].kind) << script << " line " << k;
        EXPECT_EQ(records[k].flags, expected[k].flags) << script << " line " << k;
        EXPECT_EQ(records[k].commentDepth, expected[k].depth) << script << " line " << k;
    }
}

constexpr SInt32 kLast = kLineKindLastBlank;
constexpr SInt32 kNone = kLineKindNoStatement;
constexpr SInt32 kStmt = kLineKindStatement;

TEST(LineKinds, StatementsStructureAndBlankLines)
{
    // Blank text after the last line end gets the last-blank kind, while a blank line further up,
    // here the tab, merely counts as no statement.
    ExpectLines("end tell\nset x to 1\n\t\nset y to 2\n  ",
                {{kNone, 0}, {kStmt, 0}, {kNone, 0}, {kStmt, 0}, {kLast, 0}});
    // Even empty text has one record, and text that ends in a line end has one more record than it
    // has line ends.
    ExpectLines("", {{kLast, 0}});
    ExpectLines("beep\n", {{kStmt, 0}, {kLast, 0}});
}

TEST(LineKinds, StructuralFirstWords)
{
    struct Case {
        const char* line;
        SInt32 kind;
    };
    // A structural word counts only as a whole word and in any case: "ends" and "online" are
    // statements. "using terms" needs its "from", with any run of blanks between the words, and a
    // line that opens with a comment is no statement even when code follows.
    const Case cases[] = {
        {"on run", kNone}, {"to go()", kNone}, {"at x", kNone}, {"else", kNone},
        {"END if", kNone}, {"property p : 1", kNone}, {"prop q : 2", kNone},
        {"script s", kNone}, {"try", kNone}, {"global g", kNone}, {"local l", kNone},
        {"with timeout of 5 seconds", kNone}, {"using terms from application \"X\"", kNone},
        {"using  terms\tfrom x", kNone}, {"considering case", kNone}, {"ignoring white space", kNone},
        {"tell application \"X\"", kStmt}, {"if x then", kStmt}, {"repeat 3 times", kStmt},
        {"using terms", kStmt}, {"ends", kStmt}, {"online", kStmt}, {"error \"x\"", kStmt},
        {"(x)", kStmt}, {"  \"text\"", kStmt}, {"-- comment", kNone}, {"# comment", kNone},
        {"(* c *) beep", kNone},
    };
    // The added line end keeps record 0 from being the last line, which has a kind of its own when
    // blank.
    for (const Case& c : cases)
        EXPECT_EQ(ParseAllLines(U16(std::string(c.line) + "\n"))[0].kind, c.kind) << c.line;
}

TEST(LineFlags, ContinuationsStringsBarsAndComments)
{
    // "¬" continues the statement on the next line, whatever that line holds.
    ExpectLines("set x to ¬\n\nset y to 2", {{kStmt, kLineContinued}, {kNone, 0}, {kStmt, 0}});
    ExpectLines("set x to ¬ -- why\n 1", {{kStmt, kLineContinued}, {kNone, 0}});
    // The "1" after the "¬" cancels the continuation, so "beep" starts a statement of its own.
    ExpectLines("set x to ¬ 1\nbeep", {{kStmt, 0}, {kStmt, 0}});
    ExpectLines("set x to ¬\n  \nbeep", {{kStmt, kLineContinued}, {kNone, 0}, {kStmt, 0}});
    // After the "¬" any character but a blank ends the continuation (a letter outside ASCII,
    // a lone "-" or "(" too); a string, a barred identifier or a comment leaves it.
    for (const char* line : {"set x to ¬ é", "set x to ¬ -", "set x to ¬ (", "set x to ¬ 1"})
        EXPECT_EQ(ParseAllLines(U16(std::string(line) + "\n"))[0].flags & kLineContinued, 0) << line;
    for (const char* line : {"set é to ¬", "set x to a-b ¬", "set x to ¬ \"s\"", "set x to ¬ |b|", "set x to ¬\t# c"})
        EXPECT_EQ(ParseAllLines(U16(std::string(line) + "\n"))[0].flags & kLineContinued, kLineContinued) << line;
    // Strings and barred identifiers left open carry over.
    ExpectLines("set s to \"abc\ndef\"\nbeep", {{kStmt, kLineInString}, {kNone, 0}, {kStmt, 0}});
    ExpectLines("set |a\nb| to 1\nbeep", {{kStmt, kLineInBarredIdentifier}, {kNone, 0}, {kStmt, 0}});
    // The escaped quote does not close the string, so it runs on to the quote after "b".
    ExpectLines("set s to \"a\\\"\nb\"", {{kStmt, kLineInString}, {kNone, 0}});
    // Block comments nest and carry their depth.
    ExpectLines("(* a\n (* b *)\n*) beep\nbeep",
                {{kNone, 0, 1}, {kNone, 0, 1}, {kNone, 0, 0}, {kStmt, 0, 0}});
    // The first "*)" stands in a string inside the comment and is skipped; the second brings the
    // depth back to 0.
    ExpectLines("beep (* a\n\"*)\" *)\nbeep", {{kStmt, 0, 1}, {kNone, 0, 0}, {kStmt, 0, 0}});
    // A line can end inside a string and a comment at once, so the next line needs both the flag
    // and the depth to find the right "*)".
    ExpectLines("(* \"open\n string *)\" *)\nbeep", {{kNone, kLineInString, 1}, {kNone, 0, 0}, {kStmt, 0}});
}

TEST(LineFlags, MarkerComments)
{
    struct Case {
        const char* line;
        bool marked;
    };
    // The marker must be the first thing in its comment after blanks. A word or a nested "--"
    // before it spoils it, and ">>" in a string does not count.
    const Case cases[] = {
        {"-- >> Section", true},
        {"--\t» Section", true},
        {"#>>", true},
        {"-- word >> later", false},
        {"set x to 1 -- see >> here", true},
        {"(* >> inside *)", true},
        {"(* -- >> in a line comment *)", false},
        {"-- > not quite", false},
        {"set s to \">>\"", false},
    };
    for (const Case& c : cases) {
        const LineInfo info = ParseAllLines(U16(c.line))[0];
        EXPECT_EQ((info.flags & kLineHasMarker) != 0, c.marked) << c.line;
    }
}

// Positions count UTF-16 units in the text as the previous edits of the same case left it.
struct Edit {
    SInt32 location;
    SInt32 length;
    const char* replacement;
};

struct EditCase {
    const char* name;
    const char* script;
    std::vector<Edit> edits;
};

TEST(ParseText, IncrementalEditsMatchAFullParse)
{
    // Most cases change the state of lines beyond the edited one. In "delete lines" the five
    // characters removed at 1 include the opening quote, so the quote after "e" now opens a string
    // instead of closing one. In "open and close a comment" the second edit is at 6 because "(*"
    // has already moved "c" from 4 to 6.
    const EditCase cases[] = {
        {"type a character", "set x to 1\nbeep\n", {{4, 0, "y"}}},
        {"open a string that runs to the end", "set a to 1\nset b to 2\nset c to 3\nset d to 4\n",
         {{9, 0, "\""}}},
        {"close it again", "set a to \"1\nset b to 2\nset c to 3\nset d to 4\n", {{9, 1, ""}}},
        {"continue a line", "set x to\n1\nbeep\n", {{8, 0, " ¬"}}},
        {"insert lines", "tell app \"X\"\nend tell\n", {{13, 0, "beep\n(* a\nb *)\n"}}},
        {"delete lines", "a\nb \"c\nd\ne\"\nf\n", {{1, 5, ""}}},
        {"join two lines", "set x to \"a\n\"\nbeep\n", {{11, 1, ""}}},
        {"open and close a comment", "a\nb\nc\nd\n", {{0, 0, "(*"}, {6, 0, "*)"}, {0, 2, ""}}},
        {"open a barred identifier", "set x to 1\nset y to 2\n", {{4, 0, "|"}}},
        {"carriage returns", "set x to 1\r\nbeep\r\n(* x\r\n*)\r\n", {{0, 0, "(*"}, {12, 0, "\r\n"}}},
        {"empty text", "", {{0, 0, "beep\n-- >> mark"}, {0, 5, ""}}},
        {"nothing changed", "beep\n", {{2, 0, ""}}},
    };
    for (const EditCase& c : cases) {
        TextModel model(U16(c.script));
        for (const Edit& edit : c.edits) {
            model.Replace(edit.location, edit.length, U16(edit.replacement));
            // Computed anew after each edit, so a stale record shows up at the edit that left it
            // behind.
            const std::vector<LineInfo> expected = ParseAllLines(model.source());
            ASSERT_EQ(model.Records().size(), expected.size()) << c.name;
            for (std::size_t k = 0; k < expected.size(); ++k) {
                EXPECT_EQ(model.Records()[k], expected[k])
                    << c.name << ", line " << k << " of\n" << U8(model.source());
            }
        }
    }
}

TEST(ParseText, OpeningACommentReparsesToTheEndAndClosingItReparsesBack)
{
    std::string script;
    for (int k = 0; k < 200; ++k)
        script += "set x" + std::to_string(k) + " to " + std::to_string(k) + "\n";
    TextModel model(U16(script));

    model.Replace(0, 0, u"(*");
    const std::vector<LineInfo>& commented = model.Records();
    // Leaves out the last record, the empty line after the final line end.
    for (std::size_t k = 0; k + 1 < commented.size(); ++k) {
        EXPECT_EQ(commented[k].commentDepth, 1) << k;
        EXPECT_EQ(commented[k].kind, kNone) << k;
    }
    // The open comment changes the record of all 200 lines, so the parse cannot stop early and has
    // to store at least that many.
    EXPECT_GE(model.StoresOfLastEdit(), 200);

    model.Replace(0, 2, u"");
    EXPECT_EQ(model.Records(), ParseAllLines(model.source()));
    // Makes sure that a line far from the edit really is a statement again, beyond the two parses
    // agreeing.
    EXPECT_EQ(model.Records()[100].kind, kStmt);
}

TEST(ParseText, AnEditInCodeStopsAtTheNextUnchangedLine)
{
    std::string script;
    for (int k = 0; k < 500; ++k)
        script += "set x to " + std::to_string(k) + "\n";
    TextModel model(U16(script));
    // The line becomes "set x 1 + to 250", with the same kind and end state as before. The parse
    // may therefore stop almost at once, and two stores are the limit among 500 lines. The script
    // is plain ASCII, so the byte offset from find is also the UTF-16 position.
    model.Replace(SInt32(script.find("to 250")), 0, u"1 + ");
    EXPECT_LE(model.StoresOfLastEdit(), 2);
    EXPECT_EQ(model.Records(), ParseAllLines(model.source()));
}

TEST(ParseText, RandomEditsAlwaysMatchAFullParse)
{
    // Pieces that change the lexical state of what follows them.
    const std::vector<std::u16string> pieces = {
        u"\"", u"|", u"(*", u"*)", u"--", u"#", u"¬", u"\n", u"\r", u"\r\n", u"\u2029", u" ",
        u"\t", u"on", u"end", u"tell", u"x", u"to", u">>", u"»", u"\\", u"using terms from",
    };
    // A fixed seed gives the same edits on every run, so a failing step can be repeated.
    std::mt19937 random(20240611);
    TextModel model(U16("tell application \"X\"\n\tset y to 1 -- >> note\nend tell\n"));
    for (int step = 0; step < 3000; ++step) {
        const SInt32 length = SInt32(model.source().size());
        // The + 1 allows an insertion at the very end and keeps the divisor above zero when the
        // text is empty.
        const SInt32 location = SInt32(random() % (length + 1));
        // About one step in three deletes up to six characters, cut to what is left: at 97 of 100
        // at most three go. Positions may fall between "\r" and "\n", which splits one line end
        // into two.
        const SInt32 removed = (random() % 3 == 0) ? SInt32(random() % (std::min(length - location, 6) + 1)) : 0;
        std::u16string inserted;
        for (unsigned n = random() % 3; n > 0; --n)
            inserted += pieces[random() % pieces.size()];
        model.Replace(location, removed, inserted);
        ASSERT_EQ(model.Records(), ParseAllLines(model.source())) << "step " << step << ":\n"
                                                                  << U8(model.source());
        // Halves the text once it passes 600 characters, so that the full parse in each step stays
        // cheap. The records after this cut are checked by the next step's comparison.
        if (model.source().size() > 600)
            model.Replace(0, SInt32(model.source().size()) / 2, u"");
    }
}

struct StateCase {
    const char* script;
    SInt32 position;
    long state;
    long rangeStart, rangeLength;
};

TEST(GetSourceState, CodeStringsAndComments)
{
    // Ranges stay within the line of the position: in the two-line string the "#"-free text from 9
    // gives four characters for the first line and four more from 14 for the second. A comment
    // that reaches the line end includes it, but the string's first line does not. Code runs from
    // the last string or line start to just past the position, so 5 in "set x to 1" gives 0 to 5;
    // in a barred identifier the range is the whole identifier.
    const StateCase cases[] = {
        {"x # note\ny", 2, kSourceStateComment, 2, 7},    // the range takes the line end
        {"x # note\ny", 3, kSourceStateComment, 2, 7},    // right after the "#"
        {"x -- a\ny", 5, kSourceStateComment, 2, 5},
        {"set s to \"abc\ndef\" & x", 14, kSourceStateString, 14, 4},   // second line of a string
        {"set s to \"abc\ndef\" & x", 11, kSourceStateString, 9, 4},
        {"set s to \"abc\" & x", 17, kSourceStateCode, 9, 9},     // code: from the last string
        {"set x to 1", 5, kSourceStateCode, 0, 6},
        {"a (* b *) c", 5, kSourceStateComment, 2, 7},
        {"a (* b\nc *) d", 8, kSourceStateComment, 7, 4},      // the comment continues
        {"a (* b\nc", 3, kSourceStateComment, 2, 5},
        {"set |a b| to 1", 5, kSourceStateCode, 4, 5},
        {"beep\n", 5, kSourceStateCode, 5, 0},                // the empty last line
        {"x ¬\ny", 4, kSourceStateCode, 4, 1},
    };
    for (const StateCase& c : cases) {
        TextModel model(U16(c.script));
        // Starts with values that no case expects, so a call that leaves the range unwritten
        // fails.
        NSRange range{-1, -1};
        EXPECT_EQ(AppleScriptSource::GetSourceState(model, c.position, &range), c.state)
            << c.script << " @" << c.position;
        EXPECT_EQ(range, (NSRange{c.rangeStart, c.rangeLength})) << c.script << " @" << c.position;
        EXPECT_EQ(AppleScriptSource::GetSourceState(model, c.position, nullptr), c.state);
    }
}

TEST(GetSourceState, AnyPositionInAHashCommentIsComment)
{
    TextModel model(U16("beep # all of this\nbeep"));
    // The "#" is at 5 and the line end at 18; both belong to the comment, hence the length of 14.
    for (SInt32 position = 5; position <= 18; ++position) {
        NSRange range{};
        EXPECT_EQ(AppleScriptSource::GetSourceState(model, position, &range), kSourceStateComment) << position;
        EXPECT_EQ(range, (NSRange{5, 14})) << position;
    }
}

}  // namespace

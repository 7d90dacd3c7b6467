// Balancing of AppleScript source: blocks from their opening line to their "end" line,
// one-line statements, block comments and brackets, around an insertion point or a selection.
// In each text "⟨" and "⟩" mark the selection (an insertion point when "⟩" is missing), "⟦"
// and "⟧" the range the balance must give; the marks are taken out first.

#include "AppleScriptSourceTestSupport.h"

#include "languages/AppleScriptBalance.h"
#include "languages/COSALanguage.h"

#include <gtest/gtest.h>

using namespace sourcetests;

namespace {

// Offsets count UTF-16 units in `text`, from which the marks are already gone. -1 means that the
// mark did not occur.
struct Selection {
    std::u16string text;
    long start = -1, end = -1;
    long expectedStart = -1, expectedEnd = -1;
};

// A mark records the length of the text gathered so far and adds nothing to it, so marks never
// shift one another. "⟦(a⟨]⟧" gives the text "(a]" with expectedStart 0, start 2 and expectedEnd
// 3.
Selection Parse(const char* utf8)
{
    Selection s;
    for (char16_t c : U16(utf8)) {
        const long at = long(s.text.size());
        // The four code points are ⟨, ⟩, ⟦ and ⟧ in that order. Each fits one UTF-16 unit, so
        // looking at single units is enough.
        switch (c) {
        case 0x27E8: s.start = at; break;
        case 0x27E9: s.end = at; break;
        case 0x27E6: s.expectedStart = at; break;
        case 0x27E7: s.expectedEnd = at; break;
        default: s.text += c;
        }
    }
    // A lone ⟨ becomes an empty selection. With neither mark both ends stay -1, which the
    // "negative start" row below relies on.
    if (s.end < 0)
        s.end = s.start;
    return s;
}

// `block` is true where the range is a block or a statement, and false where it is a comment or a
// bracket pair.
struct Case {
    const char* name;
    const char* text;
    long result;
    bool block;
};

TEST(AppleScriptBalance, BlocksStatementsCommentsAndBrackets)
{
    // Ranges stop before the line break that follows the closing line. For the one-line if, the
    // insertion point is at 11 and the range runs from 0 to 14, just the length of "if x then
    // beep". A "then" or "to" that ends its line opens a block, while one followed by a statement
    // does not, even when ¬ carries that statement to the next line.
    const Case cases[] = {
        {"insertion point in the word repeat",
         "⟦re⟨peat 3 times\n\tbeep\nend repeat⟧\nbeep\n", kBalanceFound, true},
        {"insertion point on the end of a tell block",
         "⟦tell application \"Finder\"\n\tactivate\nen⟨d tell⟧\nbeep\n", kBalanceFound, true},
        {"one-line if", "⟦if x then b⟨eep⟧\nset y to 1\n", kBalanceFound, true},
        {"one-line tell", "⟦tell app \"X\" to be⟨ep⟧\nbeep", kBalanceFound, true},
        {"tell whose to ends the line", "⟦tell app \"X\" to\n\tbe⟨ep\nend tell⟧\n", kBalanceFound, true},
        {"continued one-line if", "⟦if x then ¬\n\tbe⟨ep⟧\nbeep\n", kBalanceFound, true},
        {"with block closed by any word", "⟦with timeout of 5 seconds\n\tb⟨eep\nend whatever⟧\n",
         kBalanceFound, true},
        {"handler", "⟦on run\n\tbeep⟨\nend run⟧\n", kBalanceFound, true},
        {"on error opens nothing", "⟦try\n\tbeep\non error\n\tbeep⟨\nend try⟧\n", kBalanceFound, true},
        {"if with else", "⟦if x then\n\tbeep\nelse\n\tbe⟨ep\nend if⟧\n", kBalanceFound, true},
        {"nested blocks passed over",
         "⟦tell app \"X\"\n\trepeat\n\t\tbeep\n\tend repeat\n\tbe⟨ep\nend tell⟧", kBalanceFound, true},
        {"nested blocks and brackets ahead",
         "⟦repeat⟨\n\tif (a) then\n\t\tset x to {1, (2)}\n\tend if\n\t-- end )\nend repeat⟧", kBalanceFound, true},
        {"block comment with a nested one", "x ⟦(* a (* b *) ⟨c *)⟧ y", kBalanceFound, false},
        {"block comment holding a hash", "⟦(* issue ⟨#12 *)⟧ x", kBalanceFound, false},
        {"closer in a string or a comment", "⟦(a⟨ \")\" -- )\n b)⟧", kBalanceFound, false},
        {"right before the closer", "f⟦(a, b⟨)⟧", kBalanceFound, false},
        {"group passed over, outer pair found", "⟦{(1), x⟨}⟧", kBalanceFound, false},
        {"raw form", "⟦«event ⟨ascrgdte»⟧", kBalanceFound, false},
        {"selection inside a group", "x ⟦(a ⟨b⟩ c)⟧", kBalanceFound, false},
    };
    for (const Case& c : cases) {
        const Selection s = Parse(c.text);
        // -9 is neither a real offset nor Parse's -1, so an output that Balance leaves unwritten
        // cannot match by accident.
        long outStart = -9, outEnd = -9;
        // Starts as the opposite of the expected value, so the check passes only if Balance really
        // sets it.
        bool block = !c.block;
        EXPECT_EQ(AppleScriptSource::Balance(s.text, s.start, s.end, outStart, outEnd, block), c.result)
            << c.name;
        EXPECT_EQ(outStart, s.expectedStart) << c.name;
        EXPECT_EQ(outEnd, s.expectedEnd) << c.name;
        EXPECT_EQ(block, c.block) << c.name;
    }
}

TEST(AppleScriptBalance, FailuresSayWhy)
{
    // The range shows how far the search came. In the first row the bracket opens at 16 and the
    // range ends at 24, right after "end" on the next line. A closer of the wrong kind is included
    // in the range, and when the text runs out the range reaches its end.
    const Case cases[] = {
        // An "end" line while a bracket is open: mismatch, up to just after "end".
        {"unclosed bracket reaching an end line", "repeat\nset x to ⟦(1 +⟨\nend⟧ repeat\n", kBalanceMismatch, false},
        {"block comment reaching an end line", "⟦(* tell ⟨x\nend⟧ tell\n*)", kBalanceMismatch, false},
        {"closer of another kind", "⟦(a⟨]⟧", kBalanceUnbalanced, false},
        {"text ends first", "⟦(a⟨ b⟧", kBalanceUnbalanced, false},
        {"block never ended", "⟦repeat⟨\n\tbeep\n⟧", kBalanceUnbalanced, true},
    };
    for (const Case& c : cases) {
        const Selection s = Parse(c.text);
        long outStart = -9, outEnd = -9;
        bool block = false;
        EXPECT_EQ(AppleScriptSource::Balance(s.text, s.start, s.end, outStart, outEnd, block), c.result)
            << c.name;
        EXPECT_EQ(outStart, s.expectedStart) << c.name;
        EXPECT_EQ(outEnd, s.expectedEnd) << c.name;
    }

    struct Nothing {
        const char* name;
        const char* text;
    };
    // With nothing to balance, only the result is compared, so these texts carry no ⟦ and ⟧. The
    // last one has no marks at all, which makes its selection -1 to -1.
    const Nothing nothing[] = {
        {"no opener before", "⟨beep\n"},
        {"end on the first line", "end⟨ tell\n"},
        {"negative start", "(a)"},
    };
    for (const Nothing& c : nothing) {
        const Selection s = Parse(c.text);
        long outStart = 0, outEnd = 0;
        bool block = false;
        EXPECT_EQ(AppleScriptSource::Balance(s.text, s.start, s.end, outStart, outEnd, block), kBalanceNothing)
            << c.name;
    }
}

// The second call passes 1 to 99 for a text of three units. Cut to 1 to 3, the selection takes in
// the ")", so no closer is left after it for the "(".
TEST(AppleScriptBalance, DeepNestingIsRefusedNotFollowed)
{
    // Openers and closers match in number, 20000 each, so the expected kBalanceUnbalanced comes
    // from the depth and not from a missing closer. A scan that recursed once per bracket would
    // need 20000 nested calls here.
    std::u16string text(20000, u'(');
    text += u"x";
    text += std::u16string(20000, u')');
    long outStart = 0, outEnd = 0;
    bool block = false;
    EXPECT_EQ(AppleScriptSource::Balance(text, 0, 0, outStart, outEnd, block), kBalanceUnbalanced);
    // Out-of-range selections are cut to the text.
    EXPECT_EQ(AppleScriptSource::Balance(u"(a)", 1, 99, outStart, outEnd, block), kBalanceUnbalanced);
}

}  // namespace

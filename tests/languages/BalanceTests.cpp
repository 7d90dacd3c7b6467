// Bracket balancing of a language without rules of its own: the smallest bracketed group
// around an insertion point or a selection.

#include "languages/LanguageFactory.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    const char16_t* text;
    long start, end;
    long result, outStart, outEnd;
};

TEST(BaseBalance, FindsTheSmallestEnclosingGroup)
{
    COSALanguage* language = MakeLanguage(u"Plain", 6, nullptr, 0x706C6E20, 0);
    const Case cases[] = {
        // An inner group and a word before the insertion point are passed over.
        {"outer pair around group and word", u"(x (a) word )", 11, 11, kBalanceFound, 0, 13},
        {"no outer pair", u"x (a) word ", 10, 10, kBalanceNothing, -1, 10},
        // Right before the last closer: the outer pair; right before the inner opener: the inner.
        {"before the last closer", u"((a))", 4, 4, kBalanceFound, 0, 5},
        {"before the inner opener", u"((a))", 1, 1, kBalanceFound, 1, 4},
        {"selection inside", u"f[a, {b}] + 1", 3, 4, kBalanceFound, 1, 9},
        {"opener at the given end is not nested", u"f[a, {b}] + 1", 3, 5, kBalanceMismatch, 1, 8},
        {"other brackets", u"\u00ABa \u201Cb\u201D\u00BB", 2, 2, kBalanceFound, 0, 7},
        {"closer of another kind", u"(a]", 1, 1, kBalanceMismatch, 0, 3},
        {"text ends before the closer", u"(ab", 1, 1, kBalanceUnbalanced, 0, 3},
        {"nested group never closes", u"(a (b", 1, 1, kBalanceUnbalanced, 0, 5},
        {"negative start", u"(a)", -1, -1, kBalanceNothing, -1, -1},
        {"insertion point at the end", u"(a", 2, 2, kBalanceUnbalanced, 0, 2},
    };
    for (const Case& c : cases) {
        long outStart = 99, outEnd = 99;
        bool block = true;
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(language->Balance(text, c.start, c.end, outStart, outEnd, block), c.result) << c.name;
        EXPECT_EQ(outStart, c.outStart) << c.name;
        EXPECT_EQ(outEnd, c.outEnd) << c.name;
        if (c.result == kBalanceFound) {
            EXPECT_FALSE(block) << c.name;
        }
    }
}

// Brackets nested far deeper than any script are reported unbalanced rather than followed
// to the bottom.
TEST(BaseBalance, DeepNestingIsRefusedNotFollowed)
{
    COSALanguage* language = MakeLanguage(u"Plain", 6, nullptr, 0x706C6E20, 0);
    const int levels = 200000;
    const QString text = QString(levels, QLatin1Char('(')) + QLatin1Char('x') + QString(levels, QLatin1Char(')'));
    long outStart = 0, outEnd = 0;
    bool block = false;
    EXPECT_EQ(language->Balance(text, 0, 0, outStart, outEnd, block), kBalanceUnbalanced);
}

}  // namespace

// Message templates, substring replacement, escaping, case conversion, Pascal-string
// appending and the file browser's name order.

#include "MacToolboxLib/FinderOrder.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "MacToolboxLib/TextUtilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Printable(const TCLString& text)
{
    return QString::fromStdU16String(text).toStdString();
}

struct TemplateCase {
    TCLString text;
    std::vector<TCLString> values;  // one to four: picks the form
    TCLString expected;
};

TCLString Fill(const TemplateCase& c)
{
    const auto& v = c.values;
    switch (v.size()) {
    case 1:
        return ReplaceParams(c.text, v[0]);
    case 2:
        return ReplaceParams(c.text, v[0], v[1]);
    case 3:
        return ReplaceParams(c.text, v[0], v[1], v[2]);
    default:
        return ReplaceParams(c.text, v[0], v[1], v[2], v[3]);
    }
}

TEST(ReplaceParams, FillsThePlaceholdersItHasValuesFor)
{
    const TemplateCase cases[] = {
        {u"Compiling ^0...", {u"Script"}, u"Compiling Script..."},
        {u"^0 (^1:^2)", {u"Bad", u"paramErr", u"-50"}, u"Bad (paramErr:-50)"},
        {u"^0 (^1:^2)", {u"Bad", u"paramErr"}, u"Bad (paramErr:^2)"},
        {u"^1 then ^0", {u"zero", u"one"}, u"one then zero"},
        {u"^0^0", {u"X"}, u"XX"},
        {u"^^0", {u"X"}, u"^X"},
        {u"^0 ^1 ^2 ^3 ^0", {u"a", u"b", u"c", u"d"}, u"a b c d a"},
        {u"no marks", {u"a", u"b", u"c", u"d"}, u"no marks"},
        {u"", {u"a"}, u""},
        {u"^", {u"a"}, u"^"},
        {u"^4 ^a ^0", {u"v"}, u"^4 ^a v"},
        // Values are inserted literally and never searched again.
        {u"^0-^0", {u"^0"}, u"^0-^0"},
        {u"^0 and ^1", {u"^1", u"^0"}, u"^1 and ^0"},
        {u"^0^1", {u"^", u"1"}, u"^1"},
        {u"^0|^1|^0", {u"longer value", u""}, u"longer value||longer value"},
    };
    for (const TemplateCase& c : cases)
        EXPECT_EQ(Fill(c), c.expected) << Printable(c.text);
}

TEST(ReplaceStrings, ReplacesEveryOccurrenceOnce)
{
    EXPECT_EQ(ReplaceStrings(u"aaa", u"a", u"aa"), u"aaaaaa");
    EXPECT_EQ(ReplaceStrings(u"a-b-c", u"-", u""), u"abc");
    EXPECT_EQ(ReplaceStrings(u"abab", u"ab", u"x"), u"xx");
    EXPECT_EQ(ReplaceStrings(u"ab", u"abc", u"x"), u"ab");
    EXPECT_EQ(ReplaceStrings(u"ab", u"", u"x"), u"ab");
}

TEST(EscapeString, EscapesOnlyDoubleQuotes)
{
    EXPECT_EQ(EscapeString(u"say \"hi\""), u"say \\\"hi\\\"");
    EXPECT_EQ(EscapeString(u"back\\slash\ttab"), u"back\\slash\ttab");
    EXPECT_EQ(EscapeString(u""), u"");
}

TEST(CaseConversion, ChangesOnlyAsciiLetters)
{
    EXPECT_EQ(ToUppercase(TCLString(u"caf\u00E9 1a")), u"CAF\u00E9 1A");
    EXPECT_EQ(ToLowercase(TCLString(u"CAF\u00C9 Z")), u"caf\u00C9 z");
    EXPECT_EQ(ToUppercase(std::string("caf\x8E")), "CAF\x8E");

    std::string bytes = "MiXeD";
    Lowercase(bytes);
    EXPECT_EQ(bytes, "mixed");
    TCLString text = u"MiXeD";
    Uppercase(text);
    EXPECT_EQ(text, u"MIXED");
}

TEST(ConcatPStrings, AppendsWhatFitsIn255Bytes)
{
    Str255 destination;
    destination[0] = 250;
    std::memset(destination + 1, 'd', 250);
    Str255 source;
    source[0] = 10;
    std::memset(source + 1, 's', 10);

    ConcatPStrings(destination, source);
    EXPECT_EQ(destination[0], 255);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(destination) + 250, 6), "dsssss");

    Str255 twice = {3, 'a', 'b', 'c'};
    ConcatPStrings(twice, twice);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(twice), 7), "\x06" "abcabc");
}

struct OrderCase {
    TCLString first;
    TCLString second;
    int sign;  // -1 first sorts before second, 0 equal, 1 after
};

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(CompareLikeTheFinder, OrdersNamesAsTheFileBrowserDoes)
{
    const OrderCase cases[] = {
        {u"File 2", u"File 10", -1},
        {u"File 9", u"File 10", -1},
        {u"File 010", u"File 9", 1},
        {u"readme", u"README", 0},
        {u"\uFF21BC", u"abc", 0},               // full-width letters
        {u"caf\u00E9", u"cafe\u0301", 0},       // composed and decomposed
        {u"cafe", u"caf\u00E9", -1},            // accents count
        {u"a-b", u"ab", -1},                    // punctuation counts
        {u"a b", u"ab", -1},
        {u"", u"a", -1},
        {u"apple", u"Banana", -1},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(Printable(c.first) + " vs " + Printable(c.second));
        EXPECT_EQ(Sign(CompareLikeTheFinder(c.first, c.second)), c.sign);
        EXPECT_EQ(Sign(CompareLikeTheFinder(c.second, c.first)), -c.sign);
    }
    EXPECT_EQ(CompareLikeTheFinder(QString(), QStringLiteral("")), 0);
    EXPECT_LT(CompareLikeTheFinder(QStringLiteral("x2"), QStringLiteral("X10")), 0);
}

}  // namespace

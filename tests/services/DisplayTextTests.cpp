/*
 * Runs tables of inputs against the display text helpers and compares the exact results, down to
 * the digits of a time and the case of an escape. Table rows are independent of one another, and a
 * failing row streams its input into the message so that it can be found. The type name test
 * differs: it installs a provider that outlives the call, so it must take that provider out again
 * before it ends.
 */
#include "services/DisplayText.h"

#include "CarbonCore/FourCharCode.h"

#include <QFont>

#include <climits>

#include <gtest/gtest.h>

TEST(DisplayText, ClampRange)
{
    // The text is 20 long. {-3, 10} spans -3 to 7, of which 0 to 7 lies in the text; {15, 10}
    // would end at 25 and is cut to length 5. The LONG_MAX and LONG_MIN rows need an end found
    // without signed overflow.
    const struct {
        NSRange range;
        NSRange clamped;
    } cases[] = {
        {{-3, 10}, {0, 7}},
        {{25, 4}, {20, 0}},
        {{15, 10}, {15, 5}},
        {{2, 3}, {2, 3}},
        {{-30, 10}, {0, 0}},  // ends before the text: never a negative length
        {{5, -3}, {5, 0}},
        {{-3, -5}, {0, 0}},
        {{1, LONG_MAX}, {1, 19}},
        {{LONG_MIN, LONG_MAX}, {0, 0}},
        {{LONG_MAX, LONG_MAX}, {20, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampRange(c.range, 20), c.clamped) << c.range.location << "," << c.range.length;
}

TEST(DisplayText, FormatElapsedTime)
{
    // Hours bring a different format: 3725.5 is 3600 + 2 * 60 + 5.5, and its seconds show six
    // decimals where the shorter forms show two.
    const struct {
        float seconds;
        const char* text;
    } cases[] = {
        {5.25f, "5.25s"},
        {65.5f, "1:05.50"},
        {75.5f, "1:15.50"},
        {3725.5f, "1:02:05.500000"},
        {69.999f, "1:010.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatElapsedTime(c.seconds), c.text) << c.seconds;
}

TEST(DisplayText, PercentEscape)
{
    // The text already in out must survive, since the escape is appended. Delimiters such as = ? /
    // # pass through, while & and % are escaped, with lower-case hex digits.
    std::string out = "q=";
    PercentEscape("a b&{\xA5=?/#%", out);
    EXPECT_EQ(out, "q=a%20b%26%7b%a5=?/#%25");
}

TEST(DisplayText, ParseURLParameters)
{
    using Map = std::map<TCLString, TCLString>;
    // Splitting at & comes before decoding, so an escaped %26 stays inside its value and can then
    // start a numeric reference: %26#65; becomes &#65; and then A. Names that differ only in case
    // share one entry, and the later value wins. A piece without a name before = is kept whole as
    // a name, as "=x" shows.
    const struct {
        const char16_t* query;
        Map parameters;
    } cases[] = {
        {u"action=new&script=say%20hi", {{u"action", u"new"}, {u"script", u"say hi"}}},
        {u"Script=1&script=2", {{u"script", u"2"}}},
        {u"a&&b=1&c=2", {{u"a", u""}, {u"", u""}, {u"b", u"1"}, {u"c", u"2"}}},
        {u"=x&k", {{u"=x", u""}, {u"k", u""}}},
        {u"x=a%2520b", {{u"x", u"a%20b"}}},
        {u"v=x%26#65;y", {{u"v", u"xAy"}}},
        {u"v=%26#65;y&w=%26#66", {{u"v", u"Ay"}, {u"w", u"B"}}},
        {u"v=%26#128512;", {{u"v", u"\U0001F600"}}},
        // Single pass: a decoded "&" starts no reference of its own.
        {u"v=%26#38;#65;", {{u"v", u"&#65;"}}},
        // No Unicode character: left as text.
        {u"v=a%26#1114112;b%26#55296;%26#0;%26#x41;%26#;%26#99999999999999999999",
            {{u"v", u"a&#1114112;b&#55296;&#0;&#x41;&#;&#99999999999999999999"}}},
        {u"v=%0D%0A\r\n%26#13;%26#10;", {{u"v", u"%0D%0A\r\r\n"}}},
        {u"a=1&", {{u"a", u"1"}, {u"", u""}}},
        {u"", {{u"", u""}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseURLParameters(c.query), c.parameters) << QString::fromStdU16String(c.query).toStdString();
}

TEST(DisplayText, DescTypeNames)
{
    EXPECT_EQ(GetDescTypeDisplayName(nullptr, FOUR_CHAR_CODE("utf8"), true), u"Unicode (UTF-8) text");
    int asked = 0;
    // Counts its calls through a reference to the local asked, which is how the cache shows below:
    // the second request, without the code, needs no second call.
    SetDescTypeNameProvider([&](const COSAComponent*, DescType type) -> TCLString {
        ++asked;
        return type == FOUR_CHAR_CODE("long") ? u"integer" : u"";
    });
    EXPECT_EQ(GetDescTypeDisplayName(nullptr, FOUR_CHAR_CODE("long"), true), u"integer ('long')");
    EXPECT_EQ(GetDescTypeDisplayName(nullptr, FOUR_CHAR_CODE("long"), false), u"integer");
    EXPECT_EQ(asked, 1);  // cached
    // The provider refers to a local of this test, so it must not stay installed after the test
    // returns.
    SetDescTypeNameProvider(nullptr);
}

TEST(DisplayText, AttributedMakers)
{
    const AttributedString colored = MakeColoredTruncatedString("x", Qt::red);
    EXPECT_EQ(colored.runs()[0].attributes.value(NSForegroundColorAttributeName).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(colored.runs()[0].attributes.value(NSParagraphStyleAttributeName).toInt(), kLineBreakByTruncatingTail);
    const AttributedString result = MakeResultString("1", false);
    EXPECT_EQ(result.runs()[0].attributes.value(NSFontAttributeName).value<QFont>().pointSize(), 11);
    EXPECT_FALSE(result.runs()[0].attributes.contains(NSParagraphStyleAttributeName));
}

// Re-indentation of list and record text, over attributed strings and classic styled text.

#include "PrettyPrint.h"

#include "services/AttributedString.h"
#include "services/StyledTextRecords.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

QString PrettyAttributed(const QString& text, int level)
{
    AttributedString string(text);
    PrettyPrintAttributedString(string, level);
    return string.string();
}

// Styled text of Mac OS Roman bytes without styles.
std::string PrettyStyled(const std::string& text, int level, bool indentOnly = false)
{
    Handle handle = NewHandle(Size(text.size()));
    if (!text.empty())
        std::memcpy(*handle, text.data(), text.size());
    if (indentOnly)
        IndentStyledText(handle, nullptr, level);
    else
        PrettyPrintStyledText(handle, nullptr, level);
    std::string out(*handle, std::size_t(GetHandleSize(handle)));
    DisposeHandle(handle);
    return out;
}

struct Case {
    const char* in;
    int level;
    const char* out;  // as the attributed string becomes; the styled form lacks the first line's tabs
};

const Case kCases[] = {
    // A list holding 1, a list of 2 and 3, and a string: eight lines.
    {"{1, {2, 3}, \"a, b\"}", 0, "{\r\t1, \r\t{\r\t\t2, \r\t\t3\r\t}, \r\t\"a, b\"\r}"},
    // Separators inside strings, raw codes and bars are text; an escaped quote does not end
    // the string.
    {"{\"x\\\", y\", |p, q|, \u00ABdata ab,cd\u00BB}", 0,
     "{\r\t\"x\\\", y\", \r\t|p, q|, \r\t\u00ABdata ab,cd\u00BB\r}"},
    // Empty lists and records stay on one line; what follows keeps its level.
    {"{{ }, [], {a:1}}", 0, "{\r\t{ }, \r\t[], \r\t{\r\t\ta:1\r\t}\r}"},
    // No brackets, separators or line ends: unchanged at level 0.
    {"hello world", 0, "hello world"},
    // Existing lines keep the current level; CR LF is two line ends.
    {"{a\r\nb}", 0, "{\r\ta\r\t\n\tb\r}"},
    // A level passed in: the first line and every break start from it.
    {"{1, 2}", 1, "\t{\r\t\t1, \r\t\t2\r\t}"},
    // More closing than opening brackets: no breaks while the level is below 0.
    {"}, 1, {2}", 0, "}, 1, {2}"},
    // Blanks to the end after an opening bracket or a separator end the scan.
    {"{1,  ", 0, "{\r\t1,  "},
    {"[  ", 0, "[  "},
    // A line end right after a separator is not doubled.
    {"{1,\r2}", 0, "{\r\t1,\r\t2\r}"},
    // Apple-event print form.
    {"[1, 'utxt'(\"a\")]", 0, "[\r\t1, \r\t'utxt'(\"a\")\r]"},
    // An unterminated string, bar or raw code ends the scan.
    {"{\"abc, d", 0, "{\r\t\"abc, d"},
    {"{|abc, d", 0, "{\r\t|abc, d"},
    {"{1, \u00ABdata ab,", 0, "{\r\t1, \r\t\u00ABdata ab,"},
    // Stretches longer and shorter than the copier's blocks, up to the text's last character.
    {"{abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ, k, lmnopqrstuvwxyz0123456789abcdefghijklmnopq}", 0,
     "{\r\tabcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ, \r\tk, \r\tlmnopqrstuvwxyz0123456789abcdefghijklmnopq\r}"},
    {"x, {y}, zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", 0, "x, {\r\ty\r}, zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"},
};

TEST(PrettyPrint, AttributedAndStyledTextOfTheSameCases)
{
    for (const Case& c : kCases) {
        const QString in = QString::fromUtf8(c.in);
        const QString expected = QString::fromUtf8(c.out);
        EXPECT_EQ(PrettyAttributed(in, c.level), expected) << c.in;

        // The styled form in Mac OS Roman: guillemets are 0xC7/0xC8, and the first line
        // carries no tabs.
        auto roman = [](QString text) {
            std::string bytes;
            for (QChar ch : text)
                bytes.push_back(ch == QChar(0x00AB) ? char(0xC7) : ch == QChar(0x00BB) ? char(0xC8) : char(ch.unicode()));
            return bytes;
        };
        QString styledExpected = expected;
        if (c.level > 0)
            styledExpected.remove(0, c.level);
        EXPECT_EQ(PrettyStyled(roman(in), c.level), roman(styledExpected)) << c.in;
    }
}

TEST(PrettyPrint, CurlyQuotesInBothForms)
{
    EXPECT_EQ(PrettyAttributed(QString::fromStdU16String(u"{\u201Ca, b\u201D, 1}"), 0),
              QString::fromStdU16String(u"{\r\t\u201Ca, b\u201D, \r\t1\r}"));
    EXPECT_EQ(PrettyStyled("{\xD2" "a, b\xD3, 1}", 0), "{\r\t\xD2" "a, b\xD3, \r\t1\r}");
    // Characters that share their low byte with a bracket, a separator, a quote or a line end
    // (U+017B, U+012C, U+0122, U+010D, U+011C) steer nothing.
    EXPECT_EQ(PrettyAttributed(QString::fromStdU16String(u"{\u017B\u012C\u0122\u010D\u011C, 1}"), 0),
              QString::fromStdU16String(u"{\r\t\u017B\u012C\u0122\u010D\u011C, \r\t1\r}"));
}

TEST(PrettyPrint, EmptyTextAndDeepNesting)
{
    EXPECT_EQ(PrettyAttributed("", 2), "\t\t");
    AttributedString empty;
    IndentAttributedString(empty, 2);
    EXPECT_EQ(empty.string(), "\t\t");
    EXPECT_EQ(PrettyStyled("", 2), "");
    EXPECT_EQ(PrettyStyled("", 2, true), "\t\t");

    // 300 levels of lists: the innermost element gets 254 tabs.
    const QString deep = QString(300, '{') + "1" + QString(300, '}');
    const QString printed = PrettyAttributed(deep, 0);
    const QString innermost = "\r" + QString(254, '\t') + "1\r";
    EXPECT_TRUE(printed.contains(innermost));
    EXPECT_FALSE(printed.contains(QString(255, '\t')));
}

TEST(PrettyPrint, IndentEveryLine)
{
    AttributedString text("a\rb\n\rc\r");
    IndentAttributedString(text, 1);
    EXPECT_EQ(text.string(), "\ta\r\tb\n\t\r\tc\r");
    EXPECT_EQ(PrettyStyled("a\rb", 3, true), "\t\t\ta\r\t\t\tb");
    AttributedString none("a\rb");
    IndentAttributedString(none, 0);
    EXPECT_EQ(none.string(), "a\rb");
}

TEST(PrettyPrint, AddedCharactersTakeTheAttributesBeforeThem)
{
    // "{" red, "1, 2" blue, "}" green.
    auto color = [](Qt::GlobalColor c) { return QVariantMap{{NSForegroundColorAttributeName, QColor(c)}}; };
    AttributedString text;
    text.append("{", color(Qt::red));
    text.append("1, 2", color(Qt::blue));
    text.append("}", color(Qt::green));
    PrettyPrintAttributedString(text, 1);
    ASSERT_EQ(text.string(), "\t{\r\t\t1, \r\t\t2\r\t}");
    // The first tab takes the first character's attributes; the break after "{" its run's;
    // the break before "}" joins the blue run.
    ASSERT_EQ(text.runs().size(), 3u);
    EXPECT_EQ(text.string().mid(text.runs()[0].start, text.runs()[0].length), "\t{\r\t\t");
    EXPECT_EQ(text.string().mid(text.runs()[1].start, text.runs()[1].length), "1, \r\t\t2\r\t");
    EXPECT_EQ(text.string().mid(text.runs()[2].start, text.runs()[2].length), "}");
}

TEST(PrettyPrint, StyledRunsMoveWithTheirText)
{
    // Runs at 0 ("{"), 1 ("1, 2") and 5 ("}"): added bytes at a run's start join that run.
    const std::string source = "{1, 2}";
    Handle text = NewHandle(Size(source.size()));
    std::memcpy(*text, source.data(), source.size());
    Handle styles = NewHandleClear(StyleRecords::kHeaderSize + 3 * StyleRecords::kRecordSize);
    StyleRecords::SetStoredCount(styles, 3);
    const SInt32 starts[] = {0, 1, 5};
    for (long i = 0; i < 3; ++i) {
        ScrpSTElement record{};
        record.scrpStartChar = starts[i];
        record.scrpSize = SInt16(10 + i);
        StyleRecords::Write(styles, i, record);
    }
    PrettyPrintStyledText(text, styles, 0);
    const std::string out(*text, std::size_t(GetHandleSize(text)));
    EXPECT_EQ(out, "{\r\t1, \r\t2\r}");
    EXPECT_EQ(StyleRecords::StartOf(styles, 0), 0);
    EXPECT_EQ(StyleRecords::StartOf(styles, 1), 1);
    EXPECT_EQ(StyleRecords::StartOf(styles, 2), 9);
    EXPECT_EQ(StyleRecords::Read(styles, 2).scrpSize, 12);
    EXPECT_EQ(StyleRecords::Validate(styles, long(out.size())), noErr);

    // Broken style data is refused and the text stays as it was.
    StyleRecords::SetStart(styles, 1, 400);
    try {
        PrettyPrintStyledText(text, styles, 0);
        ADD_FAILURE() << "broken styles accepted";
    } catch (long error) {
        EXPECT_EQ(error, paramErr);
    }
    EXPECT_EQ(std::string(*text, std::size_t(GetHandleSize(text))), out);
    DisposeHandle(text);
    DisposeHandle(styles);
}

}  // namespace

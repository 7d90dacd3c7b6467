/*
 * Covers detecting, converting and restoring line ends, which may be CR, LF, CR LF or a mixture.
 * Detection and conversion run on both bytes and UTF-16 units and must agree for the same text.
 * Handles are converted in place and change size. Restoring takes the text as read and its edited
 * LF form, and works out which end each edited line should have.
 */
#include "services/LineEndings.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(LineEndings, Detection)
{
    // The position tells where the first end of another kind was met. For a CR LF pair that is its
    // LF: in "\na\r\n" the pair takes places 2 and 3, and 3 is reported. Text without any end
    // counts as CR.
    const struct {
        std::string text;
        LineEndings kind;
        size_t mismatch;  // 99: left alone
    } cases[] = {
        {"", kLineEndingsCR, 99},
        {"abc", kLineEndingsCR, 99},
        {"a\rb\r", kLineEndingsCR, 99},
        {"a\nb\n", kLineEndingsLF, 99},
        {"a\r\nb\r\n", kLineEndingsCRLF, 99},
        {"\ra\n", kLineEndingsMixed, 2},
        {"\na\r\n", kLineEndingsMixed, 3},
        {"a\r\nb\rc\n", kLineEndingsMixed, 4},
    };
    for (const auto& c : cases) {
        // A value no row can produce, so it shows whether the position was written at all; it is
        // left alone unless the text is mixed.
        size_t bytePosition = 99;
        EXPECT_EQ(DetectLineEndings(c.text, &bytePosition), c.kind) << c.text;
        EXPECT_EQ(bytePosition, c.mismatch) << c.text;
        qsizetype unitPosition = 99;
        EXPECT_EQ(DetectLineEndings(QString::fromLatin1(c.text), &unitPosition), c.kind) << c.text;
        EXPECT_EQ(size_t(unitPosition), c.mismatch) << c.text;
    }
}

TEST(LineEndings, ConvertingStrings)
{
    // A CR LF pair counts as one end in every direction, so it becomes a single CR or LF. The
    // mixed style names no target and leaves the text as it is.
    const struct {
        std::string text;
        LineEndings style;
        std::string bytes;
    } cases[] = {
        {"a\rb", kLineEndingsCRLF, "a\r\nb"},
        {"a\r\nb", kLineEndingsCRLF, "a\r\nb"},  // pairs are not doubled
        {"a\nb\rc\r\nd", kLineEndingsCRLF, "a\r\nb\r\nc\r\nd"},
        {"a\nb\r\nc", kLineEndingsCR, "a\rb\rc"},
        {"a\rb\r\nc", kLineEndingsLF, "a\nb\nc"},
        {"a\rb\nc", kLineEndingsMixed, "a\rb\nc"},
    };
    for (const auto& c : cases) {
        std::string bytes = c.text;
        ConvertLineEndings(bytes, c.style);
        EXPECT_EQ(bytes, c.bytes);
        std::u16string units = QString::fromLatin1(c.text).toStdU16String();
        ConvertLineEndings(units, c.style);
        EXPECT_EQ(units, QString::fromLatin1(c.bytes).toStdU16String());
    }
    // U+2029, the paragraph separator, also counts as a line end in UTF-16 text.
    std::u16string paragraph = u"a\u2029b";
    ConvertLineEndings(paragraph, kLineEndingsLF);
    EXPECT_EQ(paragraph, u"a\nb");
    std::string bytes = "a";
    // A style outside the enumeration is refused with a thrown long, the type in which the handle
    // test below catches its error as well.
    EXPECT_THROW(ConvertLineEndings(bytes, LineEndings(7)), long);
}

TEST(LineEndings, Handles)
{
    // The block holds exactly five bytes with no terminator, so its length can only come from
    // GetHandleSize.
    Handle text = NewHandle(5);
    std::memcpy(*text, "a\r\nb\n", 5);
    LineEndings style = kLineEndingsCR;
    NormalizeLineEndings(text, &style);
    // The pair shrinks to one CR, leaving four bytes. *text is read afresh after each call,
    // because resizing a handle may move its block.
    EXPECT_EQ(std::string(*text, size_t(GetHandleSize(text))), "a\rb\r");
    EXPECT_EQ(style, kLineEndingsLF);

    ConvertLineEndings(&text, kLineEndingsCRLF);
    EXPECT_EQ(std::string(*text, size_t(GetHandleSize(text))), "a\r\nb\r\n");
    try {
        // Unlike the string versions, which leave the text alone, the handle version refuses the
        // mixed style.
        ConvertLineEndings(&text, kLineEndingsMixed);
        FAIL();
    } catch (long error) {
        EXPECT_EQ(error, paramErr);
    }
    DisposeHandle(text);
}

// The editor's text (line feeds only) given back the ends of the text it was read as: lines
// left as they were keep their own end, a line edited in place keeps the end of the line it
// replaced, a new line takes the end the text uses most.
TEST(LineEndings, RestoringTheEndsOfTheLinesTheEditLeft)
{
    // Rows worth tracing: in "repeated lines" the added y takes CR, although CR, LF and CR LF each
    // occur once, and in "an end added after the last line" CR LF wins a tie with LF. Both times
    // the end that comes first in the text is used. In "everything new" no line matches, so x and
    // y take the ends of the first two lines read.
    const struct {
        const char* name;
        const char* asRead;
        const char* edited;
        const char* restored;
    } cases[] = {
        {"no edit", "a\rb\nc\r\n", "a\nb\nc\n", "a\rb\nc\r\n"},
        {"no edit, no last end", "a\r\nb\rc", "a\nb\nc", "a\r\nb\rc"},
        {"a line added at the end", "a\rb\nc\r\nd\r\n", "a\nb\nc\nd\ne\n", "a\rb\nc\r\nd\r\ne\r\n"},
        {"a line added in the middle", "a\rb\rc\n", "a\nnew\nb\nc\n", "a\rnew\rb\rc\n"},
        {"a line edited in place", "a\rb\nc\r\n", "a\nB\nc\n", "a\rB\nc\r\n"},
        {"a line removed", "a\rb\nc\r\n", "a\nc\n", "a\rc\r\n"},
        {"the last end removed", "a\rb\n", "a\nb", "a\rb"},
        {"an end added after the last line", "a\r\nb\nc", "a\nb\nc\n", "a\r\nb\nc\r\n"},
        {"repeated lines", "x\rx\nx\r\n", "x\nx\ny\nx\n", "x\rx\ny\rx\r\n"},
        {"everything new", "a\rb\r\nc\r\n", "x\ny\n", "x\ry\r\n"},
        {"a lone CR in CR LF text", "a\r\nb\rc\r\nd\r\n", "a\nb\nc\nd\nz\n", "a\r\nb\rc\r\nd\r\nz\r\n"},
        {"nothing read", "", "a\nb", "a\nb"},
        {"nothing left", "a\rb\n", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RestoreLineEndings(QString::fromLatin1(c.asRead), QString::fromLatin1(c.edited)),
                  QString::fromLatin1(c.restored))
            << c.name;

    // Past the edits the search follows, lines are paired by their place and still keep ends.
    QString asRead, edited, restored;
    // Every line is changed, so none can be matched by content. The ends alternate, so pairing
    // that slipped by one line would give each line the wrong end.
    for (int i = 0; i < 3000; ++i) {
        const QString end = i % 2 ? QStringLiteral("\r") : QStringLiteral("\n");
        asRead += QStringLiteral("line %1").arg(i) + end;
        edited += QStringLiteral("changed %1\n").arg(i);
        restored += QStringLiteral("changed %1").arg(i) + end;
    }
    EXPECT_EQ(RestoreLineEndings(asRead, edited), restored);
}

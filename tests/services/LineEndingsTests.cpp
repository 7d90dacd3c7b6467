#include "services/LineEndings.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(LineEndings, Detection)
{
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
    std::u16string paragraph = u"a\u2029b";
    ConvertLineEndings(paragraph, kLineEndingsLF);
    EXPECT_EQ(paragraph, u"a\nb");
    std::string bytes = "a";
    EXPECT_THROW(ConvertLineEndings(bytes, LineEndings(7)), long);
}

TEST(LineEndings, Handles)
{
    Handle text = NewHandle(5);
    std::memcpy(*text, "a\r\nb\n", 5);
    LineEndings style = kLineEndingsCR;
    NormalizeLineEndings(text, &style);
    EXPECT_EQ(std::string(*text, size_t(GetHandleSize(text))), "a\rb\r");
    EXPECT_EQ(style, kLineEndingsLF);

    ConvertLineEndings(&text, kLineEndingsCRLF);
    EXPECT_EQ(std::string(*text, size_t(GetHandleSize(text))), "a\r\nb\r\n");
    try {
        ConvertLineEndings(&text, kLineEndingsMixed);
        FAIL();
    } catch (long error) {
        EXPECT_EQ(error, paramErr);
    }
    DisposeHandle(text);
}

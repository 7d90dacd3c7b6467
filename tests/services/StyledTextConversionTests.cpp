// Classic styled text ↔ attributed text, with the offset maps.

#include "services/StyledTextConversion.h"
#include "services/StyledTextStream.h"

#include "MacToolboxLib/CAEDesc.h"

#include "AppleEvents/AEConstants.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"

#include <QColor>
#include <QFont>

#include <gtest/gtest.h>

#include <cstring>

namespace {

const TextStyle kMonaco12{4, 0, 0, 12, {0, 0, 0}};
const TextStyle kMonaco12BoldRed{4, 0x05, 0, 12, {65535, 0, 0}};

struct Styled {
    Handle text = nullptr;
    Handle styles = nullptr;
    ~Styled()
    {
        DisposeHandle(text);
        DisposeHandle(styles);
    }
};

// Builds classic styled text from (bytes, style) pieces.
void Build(Styled& out, std::initializer_list<std::pair<std::string, TextStyle>> pieces)
{
    StyledTextStream stream;
    for (const auto& [bytes, style] : pieces)
        stream.Append(bytes, style);
    stream.Compact();
    out.text = stream.GetTextHandle();
    out.styles = stream.GetStylesHandle();
    // The stream owns what it made; take the handles from it.
    Handle text = NewHandle(GetHandleSize(out.text));
    std::memcpy(*text, *out.text, size_t(GetHandleSize(out.text)));
    Handle styles = NewHandle(GetHandleSize(out.styles));
    std::memcpy(*styles, *out.styles, size_t(GetHandleSize(out.styles)));
    out.text = text;
    out.styles = styles;
}

std::string Bytes(Handle handle)
{
    return std::string(*handle, size_t(GetHandleSize(handle)));
}

}  // namespace

TEST(StyledTextConversion, RoundTripKeepsTextAndStyles)
{
    Styled classic;
    Build(classic, {{"tell\r", kMonaco12}, {"end", kMonaco12BoldRed}});
    OffsetMap attToStyles{{7, 7}};
    OffsetMap stylesToAtt;
    const AttributedString attributed =
        ToAttributedString(&classic.text, &classic.styles, attToStyles, stylesToAtt, nullptr, 9999);
    EXPECT_EQ(attributed.string(), "tell\rend");
    ASSERT_EQ(attributed.runs().size(), 2u);
    const QVariantMap bold = attributed.runs()[1].attributes;
    EXPECT_TRUE(bold.value(NSFontAttributeName).value<QFont>().bold());
    EXPECT_EQ(bold.value(NSUnderlineStyleAttributeName).toInt(), 1);
    EXPECT_EQ(bold.value(NSForegroundColorAttributeName).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(attToStyles, (OffsetMap{{0, 0}}));  // single-byte text adds nothing
    EXPECT_EQ(stylesToAtt, (OffsetMap{{0, 0}}));

    Handle text = nullptr;
    Handle styles = nullptr;
    FromAttributedString(attributed, &text, &styles);
    EXPECT_EQ(Bytes(text), Bytes(classic.text));
    ASSERT_EQ(StyleRecords::UsableCount(styles), 2);
    const ScrpSTElement second = StyleRecords::Read(styles, 1);
    EXPECT_EQ(second.scrpStartChar, 5);
    EXPECT_EQ(second.scrpFont, 4);
    EXPECT_EQ(second.scrpFace, 0x05);
    EXPECT_EQ(second.scrpSize, 12);
    EXPECT_EQ(second.scrpColor.red, 65535);
    DisposeHandle(text);
    DisposeHandle(styles);
}

TEST(StyledTextConversion, MultiByteRunsFillBothOffsetMaps)
{
    if (!CarbonCore::IsTextEncodingAvailable(kTextEncodingMacJapanese))
        GTEST_SKIP() << "no Japanese converter";
    const TextStyle japanese{16384, 0, 0, 12, {0, 0, 0}};
    Styled classic;
    // 14 single-byte characters, then three two-byte characters ending at byte 20.
    Build(classic, {{"abcdefghijklmn", kMonaco12}, {"\x82\xa0\x82\xa2\x82\xa4", japanese}});
    OffsetMap attToStyles;
    OffsetMap stylesToAtt;
    const AttributedString attributed =
        ToAttributedString(&classic.text, &classic.styles, attToStyles, stylesToAtt, nullptr, 9999);
    EXPECT_EQ(attributed.length(), 17);
    EXPECT_EQ(attToStyles, (OffsetMap{{0, 0}, {17, 20}}));
    EXPECT_EQ(stylesToAtt, (OffsetMap{{0, 0}, {20, 17}}));
}

TEST(StyledTextConversion, SizesAreCappedAndTokensComeFromTheTable)
{
    // A table of two 18-byte entries with sizes 9 and 14; runs carry 10 + index as size,
    // and one run names an index beyond the table.
    Handle table = NewHandleClear(36);
    const UInt16 sizes[] = {9, 14};
    for (int i = 0; i < 2; ++i)
        CarbonCore::StoreBigEndian16(sizes[i], *table + i * 18 + 10);
    Styled classic;
    Build(classic, {{"a", {4, 0, 0, 10, {}}}, {"b", {4, 0, 0, 11, {}}}, {"c", {4, 0, 0, 12, {}}}});
    const AttributedString attributed = StyledTextToAttributedString(&classic.text, &classic.styles, table, 11);
    ASSERT_EQ(attributed.runs().size(), 3u);
    EXPECT_EQ(attributed.runs()[0].attributes.value(PellamTokenAttributeName), 0);
    EXPECT_EQ(attributed.runs()[0].attributes.value(NSFontAttributeName).value<QFont>().pointSize(), 9);
    EXPECT_EQ(attributed.runs()[1].attributes.value(PellamTokenAttributeName), 1);
    EXPECT_EQ(attributed.runs()[1].attributes.value(NSFontAttributeName).value<QFont>().pointSize(), 11);
    EXPECT_FALSE(attributed.runs()[2].attributes.contains(PellamTokenAttributeName));
    DisposeHandle(table);
}

TEST(StyledTextConversion, DamagedStylesAreRefused)
{
    Styled classic;
    Build(classic, {{"abc", kMonaco12}, {"def", kMonaco12BoldRed}});
    SInt32 beyond = 400;
    std::memcpy(*classic.styles + 2 + 20, &beyond, 4);
    try {
        StyledTextToAttributedString(&classic.text, &classic.styles, nullptr, 9999);
        FAIL() << "accepted a run beyond the text";
    } catch (long error) {
        EXPECT_EQ(error, paramErr);
    }
}

TEST(StyledTextConversion, EmptyTablesAndPlainDescriptors)
{
    Styled classic;
    classic.text = NewHandle(3);
    classic.styles = NewHandleClear(2);
    EXPECT_EQ(StyledTextToAttributedString(&classic.text, &classic.styles, nullptr, 9999).length(), 0);

    CAEDesc plain;
    plain.Set(typeChar, "hello", 5);
    OffsetMap attToStyles{{3, 4}};
    OffsetMap stylesToAtt;
    const AttributedString text = ConvertStyledTextDesc(&plain, attToStyles, stylesToAtt, nullptr, 9999);
    EXPECT_EQ(text.string(), "hello");
    EXPECT_TRUE(text.runs()[0].attributes.isEmpty());
    EXPECT_EQ(attToStyles, (OffsetMap{{0, 0}}));
}

TEST(StyledTextConversion, StyledTextDescriptor)
{
    Styled classic;
    Build(classic, {{"ab", kMonaco12}, {"cd", kMonaco12BoldRed}});
    CAEDesc record;
    record.MakeRecord();
    record.SetProperty(keyAEText, typeChar, *classic.text, GetHandleSize(classic.text));
    record.SetProperty(keyAEStyles, FOUR_CHAR_CODE("styl"), *classic.styles, GetHandleSize(classic.styles));
    CAEDesc styled;
    styled.Copy(&record);
    styled.descriptorType = typeStyledText;  // a styled-text record is a record of that type
    const AttributedString text = StyledDescToAttributedString(&styled, nullptr, 9999);
    EXPECT_EQ(text.string(), "abcd");
    EXPECT_EQ(text.runs().size(), 2u);
}

TEST(StyledTextConversion, FromAttributedStringEdgeCases)
{
    QFont monaco("Monaco");
    monaco.setPointSize(12);
    QVariantMap attributes{{NSFontAttributeName, monaco}};
    AttributedString lines("a\nb", attributes);
    // A paragraph style alone does not start a new run.
    lines.addAttribute(NSParagraphStyleAttributeName, kLineBreakByTruncatingTail, 2, 1);
    Handle text = nullptr;
    Handle styles = nullptr;
    FromAttributedString(lines, &text, &styles);
    EXPECT_EQ(Bytes(text), "a\rb");
    EXPECT_EQ(StyleRecords::UsableCount(styles), 1);
    EXPECT_EQ(StyleRecords::Read(styles, 0).scrpFont, 4);

    FromAttributedString(AttributedString(), &text, &styles);  // replaces (and frees) the old ones
    EXPECT_EQ(GetHandleSize(text), 0);
    EXPECT_EQ(styles, nullptr);
    DisposeHandle(text);
}

// Every family number comes back as itself and bold and italic hold in every family: the
// system font (0), a number sharing its face with another (1 and 3), a script's family
// (16384) and a number the platform has no face for.
TEST(StyledTextConversion, FamilyNumbersAndFacesComeBackAsThemselves)
{
    const TextStyle styles[] = {
        {0, 0x01, 0, 12, {}}, {1, 0x02, 0, 12, {}}, {3, 0x03, 0, 12, {}},
        {16384, 0x01, 0, 12, {}}, {999, 0x02, 0, 12, {}}, {4, 0, 0, 12, {}},
    };
    Styled classic;
    Build(classic, {{"a", styles[0]}, {"b", styles[1]}, {"c", styles[2]},
                    {"d", styles[3]}, {"e", styles[4]}, {"f", styles[5]}});
    const AttributedString attributed = StyledTextToAttributedString(&classic.text, &classic.styles, nullptr, 9999);
    ASSERT_EQ(attributed.runs().size(), std::size(styles));
    for (size_t i = 0; i < std::size(styles); ++i) {
        SCOPED_TRACE(styles[i].tsFont);
        const QFont font = attributed.runs()[i].attributes.value(NSFontAttributeName).value<QFont>();
        EXPECT_EQ(font.bold(), (styles[i].tsFace & 0x01) != 0);
        EXPECT_EQ(font.italic(), (styles[i].tsFace & 0x02) != 0);
    }

    Handle text = nullptr;
    Handle back = nullptr;
    FromAttributedString(attributed, &text, &back);
    ASSERT_EQ(StyleRecords::UsableCount(back), long(std::size(styles)));
    for (size_t i = 0; i < std::size(styles); ++i) {
        const ScrpSTElement record = StyleRecords::Read(back, long(i));
        EXPECT_EQ(record.scrpFont, styles[i].tsFont);
        EXPECT_EQ(record.scrpFace, styles[i].tsFace);
    }

    // A font the user chose in place of the run's own family is written as that family.
    AttributedString changed = attributed;
    QFont monaco("Monaco");
    monaco.setPointSize(12);
    changed.addAttribute(NSFontAttributeName, monaco, 1, 1);
    FromAttributedString(changed, &text, &back);
    EXPECT_EQ(StyleRecords::Read(back, 1).scrpFont, 4);
    DisposeHandle(text);
    DisposeHandle(back);
}

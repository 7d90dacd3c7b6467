// The formatting pane's own codec of classic style records and its factory table, compiled
// into the test from the pane's source.

#include "FormatStyles.h"

#include <cstring>

#include <gtest/gtest.h>

using namespace AppleScriptSettings;

namespace {

UInt16 At16(const UInt8* record, int offset)
{
    return UInt16(record[offset] << 8 | record[offset + 1]);
}

TEST(FormatStyleRecords, WriteOnlyTheFieldsOfTheRecordAndReadBack)
{
    UInt8 record[kStyleRecordSize];
    std::memset(record, 0xEE, sizeof record);
    FormatEntry entry;
    entry.font = QFont(QStringLiteral("Courier"));
    entry.font.setPointSizeF(14.7);
    entry.font.setBold(true);
    entry.font.setUnderline(true);  // no style bit of the record
    entry.color = QColor::fromRgbF(1.0f, 0.0f, 0.0f);
    WriteStyleRecord(entry, record);
    EXPECT_EQ(At16(record, 0), 0);       // run count
    EXPECT_GT(At16(record, 2), 0);       // line height
    EXPECT_EQ(At16(record, 6), 22);      // Courier's family number
    EXPECT_EQ(record[8], 1);             // bold alone
    EXPECT_EQ(record[9], 0xEE);          // the filler is left as the component gave it
    EXPECT_EQ(At16(record, 10), 14);     // the point size, truncated
    EXPECT_EQ(At16(record, 12), 65535);
    EXPECT_EQ(At16(record, 14), 0);
    EXPECT_EQ(At16(record, 16), 0);

    record[8] = 0xFF;  // bits beyond bold and italic are ignored
    const FormatEntry back = ReadStyleRecord(record);
    EXPECT_EQ(back.font.family(), "Courier");
    EXPECT_TRUE(back.font.bold());
    EXPECT_TRUE(back.font.italic());
    EXPECT_FALSE(back.font.underline());
    EXPECT_EQ(back.size, 14);
    EXPECT_EQ(back.color, QColor(Qt::red));
}

TEST(FormatFactoryTable, FollowsTheSystemEncodingAndTheNumberOfStyles)
{
    const struct {
        const char* label;
        TextEncoding encoding;
        int count;
        const char* monospaced;
        const char* proportional;
    } cases[] = {
        {"Mac OS Roman, eight styles", 0, 8, "Courier", "Verdana"},
        {"Mac Japanese", 1, 8, "Osaka-Mono", "Osaka"},
        {"three styles", 0, 3, "Courier", "Verdana"},
        {"ten styles", 0, 10, "Courier", "Verdana"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QList<FormatEntry> entries;
        for (int i = 0; i < c.count; ++i)
            entries.append({QStringLiteral("style %1").arg(i), QFont(QStringLiteral("Menlo")), 9, QColor(Qt::cyan)});
        ApplyFactoryTable(entries, c.encoding);
        ASSERT_EQ(entries.size(), c.count);
        EXPECT_EQ(entries[0].name, "style 0");
        EXPECT_EQ(entries[0].font.family(), c.monospaced);
        EXPECT_EQ(entries[1].font.family(), c.proportional);
        EXPECT_EQ(entries[2].color, QColor(Qt::blue));
        EXPECT_EQ(entries[2].size, 12);
        if (c.count > 8) {
            EXPECT_EQ(entries[8].font.family(), "Menlo");  // beyond the table: untouched
            EXPECT_EQ(entries[8].size, 9);
        }
    }
}

}  // namespace

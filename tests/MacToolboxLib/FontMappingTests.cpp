// Classic font family numbers mapped to fonts.

#include "MacToolboxLib/FontMapping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(QDFontToNSFont, MapsClassicFamiliesWithStyleAndSize)
{
    const QFont monaco = QDFontToNSFont(4, 0x01, 13);
    EXPECT_EQ(monaco.family(), QStringLiteral("Monaco"));
    EXPECT_EQ(monaco.styleHint(), QFont::TypeWriter);
    EXPECT_EQ(monaco.pointSize(), 13);
    EXPECT_TRUE(monaco.bold());
    EXPECT_FALSE(monaco.italic());

    const QFont times = QDFontToNSFont(20, 0x02, 9);
    EXPECT_EQ(times.family(), QStringLiteral("Times"));
    EXPECT_TRUE(times.italic());
}

TEST(QDFontToNSFont, UnknownFamilyLogsAndGivesTheSystemFont)
{
    testing::internal::CaptureStderr();
    const QFont unknown = QDFontToNSFont(31000, 0, 15);
    const QFont system = QDFontToNSFont(0, 0, 15);
    const std::string logged = testing::internal::GetCapturedStderr();

    EXPECT_EQ(unknown.pointSize(), 15);
    EXPECT_EQ(unknown.family(), system.family());
    EXPECT_THAT(logged, testing::HasSubstr("QDFontToNSFont: cannot map QD font family 31000 to "
                                           "NSFont, using system font"));
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1);
}

}  // namespace

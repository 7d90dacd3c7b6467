/*
 * Checks the system version query, the tick counter and the keyboard modifier query. The modifier
 * source is process-wide state, so its fixture removes it after each test.
 */
#include "CarbonCore/Gestalt.h"
#include "CarbonCore/KeyModifiers.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/Timing.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

TEST(Gestalt, ReportsASystemOfAtLeastTenFive)
{
    SInt32 version = 0, major = 0, minor = 0, bugFix = 0;
    ASSERT_EQ(Gestalt(gestaltSystemVersion, &version), noErr);
    // The packed version holds decimal digits in hex places: 10.5.0 gives 1 << 12, 0 << 8 and 5 <<
    // 4, which is 0x1050.
    EXPECT_GE(version, 0x1050);
    ASSERT_EQ(Gestalt(gestaltSystemVersionMajor, &major), noErr);
    ASSERT_EQ(Gestalt(gestaltSystemVersionMinor, &minor), noErr);
    ASSERT_EQ(Gestalt(gestaltSystemVersionBugFix, &bugFix), noErr);
    // The parts agree with the packed form.
    EXPECT_EQ(version, ((major / 10) << 12) | ((major % 10) << 8) | (minor << 4) | bugFix);
}

TEST(Gestalt, UnknownSelectorFailsAndLeavesTheResponse)
{
    SInt32 response = 1234;
    EXPECT_EQ(Gestalt(FOUR_CHAR_CODE("zzzz"), &response), gestaltUndefSelectorErr);
    EXPECT_EQ(response, 1234);
    EXPECT_EQ(Gestalt(gestaltSystemVersion, nullptr), paramErr);
}

TEST(Timing, TickCountAdvancesSixtyPerSecond)
{
    // Unsigned 32-bit subtraction gives the right difference even if the counter wraps between the
    // two readings.
    const UInt32 before = TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // At least 6 ticks pass; the count is cut to whole ticks at both ends.
    EXPECT_GE(UInt32(TickCount() - before), 5u);
}

class KeyModifiers : public ::testing::Test {
protected:
    // The installed lambda refers to a local of the test body, so it must not outlive the test,
    // even one that ends early.
    void TearDown() override { CarbonCore::SetKeyModifierSource({}); }
};

TEST_F(KeyModifiers, NoKeysAreDownWithoutASource)
{
    EXPECT_EQ(GetCurrentKeyModifiers(), 0u);
}

TEST_F(KeyModifiers, AnswerComesFromTheInstalledSourceUntilItIsRemoved)
{
    UInt32 held = cmdKey | shiftKey;
    // Captured by reference, so the later change to held shows that the source is asked again at
    // each call.
    CarbonCore::SetKeyModifierSource([&held] { return held; });
    EXPECT_EQ(GetCurrentKeyModifiers(), UInt32(cmdKey | shiftKey));
    held = optionKey;
    EXPECT_EQ(GetCurrentKeyModifiers(), UInt32(optionKey));
    CarbonCore::SetKeyModifierSource({});
    EXPECT_EQ(GetCurrentKeyModifiers(), 0u);
}

// The system-version tests: thresholds, the version that supports metal windows, and a query
// that fails.

#include "CocoaAdditions/QVXSystemVersion.h"

#include <gtest/gtest.h>

using namespace QVX;

namespace {

// Answers the version from the query source for as long as the test lasts.
struct VersionSource {
    explicit VersionSource(std::int32_t version)
    {
        SetSystemVersionSource([version](std::int32_t& out) {
            out = version;
            return true;
        });
    }
    ~VersionSource() { SetSystemVersionSource({}); }
};

}  // namespace

TEST(SystemVersion, Thresholds)
{
    {
        VersionSource source(0x1040);
        EXPECT_EQ(GetMacOSVersion(), 0x1040);
        EXPECT_TRUE(IsMacOS10_4OrGreater());
        EXPECT_FALSE(IsMacOS10_5OrGreater());
    }
    {
        VersionSource source(0x1039);
        EXPECT_TRUE(IsMacOS10_3OrGreater());
        EXPECT_FALSE(IsMacOS10_4OrGreater());
    }
    {
        VersionSource source(0x104F);
        EXPECT_FALSE(IsMacOS10_5OrGreater());
    }
    {
        VersionSource source(0x1050);
        EXPECT_TRUE(IsMacOS10_5OrGreater());
        EXPECT_FALSE(IsMacOS10_6OrGreater());
    }
}

TEST(SystemVersion, MetalFromTenPointTwo)
{
    {
        VersionSource source(0x1020);
        EXPECT_TRUE(MetalIsSupported());
    }
    {
        VersionSource source(0x1019);
        EXPECT_FALSE(MetalIsSupported());
        EXPECT_TRUE(IsMacOS10_1OrGreater());
    }
}

TEST(SystemVersion, FailedQueryAnswersFalseAndAsksAgain)
{
    int queries = 0;
    bool succeed = false;
    SetSystemVersionSource([&](std::int32_t& out) {
        ++queries;
        out = 0x1060;
        return succeed;
    });
    EXPECT_FALSE(IsMacOS10_0OrGreater());
    EXPECT_FALSE(IsMacOS10_6OrGreater());
    EXPECT_EQ(queries, 2);

    succeed = true;
    EXPECT_TRUE(IsMacOS10_6OrGreater());
    EXPECT_TRUE(IsMacOS10_5OrGreater());
    EXPECT_EQ(queries, 3);   // kept once answered
    SetSystemVersionSource({});

    // The platform's own answer takes every newer branch.
    EXPECT_TRUE(IsMacOS10_5OrGreater());
}

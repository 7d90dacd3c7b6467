// A caught failure is reported with what failed and why; TryOr gives the fallback in its place.

#include "CarbonCore/TryOr.h"
#include "Foundation/CaughtFailure.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

std::string LoggedFor(void (*thrower)())
{
    testing::internal::CaptureStderr();
    try {
        thrower();
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The window's state was not saved"));
    }
    return testing::internal::GetCapturedStderr();
}

TEST(CaughtFailure, LogsWhatFailedWithTheFailure)
{
    struct Case {
        void (*thrower)();
        const char* failure;
    };
    const Case cases[] = {
        {[] { throw long(-43); }, "The window's state was not saved: error -43\n"},
        {[] { throw std::runtime_error("disk full"); }, "The window's state was not saved: disk full\n"},
        {[] { throw 3.5; }, "The window's state was not saved: an exception of unknown kind\n"},
    };
    for (const Case& c : cases) {
        const std::string logged = LoggedFor(c.thrower);
        EXPECT_TRUE(logged.ends_with(c.failure)) << logged;
    }
}

TEST(CaughtFailure, TryOrGivesTheResultOrTheFallback)
{
    EXPECT_EQ(TryOr(QStringLiteral("fallback"), [] { return QStringLiteral("name"); }), QStringLiteral("name"));
    EXPECT_EQ(TryOr(QStringLiteral("fallback"), []() -> QString { throw long(-43); }), QStringLiteral("fallback"));
    EXPECT_EQ(TryOr(0, []() -> int { throw std::bad_alloc(); }), 0);
}

}  // namespace

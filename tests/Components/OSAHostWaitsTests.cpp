// Component locks kept through host procedures: which registrations an announced wait lets
// go, in what order, and that each is let go once.

#include "OSA/OSAHostWaits.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A lock a registration stands for: whether the thread still holds it, and the log of the
// registrations that let it go.
struct FakeLock {
    std::string name;
    bool held = true;
    std::vector<std::string>* log = nullptr;
};

bool LetGo(void* context)
{
    auto& lock = *static_cast<FakeLock*>(context);
    if (!lock.held)
        return false;
    lock.held = false;
    lock.log->push_back(lock.name);
    return true;
}

TEST(OSAHostWaitsTest, OnlyThreadsThatAnnounceTheirWaitsRegister)
{
    std::vector<std::string> log;
    FakeLock lock{"x", true, &log};
    {
        OSAHeldForHostCall unannounced(&LetGo, &lock);
        EXPECT_FALSE(unannounced.registered());
        OSAHostWillWait();
        EXPECT_TRUE(lock.held);
    }
    const OSAAnnouncedHostWaits announcing;
    OSAHeldForHostCall held(&LetGo, &lock);
    EXPECT_TRUE(held.registered());
    // Another thread's wait is its own: this thread's registration stays.
    std::thread([] { OSAHostWillWait(); }).join();
    EXPECT_TRUE(lock.held);
    OSAHostWillWait();
    EXPECT_FALSE(lock.held);
    EXPECT_EQ(log, std::vector<std::string>{"x"});
}

TEST(OSAHostWaitsTest, AnnouncementsLetGoInnermostFirstAndEachOnce)
{
    std::vector<std::string> log;
    const OSAAnnouncedHostWaits announcing;
    FakeLock outer{"outer", true, &log}, inner{"inner", true, &log};
    OSAHeldForHostCall outerHeld(&LetGo, &outer);
    {
        OSAHeldForHostCall innerHeld(&LetGo, &inner);
        OSAHostWillWait();
        EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer"}));
        // Taken back meanwhile (as the inner call's end does): a second wait in the same call
        // does not ask the registrations that already let go.
        outer.held = inner.held = true;
        OSAHostWillWait();
        EXPECT_EQ(log.size(), 2u);
    }
    // The inner registration has ended: later waits reach only the outer one, which let go.
    OSAHostWillWait();
    EXPECT_EQ(log.size(), 2u);
}

TEST(OSAHostWaitsTest, ARegistrationThatHadNothingToLetGoIsAskedAgain)
{
    // The same lock registered twice on one thread: the inner registration takes every level,
    // the outer finds nothing held; once the inner call has ended and taken the lock back, a
    // later wait in the outer call lets it go through the outer registration.
    std::vector<std::string> log;
    const OSAAnnouncedHostWaits announcing;
    FakeLock lock{"x", true, &log};
    OSAHeldForHostCall outerHeld(&LetGo, &lock);
    {
        OSAHeldForHostCall innerHeld(&LetGo, &lock);
        OSAHostWillWait();
        EXPECT_EQ(log.size(), 1u);
    }
    lock.held = true;
    OSAHostWillWait();
    EXPECT_FALSE(lock.held);
    EXPECT_EQ(log.size(), 2u);
}

}  // namespace

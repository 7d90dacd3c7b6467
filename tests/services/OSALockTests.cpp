// The scripting lock: sides, re-entrancy, shares of side 2 and the hand-over.

#include "services/OSALock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

// Reads who holds the lock at this instant: 0 for nobody, 1 for the main thread, 2 for background
// threads, however many share it.
int Condition()
{
    return GetOSALock()->condition();
}

// Polls without a time limit, so the awaited state must be certain to come.
void WaitUntil(const std::function<bool()>& test)
{
    while (!test())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TEST(OSALock, MainThreadIsReentrantBySide)
{
    // The lock is shared by the whole process; a hold left over from an earlier test would spoil
    // every count below.
    ASSERT_EQ(Condition(), 0);
    // The answer tells whether this call took the hold, and it must be given back to
    // ReleaseOSALock. The nested call gets false, so its release changes nothing and the outer
    // hold stays.
    const bool outer = AcquireOSALock();
    EXPECT_TRUE(outer);
    EXPECT_EQ(Condition(), 1);
    {
        const bool inner = AcquireOSALock();
        EXPECT_FALSE(inner);
        ReleaseOSALock(inner);
        EXPECT_EQ(Condition(), 1);
    }
    ReleaseOSALock(outer);
    EXPECT_EQ(Condition(), 0);
}

TEST(OSALock, SuspendOfFreeLockHandsOverNothing)
{
    // The result says what was handed over and goes to ResumeOSALock later. With 0 there is
    // nothing to take back, so the lock stays free.
    EXPECT_EQ(SuspendOSALock(), 0);
    ResumeOSALock(0);
    EXPECT_EQ(Condition(), 0);
}

TEST(OSALock, LastBackgroundShareFreesTheLock)
{
    std::promise<void> firstHolds, secondHolds, firstReleased, done;
    auto first = std::async(std::launch::async, [&] {
        SOSAThreadLocker locker;
        EXPECT_FALSE(AcquireOSALock());  // nested on one thread takes no second share
        firstHolds.set_value();
        // Keeps the first share until the second thread has joined; otherwise the lock could
        // become free in between and the test would not show two shares.
        secondHolds.get_future().wait();
    });
    firstHolds.get_future().wait();
    auto second = std::async(std::launch::async, [&] {
        SOSAThreadLocker locker;  // joins side 2 at once
        secondHolds.set_value();
        firstReleased.get_future().wait();
        EXPECT_EQ(Condition(), 2);  // the first thread's release left our share alone
    });
    // Returns only after the first thread's locker is destroyed, so the 2 read next is due to the
    // second thread alone.
    first.get();
    EXPECT_EQ(Condition(), 2);
    firstReleased.set_value();
    second.get();
    EXPECT_EQ(Condition(), 0);
}

TEST(OSALock, MainThreadNeverOverlapsBackgroundHolders)
{
    // The count rises after the lock is taken and falls before it is released, so a value other
    // than 0 means that a background thread is inside its hold.
    std::atomic<int> backgroundInside{0};
    std::atomic<bool> overlap{false};
    std::atomic<bool> stop{false};
    auto script = [&] {
        while (!stop) {
            {
                // The inner scope ends the hold before the pause below, which gives the main
                // thread a chance to enter.
                SOSAThreadLocker locker;
                ++backgroundInside;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                --backgroundInside;
            }
            // Between statements, as a script's active procedure does.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    };
    std::thread a(script), b(script);
    for (int i = 0; i < 200; ++i) {
        SOSAThreadLocker locker;
        if (backgroundInside != 0)
            overlap = true;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        // Checked again after the sleep, to catch a thread that came in during the main thread's
        // hold and not just at its start.
        if (backgroundInside != 0)
            overlap = true;
    }
    stop = true;
    // Both threads must be joined before the locals they use go away and before the lock can be
    // expected free.
    a.join();
    b.join();
    EXPECT_FALSE(overlap);
    EXPECT_EQ(Condition(), 0);
}

TEST(OSALock, SuspendHandsTheLockToAWaitingScript)
{
    // Taken before the thread starts, so the script is sure to find side 1 held.
    const bool taken = AcquireOSALock();
    ASSERT_TRUE(taken);
    std::atomic<bool> scriptRan{false};
    std::atomic<bool> waiting{false};
    auto script = std::async(std::launch::async, [&] {
        waiting = true;
        SOSAThreadLocker locker;  // waits while the main thread holds side 1
        scriptRan = true;
    });
    WaitUntil([&] { return waiting.load(); });
    // The flag is set just before the script asks for the lock, so it doesn't prove that the
    // script is blocked yet. The pause gives it time to get there.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(scriptRan);
    {
        SOSALockHandOver handOver;  // e.g. waiting for a reply
        // Must be inside the hand-over: waiting for the script while still holding side 1 would
        // block both threads for good.
        script.get();
        EXPECT_TRUE(scriptRan);
    }
    EXPECT_EQ(Condition(), 1);
    ReleaseOSALock(taken);
    EXPECT_EQ(Condition(), 0);
}

TEST(OSALock, BackgroundHandOverLetsTheMainThreadIn)
{
    std::promise<void> scriptSuspended, mainDone;
    auto script = std::async(std::launch::async, [&] {
        SOSAThreadLocker locker;
        EXPECT_EQ(Condition(), 2);
        {
            SOSALockHandOver handOver;  // e.g. a pause in the debugger
            // Signalled after the hand-over, so the main thread asks for a lock that is already
            // free. The script then stays suspended until mainDone.
            scriptSuspended.set_value();
            mainDone.get_future().wait();
        }
        EXPECT_EQ(Condition(), 2);
    });
    scriptSuspended.get_future().wait();
    {
        // The scope releases side 1 before the script is told to go on and joined. The script's
        // hand-over has to take side 2 back, which it can't do while the main thread holds the
        // lock.
        SOSAThreadLocker locker;
        EXPECT_EQ(Condition(), 1);
    }
    mainDone.set_value();
    script.get();
    EXPECT_EQ(Condition(), 0);
}

TEST(OSALock, ExceptionInsideHandOverRestoresTheHold)
{
    const bool taken = AcquireOSALock();
    try {
        // Unwinding destroys the hand-over, which takes side 1 back, so the release after the
        // catch still matches the hold taken above.
        SOSALockHandOver handOver;
        EXPECT_EQ(Condition(), 0);
        throw std::runtime_error("fails while handed over");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Condition(), 1);
    ReleaseOSALock(taken);
    EXPECT_EQ(Condition(), 0);
}

TEST(OSALock, SuspendOnTheOtherSideHandsOverNothing)
{
    std::promise<void> holds, checked;
    auto script = std::async(std::launch::async, [&] {
        SOSAThreadLocker locker;
        holds.set_value();
        checked.get_future().wait();
    });
    holds.get_future().wait();
    // Suspending concerns the calling thread's own hold, so the script's share of side 2 is
    // untouched.
    EXPECT_EQ(SuspendOSALock(), 0);  // the main thread holds nothing to hand over
    EXPECT_EQ(Condition(), 2);
    checked.set_value();
    script.get();
    EXPECT_EQ(Condition(), 0);
}

// Two scripts that keep side 2 and hand it over only for an instant between statements, as
// their active procedures do: the main thread waiting for the lock still gets its turn while
// they run, rather than when they end.
TEST(OSALock, WaitingMainThreadGetsInBetweenTheStatementsOfRunningScripts)
{
    std::atomic<bool> mainIn{false}, gaveUp{false};
    std::atomic<int> running{0};
    auto script = [&] {
        SOSAThreadLocker locker;
        ++running;
        // A limit that turns starvation into a failure: the scripts leave, the main thread gets in
        // at last, and gaveUp reports it instead of the test hanging.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!mainIn) {
            if (std::chrono::steady_clock::now() > giveUp) {
                gaveUp = true;
                break;
            }
            // A statement, then the hand-over between statements.
            const auto statement = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
            // Spins instead of sleeping, so the script stays busy while it keeps its share.
            while (std::chrono::steady_clock::now() < statement) {
            }
            SOSALockHandOver handOver;
            std::this_thread::yield();
        }
    };
    std::thread a(script), b(script);
    // Waits until both scripts have their share, so the main thread asks when neither is out of
    // the lock by chance. Side 2 is free only once both shares are handed over.
    WaitUntil([&] { return running.load() == 2; });
    {
        SOSAThreadLocker locker;
        EXPECT_EQ(Condition(), 1);
        // Set while side 1 is held; each script sees it after taking its share back and leaves its
        // loop.
        mainIn = true;
    }
    a.join();
    b.join();
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(Condition(), 0);
}

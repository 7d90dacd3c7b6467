#include "Foundation/MainThread.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Foundation;
using namespace std::chrono_literals;

namespace {

class MainThreadTest : public testing::Test {
protected:
    void SetUp() override { SetMainThread(); }

    // Runs the event loop until `done` holds; false if it never does.
    template <typename Predicate>
    static bool PumpUntil(Predicate done)
    {
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
};

}  // namespace

TEST_F(MainThreadTest, KnowsTheMainThread)
{
    EXPECT_TRUE(IsMainThread());
    bool workerIsMain = true;
    std::thread([&] { workerIsMain = IsMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);
}

TEST_F(MainThreadTest, WorkerWaitsUntilWorkRanOnMainThread)
{
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> sawResult{false};
    std::atomic<bool> finished{false};
    int result = 0;  // written on the main thread, read by the worker after the wait
    std::thread worker([&] {
        PerformOnMainThread([&] {
            ranOnMain = IsMainThread();
            result = 42;
        }, true);
        sawResult = result == 42;
        finished = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(sawResult);
}

TEST_F(MainThreadTest, WorkerWithoutWaitingQueuesWork)
{
    std::atomic<int> runs{0};
    std::atomic<bool> ranOnMain{false};
    std::thread([&] {
        PerformOnMainThread([&] {
            ranOnMain = IsMainThread();
            ++runs;
        }, false);
    }).join();  // returns without the main thread's help
    EXPECT_TRUE(PumpUntil([&] { return runs.load() > 0; }));
    EXPECT_TRUE(ranOnMain);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

TEST_F(MainThreadTest, OnMainThreadRunsAtOnceOnlyWhenWaiting)
{
    int runs = 0;
    PerformOnMainThread([&] { ++runs; }, true);
    EXPECT_EQ(runs, 1);
    PerformOnMainThread([&] { ++runs; }, false);
    EXPECT_EQ(runs, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}

TEST_F(MainThreadTest, WaitingWorkerGetsTheException)
{
    std::atomic<bool> caught{false};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        try {
            PerformOnMainThread([] { throw std::runtime_error("failed"); }, true);
        } catch (const std::runtime_error&) {
            caught = true;
        }
        finished = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(caught);
}

// Work the main thread picks up at once (the loop turns without pause) or late (the loop
// sleeps between turns), quick or slow, ends the wait only once it ran: each result and the
// failure thrown last are seen by the waiting thread.
TEST_F(MainThreadTest, WaitEndsOnlyAfterTheWorkRanWhetherPickedUpAtOnceOrLate)
{
    for (const bool pause : {false, true}) {
        SCOPED_TRACE(pause ? "late" : "at once");
        constexpr int kCalls = 200;
        std::atomic<int> seen{0};
        std::atomic<bool> caught{false};
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            for (int i = 1; i <= kCalls; ++i) {
                std::vector<int> result;  // filled on the main thread, read here after the wait
                // Some pieces of work outlast the time a waiting thread keeps its processor.
                PerformOnMainThread([&result, i] {
                    if (i % 4 == 0)
                        std::this_thread::sleep_for(300us);
                    result.assign(size_t(i), i);
                }, true);
                if (result.size() == size_t(i) && result.back() == i)
                    ++seen;
            }
            try {
                PerformOnMainThread([] { throw std::runtime_error("failed"); }, true);
            } catch (const std::runtime_error&) {
                caught = true;
            }
            finished = true;
        });
        const auto giveUp = std::chrono::steady_clock::now() + 20s;
        while (!finished && std::chrono::steady_clock::now() < giveUp) {
            QCoreApplication::processEvents();
            if (pause)
                std::this_thread::sleep_for(1ms);
        }
        worker.join();
        EXPECT_EQ(seen, kCalls);
        EXPECT_TRUE(caught);
    }
}

// Work that runs an event loop of its own (a modal alert) does not hold back the work handed
// over before it came: the loop goes on with that first, so later work never overtakes it.
TEST_F(MainThreadTest, WorkRunsInTheOrderHandedOverEvenWhenOneRunsAnEventLoop)
{
    std::vector<char> order;  // written on the main thread only
    bool lastRan = false;
    std::thread([&] {
        PerformOnMainThread([&] {
            order.push_back('A');
            std::thread([&] {
                PerformOnMainThread([&] {
                    order.push_back('C');
                    lastRan = true;
                }, false);
            }).join();
            PumpUntil([&] { return lastRan; });
        }, false);
        PerformOnMainThread([&] { order.push_back('B'); }, false);
    }).join();
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(std::string(order.begin(), order.end()), "ABC");
}

// Work that keeps handing more work over does not keep the main thread from its other events.
TEST_F(MainThreadTest, WorkThatKeepsHandingWorkOverLeavesRoomForOtherEvents)
{
    int chain = 0;
    int chainWhenOtherEventRan = -1;
    std::function<void()> link = [&] {
        if (++chain < 100)
            PerformOnMainThread(link, false);
    };
    std::thread([&] { PerformOnMainThread(link, false); }).join();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { chainWhenOtherEventRan = chain; },
                              Qt::QueuedConnection);
    ASSERT_TRUE(PumpUntil([&] { return chain == 100 && chainWhenOtherEventRan >= 0; }));
    EXPECT_LT(chainWhenOtherEventRan, 100);
}

// Stopping a thread that waits for the main thread, from the main thread, must not deadlock:
// the main thread runs the handed-over work meanwhile, but no other event of its loop.
TEST_F(MainThreadTest, CallServingMainThreadRunsHandedOverWorkWhileItWaits)
{
    std::thread::id ranOn;
    bool otherEventRan = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { otherEventRan = true; }, Qt::QueuedConnection);
    CallServingMainThread([&] {
        std::thread worker([&] {
            for (int i = 0; i < 3; ++i)
                PerformOnMainThread([&] { ranOn = std::this_thread::get_id(); }, true);
        });
        worker.join();
    });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(otherEventRan);
    QCoreApplication::processEvents();
    EXPECT_TRUE(otherEventRan);

    EXPECT_THROW(CallServingMainThread([] { throw std::runtime_error("failed"); }), std::runtime_error);
    // Off the main thread the call is simply made there.
    std::thread::id madeOn;
    std::thread worker([&] { CallServingMainThread([&] { madeOn = std::this_thread::get_id(); }); });
    const std::thread::id workerId = worker.get_id();
    worker.join();
    EXPECT_EQ(madeOn, workerId);
}

namespace {

// Whether the caller holds a lock of its own; the hand-over guard gives it up for its lifetime.
std::atomic<bool> gCallerHoldsLock{false};
struct TestLockHandOver {
    TestLockHandOver() { gCallerHoldsLock = false; }
    ~TestLockHandOver() { gCallerHoldsLock = true; }
};

// Records the thread it ends on.
struct EndsOn {
    std::thread::id* thread;
    ~EndsOn() { *thread = std::this_thread::get_id(); }
};

}  // namespace

// A worker hands its lock over while the main thread runs its work and has it back after; on
// the main thread the work runs at once and the lock stays where it is.
TEST_F(MainThreadTest, WaitHandingOverGivesTheLockUpOnlyWhileTheMainThreadRunsTheWork)
{
    std::atomic<bool> heldDuringWork{true};
    std::atomic<bool> heldAfter{false};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        gCallerHoldsLock = true;
        PerformOnMainThreadHandingOver<TestLockHandOver>([&] { heldDuringWork = gCallerHoldsLock.load(); });
        heldAfter = gCallerHoldsLock.load();
        finished = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_FALSE(heldDuringWork);
    EXPECT_TRUE(heldAfter);

    bool heldWhileRunning = false;
    PerformOnMainThreadHandingOver<TestLockHandOver>([&] { heldWhileRunning = gCallerHoldsLock.load(); });
    EXPECT_TRUE(heldWhileRunning);
}

// What the work holds ends on the main thread, also when the caller waited for it and so
// lets go of the call after the main thread has.
TEST_F(MainThreadTest, WorkEndsOnTheMainThreadWhetherWaitedForOrNot)
{
    for (const bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "waited for" : "not waited for");
        std::thread::id endedOn;
        std::atomic<bool> ran{false};
        std::thread worker([&] {
            std::shared_ptr<EndsOn> held(new EndsOn{&endedOn});
            PerformOnMainThread([held = std::move(held), &ran] { ran = true; }, wait);
        });
        EXPECT_TRUE(PumpUntil([&] { return ran.load(); }));
        worker.join();
        EXPECT_EQ(endedOn, std::this_thread::get_id());
    }
}

#include "Foundation/MainThread.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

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

#include "Foundation/ConditionLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace Foundation;
using namespace std::chrono_literals;

TEST(ConditionLockTest, HandsOverBetweenThreadsByCondition)
{
    // 1 = the worker's turn, 2 = the main thread's turn.
    ConditionLock lock(0);
    std::vector<int> order;
    std::thread worker([&] {
        for (int round = 0; round < 5; ++round) {
            lock.lockWhenCondition(1);
            order.push_back(round * 2);
            lock.unlockWithCondition(2);
        }
    });
    lock.lock();
    lock.unlockWithCondition(1);
    for (int round = 0; round < 5; ++round) {
        lock.lockWhenCondition(2);
        order.push_back(round * 2 + 1);
        lock.unlockWithCondition(1);
    }
    worker.join();
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(lock.condition(), 1);
}

TEST(ConditionLockTest, TryFormsFailWhileHeldOrOnOtherCondition)
{
    ConditionLock lock(3);
    EXPECT_FALSE(lock.tryLockWhenCondition(4));
    ASSERT_TRUE(lock.tryLockWhenCondition(3));

    bool tookWhileHeld = true;
    std::thread([&] { tookWhileHeld = lock.tryLock(); }).join();
    EXPECT_FALSE(tookWhileHeld);
    EXPECT_FALSE(lock.tryLock());  // not recursive either

    lock.unlock();
    EXPECT_EQ(lock.condition(), 3);
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
    lock.unlock();  // not held: ignored
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
}

TEST(ConditionLockTest, AnotherThreadMayReleaseTheHold)
{
    ConditionLock lock(0);
    lock.lock();
    std::thread([&] { lock.unlockWithCondition(1); }).join();
    EXPECT_EQ(lock.condition(), 1);
    EXPECT_TRUE(lock.tryLockWhenCondition(1));
    lock.unlockWithCondition(0);
}

TEST(ConditionLockTest, TimedFormsGiveUpAtTheDeadline)
{
    ConditionLock lock(0);
    const auto soon = [] { return ConditionLock::Clock::now() + 20ms; };

    EXPECT_FALSE(lock.lockWhenCondition(1, soon()));
    EXPECT_TRUE(lock.lockBeforeDate(soon()));
    bool took = true;
    std::thread([&] { took = lock.lockBeforeDate(ConditionLock::Clock::now() + 20ms); }).join();
    EXPECT_FALSE(took);
    lock.unlockWithCondition(1);

    EXPECT_TRUE(lock.lockWhenCondition(1, ConditionLock::Clock::time_point::max()));
    lock.unlock();

    // A waiter with a deadline is woken by the release it waits for.
    lock.lock();
    std::thread releaser([&] {
        std::this_thread::sleep_for(5ms);
        lock.unlockWithCondition(2);
    });
    EXPECT_TRUE(lock.lockWhenCondition(2, ConditionLock::Clock::now() + 60s));
    releaser.join();
    lock.unlock();
}

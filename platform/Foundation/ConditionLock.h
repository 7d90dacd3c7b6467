#pragma once
// A lock that carries an integer condition: a thread can wait until the lock is free and the
// condition has a given value, and set a new condition as it gives the lock back. Threads use
// it as a hand-over signal ("work pending", "reply arrived", "whose side holds the scripting
// lock").
//
// The hold is not tied to a thread: whoever holds the lock may hand it to another thread, which
// then unlocks it. Unlocking a lock nobody holds changes nothing.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Foundation {

class ConditionLock {
public:
    using Clock = std::chrono::steady_clock;

    explicit ConditionLock(int condition = 0);
    ConditionLock(const ConditionLock&) = delete;
    ConditionLock& operator=(const ConditionLock&) = delete;

    // Waits without a limit until the lock is free, then takes it (any condition).
    void lock();
    // Takes the lock if it is free now.
    bool tryLock();
    // Waits until the lock is free or the deadline passes; true when it took the lock.
    // Clock::time_point::max() waits without a limit.
    bool lockBeforeDate(Clock::time_point deadline);

    // The same, but only when the condition also equals `condition`.
    void lockWhenCondition(int condition);
    bool tryLockWhenCondition(int condition);
    bool lockWhenCondition(int condition, Clock::time_point deadline);

    // Gives the lock back, keeping or setting the condition, and wakes every waiter.
    void unlock();
    void unlockWithCondition(int condition);

    // The current condition, read without waiting for the lock.
    int condition() const;

private:
    bool waitAndTake(std::unique_lock<std::mutex>& guard, bool anyCondition, int condition,
                     Clock::time_point deadline);
    void release(bool setCondition, int condition);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_condition;
    bool m_locked = false;
};

}  // namespace Foundation

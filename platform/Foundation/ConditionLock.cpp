/*
 * Keeps "held" as a flag beside the condition, both guarded by a mutex that is owned just for
 * moments, so the hold itself belongs to no thread. The taking forms differ only in what they pass
 * to waitAndTake, and both unlock forms end in release, which wakes the waiters to check again.
 */
#include "Foundation/ConditionLock.h"

#include <QtGlobal>

namespace Foundation {

ConditionLock::ConditionLock(int condition) : m_condition(condition) {}

bool ConditionLock::waitAndTake(std::unique_lock<std::mutex>& guard, bool anyCondition, int condition,
                                Clock::time_point deadline)
{
    auto ready = [&] { return !m_locked && (anyCondition || m_condition == condition); };
    // Readiness is tested before the deadline, so a free lock is taken even when the deadline has
    // passed.
    if (!ready()) {
        // The try forms pass time_point::min() and never wait.
        if (deadline == Clock::time_point::min())
            return false;
        if (deadline == Clock::time_point::max())
            m_changed.wait(guard, ready);
        else if (!m_changed.wait_until(guard, deadline, ready))
            return false;
    }
    // The mutex is still owned after the wait, so no other thread can take the lock between the
    // test and this line.
    m_locked = true;
    return true;
}

void ConditionLock::lock()
{
    std::unique_lock guard(m_mutex);
    waitAndTake(guard, true, 0, Clock::time_point::max());
}

bool ConditionLock::tryLock()
{
    std::unique_lock guard(m_mutex);
    return waitAndTake(guard, true, 0, Clock::time_point::min());
}

bool ConditionLock::lockBeforeDate(Clock::time_point deadline)
{
    std::unique_lock guard(m_mutex);
    return waitAndTake(guard, true, 0, deadline);
}

void ConditionLock::lockWhenCondition(int condition)
{
    std::unique_lock guard(m_mutex);
    waitAndTake(guard, false, condition, Clock::time_point::max());
}

bool ConditionLock::tryLockWhenCondition(int condition)
{
    std::unique_lock guard(m_mutex);
    return waitAndTake(guard, false, condition, Clock::time_point::min());
}

bool ConditionLock::lockWhenCondition(int condition, Clock::time_point deadline)
{
    std::unique_lock guard(m_mutex);
    return waitAndTake(guard, false, condition, deadline);
}

void ConditionLock::unlock()
{
    release(false, 0);
}

void ConditionLock::unlockWithCondition(int condition)
{
    release(true, condition);
}

void ConditionLock::release(bool setCondition, int condition)
{
    {
        std::lock_guard guard(m_mutex);
        if (!m_locked) {
            qWarning("ConditionLock: unlock of a lock that is not held; ignored");
            return;
        }
        m_locked = false;
        if (setCondition)
            m_condition = condition;
    }
    // Waiters may want different conditions: waking a single one that wants 1 when the condition
    // became 2 could leave the right one asleep.
    m_changed.notify_all();
}

int ConditionLock::condition() const
{
    // Unless the caller holds the lock, the value may already have changed when it arrives.
    std::lock_guard guard(m_mutex);
    return m_condition;
}

}  // namespace Foundation

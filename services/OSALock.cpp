// The scripting lock: one condition lock, plus the count of background threads that hold a
// share of side 2. The count is changed only while the condition lock itself is held, so
// the decision to free side 2 and the count are always seen together.

#include "services/OSALock.h"

#include "Foundation/MainThread.h"

#include <atomic>

namespace {

constexpr int kFree = 0;
constexpr int kMainSide = 1;
constexpr int kBackgroundSide = 2;

// Background threads that hold a share of side 2.
std::atomic<int> sBackgroundShares{0};
// Whether this (background) thread holds a share; nested acquires on it take no second one.
thread_local bool tHoldsShare = false;

int CurrentSide()
{
    return Foundation::IsMainThread() ? kMainSide : kBackgroundSide;
}

void TakeMainSide(Foundation::ConditionLock& lock)
{
    lock.lockWhenCondition(kFree);
    lock.unlockWithCondition(kMainSide);
}

void GiveMainSideBack(Foundation::ConditionLock& lock)
{
    if (lock.condition() != kMainSide)
        return;
    lock.lockWhenCondition(kMainSide);
    lock.unlockWithCondition(kFree);
}

void TakeBackgroundShare(Foundation::ConditionLock& lock)
{
    lock.lock();
    if (lock.condition() == kMainSide) {
        lock.unlock();
        lock.lockWhenCondition(kFree);
    }
    sBackgroundShares.fetch_add(1);
    lock.unlockWithCondition(kBackgroundSide);
    tHoldsShare = true;
}

void GiveBackgroundShareBack(Foundation::ConditionLock& lock)
{
    tHoldsShare = false;
    lock.lock();
    if (lock.condition() == kBackgroundSide && sBackgroundShares.fetch_sub(1) == 1)
        lock.unlockWithCondition(kFree);
    else
        lock.unlock();
}

}  // namespace

Foundation::ConditionLock* GetOSALock()
{
    // Never destroyed: threads may still use it while the process exits.
    static auto* lock = new Foundation::ConditionLock(kFree);
    return lock;
}

void InitOSALock()
{
    GetOSALock();
}

bool AcquireOSALock()
{
    Foundation::ConditionLock& lock = *GetOSALock();
    if (CurrentSide() == kMainSide) {
        if (lock.condition() == kMainSide)
            return false;
        TakeMainSide(lock);
        return true;
    }
    if (tHoldsShare)
        return false;
    TakeBackgroundShare(lock);
    return true;
}

void ReleaseOSALock(bool taken)
{
    if (!taken)
        return;
    Foundation::ConditionLock& lock = *GetOSALock();
    if (CurrentSide() == kMainSide)
        GiveMainSideBack(lock);
    else if (tHoldsShare)
        GiveBackgroundShareBack(lock);
}

long SuspendOSALock()
{
    Foundation::ConditionLock& lock = *GetOSALock();
    if (CurrentSide() == kMainSide) {
        if (lock.condition() != kMainSide)
            return kFree;
        GiveMainSideBack(lock);
        return kMainSide;
    }
    if (!tHoldsShare)
        return kFree;
    GiveBackgroundShareBack(lock);
    return kBackgroundSide;
}

void ResumeOSALock(long condition)
{
    Foundation::ConditionLock& lock = *GetOSALock();
    if (condition == kMainSide)
        TakeMainSide(lock);
    else if (condition == kBackgroundSide && !tHoldsShare)
        TakeBackgroundShare(lock);
}

// The scripting lock: one condition lock, plus the count of background threads that hold a
// share of side 2. The count is changed only while the condition lock itself is held, so
// the decision to free side 2 and the count are always seen together.

#include "services/OSALock.h"

#include "Foundation/MainThread.h"
#include "OSA/OSAHostWaits.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int kFree = 0;
constexpr int kMainSide = 1;
constexpr int kBackgroundSide = 2;

// Background threads that hold a share of side 2.
std::atomic<int> sBackgroundShares{0};
// Whether this (background) thread holds a share; nested acquires on it take no second one.
thread_local bool tHoldsShare = false;

// Whether the main thread waits for the lock, and how many times it has taken it. A
// background thread that hands its share over and takes it straight back would otherwise
// win every time: the waiting main thread has to be woken first, and by then side 2 is held
// again. With two scripts running the main thread could wait for as long as they run.
std::atomic<int> sMainWaiting{0};
std::atomic<unsigned> sMainTurns{0};
// How long a background thread resuming after a hand-over gives a waiting main thread to
// take the lock: longer than the interval at which running scripts hand over (so that the
// shares of several scripts can all be given back), short enough that a main thread waiting
// for something else (another share kept for longer) does not hold the scripts up.
constexpr auto kMainTurnWait = std::chrono::milliseconds(20);

int CurrentSide()
{
    return Foundation::IsMainThread() ? kMainSide : kBackgroundSide;
}

void TakeMainSide(Foundation::ConditionLock& lock)
{
    sMainWaiting.fetch_add(1);
    lock.lockWhenCondition(kFree);
    sMainTurns.fetch_add(1);
    sMainWaiting.fetch_sub(1);
    lock.unlockWithCondition(kMainSide);
}

// Called by a background thread that has handed its share over, before it takes one again:
// while the main thread waits for the lock, lets it have its turn first (or the wait ends).
void LetWaitingMainThreadGoFirst()
{
    if (sMainWaiting.load() == 0)
        return;
    const unsigned turns = sMainTurns.load();
    const auto deadline = std::chrono::steady_clock::now() + kMainTurnWait;
    while (sMainWaiting.load() != 0 && sMainTurns.load() == turns && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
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
    // A hand-over inside a component's call of a host procedure: the thread given the lock
    // may call into that component's instance, so the instance's own lock goes first.
    OSAHostWillWait();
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
    else if (condition == kBackgroundSide && !tHoldsShare) {
        LetWaitingMainThreadGoFirst();
        TakeBackgroundShare(lock);
    }
}

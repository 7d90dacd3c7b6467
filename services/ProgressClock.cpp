/*
 * Keeps a replaceable time source behind a mutex.
 */
#include "services/ProgressClock.h"

#include <mutex>

namespace {

std::mutex sClockMutex;
std::function<QDateTime()> sClock;

}  // namespace

QDateTime ProgressNow()
{
    std::function<QDateTime()> clock;
    {
        std::lock_guard guard(sClockMutex);
        // The copy is called after the lock is released, so a clock may itself call these
        // functions.
        clock = sClock;
    }
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

void SetProgressClock(std::function<QDateTime()> clock)
{
    std::lock_guard guard(sClockMutex);
    sClock = std::move(clock);
}

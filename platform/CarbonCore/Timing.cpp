#include "CarbonCore/Timing.h"

#include <ctime>

UInt32 TickCount()
{
    // The monotonic clock counts from start-up and never steps back when the wall clock is
    // set, so tick differences stay meaningful.
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const UInt64 ticks = UInt64(now.tv_sec) * 60 + UInt64(now.tv_nsec) * 60 / 1000000000;
    return static_cast<UInt32>(ticks);
}

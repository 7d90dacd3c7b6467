#pragma once
// The tick count: time since system start-up in ticks of 1/60 s, as time-outs, temporary
// names and idle checks measure it.

#include "CarbonCore/MacTypes.h"

// Ticks since start-up; wraps around after about 2.2 years, like the 32-bit count it models.
UInt32 TickCount();

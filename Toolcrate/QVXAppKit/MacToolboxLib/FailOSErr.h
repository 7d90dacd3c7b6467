#pragma once
// The toolbox classes report every failing platform status by throwing it as `long`.

#include "CarbonCore/MacTypes.h"

// Throws `status` when it is not noErr.
inline void FailOSErr(long status)
{
    if (status != noErr)
        throw status;
}

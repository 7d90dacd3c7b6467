#pragma once
// Gestalt: answers about the system by four-character selector. This system reports a fixed
// version of the platform the stored scripts come from, new enough that every version test
// takes the newer branch.

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacTypes.h"

// The system version packed one hexadecimal digit per part: 0x1058 is 10.5.8.
constexpr OSType gestaltSystemVersion = FOUR_CHAR_CODE("sysv");
constexpr OSType gestaltSystemVersionMajor = FOUR_CHAR_CODE("sys1");
constexpr OSType gestaltSystemVersionMinor = FOUR_CHAR_CODE("sys2");
constexpr OSType gestaltSystemVersionBugFix = FOUR_CHAR_CODE("sys3");

// Stores the answer for `selector` in `response`. Unknown selectors give
// gestaltUndefSelectorErr and a null `response` paramErr; both leave `response` unchanged.
OSErr Gestalt(OSType selector, SInt32* response);

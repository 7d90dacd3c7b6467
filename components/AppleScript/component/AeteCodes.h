#pragma once
// The codes and flags of classic terminology that AeteWriter writes and AeteReader reads.

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacTypes.h"

namespace AppleScript::AeteCodes {

constexpr FourCharCode kNoType = FOUR_CHAR_CODE("null");
// A class's property of this code names the class's plural.
constexpr FourCharCode kPluralProperty = FOUR_CHAR_CODE("c@#!");
constexpr UInt16 kFlagOptional = 0x8000;

}  // namespace AppleScript::AeteCodes

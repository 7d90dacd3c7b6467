#pragma once
// Limits an evaluation runs under when the user has not asked for it, such as the tell
// context the editor works out while the insertion point moves. The scripting component's
// send procedure asks CheckEvent for every Apple event the evaluated script would send; an
// event the limits do not allow never leaves.

#include "AppleEvents/AEDataModel.h"

namespace EvaluationLimits {

// Limit flags.
inline constexpr long kSafeEvents = 1;    // only side-effect-free events (below) may be sent
inline constexpr long kLiveTargets = 2;   // the target must resolve to a running process
inline constexpr long kQuiet = 4;         // no progress panel work while the script runs

// What the tell context is evaluated with.
inline constexpr long kTellContextLimits = kSafeEvents | kLiveTargets;

// The status of an event refused by the limits.
inline constexpr OSErr kEventRefused = -10000;

// Events that only read: every 'ascr' event but 'psbr'; 'core' exists, get data and count
// elements; a few of the standard additions ('syso', 'ears', 'misc', 'fbcs', 'fndr',
// 'rdwr', 'ScTl', 'Jons') that only convert, read or look something up.
bool IsSideEffectFreeEvent(AEEventClass eventClass, AEEventID eventID);

// noErr when `event` may be sent under `limits`; kEventRefused when the limits refuse it
// (an event outside the table under kSafeEvents; under kLiveTargets a target address that
// does not read as a process); the status of reading the event's class or ID otherwise.
OSErr CheckEvent(long limits, const AppleEvent& event);

}  // namespace EvaluationLimits

#pragma once
// The modifier keys held down right now, in the toolbox's modifier bits. Reading the keyboard
// is the GUI layer's business, so it installs the source of the answer; without one no keys
// are down (as for a process without a window server).

#include "CarbonCore/MacTypes.h"

#include <functional>

enum : UInt32 {
    cmdKey = 0x0100,
    shiftKey = 0x0200,
    alphaLock = 0x0400,
    optionKey = 0x0800,
    controlKey = 0x1000,
};

// The modifier bits of the keys held now. Any thread may ask.
UInt32 GetCurrentKeyModifiers();

namespace CarbonCore {

// Installs the function that reads the modifier keys (an empty function removes it). It is
// called on whichever thread asks, so it must be safe to call from any thread.
void SetKeyModifierSource(std::function<UInt32()> source);

}  // namespace CarbonCore

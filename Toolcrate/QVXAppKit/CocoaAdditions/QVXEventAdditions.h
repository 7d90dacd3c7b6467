#pragma once
// The modifier keys held down at this moment: the keyboard's state now, not that of an event
// being handled.

namespace QVX {

bool IsShiftKeyDown();
bool IsControlKeyDown();
bool IsOptionKeyDown();

}  // namespace QVX

#pragma once
// Whether the program is the one the user works in: one of its windows is the desktop's
// active window. The window manager decides that and says so at once; the toolkit learns it
// later (on X11 it waits a moment after a window loses the keyboard, in case the keyboard comes
// straight back), so a decision that must not take the keyboard from another program asks
// here rather than the toolkit's active window.

namespace AppKit {

// True when the desktop's active window is one of the program's windows. Without a window
// manager that names its active window (no X11 display, or none published) the toolkit's
// active window answers.
bool IsActiveApplication();

}  // namespace AppKit

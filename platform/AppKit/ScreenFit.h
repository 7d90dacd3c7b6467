#pragma once
// Where a window may be: within the available area of a screen (the screen less the panels
// and docks of the desktop). Every window the program shows is kept there as it appears, again
// once the window manager has framed it (its decorations are known only then), and whenever
// the program makes it larger; a frame restored from the settings is kept there the same way. Frames here are in global coordinates and include the window manager's decorations.
#include <QRect>
#include <QSize>

class QObject;
class QWidget;

namespace AppKit {

// `frame` shrunk to the available area of the screen it lies most on (the primary screen when
// it lies on none) and moved into it; unchanged when it fits.
QRect FrameOnScreen(const QRect& frame);

// Gives the window (a top-level widget) the size `size` (its own when invalid), smaller when the
// screen is, and moves it so that its frame lies on a screen, as FrameOnScreen says. Working it
// out before the window manager has applied any of it, a window that grows does not show past
// the screen's edge even for a moment.
void KeepWindowOnScreen(QWidget* window, QSize size = QSize());

// Keeps every window of the application on a screen as it is shown and as it grows (installed
// once by the application object).
void KeepShownWindowsOnScreen(QObject* application);

}  // namespace AppKit

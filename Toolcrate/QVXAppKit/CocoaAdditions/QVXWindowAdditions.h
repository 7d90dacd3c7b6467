#pragma once
// Additions to windows: where new document windows go, the height of the title bar and the
// toolbar, and small accessories at the right end of the window's toolbar row.
//
// Placement cascades new windows from a remembered top-left point inside the usable area of
// the window's screen: the screen's available area less the bands taken by palette-like
// windows that hug its left or right edge. All points and rectangles here are in global
// screen coordinates (origin at the top-left, y growing downwards) and window frames include
// the decorations the window manager draws.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QImage;
class QLabel;
class QToolButton;
class QWidget;

namespace QVX {

// The available area of the window's screen (the primary screen when the window is on none)
// less the full-height bands of the listed windows that hug its left or right edge. A window
// hugs an edge when its own edge lies beyond the screen's or at most 40 points inside it;
// only visible windows on the same screen and at most a third of the screen's width count.
QRect UsableAreaAvoidingWindows(const QWidget* window, const QList<QWidget*>& windowsToAvoid);

// Puts the window's top-left corner at `topLeft` within `area`, starting again at the area's
// top-left corner when the point lies outside it or the window would leave it to the right,
// and going back to the top when it would leave it at the bottom; then trims the window to
// the area. Answers the point for the next window: 15 points right and one title bar (plus 2)
// down.
QPoint CascadeTopLeftFromPoint(QWidget* window, const QPoint& topLeft, const QRect& area);

// The point a further window of the same kind cascades to from this one: 15 points right of
// its frame's top-left corner and one title bar (plus 2) down.
QPoint NextCascadePoint(const QWidget* window);

// Sizes a new window to `size` (its frame) and places it by cascading from the process-wide
// next top-left point; the first window, and any window while the shared document controller
// has at most one document, starts at the usable area's top-left corner. A window of no
// document (a dictionary, a viewer) counts as the document it would be, and each other shown
// one beside the documents, so that it never comes up exactly over a window that is open. `extraLeftSpace` is
// room the caller wants left of the window (a panel that opens on its left side).
void PlaceNewWindow(QWidget* window, const QSize& size, double extraLeftSpace, const QList<QWidget*>& windowsToAvoid);

// The program's palettes on the screen (the inspector and other panels) other than `window`:
// the windows new document windows and zoomed script windows keep clear of.
QList<QWidget*> VisiblePalettes(const QWidget* window = nullptr);

// Places a document window that is shown for the first time: at its own size, by
// PlaceNewWindow, clear of the visible palettes. Installed as the windows' new-window
// placement by the framework's application object.
void PlaceNewDocumentWindow(QWidget* window);

// The height of the toolbar row of a main window (its top tool bars); 0 without one.
double ToolbarHeight(const QWidget* window);
// The height of the title bar the window manager draws: frame height minus client height;
// before it has framed the window, that of a window it has framed alike.
double TitleBarHeight(const QWidget* window);

// A toggle button or an image at the right end of the window's toolbar row, each new one left
// of those added before and 8 points apart; the caller connects the button. A main window
// takes them at the end of its top tool bar, or beside its menu bar when it has no tool bar;
// any other window keeps them at its top-right corner.
QToolButton* AddButtonToTitleBar(QWidget* window, const QImage& image);
QLabel* AddIconToTitleBar(QWidget* window, const QImage& image);

// Shows a shared panel (the colour or font panel) in front of the window of `requester`, the
// control that asked for it, and gives it the keys: the panel stays above that window while
// the user works in both.
void OrderPanelFrontOfWindow(QWidget* panel, const QWidget* requester);

}  // namespace QVX

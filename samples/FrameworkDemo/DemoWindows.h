#pragma once
// The demo's windows, one per family of the framework's views. Each is a kit window made to
// be shown; the caller places and shows it.
class QVXWindow;

namespace Demo {

// Three pages on a strip of tabs with close boxes.
QVXWindow* MakeTabsWindow();
// A source list with two groups, an item selected.
QVXWindow* MakeSourceListWindow();
// A bar view: a split view as content, a placard in its bar.
QVXWindow* MakeBarViewWindow();
// The small views no window of the program holds: a small split view with a list and its
// buttons and resize handle on one side, the application's badge on the other.
QVXWindow* MakeSmallViewsWindow();
// A window to carry a sheet; BeginDemoSheet puts one on it.
QVXWindow* MakeSheetWindow();
void BeginDemoSheet(QVXWindow* window);

}  // namespace Demo

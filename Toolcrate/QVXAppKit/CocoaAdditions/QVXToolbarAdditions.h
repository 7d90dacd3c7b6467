#pragma once
// Additions to the kit's toolbars: the three settings that the preferences window sets
// (always customizable by dragging, whether the context menu is shown, the index of the first
// movable item), finding an item by its identifier, and measuring the toolbar of a window.
// A null toolbar or window answers false, 0 or null and takes no change.
#include <QString>

class QMainWindow;

namespace AppKit {
class Toolbar;
class ToolbarItem;
}  // namespace AppKit

namespace QVX {

bool AlwaysCustomizableByDrag(const AppKit::Toolbar* toolbar);
void SetAlwaysCustomizableByDrag(AppKit::Toolbar* toolbar, bool flag);

bool ShowsContextMenu(const AppKit::Toolbar* toolbar);
void SetShowsContextMenu(AppKit::Toolbar* toolbar, bool flag);

// From 0 to 63; a value outside that range is brought to the nearer end.
int IndexOfFirstMovableItem(const AppKit::Toolbar* toolbar);
void SetIndexOfFirstMovableItem(AppKit::Toolbar* toolbar, int index);

// The first item of the toolbar's items whose identifier equals `identifier`, or null.
AppKit::ToolbarItem* ItemWithIdentifier(const AppKit::Toolbar* toolbar, const QString& identifier);

// The height the window's toolbar takes from its content area: the space between the menu
// bar (or the window's top) and the top of the central widget. 0 with no toolbar shown.
double ToolbarHeight(const QMainWindow* window);

}  // namespace QVX

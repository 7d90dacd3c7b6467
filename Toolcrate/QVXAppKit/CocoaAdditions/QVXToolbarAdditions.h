#pragma once
// Additions to the kit's toolbars: the three settings that the preferences window sets
// (always customizable by dragging, whether the context menu is shown, the index of the first
// movable item) and finding an item by its identifier. (A window's toolbar height is measured
// by the window additions.)
// A null toolbar or window answers false, 0 or null and takes no change.
#include <QString>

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

}  // namespace QVX

#include "CocoaAdditions/QVXToolbarAdditions.h"

#include "AppKit/Toolbar.h"

namespace QVX {

bool AlwaysCustomizableByDrag(const AppKit::Toolbar* toolbar)
{
    return toolbar && toolbar->alwaysCustomizableByDrag();
}

void SetAlwaysCustomizableByDrag(AppKit::Toolbar* toolbar, bool flag)
{
    if (toolbar)
        toolbar->setAlwaysCustomizableByDrag(flag);
}

bool ShowsContextMenu(const AppKit::Toolbar* toolbar)
{
    return toolbar && toolbar->showsContextMenu();
}

void SetShowsContextMenu(AppKit::Toolbar* toolbar, bool flag)
{
    if (toolbar)
        toolbar->setShowsContextMenu(flag);
}

int IndexOfFirstMovableItem(const AppKit::Toolbar* toolbar)
{
    return toolbar ? toolbar->indexOfFirstMovableItem() : 0;
}

void SetIndexOfFirstMovableItem(AppKit::Toolbar* toolbar, int index)
{
    if (toolbar)
        toolbar->setIndexOfFirstMovableItem(index);
}

AppKit::ToolbarItem* ItemWithIdentifier(const AppKit::Toolbar* toolbar, const QString& identifier)
{
    if (!toolbar)
        return nullptr;
    for (AppKit::ToolbarItem* item : toolbar->items()) {
        if (item->identifier() == identifier)
            return item;
    }
    return nullptr;
}

}  // namespace QVX

#include "CocoaAdditions/QVXToolbarAdditions.h"

#include "AppKit/Toolbar.h"

#include <QMainWindow>
#include <QToolBar>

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

double ToolbarHeight(const QMainWindow* window)
{
    if (!window)
        return 0.0;
    // The content area starts below the window's menu bar; the content view is the central
    // widget. Without a central widget, the shown top tool bars are what there is to measure.
    int top = 0;
    if (const QWidget* menu = window->menuWidget(); menu && menu->isVisibleTo(window))
        top = menu->geometry().bottom() + 1;
    if (const QWidget* content = window->centralWidget())
        return double(std::max(0, content->geometry().top() - top));
    int height = 0;
    for (const QToolBar* bar : window->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        if (bar->isVisibleTo(window) && window->toolBarArea(bar) == Qt::TopToolBarArea)
            height += bar->height();
    }
    return double(height);
}

}  // namespace QVX

#pragma once
// Additions to menus: clearing them, the item whose state is on, picking an item by title,
// adding an item that sends an action to a target, and inserting an item in title order.
// An item's title is its text; items of the kit (AppKit::MenuItem) keep their own state, other
// actions count as on when they are checked.
#include <QString>

class QAction;
class QMenu;
class QObject;

namespace AppKit {
class MenuItem;
}

namespace QVX {

// Removes every item, last to first; items the menu owns and nothing else shows are destroyed.
void RemoveAllItems(QMenu* menu);
// The first item whose state is on; null when there is none.
QAction* SelectedItem(const QMenu* menu);
// Turns on every item titled `title` and turns off every other one.
void SelectItemWithTitle(QMenu* menu, const QString& title);
// Appends an item titled `title`, with no key equivalent, that sends `action` ("openRecent:")
// to `target` when chosen.
AppKit::MenuItem* AddItemWithTitle(QMenu* menu, const QString& title, const QString& action, QObject* target);
// Inserts the item before the first item whose title is not ordered before the item's title,
// ignoring case, or at the end; separators take part with an empty title. Null inserts
// nothing.
void InsertItemAlphabetically(QMenu* menu, QAction* item);

}  // namespace QVX

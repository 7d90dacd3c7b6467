#pragma once
// Additions to menus: clearing them, the item whose state is on, picking an item by title,
// adding an item that sends an action to a target, and inserting an item in title order.
//
// An item's title is its text without mnemonic marks ("Save && Quit" is titled "Save & Quit");
// items added here keep their titles literally, marks and all.
#include <QString>

class QAction;
class QMenu;
class QObject;

namespace QVX {

// The title of an item, mnemonic marks removed.
QString MenuItemTitle(const QAction* item);

// Removes every item, last to first; items the menu owns and nothing else shows are destroyed.
void RemoveAllItems(QMenu* menu);
// The first item whose state is on (checked); null when there is none.
QAction* SelectedItem(const QMenu* menu);
// Turns on every item titled `title` and turns off every other one.
void SelectItemWithTitle(QMenu* menu, const QString& title);
// Appends an item titled `title` with no key equivalent that sends `action` ("openRecent:")
// to `target` when chosen: `target`'s slot or invokable method of the action's name, with the
// item as its argument or with none. The item keeps the action's name in its "action"
// property and the target in its "target" property.
QAction* AddItemWithTitle(QMenu* menu, const QString& title, const QString& action, QObject* target);
// Inserts the item before the first item whose title is not ordered before the item's title,
// ignoring case, or at the end; separators take part with an empty title. Null inserts
// nothing.
void InsertItemAlphabetically(QMenu* menu, QAction* item);

}  // namespace QVX

#pragma once
// Validation of menu items, toolbar items and controls before they are used.
//
// An object that takes actions may decide whether an item that would send it one is enabled
// by deriving from ItemValidation. The application asks the receiver of the item's action:
// validateMenuItem for menu items, validateToolbarItem for toolbar items and
// validateUserInterfaceItem for anything else; the first two fall back to the third, whose
// default enables the item. A receiver that does not derive from ItemValidation enables it.
#include <QString>

class QObject;

namespace AppKit {

class ValidatedItem {
public:
    enum class Kind { MenuItem, ToolbarItem, Control };
    virtual ~ValidatedItem() = default;
    virtual Kind kind() const = 0;
    virtual QString action() const = 0;
    virtual int tag() const { return 0; }
    // The toolbar item's identifier; empty for other kinds.
    virtual QString identifier() const { return {}; }
    // The QAction or widget behind the item.
    virtual QObject* itemObject() = 0;
};

// The title of an Undo or Redo item names the step it would take back or do again: "Undo
// Typing". The receiver of "undo:" or "redo:" that knows the step gives its name while it
// validates the item (empty: the item's plain title). A menu item named so takes its plain
// title back before it is validated again, so a receiver that knows no name, or no receiver at
// all, leaves "Undo" rather than another window's step.
void NameUndoStep(ValidatedItem& item, const QString& stepName);

class ItemValidation {
public:
    virtual ~ItemValidation() = default;
    virtual bool validateUserInterfaceItem(ValidatedItem&) { return true; }
    virtual bool validateMenuItem(ValidatedItem& item) { return validateUserInterfaceItem(item); }
    virtual bool validateToolbarItem(ValidatedItem& item) { return validateUserInterfaceItem(item); }
};

}  // namespace AppKit

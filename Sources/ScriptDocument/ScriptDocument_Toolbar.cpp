// The editable script document's toolbar items and menu rules, on top of the base document's.

#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptLibraries.h"

#include <QMenu>
#include <QSplitter>
#include <QToolButton>

QStringList ScriptDocument::toolbarAllowedItemIdentifiers(AppKit::Toolbar*)
{
    return ScriptDocumentAllowedToolbarItems();
}

QStringList ScriptDocument::toolbarDefaultItemIdentifiers(AppKit::Toolbar*)
{
    return ScriptDocumentDefaultToolbarItems();
}

// Only the four identifiers tested here are built with this document's own factory; any other,
// unknown ones included, goes to the base with willBeInserted passed on.
AppKit::ToolbarItem* ScriptDocument::toolbarItemForItemIdentifier(AppKit::Toolbar* toolbar, const QString& identifier,
                                                                  bool willBeInserted)
{
    using namespace ScriptToolbarID;
    // The document's own items are not validated as they are made.
    if (identifier == Description || identifier == Libraries || identifier == ShowStartup || identifier == StayOpen)
        return MakeScriptDocumentToolbarItem(identifier, this);
    return ScriptDocumentBase::toolbarItemForItemIdentifier(toolbar, identifier, willBeInserted);
}

void ScriptDocument::toolbarWillAddItem(AppKit::Toolbar* toolbar, AppKit::ToolbarItem* item)
{
    if (item->identifier() == ScriptToolbarID::Libraries) {
        // An item without a pop-up button yields null, and then mLibrariesView and the menu are
        // left untouched.
        if (QToolButton* button = ScriptToolbarButton(item)) {
            mLibrariesView = button;
            // QToolButton::setMenu does not take ownership, so the button is made the menu's
            // parent; deleting the button then deletes the menu and ends its aboutToShow
            // connection.
            auto* menu = new QMenu(button);
            button->setMenu(menu);
            // The menu shows the document's libraries as they are when it opens.
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { scriptLibraries().fillLibrariesMenu(menu); });
        }
        // Returns even when there was no button, so the base is not told of this item;
        // toolbarDidRemoveItem skips the base for it too, which keeps the two calls paired.
        return;
    }
    ScriptDocumentBase::toolbarWillAddItem(toolbar, item);
}

void ScriptDocument::toolbarDidRemoveItem(AppKit::Toolbar* toolbar, AppKit::ToolbarItem* item)
{
    if (item->identifier() == ScriptToolbarID::Libraries) {
        // Drops the pointer without deleting the button, so the document does not hold on to a
        // view whose item has left the toolbar.
        mLibrariesView = nullptr;
        return;
    }
    ScriptDocumentBase::toolbarDidRemoveItem(toolbar, item);
}

// The base method is not called because the function used here falls back to the base's rules
// itself.
ScriptToolbarPresentation ScriptDocument::toolbarPresentation(const QString& identifier, const ScriptWindowFlags& flags) const
{
    return ValidateScriptDocumentToolbarItem(identifier, flags);
}

// Reads nothing from the document, so the answer is only as current as the flags the caller
// passes.
ScriptMenuPresentation ScriptDocument::menuPresentation(const QString& action, int tag, const ScriptWindowFlags& flags) const
{
    return ValidateScriptDocumentMenuItem(action, tag, flags);
}

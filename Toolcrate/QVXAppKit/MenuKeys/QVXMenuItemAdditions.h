#pragma once
// Additions to menu items for the user's key equivalents: comparing keystrokes, finding the
// item that owns one or that sends an action, setting an item's key equivalent (which keeps
// the user's choice: in the user defaults for commands, in the file for files-menu items),
// and the texts that show an item and its keystroke to the user.
//
// Only Shift, Control, Option and Command count when keystrokes are compared; an upper-case
// letter A-Z counts as its lower-case letter with Shift. "The main menu" is the application's
// AppKit::MainMenu, searched depth first: each top-level menu in order, an item's submenu
// right after the item.
#include "AppKit/KeyEquivalents.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

class QAction;
class QMenu;

namespace AppKit {
class MenuItem;
}

namespace QVX {

// Member names of a key map entry ({"key": string, "mask": unsigned number}).
inline const QString kKeyEquiv = QStringLiteral("key");
inline const QString kKeyEquivModifiers = QStringLiteral("mask");
// A stored modifier mask: an integer that fits in 32 unsigned bits. Anything else (a Boolean,
// real, string or a number out of range) is a damaged entry and gives none.
std::optional<std::uint32_t> KeyMaskFromValue(const QVariant& value);
// The user defaults key of the user's key map (action name → entry).
inline const QString QVXUserDefaultsKeyEquivs = QStringLiteral("QVXUserDefaultsKeyEquivs");
// Posted by the keystroke sheet around each change it makes (object: the item).
inline const QString QVXWillChangeKeystroke = QStringLiteral("QVXWillChangeKeystroke");
inline const QString QVXDidChangeKeystroke = QStringLiteral("QVXDidChangeKeystroke");
// Posted after SetKeyEquivalent changed an item (object: the item).
inline const QString QVXFileMenuItemKeyEquivalentChanged = QStringLiteral("QVXFileMenuItemKeyEquivalentChanged");
// The action of the items of menus that mirror folders; they keep their keys in their files.
inline const QString kFileMenuItemAction = QStringLiteral("doQVXMenuItem:");

// Whether two keystrokes are the same (see above). Two empty keys with the same modifiers are.
bool IsEqualKeyEquivalent(const QString& key1, const QString& key2, std::uint32_t mask1, std::uint32_t mask2);
bool IsEqualKeyEquivalent(const AppKit::MenuItem& item, const AppKit::MenuItem& other);

// The first item, depth first, whose keystroke equals (key, flags); null for an empty key.
AppKit::MenuItem* MenuItemForKey(const QString& key, std::uint32_t flags, const QMenu* menu);
AppKit::MenuItem* MenuItemForKey(const QString& key, std::uint32_t flags);
// The first item, depth first, that sends `action`.
AppKit::MenuItem* MenuItemForAction(const QString& action, const QMenu* menu);
AppKit::MenuItem* MenuItemForAction(const QString& action);

// The keystroke as the user reads it, in the desktop's words: "Ctrl+Alt+Shift+S" (Command is
// Ctrl, Option Alt, Control Meta); `spelled` gives the same. An empty key gives the empty
// string.
QString DisplayKeyEquivalent(const AppKit::KeyEquivalent& keyEquivalent, bool spelled);
QString DisplayKeyEquivalent(const AppKit::MenuItem& item, bool spelled);
// The item's title ("-" for a separator; the application's name for an untitled first menu).
QString DisplayTitle(const QAction* item);
// The titles from the menu bar down to the item: "File > Open Recent > Clear Menu".
QString DisplayPath(const QAction* item);

// Turns an item into a separator in its menu (or a separator into a plain untitled item);
// answers the item now in that place, which is the given one when there was nothing to do.
QAction* ConfigureAsSeparatorItem(QAction* item);
QAction* ConfigureAsNormalItem(QAction* item);

// Whether the item stands for a file: its represented object is a dictionary with "path".
bool IsFileMenuItem(const AppKit::MenuItem& item);

// Gives the item a new key equivalent and keeps it: a files-menu item in its file (see
// QVXFileMenuItem), any other item in the user's key map, which then holds the whole main
// menu. Posts QVXFileMenuItemKeyEquivalentChanged. An unchanged key and mask do nothing.
void SetKeyEquivalent(AppKit::MenuItem* item, const QString& key, std::uint32_t mask);

}  // namespace QVX

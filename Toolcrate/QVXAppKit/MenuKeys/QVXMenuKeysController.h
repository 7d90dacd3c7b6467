#pragma once
// The user's key equivalents for the commands of the main menu.
//
// The user's key map lives in the user defaults under "QVXUserDefaultsKeyEquivs": action name
// ("saveDocument:") → {"key": string, "mask": unsigned number}. Once stored it is a snapshot
// of the whole main menu and alone decides; a command it does not name keeps the key its
// menu was built with unless an earlier item already holds that keystroke. A command the user
// cleared is recorded with the empty key, so it stays cleared at the next launch.
//
// The factory map is the main menu's keys as the program built them, sampled before the user
// map is applied at launch and before any key is changed; restoring factory defaults applies
// it and forgets the user map. Items of folder menus (action "doQVXMenuItem:") and items
// without an action never enter either map.
#include "AppKit/KeyEquivalents.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

class QMenu;

namespace AppKit {
class MenuItem;
}
namespace Foundation {
class UserDefaults;
}

using QVXKeyMap = QMap<QString, AppKit::KeyEquivalent>;

class QVXMenuKeysController {
public:
    // The shared controller over the standard user defaults, made on first use.
    static QVXMenuKeysController& instance();
    // A controller over other defaults (a second look at the same stored settings).
    explicit QVXMenuKeysController(Foundation::UserDefaults& defaults);
    QVXMenuKeysController(const QVXMenuKeysController&) = delete;
    QVXMenuKeysController& operator=(const QVXMenuKeysController&) = delete;

    // Gives the item (typically of a contextual menu) the key the shared controller has for
    // its action, else none; answers the item.
    static AppKit::MenuItem* setKeyForMenuItem(AppKit::MenuItem* item);

    // The key for an action: from the user map when one is stored, else from the factory
    // map. None for an empty action or one the map does not name.
    std::optional<AppKit::KeyEquivalent> keyForAction(const QString& action);

    // At launch: with a stored user map, samples the factory map and applies the user map.
    void applyUserDefaults();
    // Applies the factory map, removes the stored user map and forgets the factory map.
    void applyFactoryDefaults();
    // Samples the main menu into the factory map unless it has one.
    void sampleKeys();
    bool hasFactoryMap() const { return m_factory.has_value(); }

    // Stores the snapshot of the main menu as the user map (after a key changed).
    void storeUserMap();
    // The stored user map; entries of the wrong form are left out. None when nothing (or
    // something that is no dictionary) is stored.
    std::optional<QVXKeyMap> storedUserMap() const;

    // Gives the items of `menus` (and their submenus) their keys from `map`.
    static void applyKeys(const QVXKeyMap& map, const QList<QMenu*>& menus);
    static void applyKeys(const QVXKeyMap& map, QMenu* menu);
    // The key equivalents of the menu's items that have a key or modifiers.
    static QVXKeyMap sampleKeysForMenu(const QMenu* menu);
    static QVXKeyMap sampleMainMenu();

    // The form of a map in the user defaults, and back (bad entries left out).
    static QVariantMap toPropertyList(const QVXKeyMap& map);
    static QVXKeyMap fromPropertyList(const QVariantMap& plist);

private:
    Foundation::UserDefaults& m_defaults;
    std::optional<QVXKeyMap> m_factory;
};

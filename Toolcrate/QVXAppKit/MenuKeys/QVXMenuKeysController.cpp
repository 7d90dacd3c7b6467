#include "MenuKeys/QVXMenuKeysController.h"

#include "MenuKeys/QVXMenuItemAdditions.h"

#include "AppKit/MainMenu.h"
#include "Foundation/SystemLog.h"
#include "Foundation/UserDefaults.h"

#include <QMenu>
#include <functional>
#include <limits>

using AppKit::KeyEquivalent;
using AppKit::MenuItem;

namespace {

bool EntersKeyMap(const MenuItem& item)
{
    return !item.action().isEmpty() && item.action() != QVX::kFileMenuItemAction;
}

void SampleInto(const QMenu* menu, QVXKeyMap& map)
{
    if (!menu)
        return;
    for (QAction* action : menu->actions()) {
        if (auto* item = qobject_cast<MenuItem*>(action); item && EntersKeyMap(*item)) {
            const KeyEquivalent key = item->keyEquivalent();
            if (!key.key.isEmpty() || key.mask != 0)
                map.insert(item->action(), key);
        }
        SampleInto(action->menu(), map);
    }
}

// Every item of the main menu that may enter a key map, depth first.
QList<MenuItem*> KeyedItems(const QList<QMenu*>& menus)
{
    QList<MenuItem*> items;
    std::function<void(const QMenu*)> collect = [&](const QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (auto* item = qobject_cast<MenuItem*>(action); item && EntersKeyMap(*item))
                items.append(item);
            if (action->menu())
                collect(action->menu());
        }
    };
    for (const QMenu* menu : menus)
        collect(menu);
    return items;
}


}  // namespace

QVXMenuKeysController& QVXMenuKeysController::instance()
{
    static QVXMenuKeysController* shared = new QVXMenuKeysController(Foundation::UserDefaults::standardUserDefaults());
    return *shared;
}

QVXMenuKeysController::QVXMenuKeysController(Foundation::UserDefaults& defaults) : m_defaults(defaults) {}

MenuItem* QVXMenuKeysController::setKeyForMenuItem(MenuItem* item)
{
    if (!item)
        return item;
    item->setKeyEquivalent(instance().keyForAction(item->action()).value_or(KeyEquivalent{}));
    return item;
}

std::optional<KeyEquivalent> QVXMenuKeysController::keyForAction(const QString& action)
{
    if (action.isEmpty())
        return std::nullopt;
    sampleKeys();
    const std::optional<QVXKeyMap> user = storedUserMap();
    const QVXKeyMap& map = user ? *user : *m_factory;
    const auto found = map.constFind(action);
    if (found == map.constEnd())
        return std::nullopt;
    return *found;
}

void QVXMenuKeysController::applyUserDefaults()
{
    const std::optional<QVXKeyMap> user = storedUserMap();
    if (!user)
        return;
    sampleKeys();
    applyKeys(*user, AppKit::MainMenu::shared().menus());
}

void QVXMenuKeysController::applyFactoryDefaults()
{
    // Sampled now when nothing did before: every change samples first, so the menu still
    // holds the keys it was built with.
    sampleKeys();
    const QVXKeyMap factory = *m_factory;
    const std::optional<QVXKeyMap> user = storedUserMap();
    applyKeys(factory, AppKit::MainMenu::shared().menus());
    // A command the program built without a key loses the one the user gave it.
    if (user) {
        for (MenuItem* item : KeyedItems(AppKit::MainMenu::shared().menus())) {
            if (!factory.contains(item->action()) && user->contains(item->action()))
                item->setKeyEquivalent(KeyEquivalent{});
        }
    }
    m_defaults.removeObjectForKey(QVX::QVXUserDefaultsKeyEquivs);
    if (!m_defaults.synchronize())
        Foundation::SystemLog(QStringLiteral("Could not save the factory keystrokes to %1").arg(m_defaults.filePath()));
    m_factory.reset();
}

void QVXMenuKeysController::sampleKeys()
{
    if (!m_factory)
        m_factory = sampleMainMenu();
}

void QVXMenuKeysController::storeUserMap()
{
    sampleKeys();
    QVXKeyMap snapshot = sampleMainMenu();
    // Commands the user cleared are recorded too, or their built-in key would come back at
    // the next launch.
    for (MenuItem* item : KeyedItems(AppKit::MainMenu::shared().menus())) {
        const KeyEquivalent key = item->keyEquivalent();
        if (key.key.isEmpty() && key.mask == 0 && !snapshot.contains(item->action()) &&
            m_factory->contains(item->action()))
            snapshot.insert(item->action(), KeyEquivalent{});
    }
    m_defaults.setDictionary(QVX::QVXUserDefaultsKeyEquivs, toPropertyList(snapshot));
    if (!m_defaults.synchronize())
        Foundation::SystemLog(QStringLiteral("Could not save the keystrokes to %1").arg(m_defaults.filePath()));
}

std::optional<QVXKeyMap> QVXMenuKeysController::storedUserMap() const
{
    const QVariant stored = m_defaults.objectForKey(QVX::QVXUserDefaultsKeyEquivs);
    if (!stored.isValid())
        return std::nullopt;
    if (stored.typeId() != QMetaType::QVariantMap) {
        Foundation::SystemLog(QStringLiteral("Ignoring the stored keystrokes: %1 is not a dictionary")
                                  .arg(QVX::QVXUserDefaultsKeyEquivs));
        return std::nullopt;
    }
    return fromPropertyList(stored.toMap());
}

void QVXMenuKeysController::applyKeys(const QVXKeyMap& map, const QList<QMenu*>& menus)
{
    for (QMenu* menu : menus)
        applyKeys(map, menu);
}

void QVXMenuKeysController::applyKeys(const QVXKeyMap& map, QMenu* menu)
{
    if (!menu)
        return;
    for (QAction* action : menu->actions()) {
        if (auto* item = qobject_cast<MenuItem*>(action); item && EntersKeyMap(*item)) {
            const auto found = map.constFind(item->action());
            if (found != map.constEnd()) {
                item->setKeyEquivalent(*found);
            } else {
                // An item the map does not name keeps its key unless an earlier item has it.
                const KeyEquivalent own = item->keyEquivalent();
                MenuItem* owner = QVX::MenuItemForKey(own.key, own.mask);
                if (owner && owner != item)
                    item->setKeyEquivalent(KeyEquivalent{QString(), own.mask});
            }
        }
        applyKeys(map, action->menu());
    }
}

QVXKeyMap QVXMenuKeysController::sampleKeysForMenu(const QMenu* menu)
{
    QVXKeyMap map;
    SampleInto(menu, map);
    return map;
}

QVXKeyMap QVXMenuKeysController::sampleMainMenu()
{
    QVXKeyMap map;
    for (const QMenu* menu : AppKit::MainMenu::shared().menus())
        SampleInto(menu, map);
    return map;
}

QVariantMap QVXMenuKeysController::toPropertyList(const QVXKeyMap& map)
{
    QVariantMap plist;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        plist.insert(it.key(), QVariantMap{{QVX::kKeyEquiv, it->key}, {QVX::kKeyEquivModifiers, qlonglong(it->mask)}});
    return plist;
}

QVXKeyMap QVXMenuKeysController::fromPropertyList(const QVariantMap& plist)
{
    QVXKeyMap map;
    for (auto it = plist.constBegin(); it != plist.constEnd(); ++it) {
        if (it.key().isEmpty() || it->typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = it->toMap();
        const QVariant key = entry.value(QVX::kKeyEquiv);
        const std::optional<std::uint32_t> mask = QVX::KeyMaskFromValue(entry.value(QVX::kKeyEquivModifiers));
        if (key.typeId() != QMetaType::QString || !mask)
            continue;
        map.insert(it.key(), KeyEquivalent{key.toString(), *mask});
    }
    return map;
}

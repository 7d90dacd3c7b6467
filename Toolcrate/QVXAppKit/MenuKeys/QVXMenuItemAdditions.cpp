#include "MenuKeys/QVXMenuItemAdditions.h"

#include "MenuKeys/QVXFileMenuItem.h"
#include "MenuKeys/QVXMenuKeysController.h"

#include "AppKit/KeyEquivalents.h"
#include "AppKit/MainMenu.h"
#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"

#include <QKeySequence>
#include <QMenu>

#include <limits>

using AppKit::AlternateKeyMask;
using AppKit::CommandKeyMask;
using AppKit::ControlKeyMask;
using AppKit::KeyEquivalent;
using AppKit::KeyEquivalentModifierMask;
using AppKit::MenuItem;
using AppKit::ShiftKeyMask;

namespace QVX {
namespace {

// The key's character as compared: A-Z become a-z with Shift added to the mask.
char16_t ComparedCharacter(const QString& key, std::uint32_t& mask)
{
    if (key.isEmpty())
        return 0;
    char16_t character = key.at(0).unicode();
    if (character >= u'A' && character <= u'Z') {
        character = char16_t(character - u'A' + u'a');
        mask |= ShiftKeyMask;
    }
    return character;
}

template <typename Match>
MenuItem* FindDepthFirst(const QMenu* menu, const Match& match)
{
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions()) {
        if (auto* item = qobject_cast<MenuItem*>(action); item && match(*item))
            return item;
        if (MenuItem* found = FindDepthFirst(action->menu(), match))
            return found;
    }
    return nullptr;
}

template <typename Match>
MenuItem* FindInMainMenu(const Match& match)
{
    for (const QMenu* menu : AppKit::MainMenu::shared().menus()) {
        if (MenuItem* found = FindDepthFirst(menu, match))
            return found;
    }
    return nullptr;
}

// The named keys: the text after the modifiers (a null string: the character itself).
QString KeyName(char16_t character)
{
    using namespace AppKit;
    if (character >= F1FunctionKey && character <= F1FunctionKey + 34)
        return QStringLiteral("F%1").arg(character - F1FunctionKey + 1);
    switch (character) {
    case 0x03: return QStringLiteral("Enter");
    case 0x0D: return QStringLiteral("Return");
    case 0x1B: return QStringLiteral("escape");
    case 0x08:
    case 0x7F: return QString(QChar(0x232B));
    case UpArrowFunctionKey: return QString(QChar(0x2191));
    case DownArrowFunctionKey: return QString(QChar(0x2193));
    case LeftArrowFunctionKey: return QString(QChar(0x2190));
    case RightArrowFunctionKey: return QString(QChar(0x2192));
    case InsertFunctionKey: return QStringLiteral("insert");
    case DeleteFunctionKey: return QString(QChar(0x2326));
    case HomeFunctionKey: return QStringLiteral("home");
    case BeginFunctionKey: return QStringLiteral("begin");
    case EndFunctionKey: return QStringLiteral("end");
    case PageUpFunctionKey: return QStringLiteral("page up");
    case PageDownFunctionKey: return QStringLiteral("page down");
    case PrintScreenFunctionKey: return QStringLiteral("print screen");
    case ScrollLockFunctionKey: return QStringLiteral("scroll lock");
    case PauseFunctionKey: return QStringLiteral("pause");
    case SysReqFunctionKey: return QStringLiteral("sys req");
    case BreakFunctionKey: return QStringLiteral("break");
    case ResetFunctionKey: return QStringLiteral("reset");
    case StopFunctionKey: return QStringLiteral("stop");
    case MenuFunctionKey: return QStringLiteral("menu");
    case UserFunctionKey: return QStringLiteral("user");
    case SystemFunctionKey: return QStringLiteral("system");
    case PrintFunctionKey: return QStringLiteral("print");
    case ClearLineFunctionKey: return QStringLiteral("clear line");
    case ClearDisplayFunctionKey: return QStringLiteral("clear display");
    case InsertLineFunctionKey: return QStringLiteral("insert line");
    case DeleteLineFunctionKey: return QStringLiteral("delete line");
    case DeleteCharFunctionKey: return QStringLiteral("delete");
    case SelectFunctionKey: return QStringLiteral("select");
    case ExecuteFunctionKey: return QStringLiteral("execute");
    case UndoFunctionKey: return QStringLiteral("undo");
    case RedoFunctionKey: return QStringLiteral("redo");
    case FindFunctionKey: return QStringLiteral("find");
    case HelpFunctionKey: return QStringLiteral("help");
    default: return {};
    }
}

// The menu that holds the item (an action may sit in several; the first counts).
QMenu* MenuOf(const QAction* item)
{
    for (QObject* object : item->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(object))
            return menu;
    }
    return nullptr;
}

// The item of the menu bar or of a parent menu that opens `menu`, or null at the top.
QAction* ItemOpening(const QMenu* menu)
{
    if (AppKit::MainMenu::shared().menus().contains(const_cast<QMenu*>(menu)))
        return nullptr;
    return menu->menuAction();
}

}  // namespace

bool IsEqualKeyEquivalent(const QString& key1, const QString& key2, std::uint32_t mask1, std::uint32_t mask2)
{
    const char16_t character1 = ComparedCharacter(key1, mask1);
    const char16_t character2 = ComparedCharacter(key2, mask2);
    return character1 == character2 && (mask1 & KeyEquivalentModifierMask) == (mask2 & KeyEquivalentModifierMask);
}

bool IsEqualKeyEquivalent(const MenuItem& item, const MenuItem& other)
{
    const KeyEquivalent mine = item.keyEquivalent();
    const KeyEquivalent theirs = other.keyEquivalent();
    return IsEqualKeyEquivalent(mine.key, theirs.key, mine.mask, theirs.mask);
}

MenuItem* MenuItemForKey(const QString& key, std::uint32_t flags, const QMenu* menu)
{
    if (key.isEmpty())
        return nullptr;
    flags &= KeyEquivalentModifierMask;
    return FindDepthFirst(menu, [&](const MenuItem& item) {
        const KeyEquivalent own = item.keyEquivalent();
        return IsEqualKeyEquivalent(own.key, key, own.mask, flags);
    });
}

MenuItem* MenuItemForKey(const QString& key, std::uint32_t flags)
{
    for (const QMenu* menu : AppKit::MainMenu::shared().menus()) {
        if (MenuItem* found = MenuItemForKey(key, flags, menu))
            return found;
    }
    return nullptr;
}

MenuItem* MenuItemForAction(const QString& action, const QMenu* menu)
{
    if (action.isEmpty())
        return nullptr;
    return FindDepthFirst(menu, [&](const MenuItem& item) { return item.action() == action; });
}

MenuItem* MenuItemForAction(const QString& action)
{
    if (action.isEmpty())
        return nullptr;
    return FindInMainMenu([&](const MenuItem& item) { return item.action() == action; });
}

QString DisplayKeyEquivalent(const KeyEquivalent& keyEquivalent, bool)
{
    if (keyEquivalent.key.isEmpty())
        return keyEquivalent.key;
    // The keys as the desktop and the menus name them: the chord the item answers to
    // ("Ctrl+Shift+S"), in the same words in menus, rows and the keystroke sheet.
    const char16_t character = keyEquivalent.key.at(0).unicode();
    const bool desktopKey = character < 0xF700 || character > 0xF8FF || AppKit::QtKeyForFunctionKey(character) != 0;
    if (desktopKey) {
        const QString text = AppKit::ToKeySequence(keyEquivalent).toString(QKeySequence::NativeText);
        if (!text.isEmpty())
            return text;
    }
    // A key the desktop has no name for: its own name, or the character itself, after the
    // modifiers in the desktop's words.
    const QString chord =
        AppKit::ToKeySequence(KeyEquivalent{QStringLiteral("a"), keyEquivalent.mask}).toString(QKeySequence::NativeText);
    const QString modifiers = chord.left(chord.size() - 1);
    QString name = KeyName(character);
    if (name.isEmpty())
        name = QChar(character).toUpper();
    else
        name[0] = name[0].toUpper();
    return modifiers + name;
}

QString DisplayKeyEquivalent(const MenuItem& item, bool spelled)
{
    return DisplayKeyEquivalent(item.keyEquivalent(), spelled);
}

QString DisplayTitle(const QAction* item)
{
    if (!item)
        return {};
    if (item->isSeparator())
        return QStringLiteral("-");
    const QString title = item->text();
    const QList<QMenu*>& menus = AppKit::MainMenu::shared().menus();
    if (title.isEmpty() && !menus.isEmpty() && item == menus.first()->menuAction()) {
        const auto bundle = Foundation::Bundle::MainBundle();
        const QString name = bundle ? bundle->InfoDictionary().value(QStringLiteral("CFBundleName")).toString() : QString();
        return name.isEmpty() ? QStringLiteral("Apple") : name;
    }
    return title;
}

QString DisplayPath(const QAction* item)
{
    QString path = DisplayTitle(item);
    // A menu of the menu bar is at the top, whichever menus or windows also hold its item to
    // answer its keys.
    for (const QMenu* top : AppKit::MainMenu::shared().menus())
        if (item && item == top->menuAction())
            return path;
    // Walk up the menus that lead to the item; a guard stops a menu that (wrongly) holds
    // itself somewhere above.
    const QMenu* menu = item ? MenuOf(item) : nullptr;
    for (int depth = 0; menu && depth < 64; ++depth) {
        QAction* opening = ItemOpening(menu);
        if (!opening) {
            const QAction* top = menu->menuAction();
            return QStringLiteral("%1 > %2").arg(DisplayTitle(top), path);
        }
        path = QStringLiteral("%1 > %2").arg(DisplayTitle(opening), path);
        menu = MenuOf(opening);
    }
    return path;
}

QAction* ConfigureAsSeparatorItem(QAction* item)
{
    if (!item || item->isSeparator())
        return item;
    QMenu* menu = MenuOf(item);
    auto* separator = new QAction(menu ? static_cast<QObject*>(menu) : item->parent());
    separator->setSeparator(true);
    if (menu) {
        menu->insertAction(item, separator);
        menu->removeAction(item);
        if (item->parent() == menu)
            item->deleteLater();
    }
    return separator;
}

QAction* ConfigureAsNormalItem(QAction* item)
{
    if (!item || !item->isSeparator())
        return item;
    QMenu* menu = MenuOf(item);
    auto* normal = new MenuItem(QString(), QString(), {}, menu ? static_cast<QObject*>(menu) : item->parent());
    if (menu) {
        menu->insertAction(item, normal);
        menu->removeAction(item);
        if (item->parent() == menu)
            item->deleteLater();
    }
    return normal;
}

bool IsFileMenuItem(const MenuItem& item)
{
    if (qobject_cast<const QVXFileMenuItem*>(&item))
        return true;
    const QVariant represented = item.representedObject();
    return represented.typeId() == QMetaType::QVariantMap && represented.toMap().contains(QStringLiteral("path"));
}

void SetKeyEquivalent(MenuItem* item, const QString& key, std::uint32_t mask)
{
    if (!item)
        return;
    if (IsFileMenuItem(*item)) {
        QVXFileMenuItem::setFileKeyEquivalent(item, key, mask);
        return;
    }
    const KeyEquivalent current = item->keyEquivalent();
    if (current.key == key && current.mask == mask)
        return;
    // The factory keys are taken before the first change, so they can always be restored.
    QVXMenuKeysController& controller = QVXMenuKeysController::instance();
    controller.sampleKeys();
    item->setKeyEquivalent(KeyEquivalent{key, mask});
    controller.storeUserMap();
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXFileMenuItemKeyEquivalentChanged, item);
}

std::optional<std::uint32_t> KeyMaskFromValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Long: {
        const qlonglong mask = value.toLongLong();
        if (mask < 0 || mask > qlonglong(std::numeric_limits<std::uint32_t>::max()))
            return std::nullopt;
        return std::uint32_t(mask);
    }
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::ULong: {
        const qulonglong mask = value.toULongLong();
        if (mask > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
        return std::uint32_t(mask);
    }
    default:
        return std::nullopt;
    }
}

}  // namespace QVX

#include "AppKit/MainMenu.h"

#include "AppKit/Application.h"
#include "AppKit/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace AppKit {

MenuItem::MenuItem(const QString& title, const QString& action, const KeyEquivalent& keyEquivalent, QObject* parent)
    : QAction(title, parent), m_action(action)
{
    setKeyEquivalent(keyEquivalent);
    connect(this, &QAction::triggered, this, [this] { performAction(); });
}

void MenuItem::setKeyEquivalent(const KeyEquivalent& keyEquivalent)
{
    m_keyEquivalent = keyEquivalent;
    setShortcut(ToKeySequence(keyEquivalent));
    // Key equivalents work from every window of the application, as in a shared menu bar.
    setShortcutContext(Qt::ApplicationShortcut);
}

void MenuItem::setItemState(int state)
{
    m_state = state;
    setCheckable(state != OffState || isCheckable());
    setChecked(state == OnState);
}

bool MenuItem::performAction()
{
    if (m_action.isEmpty() || !App())
        return false;
    if (!App()->validate(*this, m_target)) {
        App()->beep();
        return false;
    }
    // Checkable items keep the state their receiver gives them, not the one Qt toggled.
    if (isCheckable())
        setChecked(m_state == OnState);
    return App()->sendAction(m_action, m_target, this);
}

void MenuItem::validate()
{
    // A step's name is the receiver's to give again; without one the item is plain.
    setStepName(QString());
    if (!m_action.isEmpty() && App())
        setEnabled(App()->validate(*this, m_target));
}

void MenuItem::setTitle(const QString& title)
{
    m_plainTitle = QString();
    setText(title);
}

void MenuItem::setStepName(const QString& stepName)
{
    if (stepName.isEmpty()) {
        if (!m_plainTitle.isNull())
            setText(std::exchange(m_plainTitle, QString()));
        return;
    }
    if (m_plainTitle.isNull())
        m_plainTitle = text();
    setText(m_plainTitle + QLatin1Char(' ') + stepName);
}

void NameUndoStep(ValidatedItem& item, const QString& stepName)
{
    if (auto* menuItem = qobject_cast<MenuItem*>(item.itemObject()))
        menuItem->setStepName(stepName);
}

namespace {

// Escape closes a menu of the menu bar; Qt then leaves the bar holding the keys (its titles
// browsed with the arrows), so that what the user types next goes nowhere. The keys go back to
// the window's view instead, as after a click outside the menu: once the menu has closed, the
// bar is given the Escape that lets go of them, and the view the window had before gets them.
// While a menu is open the window may have lost its activation (the menu's grab takes the
// keyboard, and under load the program may count the window inactive before the grab ends); the
// bar then holds the keys only as its window's focus, to take them when the window is active
// again, and the view is put there in its place.
class MenuBarEscape : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            QPointer<QMainWindow> window = windowShowing(qobject_cast<QMenu*>(watched));
            QMetaObject::invokeMethod(this, [window] { releaseMenuBar(window); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The window whose menu bar opened the menu.
    static QMainWindow* windowShowing(const QMenu* menu)
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<QMainWindow*>(widget);
            auto* bar = window ? qobject_cast<QMenuBar*>(window->menuWidget()) : nullptr;
            if (bar && bar->activeAction() && bar->activeAction()->menu() == menu)
                return window;
        }
        return nullptr;
    }

    static void releaseMenuBar(QMainWindow* window)
    {
        auto* bar = window ? qobject_cast<QMenuBar*>(window->menuWidget()) : nullptr;
        if (!bar || window->focusWidget() != bar)
            return;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &escape);
        if (window->focusWidget() != bar)
            return;
        auto* kitWindow = qobject_cast<Window*>(window);
        QWidget* view = kitWindow ? kitWindow->firstResponder() : nullptr;
        if (!view || view == bar)
            return;
        // The program may still count the view focused from before the menu opened, and would
        // then take setting its focus as done already: the window's own focus is what is to move.
        if (QApplication::focusWidget() == view)
            view->clearFocus();
        view->setFocus(Qt::MenuBarFocusReason);
    }
};

}  // namespace

MainMenu& MainMenu::shared()
{
    static MainMenu* menu = new MainMenu;
    return *menu;
}

QMenu* MainMenu::menuNamed(const QString& title) const
{
    for (QMenu* menu : m_menus) {
        if (menu->title() == title)
            return menu;
    }
    return nullptr;
}

QMenu* MainMenu::menu(const QString& title)
{
    if (QMenu* existing = menuNamed(title))
        return existing;
    auto* menu = new QMenu(title);
    watchMenu(menu);
    menu->installEventFilter(new MenuBarEscape(menu));
    m_menus.append(menu);
    // A top-level menu deleted by its owner leaves the model.
    connect(menu, &QObject::destroyed, this, [this, menu] { m_menus.removeAll(menu); });
    addToBars(menu);
    return menu;
}

MenuItem* MainMenu::addItem(QMenu* menu, const QString& title, const QString& action, const KeyEquivalent& key)
{
    auto* item = new MenuItem(title, action, key, menu);
    menu->addAction(item);
    return item;
}

QMenu* MainMenu::addSubmenu(QMenu* menu, const QString& title)
{
    QMenu* submenu = menu->addMenu(title);
    watchMenu(submenu);
    return submenu;
}

namespace {

void collectItems(const QMenu* menu, QList<MenuItem*>& items)
{
    for (QAction* action : menu->actions()) {
        if (auto* item = qobject_cast<MenuItem*>(action))
            items.append(item);
        if (action->menu())
            collectItems(action->menu(), items);
    }
}

}  // namespace

QList<MenuItem*> MainMenu::allItems() const
{
    QList<MenuItem*> items;
    for (const QMenu* menu : m_menus)
        collectItems(menu, items);
    return items;
}

MenuItem* MainMenu::itemWithAction(const QString& action) const
{
    for (MenuItem* item : allItems()) {
        if (item->action() == action)
            return item;
    }
    return nullptr;
}

void MainMenu::installIn(QMainWindow* window)
{
    auto* bar = new QMenuBar(window);
    for (QMenu* menu : m_menus)
        bar->addMenu(menu);
    window->setMenuBar(bar);
    m_bars.removeAll(nullptr);
    m_bars.append(bar);
}

void MainMenu::holdKeyEquivalentsIn(QWidget* window)
{
    m_keyHolders.removeAll(nullptr);
    if (m_keyHolders.contains(window))
        return;
    m_keyHolders.append(window);
    for (QMenu* menu : m_menus)
        window->addAction(menu->menuAction());
}

void MainMenu::addToBars(QMenu* menu)
{
    m_bars.removeAll(nullptr);
    for (const QPointer<QMenuBar>& bar : m_bars)
        bar->addMenu(menu);
    m_keyHolders.removeAll(nullptr);
    for (const QPointer<QWidget>& holder : m_keyHolders)
        holder->addAction(menu->menuAction());
}

void MainMenu::validateMenu(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        if (auto* item = qobject_cast<MenuItem*>(action))
            item->validate();
    }
}

void MainMenu::watchMenu(QMenu* menu)
{
    if (menu->property("AppKitWatched").toBool())
        return;
    menu->setProperty("AppKitWatched", true);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { validateMenu(menu); });
    // Closed menus keep their items enabled, so key equivalents reach performAction, which
    // validates at the moment the key is pressed.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        for (QAction* action : menu->actions()) {
            if (qobject_cast<MenuItem*>(action))
                action->setEnabled(true);
        }
    });
}

namespace {

// A key of the keyboard's own characters (no letter: Shift does not make a letter another key).
bool IsCharacterKey(int key)
{
    return key > 0x20 && key < 0x10000 && !QChar(char16_t(key)).isLetter();
}

class ShortcutChoice : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The items set aside for a keystroke come back before the next one is looked at, and
        // once the keystroke is over.
        if (event->type() == QEvent::ShortcutOverride) {
            restore();
            choose(*static_cast<QKeyEvent*>(event));
        } else if (event->type() == QEvent::KeyRelease) {
            restore();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void restore()
    {
        for (const QPointer<MenuItem>& item : std::exchange(m_aside, {}))
            if (item)
                item->setEnabled(true);
    }

    static bool CanAct(MenuItem* item) { return App()->validate(*item, item->target()); }

    // Qt gives a keystroke that several items hold to none of them. Before the shortcuts see
    // the keystroke, one item is chosen and the others step aside (disabled) until it has been
    // dealt with: the item of the typed character when a key typed with Shift is also that
    // character (Ctrl+Shift+= is Ctrl++ on a US keyboard) and that item can act now; otherwise
    // the first item holding the key as typed, in menu order, as the menu bar's own search finds.
    void choose(const QKeyEvent& key)
    {
        const Qt::KeyboardModifiers typed = key.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
        if (!(typed & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) || !App())
            return;
        const QKeySequence asTyped(QKeyCombination(typed, Qt::Key(key.key())));
        const bool shifted = (typed & Qt::ShiftModifier) && IsCharacterKey(key.key());
        const QKeySequence spelled =
            shifted ? QKeySequence(QKeyCombination(typed & ~Qt::ShiftModifier, Qt::Key(key.key()))) : QKeySequence();
        QList<MenuItem*> spelling;
        QList<MenuItem*> holding;  // the key as typed, in menu order
        for (MenuItem* item : MainMenu::shared().allItems()) {
            const QKeySequence own = item->shortcut();
            if (own.isEmpty() || !item->isEnabled())
                continue;
            if (shifted && own == spelled)
                spelling.append(item);
            else if (own == asTyped)
                holding.append(item);
            else if (shifted && own[0].keyboardModifiers() == typed && IsCharacterKey(own[0].key())
                     && own[0].key() != key.key())
                holding.append(item);
        }
        if (spelling.size() + holding.size() < 2)
            return;
        const QList<MenuItem*>& group =
            !spelling.isEmpty() && (holding.isEmpty() || std::any_of(spelling.begin(), spelling.end(), CanAct))
            ? spelling : holding;
        MenuItem* chosen = group.first();
        for (MenuItem* item : spelling + holding) {
            if (item == chosen)
                continue;
            item->setEnabled(false);
            m_aside.append(item);
        }
        // Also when no key release follows (the window went away with the keystroke).
        QMetaObject::invokeMethod(this, [this] { restore(); }, Qt::QueuedConnection);
    }

    QList<QPointer<MenuItem>> m_aside;
};

}  // namespace

void ChooseBetweenSharedKeyEquivalents(QObject* owner)
{
    QCoreApplication::instance()->installEventFilter(new ShortcutChoice(owner));
}

namespace {

class EmptyMenuCloser : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* menu = qobject_cast<QMenu*>(watched);
            if (menu && std::none_of(menu->actions().cbegin(), menu->actions().cend(),
                                     [](const QAction* item) { return item->isVisible(); })) {
                // Closed once Qt has finished opening it.
                QTimer::singleShot(0, menu, [menu] {
                    if (menu->isVisible() && std::none_of(menu->actions().cbegin(), menu->actions().cend(),
                                                          [](const QAction* item) { return item->isVisible(); }))
                        menu->hide();
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void CloseMenusOpenedEmpty(QObject* owner)
{
    QCoreApplication::instance()->installEventFilter(new EmptyMenuCloser(owner));
}

void MainMenu::clear()
{
    // Each deleted menu removes itself from m_menus, so the loop walks a copy.
    const QList<QMenu*> menus = std::exchange(m_menus, {});
    for (QMenu* menu : menus)
        delete menu;
}

}  // namespace AppKit

#include "moc_MainMenu.cpp"

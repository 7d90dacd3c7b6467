#pragma once
// Menu items and the application's main menu.
//
// A MenuItem is a QAction that keeps the platform's item state: its action's selector name
// ("saveDocument:"), its target (null: the responder chain), key equivalent, tag, state and
// represented object. Triggering it validates it first and then sends the action; a key
// equivalent whose item is disabled beeps. Menus validate their items each time they open.
//
// There is one main menu; every window's menu bar shows its menus, so each item exists once
// however many windows are open. When several items carry one key equivalent (a script's key
// that a restored factory key now shares), the key goes to the first of them, depth first in
// menu order, as the menu bar's own search would find it.
#include "AppKit/KeyEquivalents.h"
#include "AppKit/Validation.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QVariant>

class QMainWindow;
class QMenuBar;

namespace AppKit {

enum MenuItemState { OffState = 0, OnState = 1, MixedState = -1 };

class MenuItem : public QAction, public ValidatedItem {
    Q_OBJECT
public:
    MenuItem(const QString& title, const QString& action, const KeyEquivalent& keyEquivalent = {}, QObject* parent = nullptr);

    QString title() const { return text(); }
    void setTitle(const QString& title);
    // Shows the title with the name of a step after it (NameUndoStep); empty: the plain title.
    void setStepName(const QString& stepName);

    QString action() const override { return m_action; }
    void setAction(const QString& action) { m_action = action; }
    QObject* target() const { return m_target; }
    void setTarget(QObject* target) { m_target = target; }

    KeyEquivalent keyEquivalent() const { return m_keyEquivalent; }
    void setKeyEquivalent(const KeyEquivalent& keyEquivalent);

    int tag() const override { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    int state() const { return m_state; }
    void setItemState(int state);

    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }

    Kind kind() const override { return Kind::MenuItem; }
    QObject* itemObject() override { return this; }

    // Validates, then sends the action. Answers whether it was sent.
    bool performAction();
    // Sets the enabled state from validation (when the item has an action).
    void validate();

private:
    QString m_action;
    // The title without a step's name, while one is shown (null otherwise).
    QString m_plainTitle;
    QPointer<QObject> m_target;
    KeyEquivalent m_keyEquivalent;
    int m_tag = 0;
    int m_state = OffState;
    QVariant m_representedObject;
};

class MainMenu : public QObject {
    Q_OBJECT
public:
    static MainMenu& shared();

    // A top-level menu (made on first use of its title); `name` identifies it ("File").
    QMenu* menu(const QString& title);
    QMenu* menuNamed(const QString& title) const;
    const QList<QMenu*>& menus() const { return m_menus; }

    // Adds an item to `menu` (top-level or submenu).
    MenuItem* addItem(QMenu* menu, const QString& title, const QString& action, const KeyEquivalent& key = {});
    QMenu* addSubmenu(QMenu* menu, const QString& title);

    // Every item of the main menu, depth first.
    QList<MenuItem*> allItems() const;
    MenuItem* itemWithAction(const QString& action) const;

    // Gives the window a menu bar showing the main menu.
    void installIn(QMainWindow* window);
    // Lets the main menu's key equivalents work while `window` is the active window, though
    // it shows no menu bar (the preferences window, palettes): Qt takes a shortcut only from
    // a menu that a visible widget holds.
    void holdKeyEquivalentsIn(QWidget* window);

    // Validates each item of a menu (called when it opens).
    static void validateMenu(QMenu* menu);
    // Prepares any menu (also pop-up and context menus) to validate when it opens.
    static void watchMenu(QMenu* menu);

    // Removes every menu (tests and a fresh start).
    void clear();

    // The menus the program names as its Windows menu (whose trailing items are the entries
    // of its windows) and as its Services menu; null when it has none.
    QMenu* windowsMenu() const { return m_windowsMenu; }
    void setWindowsMenu(QMenu* menu) { m_windowsMenu = menu; }
    QMenu* servicesMenu() const { return m_servicesMenu; }
    void setServicesMenu(QMenu* menu) { m_servicesMenu = menu; }

private:
    MainMenu() = default;
    void addToBars(QMenu* menu);

    QList<QMenu*> m_menus;
    QList<QPointer<QMenuBar>> m_bars;
    QList<QPointer<QWidget>> m_keyHolders;
    QPointer<QMenu> m_windowsMenu;
    QPointer<QMenu> m_servicesMenu;
};

// Qt gives a keystroke that two items of the main menu hold to neither. While the application
// runs, such a keystroke goes to one of them: the item holding the typed character when a key
// typed with Shift is also that character (on a US keyboard Ctrl+Shift+= is Ctrl++ as well) and
// that item can act now; otherwise the first in menu order.
void ChooseBetweenSharedKeyEquivalents(QObject* owner);

// A menu opened while it has no item to show (an empty Scripts folder) is closed again at
// once: Qt would leave it open but unseen, and the menu would never open again, even once it
// has items.
void CloseMenusOpenedEmpty(QObject* owner);

}  // namespace AppKit

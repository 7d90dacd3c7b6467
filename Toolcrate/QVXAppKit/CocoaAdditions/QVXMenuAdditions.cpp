#include "CocoaAdditions/QVXMenuAdditions.h"

#include "AppKit/Exceptions.h"
#include "AppKit/MainMenu.h"

#include <QAction>
#include <QMenu>

#define MENU_ASSERT(condition) AK_ASSERT(condition, "Toolcrate/QVXAppKit/CocoaAdditions/QVXMenuAdditions")

namespace QVX {

namespace {

bool IsOn(const QAction* item)
{
    if (const auto* menuItem = qobject_cast<const AppKit::MenuItem*>(item))
        return menuItem->state() == AppKit::OnState;
    return item->isChecked();
}

void SetOn(QAction* item, bool on)
{
    if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(item)) {
        menuItem->setItemState(on ? AppKit::OnState : AppKit::OffState);
        return;
    }
    if (on)
        item->setCheckable(true);
    item->setChecked(on);
}

}  // namespace

void RemoveAllItems(QMenu* menu)
{
    MENU_ASSERT(menu != nullptr);
    const QList<QAction*> items = menu->actions();
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        QAction* item = items.at(i);
        menu->removeAction(item);
        if (item->parent() == menu && item->associatedObjects().isEmpty())
            delete item;
    }
}

QAction* SelectedItem(const QMenu* menu)
{
    MENU_ASSERT(menu != nullptr);
    const QList<QAction*> items = menu->actions();
    for (QAction* item : items) {
        if (IsOn(item))
            return item;
    }
    return nullptr;
}

void SelectItemWithTitle(QMenu* menu, const QString& title)
{
    MENU_ASSERT(menu != nullptr);
    const QList<QAction*> items = menu->actions();
    for (QAction* item : items)
        SetOn(item, item->text() == title);
}

AppKit::MenuItem* AddItemWithTitle(QMenu* menu, const QString& title, const QString& action, QObject* target)
{
    MENU_ASSERT(menu != nullptr);
    auto* item = new AppKit::MenuItem(title, action, AppKit::KeyEquivalent(), menu);
    item->setTarget(target);
    menu->addAction(item);
    return item;
}

void InsertItemAlphabetically(QMenu* menu, QAction* item)
{
    MENU_ASSERT(menu != nullptr);
    if (!item)
        return;
    const QString title = item->text();
    const QList<QAction*> items = menu->actions();
    for (QAction* existing : items) {
        if (existing != item && QString::compare(existing->text(), title, Qt::CaseInsensitive) >= 0) {
            menu->insertAction(existing, item);
            return;
        }
    }
    menu->addAction(item);
}

}  // namespace QVX

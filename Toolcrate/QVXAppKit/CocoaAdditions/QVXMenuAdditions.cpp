#include "CocoaAdditions/QVXMenuAdditions.h"

#include "AppKit/Exceptions.h"

#include <QAction>
#include <QMenu>
#include <QMetaMethod>
#include <QPointer>

#define MENU_ASSERT(condition) AK_ASSERT(condition, "Toolcrate/QVXAppKit/CocoaAdditions/QVXMenuAdditions")

namespace QVX {

namespace {

QString EscapeMnemonics(QString title)
{
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Calls the action's method on the target: with the sender when it takes an object, else
// with nothing. Answers whether the target has such a method.
bool SendAction(QObject* target, const QString& action, QObject* sender)
{
    const QByteArray name = action.section(QLatin1Char(':'), 0, 0).toLatin1();
    const QMetaObject* meta = target->metaObject();
    int withSender = meta->indexOfMethod(name + "(QObject*)");
    if (withSender >= 0)
        return meta->method(withSender).invoke(target, Qt::DirectConnection, Q_ARG(QObject*, sender));
    int plain = meta->indexOfMethod(name + "()");
    if (plain >= 0)
        return meta->method(plain).invoke(target, Qt::DirectConnection);
    return false;
}

}  // namespace

QString MenuItemTitle(const QAction* item)
{
    if (!item)
        return QString();
    const QString text = item->text();
    QString title;
    title.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
                title.append(QLatin1Char('&'));
            ++i;
            if (i < text.size() && text.at(i) != QLatin1Char('&'))
                title.append(text.at(i));
            continue;
        }
        title.append(text.at(i));
    }
    return title;
}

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
        if (item->isChecked())
            return item;
    }
    return nullptr;
}

void SelectItemWithTitle(QMenu* menu, const QString& title)
{
    MENU_ASSERT(menu != nullptr);
    const QList<QAction*> items = menu->actions();
    for (QAction* item : items) {
        if (MenuItemTitle(item) == title) {
            item->setCheckable(true);
            item->setChecked(true);
        } else {
            item->setChecked(false);
        }
    }
}

QAction* AddItemWithTitle(QMenu* menu, const QString& title, const QString& action, QObject* target)
{
    MENU_ASSERT(menu != nullptr);
    auto* item = new QAction(EscapeMnemonics(title), menu);
    item->setShortcut(QKeySequence());
    item->setProperty("action", action);
    item->setProperty("target", QVariant::fromValue(target));
    QPointer<QObject> receiver(target);
    QObject::connect(item, &QAction::triggered, item, [item, receiver, action] {
        if (receiver)
            AppKit::CatchAtBoundary("menu item action", [&] { SendAction(receiver, action, item); });
    });
    menu->addAction(item);
    return item;
}

void InsertItemAlphabetically(QMenu* menu, QAction* item)
{
    MENU_ASSERT(menu != nullptr);
    if (!item)
        return;
    const QString title = MenuItemTitle(item);
    const QList<QAction*> items = menu->actions();
    for (QAction* existing : items) {
        if (QString::compare(MenuItemTitle(existing), title, Qt::CaseInsensitive) >= 0) {
            menu->insertAction(existing, item);
            return;
        }
    }
    menu->addAction(item);
}

}  // namespace QVX

#include "MenuKeysOutlineModel.h"

#include "MenuKeysOutineColumn.h"
#include "MenuKeys/QVXMenuItemAdditions.h"

#include "AppKit/MainMenu.h"

#include <QAction>
#include <QMenu>

namespace {

// An index's internal pointer is the menu that holds its row (null: the top level).
QMenu* ContainerOf(const QModelIndex& index)
{
    return static_cast<QMenu*>(index.internalPointer());
}

// The menu that holds `item` in the outline (null for the top level), or nullopt when the
// item is in none of the main menu's menus.
std::optional<QMenu*> ContainerOfItem(const QAction* item)
{
    const QList<QMenu*>& top = AppKit::MainMenu::shared().menus();
    for (QMenu* menu : top)
        if (menu->menuAction() == item)
            return nullptr;
    for (QObject* object : item->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(object))
            return menu;
    return std::nullopt;
}

// An entry for one open window: the platform's, which brings its window to the front itself,
// or the application's, which selects the window its entry names.
bool IsWindowEntry(const QAction* item)
{
    if (item->isSeparator())
        return true;
    const auto* menuItem = qobject_cast<const AppKit::MenuItem*>(item);
    return menuItem && (menuItem->action() == QLatin1String("makeKeyAndOrderFront:") ||
                        menuItem->action() == QLatin1String("doSelectWindow:"));
}

}  // namespace

MenuKeysOutlineModel::MenuKeysOutlineModel(QObject* parent) : QAbstractItemModel(parent) {}

QList<QAction*> MenuKeysOutlineModel::visibleItems(const QMenu* menu)
{
    QList<QAction*> items;
    if (!menu) {
        for (QMenu* top : AppKit::MainMenu::shared().menus())
            items.append(top->menuAction());
        return items;
    }
    items = menu->actions();
    if (menu == AppKit::MainMenu::shared().windowsMenu()) {
        // The window entries at the end, and the separators among them, are the windows of
        // the moment: they get no keys.
        while (items.size() > 1 && IsWindowEntry(items.last()))
            items.removeLast();
    }
    return items;
}

QMenu* MenuKeysOutlineModel::submenuOf(const QAction* item)
{
    return item ? item->menu() : nullptr;
}

QAction* MenuKeysOutlineModel::itemForIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const QList<QAction*> items = visibleItems(ContainerOf(index));
    return index.row() < items.size() ? items.at(index.row()) : nullptr;
}

QModelIndex MenuKeysOutlineModel::indexForItem(const QAction* item, int column) const
{
    if (!item)
        return {};
    const std::optional<QMenu*> container = ContainerOfItem(item);
    if (!container)
        return {};
    const int row = visibleItems(*container).indexOf(const_cast<QAction*>(item));
    return row < 0 ? QModelIndex() : createIndex(row, column, *container);
}

bool MenuKeysOutlineModel::isExpandable(const QModelIndex& index) const
{
    const QMenu* submenu = submenuOf(itemForIndex(index));
    return submenu && submenu != AppKit::MainMenu::shared().servicesMenu();
}

QModelIndex MenuKeysOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= 2)
        return {};
    QMenu* container = nullptr;
    if (parent.isValid()) {
        if (!isExpandable(parent))
            return {};
        container = submenuOf(itemForIndex(parent));
    }
    if (row >= visibleItems(container).size())
        return {};
    return createIndex(row, column, container);
}

QModelIndex MenuKeysOutlineModel::parent(const QModelIndex& index) const
{
    QMenu* container = index.isValid() ? ContainerOf(index) : nullptr;
    if (!container)
        return {};
    return indexForItem(container->menuAction());
}

int MenuKeysOutlineModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(visibleItems(nullptr).size());
    if (parent.column() != 0 || !isExpandable(parent))
        return 0;
    return int(visibleItems(submenuOf(itemForIndex(parent))).size());
}

int MenuKeysOutlineModel::columnCount(const QModelIndex&) const
{
    return 2;
}

bool MenuKeysOutlineModel::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() || (parent.column() == 0 && isExpandable(parent));
}

QVariant MenuKeysOutlineModel::data(const QModelIndex& index, int role) const
{
    const QAction* item = itemForIndex(index);
    if (role == kMenuKeysSeparatorRole)
        return item && item->isSeparator();
    if (role != Qt::DisplayRole)
        return {};
    if (!item)
        return QString();
    if (index.column() == 0)
        return QVX::DisplayTitle(item);
    if (item->isSeparator())
        return QString();
    const auto* menuItem = qobject_cast<const AppKit::MenuItem*>(item);
    return menuItem ? QVX::DisplayKeyEquivalent(*menuItem, false) : QString();
}

QVariant MenuKeysOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? tr("Command") : tr("Key");
}

Qt::ItemFlags MenuKeysOutlineModel::flags(const QModelIndex& index) const
{
    const QAction* item = itemForIndex(index);
    if (!item)
        return Qt::NoItemFlags;
    // Separators cannot be chosen.
    if (item->isSeparator())
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void MenuKeysOutlineModel::refreshAll()
{
    refreshBelow(QModelIndex());
}

void MenuKeysOutlineModel::refreshBelow(const QModelIndex& parent)
{
    const int rows = rowCount(parent);
    if (rows == 0)
        return;
    emit dataChanged(index(0, 0, parent), index(rows - 1, 1, parent));
    for (int row = 0; row < rows; ++row)
        refreshBelow(index(row, 0, parent));
}

void MenuKeysOutlineModel::resetRows()
{
    beginResetModel();
    endResetModel();
}

#include "moc_MenuKeysOutlineModel.cpp"

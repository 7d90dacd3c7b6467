#pragma once
// The rows of the menu keys outline over the application's live main menu: its top-level
// menus, and under every item with a submenu the items of that submenu. The Windows menu
// hides its trailing window entries and the separators among them (keeping at least its
// first item); the Services menu cannot be expanded. Column 0 ("command") shows an item's
// title, column 1 its key equivalent.
//
// The rows are read from the menus on every call; a row that a changed menu no longer has
// reads as empty until the model is reset.
#include <QAbstractItemModel>

class QAction;
class QMenu;

class MenuKeysOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit MenuKeysOutlineModel(QObject* parent = nullptr);

    // The items shown under a menu (the top level for null).
    static QList<QAction*> visibleItems(const QMenu* menu);
    // The submenu an item opens (a top-level menu for its own item); null for none.
    static QMenu* submenuOf(const QAction* item);

    QAction* itemForIndex(const QModelIndex& index) const;
    QModelIndex indexForItem(const QAction* item, int column = 0) const;
    bool isExpandable(const QModelIndex& index) const;

    // Tells the views that every row's texts may have changed (the structure has not).
    void refreshAll();
    void resetRows();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void refreshBelow(const QModelIndex& parent);
};

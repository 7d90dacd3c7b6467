#pragma once
// The menu of a files-menu controller shown as an outline: one row per menu item, folders
// expanding into their submenus, each row with the file's small icon, its title and, at the
// right, its key equivalent. Separator rows are thin lines that cannot be selected.
// Double-clicking a row invokes its file (with Option held: reveals it). The outline reloads
// whenever the controller rebuilds a menu, keeping the folders that were open.
#include "Foundation/NotificationCenter.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>

class QAction;
#include <QMenu>
class QVXFilesMenuController;

// The items of a menu and its submenus as a tree; each index's internal pointer is its
// QAction.
class QVXFilesMenuModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { KeyTextRole = Qt::UserRole + 1, IsSeparatorRole };

    explicit QVXFilesMenuModel(QObject* parent = nullptr);

    void setRootMenu(QMenu* menu);
    QMenu* rootMenu() const { return mRoot; }
    void setShowIcons(bool show);
    bool showIcons() const { return mShowIcons; }
    // The whole tree afresh.
    void reload();
    // Around a rebuild of the menu: the views let go of its rows before they change, and
    // take the new ones after.
    void beginRebuild();
    void endRebuild();

    QAction* itemAt(const QModelIndex& index) const;
    QModelIndex indexOf(QAction* item) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QMenu* menuOf(const QModelIndex& parent) const;
    QMenu* containingMenu(QAction* item) const;
    QVariant iconOf(QAction* item) const;

    QPointer<QMenu> mRoot;
    bool mShowIcons = true;
};

// Draws a row: icon, title, and the key equivalent at the right; separators as a gray line.
class QVXFilesMenuItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The font of the key-equivalent text: the system font at 10 points.
    static QFont keyBindingFont();
    int rowHeight = 16;
};

class QVXFilesOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit QVXFilesOutlineView(QWidget* parent = nullptr);
    ~QVXFilesOutlineView() override;

    QVXFilesMenuController* menuController() const { return mMenuController; }
    void setMenuController(QVXFilesMenuController* controller);

    bool showIcons() const;
    void setShowIcons(bool show);

    // The item of the selected row, or null.
    QAction* selectedMenuItem() const;
    QVXFilesMenuModel* menuModel() const { return mModel; }

    // The menu offered on a right click (after the row under the pointer is selected).
    void setContextMenu(QMenu* menu) { mContextMenu = menu; }

public slots:
    // Before the controller changes a menu: the open folders and the selected item are noted
    // while the rows still show them.
    void menuWillChange();
    void menuDidChange();
    // The double action: reveal with Option held, else invoke, through the controller.
    void doInvoke(QObject* sender = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setupCellFont();

    QPointer<QVXFilesMenuController> mMenuController;
    QVXFilesMenuModel* mModel = nullptr;
    QVXFilesMenuItemDelegate* mDelegate = nullptr;
    QPointer<QMenu> mContextMenu;
    QMetaObject::Connection mRebuiltConnection;
    QMetaObject::Connection mWillRebuildConnection;
    // Noted by menuWillChange for the rebuild under way.
    bool mRebuilding = false;
    QList<QPointer<QAction>> mExpandedBeforeRebuild;
    QPointer<QAction> mSelectedBeforeRebuild;
};

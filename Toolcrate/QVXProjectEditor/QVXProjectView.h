#pragma once
// The project view: the project tree in an outline with one "name" column, its contextual and
// action menus, the commands on the selection, renaming in place, drags and drops.
//
// Commands work on the action target: with nothing selected the root, with one node the node
// itself when it takes new groups or folders (else its parent), with several nodes their common
// parent. Delete and drag work on the normalised selection: a node whose ancestor is selected
// too is acted on once, through the ancestor.
//
// Drags carry "QVXProjectPBoardType" (this process's id and the dragged nodes' ids, looked up
// among the live nodes when dropped; other processes' ids are refused) and the file URLs of the
// dragged files and folders. Dropping nodes on a group moves references within the tree (copies
// for a drag from another tree or with the copy operation); dropping on a folder copies or moves
// the items on disk. File URLs dropped on a group become references; on a folder they are copied
// or moved into it, asking before an item of the same name is replaced; the replacement goes
// to a temporary name beside the destination first, so a failed copy keeps the old item.
#include "QVXProjectEditor/QVXProjectModels.h"

#include "AppKit/Validation.h"
#include "Views/QVXSourceList/QVXSourceListCell.h"
#include "Views/QVXSourceList/QVXSourceListView.h"

class QMenu;
class QMimeData;
class QVXProjectTreeController;

// The type of a drag's node ids.
inline const QString QVXProjectPBoardType = QStringLiteral("QVXProjectPBoardType");

// The cell of the "name" column: a source list's cell showing the node's name, icon and edited
// mark, its name in the node's colour (red for a file that is no longer there).
class QVXProjectNameCell : public QVXSourceListCell {
public:
    QVXProjectNameCell() = default;
    std::unique_ptr<QVXNameAndImageCell> copy() const override;
    void setObjectValue(const QVariant& value) override;
};

// A source list (flat selection look) of the project tree.
class QVXProjectView : public QVXSourceListView, public AppKit::ItemValidation {
    Q_OBJECT
public:
    explicit QVXProjectView(QVXProjectModelPtr root, QWidget* parent = nullptr);
    ~QVXProjectView() override;

    QVXProjectTreeController* controller() const { return mController; }
    QVXProjectAbstractModel* rootModel() const { return mRoot.data(); }

    // The selected nodes in row order.
    QList<QVXProjectAbstractModel*> selectedModels() const;
    void selectModels(const QList<QVXProjectAbstractModel*>& models);
    QVXProjectAbstractModel* actionTargetModel() const;
    static QList<QVXProjectAbstractModel*> normalizedItems(QList<QVXProjectAbstractModel*> items);

    // The contextual menu for a point (with `fromEvent` the row there is selected first) or for
    // the action button (the selection stays).
    QMenu* menuForEvent(QPoint point, bool fromEvent);

    bool validateMenuItem(AppKit::ValidatedItem& item) override;
    bool validateUserInterfaceItem(AppKit::ValidatedItem& item) override;
    // Whether the selected items can be deleted: at least one, all of one parent that lets
    // them go.
    bool canDeleteSelection() const;

    // The drag of the nodes (file URLs and node ids).
    QMimeData* mimeDataForModels(const QList<QVXProjectAbstractModel*>& models) const;
    // What a drop of `data` on `target` (null: the root) at `childIndex` (-1: on the node) does:
    // Qt::IgnoreAction when refused. `copy` says whether the drop copies.
    Qt::DropAction validateDrop(const QMimeData* data, QVXProjectAbstractModel* target, int& childIndex, bool copy) const;
    bool acceptDrop(const QMimeData* data, QVXProjectAbstractModel* target, int childIndex, bool copy);
    // Adds the paths to the target: references in a group, items copied or moved into a folder.
    bool addFilesToProject(const QStringList& paths, bool copyFiles, QVXProjectAbstractModel* target);

    // The expanded rows from the top down, and their restoration.
    QVariantMap saveState() const;
    void restoreState(const QVariantMap& state);

    // The host's open command for nodes that can be opened (double click).
    void setOpenHandler(std::function<void(QVXProjectAbstractModel*)> handler) { mOpenHandler = std::move(handler); }

public slots:
    void doRevealInFinder(QObject* sender = nullptr);
    void doNewGroup(QObject* sender = nullptr);
    void doNewFolder(QObject* sender = nullptr);
    void doRename(QObject* sender = nullptr);
    void doAddToProject(QObject* sender = nullptr);
    void doDelete(QObject* sender = nullptr);
    void doOpenSelection(QObject* sender = nullptr);
    void doActionMenu(QObject* sender = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Runs a menu of the view and deletes it, unless it went with the view meanwhile.
    void runMenu(QMenu* menu, QPoint at);
    void renameModel(QVXProjectAbstractModel* model);
    void expandModel(QVXProjectAbstractModel* model, bool all = false);
    void showError(const QString& title, const QString& message);
    // The drop target and child index under a point.
    QVXProjectAbstractModel* dropTarget(QPoint point, int& childIndex) const;
    QList<QVXProjectModelPtr> draggedModels(const QMimeData* data) const;
    bool copyOrMoveInto(const QString& source, const QString& folder, bool copy, bool& replaceAll, bool moreFollow, bool* stopped,
                        QString* destination);

    QVXProjectModelPtr mRoot;
    QVXProjectTreeController* mController = nullptr;
    std::function<void(QVXProjectAbstractModel*)> mOpenHandler;
};

/*
 * Shows the project tree and turns menu choices, keys and drops into changes to the nodes and to
 * the files behind them. Commands start from the selection: actionTargetModel picks the node that
 * receives something new, and normalizedItems strips nodes already covered by a selected ancestor.
 * A drop passes through dropTarget, validateDrop and acceptDrop; groups take references to paths,
 * while folders take the items themselves through addFilesToProject and copyOrMoveInto. Dialogs
 * and short timers finish some of the work later, so callbacks that use the view first check that
 * it still exists.
 */
#include "QVXProjectEditor/QVXProjectView.h"

#include "QVXProjectEditor/QVXProjectTreeController.h"

#include "Views/QVXSourceList/QVXSourceListColumn.h"

#include "MenuKeys/QVXMenuKeysController.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/Document.h"
#include "AppKit/DocumentController.h"
#include "AppKit/FilePanel.h"
#include "AppKit/MainMenu.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

void Beep()
{
    if (auto* application = AppKit::App())
        application->beep();
}

// Builds the payload that draggedModels reads back: the process id, a colon, then the node ids
// joined by commas. Ids 4 and 7 dragged in process 812 give "812:4,7".
QString ProjectTypeData(const QList<quint64>& ids)
{
    QStringList parts;
    for (quint64 id : ids)
        parts << QString::number(id);
    return QStringLiteral("%1:%2").arg(QCoreApplication::applicationPid()).arg(parts.join(QLatin1Char(',')));
}

bool IsGroup(const QVXProjectAbstractModel* model)
{
    return qobject_cast<const QVXProjectGroupModel*>(model) != nullptr;
}

// A drop copies when its source offers a copy, as another program's files are offered (they
// stay where they were), and otherwise when Option is held; the project's own items are
// offered for moving only.
bool DropCopies(const QDropEvent* event)
{
    // startDrag offers the project's own items with CopyAction as well, so for them the offer
    // decides nothing and only the Alt modifier makes a copy.
    const bool ownItems = event->mimeData() && event->mimeData()->hasFormat(QVXProjectPBoardType);
    return (!ownItems && (event->possibleActions() & Qt::CopyAction)) || (event->modifiers() & Qt::AltModifier);
}

// Folder nodes are file nodes too, by inheritance, so code that wants plain files has to ask this
// before it relies on a cast to QVXProjectFileModel.
bool IsFolder(const QVXProjectAbstractModel* model)
{
    return qobject_cast<const QVXProjectFolderModel*>(model) != nullptr;
}

// A new reference for an item on disk.
QVXProjectModelPtr ReferenceForPath(const QString& path)
{
    // isDir follows symbolic links, so a link to a directory becomes a folder node.
    if (QFileInfo(path).isDir())
        return QVXProjectFolderModel::projectFolderModelWithPath(path);
    return QVXProjectFileModel::projectFileModelWithPath(path);
}

bool Exists(const QString& path)
{
    // QFileInfo::exists follows links and is false for a link whose target is gone. The second
    // test counts such a link as present, since it still occupies the name.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// A name beside `destination` that nothing bears yet.
QString TemporaryBeside(const QString& destination)
{
    const QFileInfo info(destination);
    // Staying in the destination's directory keeps the later rename within one file system. For
    // notes.txt the first candidate is .notes.txt.replacing-1, then .notes.txt.replacing-2 if that
    // is taken.
    for (int n = 1;; ++n) {
        const QString candidate = QDir(info.path()).filePath(QStringLiteral(".%1.replacing-%2").arg(info.fileName()).arg(n));
        if (!Exists(candidate))
            return candidate;
    }
}

// The Add panel: files and folders, several at once. A plain file dialog takes either files or
// one folder; here the Add button takes whatever is selected, folders included, while a double
// click still opens a folder to look inside.
class AddPanel : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (chosen.isEmpty())
            return;
        for (const QString& path : chosen)
            if (!QFileInfo::exists(path)) {
                QFileDialog::accept();  // the dialog's own word on a name that is not there
                return;
            }
        // QFileDialog::accept would open a selected folder instead of returning it. It is bypassed
        // here, so the signal it normally sends has to be emitted by hand.
        emit filesSelected(chosen);
        // Closes the panel and emits finished, on which doAddToProject deletes it.
        QDialog::accept();
    }
};

}  // namespace

// Copies the whole derived cell, so the copy keeps this class's setObjectValue and the per-row
// colour with it.
std::unique_ptr<QVXNameAndImageCell> QVXProjectNameCell::copy() const
{
    return std::make_unique<QVXProjectNameCell>(*this);
}

void QVXProjectNameCell::setObjectValue(const QVariant& value)
{
    QVXSourceListCell::setObjectValue(value);
    // One cell draws every row in turn: each row sets its own colour.
    const QVariant color = value.toMap().value(QStringLiteral("textColor"));
    // A row without a valid colour is reset to black; otherwise it would be drawn in the colour of
    // the row before it.
    setTextColor(color.canConvert<QColor>() && color.value<QColor>().isValid() ? color.value<QColor>() : QColor(Qt::black));
}

QVXProjectView::QVXProjectView(QVXProjectModelPtr root, QWidget* parent) : QVXSourceListView(parent), mRoot(std::move(root))
{
    setAppearance(FlatAppearance);
    // The name column's cell, with the font and elision of the one it replaces.
    auto cell = std::make_shared<QVXProjectNameCell>();
    if (const auto old = outlineTableColumn()->dataCell()) {
        cell->setFont(old->font());
        cell->setElideMode(old->elideMode());
    }
    outlineTableColumn()->setDataCell(std::move(cell));
    mController = new QVXProjectTreeController(mRoot, this);
    mController->setAlertWindow(this);
    setModel(mController);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No click or key starts an edit by itself. Editing begins only where renameModel or doRename
    // calls edit, which leaves double clicks free for opening and expanding.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

QVXProjectView::~QVXProjectView()
{
    // The controller is a child of the view and is deleted only by the QObject destructor.
    // Detaching it here happens while the view is still whole.
    setModel(nullptr);
}

QList<QVXProjectAbstractModel*> QVXProjectView::selectedModels() const
{
    QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    // selectedRows comes in no useful order, so rows are sorted from top to bottom as drawn.
    // Callers rely on this when they take the first or last selected node. Rows with the same top
    // fall back to index order.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return visualRect(a).top() < visualRect(b).top() || (visualRect(a).top() == visualRect(b).top() && a < b);
    });
    QList<QVXProjectAbstractModel*> models;
    for (const QModelIndex& index : rows)
        models.append(mController->modelForIndex(index));
    return models;
}

// Replaces the selection with the given nodes and opens their ancestors so they can be seen. Nodes
// that are not in the tree are passed over, and a list without any shown node clears the
// selection.
void QVXProjectView::selectModels(const QList<QVXProjectAbstractModel*>& models)
{
    QItemSelection selection;
    for (QVXProjectAbstractModel* model : models) {
        const QModelIndex index = mController->indexForModel(model);
        if (index.isValid()) {
            for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
                expand(up);
            selection.select(index, index);
        }
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current index without touching the selection just made; any other flag
    // could reduce it to one row.
    if (!selection.isEmpty())
        selectionModel()->setCurrentIndex(selection.indexes().constLast(), QItemSelectionModel::NoUpdate);
}

// Finds the node that New and Add commands act on. Nothing selected gives the root, a single group
// or folder gives itself, and a single file gives its parent. Several nodes give their common
// parent, or null when their parents differ, which callers must check.
QVXProjectAbstractModel* QVXProjectView::actionTargetModel() const
{
    const QList<QVXProjectAbstractModel*> selected = selectedModels();
    if (selected.isEmpty())
        return mRoot.data();
    if (selected.size() == 1) {
        QVXProjectAbstractModel* node = selected.first();
        if (node->canAddNewGroups() || node->canAddNewFolders() || !node->parent())
            return node;
        return node->parent();
    }
    QVXProjectAbstractModel* parent = selected.first()->parent();
    for (QVXProjectAbstractModel* node : selected)
        if (node->parent() != parent)
            return nullptr;
    return parent;
}

QList<QVXProjectAbstractModel*> QVXProjectView::normalizedItems(QList<QVXProjectAbstractModel*> items)
{
    // An item is tested only against those already kept, so an ancestor has to come before its
    // descendants; the sort by depth sees to that. The sort is stable, so items that compare equal
    // keep their given order.
    std::stable_sort(items.begin(), items.end(),
                     [](QVXProjectAbstractModel* a, QVXProjectAbstractModel* b) { return a->depthCompare(b) < 0; });
    QList<QVXProjectAbstractModel*> kept;
    for (QVXProjectAbstractModel* item : items) {
        bool inside = false;
        // Equality is tested as well, so a node listed twice is kept once. With a folder and a
        // file inside it selected, only the folder remains.
        for (QVXProjectAbstractModel* ancestor : kept)
            inside = inside || item == ancestor || ancestor->containsModel(item);
        if (!inside)
            kept.append(item);
    }
    return kept;
}

// --- Menus and validation ------------------------------------------------------------------------

QMenu* QVXProjectView::menuForEvent(QPoint point, bool fromEvent)
{
    // A right click outside the selection first changes it: empty space clears it, and an
    // unselected row becomes the only selected one. A click inside the selection keeps it, so the
    // command acts on all of it. This has to precede actionTargetModel below, which reads the
    // selection.
    if (fromEvent) {
        const QModelIndex under = indexAt(point);
        if (!under.isValid())
            clearSelection();
        else if (!selectionModel()->isRowSelected(under.row(), under.parent()))
            selectionModel()->setCurrentIndex(under, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    auto* menu = new QMenu(this);
    auto add = [&](const QString& title, const QString& action) {
        auto* item = new AppKit::MenuItem(title, action, {}, menu);
        item->setTarget(this);
        QVXMenuKeysController::setKeyForMenuItem(item);
        // The enabled state is worked out once, when the menu is built. For the reveal item this
        // call may also change the title.
        item->setEnabled(validateMenuItem(*item));
        menu->addAction(item);
    };
    QVXProjectAbstractModel* target = actionTargetModel();
    if (target && target->canAddNewFolders())
        add(tr("New Folder"), QStringLiteral("doNewFolder:"));
    if (target && target->canAddNewGroups())
        add(tr("New Group"), QStringLiteral("doNewGroup:"));
    if (target && target->canAddExistingFiles())
        add(tr("Add Existing Files..."), QStringLiteral("doAddToProject:"));
    menu->addSeparator();
    add(tr("Show in File Manager"), QStringLiteral("doRevealInFinder:"));
    menu->addSeparator();
    add(tr("Rename"), QStringLiteral("doRename:"));
    add(tr("Delete..."), QStringLiteral("doDelete:"));
    return menu;
}

void QVXProjectView::contextMenuEvent(QContextMenuEvent* event)
{
    runMenu(menuForEvent(viewport()->mapFrom(this, event->pos()), true), event->globalPos());
}

// Opens the same menu from a button, at the button's top right corner, or at the view's own top
// left corner when the sender is not a widget. The selection stays as it is.
void QVXProjectView::doActionMenu(QObject* sender)
{
    auto* widget = qobject_cast<QWidget*>(sender);
    const QPoint at = widget ? widget->mapToGlobal(QPoint(widget->width(), 0)) : mapToGlobal(QPoint(0, 0));
    runMenu(menuForEvent({}, false), at);
}

void QVXProjectView::runMenu(QMenu* menu, QPoint at)
{
    // The menu belongs to the view, which a command chosen from it may close with its window
    // (its project's document closing) while the menu still runs.
    QPointer<QMenu> shown(menu);
    // exec runs a nested event loop and returns once the menu closes. If the view went meanwhile,
    // the pointer is null and the delete does nothing.
    shown->exec(at);
    delete shown;
}

bool QVXProjectView::validateMenuItem(AppKit::ValidatedItem& item)
{
    if (item.action() == QLatin1String("doRevealInFinder:")) {
        const QList<QVXProjectAbstractModel*> selected = selectedModels();
        auto* action = qobject_cast<QAction*>(item.itemObject());
        if (selected.size() == 1 && selected.first()->canRevealInFinder()) {
            // The three values are filled in by one arg call, so a file name that itself contains
            // "%3" is not expanded again.
            if (action)
                action->setText(tr("Show %1%2%3 in File Manager").arg(QChar(0x201C), QFileInfo(selected.first()->path()).fileName(), QChar(0x201D)));
            return true;
        }
        if (action)
            action->setText(tr("Show in File Manager"));
        return false;
    }
    return validateUserInterfaceItem(item);
}

bool QVXProjectView::canDeleteSelection() const
{
    // What Delete acts on: a node whose ancestor is selected too goes with the ancestor, so a
    // folder selected with items of its own is deleted once, as the folder.
    const QList<QVXProjectAbstractModel*> selected = normalizedItems(selectedModels());
    if (selected.isEmpty())
        return false;
    // All nodes must share one parent, and that parent must allow removal. The root has no parent,
    // so a selection containing it cannot be deleted.
    QVXProjectAbstractModel* parent = selected.last()->parent();
    for (QVXProjectAbstractModel* node : selected)
        if (node->parent() != parent || !parent || !parent->canRemoveSubModel())
            return false;
    return true;
}

bool QVXProjectView::validateUserInterfaceItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    const QList<QVXProjectAbstractModel*> selected = selectedModels();
    if (action == QLatin1String("doDelete:"))
        return canDeleteSelection();
    QVXProjectAbstractModel* target = actionTargetModel();
    if (action == QLatin1String("doNewFolder:"))
        return target && target->canAddNewFolders();
    if (action == QLatin1String("doNewGroup:"))
        return target && target->canAddNewGroups();
    if (action == QLatin1String("doAddToProject:"))
        return target && target->canAddExistingFiles();
    if (action == QLatin1String("doRename:"))
        return selected.size() == 1 && selected.first()->canRename();
    // Actions not named above are left enabled.
    return true;
}

// --- Commands ------------------------------------------------------------------------------------

void QVXProjectView::doRevealInFinder(QObject*)
{
    for (QVXProjectAbstractModel* node : selectedModels())
        if (node->canRevealInFinder())
            if (auto* file = qobject_cast<QVXProjectFileModel*>(node))
                file->revealInFinder();
}

// Opens the node and everything above it, and with all set also everything below it. A node that
// is not in the tree is ignored.
void QVXProjectView::expandModel(QVXProjectAbstractModel* model, bool all)
{
    const QModelIndex index = mController->indexForModel(model);
    if (!index.isValid())
        return;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        expand(up);
    if (all)
        expandRecursively(index);
    else
        expand(index);
}

void QVXProjectView::doNewGroup(QObject*)
{
    auto* target = qobject_cast<QVXProjectGroupModel*>(actionTargetModel());
    if (!target) {
        Beep();
        return;
    }
    const QList<QVXProjectAbstractModel*> selected = selectedModels();
    // The new group takes the place of the last selected child. With children A, B, C and C
    // selected last, it goes in at 2 and C moves to 3. When the target itself is the selected node
    // it is not its own child, so the group goes to the end.
    int at = selected.isEmpty() ? -1 : target->indexOfObject(selected.last());
    if (at < 0)
        at = target->count();
    // Has to come before the insertion, because it records the list as it stands at that moment.
    target->saveUndoState(tr("New Group"));
    auto group = target->makeNewGroupAtIndex(at);
    expandModel(target);
    QPointer<QVXProjectView> self(this);
    // The delayed rename must not keep the group alive: if the insertion is undone before the
    // timer fires, the node may be gone and the rename is skipped.
    const QWeakPointer<QVXProjectAbstractModel> weak = QVXProjectModelPtr(group).toWeakRef();
    QTimer::singleShot(50, this, [self, weak] {
        if (auto node = weak.toStrongRef(); self && node)
            self->renameModel(node.data());
    });
}

void QVXProjectView::doNewFolder(QObject*)
{
    auto* target = qobject_cast<QVXProjectFolderModel*>(actionTargetModel());
    if (!target) {
        Beep();
        return;
    }
    const QString path = target->makeNewFolder();
    if (path.isEmpty()) {
        showError(tr("New Folder Failed"), tr("A new folder could not be made in %1.").arg(target->path()));
        return;
    }
    // Reading the folder now creates the node for the new path. The delayed rename looks that node
    // up by path and would otherwise depend on the watcher having reported the change.
    target->scanFolder();
    expandModel(target);
    QPointer<QVXProjectView> self(this);
    QTimer::singleShot(50, this, [self, path] {
        // The lookup can give null if the folder has vanished meanwhile; renameModel then finds no
        // valid index and returns.
        if (self)
            self->renameModel(QVXProjectFileModel::projectModelForPath(path));
    });
}

void QVXProjectView::renameModel(QVXProjectAbstractModel* model)
{
    const QModelIndex index = mController->indexForModel(model);
    if (!index.isValid())
        return;
    // Selecting also expands the ancestors, so the row is laid out before the view scrolls to it
    // and places the editor.
    selectModels({model});
    scrollTo(index);
    edit(index, QAbstractItemView::AllEditTriggers, nullptr);
}

void QVXProjectView::doRename(QObject*)
{
    const QList<QVXProjectAbstractModel*> selected = selectedModels();
    if (selected.size() != 1 || !selected.first()->canRename()) {
        Beep();
        return;
    }
    const QModelIndex index = mController->indexForModel(selected.first());
    // AllEditTriggers forces the editor open even though the view's own edit triggers are switched
    // off.
    edit(index, QAbstractItemView::AllEditTriggers, nullptr);
}

void QVXProjectView::doAddToProject(QObject*)
{
    QVXProjectAbstractModel* target = actionTargetModel();
    if (!target || !target->canAddExistingFiles()) {
        Beep();
        return;
    }
    auto* dialog = new AddPanel(window(), tr("Add files and folders to project:"));
    dialog->setObjectName(QStringLiteral("QVXProjectAddPanel"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    AppKit::SetUpFilePanel(*dialog);
    dialog->setOption(QFileDialog::ReadOnly, true);  // no new folders made from here
    dialog->setLabelText(QFileDialog::Accept, tr("Add"));
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<QVXProjectView> self(this);
    // The panel stays open while the user browses, and the target may leave the tree in that time.
    // A weak reference lets the files be dropped quietly instead of being added to a node that no
    // longer exists.
    QWeakPointer<QVXProjectAbstractModel> weak = target->sharedFromThis().toWeakRef();
    connect(dialog, &QFileDialog::filesSelected, this, [self, weak](const QStringList& files) {
        if (auto node = weak.toStrongRef(); self && node)
            self->addFilesToProject(files, true, node.data());
    });
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->open();
}

void QVXProjectView::showError(const QString& title, const QString& message)
{
    // The sheet returns at once and is answered later, so the alert lives on the heap and deletes
    // itself in its callback.
    auto* alert = new AppKit::Alert;
    alert->setAlertStyle(AppKit::Alert::Style::Critical);
    alert->setMessageText(title);
    alert->setInformativeText(message);
    alert->addButtonWithTitle(tr("OK"));
    alert->beginSheetModalForWindow(window(), [alert](int) { alert->deleteLater(); });
}

void QVXProjectView::doDelete(QObject*)
{
    const QList<QVXProjectAbstractModel*> items = normalizedItems(selectedModels());
    if (items.isEmpty()) {
        Beep();
        return;
    }
    // Strong references are taken because the answer comes later; a rescan or another change may
    // remove the nodes from the tree while the sheet is open.
    QList<QVXProjectModelPtr> nodes;
    bool anyReference = false;
    for (QVXProjectAbstractModel* item : items) {
        nodes.append(item->sharedFromThis());
        // A single reference among the items is enough to bring up the three-button question, in
        // which deleting the files is a separate choice.
        anyReference = anyReference || item->isReference();
    }
    QPointer<QVXProjectView> self(this);
    auto* alert = new AppKit::Alert;
    if (anyReference) {
        alert->setMessageText(tr("Delete References"));
        alert->setInformativeText(
            tr("The references to be deleted may refer to files or folders on your disk.  Do you wish to delete only the references?"));
        alert->addButtonWithTitle(tr("Delete References"));
        alert->addButtonWithTitle(tr("Cancel"));
        alert->addButtonWithTitle(tr("Delete References & Files"));
    } else {
        alert->setMessageText(tr("Delete Files & Folders"));
        alert->setInformativeText(tr("Do you wish to delete these files and/or folders?  This operation cannot be undone."));
        alert->addButtonWithTitle(tr("Delete"));
        alert->addButtonWithTitle(tr("Cancel"));
    }
    // Buttons are numbered from 1000 in the order they were added, so 1001 is Cancel in both forms
    // of the alert and 1002 exists only in the form for references.
    alert->beginSheetModalForWindow(window(), [self, alert, nodes, anyReference](int code) {
        alert->deleteLater();
        if (!self || code == 1001)
            return;
        // Without references there is only one kind of deletion, so the first button means the
        // files. With references it takes 1002, and 1000 leaves the disk alone.
        const bool deleteFiles = !anyReference || code == 1002;
        QString firstError;
        for (const QVXProjectModelPtr& node : nodes) {
            // The parent is read again here, not when the sheet was opened. A node that has lost
            // its parent in between is skipped.
            QVXProjectAbstractModel* parent = node->parent();
            if (!parent)
                continue;
            auto* group = qobject_cast<QVXProjectGroupModel*>(parent);
            // The first failure ends deletion on disk for the remaining nodes, and its message is
            // the one shown at the end.
            if (deleteFiles && firstError.isEmpty()) {
                QString error;
                if (group) {
                    // The files behind references go too.
                    if (auto* file = qobject_cast<QVXProjectFileModel*>(node.data()); file && Exists(file->path())) {
                        std::error_code failure;
                        // Removes a folder with all its contents. A symbolic link is removed
                        // itself, not what it points to.
                        fs::remove_all(fs::path(file->path().toStdString()), failure);
                        if (failure)
                            firstError = QObject::tr("Failed to delete %1: %2").arg(file->path(), QString::fromStdString(failure.message()));
                    }
                } else if (!parent->removeSubModel(node.data(), &error)) {
                    firstError = error;
                }
            }
            if (group) {
                // Each reference removed from a group gets its own undo step, recorded before the
                // removal. Files deleted from disk do not come back with it.
                group->saveUndoState(QObject::tr("Delete"));
                group->removeObject(node.data());
            } else if (auto* folder = qobject_cast<QVXProjectFolderModel*>(parent)) {
                // A folder's list mirrors the disk, so it is read again instead of being edited.
                folder->scanFolder();
            }
        }
        if (!firstError.isEmpty())
            self->showError(QObject::tr("Delete Failed"), firstError);
    });
}

void QVXProjectView::doOpenSelection(QObject*)
{
    for (QVXProjectAbstractModel* node : selectedModels())
        if (node->canOpen()) {
            // A handler, when set, takes over opening altogether; the system's default program is
            // used only without one.
            if (mOpenHandler)
                mOpenHandler(node);
            else if (auto* file = qobject_cast<QVXProjectFileModel*>(node))
                file->openExternally();
        }
}

void QVXProjectView::keyPressEvent(QKeyEvent* event)
{
    // While a name is being edited these keys belong to the editor, so they fall through to the
    // base class.
    if (state() != QAbstractItemView::EditingState
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        doRename(this);
        return;
    }
    // Delete and Backspace delete the selected items, as the Delete command does.
    if (state() != QAbstractItemView::EditingState
        && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        // Checked here because doDelete itself refuses only an empty selection; the menu makes the
        // same check through validation.
        if (canDeleteSelection())
            doDelete(this);
        else
            Beep();
        return;
    }
    QVXSourceListView::keyPressEvent(event);
}

void QVXProjectView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QList<QVXProjectAbstractModel*> selected = selectedModels();
    if (selected.size() != 1) {
        QVXSourceListView::mouseDoubleClickEvent(event);
        return;
    }
    QVXProjectAbstractModel* node = selected.first();
    // Nodes that can be opened are opened. For the others, groups and folders, the double click
    // toggles the row, and with Alt held it toggles everything below as well.
    if (node->canOpen()) {
        doOpenSelection(this);
        return;
    }
    const QModelIndex index = mController->indexForModel(node);
    if (!mController->hasChildren(index))
        return;
    const bool all = event->modifiers() & Qt::AltModifier;
    if (isExpanded(index)) {
        if (all) {
            // The lambda calls itself, so it needs a named std::function captured by reference.
            // Children are collapsed before their parent, so that opening the parent again shows
            // them all closed.
            std::function<void(const QModelIndex&)> collapseAll = [&](const QModelIndex& at) {
                for (int row = 0; row < mController->rowCount(at); ++row)
                    collapseAll(mController->index(row, 0, at));
                collapse(at);
            };
            collapseAll(index);
        } else {
            collapse(index);
        }
    } else {
        expandModel(node, all);
    }
}

// --- Drags and drops -----------------------------------------------------------------------------

QMimeData* QVXProjectView::mimeDataForModels(const QList<QVXProjectAbstractModel*>& models) const
{
    // Descendants of a dragged node are left out, since they travel with it and would otherwise be
    // dropped twice.
    const QList<QVXProjectAbstractModel*> items = normalizedItems(models);
    auto* data = new QMimeData;
    QList<QUrl> urls;
    QList<quint64> ids;
    for (QVXProjectAbstractModel* item : items) {
        ids.append(item->id());
        // Only file and folder nodes have something on disk to offer other programs. Groups appear
        // in the id list alone, so a drag of groups only carries no URLs.
        if (qobject_cast<QVXProjectFileModel*>(item))
            urls.append(QUrl::fromLocalFile(item->path()));
    }
    data->setUrls(urls);
    data->setData(QVXProjectPBoardType, ProjectTypeData(ids).toUtf8());
    return data;
}

// Turns the payload back into live nodes, all or none: text from another process, a malformed id
// or a node that no longer exists gives an empty list, which validateDrop refuses. "812:4,7" read
// in process 812 gives nodes 4 and 7.
QList<QVXProjectModelPtr> QVXProjectView::draggedModels(const QMimeData* data) const
{
    if (!data || !data->hasFormat(QVXProjectPBoardType))
        return {};
    const QString text = QString::fromUtf8(data->data(QVXProjectPBoardType));
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    bool ok = false;
    // Ids name nodes of this process only.
    if (colon < 0 || text.left(colon).toLongLong(&ok) != QCoreApplication::applicationPid() || !ok)
        return {};
    QList<QVXProjectModelPtr> models;
    for (const QString& part : text.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const quint64 id = part.toULongLong(&ok);
        QVXProjectModelPtr model = ok ? QVXProjectAbstractModel::modelForId(id) : QVXProjectModelPtr();
        if (!model)
            return {};
        models.append(model);
    }
    return models;
}

// Decides what a drop would do without changing the tree. A null target means the root. childIndex
// is both input and output: it comes back as -1 for folders, whose order is not the user's to
// choose, and as a file's row when URLs are dropped on that file.
Qt::DropAction QVXProjectView::validateDrop(const QMimeData* data, QVXProjectAbstractModel* target, int& childIndex, bool copy) const
{
    if (!target)
        target = mRoot.data();
    if (data && data->hasFormat(QVXProjectPBoardType)) {
        const QList<QVXProjectModelPtr> models = draggedModels(data);
        if (models.isEmpty())
            return Qt::IgnoreAction;
        // One refused node refuses the whole drop, so a drag is never carried out in part.
        for (const QVXProjectModelPtr& model : models)
            if (!target->acceptsModel(model.data(), childIndex))
                return Qt::IgnoreAction;
        // Nodes that belong to another project's tree are copied whatever was asked, so that
        // project keeps its own.
        if (models.last()->topParent() != mRoot.data())
            copy = true;
        if (IsFolder(target))
            childIndex = -1;
        return copy ? Qt::CopyAction : Qt::MoveAction;
    }
    if (data && data->hasUrls()) {
        // URLs dropped on a plain file mean a place beside it, so the file's row and its parent
        // take over. Only childIndex reaches the caller; the changed target is local, which is why
        // acceptDrop works out the owner again.
        if (!IsFolder(target) && qobject_cast<QVXProjectFileModel*>(target)) {
            childIndex = target->index();
            target = target->parent() ? target->parent() : mRoot.data();
        }
        // A group stores references and leaves the dropped files where they are, hence a link.
        // Folders go on to check every URL, because the items themselves will be moved or copied
        // in.
        if (!IsFolder(target))
            return IsGroup(target) ? Qt::LinkAction : Qt::IgnoreAction;
        for (const QUrl& url : data->urls())
            if (!url.isLocalFile() || !target->acceptsPath(url.toLocalFile()))
                return Qt::IgnoreAction;
        childIndex = -1;
        return copy ? Qt::CopyAction : Qt::MoveAction;
    }
    return Qt::IgnoreAction;
}

bool QVXProjectView::acceptDrop(const QMimeData* data, QVXProjectAbstractModel* target, int childIndex, bool copy)
{
    if (!target)
        target = mRoot.data();
    int index = childIndex;
    // Validates again with a local index, since the drop may come without a preceding move over
    // the same spot. After this, a project drag is known to hold at least one node, so last()
    // below has something to return.
    const Qt::DropAction operation = validateDrop(data, target, index, copy);
    if (operation == Qt::IgnoreAction)
        return false;
    if (data->hasFormat(QVXProjectPBoardType)) {
        const QList<QVXProjectModelPtr> models = draggedModels(data);
        const bool fromOtherTree = models.last()->topParent() != mRoot.data();
        // Takes the validated answer over the requested one, because validateDrop turns a move
        // between trees into a copy.
        copy = operation == Qt::CopyAction;
        if (auto* group = qobject_cast<QVXProjectGroupModel*>(target)) {
            const QString name = copy ? tr("Copy Project Item") : tr("Move Project Item");
            // The groups that will lose a child, apart from the target and each listed once. Their
            // lists and the target's are all recorded before the first node moves, so undo has the
            // state from before the drop.
            QList<QVXProjectGroupModel*> groups;
            for (const QVXProjectModelPtr& model : models)
                if (auto* from = qobject_cast<QVXProjectGroupModel*>(model->parent()); from && from != group && !groups.contains(from))
                    groups.append(from);
            group->saveUndoState(name);
            for (QVXProjectGroupModel* from : groups)
                from->saveUndoState(name);
            QList<QVXProjectAbstractModel*> dropped;
            for (const QVXProjectModelPtr& model : models) {
                // Only a reference held directly by a group of this tree is really moved.
                // Everything else falls to the branch below, which makes a new reference.
                if (model->isReference() && IsGroup(model->parent()) && !fromOtherTree && !copy) {
                    auto* from = qobject_cast<QVXProjectGroupModel*>(model->parent());
                    // Removing an earlier sibling shifts the drop position down by one. In A, B,
                    // C, D with A dropped at 3, the index becomes 2, the removal leaves B, C, D,
                    // and the insertion gives B, C, A, D. The index then advances to 3, so the
                    // next node lands after A.
                    if (from == group && index >= 0 && from->indexOfObject(model.data()) < index)
                        --index;
                    // The source list gives up its hold on the node at removal; this pointer
                    // carries it across to the insertion.
                    QVXProjectModelPtr keep = model;
                    from->removeObject(model.data());
                    group->insertObject(keep, index < 0 ? group->count() : index);
                    if (index >= 0)
                        ++index;
                    dropped.append(keep.data());
                } else if (Exists(model->path()) && qobject_cast<QVXProjectFileModel*>(model.data())) {
                    // Copies, and items listed by a folder, become new references to the same
                    // path; nothing on disk is touched. Groups have no item on disk and do not get
                    // here.
                    QVXProjectModelPtr reference = ReferenceForPath(model->path());
                    group->insertObject(reference, index < 0 ? group->count() : index);
                    if (index >= 0)
                        ++index;
                    dropped.append(reference.data());
                }
            }
            expandModel(group);
            selectModels(dropped);
        } else {
            // A folder can take only what exists on disk, so groups in the drag are left out.
            QStringList paths;
            for (const QVXProjectModelPtr& model : models)
                if (qobject_cast<QVXProjectFileModel*>(model.data()))
                    paths.append(model->path());
            if (!addFilesToProject(paths, copy || fromOtherTree, target))
                return false;
        }
    } else {
        QStringList paths;
        for (const QUrl& url : data->urls())
            paths.append(url.toLocalFile());
        // Repeats validateDrop's step from a plain file to its parent, to match the index it
        // returned.
        QVXProjectAbstractModel* owner = target;
        if (!IsFolder(owner) && qobject_cast<QVXProjectFileModel*>(owner))
            owner = owner->parent() ? owner->parent() : mRoot.data();
        if (auto* group = qobject_cast<QVXProjectGroupModel*>(owner)) {
            QList<QVXProjectAbstractModel*> added;
            for (const QString& path : paths) {
                if (!Exists(path))
                    continue;
                QVXProjectModelPtr reference = ReferenceForPath(path);
                group->insertObject(reference, index < 0 ? group->count() : index);
                // An index of -1 means append and stays -1; a real position advances, so the files
                // keep their order.
                if (index >= 0)
                    ++index;
                added.append(reference.data());
            }
            expandModel(group);
            if (added.isEmpty())
                return false;
            selectModels(added);
        } else if (!addFilesToProject(paths, operation == Qt::CopyAction, owner)) {
            return false;
        }
    }
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    return true;
}

// Puts one item into the folder, asking first when its name is taken. True means the item is at
// *destination, also when it was there already. False means it was not placed, either through an
// error, which has been shown, or through Stop, which sets *stopped.
bool QVXProjectView::copyOrMoveInto(const QString& source, const QString& folder, bool copy, bool& replaceAll, bool moreFollow,
                                    bool* stopped, QString* destination)
{
    const QString name = QFileInfo(source).fileName();
    const QString target = QDir(folder).filePath(name);
    *destination = target;
    // Dropping an item into the folder it already lies in must do nothing; going on would offer to
    // replace the item with itself.
    if (QDir::cleanPath(source) == QDir::cleanPath(target))
        return true;
    const bool replacing = Exists(target);
    if (replacing && !replaceAll) {
        AppKit::Alert alert;
        alert.setAlertStyle(AppKit::Alert::Style::Critical);
        alert.setMessageText(tr("Replace File"));
        alert.setInformativeText(tr("A file named %1%2%3 already exists in %4.  Do you want to replace it with the one you are %5?")
                                     .arg(QChar(0x201C), name, QChar(0x201D), folder, copy ? tr("copying") : tr("moving")));
        alert.addButtonWithTitle(tr("Replace"));
        alert.addButtonWithTitle(tr("Stop"));
        if (moreFollow)
            alert.addButtonWithTitle(tr("Replace All"));
        // Codes count from 1000 in the order of the buttons: Replace is 1000, Stop 1001 and
        // Replace All 1002. The last is offered only when more items follow.
        const int code = alert.runModal();
        if (code == 1001) {
            *stopped = true;
            return false;
        }
        // The flag belongs to the caller's loop, so the answer holds for the remaining items of
        // this operation only.
        if (code == 1002)
            replaceAll = true;
    }
    // Into a temporary name beside the destination first; the old item goes only once the new
    // one is complete.
    const fs::path from(source.toStdString());
    const fs::path staged(TemporaryBeside(target).toStdString());
    std::error_code failure;
    // Folders are copied with their contents, and symbolic links are copied as links instead of
    // being followed.
    if (copy)
        fs::copy(from, staged, fs::copy_options::recursive | fs::copy_options::copy_symlinks, failure);
    else
        fs::rename(from, staged, failure);
    // A rename cannot cross file systems. The move then becomes a copy, and the source is removed
    // only after the copy has finished without error.
    if (failure && !copy && failure == std::errc::cross_device_link) {
        failure.clear();
        fs::copy(from, staged, fs::copy_options::recursive | fs::copy_options::copy_symlinks, failure);
        if (!failure)
            fs::remove_all(from, failure);
    }
    if (failure) {
        // Cleaning up gets its own error code, so the failure reported below remains the original
        // one.
        std::error_code ignored;
        fs::remove_all(staged, ignored);
        showError(copy ? tr("File Copy Failed") : tr("File Move Failed"),
                  (copy ? tr("Failed to copy %1 into %2: %3") : tr("Failed to move %1 into %2: %3"))
                      .arg(source, folder, QString::fromStdString(failure.message())));
        return false;
    }
    const fs::path to(target.toStdString());
    // The old item is cleared away first because a rename cannot take the place of a folder that
    // has contents.
    if (replacing)
        fs::remove_all(to, failure);
    if (!failure)
        fs::rename(staged, to, failure);
    if (failure) {
        showError(tr("File Copy Failed"), tr("Failed to copy %1 into %2: %3").arg(source, folder, QString::fromStdString(failure.message())));
        return false;
    }
    return true;
}

// Adds paths to a group as references or to a folder as real items. copyFiles matters only for
// folders. Paths that do not exist are skipped, and any other kind of target is refused.
bool QVXProjectView::addFilesToProject(const QStringList& paths, bool copyFiles, QVXProjectAbstractModel* target)
{
    if (!target)
        return false;
    expandModel(target);
    if (auto* group = qobject_cast<QVXProjectGroupModel*>(target)) {
        QList<QVXProjectAbstractModel*> added;
        for (const QString& path : paths) {
            if (!Exists(path))
                continue;
            QVXProjectModelPtr reference = ReferenceForPath(path);
            group->addObject(reference);
            added.append(reference.data());
        }
        selectModels(added);
        return true;
    }
    auto* folder = qobject_cast<QVXProjectFolderModel*>(target);
    if (!folder)
        return false;
    bool replaceAll = false;
    QStringList destinations;
    for (int i = 0; i < paths.size(); ++i) {
        bool stopped = false;
        QString destination;
        if (!Exists(paths[i]))
            continue;
        // An error or Stop ends the loop; items placed before it stay where they are.
        if (!copyOrMoveInto(paths[i], folder->path(), copyFiles, replaceAll, i + 1 < paths.size(), &stopped, &destination))
            return false;
        // Only a move changes where a file lives; after a copy an open document still belongs to
        // the original.
        if (!copyFiles) {
            // An open document follows its file.
            if (auto* application = AppKit::App())
                if (AppKit::DocumentController* documents = application->documentController())
                    for (AppKit::Document* document : documents->documents())
                        if (document->fileURL() == QUrl::fromLocalFile(paths[i]))
                            document->setFileURL(QUrl::fromLocalFile(destination));
        }
        destinations.append(destination);
    }
    // Creates the nodes for the new items now, so the delayed selection can find them by path.
    folder->scanFolder();
    QPointer<QVXProjectView> self(this);
    QTimer::singleShot(10, this, [self, destinations] {
        if (!self)
            return;
        QList<QVXProjectAbstractModel*> models;
        // A destination that the folder does not list has no node, for instance when a pattern
        // leaves it out, and is simply not selected.
        for (const QString& path : destinations)
            if (QVXProjectFileModel* model = QVXProjectFileModel::projectModelForPath(path))
                models.append(model);
        self->selectModels(models);
    });
    return true;
}

// Translates a point into a target node and a position. A position of -1 means on the node itself;
// otherwise the target is the parent and the position is the row to insert at. Empty space gives
// the root.
QVXProjectAbstractModel* QVXProjectView::dropTarget(QPoint point, int& childIndex) const
{
    const QModelIndex index = indexAt(point);
    childIndex = -1;
    if (!index.isValid())
        return mRoot.data();
    const QRect rect = visualRect(index);
    QVXProjectAbstractModel* model = mController->modelForIndex(index);
    // For a row 20 pixels high with its top at 0, the margin is 5. On a closed group or folder, 0
    // to 4 means before it, 5 to 14 means into it and 15 to 19 means after it. The minimum of 2
    // keeps the edges usable on very low rows.
    const int margin = std::max(2, rect.height() / 4);
    // A leaf holds nothing, so its whole upper half means before it: in the same 20 pixel row, 0
    // to 8.
    if (point.y() < rect.top() + margin || (model->isLeaf() && point.y() < rect.center().y())) {
        childIndex = index.row();
        return model->parent();
    }
    // Below an open group or folder come its own children, so its lower edge counts as the node
    // itself and not as the place after it.
    if (point.y() > rect.bottom() - margin && (model->isLeaf() || !isExpanded(index))) {
        childIndex = index.row() + 1;
        return model->parent();
    }
    return model;
}

void QVXProjectView::startDrag(Qt::DropActions)
{
    const QList<QVXProjectAbstractModel*> items = normalizedItems(selectedModels());
    if (items.isEmpty())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeDataForModels(items));
    // Offers all three actions because the receiver chooses: a group links dropped files, a folder
    // moves or copies them. Move is the default.
    drag->exec(Qt::MoveAction | Qt::CopyAction | Qt::LinkAction, Qt::MoveAction);
}

void QVXProjectView::dragEnterEvent(QDragEnterEvent* event)
{
    // Looks at the formats only. Whether a given spot takes the drop is settled on each move, when
    // the target is known.
    if (event->mimeData()->hasFormat(QVXProjectPBoardType) || event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void QVXProjectView::dragMoveEvent(QDragMoveEvent* event)
{
    int childIndex = -1;
    QVXProjectAbstractModel* target = dropTarget(event->position().toPoint(), childIndex);
    const Qt::DropAction action = validateDrop(event->mimeData(), target, childIndex, DropCopies(event));
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void QVXProjectView::dropEvent(QDropEvent* event)
{
    int childIndex = -1;
    // The target is worked out afresh from the drop point; nothing is remembered from the moves
    // before it.
    QVXProjectAbstractModel* target = dropTarget(event->position().toPoint(), childIndex);
    if (acceptDrop(event->mimeData(), target, childIndex, DropCopies(event)))
        event->acceptProposedAction();
    else
        event->ignore();
}

// --- State ---------------------------------------------------------------------------------------

QVariantMap QVXProjectView::saveState() const
{
    QVariantList rows;
    int row = 0;
    // Rows are counted as displayed, from the top and including the children of open nodes. If the
    // first row is open with two children and the next top-level row is open too, the result is 0
    // and 3.
    for (QModelIndex index = mController->index(0, 0); index.isValid(); index = indexBelow(index), ++row)
        if (isExpanded(index))
            rows.append(row);
    return {{QStringLiteral("expanded"), rows}};
}

void QVXProjectView::restoreState(const QVariantMap& state)
{
    // The numbers must be handled in ascending order, as saveState wrote them. Opening row 0
    // brings its children back into the count, and only then does 3 name the same row as before.
    for (const QVariant& value : state.value(QStringLiteral("expanded")).toList()) {
        int row = 0;
        QModelIndex index = mController->index(0, 0);
        const int wanted = value.toInt();
        while (index.isValid() && row < wanted) {
            index = indexBelow(index);
            ++row;
        }
        // The tree has become shorter than the saved one. The remaining numbers are larger still,
        // so none of them could be found either.
        if (!index.isValid())
            return;
        expand(index);
    }
}

#include "moc_QVXProjectView.cpp"

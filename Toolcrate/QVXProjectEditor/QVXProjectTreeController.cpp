/*
 * Presents the project's node tree to Qt's item views. Each index carries its node as a raw
 * pointer, and an invalid index stands for the root, which has no row of its own. Nodes are
 * followed as the view asks about them. A list change in a followed node runs through
 * listWillChange and then listDidChange, which carry the persistent indexes over to the new rows;
 * they have to run as a pair, since the first collects in mPersistentBefore what the second
 * remaps.
 */
#include "QVXProjectEditor/QVXProjectTreeController.h"
#include "AppKit/TextResources.h"

#include "AppKit/Alert.h"

#include <QIcon>
#include <QPixmap>

QVXProjectTreeController::QVXProjectTreeController(QVXProjectModelPtr root, QObject* parent)
    : QAbstractItemModel(parent), mRoot(std::move(root))
{
    // List changes reach the view only through followed nodes, so the root is followed before any
    // index is asked for.
    follow(mRoot.data());
}

QVXProjectTreeController::~QVXProjectTreeController()
{
    // Releasing mRoot can destroy nodes after mFollowed is already gone, and the destroyed handler
    // writes to mFollowed. Nodes may also outlive the controller through other shared pointers.
    // Cutting the connections here covers both.
    for (QVXProjectAbstractModel* model : std::as_const(mFollowed))
        disconnect(model, nullptr, this, nullptr);
}

void QVXProjectTreeController::follow(QVXProjectAbstractModel* model) const
{
    if (!model || mFollowed.contains(model))
        return;
    mFollowed.insert(model);
    auto* self = const_cast<QVXProjectTreeController*>(this);
    connect(model, &QVXProjectAbstractModel::subItemsWillChange, self, &QVXProjectTreeController::listWillChange);
    connect(model, &QVXProjectAbstractModel::subItemsDidChange, self, &QVXProjectTreeController::listDidChange);
    connect(model, &QVXProjectAbstractModel::objectValueChanged, self, [self](QVXProjectAbstractModel* changed) {
        const QModelIndex at = self->indexForModel(changed);
        if (at.isValid())
            emit self->dataChanged(at, at);
    });
    // The pointer serves only as a key here and is not dereferenced. If it stayed in the set, a
    // new node allocated at the same address would count as followed and never be connected.
    connect(model, &QObject::destroyed, self, [self, model] { self->mFollowed.remove(model); });
}

QVXProjectAbstractModel* QVXProjectTreeController::modelForIndex(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<QVXProjectAbstractModel*>(index.internalPointer()) : mRoot.data();
}

// Walks up the parent links to the root. A parent link alone proves nothing, because a node that
// was removed can live on in a list kept for undo; each step therefore also looks for the node in
// its parent's current list.
bool QVXProjectTreeController::isInTree(QVXProjectAbstractModel* model) const
{
    QVXProjectAbstractModel* node = model;
    while (node && node != mRoot.data()) {
        QVXProjectAbstractModel* parent = node->parent();
        if (!parent)
            return false;
        // The node must still be in its parent's list.
        bool listed = false;
        for (const QVXProjectModelPtr& child : parent->subItems())
            listed = listed || child.data() == node;
        if (!listed)
            return false;
        node = parent;
    }
    return node == mRoot.data();
}

QModelIndex QVXProjectTreeController::indexForModel(QVXProjectAbstractModel* model) const
{
    if (!model || model == mRoot.data() || !isInTree(model))
        return {};
    const int row = model->index();
    return row < 0 ? QModelIndex() : createIndex(row, 0, model);
}

QModelIndex QVXProjectTreeController::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    QVXProjectAbstractModel* owner = modelForIndex(parent);
    follow(owner);
    const QVXProjectModelList list = owner->subItems();
    if (row >= list.size())
        return {};
    // The child is followed before its index is handed out, so a later change in it is already
    // heard.
    follow(list[row].data());
    return createIndex(row, 0, list[row].data());
}

QModelIndex QVXProjectTreeController::parent(const QModelIndex& index) const
{
    // modelForIndex would turn an invalid index into the root, so that case is caught first.
    // Children of the root get an invalid parent, as Qt expects of top-level rows.
    QVXProjectAbstractModel* model = index.isValid() ? modelForIndex(index) : nullptr;
    QVXProjectAbstractModel* owner = model ? model->parent() : nullptr;
    if (!owner || owner == mRoot.data())
        return {};
    const int row = owner->index();
    return row < 0 ? QModelIndex() : createIndex(row, 0, owner);
}

int QVXProjectTreeController::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    QVXProjectAbstractModel* owner = modelForIndex(parent);
    if (owner->isLeaf())
        return 0;
    follow(owner);
    return int(owner->subItems().size());
}

int QVXProjectTreeController::columnCount(const QModelIndex&) const
{
    return 1;
}

bool QVXProjectTreeController::hasChildren(const QModelIndex& parent) const
{
    QVXProjectAbstractModel* owner = modelForIndex(parent);
    if (owner->isLeaf())
        return false;
    // Folders read lazily: an unread folder offers its disclosure triangle.
    if (auto* folder = qobject_cast<QVXProjectFolderModel*>(owner); folder && !folder->hasBeenRead())
        return true;
    return rowCount(parent) > 0;
}

QVariant QVXProjectTreeController::data(const QModelIndex& index, int role) const
{
    QVXProjectAbstractModel* model = index.isValid() ? modelForIndex(index) : nullptr;
    if (!model)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return model->name();
    case Qt::DecorationRole: {
        const QImage icon = model->icon14();
        return icon.isNull() ? QVariant() : QVariant(QIcon(QPixmap::fromImage(icon)));
    }
    case Qt::ForegroundRole:
        return model->color();
    case Qt::ToolTipRole:
        // A group's path is merely its name, so only nodes with a disk path get a tool tip.
        return qobject_cast<QVXProjectGroupModel*>(model) ? QVariant() : QVariant(AppKit::PlainToolTip(model->path()));
    default:
        return {};
    }
}

bool QVXProjectTreeController::setData(const QModelIndex& index, const QVariant& value, int role)
{
    QVXProjectAbstractModel* model = index.isValid() ? modelForIndex(index) : nullptr;
    if (!model || role != Qt::EditRole)
        return false;
    QString error;
    if (model->setName(value.toString(), &error)) {
        emit dataChanged(index, index);
        return true;
    }
    auto* alert = new AppKit::Alert;
    alert->setAlertStyle(AppKit::Alert::Style::Critical);
    alert->setMessageText(tr("File Rename Failed"));
    alert->setInformativeText(error);
    alert->addButtonWithTitle(tr("OK"));
    alert->beginSheetModalForWindow(mAlertWindow, [alert](int) { alert->deleteLater(); });
    return false;
}

Qt::ItemFlags QVXProjectTreeController::flags(const QModelIndex& index) const
{
    // The invalid index is the empty area of the view; it accepts drops, which then go to the
    // root.
    QVXProjectAbstractModel* model = index.isValid() ? modelForIndex(index) : nullptr;
    if (!model)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (!model->isLeaf())
        flags |= Qt::ItemIsDropEnabled;
    if (model->canRename())
        flags |= Qt::ItemIsEditable;
    return flags;
}

Qt::DropActions QVXProjectTreeController::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

void QVXProjectTreeController::listWillChange(QVXProjectAbstractModel*)
{
    // The signal goes out before the list is taken, because selection models and views create
    // persistent indexes in answer to it.
    emit layoutAboutToBeChanged();
    mPersistentBefore = persistentIndexList();
}

void QVXProjectTreeController::listDidChange(QVXProjectAbstractModel*, const QVXProjectModelList&)
{
    // The old list still holds the nodes that left: every persistent index can be checked.
    QModelIndexList to;
    for (const QModelIndex& index : std::as_const(mPersistentBefore)) {
        auto* model = static_cast<QVXProjectAbstractModel*>(index.internalPointer());
        to.append(indexForModel(model));
    }
    // Nodes that left map to an invalid index, which drops them. With rows A, B, C and B removed,
    // C moves from row 2 to row 1 and B becomes invalid. This has to happen before layoutChanged,
    // when the views read their indexes again.
    changePersistentIndexList(mPersistentBefore, to);
    mPersistentBefore.clear();
    emit layoutChanged();
}

#include "moc_QVXProjectTreeController.cpp"

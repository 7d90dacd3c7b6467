#include "AppKit/TreeController.h"

#include <QItemSelectionModel>
#include <QMetaProperty>
#include <algorithm>

namespace AppKit {

struct TreeController::Node {
    QPointer<QObject> object;
    Node* parent = nullptr;
    int row = 0;
    bool loaded = false;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

// Deeper than this a tree is taken to loop back into itself.
constexpr int DeepestSearch = 512;

}  // namespace

TreeController::TreeController(QObject* parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<Node>()), m_selection(new QItemSelectionModel(this, this))
{
    m_root->loaded = true;
    connect(m_selection, &QItemSelectionModel::selectionChanged, this, &TreeController::selectionIndexPathsChanged);
}

TreeController::~TreeController() = default;

QList<QObject*> TreeController::content() const
{
    QList<QObject*> objects;
    for (const auto& child : m_root->children)
        objects.append(child->object);
    return objects;
}

void TreeController::setContent(const QList<QObject*>& objects)
{
    beginResetModel();
    m_root->children.clear();
    for (QObject* object : objects) {
        auto node = std::make_unique<Node>();
        node->object = object;
        node->parent = m_root.get();
        node->row = static_cast<int>(m_root->children.size());
        m_root->children.push_back(std::move(node));
    }
    endResetModel();
    for (const auto& child : m_root->children)
        watch(child.get());
}

void TreeController::setChildrenKeyPath(const QString& keyPath)
{
    m_childrenKeyPath = keyPath;
    rearrangeObjects();
}

void TreeController::setCountKeyPath(const QString& keyPath)
{
    m_countKeyPath = keyPath;
    rearrangeObjects();
}

void TreeController::setLeafKeyPath(const QString& keyPath)
{
    m_leafKeyPath = keyPath;
    rearrangeObjects();
}

void TreeController::setColumnKeyPaths(const QStringList& keyPaths)
{
    beginResetModel();
    m_columnKeyPaths = keyPaths;
    endResetModel();
}

void TreeController::rearrangeObjects()
{
    const QList<QObject*> selected = selectedObjects();
    const QList<QObject*> objects = content();
    setContent(objects);
    reselect(selected);
}

QVariant TreeController::valueForKeyPath(const QObject* object, const QString& keyPath)
{
    if (!object || keyPath.isEmpty())
        return {};
    QVariant value;
    const QStringList steps = keyPath.split(u'.');
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (!object)
            return {};
        value = object->property(steps[i].toUtf8().constData());
        if (!value.isValid())
            return {};
        if (i + 1 < steps.size())
            object = value.value<QObject*>();
    }
    return value;
}

bool TreeController::isLeafNode(const QObject* node) const
{
    return !m_leafKeyPath.isEmpty() && valueForKeyPath(node, m_leafKeyPath).toBool();
}

QList<QObject*> TreeController::childrenOfNode(const QObject* node) const
{
    QList<QObject*> children;
    if (!node || m_childrenKeyPath.isEmpty() || isLeafNode(node))
        return children;
    qsizetype limit = -1;
    if (!m_countKeyPath.isEmpty()) {
        limit = valueForKeyPath(node, m_countKeyPath).toUInt();
        if (limit == 0)
            return children;
    }
    const QVariant value = valueForKeyPath(node, m_childrenKeyPath);
    if (value.metaType() == QMetaType::fromType<QObjectList>()) {
        children = value.value<QObjectList>();
    } else if (value.canConvert<QVariantList>()) {
        for (const QVariant& item : value.value<QVariantList>())
            if (QObject* child = item.value<QObject*>())
                children.append(child);
    }
    children.removeAll(nullptr);
    // A count smaller than the list shows only that many; never more than the list holds.
    if (limit >= 0 && children.size() > limit)
        children.resize(limit);
    return children;
}

TreeController::Node* TreeController::nodeFor(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

void TreeController::loadChildren(Node* node) const
{
    if (node->loaded)
        return;
    node->loaded = true;
    const QList<QObject*> objects = childrenOfNode(node->object);
    for (QObject* object : objects) {
        auto child = std::make_unique<Node>();
        child->object = object;
        child->parent = node;
        child->row = static_cast<int>(node->children.size());
        node->children.push_back(std::move(child));
    }
    for (const auto& child : node->children)
        watch(child.get());
}

void TreeController::watch(Node* node) const
{
    QObject* object = node->object;
    if (!object)
        return;
    static const QMetaMethod slot =
        staticMetaObject.method(staticMetaObject.indexOfSlot("watchedPropertyChanged()"));
    for (const QString& keyPath : {m_childrenKeyPath, m_countKeyPath, m_leafKeyPath}) {
        if (keyPath.isEmpty())
            continue;
        const QByteArray name = keyPath.section(u'.', 0, 0).toUtf8();
        const int index = object->metaObject()->indexOfProperty(name.constData());
        if (index < 0)
            continue;
        const QMetaProperty property = object->metaObject()->property(index);
        if (property.hasNotifySignal())
            connect(object, property.notifySignal(), const_cast<TreeController*>(this), slot, Qt::UniqueConnection);
    }
}

void TreeController::watchedPropertyChanged()
{
    QObject* object = sender();
    if (!object)
        return;
    std::vector<Node*> nodes;
    collectNodes(m_root.get(), object, nodes);
    for (Node* node : nodes)
        reloadChildren(node);
}

void TreeController::collectNodes(Node* from, const QObject* object, std::vector<Node*>& found) const
{
    for (const auto& child : from->children) {
        if (child->object == object)
            found.push_back(child.get());
        if (child->loaded)
            collectNodes(child.get(), object, found);
    }
}

void TreeController::reloadChildren(Node* node)
{
    if (!node->loaded)
        return;  // never shown: the next look reads it fresh
    const QList<QObject*> selected = selectedObjects();
    const QModelIndex parentIndex = indexOf(node);
    if (!node->children.empty()) {
        beginRemoveRows(parentIndex, 0, static_cast<int>(node->children.size()) - 1);
        node->children.clear();
        endRemoveRows();
    }
    const QList<QObject*> objects = childrenOfNode(node->object);
    if (!objects.isEmpty()) {
        beginInsertRows(parentIndex, 0, static_cast<int>(objects.size()) - 1);
        for (QObject* object : objects) {
            auto child = std::make_unique<Node>();
            child->object = object;
            child->parent = node;
            child->row = static_cast<int>(node->children.size());
            node->children.push_back(std::move(child));
        }
        endInsertRows();
        for (const auto& child : node->children)
            watch(child.get());
    }
    reselect(selected);
}

IndexPath TreeController::searchBelow(const QList<QObject*>& nodes, const QObject* object,
                                     QList<const QObject*>& ancestors) const
{
    if (ancestors.size() > DeepestSearch)
        return {};
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (nodes[i] == object)
            return {static_cast<int>(i)};
        // A node that holds one of its own ancestors would lead round in a circle.
        if (ancestors.contains(nodes[i]))
            continue;
        ancestors.append(nodes[i]);
        const IndexPath below = searchBelow(childrenOfNode(nodes[i]), object, ancestors);
        ancestors.removeLast();
        if (!below.isEmpty())
            return IndexPath{static_cast<int>(i)} + below;
    }
    return {};
}

void TreeController::reselect(const QList<QObject*>& objects)
{
    QList<IndexPath> paths;
    for (QObject* object : objects) {
        QList<const QObject*> ancestors;
        const IndexPath path = searchBelow(content(), object, ancestors);
        if (!path.isEmpty())
            paths.append(path);
    }
    if (paths != selectionIndexPaths())
        setSelectionIndexPaths(paths);
}

QModelIndex TreeController::indexOf(const Node* node) const
{
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

QObject* TreeController::observedObject(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this ? nodeFor(index)->object.data() : nullptr;
}

QModelIndex TreeController::indexForIndexPath(const IndexPath& path) const
{
    if (path.isEmpty())
        return {};
    Node* node = m_root.get();
    for (int row : path) {
        loadChildren(node);
        if (row < 0 || row >= static_cast<int>(node->children.size()))
            return {};
        node = node->children[row].get();
    }
    return indexOf(node);
}

IndexPath TreeController::indexPathForIndex(const QModelIndex& index) const
{
    IndexPath path;
    if (!index.isValid() || index.model() != this)
        return path;
    for (const Node* node = nodeFor(index); node && node != m_root.get(); node = node->parent)
        path.prepend(node->row);
    return path;
}

QObject* TreeController::objectAtIndexPath(const IndexPath& path) const
{
    return observedObject(indexForIndexPath(path));
}

QList<IndexPath> TreeController::selectionIndexPaths() const
{
    QList<IndexPath> paths;
    for (const QModelIndex& index : m_selection->selectedIndexes()) {
        IndexPath path = indexPathForIndex(index);
        if (!path.isEmpty() && !paths.contains(path))
            paths.append(std::move(path));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

void TreeController::setSelectionIndexPaths(const QList<IndexPath>& paths)
{
    QItemSelection selection;
    QModelIndex first;
    for (const IndexPath& path : paths) {
        const QModelIndex index = indexForIndexPath(path);
        if (!index.isValid())
            continue;
        if (!first.isValid())
            first = index;
        selection.select(index, index.siblingAtColumn(columnCount(index.parent()) - 1));
    }
    m_selection->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (first.isValid())
        m_selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}

QList<QObject*> TreeController::selectedObjects() const
{
    QList<QObject*> objects;
    for (const IndexPath& path : selectionIndexPaths())
        if (QObject* object = objectAtIndexPath(path))
            objects.append(object);
    return objects;
}

QModelIndex TreeController::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= columnCount(parent) || (parent.isValid() && parent.model() != this))
        return {};
    Node* node = nodeFor(parent);
    loadChildren(node);
    if (row < 0 || row >= static_cast<int>(node->children.size()))
        return {};
    return createIndex(row, column, node->children[row].get());
}

QModelIndex TreeController::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOf(nodeFor(child)->parent);
}

int TreeController::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    Node* node = nodeFor(parent);
    loadChildren(node);
    return static_cast<int>(node->children.size());
}

int TreeController::columnCount(const QModelIndex&) const
{
    return std::max<int>(1, static_cast<int>(m_columnKeyPaths.size()));
}

bool TreeController::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant TreeController::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    QObject* object = nodeFor(index)->object;
    if (role == ObservedObjectRole)
        return QVariant::fromValue(object);
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && index.column() < m_columnKeyPaths.size())
        return valueForKeyPath(object, m_columnKeyPaths[index.column()]);
    return {};
}

QHash<int, QByteArray> TreeController::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(ObservedObjectRole, "observedObject");
    return names;
}

}  // namespace AppKit

#include "moc_TreeController.cpp"

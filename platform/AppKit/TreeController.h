#pragma once
// The tree controller: an item model over a tree of content objects, for outline views.
//
// The content is a list of top-level objects (QObject nodes). The controller reads each
// node's structure through key paths, property names joined by dots that QObject::property
// resolves (declared or dynamic properties):
// - the children key path: the node's children, a QObjectList, a QList<QObject*> or a
//   QVariantList of QObject pointers;
// - the count key path (optional): the number of children; when it is zero the children are
//   not asked for;
// - the leaf key path (optional): true for a node that never has children.
// Without a children key path every node is a leaf. Rows are read when a view first asks for
// them. A node whose children, count or leaf property (the first step of the key path) has a
// notify signal is watched: when it fires, that node's rows are read again and the selected
// objects below it stay selected where they still are. rearrangeObjects() reads the whole tree
// again.
//
// Each row stands for one content object, its `observedObject`. Columns show the values of
// the column key paths of that object. Positions in the tree are index paths: the row of each
// node on the way down from the top level ([2] is the third top-level node, [2, 0] its first
// child). The selection is kept as index paths in the controller's selection model, which the
// view shares.
#include <QAbstractItemModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

class QItemSelectionModel;

namespace AppKit {

using IndexPath = QList<int>;

class TreeController : public QAbstractItemModel {
    Q_OBJECT
public:
    // The role under which data() answers the row's content object (as QObject*).
    static constexpr int ObservedObjectRole = Qt::UserRole + 1;

    explicit TreeController(QObject* parent = nullptr);
    ~TreeController() override;

    QList<QObject*> content() const;
    void setContent(const QList<QObject*>& objects);

    QString childrenKeyPath() const { return m_childrenKeyPath; }
    QString countKeyPath() const { return m_countKeyPath; }
    QString leafKeyPath() const { return m_leafKeyPath; }
    void setChildrenKeyPath(const QString& keyPath);
    void setCountKeyPath(const QString& keyPath);
    void setLeafKeyPath(const QString& keyPath);
    // One key path per column; the value of a row's object for it is the column's text.
    QStringList columnKeyPaths() const { return m_columnKeyPaths; }
    void setColumnKeyPaths(const QStringList& keyPaths);

    // Reads the whole tree again; the selected objects still in the tree stay selected.
    void rearrangeObjects();

    // The value of `object` for a key path ("a.b" reads property b of the object in a);
    // invalid when a step is missing.
    static QVariant valueForKeyPath(const QObject* object, const QString& keyPath);
    // Whether `node` is a leaf by the leaf key path (false without one).
    bool isLeafNode(const QObject* node) const;
    // The children of `node` by the count and children key paths (none for a leaf). Entries
    // that are not objects are left out.
    QList<QObject*> childrenOfNode(const QObject* node) const;

    // The content object a row stands for; null for an invalid index.
    QObject* observedObject(const QModelIndex& index) const;
    QModelIndex indexForIndexPath(const IndexPath& path) const;
    IndexPath indexPathForIndex(const QModelIndex& index) const;
    // The object at `path`, or null when the path leads nowhere.
    QObject* objectAtIndexPath(const IndexPath& path) const;

    // The selection. Index paths that lead nowhere are skipped; the answer is the selected
    // index paths in tree order.
    QItemSelectionModel* selectionModel() const { return m_selection; }
    QList<IndexPath> selectionIndexPaths() const;
    void setSelectionIndexPaths(const QList<IndexPath>& paths);
    QList<QObject*> selectedObjects() const;

    // The item model.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void selectionIndexPathsChanged();

private slots:
    void watchedPropertyChanged();

private:
    struct Node;
    Node* nodeFor(const QModelIndex& index) const;
    void loadChildren(Node* node) const;
    void watch(Node* node) const;
    void reloadChildren(Node* node);
    QModelIndex indexOf(const Node* node) const;
    void collectNodes(Node* from, const QObject* object, std::vector<Node*>& found) const;
    IndexPath searchBelow(const QList<QObject*>& nodes, const QObject* object, QList<const QObject*>& ancestors) const;
    void reselect(const QList<QObject*>& objects);

    QStringList m_columnKeyPaths;
    QString m_childrenKeyPath;
    QString m_countKeyPath;
    QString m_leafKeyPath;
    std::unique_ptr<Node> m_root;  // holds the content as its children
    QItemSelectionModel* m_selection;
};

}  // namespace AppKit

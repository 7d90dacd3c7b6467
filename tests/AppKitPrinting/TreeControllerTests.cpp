#include "AppKit/TreeController.h"
#include "CocoaAdditions/QVXTreeControllerAdditions.h"
#include "QtValuePrinting.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

using namespace AppKit;

namespace {

// A content node: a name, children, an optional child count and a leaf flag.
class TreeNode : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ objectName CONSTANT)
    Q_PROPERTY(QList<QObject*> kids READ kids NOTIFY kidsChanged)
    Q_PROPERTY(int kidCount READ kidCount)
    Q_PROPERTY(bool leaf MEMBER m_leaf)
public:
    explicit TreeNode(const QString& name, TreeNode* parent = nullptr) : QObject(parent)
    {
        setObjectName(name);
        if (parent)
            parent->add(this);
    }
    QList<QObject*> kids() const { return m_kids; }
    int kidCount() const { return m_count < 0 ? int(m_kids.size()) : m_count; }
    void add(QObject* kid, int at = -1)
    {
        m_kids.insert(at < 0 ? m_kids.size() : at, kid);
        emit kidsChanged();
    }
    void claimCount(int count) { m_count = count; }
    void setLeaf(bool leaf) { m_leaf = leaf; }

signals:
    void kidsChanged();

private:
    QList<QObject*> m_kids;
    int m_count = -1;
    bool m_leaf = false;
};

// root ─ a (claims no children, holds a0)
//      ─ b (a leaf, holds b0)
//      ─ c ─ c0
//            c1 ─ c10
struct Tree {
    Tree()
    {
        a->claimCount(0);
        b->setLeaf(true);
        controller.setChildrenKeyPath(QStringLiteral("kids"));
        controller.setCountKeyPath(QStringLiteral("kidCount"));
        controller.setLeafKeyPath(QStringLiteral("leaf"));
        controller.setColumnKeyPaths({QStringLiteral("name")});
        controller.setContent(root.kids());
    }
    TreeNode root{QStringLiteral("root")};
    TreeNode* a = new TreeNode(QStringLiteral("a"), &root);
    TreeNode* a0 = new TreeNode(QStringLiteral("a0"), a);
    TreeNode* b = new TreeNode(QStringLiteral("b"), &root);
    TreeNode* b0 = new TreeNode(QStringLiteral("b0"), b);
    TreeNode* c = new TreeNode(QStringLiteral("c"), &root);
    TreeNode* c0 = new TreeNode(QStringLiteral("c0"), c);
    TreeNode* c1 = new TreeNode(QStringLiteral("c1"), c);
    TreeNode* c10 = new TreeNode(QStringLiteral("c10"), c1);
    TreeController controller;
};

}  // namespace

TEST(TreeController, RowsFollowTheKeyPaths)
{
    Tree tree;
    QAbstractItemModelTester tester(&tree.controller, QAbstractItemModelTester::FailureReportingMode::Fatal);
    TreeController& model = tree.controller;

    ASSERT_EQ(model.rowCount(), 3);
    const QModelIndex a = model.index(0, 0);
    const QModelIndex b = model.index(1, 0);
    const QModelIndex c = model.index(2, 0);
    EXPECT_EQ(model.rowCount(a), 0) << "a count of zero hides the children";
    EXPECT_EQ(model.rowCount(b), 0) << "a leaf has no rows";
    ASSERT_EQ(model.rowCount(c), 2);
    EXPECT_EQ(model.data(model.index(1, 0, c)).toString(), QStringLiteral("c1"));

    EXPECT_EQ(model.observedObject(c), tree.c);
    EXPECT_EQ(model.data(c, TreeController::ObservedObjectRole).value<QObject*>(), tree.c);
    EXPECT_EQ(model.objectAtIndexPath({2, 1, 0}), tree.c10);
    EXPECT_EQ(model.indexPathForIndex(model.indexForIndexPath({2, 1, 0})), (IndexPath{2, 1, 0}));
    EXPECT_EQ(model.objectAtIndexPath({2, 5}), nullptr);
    EXPECT_EQ(model.objectAtIndexPath({}), nullptr);
    EXPECT_EQ(model.observedObject(QModelIndex()), nullptr);

    // Without the count and leaf key paths the hidden children show.
    model.setCountKeyPath(QString());
    model.setLeafKeyPath(QString());
    EXPECT_EQ(model.objectAtIndexPath({0, 0}), tree.a0);
    EXPECT_EQ(model.objectAtIndexPath({1, 0}), tree.b0);
}

TEST(TreeController, IndexPathToObjectSearchesTheTree)
{
    Tree tree;
    TreeNode stranger(QStringLiteral("stranger"));
    struct Case {
        const QObject* object;
        IndexPath path;
    };
    for (const Case& c : {Case{tree.c, {2}}, Case{tree.a, {0}}, Case{tree.c1, {2, 1}}, Case{tree.c10, {2, 1, 0}},
                          Case{tree.a0, {}}, Case{tree.b0, {}}, Case{&stranger, {}}, Case{nullptr, {}}}) {
        SCOPED_TRACE(c.object ? c.object->objectName().toStdString() : "null");
        EXPECT_EQ(QVX::IndexPathToObject(tree.controller, c.object), c.path);
    }

    // A tree that loops back into itself still ends the search.
    tree.c10->add(&tree.root);
    tree.root.add(tree.c);
    EXPECT_EQ(QVX::IndexPathToObject(tree.controller, &stranger), IndexPath{});
    EXPECT_EQ(QVX::IndexPathToObject(tree.controller, tree.c10), (IndexPath{2, 1, 0}));
}

TEST(TreeController, SetSelectedObjectsSkipsObjectsNotInTheTree)
{
    Tree tree;
    QTreeView view;
    view.setModel(&tree.controller);
    view.setSelectionModel(tree.controller.selectionModel());
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeNode stranger(QStringLiteral("stranger"));
    int changes = 0;
    QObject::connect(&tree.controller, &TreeController::selectionIndexPathsChanged, [&] { ++changes; });

    EXPECT_TRUE(QVX::SetSelectedObjects(tree.controller, {tree.c10, &stranger, tree.a, tree.a0}));
    EXPECT_EQ(tree.controller.selectionIndexPaths(), (QList<IndexPath>{{0}, {2, 1, 0}}));
    EXPECT_EQ(tree.controller.selectedObjects(), (QList<QObject*>{tree.a, tree.c10}));
    EXPECT_TRUE(view.selectionModel()->isRowSelected(0, QModelIndex()));
    EXPECT_GT(changes, 0);

    // Nothing found selects nothing.
    EXPECT_TRUE(QVX::SetSelectedObjects(tree.controller, {&stranger}));
    EXPECT_TRUE(tree.controller.selectedObjects().isEmpty());
}

TEST(TreeController, ChangedChildrenKeepTheSelectedObjects)
{
    Tree tree;
    QAbstractItemModelTester tester(&tree.controller, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QModelIndex c = tree.controller.index(2, 0);
    ASSERT_EQ(tree.controller.rowCount(c), 2);
    QVX::SetSelectedObjects(tree.controller, {tree.c1});

    auto* first = new TreeNode(QStringLiteral("new"), nullptr);
    first->setParent(&tree.root);
    tree.c->add(first, 0);
    EXPECT_EQ(tree.controller.rowCount(c), 3);
    EXPECT_EQ(tree.controller.objectAtIndexPath({2, 0}), first);
    EXPECT_EQ(tree.controller.selectionIndexPaths(), (QList<IndexPath>{{2, 2}}));
    EXPECT_EQ(tree.controller.selectedObjects(), QList<QObject*>{tree.c1});

    // Reading the whole tree again keeps the selection as well.
    tree.controller.rearrangeObjects();
    EXPECT_EQ(tree.controller.selectedObjects(), QList<QObject*>{tree.c1});
}

#include "TreeControllerTests.moc"

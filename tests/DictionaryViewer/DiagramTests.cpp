// The class diagrams over TextPad's dictionary and a small fixture, offscreen: boxes and their
// frames, opening by containment and by inheritance, the mouse, the connectors and the root
// menu.
#include "ViewerTestSupport.h"

#include "PellamKit/DictionaryViewer/DictionaryDiagram.h"
#include "Views/QVXNavigationBarView/QVXNavigationBar.h"
#include "support/ScratchFolder.h"

#include <QFontMetricsF>
#include <QTest>

#include <gtest/gtest.h>

using namespace viewertest;
using Node = DictionaryDiagramNode;

namespace {

// The names of a box's children in the order shown. A null node and a node without subitems both
// give an empty list.
QStringList ChildNames(const Node* node)
{
    QStringList names;
    if (node && node->subitems())
        for (const auto& child : *node->subitems())
            names << QString::fromStdU16String(child->classEntry()->mName);
    return names;
}

// A dictionary whose application holds windows and Documents (and a hidden secret), whose
// document has subclasses, and a class "x" with nothing.
std::unique_ptr<Dictionary> Fixture()
{
    const auto folder = testsupport::MakeScratchFolder("diagram");
    // The element type "Document" is written with a capital on purpose, while the class is
    // "document". window holds itself, so the tree by containment has no end and can only be
    // opened level by level.
    testsupport::WriteFileBytes(folder / "Fixture.sdef", R"(<?xml version="1.0" encoding="UTF-8"?>
<dictionary title="Fixture"><suite name="S" code="SSSS">
  <class name="application" code="capp">
    <element type="window"/><element type="Document"/><element type="secret"/>
  </class>
  <class name="window" code="cwin"><element type="document"/><element type="window"/></class>
  <class name="document window" code="dcwn" inherits="window"/>
  <class name="document" code="docu"/>
  <class name="secret" code="secr" hidden="yes"/>
  <class name="text document" code="txdc" inherits="document"/>
  <class name="Apple document" code="apdc" inherits="document"/>
  <class name="x" code="xxxx"/>
</suite></dictionary>
)");
    return ReadDictionary((folder / "Fixture.sdef").string());
}

// Gives every test a dictionary and a shown view of its own. Setting the model is enough to make
// the application class the root.
class Diagram : public ::testing::Test {
protected:
    void SetUp() override
    {
        dictionary = Fixture();
        scroll.resize(500, 300);
        scroll.setModel(dictionary.get());
        scroll.show();
        view = scroll.diagramView();
    }

    // The middle of the expander in the view's coordinates: for a box whose right edge is at 100,
    // x is 80.5, cut to 80. These offsets have to follow the layout of the box, or the mouse test
    // would press beside the expander.
    QPoint expanderOf(Node* node)
    {
        const QRectF box = node->nodeRect();
        return QPoint(int(box.right() - 10 - 4 - 5.5), int(box.center().y()));
    }

    // Declared before scroll and so destroyed after it: the view is given a bare pointer to the
    // dictionary and must not outlive it.
    std::unique_ptr<Dictionary> dictionary;
    DictionaryDiagramScrollView scroll;
    // Borrowed from scroll and set in SetUp.
    DictionaryDiagramView* view = nullptr;
};

}  // namespace

TEST_F(Diagram, TheApplicationClassOpensByContainment)
{
    ASSERT_NE(view->rootNode(), nullptr);
    EXPECT_EQ(view->rootClass(), dictionary->GetApplicationClass());
    // Sorted without regard to case, the hidden class left out, each class once.
    EXPECT_EQ(ChildNames(view->rootNode()), (QStringList{"document", "window"}));
    EXPECT_EQ(scroll.rootMenu()->currentText(), QStringLiteral("application"));
    // The view is as large as the whole open tree, not just the root's own box.
    EXPECT_EQ(view->size(), view->rootNode()->totalFrame().size().toSize());

    // Inheritance: the root's children follow, deeper boxes close.
    scroll.setRootClass(dictionary->FindClassByName(u"window"));
    EXPECT_EQ(ChildNames(view->rootNode()), (QStringList{"document", "window"}));
    // Index 1 is window, since the children are sorted by name. Opening it gives the tree a second
    // level for the change to inheritance to close.
    Node* inner = view->rootNode()->subitems()->at(1).get();
    inner->setExpanded(true);
    EXPECT_EQ(ChildNames(inner), (QStringList{"document", "window"}));
    view->setShowContainment(false);
    // By inheritance window has the one subclass, where by containment it had two children. The
    // next check fetches the child again, as inner belonged to the earlier tree.
    EXPECT_EQ(ChildNames(view->rootNode()), QStringList{"document window"});
    EXPECT_FALSE(view->rootNode()->subitems()->at(0)->expanded());
    scroll.setRootClass(dictionary->FindClassByName(u"document"));
    EXPECT_EQ(ChildNames(view->rootNode()), (QStringList{"Apple document", "text document"}));
    EXPECT_EQ(view->selectedClass(), nullptr);
}

TEST_F(Diagram, BoxesHaveTheirMinimumWidthAndFitTheirName)
{
    // A node can be made without a parent and outside the view's own tree, which lets its size be
    // checked alone.
    Node lonely(dictionary->FindClassByName(u"x"), view, nullptr);
    const QFontMetricsF metrics(Node::TextFont());
    EXPECT_FALSE(lonely.isExpandable());
    EXPECT_EQ(lonely.frame().width(), 90);
    // With a text height of 16 the box is 24 high; a font lower than 11 still gives 19. The font
    // is measured at run time, so the test does not depend on the fonts of the machine.
    EXPECT_EQ(lonely.frame().height(), std::ceil(std::max(metrics.height(), 11.0) + 8));
    Node application(dictionary->GetApplicationClass(), view, nullptr);
    EXPECT_TRUE(application.isExpandable());
    // An expandable box needs 49 more than its name: a name 60.2 wide gives 109.2, rounded up to
    // 110. Names narrower than 41 fall back to the minimum of 90.
    EXPECT_EQ(application.frame().width(), std::max(90.0, std::ceil(metrics.horizontalAdvance("application") + 11 + 38)));
}

TEST(DiagramConnectors, ThreeChildrenOfThirtySixtyAndThirty)
{
    // The box of a subtree 120 high is centred at 60.
    const QRectF box(0, 45, 100, 30);
    const std::vector<QLineF> lines = Node::ConnectorLines(box, QPointF(0, 0), 120, {30, 60, 30});
    // One line leaves the box, one runs down past the children, and one leads to each child. The
    // subtrees start at 0, 30 and 90, so their middles are 15, 60 and 105, each moved by half a
    // unit. The upright line ends at the first and last middle, not at the edges of the subtree.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], QLineF(90, 60.5, 100.5, 60.5));
    EXPECT_EQ(lines[1], QLineF(100.5, 15.5, 100.5, 105.5));
    EXPECT_EQ(lines[2], QLineF(100, 15.5, 110, 15.5));
    EXPECT_EQ(lines[3], QLineF(100, 60.5, 110, 60.5));
    EXPECT_EQ(lines[4], QLineF(100, 105.5, 110, 105.5));
    // A box without children gets no line at all, not even the one that leaves the box.
    EXPECT_TRUE(Node::ConnectorLines(box, QPointF(0, 0), 30, {}).empty());
}

TEST_F(Diagram, TheMouseOpensBoxesAndSelectsClasses)
{
    // Null entries are kept as well, since a click on empty space is reported as null.
    std::vector<SDEFDictionary::ClassEntry*> reports;
    QObject::connect(view, &DictionaryDiagramView::classClicked,
                     [&reports](SDEFDictionary::ClassEntry* entry) { reports.push_back(entry); });
    Node* window = view->rootNode()->subitems()->at(1).get();
    ASSERT_EQ(window->classEntry(), dictionary->FindClassByName(u"window"));
    ASSERT_FALSE(window->expanded());

    // Pressed and let go on the expander: the box opens, nothing is reported.
    QTest::mousePress(view, Qt::LeftButton, {}, expanderOf(window));
    // The press only marks the box; it opens on release.
    EXPECT_EQ(view->pressedNode(), window);
    QTest::mouseRelease(view, Qt::LeftButton, {}, expanderOf(window));
    EXPECT_TRUE(window->expanded());
    EXPECT_TRUE(reports.empty());

    // Let go over another box's expander: the pressed box stays as it was.
    Node* root = view->rootNode();
    // The box is open by now, so a release that wrongly counted would close it, and the check on
    // expanded() would show it.
    QTest::mousePress(view, Qt::LeftButton, {}, expanderOf(window));
    // A move has no button of its own, hence NoButton, but it must say that the left button is
    // still held for the view to see a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(expanderOf(root)), view->mapToGlobal(QPointF(expanderOf(root))),
                     Qt::NoButton, Qt::LeftButton, {});
    // sendEvent delivers the event before it returns, so the state can be read on the next line.
    QCoreApplication::sendEvent(view, &move);
    EXPECT_FALSE(view->isPressInNode());
    QTest::mouseRelease(view, Qt::LeftButton, {}, expanderOf(root));
    EXPECT_TRUE(window->expanded());
    // The root, under the mouse at the release, must not react either, as the press did not begin
    // there.
    EXPECT_TRUE(root->expanded());
    EXPECT_TRUE(reports.empty());

    // A click on a box selects and reports its class; on empty space, none.
    QTest::mouseClick(view, Qt::LeftButton, {}, window->nodeRect().center().toPoint() - QPoint(20, 0));
    // This is the first report in all, so the presses on expanders added none. The ASSERT also
    // guards back() below, which needs a list that is not empty.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(), dictionary->FindClassByName(u"window"));
    EXPECT_EQ(view->selectedClass(), reports.back());
    // The root box is centred beside its taller subtree, which leaves the top left corner of the
    // view empty.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.back(), nullptr);
}

TEST_F(Diagram, TheRootMenuPicksTheRoot)
{
    EXPECT_NE(qobject_cast<QVXNavigationBar*>(scroll.rootMenu()->parentWidget()), nullptr)
        << "the root menu sits on the framework's navigation bar";
    // application and window have elements of their own; document window, the third, can have them
    // only through window.
    EXPECT_EQ(scroll.rootMenu()->count(), 3) << "containment lists the classes that hold elements";
    // Something has to be selected first, or the last check, that a new root clears the selection,
    // would prove nothing.
    view->selectClass(dictionary->FindClassByName(u"window"));
    scroll.rootMenu()->setCurrentIndex(scroll.rootMenu()->findText(QStringLiteral("window")));
    // Called by hand because QComboBox sends its activated signal for a choice by the user, not
    // for setCurrentIndex.
    scroll.rootMenuChanged();
    EXPECT_EQ(view->rootClass(), dictionary->FindClassByName(u"window"));
    EXPECT_TRUE(view->rootNode()->expanded());
    EXPECT_EQ(view->selectedClass(), nullptr);
}

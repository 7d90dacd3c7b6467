// The split editor: splitting and closing panes in a tree of split views, with the kit's text
// panes (QVXSplitTextScrollView) as the panes' scroll views.

#include "TextViewFixture.h"

#include "QVXSplitEditor/QVXSplitEditorSplitView.h"
#include "QVXSplitEditor/QVXSplitEditorView.h"
#include "QVXTextEditor/QVXSplitTextScrollView.h"

#include "AppKit/MainMenu.h"
#include "CocoaAdditions/QVXViewAdditions.h"

#include <Qsci/qscidocument.h>

#include <QMenu>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QTest>

namespace {

// A container whose panes are text views on one shared document, each pane remembering the
// pane it was split from.
class TextSplitEditor : public QVXSplitEditorView {
public:
    TextSplitEditor()
    {
        resize(600, 400);
        setupSplitEditorView();
    }

    QWidget* makeEditorContentView(const QRect& frame, QWidget* source) override
    {
        auto* view = new QVXTextView();
        view->setDocument(m_document);
        auto* pane = new QVXSplitTextScrollView(nullptr, view);
        pane->setGeometry(frame);
        pane->setProperty("source", QVariant::fromValue<QObject*>(source));
        pane->setObjectName(QStringLiteral("pane%1").arg(++m_made));
        return pane;
    }

    QWidget* editorContentViewRemoved(QWidget* contentView) override
    {
        removed.append(contentView->objectName());
        return contentView;
    }

    QStringList removed;

private:
    QsciDocument m_document;
    int m_made = 0;
};

QVXSplitTextScrollView* Pane(QWidget* widget)
{
    return qobject_cast<QVXSplitTextScrollView*>(widget);
}

// The tree as text: nodes in brackets, "|" for side by side and "/" for stacked.
QString Tree(QWidget* view)
{
    if (auto* node = qobject_cast<QVXSplitEditorSplitView*>(view)) {
        QStringList children;
        for (int i = 0; i < node->count(); ++i)
            children.append(Tree(node->widget(i)));
        return "[" + children.join(node->orientation() == Qt::Vertical ? "/" : "|") + "]";
    }
    return view->objectName();
}

class SplitEditor : public texttest::TextViewTest {
protected:
    void SetUp() override
    {
        TextViewTest::SetUp();
        editor = std::make_unique<TextSplitEditor>();
        editor->show();
        QApplication::processEvents();
    }

    QVXSplitEditorSplitView* root() const { return editor->rootSplitView(); }

    std::unique_ptr<TextSplitEditor> editor;
};

}  // namespace

TEST_F(SplitEditor, SplittingTheOnlyPane)
{
    QVXSplitTextScrollView* first = Pane(root()->widget(0));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->hasCloser());

    first->splitVertically();
    QApplication::processEvents();
    EXPECT_EQ(Tree(root()), "[pane2/pane1]");   // the new pane above
    QVXSplitTextScrollView* second = Pane(root()->widget(0));
    EXPECT_EQ(second->property("source").value<QObject*>(), first);
    EXPECT_TRUE(first->hasCloser());
    EXPECT_TRUE(second->hasCloser());
    EXPECT_NEAR(second->height(), first->height(), 2);
    // Both show the one text.
    first->textView()->setString("shared");
    EXPECT_EQ(second->textView()->string(), "shared");

    // Closing all keeps the first pane of the tree.
    editor->closeAllSplitters();
    QApplication::processEvents();
    EXPECT_EQ(Tree(root()), "[pane2]");
    EXPECT_FALSE(second->hasCloser());

    // Side by side: the new pane on the left with a third of the width.
    second->splitHorizontally();
    QApplication::processEvents();
    EXPECT_EQ(Tree(root()), "[pane3|pane2]");
    EXPECT_NEAR(double(Pane(root()->widget(0))->width()) / root()->width(), 1.0 / 3, 0.05);
}

TEST_F(SplitEditor, SplittingAcrossMakesANestedNodeAndKeepsTheFocus)
{
    QVXSplitTextScrollView* first = Pane(root()->widget(0));
    first->splitHorizontally();
    first->splitHorizontally();
    QApplication::processEvents();
    ASSERT_EQ(Tree(root()), "[pane2|pane3|pane1]");
    editor->activateWindow();
    first->textView()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->textView()->hasFocus(); }));

    first->splitVertically();
    QApplication::processEvents();
    EXPECT_EQ(Tree(root()), "[pane2|pane3|[pane4/pane1]]");
    EXPECT_TRUE(first->textView()->hasFocus());

    // Closing one of the nested pair removes the node; the other takes its place.
    first->closeSplitter();
    QApplication::processEvents();
    EXPECT_EQ(Tree(root()), "[pane2|pane3|pane4]");
    EXPECT_EQ(editor->removed, QStringList{"pane1"});
    EXPECT_TRUE(Pane(root()->widget(2))->hasCloser());
    EXPECT_TRUE(Pane(root()->widget(2))->textView()->hasFocus());
}

TEST_F(SplitEditor, ClosingGivesTheRoomToTheNeighbour)
{
    QVXSplitTextScrollView* first = Pane(root()->widget(0));
    first->splitVertically();
    QApplication::processEvents();
    QVXSplitTextScrollView* upper = Pane(root()->widget(0));
    const int total = root()->height();
    upper->closeSplitter();
    QApplication::processEvents();
    EXPECT_EQ(Tree(root()), "[pane1]");
    EXPECT_EQ(first->height(), total);
    EXPECT_FALSE(first->hasCloser());   // the last pane cannot be closed

    // Option with the close button closes all but the first pane of the tree.
    first->splitHorizontally();
    first->splitVertically();
    QApplication::processEvents();
    ASSERT_EQ(Tree(root()), "[pane3|[pane4/pane1]]");
    QTest::keyPress(editor->windowHandle(), Qt::Key_Alt, Qt::AltModifier);   // hold Option
    Pane(root()->widget(0))->closer()->click();
    QTest::keyRelease(editor->windowHandle(), Qt::Key_Alt, Qt::NoModifier);
    QApplication::processEvents();
    EXPECT_EQ(Tree(root()), "[pane3]");
}

TEST_F(SplitEditor, DoubleClickOnADividerClosesThePaneAfterIt)
{
    Pane(root()->widget(0))->splitVertically();
    Pane(root()->widget(0))->splitVertically();
    QApplication::processEvents();
    ASSERT_EQ(Tree(root()), "[pane3/pane2/pane1]");
    QTest::mouseDClick(root()->handle(1), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(Tree(root()), "[pane3/pane1]");
}

TEST_F(SplitEditor, CommandsAreOfferedWherePossible)
{
    AppKit::MenuItem closeAll("Close All", "closeAllSplitters:");
    AppKit::MenuItem close("Close", "closeSplitter:");
    QVXSplitTextScrollView* first = Pane(root()->widget(0));
    EXPECT_FALSE(editor->validateMenuItem(closeAll));
    EXPECT_FALSE(first->validateMenuItem(close));
    first->splitVertically();
    EXPECT_TRUE(editor->validateMenuItem(closeAll));
    EXPECT_TRUE(first->validateMenuItem(close));

    // The contextual menu of a text view in a pane gets the split commands.
    QMenu menu;
    menu.addAction("Cut");
    QVX::BuildContextualMenu(first->textView(), &menu);
    QStringList actions;
    for (QAction* action : menu.actions())
        if (auto* item = qobject_cast<AppKit::MenuItem*>(action))
            actions.append(item->action());
    EXPECT_EQ(actions, QStringList({"splitVertically:", "splitHorizontally:", "closeSplitter:", "closeAllSplitters:"}));
    EXPECT_TRUE(menu.actions().at(1)->isSeparator());
}

TEST_F(SplitEditor, PaneButtonsSitOnTheScrollBars)
{
    QVXSplitTextScrollView* first = Pane(root()->widget(0));
    first->textView()->setString(QString("line\n").repeated(200));
    QApplication::processEvents();
    QScrollBar* vertical = first->textView()->verticalScrollBar();
    ASSERT_TRUE(vertical->isVisible());
    const QPoint split = first->verticalSplitter()->mapTo(first, QPoint());
    const QPoint wrap = first->wrapLinesButton()->mapTo(first, QPoint());
    const QPoint bar = vertical->mapTo(first, QPoint());
    EXPECT_LT(split.y(), wrap.y());
    EXPECT_LT(wrap.y(), bar.y());
    EXPECT_EQ(split.x(), bar.x());
    // Lines do not wrap: the horizontal scroll bar with its split button shows.
    EXPECT_FALSE(first->wrapLines());
    EXPECT_TRUE(first->horizontalSplitter()->isVisible());
    // The wrap button toggles the view's wrapping and shows it.
    first->wrapLinesButton()->click();
    EXPECT_TRUE(first->textView()->wrapLines());
    EXPECT_TRUE(first->wrapLines());
    EXPECT_EQ(first->wrapLinesButton()->imageName(), "LinesWrapped");
    first->setControlSize(QVXTextView::SmallControlSize);
    first->textView()->setWrapLines(false);
    EXPECT_EQ(first->wrapLinesButton()->imageName(), "LinesNotWrappedSmall");
}

// The watch-expressions pane over the real components: adding and editing rows, evaluation in
// the document's context, removal by key and by command with their notices, the language
// switch, and the scroll view's frame.

#include "BrowserTestSupport.h"

#include "ExpressionItem.h"
#include "ExpressionsView.h"

#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"

#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "Foundation/NotificationCenter.h"

#include <QLineEdit>
#include <QTest>

using namespace browsertest;

namespace {

// The document's evaluation context: a script whose properties the expressions read.
class ContextDocument : public ExpressionsDocument {
public:
    // The count tells the tests how often the pane asked for a context, and so whether an
    // evaluation took place. The script is compiled anew on each call, with x at 5 each time.
    void makeEvaluationID(COSAID& context, bool) override
    {
        ++contexts;
        CAEDesc source = Text("property x : 5\nproperty names : {\"a\", \"b\"}\n");
        context.Compile(&source, kOSAModeNull);
    }
    int contexts = 0;
};

// The pane is driven through its public calls, keys and menu commands, while notices collects the
// names of its notifications in the order they arrive. Together with the document's counter this
// shows what an action announced and whether it evaluated.
class ExpressionsPane : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        pane = std::make_unique<ExpressionsView>();
        pane->setOSAComponent(&GetAppleScriptComponent());
        pane->setDocument(&document);
        pane->resize(500, 300);
        pane->show();
        Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter();
        // The pane is passed as the sender, so that only its own notices are recorded.
        for (const QString& name : {ExpressionsViewExpressionAdded, ExpressionsViewExpressionRemoved,
                                    ExpressionsViewAllExpressionsRemoved})
            center.addObserver(this, name, pane.get(), [this](const Foundation::Notification& n) { notices << n.name; });
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it is unregistered before the pane and the fixture
        // go away.
        Foundation::NotificationCenter::defaultCenter().removeObserver(this);
        pane.reset();
        BrowserTest::TearDown();
    }
    // Builds a new list from the root at each call. Tests call it again after adding or removing
    // rows instead of keeping an old list.
    std::vector<ExpressionItem*> Rows() const
    {
        std::vector<ExpressionItem*> rows;
        for (CBrowserAbstractItem* row : pane->expressionsRoot()->GetSubItems())
            rows.push_back(dynamic_cast<ExpressionItem*>(row));
        return rows;
    }
    // The error flag is folded into the text as a prefix, so one string comparison also proves
    // that a plain value is not an error.
    static QString Shown(ExpressionItem* row)
    {
        SOSAThreadLocker scripting;
        TCLString text;
        bool isError = false;
        row->GetDescription(text, isError);
        return (isError ? QStringLiteral("error: ") : QString()) + Q(text);
    }

    ContextDocument document;
    std::unique_ptr<ExpressionsView> pane;
    QStringList notices;
};

TEST_F(ExpressionsPane, AddedRowComesUpForEditingAndEvaluatesItsText)
{
    pane->addEmptyExpression();
    EXPECT_EQ(notices, QStringList{ExpressionsViewExpressionAdded});
    ASSERT_EQ(Rows().size(), 1u);
    ASSERT_NE(pane->fieldEditor(), nullptr) << "the new row is edited at once";
    EXPECT_EQ(pane->selectedExpression(), Rows()[0]);

    auto* editor = qobject_cast<QLineEdit*>(pane->fieldEditor());
    ASSERT_NE(editor, nullptr);
    editor->setText("x * 2");
    // Finishing the edit commits the text, compiles it and evaluates it in one go: 5 * 2 shows as
    // 10.
    pane->finishEditing();
    EXPECT_EQ(pane->fieldEditor(), nullptr);
    EXPECT_EQ(Shown(Rows()[0]), "10");
    // Exactly one context so far: adding the empty row did not ask for one, only committing its
    // text did.
    EXPECT_EQ(document.contexts, 1);

    // The same text again compiles and evaluates nothing; an empty text keeps the row's.
    pane->editExpression(Rows()[0], true);
    qobject_cast<QLineEdit*>(pane->fieldEditor())->setText("x * 2");
    pane->finishEditing();
    EXPECT_EQ(document.contexts, 1);
    pane->editExpression(Rows()[0], true);
    qobject_cast<QLineEdit*>(pane->fieldEditor())->setText("");
    pane->finishEditing();
    pane->abortEditing();
    EXPECT_EQ(Q(Rows()[0]->GetExpression()), "x * 2");

    // A broken text keeps its text and shows its error.
    pane->addExpression("names of");
    // The row stays in the list although its text does not compile. The assertion also guards the
    // index used below.
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Q(Rows()[1]->GetExpression()), "names of");
    EXPECT_TRUE(Shown(Rows()[1]).startsWith("error: ")) << Shown(Rows()[1]).toStdString();
}

// Loading a whole list is silent, unlike adding a single row: no notice is posted and no context
// is made, so the rows stay unevaluated until they are refreshed.
TEST_F(ExpressionsPane, ListInAndOutWithoutNoticesOrEvaluation)
{
    pane->setExpressions({"x", "item 1 of names", "x + 1"});
    QStringList texts;
    pane->getExpressions(texts);
    EXPECT_EQ(texts, (QStringList{"x", "item 1 of names", "x + 1"}));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(document.contexts, 0);
    for (ExpressionItem* row : Rows())
        EXPECT_EQ(Shown(row), "(not evaluated yet)");

    pane->updateAllExpressions();
    // One context serves the whole pass, so three rows raise the count by one and not by three.
    EXPECT_EQ(document.contexts, 1);
    EXPECT_EQ(Shown(Rows()[0]), "5");
    EXPECT_EQ(Shown(Rows()[1]), "\"a\"");
    EXPECT_EQ(Shown(Rows()[2]), "6");

    pane->removeAllExpressions();
    // Clearing the list posts one notice for all the rows, with no separate removal notice for
    // each.
    EXPECT_EQ(notices, QStringList{ExpressionsViewAllExpressionsRemoved});
    EXPECT_TRUE(Rows().empty());
    // With no rows there is nothing to refresh.
    pane->updateAllExpressions();
    EXPECT_EQ(document.contexts, 1);
    AppKit::MenuItem refreshAll("Refresh All", "doUpdateExplorerAll:", {});
    // The command is disabled once there are no rows to refresh.
    EXPECT_FALSE(pane->validateMenuItem(refreshAll));
}

TEST_F(ExpressionsPane, DeleteKeyAndDeleteCommandBothRemoveWithTheirNotice)
{
    pane->setExpressions({"x", "x + 1"});
    pane->selectionModel()->select(pane->indexForItem(Rows()[0]), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // An edit in progress ends with the removal.
    pane->editExpression(Rows()[1], true);
    // Without an open editor here, the later check that it is gone would prove nothing.
    ASSERT_NE(pane->fieldEditor(), nullptr);
    // The key goes to the pane and not to the field editor, so it removes a row instead of
    // deleting text. The first row is selected while the second is being edited.
    QTest::keyClick(pane.get(), Qt::Key_Delete);
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(pane->fieldEditor(), nullptr);
    EXPECT_EQ(notices, QStringList{ExpressionsViewExpressionRemoved});

    // The remaining row has moved up to index 0 and is selected explicitly, since the command acts
    // on the selection.
    pane->selectionModel()->select(pane->indexForItem(Rows()[0]), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    AppKit::MenuItem deleteItem("Delete", "delete:", {});
    EXPECT_TRUE(pane->validateMenuItem(deleteItem));
    deleteItem.setTarget(pane.get());
    // The action is sent through the application, as a menu would do it, and must end in the same
    // removal and notice as the key.
    AppKit::Application::shared()->sendAction(deleteItem.action(), pane.get(), &deleteItem);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(notices.size(), 2);
    EXPECT_FALSE(pane->validateMenuItem(deleteItem));
}

TEST_F(ExpressionsPane, LanguageSwitchRecompilesAndEvaluates)
{
    pane->setExpressions({"x + 1"});
    pane->updateAllExpressions();
    ASSERT_EQ(Shown(Rows()[0]), "6");
    // The debugging component may be absent on a machine, in which case the test is skipped and
    // not failed.
    if (!gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype))
        GTEST_SKIP() << "no debugging component";
    COSAComponent debugging(kDebuggingAppleScriptSubtype);
    pane->setOSAComponent(&debugging);
    pane->languageChanged();
    EXPECT_EQ(Shown(Rows()[0]), "6");
    // The value is 6 under both components because the document compiles the same source, so the
    // second context is what proves a new evaluation.
    EXPECT_EQ(document.contexts, 2);
    SOSAThreadLocker scripting;
    // The rows compiled by the local component are dropped while it still exists; the pane itself
    // lives on until TearDown.
    pane->setRootItem(nullptr);
}

TEST(ExpressionsScroll, FrameAboveTheParentIsCutAtItsTop)
{
    QWidget parent;
    parent.resize(300, 200);
    ExpressionsScrollView scroll(&parent);
    scroll.setFrame(QRect(10, -40, 200, 150));
    // The frame runs from -40 to 110. The 40 above the parent are cut off, so the top becomes 0
    // and the height 150 - 40 = 110, while the bottom edge, x and width stay.
    EXPECT_EQ(scroll.geometry(), QRect(10, 0, 200, 110));
    scroll.setFrame(QRect(10, 20, 200, 150));
    EXPECT_EQ(scroll.geometry(), QRect(10, 20, 200, 150));
}

}  // namespace

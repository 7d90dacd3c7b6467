// The result pane, the result's viewer window and the watch expressions of a script window,
// and evaluation in a script's context, through the real AppleScript component and the real
// debugging component: runs, pauses at breakpoints, frames chosen in the stack table.

#include "Application/MainController.h"
#include "support/ProgramObjects.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptDocumentToolbar.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/StackFrame.h"
#include "ScriptDocument/XTLOSAScriptModel.h"
#include "ScriptDocument/XTLOSAScriptView.h"
#include "ScriptDocument/ScriptWindowToolbar.h"

#include "BrowserView.h"
#include "CResultBrowserItem.h"
#include "ExpressionItem.h"
#include "ExpressionsView.h"
#include "ResultView.h"
#include "ValueViewer.h"

#include "QVXTextEditor/QVXFindEngine.h"
#include "Views/SmallViews/QVXFocusRectScrollView.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSATooltip.h"

#include "Application/Scripting/MonitorWindowScripting.h"
#include "languages/ApplicationModel.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"
#include "services/ProgressClock.h"
#include "services/ProgressController.h"

#include "../dictionary/TextPadProcess.h"

#include "AppKit/Alert.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/Application.h"
#include "AppKit/Toolbar.h"
#include "CarbonCore/FourCharCode.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "Foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QDockWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using dictionarytest::RunMainLoopUntil;

namespace {


QString Q(const TCLString& text)
{
    return QString::fromStdU16String(text);
}

class ScriptResultTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testsupport::StartProgramObjects();
    }

    void SetUp() override
    {
        ASSERT_NE(gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype), nullptr);
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts.push_back(alert.messageText() + " | " + alert.informativeText());
            return 1000;
        });
    }
    void TearDown() override
    {
        AppKit::Alert::setTestHook(nullptr);
        for (const char* key : kDrawerSettings)
            Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(key));
        testsupport::StopAndDeleteDocuments(documents);
    }

    // A document with its window (made, not shown unless asked).
    ScriptDocument* NewDocument(const QString& source, bool withWindow = true)
    {
        auto* document = new ScriptDocument;
        documents.append(document);
        document->setSourceString(source);
        if (withWindow) {
            document->makeWindowControllers();
            document->windowControllers().value(0)->window();
        }
        return document;
    }
    static bool RunToEnd(ScriptDocumentBase* document)
    {
        document->doExecute(nullptr);
        return RunMainLoopUntil([&] { return document->isStopped(); });
    }
    static bool WaitForPauseOrEnd(ScriptDocumentBase* document)
    {
        return RunMainLoopUntil([&] { return document->state() == kStatePaused || document->isStopped(); });
    }
    static SInt32 Line(ScriptDocumentBase* document, const QString& text)
    {
        const qsizetype at = document->sourceString().indexOf(text);
        EXPECT_GE(at, 0) << text.toStdString();
        return document->editorModel()->offsetToParagraph(SInt32(std::max<qsizetype>(at, 0)));
    }
    // Switches to the debugging language, compiles and sets a breakpoint on the line of `text`.
    static void BreakAt(ScriptDocumentBase* document, const QString& text)
    {
        document->doToggleDebugging(nullptr);
        ASSERT_TRUE(document->isDebuggable());
        ASSERT_TRUE(document->ensureCompiled(true, false));
        document->editorModel()->setParagraphBP(Line(document, text), kParagraphBP);
    }

    static std::vector<ExpressionItem*> Rows(ScriptDocumentBase* document)
    {
        std::vector<ExpressionItem*> rows;
        if (ExpressionsView* view = document->resultPanes().expressionsView())
            for (CBrowserAbstractItem* row : view->expressionsRoot()->GetSubItems())
                rows.push_back(dynamic_cast<ExpressionItem*>(row));
        return rows;
    }
    // What each row shows: its text, then its value or its error.
    static QStringList Shown(ScriptDocumentBase* document)
    {
        QStringList shown;
        SOSAThreadLocker scripting;
        for (ExpressionItem* row : Rows(document)) {
            TCLString text;
            bool isError = false;
            row->GetDescription(text, isError);
            shown << Q(row->GetExpression()) + (isError ? QStringLiteral(" => error: ") : QStringLiteral(" => "))
                         + Q(text);
        }
        return shown;
    }
    // The settings that leave the drawer closed through compiles and runs: no result shown
    // at a pause or at the end, no saving (a save reads the panes' state).
    static constexpr const char* kDrawerSettings[] = {"PrefShowResultOnScriptEnd", "PrefAutoSaveOnCompile",
                                                      "PrefAutoSaveOnExecute"};
    static void KeepDrawerClosed()
    {
        auto& defaults = Foundation::UserDefaults::standardUserDefaults();
        defaults.setInteger(QStringLiteral("PrefShowResultOnScriptEnd"), 0);
        defaults.setBool(QStringLiteral("PrefAutoSaveOnCompile"), false);
        defaults.setBool(QStringLiteral("PrefAutoSaveOnExecute"), false);
    }
    // Clicks the window's toolbar item `identifier`, as the user does.
    static void ClickToolbarItem(ScriptDocument* document, const QString& identifier)
    {
        for (AppKit::ToolbarItem* item : document->windowToolbarPart().toolbar()->items())
            if (item->identifier() == identifier) {
                item->validate();
                ASSERT_TRUE(item->isEnabled()) << identifier.toStdString();
                item->performAction();
                return;
            }
        ADD_FAILURE() << "no item " << identifier.toStdString() << " in the toolbar";
    }
    // Opens or closes the result drawer with the window's toolbar item.
    static void ClickToggleResult(ScriptDocument* document) { ClickToolbarItem(document, ScriptToolbarID::ToggleResult); }
    // The drawer's pane named `name`, found in the window as the user sees it.
    template <typename View>
    static View* Pane(ScriptDocument* document, const char* name)
    {
        return document->resultDrawerPart().resultDrawer()->findChild<View*>(QString::fromLatin1(name));
    }
    static QString ShownResult(ScriptDocumentBase* document)
    {
        ResultView* view = document->resultPanes().resultView();
        return view ? view->displayedText() : QStringLiteral("<no pane>");
    }

    QList<QPointer<ScriptDocumentBase>> documents;
    QStringList alerts;
};

// --- The result pane -------------------------------------------------------------------------------------

TEST_F(ScriptResultTest, ThePaneShowsTheEnginesResultAndNeverAValueItLetGo)
{
    ScriptDocument* document = NewDocument(QStringLiteral("return {1, 2, \"three\"}"));
    ResultView* pane = document->resultPanes().resultView();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->OSAIDValue().GetOSAID(), kOSANullScript);

    ASSERT_TRUE(RunToEnd(document));
    EXPECT_EQ(pane->OSAIDValue().GetOSAID(), document->scriptModel()->result().GetOSAID());
    EXPECT_NE(pane->OSAIDValue().GetOSAID(), kOSANullScript);
    EXPECT_NE(pane->currentPage(), QStringLiteral("placard"));

    // A run that fails leaves the last good result in the pane.
    const OSAID good = pane->OSAIDValue().GetOSAID();
    document->setSourceString(QStringLiteral("error \"boom\""));
    ASSERT_TRUE(RunToEnd(document));
    EXPECT_NE(document->scriptModel()->errorNumber(), 0);
    EXPECT_EQ(pane->OSAIDValue().GetOSAID(), good);

    // A new language drops the engine's result: the pane lets go of it too, twice over (the
    // second switch disposes of the value the first one kept as the previous result).
    document->setSourceString(QStringLiteral("return 7"));
    ASSERT_TRUE(RunToEnd(document));
    document->doToggleDebugging(nullptr);
    EXPECT_EQ(pane->OSAIDValue().GetOSAID(), kOSANullScript);
    document->doToggleDebugging(nullptr);
    EXPECT_EQ(pane->OSAIDValue().GetOSAID(), kOSANullScript);
    EXPECT_EQ(pane->currentPage(), QStringLiteral("placard"));
    ASSERT_TRUE(RunToEnd(document));
    EXPECT_EQ(ShownResult(document), QStringLiteral("7"));
}

TEST_F(ScriptResultTest, EachPauseShowsTheResultSoFarAndMovesTheEnginesResults)
{
    ScriptDocument* document = NewDocument(QStringLiteral(
        "on twice(n)\n\tset doubled to n * 2\n\treturn doubled\nend twice\nset a to 20\nset b to twice(a)\nreturn b + 1\n"));
    document->doToggleDebugging(nullptr);
    ASSERT_TRUE(RunToEnd(document));
    ASSERT_EQ(ShownResult(document), QStringLiteral("41"));
    ScriptModel* model = document->scriptModel();

    document->editorModel()->setParagraphBP(Line(document, QStringLiteral("return doubled")), kParagraphBP);
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    EXPECT_EQ(ShownResult(document), QStringLiteral("40"));
    EXPECT_EQ(model->resultText(), QStringLiteral("40"));
    EXPECT_EQ(model->previousResultText(), QStringLiteral("41"));
    EXPECT_EQ(document->resultPanes().resultView()->OSAIDValue().GetOSAID(), model->result().GetOSAID());

    document->doStepOver(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    EXPECT_EQ(model->previousResultText(), QStringLiteral("40"));

    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    EXPECT_EQ(ShownResult(document), QStringLiteral("41"));

    // Step Into from the toolbar starts a run paused at its first statement, before the run
    // has a result: the pane shows none, not the last run's; the first step shows its own.
    document->editorModel()->setParagraphBP(Line(document, QStringLiteral("return doubled")), 0);
    ClickToolbarItem(document, ScriptToolbarID::StepInto);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    EXPECT_EQ(document->resultPanes().resultView()->currentPage(), QStringLiteral("placard"));
    document->doStepOver(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    EXPECT_EQ(ShownResult(document), QStringLiteral("20"));
    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    EXPECT_EQ(ShownResult(document), QStringLiteral("41"));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

// --- The result's viewer window ----------------------------------------------------------------------

TEST_F(ScriptResultTest, TheViewerWindowIsOneWindowWhoseStateTravelsWithTheDocument)
{
    ScriptDocument* document = NewDocument(QStringLiteral("return {1, {2, 3}}"));
    ASSERT_TRUE(RunToEnd(document));
    document->doShowResultInViewer(nullptr);
    ASSERT_NE(document->resultPanes().resultItem(), nullptr);
    ValueViewer* viewer = document->resultPanes().resultItem()->GetViewer();
    ASSERT_NE(viewer, nullptr);
    document->doShowResultInViewer(nullptr);
    EXPECT_EQ(document->resultPanes().resultItem()->GetViewer(), viewer) << "asking again brings the same window forward";
    EXPECT_EQ(viewer->window()->windowTitle(), document->displayName() + QStringLiteral(": the result"));
    // Select Owner brings the script's window back as key.
    auto* viewerWindow = qobject_cast<ViewerWindow*>(viewer->window());
    ASSERT_NE(viewerWindow, nullptr);
    viewerWindow->doSelectOwner(nullptr);
    EXPECT_EQ(AppKit::App()->keyWindow(), document->windowControllers().value(0)->window());

    viewer->valueView()->browserView()->setColumnWidth(BrowserView::kNameColumn, 173);
    const QVariantMap live = document->windowStateDictionary().value(QStringLiteral("resultInViewerState")).toMap();
    EXPECT_EQ(live, viewer->saveState()) << "the open window's own state is saved";

    viewer->closeWindow(nullptr);
    QCoreApplication::processEvents();
    ASSERT_NE(document->resultPanes().resultItem(), nullptr);
    EXPECT_EQ(document->resultPanes().resultItem()->GetViewer(), nullptr);
    // The next result finds no window open on the row: the row goes.
    ASSERT_TRUE(RunToEnd(document));
    EXPECT_EQ(document->resultPanes().resultItem(), nullptr);

    // The state kept at closing comes back, in this document and in one read from the stored
    // window state, which also carries the panes' own settings.
    document->resultPanes().expressionsView()->setColumnWidth(BrowserView::kNameColumn, 211);
    document->resultPanes().resultView()->setDesiredView(ValueView::kSourceView);
    const QByteArray stored = document->windowState();
    document->doShowResultInViewer(nullptr);
    ASSERT_NE(document->resultPanes().resultItem(), nullptr);
    ASSERT_NE(document->resultPanes().resultItem()->GetViewer(), nullptr);
    EXPECT_EQ(document->resultPanes().resultItem()->GetViewer()->valueView()->browserView()->columnWidth(BrowserView::kNameColumn), 173);
    document->resultPanes().resultItem()->GetViewer()->closeWindow(nullptr);

    ScriptDocument* reopened = NewDocument(QStringLiteral("return \"again\""), false);
    ASSERT_TRUE(reopened->setWindowState(stored, false));
    reopened->makeWindowControllers();
    reopened->windowControllers().value(0)->window();
    EXPECT_EQ(reopened->resultPanes().expressionsView()->columnWidth(BrowserView::kNameColumn), 211);
    EXPECT_EQ(reopened->resultPanes().resultView()->desiredView(), ValueView::kSourceView);
    ASSERT_TRUE(RunToEnd(reopened));
    reopened->doShowResultInViewer(nullptr);
    ASSERT_NE(reopened->resultPanes().resultItem(), nullptr);
    ASSERT_NE(reopened->resultPanes().resultItem()->GetViewer(), nullptr);
    EXPECT_EQ(reopened->resultPanes().resultItem()->GetViewer()->valueView()->browserView()->columnWidth(BrowserView::kNameColumn), 173);
    reopened->resultPanes().resultItem()->GetViewer()->closeWindow(nullptr);

    // Only a stopped or paused document opens it.
    document->setSourceString(QStringLiteral("repeat\nend repeat"));
    document->doExecute(nullptr);
    ASSERT_EQ(document->state(), kStateRunning);
    document->doShowResultInViewer(nullptr);
    EXPECT_EQ(document->resultPanes().resultItem(), nullptr);
}

// --- Watch expressions ----------------------------------------------------------------------------------

TEST_F(ScriptResultTest, ExpressionsGivenBeforeTheWindowReachItsOutline)
{
    ScriptDocument* document = NewDocument(QStringLiteral("property x : 5\nreturn x"), false);
    EXPECT_FALSE(document->hasExpressions());
    document->setExpressions({QStringLiteral("x * 2"), QStringLiteral("1 +")});
    EXPECT_TRUE(document->hasExpressions());
    QStringList texts{QStringLiteral("untouched")};
    document->getExpressions(texts);
    EXPECT_EQ(texts, QStringList{QStringLiteral("untouched")}) << "no outline: nothing is read";

    document->makeWindowControllers();
    document->windowControllers().value(0)->window();
    ASSERT_NE(document->resultPanes().expressionsView(), nullptr);
    document->getExpressions(texts);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("x * 2"), QStringLiteral("1 +")}));
    EXPECT_TRUE(document->hasExpressions());
    // Not evaluated yet (as in a script just opened): the row says so, it is never blank.
    EXPECT_EQ(Shown(document).value(0), QStringLiteral("x * 2 => (not evaluated yet)"));
    ASSERT_TRUE(document->ensureCompiled(true, false));
    const QStringList shown = Shown(document);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("x * 2 => 10"));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("1 + => error: "))) << shown[1].toStdString();
}

TEST_F(ScriptResultTest, APausedRunsExpressionsFollowTheChosenFrameAndTheStop)
{
    ScriptDocument* document = NewDocument(QStringLiteral(
        "property greeting : \"Hello\"\n\non twice(n)\n\tset doubled to n * 2\n\treturn doubled\nend twice\n\n"
        "set a to 20\nset b to twice(a)\nreturn b\n"));
    document->showWindows();
    // Given in the plain language: the switch to the debugging one compiles them again.
    document->setExpressions({QStringLiteral("n * 3"), QStringLiteral("a + 1"), QStringLiteral("greeting & \"!\""),
                              QStringLiteral("missingName")});
    BreakAt(document, QStringLiteral("return doubled"));
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    QListView* stack = document->resultDrawerPart().stackView();
    ASSERT_EQ(stack->model()->rowCount(), 2);
    ASSERT_EQ(stack->currentIndex().row(), 1);

    QStringList shown = Shown(document);
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0], QStringLiteral("n * 3 => 60"));
    EXPECT_EQ(shown[2], QStringLiteral("greeting & \"!\" => \"Hello!\""));
    EXPECT_TRUE(shown[3].startsWith(QStringLiteral("missingName => error: "))) << shown[3].toStdString();

    // The outer frame: its locals, not the handler's.
    stack->setCurrentIndex(stack->model()->index(0, 0));
    ASSERT_EQ(document->run().stack().currentFrame(), document->run().stack().frames().front().get());
    shown = Shown(document);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("n * 3 => error: "))) << shown[0].toStdString();
    EXPECT_EQ(shown[1], QStringLiteral("a + 1 => 21"));
    EXPECT_EQ(shown[2], QStringLiteral("greeting & \"!\" => \"Hello!\""));

    stack->setCurrentIndex(stack->model()->index(1, 0));
    EXPECT_EQ(Shown(document)[0], QStringLiteral("n * 3 => 60"));

    // Stopped, the compiled script alone is the context.
    document->doStop(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    shown = Shown(document);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("n * 3 => error: "))) << shown[0].toStdString();
    EXPECT_EQ(shown[2], QStringLiteral("greeting & \"!\" => \"Hello!\""));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

TEST_F(ScriptResultTest, AHandlerOfAScriptObjectSeesItsOwnProperties)
{
    ScriptDocument* document = NewDocument(QStringLiteral(
        "script Counter\n\tproperty total : 5\n\ton bump(step)\n\t\tset total to total + step\n\t\treturn total\n"
        "\tend bump\nend script\nset x to Counter's bump(2)\nreturn x\n"));
    document->setExpressions({QStringLiteral("total * 10 + step")});
    BreakAt(document, QStringLiteral("return total"));
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    EXPECT_EQ(Shown(document), QStringList{QStringLiteral("total * 10 + step => 72")});
}

// The drawer's panes are made when it first opens, not with the window: whatever the document
// came to hold while it was closed (a compiled script's properties, watch expressions, a run's
// result) is there when the toolbar opens it.
TEST_F(ScriptResultTest, TheDrawerFirstOpenedFromTheToolbarShowsWhatTheDocumentHeldMeanwhile)
{
    KeepDrawerClosed();
    ScriptDocument* document = NewDocument(QStringLiteral("property x : 5\nreturn x * 3"));
    document->showWindows();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(document->windowControllers().value(0)->window()));
    ASSERT_TRUE(document->ensureCompiled(true, false));
    document->setExpressions({QStringLiteral("x * 2")});
    ASSERT_TRUE(RunToEnd(document));
    ASSERT_FALSE(document->resultDrawerVisible());
    EXPECT_EQ(Pane<QWidget>(document, "variables"), nullptr) << "the closed drawer made its panes with the window";

    ClickToggleResult(document);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->resultDrawerPart().resultDrawer()->isVisible(); }));
    auto* result = Pane<ResultView>(document, "result");
    auto* variables = Pane<BrowserView>(document, "variables");
    auto* expressions = Pane<ExpressionsView>(document, "expressions");
    auto* stack = Pane<QListView>(document, "stack");
    ASSERT_TRUE(result && variables && expressions && stack);
    EXPECT_EQ(result->displayedText(), QStringLiteral("15"));
    EXPECT_EQ(stack->model()->rowCount(), 0);
    ASSERT_NE(variables->rootItem(), nullptr);
    QStringList rows;
    {
        SOSAThreadLocker scripting;
        for (CBrowserAbstractItem* row : variables->rootItem()->GetSubItems())
            rows << Q(row->GetTitle());
    }
    EXPECT_TRUE(rows.contains(QStringLiteral("x"))) << rows.join(", ").toStdString();
    EXPECT_EQ(Shown(document), QStringList{QStringLiteral("x * 2 => 10")});
    // Closed again and reopened, it is the same drawer with the same panes.
    ClickToggleResult(document);
    EXPECT_FALSE(document->resultDrawerVisible());
    ClickToggleResult(document);
    EXPECT_EQ(Pane<ResultView>(document, "result"), result);
    EXPECT_EQ(result->displayedText(), QStringLiteral("15"));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

// The expressions pane wears the focus ring while the keys go to it, a row being edited
// included, and loses it when they go back to the script.
TEST_F(ScriptResultTest, TheExpressionsPaneIsRingedWhileTheKeysGoToIt)
{
    ScriptDocument* document = NewDocument(QStringLiteral("property x : 5\nreturn x * 2\n"));
    ASSERT_TRUE(document->ensureCompiled(true, false));
    QWidget* window = document->windowControllers().value(0)->window();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* add = window->findChild<QAbstractButton*>(QStringLiteral("doNewExpression:"));
    ASSERT_NE(add, nullptr);
    ExpressionsView* view = document->resultPanes().expressionsView();
    ASSERT_NE(view, nullptr);
    QVXFocusRectScrollView* ring = nullptr;
    for (QWidget* above = view->parentWidget(); above && !ring; above = above->parentWidget())
        ring = qobject_cast<QVXFocusRectScrollView*>(above);
    ASSERT_NE(ring, nullptr) << "the expressions pane has no focus ring";

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(RunMainLoopUntil([&] { return ring->shouldDrawFocusRing(); })) << "no ring with the outline in focus";
    add->click();
    ASSERT_NE(view->fieldEditor(), nullptr);
    EXPECT_TRUE(ring->shouldDrawFocusRing()) << "no ring while a row is edited";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    auto* text = window->findChild<TLOSAScriptTextView*>();
    ASSERT_NE(text, nullptr);
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(RunMainLoopUntil([&] { return !ring->shouldDrawFocusRing(); })) << "the ring stayed with the script in focus";
}

TEST_F(ScriptResultTest, TheCommandsAndButtonsOfThePane)
{
    ScriptDocument* document = NewDocument(QStringLiteral("property x : 5\nreturn x * 2\n"));
    ASSERT_TRUE(document->ensureCompiled(true, false));
    document->updateChangeCount(AppKit::Document::ChangeCleared);
    QWidget* window = document->windowControllers().value(0)->window();
    auto* refresh = window->findChild<QAbstractButton*>(QStringLiteral("doRefreshExpression:"));
    auto* remove = window->findChild<QAbstractButton*>(QStringLiteral("doDeleteExpression:"));
    auto* add = window->findChild<QAbstractButton*>(QStringLiteral("doNewExpression:"));
    ASSERT_TRUE(refresh && remove && add);
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_FALSE(remove->isEnabled());

    // A new expression is an empty row being edited; the document is edited. What the user
    // types right after the click goes into the row, never into the script.
    const QString source = document->sourceString();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    add->click();
    ASSERT_EQ(Rows(document).size(), 1u);
    EXPECT_TRUE(document->isDocumentEdited());
    ExpressionsView* view = document->resultPanes().expressionsView();
    ASSERT_NE(view->fieldEditor(), nullptr);
    ASSERT_EQ(QApplication::focusWidget(), view->fieldEditor());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x * 4"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QString::fromStdU16String(Rows(document)[0]->GetExpression()), QStringLiteral("x * 4"));
    EXPECT_EQ(document->sourceString(), source);
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_TRUE(Rows(document).empty());
    EXPECT_FALSE(remove->isEnabled());

    // Copy to expression takes the script's selection; without one it does nothing.
    document->setSelectedRange(0, 0);
    document->doCopyToExpression(nullptr);
    EXPECT_TRUE(Rows(document).empty());
    const int at = int(document->sourceString().indexOf(QStringLiteral("x * 2")));
    document->setSelectedRange(at, at + 5);
    document->doCopyToExpression(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return Shown(document) == QStringList{QStringLiteral("x * 2 => 10")}; }))
        << Shown(document).join(',').toStdString();

    // Editing an expression's text edits the document, also when the new text does not compile;
    // the same text again changes nothing.
    const struct {
        const char* text;
        bool edits;
    } edits[] = {{"x * 3", true}, {"x * 3", false}, {"x *", true}};
    for (const auto& edit : edits) {
        document->updateChangeCount(AppKit::Document::ChangeCleared);
        view->editExpression(Rows(document)[0], true);
        auto* field = qobject_cast<QLineEdit*>(view->fieldEditor());
        ASSERT_NE(field, nullptr);
        field->setText(QString::fromLatin1(edit.text));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(RunMainLoopUntil([&] { return view->fieldEditor() == nullptr; }));
        EXPECT_EQ(QString::fromStdU16String(Rows(document)[0]->GetExpression()), QString::fromLatin1(edit.text));
        EXPECT_EQ(document->isDocumentEdited(), edit.edits) << edit.text;
    }

    document->doDeleteAllExpressions(nullptr);
    EXPECT_TRUE(Rows(document).empty());
    EXPECT_FALSE(document->hasExpressions());
}

// A value typed into the variables pane while the script waits is the value the script holds:
// every watch shows it at once, and Refresh and the rest of the run agree.
TEST_F(ScriptResultTest, AValueEditedWhilePausedReachesEveryWatchAtOnce)
{
    ScriptDocument* document =
        NewDocument(QStringLiteral("property counter : 1\nset counter to 2\nset x to 0\nreturn counter * 2\n"));
    document->showWindows();
    document->setExpressions({QStringLiteral("counter * 2")});
    BreakAt(document, QStringLiteral("set x to 0"));
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    ASSERT_EQ(Shown(document), QStringList{QStringLiteral("counter * 2 => 4")});

    // The user picks the variable's row and edits its value, as Edit Value does.
    BrowserView* variables = document->variablesOutline().view();
    ASSERT_NE(variables, nullptr);
    CBrowserAbstractItem* row = nullptr;
    {
        SOSAThreadLocker scripting;
        for (CBrowserAbstractItem* child : variables->rootItem()->GetSubItems()) {
            TCLString name;
            if (child->GetName(name) && Q(name) == QLatin1String("counter"))
                row = child;
        }
    }
    ASSERT_NE(row, nullptr);
    variables->setCurrentIndex(variables->indexForItem(row));
    variables->doEditValue(nullptr);
    auto* field = qobject_cast<QLineEdit*>(variables->fieldEditor());
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("99"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
    EXPECT_EQ(Shown(document), QStringList{QStringLiteral("counter * 2 => 198")});
    document->resultPanes().expressionsView()->setCurrentIndex(document->resultPanes().expressionsView()->indexForItem(Rows(document)[0]));
    document->doRefreshExpression(nullptr);
    EXPECT_EQ(Shown(document), QStringList{QStringLiteral("counter * 2 => 198")});

    // The run goes on with it.
    document->editorModel()->setParagraphBP(Line(document, QStringLiteral("set x to 0")), 0);
    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    EXPECT_EQ(ShownResult(document), QStringLiteral("198"));
}

// The row of the variables pane named `name` under `parent` (the pane's root when null),
// its parent expanded in the outline first as the user does.
CBrowserAbstractItem* VariableRow(BrowserView* view, CBrowserAbstractItem* parent, const QString& name)
{
    if (!parent) {
        parent = view->rootItem();
    } else {
        view->expand(view->indexForItem(parent));
        if (!RunMainLoopUntil([&] { return parent->IsExpanded(); }))
            return nullptr;
    }
    SOSAThreadLocker scripting;
    for (CBrowserAbstractItem* child : parent->GetSubItems()) {
        TCLString childName;
        if (child->GetName(childName) && Q(childName) == name)
            return child;
        // A list's items have no name: "item 1" is what their title says.
        if (Q(child->GetTitle()) == name)
            return child;
    }
    return nullptr;
}

// "" is a value like any other while the script waits: a local holding it reaches the watch
// expressions, a watch whose value is "" shows "" (not a blank row), the local's viewer holds
// "", and properties edited to "" in the variables pane hold "" for the watches and the rest
// of the run.
TEST_F(ScriptResultTest, AnEmptyTextIsAValueForTheWatchesAndTheVariablesPane)
{
    ScriptDocument* document = NewDocument(QStringLiteral(
        "property counter : 1\nscript k\nend script\nset s to \"\"\nset x to 0\nreturn \"<\" & counter & s & k & \">\"\n"));
    document->showWindows();
    document->setExpressions({QStringLiteral("s & \"x\""), QStringLiteral("s"), QStringLiteral("\"\""),
                              QStringLiteral("\"<\" & counter"), QStringLiteral("\"<\" & k")});
    BreakAt(document, QStringLiteral("set x to 0"));
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    EXPECT_EQ(Shown(document).mid(0, 4), (QStringList{QStringLiteral("s & \"x\" => \"x\""), QStringLiteral("s => \"\""),
                                            QStringLiteral("\"\" => \"\""), QStringLiteral("\"<\" & counter => \"<1\"")}));

    // A double-click on the local's value opens its viewer, whose contents a script reads as "".
    BrowserView* variables = document->variablesOutline().view();
    ASSERT_NE(variables, nullptr);
    CBrowserAbstractItem* local = VariableRow(variables, nullptr, QStringLiteral("s"));
    ASSERT_NE(local, nullptr);
    const QModelIndex cell = variables->indexForItem(local, BrowserView::kValueColumn);
    variables->scrollTo(cell);
    QTest::mouseDClick(variables->viewport(), Qt::LeftButton, {}, variables->visualRect(cell).center());
    ValueViewer* viewer = local->GetViewer();
    ASSERT_NE(viewer, nullptr);
    const std::optional<CAEDesc> contents =
        WindowScripting::MonitorWindowProperty(viewer->window(), FOUR_CHAR_CODE("vwCn"));
    ASSERT_TRUE(contents.has_value());
    EXPECT_TRUE(contents->IsText()) << CarbonCore::FourCharCodeToBytes(contents->GetType());
    QString text = QStringLiteral("old");
    contents->GetString(text);
    EXPECT_EQ(text, QString());
    viewer->window()->close();

    // A property holding a number and one holding a script object, each edited to "" with Edit
    // Value as the user types it.
    for (const char* name : {"counter", "k"}) {
        SCOPED_TRACE(name);
        CBrowserAbstractItem* row = VariableRow(variables, nullptr, QString::fromLatin1(name));
        ASSERT_NE(row, nullptr);
        variables->setCurrentIndex(variables->indexForItem(row));
        variables->doEditValue(nullptr);
        auto* field = qobject_cast<QLineEdit*>(variables->fieldEditor());
        ASSERT_NE(field, nullptr);
        field->setText(QStringLiteral("\"\""));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
    }
    EXPECT_EQ(Shown(document).mid(3), (QStringList{QStringLiteral("\"<\" & counter => \"<\""),
                                                   QStringLiteral("\"<\" & k => \"<\"")}));

    document->editorModel()->setParagraphBP(Line(document, QStringLiteral("set x to 0")), 0);
    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    EXPECT_EQ(ShownResult(document), QStringLiteral("<>"));
}

// Copy Reference on a field of the paused script's record, then Paste into a script: the
// pasted text is what the clipboard shows, and it compiles and reads the same value.
TEST_F(ScriptResultTest, ACopiedReferenceToARecordFieldPastesAsTheSourceItShows)
{
    ScriptDocument* document = NewDocument(QStringLiteral(
        "set aRec to {|user field|:5, label:\"x\"}\nset aList to {{|user field|:7}}\nset x to 0\nreturn aRec\n"));
    document->showWindows();
    BreakAt(document, QStringLiteral("set x to 0"));
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    BrowserView* variables = document->variablesOutline().view();
    ASSERT_NE(variables, nullptr);

    const struct {
        QStringList path;
        const char* reference;
        const char* value;
    } cases[] = {
        {{QStringLiteral("aRec"), QStringLiteral("user field")}, "|user field| of aRec", "5"},
        {{QStringLiteral("aList"), QStringLiteral("item 1"), QStringLiteral("user field")},
         "|user field| of item 1 of aList", "7"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.reference);
        CBrowserAbstractItem* row = nullptr;
        for (const QString& step : test.path) {
            row = VariableRow(variables, row, step);
            ASSERT_NE(row, nullptr) << step.toStdString();
        }
        // The row is titled as the source writes the field.
        EXPECT_EQ(Q(row->GetTitle()), QStringLiteral("|user field|"));
        variables->setCurrentIndex(variables->indexForItem(row));
        variables->doCopyReference(nullptr);
        EXPECT_EQ(AppKit::Pasteboard::general()->stringForType(AppKit::StringPboardType),
                  QString::fromLatin1(test.reference));

        ScriptDocument* target = NewDocument(QStringLiteral("set aRec to {|user field|:5, label:\"x\"}\n"
                                                             "set aList to {{|user field|:7}}\nreturn "));
        target->showWindows();
        TLOSAScriptTextView* text = target->sourceView();
        ASSERT_NE(text, nullptr);
        const int end = int(target->sourceString().size());
        target->setSelectedRange(end, end);
        text->paste();
        EXPECT_TRUE(target->sourceString().endsWith(QString::fromLatin1(test.reference)))
            << target->sourceString().toStdString();
        ASSERT_TRUE(RunToEnd(target));
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
        EXPECT_EQ(ShownResult(target), QString::fromLatin1(test.value));
    }
}

// --- Evaluation in the script's context ------------------------------------------------------------------

CAEDesc Text(const char* text)
{
    CAEDesc desc;
    desc.SetString(QString::fromUtf8(text));
    return desc;
}

// A run paused while the drawer stays closed: an expression evaluated in the paused handler
// still sees the properties of the script object it runs in, and the drawer opened from the
// toolbar shows the stack with the paused frame chosen.
TEST_F(ScriptResultTest, APauseWithTheDrawerClosedEvaluatesInTheFrameAndOpensOnTheFrame)
{
    KeepDrawerClosed();
    ScriptDocument* document = NewDocument(QStringLiteral(
        "script Counter\n\tproperty total : 5\n\ton bump(step)\n\t\tset total to total + step\n\t\treturn total\n"
        "\tend bump\nend script\nset x to Counter's bump(2)\nreturn x\n"));
    document->showWindows();
    document->setExpressions({QStringLiteral("total * 10 + step")});
    BreakAt(document, QStringLiteral("return total"));
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    ASSERT_FALSE(document->resultDrawerVisible());
    EXPECT_EQ(Pane<QWidget>(document, "stack"), nullptr) << "the closed drawer made its panes with the window";

    CAEDesc value;
    document->evaluate(Text("total * 10 + step"), FOUR_CHAR_CODE("long"), false, value, QStringLiteral("test"), 0);
    EXPECT_EQ(value.GetLong(), 72);

    ClickToggleResult(document);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->resultDrawerPart().resultDrawer()->isVisible(); }));
    auto* stack = Pane<QListView>(document, "stack");
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->model()->rowCount(), 2);
    EXPECT_EQ(stack->currentIndex().row(), 1);
    EXPECT_EQ(document->run().stack().currentFrame(), document->run().stack().frames().back().get());
    EXPECT_EQ(Shown(document), QStringList{QStringLiteral("total * 10 + step => 72")});
    // Choosing the outer frame from the stack still moves the document to it.
    stack->setCurrentIndex(stack->model()->index(0, 0));
    EXPECT_EQ(document->run().stack().currentFrame(), document->run().stack().frames().front().get());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

TEST_F(ScriptResultTest, EvaluateGivesTextOrACoercedValueAndThrowsFailures)
{
    ScriptDocument* document = NewDocument(QStringLiteral("property x : 5\nproperty label : \"abc\"\n"), false);
    ASSERT_TRUE(document->ensureCompiled(true, false));
    struct Case {
        const char* expression;
        DescType type;
        const char* text;  // display text, or the coerced value as text
    };
    const Case cases[] = {
        {"x + 1", FOUR_CHAR_CODE("utxt"), "6"},
        {"label & \"d\"", FOUR_CHAR_CODE("utxt"), "\"abcd\""},
        {"label & \"d\"", FOUR_CHAR_CODE("TEXT"), "\"abcd\""},
        {"x * 2", FOUR_CHAR_CODE("long"), "10"},
        {"\"12\"", FOUR_CHAR_CODE("long"), "12"},
    };
    for (const Case& c : cases) {
        CAEDesc result;
        CAEDesc source = Text(c.expression);
        try {
            document->evaluate(source, c.type, false, result, QStringLiteral("test"), 0);
        } catch (long status) {
            ADD_FAILURE() << c.expression << " failed with " << status;
            continue;
        }
        EXPECT_EQ(result.GetType(), c.type) << c.expression;
        QString text;
        if (c.type == FOUR_CHAR_CODE("long"))
            text = QString::number(result.GetLong());
        else
            result.GetString(text);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.expression;
    }
    // '****' keeps the value's own type.
    CAEDesc list;
    CAEDesc source = Text("{x, label}");
    document->evaluate(source, typeWildCard, true, list, QStringLiteral("test"), 0);
    EXPECT_EQ(list.GetType(), typeAEList);
    EXPECT_EQ(list.CountItems(), 2);

    for (const char* failing : {"1 +", "missingName", "1 / 0", "error number 42"}) {
        CAEDesc result = Text("kept");
        CAEDesc failingSource = Text(failing);
        EXPECT_THROW(document->evaluate(failingSource, FOUR_CHAR_CODE("utxt"), false, result, QStringLiteral("t"), 0),
                     long)
            << failing;
        QString text;
        result.GetString(text);
        EXPECT_EQ(text, QStringLiteral("kept")) << "a failure leaves the result alone: " << failing;
    }
}

// The progress panel's Stop ends an evaluation that would never end by itself.
TEST_F(ScriptResultTest, TheProgressPanelsStopEndsARunawayEvaluation)
{
    ScriptDocument* document = NewDocument(QStringLiteral("property x : 5\n"), false);
    ASSERT_TRUE(document->ensureCompiled(true, false));
    // A clock that runs a second ahead at every reading puts the panel on screen at once.
    QDateTime now = QDateTime::currentDateTimeUtc();
    SetProgressClock([&now] { return now = now.addSecs(1); });
    ProgressController* panel = ProgressController::sharedProgress();
    QMetaObject::invokeMethod(panel->interruptButton(), [panel] { panel->interruptButton()->click(); },
                              Qt::QueuedConnection);
    CAEDesc result;
    CAEDesc source = Text("repeat\nend repeat");
    long status = 0;
    try {
        document->evaluate(source, FOUR_CHAR_CODE("utxt"), false, result, QStringLiteral("loop"), 0);
    } catch (long error) {
        status = error;
    }
    SetProgressClock({});
    panel->clearInterrupted();
    // The run failed as a script error whose number is the user's cancel.
    EXPECT_EQ(status, errOSAScriptError);
    CAEDesc number;
    ASSERT_EQ(OSAScriptError(document->scriptModel()->component().GetComponent(), kOSAErrorNumber, typeSInt32, &number),
              noErr);
    EXPECT_EQ(number.GetLong(), userCanceledErr);
    EXPECT_FALSE(panel->isVisible());

    // The same text as a watch expression: the row keeps its text and the pane goes on.
    document->makeWindowControllers();
    document->windowControllers().value(0)->window();
    document->setExpressions({QStringLiteral("repeat\nend repeat"), QStringLiteral("x")});
    SetProgressClock([&now] { return now = now.addSecs(1); });
    QMetaObject::invokeMethod(panel->interruptButton(), [panel] { panel->interruptButton()->click(); },
                              Qt::QueuedConnection);
    document->_updateExpressions();
    SetProgressClock({});
    panel->clearInterrupted();
    ASSERT_EQ(Rows(document).size(), 2u);
    EXPECT_EQ(Q(Rows(document)[0]->GetExpression()), QStringLiteral("repeat\nend repeat"));
    document->resultPanes().expressionsView()->removeExpression(Rows(document)[0]);
    document->_updateExpressions();
    EXPECT_EQ(Shown(document), QStringList{QStringLiteral("x => 5")});
}

}  // namespace


// --- Expression tooltips -----------------------------------------------------------------------------------

namespace {

// The range of the n-th occurrence (from 0) of `text` in the document's source.
AppKit::TextRange Occurrence(ScriptDocumentBase* document, const QString& text, int n = 0)
{
    qsizetype at = -1;
    for (int i = 0; i <= n; ++i)
        at = document->sourceString().indexOf(text, at + 1);
    EXPECT_GE(at, 0) << text.toStdString();
    return AppKit::TextRange{std::max<qsizetype>(at, 0), text.size()};
}

// The point of the view's widget over a character.
QPointF PointOver(XTLOSAScriptTextView* view, qsizetype offset)
{
    // A little left of the glyph's middle, which is where the next offset begins.
    const QRectF area = view->contentToViewport(view->rangeArea(AppKit::TextRange{offset, 1}));
    return QPointF(area.left() + area.width() * 0.3, area.center().y()) + QPointF(view->viewport()->pos());
}

}  // namespace

TEST_F(ScriptResultTest, TooltipsShowTheValuesOfThePausedScript)
{
    ScriptDocument* document = NewDocument(QStringLiteral(
        "on twice(n)\n\treturn n * 2\nend twice\n"
        "set x to 42\nset s to \"%1\"\nset counter to 0\n"
        "set b to (twice(x)) + x\n"
        "-- x in a comment\nreturn b\n").arg(QString(998, QLatin1Char('a'))));
    document->showWindows();
    BreakAt(document, QStringLiteral("set b to"));
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    auto* view = dynamic_cast<XTLOSAScriptTextView*>(document->editorView()->currentTextView());
    ASSERT_NE(view, nullptr);
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    defaults.setBool(QStringLiteral("PrefEditorExpressionToolTips"), true);
    defaults.setBool(QStringLiteral("PrefEditorExpressionToolTipEdit"), true);
    view->setSelectedRange({0, 0});

    // Resting the mouse: the word, a bracketed group, a name not set yet, a long value.
    struct Case {
        const char* name;
        QString text;
        int occurrence;
        int offsetInText;
        QString expected;  // null: no tooltip; ending in "…": the start of the answer
    };
    const QString longValue = QLatin1Char('"') + QString(239, QLatin1Char('a')) + QStringLiteral("...")
        + QString(239, QLatin1Char('a')) + QLatin1Char('"');
    const std::vector<Case> cases = {
        {"a local", QStringLiteral("+ x"), 0, 2, QStringLiteral("x = 42")},
        {"a parenthesis", QStringLiteral("(x)"), 0, 0, QStringLiteral("(x) = 42")},
        {"just after a parenthesis", QStringLiteral("(x)"), 0, 1, QStringLiteral("(x) = 42")},
        {"a closing parenthesis", QStringLiteral("(x)"), 0, 2, QStringLiteral("(x) = 42")},
        {"a name not set yet", QStringLiteral("return b"), 0, 7, QStringLiteral("b: …")},
        {"a long value", QStringLiteral("set s"), 0, 4, QStringLiteral("s = ") + longValue},
        {"a handler call never runs under the mouse", QStringLiteral("(twice"), 0, 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype at = Occurrence(document, c.text, c.occurrence).location + c.offsetInText;
        const QString answer = view->stringForToolTip(PointOver(view, at));
        if (c.expected.isNull())
            EXPECT_TRUE(answer.isNull()) << answer.toStdString();
        else if (c.expected.endsWith(QChar(0x2026)))
            EXPECT_TRUE(answer.startsWith(c.expected.chopped(1)) && answer.size() > c.expected.size())
                << answer.toStdString();
        else
            EXPECT_EQ(answer, c.expected);
    }

    // A selection is evaluated as it stands, a call included; one in a comment is not.
    view->setSelectedRange(Occurrence(document, QStringLiteral("twice(x)")));
    EXPECT_EQ(view->stringForToolTip(PointOver(view, view->selectedRange().location + 1)), QStringLiteral("twice(x) = 84"));
    view->setSelectedRange(Occurrence(document, QStringLiteral("x in a comment")));
    EXPECT_TRUE(view->stringForToolTip(PointOver(view, view->selectedRange().location + 1)).isNull());
    view->setSelectedRange({0, 0});

    // Stopped: only with tooltips allowed while editing.
    const qsizetype onX = Occurrence(document, QStringLiteral("+ x")).location + 2;
    document->doStop(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    ASSERT_TRUE(document->isCompiled());
    EXPECT_TRUE(view->stringForToolTip(PointOver(view, onX)).startsWith(QStringLiteral("x"))) << "a value or an error";
    defaults.setBool(QStringLiteral("PrefEditorExpressionToolTipEdit"), false);
    EXPECT_TRUE(view->stringForToolTip(PointOver(view, onX)).isNull());
    defaults.setBool(QStringLiteral("PrefEditorExpressionToolTipEdit"), true);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

// --- Completion ---------------------------------------------------------------------------------------------

TEST_F(ScriptResultTest, CompletionOffersTheTellBlocksApplicationTheLanguageAndTheScriptsNames)
{
    dictionarytest::TextPadProcess textPad;
    textPad.Start();
    const QString scratch = QString::fromLocal8Bit(qgetenv("HOME")) + QStringLiteral("/completion-touched");
    QFile::remove(scratch);
    ScriptDocument* document = NewDocument(QStringLiteral(
        "on paraphrase(t)\n\treturn t\nend paraphrase\n"
        "tell application \"TextPad\"\n\tget para\n\tget lin\nend tell\n"
        "get para\nget lin\n"
        "tell application (do shell script \"touch '%1'; echo TextPad\")\n\tget lin\nend tell\n").arg(scratch));
    document->showWindows();
    auto* view = dynamic_cast<XTLOSAScriptTextView*>(document->editorView()->currentTextView());
    ASSERT_NE(view, nullptr);
    auto complete = [&](const QString& partial, int occurrence) {
        const AppKit::TextRange range = Occurrence(document, QStringLiteral("get ") + partial, occurrence);
        const AppKit::TextRange word{range.location + 4, partial.size()};
        view->setSelectedRange({word.end(), 0});
        EXPECT_EQ(view->rangeForUserCompletion(), word);
        return document->editorModel()->completionsForPartialWordRange(
            view, NSRange{long(word.location), long(word.length)});
    };

    // The language's terms and the script's handler, each once, sorted without regard to case.
    const QStringList inTell = complete(QStringLiteral("para"), 0);
    EXPECT_EQ(inTell, (QStringList{QStringLiteral("paragraph"), QStringLiteral("paraphrase")}));
    EXPECT_EQ(complete(QStringLiteral("para"), 1), inTell);
    // Inside TextPad's tell block its terms; outside any tell block no application terms.
    EXPECT_TRUE(complete(QStringLiteral("lin"), 0).contains(QStringLiteral("line ending")));
    EXPECT_FALSE(complete(QStringLiteral("lin"), 1).contains(QStringLiteral("line ending")));
    // A tell block whose target would run a command: nothing runs.
    complete(QStringLiteral("lin"), 2);
    EXPECT_FALSE(QFile::exists(scratch));
    // An empty partial word offers nothing.
    EXPECT_TRUE(document->editorModel()->completionsForPartialWordRange(view, NSRange{5, 0}).isEmpty());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

// Escape at a partial word lists every handler it begins, also one that follows another handler
// on the very next line.
TEST_F(ScriptResultTest, EscapeListsEveryHandlerThePartialWordBegins)
{
    ScriptDocument* document = NewDocument(QStringLiteral("on fooBar()\nend fooBar\non fooBaz()\nend fooBaz\nfoo"));
    document->showWindows();
    auto* view = dynamic_cast<XTLOSAScriptTextView*>(document->editorView()->currentTextView());
    ASSERT_NE(view, nullptr);
    view->setSelectedRange({view->length(), 0});
    QTest::keyClick(view, Qt::Key_Escape);
    auto* completer = view->findChild<QCompleter*>(QStringLiteral("TLOSAScriptCompleter"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(completer, nullptr);
    QStringList listed;
    for (int row = 0; row < completer->completionModel()->rowCount(); ++row)
        listed << completer->completionModel()->index(row, 0).data().toString();
    EXPECT_TRUE(listed.contains(QStringLiteral("fooBar"))) << listed.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("fooBaz"))) << listed.join(QLatin1Char(' ')).toStdString();
    completer->popup()->hide();
}

// --- The tooltip in the window ----------------------------------------------------------------------------

namespace {

// Real timers; the mouse where the test rests it (the window system's pointer is not moved).
class RestingMouse : public TLOSATooltip::Environment {
public:
    int schedule(double seconds, bool repeating, std::function<void()> fire) override
    {
        auto* timer = new QTimer;
        timer->setSingleShot(!repeating);
        timer->start(int(seconds * 1000));
        const int id = ++lastID;
        timers[id] = timer;
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, repeating, fire] {
            if (!repeating)
                cancel(id);
            fire();
        });
        return id;
    }
    void cancel(int id) override
    {
        if (auto it = timers.find(id); it != timers.end()) {
            it->second->deleteLater();
            timers.erase(it);
        }
    }
    QPoint mouseLocation() const override { return mouse; }
    bool applicationIsActive() const override { return true; }
    ~RestingMouse() override
    {
        for (auto& [id, timer] : timers)
            delete timer;
    }

    QPoint mouse;
    std::map<int, QTimer*> timers;
    int lastID = 0;
};

}  // namespace

TEST_F(ScriptResultTest, RestingTheMouseOnAVariableOfThePausedScriptShowsItsValue)
{
    ScriptDocument* document = NewDocument(QStringLiteral("set x to 42\nset y to x + 1\nreturn y\n"));
    document->showWindows();
    BreakAt(document, QStringLiteral("set y to"));
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    auto* view = dynamic_cast<XTLOSAScriptTextView*>(document->editorView()->currentTextView());
    ASSERT_NE(view, nullptr);
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    defaults.setBool(QStringLiteral("PrefEditorExpressionToolTips"), true);
    defaults.setDouble(QStringLiteral("PrefEditorExpressionToolTipDelay"), 0.2);
    auto environment = std::make_unique<RestingMouse>();
    RestingMouse* mouse = environment.get();
    TLOSATooltip* tooltip = TLOSATooltip::instance();
    tooltip->setEnvironment(std::move(environment));

    // The mouse comes to rest on the x of "x + 1".
    const qsizetype onX = Occurrence(document, QStringLiteral("x + 1")).location;
    const QPointF point = PointOver(view, onX);
    mouse->mouse = view->mapToGlobal(point.toPoint());
    const QPointF inViewport = point - QPointF(view->viewport()->pos());
    QMouseEvent move(QEvent::MouseMove, inViewport, view->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    ASSERT_TRUE(RunMainLoopUntil([&] { return tooltip->state() == TLOSATooltip::State::Shown; }));
    EXPECT_EQ(tooltip->tooltipText(), QStringLiteral("x = 42"));
    EXPECT_EQ(tooltip->tooltipView(), view);
    // The window sits under the word.
    const QRect word = view->contentToViewport(view->rangeArea(AppKit::TextRange{onX, 1}))
                           .toAlignedRect()
                           .translated(view->viewport()->pos());
    EXPECT_GE(tooltip->tooltipWindow()->geometry().top(), view->mapToGlobal(word.bottomLeft()).y());

    if (const char* folder = std::getenv("TRACELEAF_SCREENSHOTS")) {
        // The tooltip over the paused script, and the find panel beside the window.
        QVXFindEngine* engine = QVXFindEngine::sharedFindEngine();
        engine->saveFindString(QStringLiteral("x"));
        engine->doFind(nullptr);
        QWidget* window = view->window();
        window->resize(900, 520);
        window->move(20, 20);
        if (engine->panel())
            engine->panel()->move(20, window->frameGeometry().bottom() + 20);
        QTest::qWait(300);
        tooltip->refreshTooltip();
        QTest::qWait(300);
        QDir().mkpath(QString::fromUtf8(folder));
        QScreen* screen = window->screen();
        ASSERT_NE(screen, nullptr);
        screen->grabWindow(0).save(QString::fromUtf8(folder) + QStringLiteral("/tooltip-and-find-panel.png"));
    }

    // The mouse leaving fades it out.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    EXPECT_EQ(tooltip->state(), TLOSATooltip::State::Fading);
    EXPECT_TRUE(RunMainLoopUntil([&] { return tooltip->state() == TLOSATooltip::State::Idle; }));
    tooltip->setEnvironment(nullptr);
}

// A viewer on a paused script's list takes an edit as the variables pane does: a value typed
// into one of its items with the keys is the script's from then on, and the pane and the watch
// expressions show it; an edit in the pane shows in the open viewer.
TEST_F(ScriptResultTest, AnEditInAViewerReachesTheScriptAndTheViewerFollowsThePane)
{
    ScriptDocument* document = NewDocument(QStringLiteral("property s : {1, 2}\nset x to 0\nreturn (item 1 of s) * 1000 + (item 2 of s)\n"));
    const auto Watched = [](int first, int second) {
        return QStringList{QStringLiteral("item 1 of s => %1").arg(first), QStringLiteral("item 2 of s => %1").arg(second)};
    };
    document->showWindows();
    document->setExpressions({QStringLiteral("item 1 of s"), QStringLiteral("item 2 of s")});
    BreakAt(document, QStringLiteral("set x to 0"));
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    ASSERT_EQ(Shown(document), Watched(1, 2));
    BrowserView* variables = document->variablesOutline().view();
    ASSERT_NE(variables, nullptr);
    CBrowserAbstractItem* list = VariableRow(variables, nullptr, QStringLiteral("s"));
    ASSERT_NE(list, nullptr);

    // A double-click on the value opens the viewer.
    const QModelIndex cell = variables->indexForItem(list, BrowserView::kValueColumn);
    ASSERT_TRUE(cell.isValid());
    variables->scrollTo(cell);
    QTest::mouseDClick(variables->viewport(), Qt::LeftButton, {}, variables->visualRect(cell).center());
    ValueViewer* viewer = list->GetViewer();
    ASSERT_NE(viewer, nullptr);
    BrowserView* shown = viewer->valueView()->browserView();
    ASSERT_NE(shown, nullptr);

    // Return on a row opens its value for editing; the typed text replaces it.
    auto edit = [&](BrowserView* outline, CBrowserAbstractItem* row, const char* text) {
        ASSERT_NE(row, nullptr);
        outline->setCurrentIndex(outline->indexForItem(row));
        QTest::keyClick(outline, Qt::Key_Return);
        auto* field = qobject_cast<QLineEdit*>(outline->fieldEditor());
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, QString::fromLatin1(text));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(outline->fieldEditor(), nullptr);
    };
    auto valueOf = [](CBrowserAbstractItem* row) {
        SOSAThreadLocker scripting;
        return row ? Q(row->GetValueText(false)) : QStringLiteral("<no row>");
    };

    edit(shown, VariableRow(shown, nullptr, QStringLiteral("item 2")), "99");
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
    EXPECT_EQ(Shown(document), Watched(1, 99));
    EXPECT_EQ(valueOf(VariableRow(variables, list, QStringLiteral("item 2"))), QStringLiteral("99"));
    EXPECT_EQ(valueOf(VariableRow(shown, nullptr, QStringLiteral("item 2"))), QStringLiteral("99"));

    edit(variables, VariableRow(variables, list, QStringLiteral("item 1")), "7");
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
    EXPECT_EQ(list->GetViewer(), viewer);
    EXPECT_EQ(valueOf(VariableRow(shown, nullptr, QStringLiteral("item 1"))), QStringLiteral("7"));
    EXPECT_EQ(Shown(document), Watched(7, 99));

    // The run goes on with what both edits left.
    document->editorModel()->setParagraphBP(Line(document, QStringLiteral("set x to 0")), 0);
    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    EXPECT_EQ(ShownResult(document), QStringLiteral("7099"));
}

// What an application the script talks to answers reads in that application's terms wherever
// the window shows it: a watch expression and the variables pane while the script is paused,
// and the result pane in its source form, chosen with its Source button.
TEST_F(ScriptResultTest, ValuesReadInTheTermsOfTheApplicationsTheScriptTalksTo)
{
    dictionarytest::TextPadProcess textPad;
    textPad.Start();
    ScriptDocument* document = NewDocument(QStringLiteral(
        "tell application \"TextPad\"\n\tmake new document with properties {name:\"N\"}\n"
        "\tset lineEnding to line ending of document 1\n"
        "\tset shown to {lineEnding, {line ending:lineEnding, text:\"t\"}}\nend tell\nreturn shown\n"));
    document->showWindows();
    document->setExpressions({QStringLiteral("lineEnding")});
    BreakAt(document, QStringLiteral("return shown"));
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    EXPECT_EQ(Shown(document), QStringList{QStringLiteral("lineEnding => unix line endings")});
    CBrowserAbstractItem* row = VariableRow(document->variablesOutline().view(), nullptr, QStringLiteral("lineEnding"));
    ASSERT_NE(row, nullptr);
    {
        SOSAThreadLocker scripting;
        EXPECT_EQ(Q(row->GetValueText(false)), QStringLiteral("unix line endings"));
    }

    document->editorModel()->setParagraphBP(Line(document, QStringLiteral("return shown")), 0);
    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    ResultView* view = document->resultPanes().resultView();
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->modeButton(ValueView::kSourceView), Qt::LeftButton);
    ASSERT_EQ(view->desiredView(), ValueView::kSourceView);
    // Pretty printed: one item a line.
    QString source = ShownResult(document);
    source.remove(QRegularExpression(QStringLiteral("[\\t\\r\\n\\x{2029}]")));
    EXPECT_EQ(source, QStringLiteral("{unix line endings, {line ending:unix line endings, text:\"t\"}}"));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

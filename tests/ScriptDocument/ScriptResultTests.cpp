// The result pane, the result's viewer window and the watch expressions of a script window,
// and evaluation in a script's context, through the real AppleScript component and the real
// debugging component: runs, pauses at breakpoints, frames chosen in the stack table.

#include "Application/MainController.h"
#include "support/ComponentBundles.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/StackFrame.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "BrowserView.h"
#include "CResultBrowserItem.h"
#include "ExpressionItem.h"
#include "ExpressionsView.h"
#include "ResultView.h"
#include "ValueViewer.h"

#include "languages/ApplicationModel.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"
#include "services/ProgressClock.h"
#include "services/ProgressController.h"

#include "../dictionary/TextPadProcess.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "CarbonCore/FourCharCode.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"

#include <QAbstractButton>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using dictionarytest::RunMainLoopUntil;

namespace {

void InstallComponents()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    testsupport::InstallComponentBundles();
    gApplicationModel.ScanOSAComponents();
}

QString Q(const TCLString& text)
{
    return QString::fromStdU16String(text);
}

class ScriptResultTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Foundation::SetMainThread();
        InstallComponents();
        if (!AppKit::Application::shared())
            new AppKit::Application;
        if (!gMainController)
            new MainController;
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
        for (auto& document : documents)
            if (document) {
                if (!document->isStopped()) {
                    document->doStop(nullptr);
                    RunMainLoopUntil([&] { return !document || document->isStopped(); });
                }
                delete document.data();
            }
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
        if (ExpressionsView* view = document->expressionsView())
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
    static QString ShownResult(ScriptDocumentBase* document)
    {
        ResultView* view = document->resultView();
        return view ? view->displayedText() : QStringLiteral("<no pane>");
    }

    QList<QPointer<ScriptDocumentBase>> documents;
    QStringList alerts;
};

// --- The result pane -------------------------------------------------------------------------------------

TEST_F(ScriptResultTest, ThePaneShowsTheEnginesResultAndNeverAValueItLetGo)
{
    ScriptDocument* document = NewDocument(QStringLiteral("return {1, 2, \"three\"}"));
    ResultView* pane = document->resultView();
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
    EXPECT_EQ(document->resultView()->OSAIDValue().GetOSAID(), model->result().GetOSAID());

    document->doStepOver(nullptr);
    ASSERT_TRUE(WaitForPauseOrEnd(document));
    ASSERT_EQ(document->state(), kStatePaused);
    EXPECT_EQ(model->previousResultText(), QStringLiteral("40"));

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
    ASSERT_NE(document->resultItem(), nullptr);
    ValueViewer* viewer = document->resultItem()->GetViewer();
    ASSERT_NE(viewer, nullptr);
    document->doShowResultInViewer(nullptr);
    EXPECT_EQ(document->resultItem()->GetViewer(), viewer) << "asking again brings the same window forward";
    EXPECT_EQ(viewer->window()->windowTitle(), document->displayName() + QStringLiteral(": the result"));

    viewer->valueView()->setColumnWidth(BrowserView::kNameColumn, 173);
    const QVariantMap live = document->windowStateDictionary().value(QStringLiteral("resultInViewerState")).toMap();
    EXPECT_EQ(live, viewer->saveState()) << "the open window's own state is saved";

    viewer->closeWindow(nullptr);
    QCoreApplication::processEvents();
    ASSERT_NE(document->resultItem(), nullptr);
    EXPECT_EQ(document->resultItem()->GetViewer(), nullptr);
    // The next result finds no window open on the row: the row goes.
    ASSERT_TRUE(RunToEnd(document));
    EXPECT_EQ(document->resultItem(), nullptr);

    // The state kept at closing comes back, in this document and in one read from the stored
    // window state, which also carries the panes' own settings.
    document->expressionsView()->setColumnWidth(BrowserView::kNameColumn, 211);
    document->resultView()->setDesiredView(ValueView::kSourceView);
    const QByteArray stored = document->windowState();
    document->doShowResultInViewer(nullptr);
    ASSERT_NE(document->resultItem(), nullptr);
    ASSERT_NE(document->resultItem()->GetViewer(), nullptr);
    EXPECT_EQ(document->resultItem()->GetViewer()->valueView()->columnWidth(BrowserView::kNameColumn), 173);
    document->resultItem()->GetViewer()->closeWindow(nullptr);

    ScriptDocument* reopened = NewDocument(QStringLiteral("return \"again\""), false);
    ASSERT_TRUE(reopened->setWindowState(stored, false));
    reopened->makeWindowControllers();
    reopened->windowControllers().value(0)->window();
    EXPECT_EQ(reopened->expressionsView()->columnWidth(BrowserView::kNameColumn), 211);
    EXPECT_EQ(reopened->resultView()->desiredView(), ValueView::kSourceView);
    ASSERT_TRUE(RunToEnd(reopened));
    reopened->doShowResultInViewer(nullptr);
    ASSERT_NE(reopened->resultItem(), nullptr);
    ASSERT_NE(reopened->resultItem()->GetViewer(), nullptr);
    EXPECT_EQ(reopened->resultItem()->GetViewer()->valueView()->columnWidth(BrowserView::kNameColumn), 173);
    reopened->resultItem()->GetViewer()->closeWindow(nullptr);

    // Only a stopped or paused document opens it.
    document->setSourceString(QStringLiteral("repeat\nend repeat"));
    document->doExecute(nullptr);
    ASSERT_EQ(document->state(), kStateRunning);
    document->doShowResultInViewer(nullptr);
    EXPECT_EQ(document->resultItem(), nullptr);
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
    ASSERT_NE(document->expressionsView(), nullptr);
    document->getExpressions(texts);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("x * 2"), QStringLiteral("1 +")}));
    EXPECT_TRUE(document->hasExpressions());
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
    QListView* stack = document->stackView();
    ASSERT_EQ(stack->model()->rowCount(), 2);
    ASSERT_EQ(stack->currentIndex().row(), 1);

    QStringList shown = Shown(document);
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0], QStringLiteral("n * 3 => 60"));
    EXPECT_EQ(shown[2], QStringLiteral("greeting & \"!\" => \"Hello!\""));
    EXPECT_TRUE(shown[3].startsWith(QStringLiteral("missingName => error: "))) << shown[3].toStdString();

    // The outer frame: its locals, not the handler's.
    stack->setCurrentIndex(stack->model()->index(0, 0));
    ASSERT_EQ(document->currentStackFrame(), document->stack().front().get());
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

    // A new expression is an empty row being edited; the document is edited.
    add->click();
    ASSERT_EQ(Rows(document).size(), 1u);
    EXPECT_TRUE(document->isDocumentEdited());
    ExpressionsView* view = document->expressionsView();
    ASSERT_TRUE(RunMainLoopUntil([&] { return view->fieldEditor() != nullptr; }));
    view->abortEditing();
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

    document->doDeleteAllExpressions(nullptr);
    EXPECT_TRUE(Rows(document).empty());
    EXPECT_FALSE(document->hasExpressions());
}

// --- Evaluation in the script's context ------------------------------------------------------------------

CAEDesc Text(const char* text)
{
    CAEDesc desc;
    desc.SetString(QString::fromUtf8(text));
    return desc;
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
    document->expressionsView()->removeExpression(Rows(document)[0]);
    document->_updateExpressions();
    EXPECT_EQ(Shown(document), QStringList{QStringLiteral("x => 5")});
}

}  // namespace


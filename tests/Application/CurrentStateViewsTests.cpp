// What the windows show follows what just happened, as the user sees it from the menu bar:
// Edit ▸ Undo names the step Ctrl+Z takes back in the key window (a text command, Replace All,
// a project window's group), a Save As through the save panel retitles the event log's tab and
// the value viewers, Revert to Saved leaves the busy indicator off, and Export Run-Only opens
// where the last export went.
#include "ShellFixture.h"
#include "support/MenuBarItem.h"

#include "Application/ProjectWindow.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptExporter.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/ScriptResultPanes.h"
#include "CResultBrowserItem.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"
#include "monitors/EventLogViewer.h"
#include "QVXProjectEditor/QVXProjectView.h"
#include "QVXTextEditor/QVXFindEngine.h"
#include "ValueViewer.h"
#include "CBrowserAbstractItem.h"
#include "Views/QVXExcelTabView/QVXExcelTabsView.h"

#include "AppKit/Application.h"
#include "AppKit/DocumentController.h"
#include "AppKit/MainMenu.h"
#include "AppKit/WindowController.h"
#include "support/ProgramObjects.h"
#include "support/ScratchFolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace currentviews {

using shelltest::Shell;

QString MenuTitle(QWidget* window, const char* action)
{
    AppKit::MenuItem* item = testsupport::MenuBarItemWithAction(window, QString::fromLatin1(action));
    return item ? item->title() : QStringLiteral("<no item>");
}

// Chooses the menu bar's item for `action` in `window`, as a click on it does.
void Choose(QWidget* window, const char* action)
{
    AppKit::MenuItem* item = testsupport::MenuBarItemWithAction(window, QString::fromLatin1(action));
    ASSERT_NE(item, nullptr) << action;
    ASSERT_TRUE(item->isEnabled()) << action;
    item->trigger();
}

void Activate(QWidget* window)
{
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

QFileDialog* ShownPanel(QWidget* window)
{
    QFileDialog* panel = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        panel = window->findChild<QFileDialog*>();
        return panel && panel->isVisible();
    }));
    return panel;
}

struct ScriptWindow {
    ScriptDocumentBase* document = nullptr;
    QMainWindow* window = nullptr;
    TLOSAScriptTextView* text = nullptr;
};

ScriptWindow NewScript(Shell& shell, const QString& source)
{
    ScriptWindow made;
    made.document = qobject_cast<ScriptDocumentBase*>(shell.documents()->openUntitledDocumentAndDisplay(true, nullptr));
    if (!made.document)
        return made;
    made.document->setSourceString(source);
    made.window = qobject_cast<QMainWindow*>(made.document->windowControllers().value(0)->window());
    made.text = made.document->editorView()->currentTextView();
    return made;
}

}  // namespace currentviews

using namespace currentviews;

// The Undo item names the key window's step: a text command's, Replace All's (made by the
// script's model in one edit), nothing for typing; with a project window in front, its group.
TEST(CurrentStateViews, TheUndoItemNamesTheStepCtrlZTakesBackInTheKeyWindow)
{
    testsupport::InstallAndScanComponents();
    Shell shell;
    ScriptWindow script = NewScript(shell, QStringLiteral("set x to 1\n\treturn x"));
    ASSERT_NE(script.text, nullptr);
    Activate(script.window);
    script.text->setFocus();
    EXPECT_EQ(MenuTitle(script.window, "undo:"), QStringLiteral("Undo"));

    script.text->setSelectedRange({0, script.text->length()});
    Choose(script.window, "doDetab:");
    ASSERT_FALSE(script.text->string().contains(QLatin1Char('\t')));
    EXPECT_EQ(MenuTitle(script.window, "undo:"), QStringLiteral("Undo Detab"));

    // Typing is a step without a name; taking it back leaves Detab's on top again.
    script.text->setSelectedRange({0, 0});
    QTest::keyClicks(script.text, QStringLiteral("-- "));
    EXPECT_EQ(MenuTitle(script.window, "undo:"), QStringLiteral("Undo"));
    QTest::keyClick(script.window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MenuTitle(script.window, "undo:"), QStringLiteral("Undo Detab"));
    EXPECT_EQ(MenuTitle(script.window, "redo:"), QStringLiteral("Redo"));

    QVXFindEngine::sharedFindEngine()->saveFindString(QStringLiteral("x"));
    QVXFindEngine::sharedFindEngine()->setReplaceString(QStringLiteral("y"));
    Choose(script.window, "doReplaceAll:");
    ASSERT_EQ(script.text->string(), QStringLiteral("set y to 1\n    return y"));
    EXPECT_EQ(MenuTitle(script.window, "undo:"), QStringLiteral("Undo Replace All"));
    QTest::keyClick(script.window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(script.text->string(), QStringLiteral("set x to 1\n    return x"));
    EXPECT_EQ(MenuTitle(script.window, "undo:"), QStringLiteral("Undo Detab"));
    EXPECT_EQ(MenuTitle(script.window, "redo:"), QStringLiteral("Redo Replace All"));

    // A project window in front names its own step, and the script window its own again.
    ProjectWindow* project = ProjectWindow::newProject();
    ASSERT_NE(project, nullptr);
    Activate(project);
    project->projectView()->doNewGroup();
    EXPECT_EQ(MenuTitle(project, "undo:"), QStringLiteral("Undo New Group"));
    Activate(script.window);
    script.text->setFocus();
    EXPECT_EQ(MenuTitle(script.window, "undo:"), QStringLiteral("Undo Detab"));
    shell.answerAlerts({1002, 1002});  // Don't Save
    shell.closeEverything();
}

// Save As through the save panel: the event log's tab and an open value viewer take the new
// name.
TEST(CurrentStateViews, SaveAsRetitlesTheEventLogTabAndTheValueViewers)
{
    testsupport::InstallAndScanComponents();
    const auto folder = testsupport::MakeScratchFolder("save-as-titles");
    Shell shell;
    ScriptWindow script = NewScript(shell, QStringLiteral("return {1, 2}"));
    ASSERT_NE(script.document, nullptr);
    const QString before = script.document->displayName();
    Activate(script.window);
    Choose(script.window, "doToggleAppleEventLog:");
    EventLogViewer* log = EventLogViewer::instance();
    QVXExcelTabsView* tabs = log->tabsView();
    ASSERT_NE(tabs, nullptr);
    const int tab = tabs->segmentForObject(script.document->documentObject());
    ASSERT_NE(tab, QVXExcelTabsView::NotFound);
    EXPECT_EQ(tabs->labelForSegment(tab), before);

    // The result, shown in its viewer window.
    Choose(script.window, "doExecute:");
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.document->isStopped() && script.document->scriptModel()->hasResult(); }, 20000));
    // (The result pane's action menu.) Opening the viewer calls nothing that is not there.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg)
            warnings << text;
    });
    script.document->doShowResultInViewer(nullptr);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.filter(QStringLiteral("No such method")).isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    CBrowserAbstractItem* result = script.document->resultPanes().resultItem();
    ASSERT_NE(result, nullptr);
    std::shared_ptr<ValueViewer> viewer = result->GetViewerRef();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->window()->windowTitle().startsWith(before + QStringLiteral(": ")))
        << viewer->window()->windowTitle().toStdString();

    Activate(script.window);
    Choose(script.window, "saveDocumentAs:");
    QFileDialog* panel = ShownPanel(script.window);
    ASSERT_NE(panel, nullptr);
    const QString path = QString::fromStdString((folder / "Data.scpt").string());
    ASSERT_NO_FATAL_FAILURE(shelltest::ChooseInPanel(panel, path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.document->fileName() == path && !script.window->findChild<QFileDialog*>(); }));
    EXPECT_EQ(tabs->labelForSegment(tabs->segmentForObject(script.document->documentObject())), QStringLiteral("Data.scpt"));
    EXPECT_TRUE(viewer->window()->windowTitle().startsWith(QStringLiteral("Data.scpt: ")))
        << viewer->window()->windowTitle().toStdString();
    shell.closeEverything();
}

// Revert to Saved leaves the busy indicator off: the document is stopped.
TEST(CurrentStateViews, RevertToSavedLeavesTheBusyIndicatorOff)
{
    testsupport::InstallAndScanComponents();
    const auto folder = testsupport::MakeScratchFolder("revert-busy");
    Shell shell;
    ScriptWindow script = NewScript(shell, QStringLiteral("return 1"));
    ASSERT_NE(script.document, nullptr);
    const QString path = QString::fromStdString((folder / "Kept.scpt").string());
    QString error;
    ASSERT_TRUE(script.document->saveToURL(QUrl::fromLocalFile(path), QString(), AppKit::SaveOperation::SaveAs, &error))
        << error.toStdString();
    script.document->setSourceString(QStringLiteral("return 2"));
    Activate(script.window);
    QWidget* busy = script.window->findChild<QWidget*>(QStringLiteral("busyIndicator"));
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(busy->isVisible());
    shell.answerAlerts({1000});  // Revert
    Choose(script.window, "revertDocumentToSaved:");
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.document->sourceString().startsWith(QStringLiteral("return 1")); }))
        << script.document->sourceString().toStdString();
    QCoreApplication::processEvents();
    EXPECT_TRUE(script.document->isStopped());
    EXPECT_FALSE(busy->isVisible());
    shell.closeEverything();
}

// A path typed into Export Run-Only's panel writes there, and the next export opens there.
TEST(CurrentStateViews, ExportRunOnlyOpensInTheFolderChosenLast)
{
    testsupport::InstallAndScanComponents();
    const auto folder = testsupport::MakeScratchFolder("export-folder");
    const auto elsewhere = folder / "Elsewhere";
    std::filesystem::create_directories(elsewhere);
    Shell shell;
    ScriptWindow script = NewScript(shell, QStringLiteral("return 3"));
    ASSERT_NE(script.document, nullptr);
    QString error;
    ASSERT_TRUE(script.document->saveToURL(QUrl::fromLocalFile(QString::fromStdString((folder / "Own.scpt").string())),
                                           QString(), AppKit::SaveOperation::SaveAs, &error))
        << error.toStdString();
    Activate(script.window);
    Choose(script.window, "doExportRunOnly:");
    QFileDialog* panel = ShownPanel(script.window);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->directory().absolutePath(), QString::fromStdString(folder.string()));
    const QString copy = QString::fromStdString((elsewhere / "Copy.scpt").string());
    ASSERT_NO_FATAL_FAILURE(shelltest::ChooseInPanel(panel, copy));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(copy) && !script.window->findChild<QFileDialog*>(); }));

    Activate(script.window);
    Choose(script.window, "doExportRunOnly:");
    panel = ShownPanel(script.window);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->directory().absolutePath(), QString::fromStdString(elsewhere.string()));
    panel->reject();
    shell.closeEverything();
}

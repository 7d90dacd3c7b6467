// Commands of the script window around its storage and its runs, in real offscreen windows
// with the real components: the description and libraries sheets standing the window's
// commands still, the result shown as a run ends, exported copies that hide their extension,
// the libraries add panel's anchor, the duplicates panel's names, and the tell context's
// memory of applications whose process has quit (TextPad as a real process).
#include "Application/MainController.h"
#include "ScriptDocument/DescriptionSheetController.h"
#include "ScriptDocument/ScriptExporter.h"
#include "ScriptDocument/ScriptWindowToolbar.h"
#include "ScriptDocument/LibrariesSheetController.h"
#include "ScriptDocument/LibrariesView.h"
#include "ScriptDocument/LibraryDuplicatesSheetController.h"
#include "ScriptDocument/LibraryItem.h"
#include "ScriptDocument/SavePanelAccessory.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptModel.h"
#include "ScriptDocument/ScriptLibraries.h"

#include "CResultBrowserItem.h"

#include "languages/ApplicationModel.h"

#include "../dictionary/TextPadProcess.h"
#include "support/ScratchFolder.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Sheets.h"
#include "AppKit/Window.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/MacErrors.h"
#include "Files/FileHelpers.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "Foundation/UserDefaults.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/IconCache.h"
#include "Processes/LaunchServices.h"
#include "Processes/Processes.h"
#include "CarbonCore/KeyModifiers.h"
#include "Foundation/Bundle.h"
#include "support/ProgramObjects.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using dictionarytest::RunMainLoopUntil;

namespace {

// Gives the name a user would see for a file, as opposed to its name on disk. The export tests
// need the difference: a copy at Copy.scpt whose extension is hidden still exists under that path,
// while this returns "Copy".
QString DisplayName(const QString& path)
{
    return QString::fromStdU16String(CFileSpec(QUrl::fromLocalFile(path)).GetDisplayName());
}

class ScriptCommandTest : public ::testing::Test {
protected:
    // Runs once, before the first test's SetUp(), so the program's shared objects stay the same
    // for the whole suite. Changes a test makes to them carry over to the next test unless it puts
    // them back.
    static void SetUpTestSuite()
    {
        testsupport::StartProgramObjects();
    }

    void SetUp() override
    {
        // Answers alerts in code, so no test stops to wait for a click. The hook captures the
        // fixture and reads the answer when the alert comes up, so a test may change the answer
        // between two alerts.
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            // The message comes first, then " | ", then the informative text. A test can therefore
            // check the message with startsWith() and look for details anywhere in the string with
            // contains().
            alerts << alert.messageText() + QStringLiteral(" | ") + alert.informativeText();
            return answer;
        });
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after the running test, so two tests cannot meet each other's files.
        // HOME has to be set in the environment, because the result of getenv() goes straight into
        // the path.
        folder = QString::fromStdString((fs::path(std::getenv("HOME")) / "commands" / info->name()).string());
        // Files left by an earlier run must go first. The export test, for one, waits until its
        // copy exists, and an old copy would end that wait before anything was exported.
        fs::remove_all(folder.toStdString());
        fs::create_directories(folder.toStdString());
        auto& defaults = Foundation::UserDefaults::standardUserDefaults();
        // Several tests check what happens when a preference is unset. A test that returns early
        // at a failed ASSERT can leave its own value behind, so the keys are removed before each
        // test and not merely at the end of the tests that write them.
        defaults.removeObjectForKey(QStringLiteral("PrefShowResultOnScriptEnd"));
        defaults.removeObjectForKey(QStringLiteral("PrefWarnDuplicateLibraries"));
    }

    // Both hooks outlive the test body and hold references into it or into the fixture, so they
    // are taken out here. The choosers in particular capture local variables that no longer exist
    // by this time.
    void TearDown() override
    {
        AppKit::Alert::setTestHook(nullptr);
        LibrariesSheetController::setOpenPanelChooserForTesting(nullptr);
        testsupport::StopAndDeleteDocuments(documents);
    }

    // Opens a document in a real window and returns once that window is exposed. The source is set
    // before the window controllers are made, so the window starts out with the text. The fixture
    // keeps the document for TearDown(), and callers must not delete it.
    ScriptDocument* OpenDocument(const QString& source)
    {
        auto* document = new ScriptDocument;
        documents.append(document);
        document->setDontLoadDefaults(true);
        document->setSourceString(source);
        document->makeWindowControllers();
        document->showWindows();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Window(document)));
        // Any edited mark from the set-up is dropped, so a later isDocumentEdited() tells of what
        // the test itself did.
        document->updateChangeCount(AppKit::Document::ChangeCleared);
        return document;
    }

    // Writes a script file by way of a document that is given no window, which is how the tests
    // make their library files. A failed save is reported but does not stop the test, and the
    // document stays in the list until TearDown().
    ScriptDocument* SaveScript(const QString& path, const QString& source)
    {
        auto* document = new ScriptDocument;
        documents.append(document);
        document->setSourceString(source);
        QString error;
        EXPECT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), QString(), AppKit::SaveOperation::SaveAs, &error))
            << error.toStdString();
        return document;
    }

    // The document's window; null once its window controller is gone (a closing document).
    static QMainWindow* Window(ScriptDocument* document)
    {
        // value(0) yields null for an empty list, where at(0) would assert. That is what lets the
        // closing test keep calling this while the document loses its controller.
        AppKit::WindowController* controller = document->windowControllers().value(0);
        return controller ? qobject_cast<QMainWindow*>(controller->window()) : nullptr;
    }

    // Asks the document the way a menu would, through a throwaway item that carries just the
    // action's name. The name must be written as the menus have it, with the colon at the end.
    static bool Enabled(ScriptDocument* document, const char* action)
    {
        AppKit::MenuItem item(QStringLiteral("item"), QString::fromLatin1(action));
        return document->validateMenuItem(item);
    }

    QString Path(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // Guarded pointers, because a test may close a document itself. Such an entry then turns null
    // and does not dangle when TearDown() goes through the list.
    QList<QPointer<ScriptDocument>> documents;
    QStringList alerts;
    // What the alert hook returns as the button pressed. A test that needs a certain button sets
    // this before it triggers the alert.
    int answer = 1000;
    QString folder;
};

}  // namespace

// --- The description and libraries sheets -----------------------------------------------------------

TEST_F(ScriptCommandTest, TheSheetsAreOnTheMenuAndStandTheWindowsCommandsStill)
{
    ScriptDocument* document = OpenDocument(QStringLiteral("return 1"));
    // The first pass opens the description sheet, the second the libraries sheet, both on the same
    // window. The checks at the top of the second pass thus also show that closing the first sheet
    // gave the commands back.
    for (const bool libraries : {false, true}) {
        SCOPED_TRACE(libraries);
        ASSERT_TRUE(Enabled(document, "doShowDescription:"));
        ASSERT_TRUE(Enabled(document, "doShowLibraries:"));
        ASSERT_TRUE(Enabled(document, "doCheckSyntax:"));
        if (libraries)
            document->doShowLibraries(nullptr);
        else
            document->doShowDescription(nullptr);
        QDialog* sheet = AppKit::AttachedSheet(Window(document));
        ASSERT_NE(sheet, nullptr);
        // The cast succeeds for the libraries sheet alone, so comparing it with the loop's flag
        // proves both that the right sheet came up and that the other did not.
        EXPECT_EQ(qobject_cast<LibrariesSheetController*>(sheet) != nullptr, libraries);
        // While it is up, neither sheet can come a second time and nothing else starts.
        EXPECT_FALSE(Enabled(document, "doShowDescription:"));
        EXPECT_FALSE(Enabled(document, "doShowLibraries:"));
        EXPECT_FALSE(Enabled(document, "doCheckSyntax:"));
        sheet->done(0);
        // Deferred deletions wait for an event loop, and none is running between these statements.
        // Delivering them by hand lets a closed sheet really go before the window is asked for its
        // sheet again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(AppKit::AttachedSheet(Window(document)), nullptr);
        EXPECT_TRUE(Enabled(document, "doShowLibraries:"));
    }
}

TEST_F(ScriptCommandTest, TheLibrariesSheetStillGivesTheDocumentItsListOnOK)
{
    const QString library = Path(QStringLiteral("Lib.scpt"));
    SaveScript(library, QStringLiteral("on greet()\n\treturn 1\nend greet"));
    ScriptDocument* document = OpenDocument(QStringLiteral("return 1"));
    // Takes the place of the user in the open panel: the returned paths count as the files picked.
    // The lambda refers to a local variable, so it is valid only during this test, and TearDown()
    // removes it.
    LibrariesSheetController::setOpenPanelChooserForTesting([&](QFileDialog&) { return QStringList{library}; });
    document->doShowLibraries(nullptr);
    auto* sheet = qobject_cast<LibrariesSheetController*>(AppKit::AttachedSheet(Window(document)));
    ASSERT_NE(sheet, nullptr);
    sheet->doAddLibrary();
    // Adding changes the sheet's own list. The document still has no library here and receives the
    // list in doOK(), so a cancelled sheet has nothing to undo.
    EXPECT_TRUE(document->libraries().isEmpty());
    sheet->doOK();
    ASSERT_EQ(document->libraries().size(), 1);
    EXPECT_TRUE(document->isDocumentEdited());
}

// --- The Application Support libraries menu -----------------------------------------------------------

// The sheet's menu of the user's "Script Libraries" folder, with this program named as the
// application so that the folder exists: choosing a script adds it, once; with Option held
// the choice shows the script in its folder instead and adds nothing.
TEST_F(ScriptCommandTest, TheApplicationSupportLibrariesMenuAddsAScriptOrWithOptionRevealsIt)
{
    // A bundle with nothing but an Info.plist is enough here. The executable name in it matches
    // the folder created below under Application Support, and the two have to stay the same for
    // the sheet to find the script.
    const fs::path bundle = fs::path(folder.toStdString()) / "Traceleaf.app";
    fs::create_directories(bundle / "Contents");
    testsupport::WriteFileBytes(bundle / "Contents" / "Info.plist",
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                "<key>CFBundleExecutable</key><string>Traceleaf</string></dict></plist>\n");
    // The main bundle belongs to the whole program, so the present one is kept and put back at the
    // end of the test.
    const std::shared_ptr<Foundation::Bundle> previousBundle = Foundation::Bundle::MainBundle();
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QString::fromStdString(bundle.string())));
    const fs::path libraries =
        fs::path(Files::FolderPathForType(kUserDomain, kApplicationSupportFolderType)) / "Traceleaf" / "Script Libraries";
    // This folder lies outside the test's own one, so SetUp() does not empty it. The checks below
    // expect exactly one menu item, hence Greetings.scpt must be the sole script in it.
    fs::create_directories(libraries);
    const QString library = QString::fromStdString((libraries / "Greetings.scpt").string());
    SaveScript(library, QStringLiteral("on greet()\n\treturn 1\nend greet"));
    QList<QUrl> opened;
    // Catches what would otherwise open in the desktop's file manager. The URLs are recorded for
    // the checks, and noErr tells the caller that opening succeeded.
    Processes::SetSystemOpener([&](const QUrl& url) {
        opened << url;
        return OSStatus(noErr);
    });

    // Each pass opens a document of its own, so the list starts empty both times. With Option one
    // URL is opened and the list stays empty; without it no URL is opened and the list grows to
    // one.
    for (const bool option : {true, false}) {
        SCOPED_TRACE(option ? "with Option" : "plain");
        opened.clear();
        ScriptDocument* document = OpenDocument(QStringLiteral("return 1"));
        document->doShowLibraries(nullptr);
        auto* sheet = qobject_cast<LibrariesSheetController*>(AppKit::AttachedSheet(Window(document)));
        ASSERT_NE(sheet, nullptr);
        // The menu as the user sees it: the script listed and enabled; chosen as it runs.
        QStringList listed;
        // Plays the user while the menu is open. It notes the items first, then triggers the one
        // whose data is a local file URL, and finally closes the menu. If no menu is up it does
        // nothing, and the empty list fails the size check after the call.
        auto choose = [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                listed << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
                if (action->data().toUrl().isLocalFile())
                    chosen = action;
            }
            // The simulated keys are held just around trigger(), since the choice reads them as it
            // runs. The empty source afterwards gives the real keyboard state back to the rest of
            // the test.
            CarbonCore::SetKeyModifierSource([option] { return option ? UInt32(optionKey) : UInt32(0); });
            if (chosen)
                chosen->trigger();
            CarbonCore::SetKeyModifierSource({});
            // Triggering an action from code does not close its menu. Without this the menu's
            // event loop would go on and doAddSystemLibrary() would not return.
            menu->close();
        };
        // The timer has to be set before the call, because the call stays inside the menu until it
        // closes. With the sheet as context the timer is dropped should the sheet be deleted
        // first.
        QTimer::singleShot(0, sheet, choose);
        sheet->doAddSystemLibrary();
        ASSERT_EQ(listed.size(), 1) << listed.join('\n').toStdString();
        EXPECT_FALSE(listed[0].endsWith(QStringLiteral("(disabled)")));
        EXPECT_TRUE(listed[0].startsWith(QStringLiteral("Greetings")));
        if (option) {
            // Revealed: its folder opened in the file manager, the sheet's list unchanged.
            ASSERT_EQ(opened.size(), 1);
            // Canonical paths are compared because the two may be spelled differently, for example
            // with a trailing slash or through a symbolic link, and still name the same folder.
            EXPECT_EQ(QDir(opened[0].toLocalFile()).canonicalPath(),
                      QDir(QString::fromStdString(libraries.string())).canonicalPath());
            EXPECT_TRUE(sheet->librariesView()->libraries().isEmpty());
            sheet->doCancel();
            continue;
        }
        EXPECT_TRUE(opened.isEmpty());
        ASSERT_EQ(sheet->librariesView()->libraries().size(), 1);
        // Once in the list, the menu offers it no more.
        listed.clear();
        // This visit reads the items and closes the menu without choosing. The script is still
        // listed, but its entry now ends in "(disabled)", which is how a second copy in the list
        // is prevented.
        QTimer::singleShot(0, sheet, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    listed << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
                menu->close();
            }
        });
        sheet->doAddSystemLibrary();
        ASSERT_EQ(listed.size(), 1);
        EXPECT_TRUE(listed[0].endsWith(QStringLiteral("(disabled)")));
        sheet->doOK();
        ASSERT_EQ(document->libraries().size(), 1);
        // A library chosen from this menu is anchored to the Application Support folder and not
        // kept as an absolute path, although its file resolves to the same full path.
        EXPECT_EQ(document->libraries()[0]->relativeTo(), LibraryItem::kApplicationSupport);
        EXPECT_EQ(QString::fromStdString(document->libraries()[0]->fileSpec().GetPath()), library);
    }
    // Both replacements are program-wide, so they are undone for the tests that follow.
    Processes::SetSystemOpener({});
    Foundation::Bundle::SetMainBundle(previousBundle);
}

// --- The parent script menus -------------------------------------------------------------------------

// Script ▸ Parent Script for the front script: "none", then the other open scripts without a
// parent of their own; choosing one makes it the parent the next run uses, "none" clears it,
// and while the script runs the items are disabled and choose nothing.
TEST_F(ScriptCommandTest, TheParentScriptMenuChoosesAndClearsTheFrontScriptsParent)
{
    // The main menu is shared by the whole program. Clearing it before building leaves one Script
    // menu to search, whatever an earlier test may have built.
    AppKit::MainMenu::shared().clear();
    gMainController->buildMainMenu();
    QMenu* parents = nullptr;
    for (QAction* item : AppKit::MainMenu::shared().menuNamed(QStringLiteral("Script"))->actions())
        if (item->menu() && item->text() == QStringLiteral("Parent Script"))
            parents = item->menu();
    ASSERT_NE(parents, nullptr);

    ScriptDocument* parent = OpenDocument(QStringLiteral("on greet()\n\treturn 7\nend greet"));
    ScriptDocument* grandChild = OpenDocument(QStringLiteral("return 1"));
    ScriptDocument* child = OpenDocument(QStringLiteral("return greet()"));
    // Gives the third script a parent so that the menu has something to leave out. The front
    // script is left out as well, so from three open scripts only one is offered next to "none".
    ASSERT_TRUE(grandChild->setParentScript(child));
    Window(child)->activateWindow();
    QApplication::setActiveWindow(Window(child));
    // Activating a window can take effect later, and the menu works for whatever script is in
    // front. Waiting here makes sure that it is the child before the menu is read.
    ASSERT_TRUE(RunMainLoopUntil([&] { return gMainController->findTopScript() == child; }));

    // The items as the menu opens: title, enabled, checked.
    const auto items = [&] {
        // The menu brings its items up to date when it is about to open. Emitting the signal does
        // this without showing the menu; reading the actions alone would give the state of the
        // last opening.
        emit parents->aboutToShow();
        QStringList shown;
        for (QAction* item : parents->actions())
            if (!item->isSeparator())
                shown << item->text() + (item->isEnabled() ? "" : " (disabled)") + (item->isChecked() ? " *" : "");
        return shown;
    };
    // Takes the plain title, without the " (disabled)" and " *" marks that items() adds. A
    // disabled item ignores trigger(), just as it would ignore a click.
    const auto choose = [&](const QString& title) {
        emit parents->aboutToShow();
        for (QAction* item : parents->actions())
            if (item->text() == title)
                item->trigger();
    };
    QStringList shown = items();
    // The wording of "none" is taken from the menu itself, so the test does not depend on it. This
    // works only after items() has filled the menu.
    const QString none = parents->actions().value(0)->text();
    ASSERT_EQ(shown.size(), 2) << shown.join(", ").toStdString();  // the script with a parent is not offered
    EXPECT_TRUE(shown[0].endsWith(" *"));
    EXPECT_EQ(shown[1], parent->displayName());

    choose(parent->displayName());
    EXPECT_EQ(child->parentScript(), parent);
    // The child calls greet() but does not define it. Error number 0 therefore means that the call
    // was passed on to the parent, whose handler returns 7.
    child->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return child->isStopped(); }));
    EXPECT_EQ(child->scriptModel()->errorNumber(), 0) << "the run reached the parent's handler";
    shown = items();
    EXPECT_FALSE(shown[0].endsWith(" *"));
    EXPECT_EQ(shown[1], parent->displayName() + " *");

    // Running: nothing can be chosen.
    child->setSourceString(QStringLiteral("repeat\nend repeat"));
    child->doExecute(nullptr);
    // The endless loop in the source keeps the run going until doStop(), so the menu is certain to
    // be read during a run.
    ASSERT_TRUE(RunMainLoopUntil([&] { return !child->isStopped(); }));
    shown = items();
    EXPECT_TRUE(shown[0].contains(" (disabled)"));
    EXPECT_TRUE(shown[1].contains(" (disabled)"));
    // Calls the command directly, past the disabled menu item. It shows that the document itself
    // refuses to change its parent during a run.
    child->doClearParentScript(nullptr);
    EXPECT_EQ(child->parentScript(), parent);
    child->doStop(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return child->isStopped(); }));

    // "none" clears it; the same command from the toolbar pop-up's copy of the menu.
    choose(none);
    EXPECT_EQ(child->parentScript(), nullptr);
    QMenu toolbarCopy;
    // Here the menu is filled for the parent script. The child is offered because its own parent
    // was just cleared, while the third script, which still has the child as parent, is left out
    // again.
    ScriptParentScript::fillParentScriptMenu(&toolbarCopy, parent);
    QStringList offered;
    for (QAction* item : toolbarCopy.actions())
        if (!item->isSeparator())
            offered << item->text();
    EXPECT_EQ(offered, (QStringList{none, child->displayName()}));
}

// --- The add panel's anchor -------------------------------------------------------------------------

TEST_F(ScriptCommandTest, TheAddPanelsAnchorMovesThePanelAndAnchorsTheAddedLibraries)
{
    // The saved document goes into Scripts and the library into Elsewhere. With two separate
    // folders, the panel's folder shows whether picking an anchor moved it.
    const QString scripts = Path(QStringLiteral("Scripts"));
    const QString elsewhere = Path(QStringLiteral("Elsewhere"));
    fs::create_directories(scripts.toStdString());
    fs::create_directories(elsewhere.toStdString());
    const QString library = elsewhere + QStringLiteral("/Lib.scpt");
    SaveScript(library, QStringLiteral("on greet()\n\treturn 1\nend greet"));

    // This program has no application support libraries folder here (no application name):
    // picking that anchor leaves the panel where it is and the file cannot be anchored there.
    struct Case {
        bool saved;       // the document has a file
        int chosen;       // the anchor picked in the panel; -1: none picked
        int anchor;       // the added library's anchor; -1: nothing added
        QString shownIn;  // the panel's folder after the pick ("" = not checked)
    };
    // The first and last rows pick nothing and so show the default: the project for a saved
    // document, the absolute path for one without a file. The second row shows that the anchor
    // need not contain the library: the panel moves to Scripts, yet a file from Elsewhere is added
    // with the project anchor.
    const Case cases[] = {
        {true, -1, LibraryItem::kProject, QString()},
        {true, LibraryItem::kProject, LibraryItem::kProject, scripts},
        {true, LibraryItem::kApplicationSupport, -1, elsewhere},
        {true, LibraryItem::kAbsolute, LibraryItem::kAbsolute, elsewhere},
        {false, -1, LibraryItem::kAbsolute, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.saved << " " << c.chosen);
        ScriptDocument* document = OpenDocument(QStringLiteral("return 1"));
        if (c.saved) {
            QString error;
            ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(scripts + QStringLiteral("/Main.scpt")), QString(),
                                            AppKit::SaveOperation::SaveAs, &error));
        }
        document->doShowLibraries(nullptr);
        auto* sheet = qobject_cast<LibrariesSheetController*>(AppKit::AttachedSheet(Window(document)));
        ASSERT_NE(sheet, nullptr);
        bool projectEnabled = true;
        QString folderShown;
        // The chooser receives the real panel and can work its controls before it answers. It is
        // set anew for each case because it captures that case's variables.
        LibrariesSheetController::setOpenPanelChooserForTesting([&](QFileDialog& panel) {
            auto* popUp = panel.findChild<QComboBox*>(QStringLiteral("libraryRelativeTo"));
            if (!popUp)
                return QStringList{};
            // Qt's standard item model, which a combo box uses by default, keeps an item's flags
            // under this role. Null means that the default flags apply, so the item is enabled; a
            // stored value means that it was disabled.
            projectEnabled = popUp->itemData(popUp->findData(LibraryItem::kProject), Qt::UserRole - 1).isNull();
            // The user looks elsewhere first, then picks the anchor.
            panel.setDirectory(elsewhere);
            if (c.chosen >= 0) {
                if (c.chosen == LibraryItem::kAbsolute) {
                    // Away to the libraries folder and back: the panel returns where the user was.
                    popUp->setCurrentIndex(popUp->findData(LibraryItem::kApplicationSupport));
                    // Setting the index from code does not emit activated(), which Qt keeps for
                    // choices by the user. The signal is therefore sent by hand, or the panel
                    // would not react to the pick.
                    emit popUp->activated(popUp->currentIndex());
                }
                popUp->setCurrentIndex(popUp->findData(c.chosen));
                emit popUp->activated(popUp->currentIndex());
            }
            folderShown = panel.directory().absolutePath();
            // The same file is returned whatever folder the panel shows, so the cases differ by
            // the anchor alone.
            return QStringList{library};
        });
        sheet->doAddLibrary();
        EXPECT_EQ(projectEnabled, c.saved);
        if (!c.shownIn.isEmpty()) {
            EXPECT_EQ(folderShown.toStdString(), c.shownIn.toStdString());
        }
        if (c.anchor < 0) {
            // The refusal shows up as an alert and the sheet stays open, hence doCancel() below.
            // The alerts are cleared so that a later case would count from zero again.
            EXPECT_EQ(alerts.size(), 1);
            EXPECT_TRUE(alerts.value(0).startsWith(QStringLiteral("Cannot Add Libraries")));
            alerts.clear();
            sheet->doCancel();
            EXPECT_TRUE(document->libraries().isEmpty());
            continue;
        }
        sheet->doOK();
        ASSERT_EQ(document->libraries().size(), 1) << alerts.join('\n').toStdString();
        EXPECT_EQ(document->libraries()[0]->relativeTo(), c.anchor);
        EXPECT_EQ(QString::fromStdString(document->libraries()[0]->fileSpec().GetPath()), library);
    }
}

// --- The duplicates panel ---------------------------------------------------------------------------

TEST_F(ScriptCommandTest, TheDuplicatesPanelNamesEachDuplicateAsTheComponentWritesItWithItsKindsImage)
{
    // The library and the script share one property and one handler, so two duplicates are
    // expected. The different property values do not matter, as it is the names that clash.
    const QString library = Path(QStringLiteral("Lib.scpt"));
    SaveScript(library, QStringLiteral("property greeting : \"lib\"\non greet(who)\n\treturn who\nend greet"));
    ScriptDocument* document =
        OpenDocument(QStringLiteral("property greeting : \"own\"\non greet(who)\n\treturn who\nend greet\ngreet(1)"));
    document->scriptLibraries().addLibrary(CFileSpec(QUrl::fromLocalFile(library)), LibraryItem::kAbsolute);

    QStringList names, libraries;
    int withImage = 0;
    // Compiling stops in the modal panel, so the code that reads and closes it must be queued
    // beforehand. The findings go into variables outside the lambda because the panel is finished
    // when compiling returns.
    QTimer::singleShot(0, [&] {
        RunMainLoopUntil([] { return qobject_cast<LibraryDuplicatesSheetController*>(QApplication::activeModalWidget()); });
        auto* panel = qobject_cast<LibraryDuplicatesSheetController*>(QApplication::activeModalWidget());
        // In a lambda a failed ASSERT leaves just the lambda. The name count checked after
        // compiling then stops the test itself.
        ASSERT_NE(panel, nullptr);
        QTableWidget* table = panel->duplicatesView();
        for (int row = 0; row < table->rowCount(); ++row) {
            names << table->item(row, 0)->text();
            libraries << table->item(row, 1)->text();
            withImage += table->item(row, 0)->icon().isNull() ? 0 : 1;
        }
        // Ends the panel so that ensureCompiled() can go on. With this result the script still
        // compiles despite its duplicates, as the surrounding ASSERT_TRUE requires.
        panel->done(1);
    });
    ASSERT_TRUE(document->ensureCompiled(false, false));
    ASSERT_EQ(names.size(), 2);
    // The property as a reference to it, the handler as a call.
    EXPECT_EQ(names, (QStringList{QStringLiteral("greeting"), QStringLiteral("greet()")}));
    EXPECT_EQ(withImage, 2);
    EXPECT_EQ(libraries, (QStringList{QStringLiteral("Lib.scpt"), QStringLiteral("Lib.scpt")}));
}

// --- The result as a run ends -----------------------------------------------------------------------

TEST_F(ScriptCommandTest, ARunThatEndsWellShowsItsResultAsTheUserChose)
{
    struct Case {
        QVariant preference;  // invalid: not set
        bool drawer;
        bool viewer;
    };
    // An unset preference behaves like 1 and opens the drawer. With 0 nothing is shown, and with 2
    // the result opens in a viewer of its own while the drawer stays shut.
    const Case cases[] = {
        {QVariant(), true, false},
        {QVariant(1), true, false},
        {QVariant(0), false, false},
        {QVariant(2), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preference.toString().toStdString());
        auto& defaults = Foundation::UserDefaults::standardUserDefaults();
        if (c.preference.isValid())
            defaults.setInteger(QStringLiteral("PrefShowResultOnScriptEnd"), c.preference.toInt());
        else
            defaults.removeObjectForKey(QStringLiteral("PrefShowResultOnScriptEnd"));
        ScriptDocument* document = OpenDocument(QStringLiteral("return 6 * 7"));
        // The drawer has to be shut before the run, or finding it open afterwards would prove
        // nothing. That is also why each case opens a new document.
        ASSERT_FALSE(document->resultDrawerVisible());
        document->doExecute(nullptr);
        ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
        ASSERT_EQ(document->scriptModel()->errorNumber(), 0);
        EXPECT_EQ(document->resultDrawerVisible(), c.drawer);
        // The result item is tested first because it can be null, in which case no viewer counts
        // as open.
        EXPECT_EQ(document->resultPanes().resultItem() && document->resultPanes().resultItem()->HasOpenViewer(), c.viewer);
    }
    // A failing run leaves the drawer alone: its error has a sheet of its own.
    Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("PrefShowResultOnScriptEnd"));
    ScriptDocument* failing = OpenDocument(QStringLiteral("error \"no\" number 42"));
    failing->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return failing->isStopped(); }));
    EXPECT_FALSE(failing->resultDrawerVisible());
}

TEST_F(ScriptCommandTest, TheFirstPauseOfARunOpensTheDrawerUnlessTheResultHasAWindow)
{
    ScriptDocument* document = OpenDocument(QStringLiteral("set x to 1\nset y to 2\nreturn x + y"));
    // Debugging is switched on before compiling, so that the compiled script is one that can pause
    // at a breakpoint.
    document->doToggleDebugging(nullptr);
    ASSERT_TRUE(document->isDebuggable());
    ASSERT_TRUE(document->ensureCompiled(true, false));
    // Breakpoints are set by paragraph, so the text position is converted first. In the source as
    // typed, "set y" starts at offset 11, after the ten characters of the first line and its line
    // break, which is the second paragraph. The search uses the source as it stands after
    // compiling.
    const SInt32 second = document->editorModel()->offsetToParagraph(SInt32(document->sourceString().indexOf(QStringLiteral("set y"))));
    document->editorModel()->setParagraphBP(second, kParagraphBP);

    // Never: the paused run shows nothing by itself.
    Foundation::UserDefaults::standardUserDefaults().setInteger(QStringLiteral("PrefShowResultOnScriptEnd"), 0);
    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->state() == kStatePaused; }));
    EXPECT_FALSE(document->resultDrawerVisible());
    // Stopping ends the run but leaves the breakpoint in place, so the second run pauses at the
    // same spot. The drawer is still shut then, which makes the next check meaningful.
    document->doStop(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));

    // Unset: the drawer opens at the pause.
    Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("PrefShowResultOnScriptEnd"));
    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->state() == kStatePaused; }));
    EXPECT_TRUE(document->resultDrawerVisible());
    document->doStop(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
}

// --- Exported copies that hide their extension --------------------------------------------------------

TEST_F(ScriptCommandTest, AnExportedCopyHidesItsExtensionWhenThePanelSaysSo)
{
    ScriptDocument* document = OpenDocument(QStringLiteral("return 1"));
    ASSERT_TRUE(document->ensureCompiled(false, false));
    const QString copy = Path(QStringLiteral("Copy.scpt"));

    // Through the run-only export panel with its box checked.
    document->doExportRunOnly(nullptr);
    // The panel is reached as the window's sheet and must be a Qt dialog, since its accessory is
    // looked up among its child objects.
    auto* panel = qobject_cast<QFileDialog*>(AppKit::AttachedSheet(Window(document)));
    ASSERT_NE(panel, nullptr);
    auto* accessory = panel->findChild<SavePanelAccessory*>();
    ASSERT_NE(accessory, nullptr);
    ASSERT_NE(accessory->hideExtension(), nullptr);
    // The panel is a sheet on the window, yet its kinds all stay choosable.
    ASSERT_EQ(AppKit::AttachedSheet(Window(document)), panel);
    for (int row = 0; row < accessory->format()->count(); ++row)
        EXPECT_TRUE(accessory->format()->model()->flags(accessory->format()->model()->index(row, 0)) & Qt::ItemIsEnabled);
    accessory->hideExtension()->setChecked(true);
    panel->setDirectory(folder);
    panel->selectFile(copy);
    // QFileDialog declares accept() as protected, so it is invoked by name through the meta-object
    // system. This takes the same way as a click on the panel's button.
    QMetaObject::invokeMethod(panel, "accept");
    ASSERT_TRUE(RunMainLoopUntil([&] { return QFile::exists(copy); }));
    // The file can exist before the export has finished with it. A short wait lets remaining work,
    // and any alert from it, arrive before the results are read.
    QTest::qWait(20);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
    EXPECT_EQ(DisplayName(copy), QStringLiteral("Copy"));

    // Exported again without it, the name shows whole; the flattened export likewise.
    document->exporter().exportRunOnlyTo(copy, false);
    // The path is the one just exported with a hidden extension. Passing false must therefore take
    // the old mark away, and leaving it untouched would not be enough.
    EXPECT_EQ(DisplayName(copy), QStringLiteral("Copy.scpt"));
    const QString flat = Path(QStringLiteral("Flat.scpt"));
    document->exporter().exportFlattenedTo(flat, true);
    EXPECT_EQ(DisplayName(flat), QStringLiteral("Flat"));
    document->exporter().exportFlattenedTo(flat, false);
    EXPECT_EQ(DisplayName(flat), QStringLiteral("Flat.scpt"));
    // The save panel has no such box: saving keeps the name as typed.
    QFileDialog savePanel;
    // Prepares a panel that is never shown, which is enough to look at its accessory. A null
    // hideExtension() means that the box was not made at all, not that it is unchecked.
    document->prepareSavePanel(&savePanel, AppKit::SaveOperation::SaveAs);
    EXPECT_EQ(savePanel.findChild<SavePanelAccessory*>()->hideExtension(), nullptr);
}

// --- The tell context of an application that has quit ---------------------------------------------------

TEST_F(ScriptCommandTest, AProcessSeenInATellContextStandsAsItsApplicationFileAfterItQuits)
{
    dictionarytest::TextPadProcess textPad;
    textPad.Start();
    ProcessSerialNumber process{};
    ASSERT_EQ(GetProcessForPID(textPad.Pid(), &process), noErr);
    // Makes a new descriptor for the same process each time. followTellContextProcess() may
    // replace its argument in place, so an earlier descriptor cannot be used again as input.
    const auto processDesc = [&process] {
        CAEDesc desc;
        desc.Set(typeProcessSerialNumber, &process, sizeof process);
        return desc;
    };

    // While it runs the process stays as it is, and is remembered.
    CAEDesc running = processDesc();
    // This call must come while TextPad runs. It leaves the descriptor alone, but it is what makes
    // the later answer possible once the process can no longer be looked up.
    ScriptTellContext::followTellContextProcess(running);
    EXPECT_EQ(running.GetType(), typeProcessSerialNumber);

    textPad.End();
    // The end of the process may be noticed with a delay. Until the lookup reports procNotFound
    // the process still counts as running, and the next call would leave the descriptor as it is.
    ASSERT_TRUE(RunMainLoopUntil([&] {
        FSRef gone;
        return GetProcessBundleLocation(&process, &gone) == procNotFound;
    }));
    CAEDesc quit = processDesc();
    ScriptTellContext::followTellContextProcess(quit);
    ASSERT_EQ(quit.GetType(), typeFSRef);
    FSRef file{};
    quit.GetFileSpec(&file);
    const CFileSpec application = textPad.Application();
    // Compares the files themselves and not their paths; noErr means that both references name the
    // same one.
    EXPECT_EQ(FSCompareFSRefs(&file, &application), noErr);

    // A process never seen stays as it is.
    ProcessSerialNumber unknown{0, 0x7FFFFFF0};
    CAEDesc never;
    never.Set(typeProcessSerialNumber, &unknown, sizeof unknown);
    ScriptTellContext::followTellContextProcess(never);
    EXPECT_EQ(never.GetType(), typeProcessSerialNumber);

    // Once the application's file is gone the memory goes with it, for good.
    const fs::path bundle = application.GetPath();
    const fs::path aside = bundle.parent_path() / "TextPad moved.app";
    // The bundle is moved aside, not deleted, because other tests need TextPad too. It returns to
    // its place further down.
    fs::rename(bundle, aside);
    CAEDesc moved = processDesc();
    ScriptTellContext::followTellContextProcess(moved);
    EXPECT_EQ(moved.GetType(), typeProcessSerialNumber);
    fs::rename(aside, bundle);
    // The file is back under its old path, yet the descriptor keeps its process type. The failed
    // lookup before this removed the entry, and a process that has quit cannot be seen again to
    // renew it.
    CAEDesc back = processDesc();
    ScriptTellContext::followTellContextProcess(back);
    EXPECT_EQ(back.GetType(), typeProcessSerialNumber);
}

// --- Recording what an application does ----------------------------------------------------------------

TEST_F(ScriptCommandTest, RecordingWritesWhatTextPadDoesIntoTheScript)
{
    dictionarytest::TextPadProcess textPad;
    textPad.Start();
    // The script starts with a comment line so that the end of the test can tell whether recording
    // adds to the existing text or replaces it.
    ScriptDocument* document = OpenDocument(QStringLiteral("-- recorded"));
    ASSERT_TRUE(document->ensureCompiled(false, false));
    document->doRecord(nullptr);
    ASSERT_EQ(document->state(), kStateRecording);
    ASSERT_EQ(gRecordingDocument, document);

    // Someone works with TextPad meanwhile: here this process, with TextPad's own event.
    const std::string identifier = "org.traceleaf.TextPad";
    CAEDesc address, properties;
    // Null descriptors are the defined empty state of the Apple Event Manager, so disposing of
    // them is valid even if nothing was ever put in.
    AppleEvent make{typeNull, nullptr}, reply{typeNull, nullptr};
    ASSERT_EQ(AECreateDesc(FOUR_CHAR_CODE("bund"), identifier.data(), Size(identifier.size()), &address), noErr);
    ASSERT_EQ(AECreateAppleEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("crel"), &address, kAutoGenerateReturnID,
                                 kAnyTransactionID, &make),
              noErr);
    const FourCharCode documentClass = FOUR_CHAR_CODE("docu");
    AEPutParamPtr(&make, FOUR_CHAR_CODE("kocl"), typeType, &documentClass, sizeof documentClass);
    // The true makes this a record and not a plain list, which is what allows a value to be stored
    // under a key below.
    AECreateList(nullptr, 0, true, &properties);
    const std::u16string name = u"Recorded";
    // The size is counted in bytes, not characters: the eight UTF-16 units of "Recorded" make 16.
    AEPutKeyPtr(&properties, FOUR_CHAR_CODE("pnam"), typeUnicodeText, name.data(), Size(name.size() * 2));
    AEPutParamDesc(&make, FOUR_CHAR_CODE("prdt"), &properties);
    // Waits for the reply, so TextPad has dealt with the event before the test goes on. The
    // recorded text may still reach the document later, hence the loop that follows.
    ASSERT_EQ(AESend(&make, &reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), noErr);
    AEDisposeDesc(&make);
    AEDisposeDesc(&reply);

    // The window's script shows it while the recording goes on, and keeps it after Stop.
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->sourceString().contains(QStringLiteral("make new document")); }))
        << document->sourceString().toStdString();
    EXPECT_TRUE(document->sourceString().contains(QStringLiteral("tell application \"TextPad\"")));
    EXPECT_TRUE(document->isDocumentEdited());
    document->doStop(nullptr);
    EXPECT_TRUE(document->isStopped());
    EXPECT_EQ(gRecordingDocument, nullptr);
    EXPECT_TRUE(document->sourceString().startsWith(QStringLiteral("-- recorded")));
    // A count of one shows that stopping neither loses the recorded command nor writes it a second
    // time.
    EXPECT_EQ(document->sourceString().count(QStringLiteral("make new document")), 1) << document->sourceString().toStdString();
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

// --- Closing a parent script ---------------------------------------------------------------------------

TEST_F(ScriptCommandTest, ClosingAParentScriptAsksFirstAndTellsTheScriptsThatUseIt)
{
    ScriptDocument* parent = OpenDocument(QStringLiteral("property shared : 1"));
    ScriptDocument* first = OpenDocument(QStringLiteral("return shared"));
    ScriptDocument* second = OpenDocument(QStringLiteral("return shared + 1"));
    ASSERT_TRUE(first->setParentScript(parent));
    ASSERT_TRUE(second->setParentScript(parent));
    // Closing may delete the document, so the waiting code below looks at it through a guarded
    // pointer. The plain pointer may be used only as long as the document is known to exist.
    QPointer<ScriptDocument> watched(parent);

    // Cancel: everything stays as it was.
    answer = AppKit::AlertAlternateReturn;
    // Closes through the window as its close button would, so the question comes before anything
    // is closed. Calling the document directly could pass it by.
    qobject_cast<AppKit::Window*>(Window(parent))->performClose(nullptr);
    // Nothing is expected to happen here, so there is no condition to wait for. The pause gives a
    // mistaken close the time to show itself before the checks.
    QTest::qWait(50);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains(first->displayName()) && alerts[0].contains(second->displayName()))
        << alerts[0].toStdString();
    // The wording depends on the number of scripts that use the parent. With two of them the
    // plural is expected.
    EXPECT_TRUE(alerts[0].contains(QStringLiteral("their"))) << alerts[0].toStdString();
    ASSERT_TRUE(watched);
    EXPECT_TRUE(Window(parent)->isVisible());
    EXPECT_EQ(first->parentScript(), parent);
    EXPECT_EQ(second->parentScript(), parent);

    // Close: the scripts let go of it, then it closes.
    alerts.clear();
    answer = AppKit::AlertDefaultReturn;
    qobject_cast<AppKit::Window*>(Window(parent))->performClose(nullptr);
    // Counts as closed when the document is deleted, when its window controller is gone or when
    // the window is hidden, whichever comes first.
    ASSERT_TRUE(RunMainLoopUntil([&] {
        QMainWindow* window = watched ? Window(watched) : nullptr;
        return !window || !window->isVisible();
    }));
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(first->parentScript(), nullptr);
    EXPECT_EQ(second->parentScript(), nullptr);
}

// --- Choosing the default target --------------------------------------------------------------------

TEST_F(ScriptCommandTest, ChoosingADefaultTargetEditsTheDocumentAndCompilesItAgain)
{
    // TextPad is not started here. Only the location of its application file is needed, for the
    // menu item and for the icon.
    dictionarytest::TextPadProcess textPad;
    const QString textPadPath = QString::fromStdString(textPad.Application().GetPath());
    ScriptDocument* document = OpenDocument(QStringLiteral("get name"));
    ASSERT_TRUE(document->ensureCompiled(false, false));
    document->updateChangeCount(AppKit::Document::ChangeCleared);

    // Stands for an entry in the target menu. The application travels as a path in the represented
    // object, and the command takes it from the sender.
    AppKit::MenuItem application(QStringLiteral("TextPad"), QStringLiteral("doChangeDefaultTarget:"));
    application.setRepresentedObject(textPadPath);
    document->doChangeDefaultTarget(&application);
    EXPECT_TRUE(document->hasDefaultTarget());
    EXPECT_TRUE(document->isDocumentEdited());
    // The target affects how the source compiles, so the earlier compiled script is dropped. The
    // source text itself has not changed.
    EXPECT_FALSE(document->isCompiled());
    EXPECT_EQ(document->windowToolbarPart().defaultTargetIcon16(), QVX::gIconCache.GetIcon16(textPad.Application()));

    // Compiled and unedited again, so the checks after choosing "none" cannot pass on what the
    // first choice left behind.
    ASSERT_TRUE(document->ensureCompiled(false, false));
    document->updateChangeCount(AppKit::Document::ChangeCleared);
    AppKit::MenuItem none(QStringLiteral("none"), QStringLiteral("doChangeDefaultTarget:"));
    // The "none" entry is told apart by this tag and carries no path. Its title plays no part in
    // the test's expectations.
    none.setTag(1);
    document->doChangeDefaultTarget(&none);
    EXPECT_FALSE(document->hasDefaultTarget());
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(document->isCompiled());

    // Anything but a menu item changes nothing.
    document->updateChangeCount(AppKit::Document::ChangeCleared);
    // The document is passed as its own sender because it is a valid object of another type. The
    // command has to check what it was given before it reads a tag or a path.
    document->doChangeDefaultTarget(document);
    EXPECT_FALSE(document->isDocumentEdited());
}

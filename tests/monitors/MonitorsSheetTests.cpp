// The open-resources sheet and the manifest sheet over real script documents: runs in the
// real AppleScript component that leave a file open through the standard additions, real
// transactions in the Apple-event helper process, and manifests of scripts compiled by the
// component; the sheets' widgets are driven offscreen.

#include "monitors/ClosuresSheetController.h"
#include "support/ComponentBundles.h"
#include "monitors/ExternalDebuggingTask.h"
#include "monitors/Manifest.h"
#include "monitors/ManifestSheetController.h"

#include "PellamKit/Application/PellamDocumentController.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"

#include "Application/AppleEventHandlers.h"
#include "Application/MainController.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptDocumentToolbar.h"
#include "ScriptDocument/ScriptErrorSheetController.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/ScriptWindowToolbar.h"

#include "languages/ApplicationModel.h"
#include "languages/DebuggerComponentCalls.h"

#include "../AppleEvents/AEHelperLauncher.h"
#include "../dictionary/TextPadProcess.h"
#include "support/ScratchFolder.h"

#include "MacToolboxLib/CAEDesc.h"

#include "AppKit/Alert.h"
#include <QListView>
#include <QDockWidget>
#include "AppKit/Toolbar.h"
#include "ExpressionsView.h"
#include "BrowserView.h"
#include "Application/QVXApplication.h"
#include "Foundation/NotificationCenter.h"
#include "AppKit/Application.h"
#include "AppKit/Sheets.h"
#include "AppleEvents/AEReceive.h"
#include "AppleEvents/AESend.h"
#include "AppKit/DocumentController.h"
#include "AppKit/WindowController.h"
#include "CarbonCore/FourCharCode.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "Processes/LaunchServices.h"

#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;
using dictionarytest::RunMainLoopUntil;

namespace {

fs::path PlatformRoot()
{
    // TRACELEAF_PLATFORM_ROOT must be set before the suite starts, because the path is built
    // straight from the variable's value.
    return fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT"));
}

// Prepares the platform root once per process: the bundles and the additions have to lie in place
// before the component scan at the end, which would otherwise miss them. Later calls return at the
// flag.
void InstallFixtures()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    testsupport::InstallComponentBundles();
    const fs::path additions = PlatformRoot() / "System/Library/ScriptingAdditions";
    fs::create_directories(additions);
    // The platform root can outlive a test run. A recursive copy onto files that already exist
    // would throw, so a bundle left by an earlier run is kept as it is.
    if (!fs::exists(additions / "StandardAdditions.osax"))
        fs::copy(STANDARD_ADDITIONS_BUNDLE, additions / "StandardAdditions.osax", fs::copy_options::recursive);
    gApplicationModel.ScanOSAComponents();
}

// How many of this process's descriptors are open on the file.
int OpenDescriptors(const fs::path& file)
{
    int count = 0;
    // Each entry in this folder is a symbolic link from a descriptor number to what it has open.
    // The links are compared with the path as written, so the caller must pass an absolute path
    // without links in it.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // A descriptor may be closed between listing and reading. With the error argument
        // read_symlink then gives an empty path, which matches nothing, instead of throwing. A
        // file opened twice counts as 2.
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) == file)
            ++count;
    }
    return count;
}

// Addresses a helper by its application signature. The array reference admits just a literal of
// four characters and its terminator, so a code of the wrong length does not compile.
CAEDesc HelperAddress(const char (&signature)[5])
{
    const OSType code = FOUR_CHAR_CODE(signature);
    CAEDesc address;
    address.Set(typeApplSignature, &code, sizeof code);
    return address;
}

// Begins a transaction in the helper through the real transport and hands the event and its
// reply to the tracker, as a run's send procedure does.
void BeginTransaction(Closures& closures, const CAEDesc& helper)
{
    // The event that begins a transaction belongs to none itself, hence kAnyTransactionID.
    CAEDesc event;
    FailOSErr(AECreateAppleEvent(FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("begi"), &helper, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event));
    CAEDesc reply;
    // The timeout is in ticks of a sixtieth of a second, so 60 * 30 waits for up to 30 seconds.
    // The send has to wait, as TrackEvent below is given the reply as well as the event.
    FailOSErr(AESendMessage(&event, &reply, kAEWaitReply, 60 * 30));
    closures.TrackEvent(FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("begi"), event, reply);
}

// Asks the helper which transactions it was told to finish. The answer has one line for each, the
// event ID and then the transaction's number, such as "ttrm 101" for an abort and "endt 102" for
// an end. Reading does not empty the log, so a test compares the whole text so far; beginning a
// transaction adds no line.
std::string TransactionLog(const CAEDesc& helper)
{
    CAEDesc event;
    FailOSErr(AECreateAppleEvent(FOUR_CHAR_CODE("test"), FOUR_CHAR_CODE("tlog"), &helper, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event));
    CAEDesc reply;
    FailOSErr(AESendMessage(&event, &reply, kAEWaitReply, 60 * 30));
    CAEDesc text;
    FailOSErr(AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &text));
    std::string log;
    text.GetStringData(log);
    return log;
}

// Fixture for sheets driven inside this process. The application objects are made once for the
// suite, while each test gets its own host window, its own list of documents and its own record of
// alerts. Documents made through NewDocument are deleted in TearDown if they still exist by then.
class MonitorsSheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Foundation::SetMainThread();
        InstallFixtures();
        // Both objects are shared by the whole process. They are created only when missing, so a
        // suite that ran earlier may have made them, and they are left in place at the end.
        if (!AppKit::Application::shared())
            new AppKit::Application;
        if (!gMainController)
            new MainController;
    }

    void SetUp() override
    {
        // The component scan must have found the debugging language. Without it no script here
        // could compile or run, so the test stops at once rather than failing later in a less
        // obvious place.
        ASSERT_NE(gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype), nullptr);
        // Answers each alert from code, so that no test hangs waiting for a click, and keeps its
        // wording as "message | informative text". Tests check the part before the bar with
        // startsWith, and check that the list is empty where no alert is expected.
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts.push_back(alert.messageText() + " | " + alert.informativeText());
            return 1000;
        });
        // The sheets shown by ShowClosures and by some manifest tests attach to this window, so it
        // has to be visible before a test begins.
        window.resize(600, 400);
        window.show();
    }

    // The order matters: the hook goes first because it captures this fixture, the sheets end
    // next, and the documents they were shown for are deleted last.
    void TearDown() override
    {
        AppKit::Alert::setTestHook(nullptr);
        // A test may have installed an opener that refers to its own local variables, which no
        // longer exist here.
        Processes::SetSystemOpener(nullptr);
        for (QDialog* sheet : window.findChildren<QDialog*>())
            AppKit::EndSheet(sheet, 0);
        if (AppKit::AttachedSheet(&window))
            AppKit::EndSheet(AppKit::AttachedSheet(&window), 0);
        // Lets the events posted by the ending sheets arrive while the documents still exist.
        QCoreApplication::processEvents();
        // A document that closed itself during the test has turned its QPointer null, and deleting
        // null does nothing.
        for (auto& document : documents)
            delete document.data();
    }

    // Makes a document without a window, enough to compile, run or track resources. It is entered
    // in the list before its source is set, so TearDown finds it however the test goes on.
    ScriptDocument* NewDocument(const QString& source)
    {
        auto* document = new ScriptDocument;
        documents.append(document);
        document->setSourceString(source);
        return document;
    }

    // A document with its window shown: sheets go on that window.
    ScriptDocument* OpenWindow(const QString& source)
    {
        ScriptDocument* document = NewDocument(source);
        document->makeWindowControllers();
        document->showWindows();
        QCoreApplication::processEvents();
        return document;
    }

    // The controller of the sheet of that kind on the document's window, once it is there.
    template <class View>
    static auto SheetOn(ScriptDocumentBase* document) -> decltype(std::declval<View>().controller())
    {
        // The view type decides the controller type: ClosuresTableView yields a
        // ClosuresSheetController pointer, ManifestOutlineView a ManifestSheetController pointer.
        // The value stays null when the wait runs out, so callers have to check it.
        decltype(std::declval<View>().controller()) controller = nullptr;
        RunMainLoopUntil([&] {
            // The attached sheet is looked up anew on each pass, because one sheet may follow
            // another on the same window. A sheet of another kind contains no such view and the
            // wait simply goes on.
            QDialog* sheet = AppKit::AttachedSheet(document->windowForSheet());
            View* view = sheet ? sheet->findChild<View*>() : nullptr;
            controller = view ? view->controller() : nullptr;
            return controller != nullptr;
        });
        return controller;
    }

    // Starts the run and keeps the main loop turning until the document has stopped. True means
    // that the run is over, not that it went well: a script ending in an error also returns true,
    // and false means the wait ran out.
    static bool RunToEnd(ScriptDocumentBase* document)
    {
        document->doExecute(nullptr);
        return RunMainLoopUntil([&] { return document->isStopped(); });
    }

    // A closures sheet on the window for the document; the controller goes with the sheet.
    QPointer<ClosuresSheetController> ShowClosures(ScriptDocumentBase* document)
    {
        // The result is a QPointer, so a test can watch the controller disappear with its sheet
        // through SheetEnded without touching a deleted object.
        auto* controller = new ClosuresSheetController;
        controller->showSheet(&window, document);
        QCoreApplication::processEvents();
        return controller;
    }

    // The sheet ended and its controller went (deleted later, by the event loop).
    template <class Controller>
    static bool SheetEnded(const QPointer<Controller>& controller)
    {
        return RunMainLoopUntil([&] {
            // Qt does not carry out a deleteLater during ordinary event processing at the loop
            // level where it was requested. Delivering the deferred deletes by hand is what lets
            // the pointer turn null inside this wait.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return controller.isNull();
        });
    }

    QWidget window;
    // Guarded pointers, since documents can delete themselves when their window closes.
    QList<QPointer<ScriptDocumentBase>> documents;
    // The alerts of the current test in the order they appeared, filled by the hook set in SetUp.
    QStringList alerts;
};

}  // namespace

// Follows one file from the script's open command to the Close button. The list in the sheet alone
// would not prove anything was closed, so the process's descriptors are counted before and after.
TEST_F(MonitorsSheetTest, AFileARunLeftOpenIsListedAndReallyClosed)
{
    const fs::path file = testsupport::ScratchRoot() / "left open.txt";
    std::ofstream(file) << "data";
    // The script opens the file and then fails without closing it, so the entry must survive a run
    // that ended in an error.
    ScriptDocument* document = NewDocument(QStringLiteral("set r to open for access POSIX file \"%1\"\nerror \"boom\"")
                                               .arg(QString::fromStdString(file.string())));
    ASSERT_TRUE(RunToEnd(document));
    Closures& closures = document->scriptModel()->closures();
    ASSERT_EQ(closures.GetClosureInstances().size(), 1u);
    // The addition runs inside this process, which is why its open file shows up among our own
    // descriptors.
    EXPECT_EQ(OpenDescriptors(file), 1);

    QPointer<ClosuresSheetController> controller = ShowClosures(document);
    ASSERT_EQ(controller->closuresView()->rowCount(), 1);
    const QString row = controller->rowText(0);
    // A row has two lines: the command with the addition it comes from in brackets, then, after a
    // tab, the details, here with the file's name.
    EXPECT_TRUE(row.startsWith(QStringLiteral(" open for access (Standard Additions)\n\t"))) << row.toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral("left open.txt"))) << row.toStdString();
    // Opening a file for access cannot be aborted.
    EXPECT_TRUE(controller->closeButton()->isEnabled());
    EXPECT_FALSE(controller->abortButton()->isEnabled());

    QTest::mouseClick(controller->closeButton(), Qt::LeftButton);
    EXPECT_EQ(OpenDescriptors(file), 0);
    EXPECT_FALSE(closures.HasOpenClosures());
    // Closing the last entry empties the list but leaves the sheet up, with nothing selected for
    // the buttons to act on.
    ASSERT_FALSE(controller.isNull());
    EXPECT_TRUE(controller->sheet()->isVisible());
    EXPECT_EQ(controller->closuresView()->rowCount(), 0);
    EXPECT_FALSE(controller->closeButton()->isEnabled());
    EXPECT_FALSE(controller->forgetButton()->isEnabled());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();

    // Close All on an empty list ends the sheet.
    QTest::mouseClick(controller->closeAllButton(), Qt::LeftButton);
    EXPECT_TRUE(SheetEnded(controller));
}

TEST_F(MonitorsSheetTest, AfterARunTheWindowShowsWhatItLeftOpen)
{
    // A run that ends well shows the open resources at once; one that fails shows its error
    // first, then the open resources. Close closes the file for real either way.
    const fs::path file = testsupport::ScratchRoot() / "left open by a run.txt";
    std::ofstream(file) << "data";
    // Ends in a line break so that each pass can add its own last statement: "r" lets the run end
    // well with the file reference as its result, the error statement makes it fail.
    const QString open = QStringLiteral("set r to open for access POSIX file \"%1\"\n")
                             .arg(QString::fromStdString(file.string()));
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing run" : "good run");
        ScriptDocument* document = OpenWindow(open + (fails ? QStringLiteral("error \"boom\"") : QStringLiteral("r")));
        ASSERT_TRUE(RunToEnd(document));
        EXPECT_EQ(OpenDescriptors(file), 1);
        // The open-resources sheet follows the error sheet on the same window, so the error has to
        // be dismissed before SheetOn can find the other one.
        if (fails) {
            ScriptErrorSheetController* error = ScriptErrorSheetController::attachedTo(document->windowForSheet());
            ASSERT_NE(error, nullptr);
            error->doOK();
        }
        ClosuresSheetController* closures = SheetOn<ClosuresTableView>(document);
        ASSERT_NE(closures, nullptr);
        ASSERT_EQ(closures->closuresView()->rowCount(), 1);
        EXPECT_TRUE(closures->rowText(0).startsWith(QStringLiteral(" open for access (Standard Additions)\n\t")));
        EXPECT_TRUE(closures->rowText(0).contains(QStringLiteral("left open by a run.txt")));
        QTest::mouseClick(closures->closeButton(), Qt::LeftButton);
        EXPECT_EQ(OpenDescriptors(file), 0);
        EXPECT_FALSE(document->scriptModel()->closures().HasOpenClosures());
        // Close leaves the sheet open even when the list is empty, so it is cancelled before the
        // next pass opens its own document.
        QTest::mouseClick(closures->cancelButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

// Checks each button against the helper's own log, which shows what really reached the target. The
// helper numbers its transactions from 101 upwards, so the three begun here are 101, 102 and 103.
TEST_F(MonitorsSheetTest, TransactionsAreAbortedAndEndedInTheHelper)
{
    aetest::HelperProcess helper("TlMa");
    ASSERT_TRUE(helper.Ready());
    const CAEDesc address = HelperAddress("TlMa");
    ScriptDocument* document = NewDocument(QStringLiteral("return 1"));
    Closures& closures = document->scriptModel()->closures();
    BeginTransaction(closures, address);
    BeginTransaction(closures, address);

    QPointer<ClosuresSheetController> controller = ShowClosures(document);
    // A transaction has no second line of details, unlike an opened file.
    EXPECT_EQ(controller->rowText(0), QStringLiteral(" transaction"));
    EXPECT_TRUE(controller->abortButton()->isEnabled());
    // No row was selected by the test, so the sheet opens with the first one selected. Aborting
    // 101 removes its row and the selection passes to 102, which is what the Close button then
    // ends.
    QTest::mouseClick(controller->abortButton(), Qt::LeftButton);
    EXPECT_EQ(TransactionLog(address), "ttrm 101\n");
    QTest::mouseClick(controller->closeButton(), Qt::LeftButton);
    EXPECT_EQ(TransactionLog(address), "ttrm 101\nendt 102\n");
    EXPECT_FALSE(closures.HasOpenClosures());

    QTest::mouseClick(controller->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(SheetEnded(controller));

    // A target that refuses keeps its entry: here the transaction was ended behind the
    // sheet's back, so the helper answers -1728.
    BeginTransaction(closures, address);  // 103
    {
        CAEDesc end;
        // This end event goes straight to the helper and past the tracker. The helper is done with
        // 103 while the tracker still lists it as open, which is the state the next click needs.
        FailOSErr(AECreateAppleEvent(FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("endt"), &address, kAutoGenerateReturnID,
                                     kAnyTransactionID, &end));
        const SInt32 number = 103;
        // The number travels as an attribute of the event, not as a parameter; it tells the helper
        // which transaction to end.
        FailOSErr(AEPutAttributePtr(&end, keyTransactionIDAttr, typeSInt32, &number, sizeof number));
        CAEDesc reply;
        // Waiting for the reply makes sure the helper has finished 103 before the sheet tries to
        // end it again.
        FailOSErr(AESendMessage(&end, &reply, kAEWaitReply, 60 * 30));
    }
    controller = ShowClosures(document);
    QTest::mouseClick(controller->closeButton(), Qt::LeftButton);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().startsWith(QStringLiteral("Mac OS Error | "))) << alerts.first().toStdString();
    // The failed close must lose nothing: the entry remains in the tracker and in the list, so the
    // user can still try again or forget it.
    EXPECT_EQ(closures.GetClosureInstances().size(), 1u);
    EXPECT_EQ(controller->closuresView()->rowCount(), 1);
}

// Three transactions are tracked in the order first, second, first helper, and the second helper
// is killed. Close All ends the first one, fails at the next and must leave the third untouched.
TEST_F(MonitorsSheetTest, CloseAllStopsAtATargetThatQuit)
{
    aetest::HelperProcess first("TlMb");
    aetest::HelperProcess second("TlMc");
    ASSERT_TRUE(first.Ready() && second.Ready());
    ScriptDocument* document = NewDocument(QStringLiteral("return 1"));
    Closures& closures = document->scriptModel()->closures();
    BeginTransaction(closures, HelperAddress("TlMb"));
    BeginTransaction(closures, HelperAddress("TlMc"));
    // This third entry is what tells stopping from skipping. Had Close All gone on past the dead
    // helper, the log below would also hold "endt 102".
    BeginTransaction(closures, HelperAddress("TlMb"));
    second.Kill();

    QPointer<ClosuresSheetController> controller = ShowClosures(document);
    QTest::mouseClick(controller->closeAllButton(), Qt::LeftButton);
    EXPECT_EQ(TransactionLog(HelperAddress("TlMb")), "endt 101\n");
    ASSERT_EQ(alerts.size(), 1);
    // A target that is gone is reported under another title than a target that answers with an
    // error, which gives "Mac OS Error".
    EXPECT_TRUE(alerts.first().startsWith(QStringLiteral("Closing Leaked Resource | "))) << alerts.first().toStdString();
    // Three entries less the one that was closed: the entry that failed and the one that was not
    // reached.
    ASSERT_EQ(closures.GetClosureInstances().size(), 2u);
    ASSERT_FALSE(controller.isNull());
    EXPECT_EQ(controller->closuresView()->rowCount(), 2);

    // Forget drops entries without a word to anybody; the last row stays selected.
    controller->closuresView()->selectRow(1);
    QTest::mouseClick(controller->forgetButton(), Qt::LeftButton);
    EXPECT_EQ(controller->closuresView()->currentRow(), 0);
    QTest::mouseClick(controller->forgetButton(), Qt::LeftButton);
    EXPECT_FALSE(closures.HasOpenClosures());
    // The log is unchanged, so forgetting the entry for this helper sent it nothing.
    EXPECT_EQ(TransactionLog(HelperAddress("TlMb")), "endt 101\n");
    EXPECT_EQ(alerts.size(), 1);

    // Escape cancels.
    QTest::keyClick(controller->closuresView(), Qt::Key_Escape);
    EXPECT_TRUE(SheetEnded(controller));
}

TEST_F(MonitorsSheetTest, ReturnClosesEverythingAndTerminationEndsTheSheet)
{
    aetest::HelperProcess helper("TlMd");
    ASSERT_TRUE(helper.Ready());
    ScriptDocument* document = NewDocument(QStringLiteral("return 1"));
    Closures& closures = document->scriptModel()->closures();
    BeginTransaction(closures, HelperAddress("TlMd"));
    BeginTransaction(closures, HelperAddress("TlMd"));
    QPointer<ClosuresSheetController> controller = ShowClosures(document);
    // The key goes to the list, not to a button, as it would for a user who has just opened the
    // sheet. Both transactions are ended, in the order they were begun, and the sheet closes by
    // itself.
    QTest::keyClick(controller->closuresView(), Qt::Key_Return);
    EXPECT_TRUE(SheetEnded(controller));
    EXPECT_EQ(TransactionLog(HelperAddress("TlMd")), "endt 101\nendt 102\n");

    BeginTransaction(closures, HelperAddress("TlMd"));
    controller = ShowClosures(document);
    // Posts the notification of the program quitting without quitting the test. The sheet must go,
    // but the transaction is neither ended nor forgotten, so it still counts as open afterwards.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXApplicationTerminatingNotification, nullptr);
    EXPECT_TRUE(SheetEnded(controller));
    EXPECT_TRUE(closures.HasOpenClosures());
}

namespace {

// The compiled bytes of a script document's script.
CAEDesc CompiledScript(ScriptDocumentBase* document)
{
    // The script has to be compiled before it can be stored. This is an EXPECT because an ASSERT
    // returns without a value and cannot be used in a function that has a result.
    EXPECT_TRUE(document->ensureCompiled(false, false));
    CAEDesc data;
    document->scriptModel()->StoreScript(data);
    return data;
}

}  // namespace

// Takes one script that uses an application, an addition and an event nobody defines, and checks
// the same manifest twice: as the text report and as the three lists of the sheet, with their
// buttons.
TEST_F(MonitorsSheetTest, TheManifestOfACompiledScript)
{
    dictionarytest::TextPadProcess textPad;
    // The language's own get, set and count go to TextPad as its commands when they act on its
    // objects in its tell block, and an object of it used as a value is got from it.
    ScriptDocument* document = NewDocument(QStringLiteral(
        "tell application \"TextPad\"\n\tmake new document\n\tcount documents\n"
        "\tset name of document 1 to \"A\"\n\tset n to name of document 1\nend tell\n"
        "display dialog \"hello\"\n«event miscdosc»"));
    auto* manifest = new Manifest;
    manifest->Generate(CompiledScript(document), true);
    std::ostringstream report;
    manifest->WriteReport(report);
    // The commands are expected in this order, and the blank line after set shows that nothing
    // else is listed for TextPad. The rows checked further down follow the same order: count is 0,
    // make 1, get 2 and set 3.
    EXPECT_NE(report.str().find("Applications Used:\n  TextPad.app\n    count\n    make\n    get\n    set\n\n"),
              std::string::npos)
        << report.str();
    EXPECT_NE(report.str().find("Scripting Additions Used:\n  StandardAdditions.osax\n    display dialog\n"),
              std::string::npos)
        << report.str();
    // The raw event belongs to no dictionary, so it is listed by its codes. The hexadecimal form
    // is the four characters' bytes: m, i, s, c are 6d, 69, 73, 63.
    EXPECT_NE(report.str().find("Unknown Apple Events:\n  Suite ID: misc (0x6d697363), Event ID: dosc (0x646f7363)\n"),
              std::string::npos)
        << report.str();

    QPointer<ManifestSheetController> controller = new ManifestSheetController;
    controller->showSheet(&window, document, manifest);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->formatText()->text(), ManifestSheetController::nameForScriptType(document->scriptType()));
    ManifestOutlineView* list = controller->applicationsList();
    QAbstractItemModel* rows = list->model();
    ASSERT_EQ(rows->rowCount(), 1);
    const QModelIndex application = rows->index(0, 0);
    EXPECT_EQ(application.data().toString(), QStringLiteral("TextPad"));
    // Nothing is selected when the sheet opens, so there is nothing to reveal yet; the button is
    // checked again below once a row is selected.
    EXPECT_FALSE(controller->revealAppButton()->isEnabled());
    list->expand(application);
    ASSERT_EQ(rows->rowCount(application), 4);
    EXPECT_EQ(rows->index(1, 0, application).data().toString(), QStringLiteral("make"));
    // count answers a result and is drawn as a function, set as a command.
    auto imageOf = [](const QModelIndex& row) {
        return row.data(Qt::DecorationRole).value<QIcon>().pixmap(14).toImage();
    };
    const QModelIndex count = rows->index(0, 0, application);
    const QModelIndex set = rows->index(3, 0, application);
    // Both images must exist before they are compared. One missing icon would differ from the
    // other and let the check below pass for the wrong reason.
    ASSERT_FALSE(imageOf(count).isNull());
    ASSERT_FALSE(imageOf(set).isNull());
    EXPECT_NE(imageOf(count), imageOf(set));

    // Double-clicking a command opens TextPad's dictionary on that command; the Dictionary
    // button does the same for the selected command.
    auto* documents = qobject_cast<PellamDocumentController*>(AppKit::DocumentController::shared());
    ASSERT_NE(documents, nullptr);
    // The manifest keys its applications by file, and that key is also how the document controller
    // finds the dictionary viewer.
    const CFileSpec textPadFile = manifest->GetApplications().begin()->first;
    // Gives the name on the dictionary page now shown, or an empty string while no viewer is open
    // or its page does not hold exactly one entry. That makes it fit for polling.
    auto shownPage = [&]() -> QString {
        ApplicationViewer* viewer = documents->dictionaryForFileSpec(textPadFile);
        if (!viewer || viewer->currentPage().mEntries.size() != 1)
            return {};
        return QString::fromStdU16String(viewer->currentPage().mEntries.front()->mName);
    };
    // The row's rectangle is needed for the click position, and a view gives no usable one for a
    // row that is scrolled out of sight.
    list->scrollTo(set);
    const QPoint setPoint = list->visualRect(set).center();
    // A double click as the mouse makes it: a click, then the second press.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, setPoint);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, setPoint);
    // The wait is for the page rather than the window. In the next step the viewer is already open
    // on set, and only the change to count proves that the button worked.
    ASSERT_TRUE(RunMainLoopUntil([&] { return shownPage() == QStringLiteral("set"); })) << shownPage().toStdString();
    list->setCurrentIndex(count);
    QTest::mouseClick(controller->dictionaryAppButton(), Qt::LeftButton);
    ASSERT_TRUE(RunMainLoopUntil([&] { return shownPage() == QStringLiteral("count"); })) << shownPage().toStdString();
    // Closes the dictionary opened by this test, so that it does not stay among the application's
    // documents for later tests.
    documents->dictionaryForFileSpec(textPadFile)->close();
    list->setCurrentIndex(application);
    EXPECT_TRUE(controller->revealAppButton()->isEnabled());
    EXPECT_TRUE(controller->dictionaryAppButton()->isEnabled());

    QAbstractItemModel* additions = controller->osaxList()->model();
    ASSERT_EQ(additions->rowCount(), 1);
    const QModelIndex addition = additions->index(0, 0);
    controller->osaxList()->expand(addition);
    ASSERT_EQ(additions->rowCount(addition), 1);
    EXPECT_EQ(additions->index(0, 0, addition).data().toString(), QStringLiteral("display dialog"));

    ASSERT_EQ(controller->eventsList()->rowCount(), 1);
    EXPECT_EQ(controller->eventsList()->item(0, 0)->text(), QStringLiteral("misc/dosc"));

    // Find Event: nothing without a selection; the catalogue's page through the system opener.
    QList<QUrl> opened;
    // Collects the addresses instead of handing them to the system, so no browser starts. TearDown
    // takes this opener away again.
    Processes::SetSystemOpener([&](const QUrl& url) {
        opened.append(url);
        return OSStatus(noErr);
    });
    EXPECT_FALSE(controller->findEventButton()->isEnabled());
    // The method is called directly because the disabled button would not pass a click on. It has
    // to cope with an empty selection by itself.
    controller->doFindEvent();
    EXPECT_TRUE(opened.isEmpty());
    controller->eventsList()->selectRow(0);
    QTest::mouseClick(controller->findEventButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    // The search term is the event's class and ID run together, without the slash shown in the
    // list.
    EXPECT_TRUE(opened.first().toString().endsWith(QStringLiteral("search.php?search_str=miscdosc")))
        << opened.first().toString().toStdString();

    // Save Report through the save panel: exactly the report; into a missing folder: an alert
    // and no file.
    const fs::path saved = testsupport::ScratchRoot() / "saved manifest.txt";
    QTest::mouseClick(controller->saveReportButton(), Qt::LeftButton);
    // The save panel does not block: the click returns at once and the panel appears while the
    // main loop runs, so the test waits for it to become visible.
    ASSERT_TRUE(RunMainLoopUntil([&] { return controller->savePanel() && controller->savePanel()->isVisible(); }));
    EXPECT_TRUE(controller->savePanel()->selectedFiles().value(0).endsWith(QStringLiteral("Manifest.txt")));
    controller->savePanel()->selectFile(QString::fromStdString(saved.string()));
    // QFileDialog makes accept protected, but it is public in QDialog, so the call goes through
    // the base class and still reaches the override.
    static_cast<QDialog*>(controller->savePanel())->accept();
    ASSERT_TRUE(RunMainLoopUntil([&] { return fs::exists(saved); }));
    std::ifstream in(saved, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    // Compared with the text written before the sheet was shown, so the saved file must match byte
    // for byte.
    EXPECT_EQ(written.str(), report.str());

    // The folder above this file does not exist, so writing has to fail. The sheet must report it
    // in an alert and must not create the folder to get the file written.
    const fs::path nowhere = testsupport::ScratchRoot() / "missing" / "manifest.xml";
    QTest::mouseClick(controller->saveXMLButton(), Qt::LeftButton);
    ASSERT_TRUE(RunMainLoopUntil([&] { return controller->savePanel() && controller->savePanel()->isVisible(); }));
    controller->savePanel()->selectFile(QString::fromStdString(nowhere.string()));
    static_cast<QDialog*>(controller->savePanel())->accept();
    ASSERT_TRUE(RunMainLoopUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_FALSE(fs::exists(nowhere));

    // Return in a list ends the sheet, and the controller goes with it.
    QTest::keyClick(controller->eventsList(), Qt::Key_Return);
    EXPECT_TRUE(SheetEnded(controller));
}

// The opposite of the manifest test above: of all the statements in the script, just closing
// TextPad's documents may count as a command of TextPad.
TEST_F(MonitorsSheetTest, WorkOnTheScriptsOwnValuesIsNoCommandOfTheApplication)
{
    // Counting, getting and setting lists and variables inside a tell block, a handler defined
    // in the script, a whose clause's test: nothing of it is sent to TextPad.
    dictionarytest::TextPadProcess textPad;
    ScriptDocument* document = NewDocument(QStringLiteral(
        "tell application \"TextPad\"\n\tset x to {1, 2}\n\tcount x\n\tget item 1 of x\n"
        "\tcopy 3 to y\n\tclose every document whose name is \"A\"\nend tell\n"
        "on f()\n\treturn count {1}\nend f\ncount {1, 2}"));
    // A local manifest is enough here, since no sheet is shown for it.
    Manifest manifest;
    manifest.Generate(CompiledScript(document), true);
    std::ostringstream report;
    manifest.WriteReport(report);
    // The text pins both sides of the command: close follows the application's name directly and a
    // blank line follows close. A count, get or set wrongly credited to TextPad would break the
    // match.
    EXPECT_NE(report.str().find("Applications Used:\n  TextPad.app\n    close\n\n"), std::string::npos) << report.str();
}

TEST_F(MonitorsSheetTest, TheManifestCommandShowsTheScriptsManifestOnItsWindow)
{
    dictionarytest::TextPadProcess textPad;
    ScriptDocument* document = OpenWindow(QStringLiteral(
        "tell application \"TextPad\"\n\tmake new document\nend tell\n"
        "display dialog \"hello\"\n«event miscdosc»"));
    // The document has not been compiled yet; the command compiles it itself, which is also why
    // the broken script further down ends with a compile error.
    document->doShowManifest(nullptr);
    ManifestSheetController* controller = SheetOn<ManifestOutlineView>(document);
    ASSERT_NE(controller, nullptr);
    QAbstractItemModel* applications = controller->applicationsList()->model();
    ASSERT_EQ(applications->rowCount(), 1);
    EXPECT_EQ(applications->index(0, 0).data().toString(), QStringLiteral("TextPad"));
    ASSERT_EQ(controller->osaxList()->model()->rowCount(), 1);
    ASSERT_EQ(controller->eventsList()->rowCount(), 1);
    EXPECT_EQ(controller->eventsList()->item(0, 0)->text(), QStringLiteral("misc/dosc"));
    // Saves a picture on request, when the variable names a folder. The checks do not depend on
    // it, and a picture that cannot be saved does not fail the test.
    if (const char* folder = std::getenv("TRACELEAF_SCREENSHOTS")) {
        // The sheet as the user sees it, the applications and additions opened.
        controller->applicationsList()->expand(applications->index(0, 0));
        controller->osaxList()->expand(controller->osaxList()->model()->index(0, 0));
        controller->applicationsList()->setCurrentIndex(applications->index(0, 0, applications->index(0, 0)));
        // Gives the expanded rows and the selection time to be drawn before the sheet is captured.
        QTest::qWait(300);
        QDir().mkpath(QString::fromUtf8(folder));
        controller->sheet()->grab().save(QString::fromUtf8(folder) + QStringLiteral("/manifest-sheet.png"));
    }
    QTest::keyClick(controller->eventsList(), Qt::Key_Escape);
    ASSERT_TRUE(RunMainLoopUntil([&] { return AppKit::AttachedSheet(document->windowForSheet()) == nullptr; }));

    // A script that does not compile shows its compile error and no manifest.
    ScriptDocument* broken = OpenWindow(QStringLiteral("set x to (1 +"));
    broken->doShowManifest(nullptr);
    QCoreApplication::processEvents();
    ScriptErrorSheetController* errorSheet = ScriptErrorSheetController::attachedTo(broken->windowForSheet());
    EXPECT_NE(errorSheet, nullptr);
    // The window's one attached sheet is the error sheet itself, so no manifest sheet came up. The
    // empty list of alerts shows that the error was not reported a second time.
    EXPECT_EQ(AppKit::AttachedSheet(broken->windowForSheet()), errorSheet);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
}

// A script that calls no application, no addition and no raw event still gets its sheet, with
// empty lists and with the buttons that need a selected row disabled.
TEST_F(MonitorsSheetTest, AnEmptyManifestShowsThreeEmptyLists)
{
    ScriptDocument* document = NewDocument(QStringLiteral("return 1 + 1"));
    auto* manifest = new Manifest;
    manifest->Generate(CompiledScript(document), true);
    QPointer<ManifestSheetController> controller = new ManifestSheetController;
    controller->showSheet(&window, document, manifest);
    EXPECT_EQ(controller->applicationsList()->model()->rowCount(), 0);
    EXPECT_EQ(controller->osaxList()->model()->rowCount(), 0);
    EXPECT_EQ(controller->eventsList()->rowCount(), 0);
    for (QPushButton* button : {controller->findEventButton(), controller->revealAppButton(),
                                controller->dictionaryAppButton(), controller->revealOSAXButton(),
                                controller->dictionaryOSAXButton()})
        EXPECT_FALSE(button->isEnabled());
    // The manifest sheet, like the one for open resources, must go when the program quits.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXApplicationTerminatingNotification, nullptr);
    EXPECT_TRUE(SheetEnded(controller));
}


TEST(ExternalDebuggingErrors, TheRequesterHearsSuccessForAScriptsOwnStopAndOneCodeForEveryCancel)
{
    // Each row gives the run's error, the error the requester is told and whether the error
    // message is left out. For example -30003 becomes success without a message, while -30005,
    // -1711 and -128 all become userCanceledErr. Other errors, such as 42, pass through with their
    // message.
    const struct {
        long run;
        long reported;
        bool dropsMessage;
    } cases[] = {
        {noErr, noErr, false},         {-30003, noErr, true},  {-30005, userCanceledErr, false},
        {-1711, userCanceledErr, false}, {-128, userCanceledErr, false}, {-1753, -1753, false},
        {42, 42, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected answer, so a row fails if MapRunError returns
        // without setting the flag.
        bool drop = !c.dropsMessage;
        EXPECT_EQ(ExternalDebuggingTask::MapRunError(c.run, drop), c.reported) << c.run;
        EXPECT_EQ(drop, c.dropsMessage) << c.run;
    }
}

namespace {

// This process plays both sides of a debugging request for a document that is already open:
// its handler of 'daDU'/'DBUG' hands the request to a task for that document, as the
// program's handler does for a document found by its debug ID, and it keeps each 'DBU!' it
// gets back.
QPointer<ScriptDocumentBase> gRequestedDocument;
// The outcomes in the order they arrived. The list is shared by the tests below, and each of them
// clears it before sending its first request.
std::vector<CAEDesc> gOutcomes;

// Creates the task at once, while the event can still be read, but performs it from the event
// loop. The handler thereby returns first, and the sender has its reply before the run begins.
OSErr HandleTestDebugRequest(const AppleEvent* event, AppleEvent*, SRefCon)
{
    auto* task = new ExternalDebuggingTask(gRequestedDocument, true, event);
    QTimer::singleShot(0, task, [task] { task->perform(nullptr); });
    return noErr;
}

OSErr HandleTestDebugOutcome(const AppleEvent* event, AppleEvent*, SRefCon)
{
    CAEDesc copy;
    // The event belongs to whoever dispatches it and is gone after the handler returns, so a copy
    // is kept.
    copy.Copy(event);
    gOutcomes.push_back(std::move(copy));
    return noErr;
}

// Reads the error number of an outcome. When the parameter is missing the number stays 0, which
// equals noErr, so this alone does not tell a reported success from an absent number.
SInt32 OutcomeNumber(const CAEDesc& outcome)
{
    SInt32 number = 0;
    DescType type = 0;
    Size size = 0;
    AEGetParamPtr(&outcome, keyErrorNumber, typeSInt32, &type, &number, sizeof number, &size);
    return number;
}

// Tells whether a parameter is present, whatever its type.
bool OutcomeHas(const CAEDesc& outcome, AEKeyword keyword)
{
    CAEDesc value;
    return AEGetParamDesc(&outcome, keyword, typeWildCard, &value) == noErr;
}

}  // namespace

// Sends requests for documents that are already open and follows three cases: a run that pauses
// and is continued, a second request in the middle of it, and a script that does not compile. In
// each case the document has to survive the request.
TEST_F(MonitorsSheetTest, ARequestForAnOpenDocumentRunsItThereAndLeavesItAsItWas)
{
    AEInstallEventHandler(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("DBUG"), &HandleTestDebugRequest, nullptr, false);
    AEInstallEventHandler(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("DBU!"), &HandleTestDebugOutcome, nullptr, false);
    gOutcomes.clear();
    // Sends one request from this process to itself. It returns how many outcomes there were
    // before the send, which is the index at which the next one will arrive; outcomeAfter takes
    // that number.
    const auto request = [&](ScriptDocumentBase* document) {
        gRequestedDocument = document;
        // Counted before sending, since an outcome might otherwise arrive before the count and be
        // waited for in vain.
        const size_t before = gOutcomes.size();
        ProcessSerialNumber self{0, kCurrentProcess};
        CAEDesc address;
        address.Set(typeProcessSerialNumber, &self, sizeof self);
        CAEDesc event, id, reply;
        FailOSErr(AECreateAppleEvent(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("DBUG"), &address, kAutoGenerateReturnID,
                                     kAnyTransactionID, &event));
        id.SetString(QStringLiteral("open document"));
        AEPutParamDesc(&event, FOUR_CHAR_CODE("DSID"), &id);
        EXPECT_EQ(AESendMessage(&event, &reply, kAEWaitReply, 60 * 30), noErr);
        return before;
    };
    const auto outcomeAfter = [&](size_t before) -> const CAEDesc* {
        if (!RunMainLoopUntil([&] { return gOutcomes.size() > before; }))
            return nullptr;
        // Points into the vector, so it holds only until another outcome is appended. Each result
        // below is read before the next request or continuation.
        return &gOutcomes[before];
    };

    // The document's own default target, which the request borrows for its run.
    ScriptDocument* document = OpenWindow(QStringLiteral("set x to 2\nreturn x * 21"));
    // The command switches debugging over, so it may be called only when debugging is off;
    // otherwise it would turn it off and nothing would pause.
    if (!document->isDebuggable())
        document->doToggleDebugging(nullptr);
    ASSERT_TRUE(document->isDebuggable());
    // The document's own target is given by signature, while the requester's address is a process
    // serial number. The descriptor's type is thus enough to tell below which of the two is in
    // force.
    const OSType signature = FOUR_CHAR_CODE("TlDt");
    CAEDesc ownTarget;
    ownTarget.Set(typeApplSignature, &signature, sizeof signature);
    document->setDefaultTarget(ownTarget);

    // The run waits at its first statement (the default), with the requester as the target.
    size_t first = request(document);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->state() == kStatePaused; }));
    EXPECT_NE(document->defaultTargetDesc().GetType(), typeApplSignature);

    // A second request while the first one's run is paused is refused and changes nothing.
    const CAEDesc* refused = outcomeAfter(request(document));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(OutcomeNumber(*refused), errAEEventNotHandled);
    EXPECT_FALSE(OutcomeHas(*refused, keyDirectObject));
    EXPECT_EQ(document->state(), kStatePaused);

    // Continued, the run ends: the outcome goes back, the document stays open with its own target.
    document->doExecute(nullptr);
    // The first request returned 0, but the refusal of the second one arrived earlier and took
    // index 0. The first run's own outcome is therefore at index 1.
    const CAEDesc* outcome = outcomeAfter(first + 1);
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(OutcomeNumber(*outcome), noErr);
    CAEDesc result;
    ASSERT_EQ(AEGetParamDesc(outcome, keyDirectObject, typeSInt32, &result), noErr);
    // The script sets x to 2 and returns x * 21.
    EXPECT_EQ(result.GetLong(), 42);
    EXPECT_TRUE(OutcomeHas(*outcome, FOUR_CHAR_CODE("RVsc")));
    ASSERT_TRUE(document->isStopped());
    // Unlike a document made for a request, this one was the user's already and must keep its
    // window.
    EXPECT_FALSE(document->windowControllers().isEmpty());
    ASSERT_EQ(document->defaultTargetDesc().GetType(), typeApplSignature);
    OSType restored = 0;
    // The type alone could be right with another signature in it, so the restored target is
    // compared by content as well.
    document->defaultTargetDesc().GetData(&restored, sizeof restored);
    EXPECT_EQ(restored, signature);

    // A document whose script does not compile: -1753, and the document keeps its text.
    ScriptDocument* broken = OpenWindow(QStringLiteral("set x to (1 +"));
    const CAEDesc* uncompiled = outcomeAfter(request(broken));
    ASSERT_NE(uncompiled, nullptr);
    EXPECT_EQ(OutcomeNumber(*uncompiled), errOSAScriptError);
    EXPECT_TRUE(broken->isStopped());
    EXPECT_EQ(broken->sourceString(), QStringLiteral("set x to (1 +"));

    // Handlers are registered for the whole process. The next test installs the program's own
    // handler for the same request, so this one must be gone by then.
    AERemoveEventHandler(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("DBUG"), &HandleTestDebugRequest, false);
    AERemoveEventHandler(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("DBU!"), &HandleTestDebugOutcome, false);
}

// Follows documents that the program itself makes for a request, through three endings: a run that
// succeeds, one that fails and one cut short by closing the window. The three outcomes are
// expected in gOutcomes at index 0, 1 and 2.
TEST_F(MonitorsSheetTest, AHandedOverScriptWaitsInAWindowNamedForTheRequesterThatGoesWhenTheRunEnds)
{
    // This process, registered under a name of its own, hands scripts to the program's own
    // handler of the request.
    AEReceivePortInfo info;
    // This name is the one expected in the window title further down, as "MonitorsRequester
    // (Debugging)".
    info.name = "MonitorsRequester";
    info.bundleIdentifier = "org.traceleaf.tests.monitors";
    ASSERT_EQ(AEOpenReceivePort(info), noErr);
    AEInstallEventHandler(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("DBUG"), &HandleDebugScriptEvent, nullptr, false);
    AEInstallEventHandler(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("DBU!"), &HandleTestDebugOutcome, nullptr, false);
    gOutcomes.clear();

    // Hands the script over; answers the document made for it once it waits at its first
    // statement (null when none does).
    const auto handOver = [&](const QString& source, const QString& debugID) -> QPointer<ScriptDocumentBase> {
        // The document made here just compiles the source. It is not run, so the search below,
        // which looks for a paused document, cannot mistake it for the one that was handed over.
        const CAEDesc script = CompiledScript(NewDocument(source));
        ProcessSerialNumber self{0, kCurrentProcess};
        CAEDesc address, event, id, reply;
        address.Set(typeProcessSerialNumber, &self, sizeof self);
        FailOSErr(AECreateAppleEvent(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("DBUG"), &address, kAutoGenerateReturnID,
                                     kAnyTransactionID, &event));
        id.SetString(debugID);
        AEPutParamDesc(&event, FOUR_CHAR_CODE("DSID"), &id);
        AEPutParamDesc(&event, FOUR_CHAR_CODE("DCPT"), &script);
        EXPECT_EQ(AESendMessage(&event, &reply, kAEWaitReply, 60 * 30), noErr);
        QPointer<ScriptDocumentBase> handed;
        // The new document is recognised by being paused, as the reply does not name it. This
        // works while one document at a time is paused; each case below therefore finishes before
        // the next hand-over.
        RunMainLoopUntil([&] {
            for (AppKit::Document* document : AppKit::DocumentController::shared()->documents()) {
                auto* candidate = qobject_cast<ScriptDocumentBase*>(document);
                if (candidate && candidate->state() == kStatePaused)
                    handed = candidate;
            }
            return !handed.isNull();
        });
        return handed;
    };
    // Waits for a document to be deleted, delivering deferred deletes by hand as SheetEnded does
    // for controllers.
    const auto gone = [](QPointer<ScriptDocumentBase>& document) {
        return RunMainLoopUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return document.isNull();
        });
    };

    // The requester is the run's target and names the window; the window goes with the run.
    QPointer<ScriptDocumentBase> handed = handOver(QStringLiteral("set x to 6\nreturn x * 7"), QStringLiteral("good"));
    ASSERT_FALSE(handed.isNull());
    ASSERT_FALSE(handed->windowControllers().isEmpty());
    EXPECT_EQ(handed->windowControllers().first()->window()->windowTitle(),
              QStringLiteral("MonitorsRequester (Debugging)"));
    // The window has the panes of any debugged script: its Show Result item opens the drawer
    // on the paused frame, its variables and its watch expressions.
    {
        AppKit::ToolbarItem* showResult = nullptr;
        for (AppKit::ToolbarItem* item : handed->windowToolbarPart().toolbar()->items())
            if (item->identifier() == ScriptToolbarID::ToggleResult)
                showResult = item;
        ASSERT_NE(showResult, nullptr);
        // Brings the item's enabled state up to date with the paused run before it is read.
        showResult->validate();
        ASSERT_TRUE(showResult->isEnabled());
        // The item switches the drawer over, so it is used only when the drawer is closed; a
        // second switch would hide it.
        if (!handed->resultDrawerVisible())
            showResult->performAction();
        EXPECT_TRUE(handed->resultDrawerVisible());
        QDockWidget* drawer = handed->resultDrawerPart().resultDrawer();
        ASSERT_NE(drawer, nullptr);
        auto* stack = drawer->findChild<QListView*>(QStringLiteral("stack"));
        ASSERT_NE(stack, nullptr);
        // The script is paused at its top level with no handler entered, so the stack holds a
        // single frame.
        EXPECT_EQ(stack->model()->rowCount(), 1);
        EXPECT_NE(drawer->findChild<BrowserView*>(QStringLiteral("variables")), nullptr);
        EXPECT_NE(handed->resultPanes().expressionsView(), nullptr);
    }
    ASSERT_EQ(handed->defaultTargetDesc().GetType(), typeProcessSerialNumber);
    // While the script waits, the requester must not have heard anything.
    EXPECT_TRUE(gOutcomes.empty());
    handed->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return gOutcomes.size() == 1; }));
    EXPECT_EQ(OutcomeNumber(gOutcomes[0]), noErr);
    CAEDesc result;
    ASSERT_EQ(AEGetParamDesc(&gOutcomes[0], keyDirectObject, typeSInt32, &result), noErr);
    EXPECT_EQ(result.GetLong(), 42);
    EXPECT_TRUE(gone(handed));

    // A run that fails keeps its window open to show the error.
    handed = handOver(QStringLiteral("error \"boom\" number 42"), QStringLiteral("failing"));
    ASSERT_FALSE(handed.isNull());
    handed->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return gOutcomes.size() == 2; }));
    EXPECT_EQ(OutcomeNumber(gOutcomes[1]), 42);
    EXPECT_TRUE(OutcomeHas(gOutcomes[1], keyErrorString));
    // Carries out any deletion already scheduled. If the document were going away after the failed
    // run, the pointer would be null in the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(handed.isNull());
    EXPECT_NE(ScriptErrorSheetController::attachedTo(handed->windowForSheet()), nullptr);
    // The error sheet is still on the window and is ended first, so that the document can then be
    // closed.
    AppKit::EndSheet(AppKit::AttachedSheet(handed->windowForSheet()), 1);
    handed->close();
    EXPECT_TRUE(gone(handed));

    // The user closes the window while the script waits: the run stops, the requester hears
    // of the cancel, and the document goes once.
    handed = handOver(QStringLiteral("return 1"), QStringLiteral("closed"));
    ASSERT_FALSE(handed.isNull());
    // The script is paused and has not finished. Closing has to end the run and still send an
    // outcome, since the requester would otherwise go on waiting.
    handed->close();
    ASSERT_TRUE(RunMainLoopUntil([&] { return gOutcomes.size() == 3; }));
    EXPECT_EQ(OutcomeNumber(gOutcomes[2]), userCanceledErr);
    EXPECT_TRUE(gone(handed));

    AERemoveEventHandler(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("DBUG"), &HandleDebugScriptEvent, false);
    AERemoveEventHandler(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("DBU!"), &HandleTestDebugOutcome, false);
}

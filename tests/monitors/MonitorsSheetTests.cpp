// The open-resources sheet and the manifest sheet over real script documents: runs in the
// real AppleScript component that leave a file open through the standard additions, real
// transactions in the Apple-event helper process, and manifests of scripts compiled by the
// component; the sheets' widgets are driven offscreen.

#include "monitors/ClosuresSheetController.h"
#include "monitors/ExternalDebuggingTask.h"
#include "monitors/Manifest.h"
#include "monitors/ManifestSheetController.h"

#include "Application/MainController.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptModel.h"

#include "languages/ApplicationModel.h"
#include "languages/DebuggerComponentCalls.h"

#include "../AppleEvents/AEHelperLauncher.h"
#include "../dictionary/TextPadProcess.h"
#include "support/ScratchFolder.h"

#include "MacToolboxLib/CAEDesc.h"

#include "AppKit/Alert.h"
#include "Application/QVXApplication.h"
#include "Foundation/NotificationCenter.h"
#include "AppKit/Application.h"
#include "AppKit/Sheets.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "Processes/LaunchServices.h"

#include <QFileDialog>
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

fs::path ComponentsFolder(FSVolumeRefNum domain)
{
    const fs::path folder = Files::FolderPathForType(domain, kComponentsFolderType);
    fs::create_directories(folder);
    return folder;
}

fs::path PlatformRoot()
{
    return fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT"));
}

void InstallFixtures()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    const fs::path system = ComponentsFolder(kSystemDomain) / "AppleScript.component";
    if (!fs::exists(system))
        fs::copy(APPLESCRIPT_COMPONENT_BUNDLE, system, fs::copy_options::recursive);
    const fs::path debugger = ComponentsFolder(kUserDomain) / "Traceleaf 4.5.component";
    if (!fs::exists(debugger))
        fs::copy(TRACELEAF_DEBUGGING_COMPONENT_BUNDLE, debugger, fs::copy_options::recursive);
    const fs::path additions = PlatformRoot() / "System/Library/ScriptingAdditions";
    fs::create_directories(additions);
    if (!fs::exists(additions / "StandardAdditions.osax"))
        fs::copy(STANDARD_ADDITIONS_BUNDLE, additions / "StandardAdditions.osax", fs::copy_options::recursive);
    gApplicationModel.ScanOSAComponents();
}

// How many of this process's descriptors are open on the file.
int OpenDescriptors(const fs::path& file)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) == file)
            ++count;
    }
    return count;
}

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
    CAEDesc event;
    FailOSErr(AECreateAppleEvent(FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("begi"), &helper, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event));
    CAEDesc reply;
    FailOSErr(AESendMessage(&event, &reply, kAEWaitReply, 60 * 30));
    closures.TrackEvent(FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("begi"), event, reply);
}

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

class MonitorsSheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Foundation::SetMainThread();
        InstallFixtures();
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
        window.resize(600, 400);
        window.show();
    }

    void TearDown() override
    {
        AppKit::Alert::setTestHook(nullptr);
        Processes::SetSystemOpener(nullptr);
        for (QDialog* sheet : window.findChildren<QDialog*>())
            AppKit::EndSheet(sheet, 0);
        if (AppKit::AttachedSheet(&window))
            AppKit::EndSheet(AppKit::AttachedSheet(&window), 0);
        QCoreApplication::processEvents();
        for (auto& document : documents)
            delete document.data();
    }

    ScriptDocument* NewDocument(const QString& source)
    {
        auto* document = new ScriptDocument;
        documents.append(document);
        document->setSourceString(source);
        return document;
    }

    static bool RunToEnd(ScriptDocumentBase* document)
    {
        document->doExecute(nullptr);
        return RunMainLoopUntil([&] { return document->isStopped(); });
    }

    // A closures sheet on the window for the document; the controller goes with the sheet.
    QPointer<ClosuresSheetController> ShowClosures(ScriptDocumentBase* document)
    {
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
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return controller.isNull();
        });
    }

    QWidget window;
    QList<QPointer<ScriptDocumentBase>> documents;
    QStringList alerts;
};

}  // namespace

TEST_F(MonitorsSheetTest, AFileARunLeftOpenIsListedAndReallyClosed)
{
    const fs::path file = testsupport::ScratchRoot() / "left open.txt";
    std::ofstream(file) << "data";
    ScriptDocument* document = NewDocument(QStringLiteral("set r to open for access POSIX file \"%1\"\nerror \"boom\"")
                                               .arg(QString::fromStdString(file.string())));
    ASSERT_TRUE(RunToEnd(document));
    Closures& closures = document->scriptModel()->closures();
    ASSERT_EQ(closures.GetClosureInstances().size(), 1u);
    EXPECT_EQ(OpenDescriptors(file), 1);

    QPointer<ClosuresSheetController> controller = ShowClosures(document);
    ASSERT_EQ(controller->closuresView()->rowCount(), 1);
    const QString row = controller->rowText(0);
    EXPECT_TRUE(row.startsWith(QStringLiteral(" open for access (Standard Additions)\n\t"))) << row.toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral("left open.txt"))) << row.toStdString();
    // Opening a file for access cannot be aborted.
    EXPECT_TRUE(controller->closeButton()->isEnabled());
    EXPECT_FALSE(controller->abortButton()->isEnabled());

    QTest::mouseClick(controller->closeButton(), Qt::LeftButton);
    EXPECT_EQ(OpenDescriptors(file), 0);
    EXPECT_FALSE(closures.HasOpenClosures());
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
    EXPECT_EQ(controller->rowText(0), QStringLiteral(" transaction"));
    EXPECT_TRUE(controller->abortButton()->isEnabled());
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
        FailOSErr(AECreateAppleEvent(FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("endt"), &address, kAutoGenerateReturnID,
                                     kAnyTransactionID, &end));
        const SInt32 number = 103;
        FailOSErr(AEPutAttributePtr(&end, keyTransactionIDAttr, typeSInt32, &number, sizeof number));
        CAEDesc reply;
        FailOSErr(AESendMessage(&end, &reply, kAEWaitReply, 60 * 30));
    }
    controller = ShowClosures(document);
    QTest::mouseClick(controller->closeButton(), Qt::LeftButton);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().startsWith(QStringLiteral("Mac OS Error | "))) << alerts.first().toStdString();
    EXPECT_EQ(closures.GetClosureInstances().size(), 1u);
    EXPECT_EQ(controller->closuresView()->rowCount(), 1);
}

TEST_F(MonitorsSheetTest, CloseAllStopsAtATargetThatQuit)
{
    aetest::HelperProcess first("TlMb");
    aetest::HelperProcess second("TlMc");
    ASSERT_TRUE(first.Ready() && second.Ready());
    ScriptDocument* document = NewDocument(QStringLiteral("return 1"));
    Closures& closures = document->scriptModel()->closures();
    BeginTransaction(closures, HelperAddress("TlMb"));
    BeginTransaction(closures, HelperAddress("TlMc"));
    BeginTransaction(closures, HelperAddress("TlMb"));
    second.Kill();

    QPointer<ClosuresSheetController> controller = ShowClosures(document);
    QTest::mouseClick(controller->closeAllButton(), Qt::LeftButton);
    EXPECT_EQ(TransactionLog(HelperAddress("TlMb")), "endt 101\n");
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().startsWith(QStringLiteral("Closing Leaked Resource | "))) << alerts.first().toStdString();
    ASSERT_EQ(closures.GetClosureInstances().size(), 2u);
    ASSERT_FALSE(controller.isNull());
    EXPECT_EQ(controller->closuresView()->rowCount(), 2);

    // Forget drops entries without a word to anybody; the last row stays selected.
    controller->closuresView()->selectRow(1);
    QTest::mouseClick(controller->forgetButton(), Qt::LeftButton);
    EXPECT_EQ(controller->closuresView()->currentRow(), 0);
    QTest::mouseClick(controller->forgetButton(), Qt::LeftButton);
    EXPECT_FALSE(closures.HasOpenClosures());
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
    QTest::keyClick(controller->closuresView(), Qt::Key_Return);
    EXPECT_TRUE(SheetEnded(controller));
    EXPECT_EQ(TransactionLog(HelperAddress("TlMd")), "endt 101\nendt 102\n");

    BeginTransaction(closures, HelperAddress("TlMd"));
    controller = ShowClosures(document);
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXApplicationTerminatingNotification, nullptr);
    EXPECT_TRUE(SheetEnded(controller));
    EXPECT_TRUE(closures.HasOpenClosures());
}

namespace {

// The compiled bytes of a script document's script.
CAEDesc CompiledScript(ScriptDocumentBase* document)
{
    EXPECT_TRUE(document->ensureCompiled(false, false));
    CAEDesc data;
    document->scriptModel()->StoreScript(data);
    return data;
}

}  // namespace

TEST_F(MonitorsSheetTest, TheManifestOfACompiledScript)
{
    dictionarytest::TextPadProcess textPad;
    ScriptDocument* document = NewDocument(QStringLiteral(
        // The language's own count is no command of TextPad's.
        "tell application \"TextPad\"\n\tmake new document\n\tcount documents\nend tell\n"
        "display dialog \"hello\"\n«event miscdosc»"));
    auto* manifest = new Manifest;
    manifest->Generate(CompiledScript(document), true);
    std::ostringstream report;
    manifest->WriteReport(report);
    EXPECT_NE(report.str().find("Applications Used:\n  TextPad.app\n    make\n"), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("Scripting Additions Used:\n  StandardAdditions.osax\n    display dialog\n"),
              std::string::npos)
        << report.str();
    EXPECT_NE(report.str().find("Unknown Apple Events:\n  Suite ID: misc (0x6d697363), Event ID: dosc (0x646f7363)\n"),
              std::string::npos)
        << report.str();

    QPointer<ManifestSheetController> controller = new ManifestSheetController;
    controller->showSheet(&window, document, manifest);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->formatText()->text(), ManifestSheetController::nameForScriptType(document->scriptType()));
    ASSERT_EQ(controller->applicationsList()->topLevelItemCount(), 1);
    QTreeWidgetItem* application = controller->applicationsList()->topLevelItem(0);
    EXPECT_EQ(application->text(0), QStringLiteral("TextPad"));
    EXPECT_FALSE(controller->revealAppButton()->isEnabled());
    application->setExpanded(true);
    ASSERT_EQ(application->childCount(), 1);
    EXPECT_EQ(application->child(0)->text(0), QStringLiteral("make"));
    controller->applicationsList()->setCurrentItem(application);
    EXPECT_TRUE(controller->revealAppButton()->isEnabled());
    EXPECT_TRUE(controller->dictionaryAppButton()->isEnabled());

    ASSERT_EQ(controller->osaxList()->topLevelItemCount(), 1);
    QTreeWidgetItem* addition = controller->osaxList()->topLevelItem(0);
    addition->setExpanded(true);
    ASSERT_EQ(addition->childCount(), 1);
    EXPECT_EQ(addition->child(0)->text(0), QStringLiteral("display dialog"));

    ASSERT_EQ(controller->eventsList()->rowCount(), 1);
    EXPECT_EQ(controller->eventsList()->item(0, 0)->text(), QStringLiteral("misc/dosc"));
    // A picture of the sheet for whoever asks for one (tools/screenshot.sh-style checks).
    if (const char* folder = std::getenv("TRACELEAF_SCREENSHOT_DIR"))
        controller->sheet()->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/manifest-sheet.png"));

    // Find Event: nothing without a selection; the catalogue's page through the system opener.
    QList<QUrl> opened;
    Processes::SetSystemOpener([&](const QUrl& url) {
        opened.append(url);
        return OSStatus(noErr);
    });
    EXPECT_FALSE(controller->findEventButton()->isEnabled());
    controller->doFindEvent();
    EXPECT_TRUE(opened.isEmpty());
    controller->eventsList()->selectRow(0);
    QTest::mouseClick(controller->findEventButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().toString().endsWith(QStringLiteral("search.php?search_str=miscdosc")))
        << opened.first().toString().toStdString();

    // Save Report through the save panel: exactly the report; into a missing folder: an alert
    // and no file.
    const fs::path saved = testsupport::ScratchRoot() / "saved manifest.txt";
    QTest::mouseClick(controller->saveReportButton(), Qt::LeftButton);
    ASSERT_TRUE(RunMainLoopUntil([&] { return controller->savePanel() && controller->savePanel()->isVisible(); }));
    EXPECT_TRUE(controller->savePanel()->selectedFiles().value(0).endsWith(QStringLiteral("Manifest.txt")));
    controller->savePanel()->selectFile(QString::fromStdString(saved.string()));
    static_cast<QDialog*>(controller->savePanel())->accept();
    ASSERT_TRUE(RunMainLoopUntil([&] { return fs::exists(saved); }));
    std::ifstream in(saved, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), report.str());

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

TEST_F(MonitorsSheetTest, AnEmptyManifestShowsThreeEmptyLists)
{
    ScriptDocument* document = NewDocument(QStringLiteral("return 1 + 1"));
    auto* manifest = new Manifest;
    manifest->Generate(CompiledScript(document), true);
    QPointer<ManifestSheetController> controller = new ManifestSheetController;
    controller->showSheet(&window, document, manifest);
    EXPECT_EQ(controller->applicationsList()->topLevelItemCount(), 0);
    EXPECT_EQ(controller->osaxList()->topLevelItemCount(), 0);
    EXPECT_EQ(controller->eventsList()->rowCount(), 0);
    for (QPushButton* button : {controller->findEventButton(), controller->revealAppButton(),
                                controller->dictionaryAppButton(), controller->revealOSAXButton(),
                                controller->dictionaryOSAXButton()})
        EXPECT_FALSE(button->isEnabled());
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXApplicationTerminatingNotification, nullptr);
    EXPECT_TRUE(SheetEnded(controller));
}


TEST(ExternalDebuggingErrors, TheRequesterHearsSuccessForAScriptsOwnStopAndOneCodeForEveryCancel)
{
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
        bool drop = !c.dropsMessage;
        EXPECT_EQ(ExternalDebuggingTask::MapRunError(c.run, drop), c.reported) << c.run;
        EXPECT_EQ(drop, c.dropsMessage) << c.run;
    }
}

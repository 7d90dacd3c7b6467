// The program's side: "Check for Updates…" from its menu against the loopback server, and
// its launch steps (the scheduled check, then the crash-report question).
#include "AppKit/MainMenu.h"
#include "Application/MainController.h"
#include "Application/QVXApplication.h"
#include "Application/SoftwareUpdateHooks.h"
#include "Foundation/UserDefaults.h"
#include "LoopbackServer.h"
#include "MacToolboxLib/Folders.h"
#include "SoftwareUpdate/QVXCrashReporter.h"
#include "SoftwareUpdate/QVXSecureTransfer.h"
#include "SoftwareUpdate/QVXSoftwareUpdateController.h"
#include "UpdateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class ApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override { m_application = new QVXApplication; }
    void TearDown() override { delete m_application; }

private:
    QVXApplication* m_application = nullptr;
};

[[maybe_unused]] testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

Foundation::UserDefaults& ProgramDefaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

bool WaitForCheck()
{
    return QTest::qWaitFor([] { return !QVX::QVXSoftwareUpdateController::instance().isChecking(); }, 30000) &&
           QTest::qWaitFor([] { return QVX::BackgroundTransfersRunning() == 0; }, 30000);
}

class Program : public testing::Test {
protected:
    // The program's bundle before the controller is made: its start-up installs the bundle's
    // debugging component.
    static void SetUpTestSuite()
    {
        Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE)));
    }

    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        qputenv("TRACELEAF_UPDATE_SERVER", server.baseURL().toUtf8());
        qputenv("TRACELEAF_UPDATE_CA_FILE", FixturePath(QStringLiteral("ca.pem")).toUtf8());
        qputenv("TRACELEAF_CRASH_REPORT_SERVER", (server.baseURL() + QStringLiteral("/reports")).toUtf8());
        qputenv("TRACELEAF_CRASH_REPORT_CA_FILE", FixturePath(QStringLiteral("ca.pem")).toUtf8());
        // The program's own Info.plist, as the build made it.
        Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE)));
        ASSERT_EQ(Foundation::Bundle::MainBundle()->Version(), QStringLiteral("4.5.0"));
        // The first launch's question about automatic checks has been answered.
        ProgramDefaults().setBool(QStringLiteral("SoftwareUpdateAsked"), true);
        ProgramDefaults().setInteger(QStringLiteral("SoftwareUpdateMode"), 0);
        ProgramDefaults().removeObjectForKey(QStringLiteral("SoftwareUpdateLastCheck"));
        QVX::QVXSoftwareUpdateController::setURLOpener([](const QUrl&) { return true; });
        InstallSoftwareUpdateHooks();
        AppKit::App()->setDelegate(&controller);
        controller.buildMainMenu();
    }

    void TearDown() override
    {
        EXPECT_TRUE(WaitForCheck());
        AppKit::App()->setDelegate(nullptr);
        QVXMainController::setHooks({});
        QVX::QVXSoftwareUpdateController::setURLOpener({});
    }

    void answerWith(const QString& current)
    {
        const QByteArray body = PlistBytes(QVariantMap{{QStringLiteral("CurrentVersion"), current},
                                                       {QStringLiteral("MajorChanges"), QStringLiteral("New things.")},
                                                       {QStringLiteral("ReleaseDate"), QStringLiteral("1 December 2026")},
                                                       {QStringLiteral("DownloadURL"), QStringLiteral("https://traceleaf.example.org/")}});
        server.handler = [body](const HttpRequest& request) {
            return request.path == QLatin1String("/versions/com.qvx.traceleaf.php") ? Reply(200, body)
                                                                                      : Reply(404, {});
        };
    }

    LoopbackServer server;
    MainController controller;
};

}  // namespace

TEST_F(Program, CheckForUpdatesShowsCurrentNewerAndTooNewAndRecordsTheCheck)
{
    AppKit::MenuItem* item = AppKit::MainMenu::shared().itemWithAction(QStringLiteral("doCheckForUpdates:"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title(), QStringLiteral("Check for Updates…"));
    struct Case {
        const char* current;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"4.5.0", "This is the most recent version.",
         "You are using the most recent release of Traceleaf.  There is no need to upgrade."},
        {"4.6", "A newer version of Traceleaf available.", "New things.\n\nReleased: 1 December 2026"},
        {"4.4.2", "Software Too New",
         "This copy of Traceleaf is newer than the current public release.\n\nRelease version: 4.4.2\nCurrent Version: 4.5.0"},
    };
    for (const Case& test : cases) {
        ProgramDefaults().removeObjectForKey(QStringLiteral("SoftwareUpdateLastCheck"));
        answerWith(QString::fromLatin1(test.current));
        PanelAnswerer answerer(QStringLiteral("Not Now"));
        ASSERT_TRUE(item->performAction());
        ASSERT_TRUE(WaitForCheck());
        ASSERT_EQ(answerer.seen.size(), 1u) << test.current;
        EXPECT_EQ(answerer.seen[0].title, QString::fromUtf8(test.title));
        EXPECT_EQ(answerer.seen[0].text, QString::fromUtf8(test.text));
        EXPECT_TRUE(QVX::QVXSoftwareUpdateController::instance().lastCheckDate().isValid()) << test.current;
    }
}

TEST_F(Program, LaunchRunsTheScheduledCheckOnlyWhenDueThenAsksAboutACrash)
{
    answerWith(QStringLiteral("4.5.0"));
    {
        // Automatic checks off: the launch asks no server.
        PanelAnswerer answerer(QStringLiteral("OK"));
        controller.applicationWillFinishLaunching(nullptr);
        ASSERT_TRUE(WaitForCheck());
        EXPECT_TRUE(server.requests.isEmpty());

        // On and due: a silent check that records its answer.
        ProgramDefaults().setInteger(QStringLiteral("SoftwareUpdateMode"), 1);
        controller.applicationWillFinishLaunching(nullptr);
        ASSERT_TRUE(WaitForCheck());
        EXPECT_EQ(server.requests.size(), 1);
        EXPECT_TRUE(answerer.seen.empty());
        EXPECT_TRUE(QVX::QVXSoftwareUpdateController::instance().lastCheckDate().isValid());
    }

    // A report left by the previous run, and a check due that finds a newer version: the
    // launch asks about the report first; the newer version's panel waits until that question
    // is answered ("Don't Send": nothing is posted).
    ProgramDefaults().removeObjectForKey(QStringLiteral("SoftwareUpdateLastCheck"));
    answerWith(QStringLiteral("4.6"));
    const QString report = QVX::QVXCrashReporter::instance().reportFolder() + QStringLiteral("/crash-5-6.txt");
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Traceleaf crash report\nSignal: 11 (SIGSEGV)\n");
    file.close();
    bool asked = false;
    bool panelOverTheQuestion = false;
    QTimer consent;
    consent.setInterval(10);
    QObject::connect(&consent, &QTimer::timeout, [&] {
        QVX::QVXCrashReportDialog* dialog = nullptr;
        bool panel = false;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto* question = qobject_cast<QVX::QVXCrashReportDialog*>(widget))
                dialog = question;
            panel |= qobject_cast<QMessageBox*>(widget) != nullptr;
        }
        if (!dialog)
            return;
        asked = true;
        if (panel) {
            panelOverTheQuestion = true;
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->buttons().first()->click();
            return;
        }
        // Answer once the update check has its answer.
        if (server.requests.size() < 2 || QVX::BackgroundTransfersRunning() > 0)
            return;
        dialog->dontSendButton()->click();
    });
    consent.start();
    controller.applicationWillFinishLaunching(nullptr);
    PanelAnswerer answerer(QStringLiteral("Not Now"));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(QFile::exists(report));
    ASSERT_TRUE(WaitForCheck());
    EXPECT_FALSE(panelOverTheQuestion);
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("A newer version of Traceleaf available."));
    EXPECT_EQ(server.requests.size(), 2);
    for (const HttpRequest& request : server.requests)
        EXPECT_EQ(request.method, "GET");
}

TEST_F(Program, AReportOutlivesTheNewVersionEmptyingTheCache)
{
    // A new version's first launch empties the program's cache folder before it looks for
    // reports of the previous run; a report of that run is still found.
    const QString cache = QString::fromStdString(GetCacheFolder().GetPath());
    ASSERT_TRUE(QDir().mkpath(cache));
    QFile cached(cache + QStringLiteral("/stale.sdef"));
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    cached.close();
    // The folder the program's reporter starts with (other tests here move it).
    const QString folder = QVX::DefaultCrashReportFolder();
    QVX::QVXCrashReporter::instance().setReportFolder(folder);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString report = folder + QStringLiteral("/crash-7-8.txt");
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Traceleaf crash report\nSignal: 11 (SIGSEGV)\n");
    file.close();

    controller.applicationDidChangeVersion(&controller);
    EXPECT_FALSE(QFile::exists(cached.fileName())) << "the cache was not emptied";
    EXPECT_EQ(QVX::QVXCrashReporter::instance().pendingReports(), QStringList{report});
    QFile::remove(report);
}

// The update check against a loopback https server: the schedule, the version order, the
// request, what each answer shows as a panel or a sheet, and answers that are no answer.
#include "AppKit/Alert.h"
#include "AppKit/Sheets.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "LoopbackServer.h"
#include "SoftwareUpdate/QVXSecureTransfer.h"
#include "SoftwareUpdate/QVXSoftwareUpdateController.h"
#include "UpdateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

using namespace testsupport;
using QVX::QVXSoftwareUpdateController;

namespace {

const QString kMode = QStringLiteral("SoftwareUpdateMode");
const QString kFrequency = QStringLiteral("SoftwareUpdateFequency");
const QString kLastCheck = QStringLiteral("SoftwareUpdateLastCheck");
const QString kNatural = QStringLiteral("SoftwareUpdateLastCheckNatural");

Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

QVXSoftwareUpdateController& Controller()
{
    return QVXSoftwareUpdateController::instance();
}

QVariantMap Answer(const QString& current, const QString& download = QStringLiteral("https://traceleaf.example.org/download"))
{
    return {{QStringLiteral("CurrentVersion"), current},
            {QStringLiteral("MajorChanges"), QStringLiteral("Faster stepping.")},
            {QStringLiteral("DownloadURL"), download},
            {QStringLiteral("ReleaseDate"), QDateTime(QDate(2026, 11, 30), QTime(9, 15), Qt::UTC)}};
}

// Every test starts with the server on loopback, its authority trusted, automatic checks on
// with a weekly period and no check made yet; URLs the check opens are recorded.
class UpdateCheck : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        qputenv("TRACELEAF_UPDATE_SERVER", server.baseURL().toUtf8());
        qputenv("TRACELEAF_UPDATE_CA_FILE", FixturePath(QStringLiteral("ca.pem")).toUtf8());
        UseMainBundle(ProgramInfo());
        // The first launch's question about automatic checks has been answered.
        Defaults().setBool(QStringLiteral("SoftwareUpdateAsked"), true);
        Defaults().setInteger(kMode, 1);
        Defaults().setInteger(kFrequency, 1);
        Defaults().removeObjectForKey(kLastCheck);
        Defaults().removeObjectForKey(kNatural);
        QVXSoftwareUpdateController::setURLOpener([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
        QVXSoftwareUpdateController::setStallTimeout(30000);
        auto& center = Foundation::NotificationCenter::defaultCenter();
        // Both notifications reach their observers on the main thread, whichever thread asked.
        center.addObserver(this, QVX::CheckForUpdatesFinishedNotification, &Controller(), [this](const auto&) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            events.append(QApplication::activeModalWidget() ? QStringLiteral("finished after a panel")
                                                            : QStringLiteral("finished"));
        });
        center.addObserver(this, QVX::LastCheckChangedNotification, &Controller(),
                           [this](const auto&) {
                               EXPECT_EQ(QThread::currentThread(), qApp->thread());
                               events.append(QStringLiteral("last check"));
                           });
    }

    void TearDown() override
    {
        EXPECT_TRUE(waitForCheck());
        EXPECT_TRUE(QTest::qWaitFor([] { return QVX::BackgroundTransfersRunning() == 0; }, 30000));
        Foundation::NotificationCenter::defaultCenter().removeObserver(this);
        QVX::SetNetworkReachabilityProbe({});
        QVXSoftwareUpdateController::setURLOpener({});
        qunsetenv("TRACELEAF_UPDATE_CA_FILE");
    }

    void answerWith(const QVariant& answer)
    {
        const QByteArray body = PlistBytes(answer);
        server.handler = [body](const HttpRequest&) { return Reply(200, body); };
    }

    static bool waitForCheck()
    {
        return QTest::qWaitFor([] { return !Controller().isChecking(); }, 30000);
    }

    // Runs a check the user asked for without a window, pressing `press` in its panels.
    std::vector<PanelSeen> checkAnswering(const QString& press, bool alertIfCurrent = true)
    {
        PanelAnswerer answerer(press);
        Controller().checkForUpdates(alertIfCurrent, nullptr);
        EXPECT_TRUE(waitForCheck());
        return answerer.seen;
    }

    LoopbackServer server;
    QList<QUrl> opened;
    QStringList events;
};

}  // namespace

TEST(UpdateVersionOrder, DigitsByValueCaseAndWidthIgnoredPunctuationCounts)
{
    struct Case {
        const char* ours;
        const char* current;
        int order;  // -1 older, 0 equal, 1 newer
    };
    const Case cases[] = {
        {"4.5.10", "4.5.9", 1},
        {"4.5.9", "4.5.10", -1},
        {"4.5", "4.5", 0},
        {"4.5b2", "4.5B2", 0},
        {"4.5", "4.5.1", -1},
        {"4.10", "4.9.9", 1},
        {"\uFF14.\uFF15", "4.5", 0},  // full-width digits
        {"4.5-1", "4.5.1", -1},        // punctuation counts: "-" sorts before "."
        {"4.5.0", "4.5", 1},
    };
    for (const Case& test : cases) {
        const int order = QVX::CompareVersions(QString::fromUtf8(test.ours), QString::fromUtf8(test.current));
        EXPECT_EQ((order > 0) - (order < 0), test.order) << test.ours << " against " << test.current;
        if (test.order == 0)
            continue;
        const int reverse = QVX::CompareVersions(QString::fromUtf8(test.current), QString::fromUtf8(test.ours));
        EXPECT_EQ((reverse > 0) - (reverse < 0), -test.order) << test.current << " against " << test.ours;
    }
}

TEST(UpdateSchedule, ACheckIsDueOnlyWhenMoreThanThePeriodHasPassed)
{
    const QDateTime now(QDate(2026, 12, 13), QTime(12, 0), Qt::UTC);
    struct Case {
        const char* name;
        QVariant mode;
        QVariant frequency;
        qint64 secondsAgo;  // < 0: no last check stored
        QVariant natural;
        bool due;
    };
    const Case cases[] = {
        {"never checked", 1, 1, -1, {}, true},
        {"automatic checks off", 0, 1, -1, {}, false},
        {"mode of another value", 2, 1, 10000000, {}, false},
        {"a week and a second", 1, 1, 604801, {}, true},
        {"exactly a week", 1, 1, 604800, {}, false},
        {"daily, a day and a second", 1, 0, 86401, {}, true},
        {"daily, exactly a day", 1, 0, 86400, {}, false},
        {"period 5 is 31 days, exactly", 1, 5, 2678400, {}, false},
        {"period 5 is 31 days, and a second", 1, 5, 2678401, {}, true},
        {"natural date replaces the stored one", 1, 1, 30 * 86400, QStringLiteral("2026-12-12T12:00:00Z"), false},
        {"natural date in RFC 2822", 1, 1, 0, QStringLiteral("Fri, 13 Nov 2026 12:00:00 +0000"), true},
        {"unreadable natural date leaves the stored one", 1, 1, 30 * 86400, QStringLiteral("the other day"), true},
        {"unreadable natural date, recent stored one", 1, 1, 3600, QStringLiteral("the other day"), false},
    };
    for (const Case& test : cases) {
        Defaults().setObject(kMode, test.mode);
        Defaults().setObject(kFrequency, test.frequency);
        Defaults().removeObjectForKey(kLastCheck);
        if (test.secondsAgo >= 0)
            Defaults().setArchivedValue(kLastCheck, now.addSecs(-test.secondsAgo));
        Defaults().setObject(kNatural, test.natural);
        EXPECT_EQ(Controller().shouldCheckForUpdatesAt(now), test.due) << test.name;
    }
    // A stored date that can't be read counts as no check.
    Defaults().setInteger(kMode, 1);
    Defaults().removeObjectForKey(kNatural);
    Defaults().setData(kLastCheck, QByteArray("\x01\x02garbage", 9));
    EXPECT_TRUE(Controller().shouldCheckForUpdatesAt(now));
    Defaults().removeObjectForKey(kLastCheck);
}

TEST(UpdateSchedule, NaturalDatesInTheCommonForms)
{
    const QDateTime expected(QDate(2026, 11, 30), QTime(9, 15), Qt::UTC);
    for (const char* text : {"2026-11-30T09:15:00Z", "2026-11-30T09:15:00.000Z", "Mon, 30 Nov 2026 09:15:00 +0000",
                             "  2026-11-30T10:15:00+01:00 "})
        EXPECT_EQ(QVX::ParseNaturalDate(QString::fromLatin1(text)).toUTC(), expected) << text;
    EXPECT_TRUE(QVX::ParseNaturalDate(QLocale::system().toString(expected.toLocalTime(), QLocale::LongFormat)).isValid());
    for (const char* text : {"", "yesterday", "2026-13-45", "32 Nov 2026"})
        EXPECT_FALSE(QVX::ParseNaturalDate(QString::fromLatin1(text)).isValid()) << text;
}

TEST(UpdateServerAddress, HttpsOrPlainHttpToThisMachineOnly)
{
    struct Case {
        const char* url;
        bool permitted;
    };
    const Case cases[] = {
        {"https://updates.example.org/", true},
        {"https://127.0.0.1:8443", true},
        {"http://127.0.0.1:8080/", true},
        {"http://updates.example.org/", false},
        {"http://localhost:8080/", false},
        {"http://127.0.0.2/", false},
        {"ftp://updates.example.org/", false},
        {"file:///etc/passwd", false},
        {"https://user:secret@updates.example.org/", false},
        {"https:///no-host", false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(QVX::IsPermittedServerURL(QUrl(QString::fromLatin1(test.url))), test.permitted) << test.url;

    // The environment names the server and an authority file; both are checked.
    qputenv("TRACELEAF_UPDATE_SERVER", "http://updates.example.org/");
    EXPECT_FALSE(QVX::ResolveEndpoint(QStringLiteral("QVXSoftwareUpdateURL"), "TRACELEAF_UPDATE_SERVER",
                                      "TRACELEAF_UPDATE_CA_FILE").isValid());
    qputenv("TRACELEAF_UPDATE_SERVER", "https://127.0.0.1:1/");
    qputenv("TRACELEAF_UPDATE_CA_FILE", "/nonexistent/ca.pem");
    EXPECT_FALSE(QVX::ResolveEndpoint(QStringLiteral("QVXSoftwareUpdateURL"), "TRACELEAF_UPDATE_SERVER",
                                      "TRACELEAF_UPDATE_CA_FILE").isValid());
    // A key is no certificate.
    qputenv("TRACELEAF_UPDATE_CA_FILE", FixturePath(QStringLiteral("server-key.pem")).toUtf8());
    EXPECT_FALSE(QVX::ResolveEndpoint(QStringLiteral("QVXSoftwareUpdateURL"), "TRACELEAF_UPDATE_SERVER",
                                      "TRACELEAF_UPDATE_CA_FILE").isValid());
    qputenv("TRACELEAF_UPDATE_CA_FILE", FixturePath(QStringLiteral("ca.pem")).toUtf8());
    const QVX::SecureEndpoint endpoint = QVX::ResolveEndpoint(QStringLiteral("QVXSoftwareUpdateURL"),
                                                              "TRACELEAF_UPDATE_SERVER", "TRACELEAF_UPDATE_CA_FILE");
    EXPECT_TRUE(endpoint.isValid());
    QFile authority(FixturePath(QStringLiteral("ca.pem")));
    ASSERT_TRUE(authority.open(QIODevice::ReadOnly));
    EXPECT_EQ(endpoint.extraAuthoritiesPem, authority.readAll());
    qunsetenv("TRACELEAF_UPDATE_CA_FILE");
}

TEST(UpdateServerAddress, ACertificateTheTransferCannotReadFailsItBeforeAnyConnection)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile damaged(folder.filePath(QStringLiteral("damaged.pem")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("-----BEGIN CERTIFICATE-----\nnot a certificate\n-----END CERTIFICATE-----\n");
    damaged.close();
    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    qputenv("TRACELEAF_UPDATE_SERVER", server.baseURL().toUtf8());
    qputenv("TRACELEAF_UPDATE_CA_FILE", damaged.fileName().toUtf8());
    QVX::TransferRequest request;
    request.endpoint = QVX::ResolveEndpoint(QStringLiteral("QVXSoftwareUpdateURL"), "TRACELEAF_UPDATE_SERVER",
                                            "TRACELEAF_UPDATE_CA_FILE");
    qunsetenv("TRACELEAF_UPDATE_CA_FILE");
    ASSERT_TRUE(request.endpoint.isValid());
    const QVX::TransferResult result = QVX::PerformTransfer(request);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.error, QStringLiteral("the extra certificate authorities hold no readable certificate"));
    EXPECT_TRUE(server.requests.isEmpty());
}

// Transfers run in a plug-in of the program's bundle, loaded on the first one. A real second
// process makes a transfer with the framework of the bundle, and again with the framework
// copied into a bundle that has no plug-ins: there the transfer fails and says why.
TEST(NetworkSupport, ATransferLoadsThePlugInAndFailsClearlyWithoutIt)
{
    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    server.handler = [](const HttpRequest&) { return Reply(200, "answer"); };
    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    ASSERT_TRUE(QDir(copy.path()).mkpath(QStringLiteral("Contents/Frameworks")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TRACELEAF_APP_BUNDLE "/Contents/Frameworks/libQVXAppKit.so"),
                            copy.filePath(QStringLiteral("Contents/Frameworks/libQVXAppKit.so"))));

    const auto transfer = [&](const QString& frameworks) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TRACELEAF_UPDATE_SERVER"), server.baseURL());
        environment.insert(QStringLiteral("TRACELEAF_UPDATE_CA_FILE"), FixturePath(QStringLiteral("ca.pem")));
        if (!frameworks.isEmpty())
            environment.insert(QStringLiteral("LD_LIBRARY_PATH"), frameworks);
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(TRANSFER_CHILD), {});
        // The server answers on this thread while the child runs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 30000));
        return QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    };
    EXPECT_EQ(transfer(QString()), QStringLiteral("succeeded"));
    EXPECT_EQ(server.requests.size(), 1);
    const QString without = transfer(copy.filePath(QStringLiteral("Contents/Frameworks")));
    EXPECT_TRUE(without.startsWith(QStringLiteral("failed: network support is not installed"))) << without.toStdString();
    EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(UpdateCheck, TheRequestCarriesItsValuesEscaped)
{
    UseMainBundle({{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.qvx/odd?name#x")},
                   {QStringLiteral("CFBundleName"), QStringLiteral("Traceleaf")},
                   {QStringLiteral("CFBundleVersion"), QStringLiteral("4.5 beta+1&osVersion=1%2F")}});
    answerWith(Answer(QStringLiteral("4.5")));
    checkAnswering(QStringLiteral("OK"));
    ASSERT_EQ(server.requests.size(), 1);
    const HttpRequest& request = server.requests.first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, QStringLiteral("/versions/com.qvx/odd?name#x.php"));
    EXPECT_TRUE(request.target.startsWith("/versions/com.qvx%2Fodd%3Fname%23x.php?")) << request.target.constData();
    EXPECT_EQ(request.query.queryItems().size(), 2);
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("appVersion"), QUrl::FullyDecoded),
              QStringLiteral("4.5 beta+1&osVersion=1%2F"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+[a-z0-9_]+$"))
                    .match(request.query.queryItemValue(QStringLiteral("osVersion"), QUrl::FullyDecoded))
                    .hasMatch())
        << request.query.toString().toStdString();
}

TEST_F(UpdateCheck, AskedForEveryOutcomeShowsAPanelAndRestartsThePeriod)
{
    struct Case {
        const char* current;
        const char* title;
        const char* text;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {"4.5.0", "This is the most recent version.",
         "You are using the most recent release of Traceleaf.  There is no need to upgrade.", QMessageBox::Information},
        {"4.5.10", "A newer version of Traceleaf available.", "Faster stepping.\n\nReleased: 2026-11-30 09:15:00 +0000",
         QMessageBox::Information},
        {"4.4.9", "Software Too New",
         "This copy of Traceleaf is newer than the current public release.\n\nRelease version: 4.4.9\nCurrent Version: 4.5.0",
         QMessageBox::Information},
    };
    for (const Case& test : cases) {
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        Defaults().setArchivedValue(kLastCheck, before.addDays(-3));
        events.clear();
        answerWith(Answer(QString::fromLatin1(test.current)));
        const std::vector<PanelSeen> panels = checkAnswering(QStringLiteral("Not Now"));
        ASSERT_EQ(panels.size(), 1u) << test.current;
        EXPECT_EQ(panels[0].title, QString::fromUtf8(test.title));
        EXPECT_EQ(panels[0].text, QString::fromUtf8(test.text));
        EXPECT_EQ(panels[0].icon, test.icon) << test.current;
        EXPECT_EQ(events, QStringList({QStringLiteral("finished"), QStringLiteral("last check")})) << test.current;
        EXPECT_GE(Controller().lastCheckDate(), before) << test.current;
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(Defaults().integerForKey(kMode), 1);
}

TEST_F(UpdateCheck, TheNewerVersionPanelOpensTheDownloadPageOrTurnsAutomaticChecksOff)
{
    answerWith(Answer(QStringLiteral("5.0")));
    struct Case {
        const char* press;
        int openedPages;
        qint64 mode;
    };
    for (const Case& test : {Case{"More Info", 1, 1}, Case{"Not Now", 0, 1}, Case{"Disable", 0, 0}}) {
        opened.clear();
        Defaults().setInteger(kMode, 1);
        const std::vector<PanelSeen> panels = checkAnswering(QString::fromLatin1(test.press));
        ASSERT_EQ(panels.size(), 1u);
        EXPECT_EQ(panels[0].buttons.size(), 3) << panels[0].buttons.join(',').toStdString();
        EXPECT_TRUE(panels[0].buttons.contains(QStringLiteral("Disable")));
        EXPECT_EQ(opened.size(), test.openedPages) << test.press;
        if (!opened.isEmpty()) {
            EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://traceleaf.example.org/download")));
        }
        EXPECT_EQ(Defaults().integerForKey(kMode), test.mode) << test.press;
    }
}

TEST_F(UpdateCheck, OnAWindowTheOutcomesAreSheetsAndTheNewerOneHasNoDisableButton)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    struct Case {
        const char* current;
        const char* title;
        const char* press;
    };
    for (const Case& test : {Case{"4.6", "A newer version of Traceleaf available.", "More Info"},
                             Case{"4.5.0", "This is the most recent version.", "OK"},
                             Case{"4.4", "Software Too New", "OK"}}) {
        opened.clear();
        events.clear();
        answerWith(Answer(QString::fromLatin1(test.current)));
        Controller().checkForUpdates(true, &window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return AppKit::AttachedSheet(&window) != nullptr; }, 30000)) << test.current;
        auto* sheet = qobject_cast<QMessageBox*>(AppKit::AttachedSheet(&window));
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->text(), QString::fromLatin1(test.title));
        QStringList buttons;
        QAbstractButton* press = nullptr;
        for (QAbstractButton* button : sheet->buttons()) {
            buttons.append(button->text());
            if (button->text() == QLatin1String(test.press))
                press = button;
        }
        EXPECT_FALSE(buttons.contains(QStringLiteral("Disable"))) << test.current;
        if (QByteArray(test.press) == "More Info") {
            EXPECT_EQ(buttons.size(), 2);
            EXPECT_TRUE(buttons.contains(QStringLiteral("Cancel")));
        } else {
            EXPECT_EQ(sheet->icon(), QMessageBox::Critical) << test.current;
        }
        // The check is over while the sheet is still up: the last check is already recorded.
        EXPECT_TRUE(waitForCheck());
        EXPECT_EQ(events, QStringList({QStringLiteral("finished"), QStringLiteral("last check")})) << test.current;
        ASSERT_NE(press, nullptr);
        press->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return AppKit::AttachedSheet(&window) == nullptr; }, 5000));
        EXPECT_EQ(opened.size(), QByteArray(test.press) == "More Info" ? 1 : 0) << test.current;
    }
}

TEST_F(UpdateCheck, AnAnswerThatIsNoAnswerIsAnErrorAndKeepsTheLastCheck)
{
    QVXSoftwareUpdateController::setStallTimeout(1000);
    const QByteArray huge = PlistBytes(QVariantMap{{QStringLiteral("CurrentVersion"), QStringLiteral("5.0")},
                                                   {QStringLiteral("MajorChanges"), QString(1100000, QLatin1Char('x'))}});
    const QString base = server.baseURL();
    struct Case {
        const char* name;
        std::function<HttpResponse(const HttpRequest&)> handler;
        bool trustTheServer = true;
    };
    const Case cases[] = {
        {"not a dictionary", [](const HttpRequest&) { return Reply(200, PlistBytes(QVariantList{QStringLiteral("5.0")})); }, true},
        {"no CurrentVersion", [](const HttpRequest&) { return Reply(200, PlistBytes(QVariantMap{{QStringLiteral("MajorChanges"), QStringLiteral("x")}})); }, true},
        {"CurrentVersion not a string", [](const HttpRequest&) { return Reply(200, PlistBytes(QVariantMap{{QStringLiteral("CurrentVersion"), 5}})); }, true},
        {"CurrentVersion empty", [](const HttpRequest&) { return Reply(200, PlistBytes(QVariantMap{{QStringLiteral("CurrentVersion"), QString()}})); }, true},
        {"not a property list", [](const HttpRequest&) { return Reply(200, "<html>Moved</html>"); }, true},
        {"empty", [](const HttpRequest&) { return Reply(200, {}); }, true},
        {"larger than 1 MiB", [huge](const HttpRequest&) { return Reply(200, huge); }, true},
        {"HTTP error", [](const HttpRequest&) { return Reply(500, PlistBytes(QVariantMap{{QStringLiteral("CurrentVersion"), QStringLiteral("5.0")}})); }, true},
        {"not found", [](const HttpRequest&) { return Reply(404, {}); }, true},
        {"stalls", [](const HttpRequest&) { return Stall(); }, true},
        {"redirects to http", [base](const HttpRequest&) {
             return Redirect(302, QString(base).replace(QStringLiteral("https:"), QStringLiteral("http:")).toUtf8() + "/plain");
         }, true},
        {"TLS fails: the server's authority is not trusted", [](const HttpRequest&) { return Reply(200, PlistBytes(QVariantMap{{QStringLiteral("CurrentVersion"), QStringLiteral("5.0")}})); }, false},
    };
    const QDateTime lastCheck = QDateTime::currentDateTimeUtc().addDays(-30);
    for (const Case& test : cases) {
        for (bool asked : {true, false}) {
            Defaults().setArchivedValue(kLastCheck, lastCheck);
            events.clear();
            server.handler = test.handler;
            if (test.trustTheServer)
                qputenv("TRACELEAF_UPDATE_CA_FILE", FixturePath(QStringLiteral("ca.pem")).toUtf8());
            else
                qunsetenv("TRACELEAF_UPDATE_CA_FILE");
            const std::vector<PanelSeen> panels = checkAnswering(QStringLiteral("OK"), asked);
            if (asked) {
                ASSERT_EQ(panels.size(), 1u) << test.name;
                EXPECT_EQ(panels[0].title, QStringLiteral("Software Update Error")) << test.name;
                EXPECT_EQ(panels[0].text,
                          QStringLiteral("An error occurred while checking for software updates.  Please try again later."));
                EXPECT_EQ(panels[0].icon, QMessageBox::Critical);
            } else {
                EXPECT_TRUE(panels.empty()) << test.name;
            }
            EXPECT_EQ(events, QStringList{QStringLiteral("finished")}) << test.name;
            EXPECT_EQ(Controller().lastCheckDate().toSecsSinceEpoch(), lastCheck.toSecsSinceEpoch()) << test.name;
        }
    }
    // The refused redirect never reached the plain address.
    for (const HttpRequest& request : server.requests)
        EXPECT_NE(request.path, QStringLiteral("/plain"));
}

TEST_F(UpdateCheck, ARedirectToHttpsIsFollowed)
{
    const QByteArray body = PlistBytes(Answer(QStringLiteral("4.5.0")));
    const QByteArray moved = server.baseURL().toUtf8() + "/moved";
    server.handler = [body, moved](const HttpRequest& request) {
        return request.path == QLatin1String("/moved") ? Reply(200, body) : Redirect(301, moved);
    };
    const std::vector<PanelSeen> panels = checkAnswering(QStringLiteral("OK"));
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].title, QStringLiteral("This is the most recent version."));
    EXPECT_EQ(server.requests.size(), 2);
}

TEST_F(UpdateCheck, AScheduledCheckShowsOnlyANewerVersionAndAlwaysRecordsAnAnswer)
{
    for (const char* current : {"4.5.0", "4.4"}) {
        Defaults().removeObjectForKey(kLastCheck);
        events.clear();
        answerWith(Answer(QString::fromLatin1(current)));
        PanelAnswerer answerer(QStringLiteral("OK"));
        ASSERT_TRUE(Controller().shouldCheckForUpdates());
        Controller().beginCheckForUpdates();
        ASSERT_TRUE(waitForCheck());
        EXPECT_TRUE(answerer.seen.empty()) << current;
        EXPECT_EQ(events, QStringList({QStringLiteral("finished"), QStringLiteral("last check")})) << current;
        EXPECT_TRUE(Controller().lastCheckDate().isValid());
        // Now it is not due, and beginning does not ask the server.
        const qsizetype asked = server.requests.size();
        Controller().beginCheckForUpdates();
        EXPECT_FALSE(Controller().isChecking());
        EXPECT_EQ(server.requests.size(), asked);
    }
    Defaults().removeObjectForKey(kLastCheck);
    answerWith(Answer(QStringLiteral("4.6")));
    PanelAnswerer answerer(QStringLiteral("Not Now"));
    Controller().beginCheckForUpdates();
    ASSERT_TRUE(waitForCheck());
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("A newer version of Traceleaf available."));
    EXPECT_TRUE(answerer.seen[0].buttons.contains(QStringLiteral("Disable")));
}

TEST_F(UpdateCheck, TheFirstLaunchAsksOnceAndAsksTheServerNothingBeforeTheAnswer)
{
    answerWith(Answer(QStringLiteral("4.5.0")));
    struct Case {
        int answer;
        qint64 mode;
        qsizetype requests;
    };
    for (const Case& test : {Case{AppKit::AlertSecondButtonReturn, 0, 0}, Case{AppKit::AlertFirstButtonReturn, 1, 1}}) {
        Defaults().removeObjectForKey(QStringLiteral("SoftwareUpdateAsked"));
        Defaults().removeObjectForKey(kLastCheck);
        server.requests.clear();
        QStringList asked;
        AppKit::Alert::setTestHook([&](AppKit::Alert& alert) -> std::optional<int> {
            asked << alert.messageText() + " | " + alert.buttonTitles().join(", ");
            EXPECT_TRUE(server.requests.isEmpty()) << "the server was asked before the user answered";
            return test.answer;
        });
        Controller().beginCheckForUpdates();
        ASSERT_TRUE(waitForCheck());
        EXPECT_EQ(asked, QStringList{"Check for updates automatically? | Check Automatically, Don't Check"});
        EXPECT_EQ(Defaults().integerForKey(kMode), test.mode);
        EXPECT_EQ(server.requests.size(), test.requests);
        // The answer is kept: the next launch asks nothing.
        Controller().beginCheckForUpdates();
        ASSERT_TRUE(waitForCheck());
        AppKit::Alert::setTestHook({});
        EXPECT_EQ(asked.size(), 1);
    }
    Defaults().setBool(QStringLiteral("SoftwareUpdateAsked"), true);
}

TEST_F(UpdateCheck, TheDownloadAddressOpensOnlyWhenItIsAWebPage)
{
    struct Case {
        QVariant download;
        bool opens;
    };
    const Case cases[] = {
        {QStringLiteral("https://traceleaf.example.org/get"), true},
        {QStringLiteral("http://traceleaf.example.org/get"), true},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("/Applications/Traceleaf.app"), false},
        {QStringLiteral("smb://server/share"), false},
        {QString(), false},
        {42, false},
        {QVariant(), false},
    };
    for (const Case& test : cases) {
        opened.clear();
        QVariantMap answer = Answer(QStringLiteral("9.0"));
        if (test.download.isValid())
            answer.insert(QStringLiteral("DownloadURL"), test.download);
        else
            answer.remove(QStringLiteral("DownloadURL"));
        answerWith(answer);
        checkAnswering(QStringLiteral("More Info"));
        EXPECT_EQ(opened.size(), test.opens ? 1 : 0) << test.download.toString().toStdString();
    }
}

TEST_F(UpdateCheck, AnAnswerWithoutChangesOrDateShowsEmptyTexts)
{
    answerWith(QVariantMap{{QStringLiteral("CurrentVersion"), QStringLiteral("5.0")}});
    const std::vector<PanelSeen> panels = checkAnswering(QStringLiteral("Not Now"));
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].text, QStringLiteral("\n\nReleased: "));
}

TEST_F(UpdateCheck, ACheckAskedForWhileOneRunsIsDropped)
{
    QVXSoftwareUpdateController::setStallTimeout(1500);
    server.handler = [](const HttpRequest&) { return Stall(); };
    PanelAnswerer answerer(QStringLiteral("OK"));
    Controller().checkForUpdates(true, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 1; }, 30000));
    Controller().checkForUpdates(true, nullptr);
    Controller().beginCheckForUpdates();
    ASSERT_TRUE(waitForCheck());
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(events, QStringList{QStringLiteral("finished")});
}

TEST_F(UpdateCheck, WithoutANetworkTheCheckFailsWithoutAsking)
{
    QVX::SetNetworkReachabilityProbe([](const QUrl&) { return false; });
    answerWith(Answer(QStringLiteral("5.0")));
    const std::vector<PanelSeen> panels = checkAnswering(QStringLiteral("OK"));
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].title, QStringLiteral("Software Update Failed"));
    EXPECT_EQ(panels[0].text, QStringLiteral("The network is not available.  Please try again later."));
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_FALSE(Controller().lastCheckDate().isValid());
    EXPECT_TRUE(checkAnswering(QStringLiteral("OK"), false).empty());
}

// The application object and the main controller: first-run and version hooks, launch steps
// in order, the web-site and support addresses, termination announced.
#include "Application/QVXApplication.h"
#include "Application/QVXMainController.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

class QVXEnvironment : public testing::Environment {
public:
    void SetUp() override { m_application = new QVXApplication; }
    void TearDown() override { delete m_application; }

private:
    QVXApplication* m_application = nullptr;
};

[[maybe_unused]] testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new QVXEnvironment);

class HookedController : public QVXMainController {
public:
    QString version = QStringLiteral("4.5.0");
    int firstRuns = 0;
    int versionChanges = 0;
    QString bundleVersion() const override { return version; }
    void applicationDidFirstRun(QObject*) override { ++firstRuns; }
    void applicationDidChangeVersion(QObject*) override { ++versionChanges; }
};

Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

// A delegate that refuses to quit keeps the application running for the test.
class StayingDelegate : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE int applicationShouldTerminate(QObject*) { return AppKit::TerminateCancel; }
};

}  // namespace

TEST(MainController, FirstRunAndVersionChangeHooks)
{
    struct Case {
        const char* name;
        QVariant hasBeenRun;
        QVariant lastVersion;
        int firstRuns;
        int versionChanges;
    };
    const Case cases[] = {
        {"first launch", {}, {}, 1, 0},
        {"same version", true, QStringLiteral("4.5.0"), 0, 0},
        {"trailing space differs", true, QStringLiteral("4.5.0 "), 0, 1},
        {"other version", true, QStringLiteral("4.4"), 0, 1},
        {"run before, no version stored", true, {}, 0, 1},
        {"stored version of the wrong type", true, 450, 0, 1},
    };
    for (const Case& test : cases) {
        Defaults().setObject(QStringLiteral("ApplicationHasBeenRun"), test.hasBeenRun);
        Defaults().setObject(QStringLiteral("ApplicationLastVersion"), test.lastVersion);
        HookedController controller;
        controller.awakeFromNib();
        EXPECT_EQ(controller.firstRuns, test.firstRuns) << test.name;
        EXPECT_EQ(controller.versionChanges, test.versionChanges) << test.name;
        EXPECT_TRUE(Defaults().boolForKey(QStringLiteral("ApplicationHasBeenRun"))) << test.name;
        EXPECT_EQ(Defaults().stringForKey(QStringLiteral("ApplicationLastVersion")), "4.5.0") << test.name;
    }
    EXPECT_EQ(Defaults().integerForKey(QStringLiteral("SoftwareUpdateMode")), 1);
    EXPECT_EQ(Defaults().integerForKey(QStringLiteral("SoftwareUpdateFequency")), 1);
}

TEST(MainController, LaunchStepsRunInOrderAndAFailingStepDoesNotStopTheNext)
{
    QStringList steps;
    QVXMainController::setHooks({[&] { steps << "keys"; throw 1L; }, [&] { steps << "update"; }, [&] { steps << "crash"; }, {}, {}});
    HookedController controller;
    controller.applicationWillFinishLaunching(nullptr);
    EXPECT_EQ(steps, (QStringList{"keys", "update", "crash"}));
    QVXMainController::setHooks({});
}

TEST(MainController, TheCheckForUpdatesNotificationRunsTheUpdateHook)
{
    int checks = 0;
    HookedController controller;
    QVXMainController::setHooks({{}, {}, {}, [&] { ++checks; }, {}});
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("QVX_CheckForUpdates"), nullptr);
    EXPECT_EQ(checks, 1);
    QVXMainController::setHooks({});
}

TEST(MainController, WebSiteAndSupportOpenOnlyWebAndMailAddresses)
{
    QList<QUrl> opened;
    QVXMainController::setURLOpener([&](const QUrl& url) { opened << url; return true; });
    HookedController controller;
    controller.doVisitOurWebsite(nullptr);
    controller.doSendUsEmail(nullptr);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].scheme().startsWith("http"));
    EXPECT_EQ(opened[1].scheme(), "mailto");
    QVXMainController::setURLOpener({});
}

TEST(QVXApplicationTest, TerminatingIsAnnouncedFirst)
{
    int announced = 0;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    int owner = 0;
    center.addObserver(&owner, QVXApplicationTerminatingNotification, nullptr, [&](const Foundation::Notification& note) {
        ++announced;
        EXPECT_EQ(note.object, AppKit::App());
    });
    StayingDelegate delegate;
    AppKit::App()->setDelegate(&delegate);
    AppKit::App()->terminate(nullptr);
    AppKit::App()->setDelegate(nullptr);
    center.removeObserver(&owner);
    EXPECT_EQ(announced, 1);
}

#include "MainControllerTests.moc"

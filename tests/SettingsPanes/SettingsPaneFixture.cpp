/*
 * Prepares the process once for all pane suites: it builds a scratch application bundle, makes it
 * the main bundle and only then registers the program's defaults. Each test then loads a pane from
 * the built bundles with loadPane, works its controls by simulated clicks and drops it in
 * TearDown. The user defaults and the notification center are shared by the whole process, so what
 * a test stores or observes there lasts until it is removed.
 */
#include "SettingsPaneFixture.h"

#include "Application/Defaults.h"

#include "AppKit/Application.h"
#include "Foundation/Bundle.h"
#include "support/ScratchFolder.h"

#include <QTest>

namespace fs = std::filesystem;

namespace settings_panes {

NotificationLog::NotificationLog(QStringList names, const void* expectedObject)
{
    // Observes with a null object, so posts from every sender arrive; the sender is compared
    // afterwards and only marks the name.
    for (const QString& name : names)
        Foundation::NotificationCenter::defaultCenter().addObserver(
            this, name, nullptr, [this, expectedObject](const Foundation::Notification& notification) {
                m_names << (notification.object == expectedObject ? notification.name
                                                                  : notification.name + QStringLiteral(" (other object)"));
            });
}

NotificationLog::~NotificationLog()
{
    // The callbacks hold `this` and must not outlive the log.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

void ClickIndicator(QWidget* button)
{
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

fs::path AppBundle()
{
    return testsupport::ScratchRoot() / "platform-root/Applications/Traceleaf.app";
}

void SettingsPaneTest::SetUpTestSuite()
{
    // Google Test calls this once for each suite derived from the class, while the flag is common
    // to them all, so the application object is created once.
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    // The program's Info.plist and resources in an application bundle of the scratch tree,
    // with a stand-in executable.
    const fs::path built = fs::path(TRACELEAF_APP_BUNDLE) / "Contents";
    const fs::path contents = AppBundle() / "Contents";
    fs::create_directories(contents / "MacOS");
    fs::copy_file(built / "Info.plist", contents / "Info.plist", fs::copy_options::overwrite_existing);
    fs::create_directories(contents / "Resources");
    fs::copy_file(built / "Resources/TextCorrections.plist", contents / "Resources/TextCorrections.plist",
                  fs::copy_options::overwrite_existing);
    // Info.plist must be in place by now, as the bundle is asked where its executable belongs.
    const auto bundle = Foundation::Bundle::BundleWithPath(QString::fromStdString(AppBundle().string()));
    const fs::path executable = bundle->ExecutablePath().toStdString();
    testsupport::WriteFileBytes(executable, "#!/bin/sh\nexit 0\n");
    fs::permissions(executable, fs::perms::owner_all);
    new AppKit::Application;
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QString::fromStdString(AppBundle().string())));
    RegisterApplicationDefaults();
}

QWidget* SettingsPaneTest::loadPane(const QString& name)
{
    const QString path = QStringLiteral(TRACELEAF_APP_BUNDLE "/Contents/PreferencePanes/") + name + QStringLiteral(".prefPane");
    QString error;
    m_pane = AppKit::InstantiatePreferencePane(Foundation::Bundle::BundleWithPath(path), &error);
    EXPECT_NE(m_pane, nullptr) << error.toStdString();
    m_view = m_pane ? m_pane->loadMainView() : nullptr;
    EXPECT_NE(m_view, nullptr);
    if (m_view)
        m_view->show();
    return m_view;
}

void SettingsPaneTest::TearDown()
{
    // May also be called in the middle of a test, before another loadPane; the null pointers make
    // a second call harmless.
    delete m_pane;
    m_pane = nullptr;
    m_view = nullptr;
}

}  // namespace settings_panes

/*
 * Starts the application's shared objects once per process and opens single panes in a real
 * preferences window for the tests. SetUpTestSuite has to run before openPane, which loads the
 * panes from the same bundle and keeps plain pointers to the pane and its page. The controller
 * owns both, so TearDown drops the pointers along with it.
 */
#include "PaneTestSupport.h"

#include "Application/Defaults.h"
#include "Application/QVXMainController.h"

#include "AppKit/Application.h"
#include "Foundation/Bundle.h"

namespace panes_test {

namespace {

const QString kAppBundle = QStringLiteral(TRACELEAF_APP_BUNDLE);

}  // namespace

NotificationLog::NotificationLog(QStringList names, const void* expectedObject)
{
    for (const QString& name : names)
        Foundation::NotificationCenter::defaultCenter().addObserver(
            this, name, nullptr, [this, expectedObject](const Foundation::Notification& notification) {
                // A notification from another object is not ignored but logged with a suffix, so a
                // comparison of names fails visibly when the sender is wrong.
                if (!expectedObject || notification.object == expectedObject)
                    m_names << notification.name;
                else
                    m_names << notification.name + QStringLiteral(" (other object)");
            });
}

NotificationLog::~NotificationLog()
{
    // The callbacks use this log, so they must not outlive it. One call removes the observers for
    // all the names.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

QStringList PaneNotificationNames()
{
    return {"kPrefBackgroundColorChanged", "kPrefResultColorChanged",  "kPrefBrowserFontChanged",
            "kPrefInspectorFontChanged",   "kPrefGutterFormatChanged", "kPrefTabSpacesChanged",
            "kPrefDictBrowserOptionsChanged", "kPrefDictValidationOptionsChanged", "kPrefDictCacheClearedChanged"};
}

Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

void PaneTest::SetUpTestSuite()
{
    static bool ready = false;
    // The framework calls this for each suite that inherits it, but the application object and the
    // defaults are to be set up only once.
    if (ready)
        return;
    ready = true;
    // One application object for the program (beeps are counted there), the program's own
    // bundle as the main bundle, and the defaults the program registers at start-up: its
    // own with the editor's and the viewer's, and the update schedule of the framework's
    // main controller.
    new AppKit::Application;
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(kAppBundle));
    RegisterApplicationDefaults();
    static QVXMainController mainController;
}

void PaneTest::ForgetKeys(const QStringList& keys)
{
    for (const QString& key : keys)
        Defaults().removeObjectForKey(key);
}

QWidget* PaneTest::openPane(const QString& name)
{
    m_controller = std::make_unique<MVPreferencesController>(Foundation::Bundle::BundleWithPath(kAppBundle));
    const QString identifier = QStringLiteral("com.qvx.traceleaf.prefpane.") + name;
    m_controller->showPreferences(nullptr);
    m_controller->selectPreferencePaneByIdentifier(identifier);
    // A non-fatal check, because the fatal kind can't be used in a function that returns a value.
    EXPECT_EQ(m_controller->currentPaneIdentifier(), identifier) << name.toStdString();
    m_pane = m_controller->loadedPane(identifier);
    m_view = m_pane ? m_pane->mainView() : nullptr;
    EXPECT_NE(m_view, nullptr) << name.toStdString();
    return m_view;
}

void PaneTest::TearDown()
{
    m_view = nullptr;
    m_pane = nullptr;
    m_controller.reset();
}

int Beeps()
{
    return AppKit::App() ? AppKit::App()->beepCount() : 0;
}

}  // namespace panes_test

#pragma once
// The base of the application controller: the application's delegate with the first-run and
// version-change hooks, the framework's own defaults, the launch steps (the user's menu keys,
// the scheduled update check, the crash-report check), the update, preferences, web-site
// and support actions.
//
// The launch steps and the update and preferences actions belong to parts of the framework
// that install them as hooks; a missing hook leaves its step out and disables its menu item.
#include "AppKit/Validation.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

#include <QWidget>

struct QVXMainControllerHooks {
    std::function<void()> applyUserMenuKeys;          // the menu keys controller's applyUserDefaults
    std::function<void()> beginScheduledUpdateCheck;  // the update controller's beginCheckForUpdates
    std::function<void()> checkForCrashReport;        // offers to send the previous run's crash report
    std::function<void()> checkForUpdatesNow;         // a check on demand that reports "up to date" too
    std::function<void()> showPreferences;            // the preferences window
};

class QVXMainController : public QObject, public AppKit::ItemValidation {
    Q_OBJECT
public:
    // Observes "PreferencesDidChangeNotification", "QVX_CheckForUpdates" and the settings file's
    // failed writes (told to the user in an alert), and registers the update check's defaults.
    explicit QVXMainController(QObject* parent = nullptr);
    ~QVXMainController() override;

    static void setHooks(QVXMainControllerHooks hooks);
    static QVXMainControllerHooks& hooks();

    // Opens URLs for the web-site and support actions (the desktop's opener by default).
    static void setURLOpener(std::function<bool(const QUrl&)> opener);

    // After the interface is built: the first-run and version-change test.
    virtual void awakeFromNib();
    virtual void applicationDidFirstRun(QObject* sender) { Q_UNUSED(sender); }
    virtual void applicationDidChangeVersion(QObject* sender) { Q_UNUSED(sender); }
    virtual void preferencesDidChange() {}

    // The product page and support address from the Info.plist, or the maker's own.
    QUrl productURL() const;
    QUrl supportURL() const;

    void setUpgradeWarningPanel(QWidget* panel) { m_upgradeWarningPanel = panel; }
    QWidget* upgradeWarningPanel() const { return m_upgradeWarningPanel; }

    bool validateMenuItem(AppKit::ValidatedItem& item) override;

    // The bundle version this launch compares with the stored one.
    virtual QString bundleVersion() const;

public slots:
    // Application delegate: user menu keys, scheduled update check, crash reports, in order.
    virtual void applicationWillFinishLaunching(QObject* sender);
    void doCheckForUpdates(QObject* sender);
    void doPreferences(QObject* sender);
    void doVisitOurWebsite(QObject* sender);
    void doSendUsEmail(QObject* sender);
    void closeUpgradeWarningPanel(QObject* sender);

private:
    void openURL(const QUrl& url) const;
    // Tells the user the settings file could not be written: what was changed will be lost
    // unless a later save succeeds.
    static void tellSettingsNotSaved(const QString& path, int status);

    QPointer<QWidget> m_upgradeWarningPanel;
};

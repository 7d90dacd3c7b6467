#include "Application/QVXMainController.h"

#include "AppKit/Alert.h"
#include "AppKit/Exceptions.h"
#include "Foundation/Bundle.h"
#include "Foundation/MainThread.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/SystemLog.h"
#include "Foundation/UserDefaults.h"
#include "Processes/LaunchServices.h"

#include <QWidget>

namespace {

const QString kHasBeenRun = QStringLiteral("ApplicationHasBeenRun");
const QString kLastVersion = QStringLiteral("ApplicationLastVersion");
// The maker's own addresses, used when the Info.plist names none.
const QUrl kDefaultProductURL(QStringLiteral("https://traceleaf.example.org/"));
const QUrl kDefaultSupportURL(QStringLiteral("mailto:support@traceleaf.example.org"));

// The desktop's opener, which tells the user when it finds nothing to open the URL with.
bool OpenWithDesktop(const QUrl& url)
{
    return Processes::OpenWithSystemOpener(url) == noErr;
}

std::function<bool(const QUrl&)>& urlOpener()
{
    static std::function<bool(const QUrl&)> opener = OpenWithDesktop;
    return opener;
}

// A URL from the Info.plist, when it is one the program may open: web pages and mail only.
QUrl infoURL(const QString& key, const QUrl& fallback)
{
    const std::shared_ptr<Foundation::Bundle> bundle = Foundation::Bundle::MainBundle();
    const QString text = bundle ? bundle->InfoString(key) : QString();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")))
        return url;
    return fallback;
}

}  // namespace

QVXMainController::QVXMainController(QObject* parent) : QObject(parent)
{
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, QStringLiteral("PreferencesDidChangeNotification"), nullptr,
                       [this](const Foundation::Notification&) {
                           AppKit::CatchAtBoundary("preferencesDidChange", [this] { preferencesDidChange(); });
                       });
    center.addObserver(this, QStringLiteral("QVX_CheckForUpdates"), nullptr,
                       [this](const Foundation::Notification&) { doCheckForUpdates(nullptr); });
    center.addObserver(this, Foundation::UserDefaultsCouldNotWriteNotification,
                       &Foundation::UserDefaults::standardUserDefaults(), [](const Foundation::Notification& note) {
                           const QString path = note.userInfo.value(QStringLiteral("path")).toString();
                           const int status = note.userInfo.value(QStringLiteral("status")).toInt();
                           if (Foundation::IsMainThread())
                               tellSettingsNotSaved(path, status);
                           else
                               Foundation::PerformOnMainThread([path, status] { tellSettingsNotSaved(path, status); },
                                                               false);
                       });
    Foundation::UserDefaults::standardUserDefaults().registerDefaults(
        {{QStringLiteral("SoftwareUpdateMode"), 1}, {QStringLiteral("SoftwareUpdateFequency"), 1}});
}

QVXMainController::~QVXMainController()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void QVXMainController::tellSettingsNotSaved(const QString& path, int status)
{
    auto* alert = new AppKit::Alert;
    alert->setAlertStyle(AppKit::Alert::Style::Warning);
    alert->setMessageText(tr("Your settings could not be saved."));
    alert->setInformativeText(tr("The settings file \u201C%1\u201D could not be written (error %2). Settings "
                                 "changed since it was last written are lost when the program quits, unless it "
                                 "can be written by then.")
                                  .arg(path)
                                  .arg(status));
    alert->addButtonWithTitle(tr("OK"));
    // A panel of its own that holds nothing up: the failure can be found while the program
    // starts or serves a script's request, which must go on being answered.
    alert->showModeless([alert](int) { alert->deleteLater(); });
}

void QVXMainController::setHooks(QVXMainControllerHooks newHooks)
{
    hooks() = std::move(newHooks);
}

QVXMainControllerHooks& QVXMainController::hooks()
{
    static QVXMainControllerHooks installed;
    return installed;
}

void QVXMainController::setURLOpener(std::function<bool(const QUrl&)> opener)
{
    urlOpener() = opener ? std::move(opener) : OpenWithDesktop;
}

QString QVXMainController::bundleVersion() const
{
    const std::shared_ptr<Foundation::Bundle> bundle = Foundation::Bundle::MainBundle();
    return bundle ? bundle->ObjectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString() : QString();
}

void QVXMainController::awakeFromNib()
{
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    const QString version = bundleVersion();
    if (!defaults.boolForKey(kHasBeenRun)) {
        applicationDidFirstRun(this);
        defaults.setBool(kHasBeenRun, true);
    } else {
        // Exact comparison: any character counts, and a missing or non-string value differs.
        const QVariant stored = defaults.objectForKey(kLastVersion);
        if (stored.typeId() != QMetaType::QString || stored.toString() != version)
            applicationDidChangeVersion(this);
    }
    defaults.setString(kLastVersion, version);
}

void QVXMainController::applicationWillFinishLaunching(QObject*)
{
    // Each step reports its own failures; one that fails does not keep the next from running.
    const QVXMainControllerHooks& steps = hooks();
    if (steps.applyUserMenuKeys)
        AppKit::CatchAtBoundary("applying the user's menu keys", steps.applyUserMenuKeys);
    if (steps.beginScheduledUpdateCheck)
        AppKit::CatchAtBoundary("the scheduled update check", steps.beginScheduledUpdateCheck);
    if (steps.checkForCrashReport)
        AppKit::CatchAtBoundary("the crash-report check", steps.checkForCrashReport);
}

void QVXMainController::doCheckForUpdates(QObject*)
{
    if (hooks().checkForUpdatesNow)
        AppKit::CatchAtBoundary("checking for updates", hooks().checkForUpdatesNow);
}

void QVXMainController::doPreferences(QObject*)
{
    if (hooks().showPreferences)
        AppKit::CatchAtBoundary("showing the preferences", hooks().showPreferences);
}

QUrl QVXMainController::productURL() const
{
    return infoURL(QStringLiteral("QVXProductURL"), kDefaultProductURL);
}

QUrl QVXMainController::supportURL() const
{
    return infoURL(QStringLiteral("QVXSupportURL"), kDefaultSupportURL);
}

void QVXMainController::openURL(const QUrl& url) const
{
    if (!urlOpener()(url))
        Foundation::SystemLog("Could not open %s", qPrintable(url.toString()));
}

void QVXMainController::doVisitOurWebsite(QObject*)
{
    openURL(productURL());
}

void QVXMainController::doSendUsEmail(QObject*)
{
    openURL(supportURL());
}

void QVXMainController::closeUpgradeWarningPanel(QObject*)
{
    if (m_upgradeWarningPanel)
        m_upgradeWarningPanel->close();
    m_upgradeWarningPanel = nullptr;
}

bool QVXMainController::validateMenuItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    if (action == QLatin1String("doCheckForUpdates:"))
        return bool(hooks().checkForUpdatesNow);
    if (action == QLatin1String("doPreferences:"))
        return bool(hooks().showPreferences);
    return true;
}

#include "moc_QVXMainController.cpp"

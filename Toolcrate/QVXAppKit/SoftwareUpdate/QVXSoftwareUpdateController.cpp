/*
 * Runs the software update check, from deciding whether one is due to the alert that reports the
 * result. checkForUpdates claims the m_checking mark and hands a request to a background transfer;
 * its callback enters finishCheck, which reads the property list, compares versions, shows an
 * alert and then records the date. The schedule lives in the user defaults, so the launch
 * question, the alert buttons and the recorded date steer later checks through
 * shouldCheckForUpdatesAt. The opener and the stall timeout are process-wide: the timeout is read
 * when a check starts, the opener when a download page is opened.
 */
#include "SoftwareUpdate/QVXSoftwareUpdateController.h"

#include "AppKit/Alert.h"
#include "AppKit/Exceptions.h"
#include "CocoaAdditions/QVXSystemVersion.h"
#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SystemLog.h"
#include "Foundation/UserDefaults.h"
#include "Processes/LaunchServices.h"

#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QSysInfo>
#include <QTimer>
#include <QUrlQuery>
#include <QWidget>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <memory>

namespace QVX {
namespace {

// 1 turns automatic checks on and every other value leaves them off. The launch question and the
// panel's Disable button both write it.
const QString kMode = QStringLiteral("SoftwareUpdateMode");
// Whether the user has answered the first launch's question about automatic checks.
const QString kAsked = QStringLiteral("SoftwareUpdateAsked");
// This exact spelling is the stored key; with a different string, values already saved would no
// longer be found.
const QString kFrequency = QStringLiteral("SoftwareUpdateFequency");
const QString kLastCheck = QStringLiteral("SoftwareUpdateLastCheck");
// A date kept as text. Once kLastCheck exists, a readable text here takes precedence over it in
// the schedule.
const QString kLastCheckNatural = QStringLiteral("SoftwareUpdateLastCheckNatural");

std::function<bool(const QUrl&)> DesktopOpener()
{
    return [](const QUrl& url) { return Processes::OpenWithSystemOpener(url) == noErr; };
}

// Returned by reference so that setURLOpener can replace the function openDownloadPage calls.
// Being built on first use, it doesn't depend on the order in which globals are initialised.
std::function<bool(const QUrl&)>& URLOpener()
{
    static std::function<bool(const QUrl&)> opener = DesktopOpener();
    return opener;
}

int& StallTimeout()
{
    static int milliseconds = 30000;
    return milliseconds;
}

Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

// Gives a null string when there is no main bundle, no such key or a value that isn't a string, so
// callers need only test for empty.
QString InfoText(const QString& key)
{
    const std::shared_ptr<Foundation::Bundle> bundle = Foundation::Bundle::MainBundle();
    if (!bundle)
        return QString();
    const QVariant value = bundle->ObjectForInfoDictionaryKey(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The version comparison: the root collation, secondary strength (case and width ignored,
// accents count), composed and decomposed forms alike, punctuation counted, digits by value.
// One collator per thread.
icu::Collator* VersionCollator()
{
    // The lambda runs once per thread. A failure is kept as well: the pointer stays null and
    // CompareVersions uses its fallback on that thread from then on.
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made)
            return std::unique_ptr<icu::Collator>();
        made->setStrength(icu::Collator::SECONDARY);
        // ICU calls do nothing once `status` holds a failure, so the single test after these three
        // covers them all.
        made->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
        made->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return U_FAILURE(status) ? std::unique_ptr<icu::Collator>() : std::move(made);
    }();
    return collator.get();
}

// The system version and the processor of this build, "10.5.8x86_64" for example.
QString OperatingSystemVersion()
{
    const std::int32_t packed = GetMacOSVersion();
    // Each digit takes four bits, the major version two digits: 0x1058 gives 1 * 10 + 0 = 10, then
    // 5 and 8, hence "10.5.8".
    const int major = ((packed >> 12) & 0xF) * 10 + ((packed >> 8) & 0xF);
    const int minor = (packed >> 4) & 0xF;
    const int revision = packed & 0xF;
    return QStringLiteral("%1.%2.%3%4").arg(major).arg(minor).arg(revision).arg(QSysInfo::buildCpuArchitecture());
}

// Encodes every character that is not unreserved, so that a value can't add a parameter, a
// path segment or a fragment of its own.
QString Escaped(const QString& value)
{
    // Percent-encoded text is pure ASCII, so fromLatin1 loses nothing; "a/b&c" becomes
    // "a%2Fb%26c".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The answer's dictionary, or a description of what is wrong with it.
QVariantMap ReadAnswer(const QByteArray& body, QString& problem)
{
    QVariant root;
    if (body.isEmpty()) {
        problem = QStringLiteral("the server's answer is empty");
        return {};
    }
    if (Foundation::ReadPropertyList(body, root) != 0 || !root.isValid()) {
        problem = QStringLiteral("the server's answer is not a property list");
        return {};
    }
    if (root.typeId() != QMetaType::QVariantMap) {
        problem = QStringLiteral("the server's answer is not a dictionary");
        return {};
    }
    const QVariantMap answer = root.toMap();
    const QVariant current = answer.value(QStringLiteral("CurrentVersion"));
    // The type is tested before the text because toString would also accept a number: a plist real
    // 4.5 is refused here, not compared as a version.
    if (current.typeId() != QMetaType::QString || current.toString().trimmed().isEmpty()) {
        problem = QStringLiteral("the server's answer has no \"CurrentVersion\" string");
        return {};
    }
    // `problem` is not touched on success, so finishCheck can seed it with the transfer's error
    // and test that one string for both kinds of failure.
    return answer;
}

// Text for the optional entries of the answer. An absent value, a container or raw data gives an
// empty string, and dates are put in UTC so that the text doesn't depend on the user's time zone.
QString TextForm(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::QDateTime:
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    case QMetaType::QByteArray:
        return QString();
    default:
        return value.toString();
    }
}

// Shows `alert` as a sheet on `window`, or as a panel without one, and hands its answer to
// `didEnd` (for a panel, before this returns). The alert deletes itself.
void ShowAlert(AppKit::Alert* alert, QWidget* window, std::function<void(int)> didEnd = {})
{
    if (window) {
        alert->beginSheetModalForWindow(window, [alert, didEnd = std::move(didEnd)](int code) {
            if (didEnd)
                didEnd(code);
            // Deferred because this callback runs on behalf of the alert, which must still exist
            // when the callback returns.
            alert->deleteLater();
        });
        return;
    }
    const int code = alert->runModal();
    // The alert is gone before `didEnd` runs, so a callback must work from the code alone.
    delete alert;
    if (didEnd)
        didEnd(code);
}

}  // namespace

int CompareVersions(const QString& a, const QString& b)
{
    icu::Collator* collator = VersionCollator();
    // The fallback still ignores case but compares digits as characters, so there "4.5.10" sorts
    // before "4.5.9".
    if (!collator)
        return QString::compare(a, b, Qt::CaseInsensitive);
    UErrorCode status = U_ZERO_ERROR;
    // QString holds UTF-16, the same 16-bit units ICU reads. The result is -1, 0 or 1, which is
    // why it can be returned as an int below.
    const UCollationResult order = collator->compare(reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size()),
                                                     reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size()), status);
    return U_FAILURE(status) ? QString::compare(a, b, Qt::CaseInsensitive) : int(order);
}

QDateTime ParseNaturalDate(const QString& input)
{
    const QString text = input.simplified();
    if (text.isEmpty())
        return {};
    // The standard formats come before the locale forms, so a text that fits one of them means the
    // same whatever the user's settings are.
    for (Qt::DateFormat format : {Qt::ISODateWithMs, Qt::ISODate, Qt::RFC2822Date, Qt::TextDate}) {
        const QDateTime date = QDateTime::fromString(text, format);
        if (date.isValid())
            return date;
    }
    // The user's locale is asked before the C locale, so a short date with an ambiguous order of
    // day and month follows the user's settings.
    for (const QLocale& locale : {QLocale::system(), QLocale::c()}) {
        for (QLocale::FormatType form : {QLocale::LongFormat, QLocale::ShortFormat}) {
            const QDateTime date = locale.toDateTime(text, form);
            if (date.isValid())
                return date;
            // A text without a time counts from the start of that day in local time.
            const QDate day = locale.toDate(text, form);
            if (day.isValid())
                return day.startOfDay();
        }
    }
    return {};
}

// 0 means a day and 1 a week (7 * 86400 = 604800). Every other value, negative ones included,
// means 31 days (31 * 86400 = 2678400).
qint64 UpdatePeriodSeconds(qint64 frequency)
{
    switch (frequency) {
    case 0:
        return 86400;
    case 1:
        return 604800;
    default:
        return 2678400;
    }
}

QVXSoftwareUpdateController& QVXSoftwareUpdateController::instance()
{
    // Allocated and never deleted, so a transfer callback that holds `this` can't outlive the
    // controller, even while the process is exiting.
    static QVXSoftwareUpdateController* const controller = new QVXSoftwareUpdateController;
    return *controller;
}

QVXSoftwareUpdateController::QVXSoftwareUpdateController() = default;

void QVXSoftwareUpdateController::setURLOpener(std::function<bool(const QUrl&)> opener)
{
    // An empty function restores the desktop's opener; stored as it is, it would throw
    // std::bad_function_call when a page is opened.
    URLOpener() = opener ? std::move(opener) : DesktopOpener();
}

void QVXSoftwareUpdateController::setStallTimeout(int milliseconds)
{
    StallTimeout() = milliseconds;
}

QDateTime QVXSoftwareUpdateController::lastCheckDate() const
{
    return Defaults().archivedValue(kLastCheck, QMetaType::fromType<QDateTime>()).toDateTime();
}

bool QVXSoftwareUpdateController::shouldCheckForUpdates() const
{
    return shouldCheckForUpdatesAt(QDateTime::currentDateTimeUtc());
}

bool QVXSoftwareUpdateController::shouldCheckForUpdatesAt(const QDateTime& now) const
{
    if (Defaults().integerForKey(kMode) != 1)
        return false;
    // Without a recorded date a check is due at once, and the text date isn't even looked at.
    if (!Defaults().objectForKey(kLastCheck).isValid())
        return true;
    const qint64 period = UpdatePeriodSeconds(Defaults().integerForKey(kFrequency));
    QDateTime last = lastCheckDate();
    const QString natural = Defaults().stringForKey(kLastCheckNatural);
    // Tests for null, not empty, so only an absent value is passed over in silence. A text that
    // can't be parsed is logged and leaves the recorded date in force.
    if (!natural.isNull()) {
        const QDateTime parsed = ParseNaturalDate(natural);
        if (parsed.isValid())
            last = parsed;
        else
            Foundation::SystemLog("Ignoring the unreadable date in %s: %s", qPrintable(kLastCheckNatural),
                                  qPrintable(natural));
    }
    // A stored date that can't be read counts as no check at all.
    if (!last.isValid())
        return true;
    // The comparison is strict: with a daily period, 86400 seconds is not yet due and 86401 is. A
    // last date in the future gives a negative difference, so no check is due until the period
    // after that date has passed.
    return last.secsTo(now) > period;
}

QUrl QVXSoftwareUpdateController::requestURL() const
{
    const SecureEndpoint endpoint = ResolveEndpoint(QStringLiteral("QVXSoftwareUpdateURL"), "TRACELEAF_UPDATE_SERVER",
                                                    "TRACELEAF_UPDATE_CA_FILE");
    const QString identifier = InfoText(QStringLiteral("CFBundleIdentifier"));
    if (!endpoint.isValid() || identifier.isEmpty())
        return {};
    QUrl url = endpoint.url;
    // The path is read and set in encoded form, so escapes already in the server's address are
    // neither decoded nor escaped a second time.
    QString path = url.path(QUrl::FullyEncoded);
    // Dropping the trailing slashes keeps the join to a single one: "/updates//" becomes
    // "/updates", and the identifier "a.b" then gives "/updates/versions/a.b.php".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/versions/") + Escaped(identifier) + QStringLiteral(".php"), QUrl::StrictMode);
    QUrlQuery query;
    // QUrlQuery takes its values as already encoded, so each is escaped first; a "&" goes in as
    // "%26" and stays part of the value.
    query.addQueryItem(QStringLiteral("appVersion"), Escaped(InfoText(QStringLiteral("CFBundleVersion"))));
    query.addQueryItem(QStringLiteral("osVersion"), Escaped(OperatingSystemVersion()));
    url.setQuery(query);
    // setQuery has replaced any query in the configured address; this drops its fragment too.
    url.setFragment(QString());
    return url.isValid() ? url : QUrl();
}

void QVXSoftwareUpdateController::beginCheckForUpdates()
{
    // Nothing is asked of the server before the user has said whether to check at all.
    if (!Defaults().boolForKey(kAsked))
        askAboutAutomaticChecks();
    // Evaluated after the question, so agreeing leads straight on to the first check and declining
    // ends here.
    if (shouldCheckForUpdates())
        checkForUpdates(false, nullptr);
}

void QVXSoftwareUpdateController::askAboutAutomaticChecks()
{
    const QString name = InfoText(QStringLiteral("CFBundleName"));
    AppKit::Alert alert;
    alert.setMessageText(QStringLiteral("Check for updates automatically?"));
    alert.setInformativeText(QStringLiteral("%1 can look for a newer version of itself when it starts, at most once a "
                                            "week. You can change this later in the Software Update settings.")
                                 .arg(name));
    alert.addButtonWithTitle(QStringLiteral("Check Automatically"));
    // Escape declines, as Cancel does in the other alerts: nothing is asked of the server.
    alert.box()->setEscapeButton(alert.addButtonWithTitle(QStringLiteral("Don't Check")));
    // Only the first button turns checks on; any other way of closing the alert stores 0.
    const bool automatic = alert.runModal() == AppKit::AlertFirstButtonReturn;
    Defaults().setInteger(kMode, automatic ? 1 : 0);
    Defaults().setBool(kAsked, true);
    // Writes the answer out now, so that it isn't lost, and the question asked again, if the
    // program ends abnormally.
    Defaults().synchronize();
}

void QVXSoftwareUpdateController::checkForUpdates(bool alertIfCurrent, QWidget* window)
{
    // exchange sets the mark and reads its old value in one step, so only one of two overlapping
    // callers goes on. finishCheck is what clears it: a return added between here and the transfer
    // would leave it set and block later checks.
    if (m_checking.exchange(true))
        return;
    TransferRequest request;
    request.endpoint = ResolveEndpoint(QStringLiteral("QVXSoftwareUpdateURL"), "TRACELEAF_UPDATE_SERVER",
                                       "TRACELEAF_UPDATE_CA_FILE");
    // An unusable endpoint isn't reported here but travels with the request, so this failure too
    // ends in finishCheck, where the mark is released.
    if (request.endpoint.isValid()) {
        request.endpoint.url = requestURL();
        if (request.endpoint.url.isEmpty())
            request.endpoint.problem = QStringLiteral("the program's bundle has no identifier");
    }
    request.stallTimeoutMs = StallTimeout();
    // Four times the stall timeout but at least ten seconds: 30000 gives 120000 ms, while a
    // shortened 100 gives 10000 ms rather than 400.
    request.totalTimeoutMs = std::max(StallTimeout() * 4, 10000);
    // Limits the answer to 1048576 bytes.
    request.maxResponseBytes = 1 << 20;
    // Turns null if the window is destroyed during the transfer; the outcome is then shown as a
    // panel.
    const QPointer<QWidget> parent(window);
    PerformTransferInBackground(std::move(request), [this, alertIfCurrent, parent](const TransferResult& result) {
        finishCheck(alertIfCurrent, parent, result);
    });
}

void QVXSoftwareUpdateController::finishCheck(bool alertIfCurrent, QPointer<QWidget> window, const TransferResult& result)
{
    // The answer may come while another panel is up (the crash-report question at launch, a
    // panel of the user's): ours waits for it rather than pile up on top.
    const QWidget* modal = QApplication::activeModalWidget();
    if (!window && modal && modal->windowModality() == Qt::ApplicationModal) {
        // Tries again every 200 ms until the other panel is gone. `result` is captured by copy
        // because the reference ends with this call, and m_checking stays set during the wait, so
        // further requests are dropped.
        QTimer::singleShot(200, this, [this, alertIfCurrent, window, result] { finishCheck(alertIfCurrent, window, result); });
        return;
    }
    // Declared after the early return, so a postponed call keeps the mark. From here on its
    // destructor clears the mark on every return and when an exception passes through.
    struct ClearMark {
        std::atomic<bool>& mark;
        ~ClearMark() { mark = false; }
    } clear{m_checking};

    // Posted before the result is examined, so observers hear of failed checks too. The mark is
    // still set at this point.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(CheckForUpdatesFinishedNotification, this);
    QWidget* parent = window.data();
    if (result.status == TransferResult::Status::NetworkUnavailable) {
        if (alertIfCurrent)
            showFailure(parent, QStringLiteral("Software Update Failed"),
                        QStringLiteral("The network is not available.  Please try again later."));
        return;
    }
    QString problem = result.error;
    QVariantMap answer;
    if (result.succeeded())
        answer = ReadAnswer(result.body, problem);
    if (!problem.isEmpty()) {
        Foundation::SystemLog("The software update check failed: %s", qPrintable(problem));
        if (alertIfCurrent)
            showFailure(parent, QStringLiteral("Software Update Error"),
                        QStringLiteral("An error occurred while checking for software updates.  Please try again later."));
        return;
    }
    AppKit::CatchAtBoundary("showing the update check's outcome", [&] { showOutcome(alertIfCurrent, parent, answer); });
    // Only a check with a readable answer gets here; a failed one keeps the old date and so
    // doesn't postpone the next. With a panel this runs after the user has answered, with a sheet
    // while it may still be open.
    recordCompletedCheck();
}

void QVXSoftwareUpdateController::showFailure(QWidget* window, const QString& title, const QString& text)
{
    // Allocated on the heap because a sheet outlives this call; ShowAlert takes over its deletion.
    auto* alert = new AppKit::Alert;
    alert->setMessageText(title);
    alert->setInformativeText(text);
    alert->setAlertStyle(AppKit::Alert::Style::Critical);
    alert->addButtonWithTitle(QStringLiteral("OK"));
    ShowAlert(alert, window);
}

void QVXSoftwareUpdateController::showOutcome(bool alertIfCurrent, QWidget* window, const QVariantMap& answer)
{
    const QString name = InfoText(QStringLiteral("CFBundleName"));
    const QString ours = InfoText(QStringLiteral("CFBundleVersion"));
    const QString current = answer.value(QStringLiteral("CurrentVersion")).toString();
    const int order = CompareVersions(ours, current);
    const AppKit::Alert::Style plainOrCritical = window ? AppKit::Alert::Style::Critical : AppKit::Alert::Style::Informational;

    if (order < 0) {
        const QString title = QStringLiteral("A newer version of %1 available.").arg(name);
        // Both values go into one arg call, which replaces the markers in a single pass: a "%2"
        // inside the server's text stays text.
        const QString text = QStringLiteral("%1\n\nReleased: %2")
                                 .arg(TextForm(answer.value(QStringLiteral("MajorChanges"))),
                                      TextForm(answer.value(QStringLiteral("ReleaseDate"))));
        // Anything but a string becomes an empty address, which openDownloadPage logs and doesn't
        // open.
        const QString download = answer.value(QStringLiteral("DownloadURL")).typeId() == QMetaType::QString
                                     ? answer.value(QStringLiteral("DownloadURL")).toString()
                                     : QString();
        if (window) {
            AppKit::Alert* alert = AppKit::Alert::withMessage(title, QStringLiteral("More Info"), QStringLiteral("Cancel"),
                                                              QString(), text);
            alert->setAlertStyle(AppKit::Alert::Style::Informational);
            // `download` is captured by value since a sheet's callback runs after this method has
            // returned.
            ShowAlert(alert, window, [this, download](int code) {
                if (code == AppKit::AlertDefaultReturn)
                    openDownloadPage(download);
            });
        } else {
            AppKit::Alert* alert = AppKit::Alert::withMessage(title, QStringLiteral("More Info"), QStringLiteral("Disable"),
                                                              QStringLiteral("Not Now"), text);
            alert->setAlertStyle(AppKit::Alert::Style::Informational);
            // "Not Now" has no branch: the mode stays as it is, and the check is recorded as
            // usual.
            ShowAlert(alert, nullptr, [this, download](int code) {
                if (code == AppKit::AlertDefaultReturn)
                    openDownloadPage(download);
                else if (code == AppKit::AlertAlternateReturn)
                    Defaults().setInteger(kMode, 0);
            });
        }
        return;
    }
    if (!alertIfCurrent)
        return;
    auto* alert = new AppKit::Alert;
    // Zero means equal to the collator, not identical: "4.5B2" and "4.5b2" count as the same
    // release.
    if (order == 0) {
        alert->setMessageText(QStringLiteral("This is the most recent version."));
        alert->setInformativeText(
            QStringLiteral("You are using the most recent release of %1.  There is no need to upgrade.").arg(name));
    } else {
        alert->setMessageText(QStringLiteral("Software Too New"));
        alert->setInformativeText(QStringLiteral("This copy of %1 is newer than the current public release.\n\n"
                                                 "Release version: %2\nCurrent Version: %3")
                                      .arg(name, current, ours));
    }
    alert->setAlertStyle(plainOrCritical);
    alert->addButtonWithTitle(QStringLiteral("OK"));
    ShowAlert(alert, window);
}

void QVXSoftwareUpdateController::recordCompletedCheck()
{
    Defaults().setArchivedValue(kLastCheck, QDateTime::currentDateTimeUtc());
    Foundation::NotificationCenter::defaultCenter().postNotificationName(LastCheckChangedNotification, this);
}

void QVXSoftwareUpdateController::openDownloadPage(const QString& address)
{
    // StrictMode leaves a malformed address invalid instead of correcting it. The address comes
    // from the server's answer, so only web pages with a host go to the opener; a "file:" or
    // "mailto:" address is logged and dropped.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        Foundation::SystemLog("Not opening the download address, which is no web page: %s", qPrintable(address));
        return;
    }
    if (!URLOpener()(url))
        Foundation::SystemLog("Could not open %s", qPrintable(url.toString()));
}

}  // namespace QVX

#include "moc_QVXSoftwareUpdateController.cpp"

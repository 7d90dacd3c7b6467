#pragma once
// The update check: asks the update server which version of the program is current and tells
// the user when a newer one exists. It runs at launch when the schedule says a check is due,
// and on demand from the menu command and the software update pane.
//
// The server is the main bundle's Info.plist value "QVXSoftwareUpdateURL", or the value of
// the environment variable TRACELEAF_UPDATE_SERVER; TRACELEAF_UPDATE_CA_FILE may name a PEM
// file of extra certificate authorities to trust for it (see QVXSecureTransfer.h). The request
// is GET <server>/versions/<CFBundleIdentifier>.php?appVersion=<CFBundleVersion>&osVersion=
// <major.minor.revision><processor>; the answer is a property-list dictionary with
// "CurrentVersion" (required), "MajorChanges", "DownloadURL" and "ReleaseDate".
//
// Every request runs on a thread of its own; what the user sees, the defaults written and the
// notifications posted ("QVX_CheckForUpdatesFinished" when the answer is in, before any alert;
// "QVX_LastCheckChanged" after "SoftwareUpdateLastCheck" is written; object: the controller)
// all happen on the main thread. One check runs at a time; a request made meanwhile is dropped.
#include "SoftwareUpdate/QVXSecureTransfer.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>

class QWidget;

namespace QVX {

inline const QString CheckForUpdatesFinishedNotification = QStringLiteral("QVX_CheckForUpdatesFinished");
inline const QString LastCheckChangedNotification = QStringLiteral("QVX_LastCheckChanged");

// Negative when version `a` is older than `b`, zero when equal, positive when newer: runs of
// digits compare by value (4.5.10 is newer than 4.5.9), case, character width and composition
// are ignored, punctuation counts.
int CompareVersions(const QString& a, const QString& b);

// A date written by a person: ISO 8601, RFC 2822, or the user's or the C locale's long or
// short forms. Invalid when the text is none of them.
QDateTime ParseNaturalDate(const QString& text);

// The seconds between automatic checks for a "SoftwareUpdateFequency" value.
qint64 UpdatePeriodSeconds(qint64 frequency);

class QVXSoftwareUpdateController : public QObject {
    Q_OBJECT
public:
    // The single controller, made on first use and kept for the life of the process.
    static QVXSoftwareUpdateController& instance();

    // Starts a check. With `alertIfCurrent` every outcome is shown (the user asked); without
    // it only a newer version is. With a window the alerts are sheets on it, else panels.
    void checkForUpdates(bool alertIfCurrent, QWidget* window);
    // The launch check: a silent check when one is due. At the first launch (until the user
    // has answered, "SoftwareUpdateAsked") it first asks whether to check automatically and
    // keeps the answer as the check mode.
    void beginCheckForUpdates();
    // Whether an automatic check is due now, or at `now`.
    bool shouldCheckForUpdates() const;
    bool shouldCheckForUpdatesAt(const QDateTime& now) const;

    // Whether a check is running (from its start until its outcome has been shown).
    bool isChecking() const { return m_checking.load(); }

    // The address the next check asks (empty when no server is usable).
    QUrl requestURL() const;

    // The date of the last completed check (invalid before the first).
    QDateTime lastCheckDate() const;

    // Opens the download page (the desktop's opener by default; tests replace it).
    static void setURLOpener(std::function<bool(const QUrl&)> opener);
    // The stall timeout of the request (tests shorten it).
    static void setStallTimeout(int milliseconds);

private:
    QVXSoftwareUpdateController();

    void finishCheck(bool alertIfCurrent, QPointer<QWidget> window, const TransferResult& result);
    void showOutcome(bool alertIfCurrent, QWidget* window, const QVariantMap& answer);
    void askAboutAutomaticChecks();
    void showFailure(QWidget* window, const QString& title, const QString& text);
    void recordCompletedCheck();
    void openDownloadPage(const QString& address);

    std::atomic<bool> m_checking{false};
};

}  // namespace QVX

#pragma once
// Watching files and folders for changes.
//
// A QVXFileSubscription watches one path and tells its delegate when something was written to
// it (for a folder: an entry was added, removed or renamed), when it was moved or renamed, and
// when it was deleted. Every subscription of the process sits on one watcher over the kernel's
// inotify queue, whose notices are read and delivered on the main thread; several
// subscriptions of one path share one watch. A subscription ends when it is destroyed.
// The watch is of the path: once the item there is moved away it gives no further notices,
// and a subscription made later watches whatever is at the path then.
//
// When the kernel's queue overflows, notices were lost: every watched path is then reported as
// written to, so its folder is read again. A path the kernel refuses to watch (the user's watch
// limit, a folder that cannot be read) is logged and gives no notices.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class QVXFileSubscription;

// The delegate's side: each report carries the subscription, the path and that subscription's
// user data. The defaults ignore the report.
class QVXFileSubscriptionDelegate {
public:
    virtual ~QVXFileSubscriptionDelegate() = default;
    virtual void subscriptionPathWasModified(QVXFileSubscription* subscription, const QString& path,
                                             const QVariant& userData);
    virtual void subscriptionPathWasRenamed(QVXFileSubscription* subscription, const QString& path,
                                            const QVariant& userData);
    virtual void subscriptionPathWasDeleted(QVXFileSubscription* subscription, const QString& path,
                                            const QVariant& userData);
};

class QVXFileSubscription : public QObject {
    Q_OBJECT
public:
    // A started subscription, or null when nothing exists at the path. The delegate is not
    // owned and must outlive the subscription; `parent` owns the subscription.
    static QVXFileSubscription* fileSubscriptionForPath(const QString& path, QVXFileSubscriptionDelegate* delegate,
                                                        const QVariant& userData, QObject* parent = nullptr);
    ~QVXFileSubscription() override;

    QString path() const { return mFilePath; }
    QVXFileSubscriptionDelegate* delegate() const { return mDelegate; }
    QVariant userData() const { return mUserData; }

    // Whether the process's watcher watches the path now (tests and diagnostics).
    static bool isWatching(const QString& path);
    // The number of live subscriptions of the path.
    static int subscriptionCount(const QString& path);

    enum class Change { Modified, Renamed, Deleted };
    // Hands a notice of the watcher to every subscription of the path, in the order they
    // started (the watcher calls it; tests may too).
    static void dispatch(const QString& path, Change change);

private:
    QVXFileSubscription(const QString& path, QVXFileSubscriptionDelegate* delegate, const QVariant& userData,
                        QObject* parent);

    QString mFilePath;
    QVXFileSubscriptionDelegate* mDelegate = nullptr;
    QVariant mUserData;
};

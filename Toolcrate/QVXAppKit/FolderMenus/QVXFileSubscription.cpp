#include "FolderMenus/QVXFileSubscription.h"

#include "Foundation/SystemLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

void QVXFileSubscriptionDelegate::subscriptionPathWasModified(QVXFileSubscription*, const QString&, const QVariant&) {}
void QVXFileSubscriptionDelegate::subscriptionPathWasRenamed(QVXFileSubscription*, const QString&, const QVariant&) {}
void QVXFileSubscriptionDelegate::subscriptionPathWasDeleted(QVXFileSubscription*, const QString&, const QVariant&) {}

namespace {

// What counts as a write to a watched item: for a folder, entries coming, going or being
// renamed; for a file, its contents changing.
constexpr uint32_t kWrittenMask = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kWatchMask = kWrittenMask | IN_MOVE_SELF | IN_DELETE_SELF;

// The process's one watcher. It lives on the main thread; its notices are gathered while the
// kernel's queue is read and handed out on the next turn of the event loop, each path and
// kind once, so a burst of changes to one folder reads that folder once.
class Watcher : public QObject {
public:
    static Watcher& shared()
    {
        static Watcher* watcher = new Watcher;  // kept to the end of the process
        return *watcher;
    }

    void add(const QString& path)
    {
        if (mFd < 0)
            return;
        const QByteArray bytes = QFile::encodeName(path);
        const int wd = ::inotify_add_watch(mFd, bytes.constData(), kWatchMask);
        if (wd < 0) {
            Foundation::SystemLog("Cannot watch %s for changes: %s", bytes.constData(), std::strerror(errno));
            return;
        }
        mPathsOfWatch[wd].append(path);
        mWatchOfPath.insert(path, wd);
    }

    void remove(const QString& path)
    {
        const auto found = mWatchOfPath.find(path);
        if (found == mWatchOfPath.end())
            return;
        const int wd = found.value();
        mWatchOfPath.erase(found);
        QStringList& paths = mPathsOfWatch[wd];
        paths.removeAll(path);
        // Two paths of one folder (through a link) share the kernel's watch.
        if (paths.isEmpty()) {
            mPathsOfWatch.remove(wd);
            ::inotify_rm_watch(mFd, wd);
        }
    }

    bool watching(const QString& path) const { return mWatchOfPath.contains(path); }

private:
    Watcher()
    {
        mFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (mFd < 0) {
            Foundation::SystemLog("Cannot watch folders for changes: %s", std::strerror(errno));
            return;
        }
        if (QCoreApplication::instance())
            moveToThread(QCoreApplication::instance()->thread());
        mNotifier = new QSocketNotifier(mFd, QSocketNotifier::Read, this);
        connect(mNotifier, &QSocketNotifier::activated, this, [this] { readNotices(); });
    }

    void note(const QString& path, QVXFileSubscription::Change change)
    {
        const std::pair<QString, QVXFileSubscription::Change> notice{path, change};
        if (!mPending.contains(notice))
            mPending.append(notice);
    }

    void readNotices()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(mFd, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    // Notices were lost: read every watched folder again.
                    for (auto it = mWatchOfPath.cbegin(); it != mWatchOfPath.cend(); ++it)
                        note(it.key(), QVXFileSubscription::Change::Modified);
                    continue;
                }
                const auto paths = mPathsOfWatch.constFind(event->wd);
                if (paths == mPathsOfWatch.cend())
                    continue;
                const QStringList watched = paths.value();
                for (const QString& path : watched) {
                    if (event->mask & kWrittenMask)
                        note(path, QVXFileSubscription::Change::Modified);
                    if (event->mask & IN_MOVE_SELF)
                        note(path, QVXFileSubscription::Change::Renamed);
                    if (event->mask & IN_DELETE_SELF)
                        note(path, QVXFileSubscription::Change::Deleted);
                }
                if (event->mask & IN_MOVE_SELF) {
                    // The kernel's watch follows the item to its new place, where the paths no
                    // longer lead: it ends, and a later subscription of a path watches what is
                    // there then.
                    for (const QString& path : watched)
                        mWatchOfPath.remove(path);
                    mPathsOfWatch.remove(event->wd);
                    ::inotify_rm_watch(mFd, event->wd);
                    continue;
                }
                if (event->mask & IN_IGNORED) {
                    // The kernel dropped the watch (the item is gone): the paths are no longer
                    // watched, and a later subscription of them starts a new watch.
                    for (const QString& path : watched)
                        mWatchOfPath.remove(path);
                    mPathsOfWatch.remove(event->wd);
                }
            }
        }
        if (!mPending.isEmpty() && !mDeliveryScheduled) {
            mDeliveryScheduled = true;
            QTimer::singleShot(0, this, [this] { deliver(); });
        }
    }

    void deliver()
    {
        mDeliveryScheduled = false;
        const auto pending = std::move(mPending);
        mPending.clear();
        for (const auto& [path, change] : pending)
            QVXFileSubscription::dispatch(path, change);
    }

    int mFd = -1;
    QSocketNotifier* mNotifier = nullptr;
    QHash<int, QStringList> mPathsOfWatch;
    QHash<QString, int> mWatchOfPath;
    QList<std::pair<QString, QVXFileSubscription::Change>> mPending;
    bool mDeliveryScheduled = false;
};

// The live subscriptions of each path, in the order they started. Main thread only.
QHash<QString, QList<QVXFileSubscription*>>& Table()
{
    static QHash<QString, QList<QVXFileSubscription*>> table;
    return table;
}

}  // namespace

QVXFileSubscription::QVXFileSubscription(const QString& path, QVXFileSubscriptionDelegate* delegate,
                                         const QVariant& userData, QObject* parent)
    : QObject(parent), mFilePath(path), mDelegate(delegate), mUserData(userData)
{
    auto& table = Table();
    auto found = table.find(path);
    if (found != table.end()) {
        found->append(this);
        // A watch the kernel dropped (the item went away and came back) starts again.
        if (!Watcher::shared().watching(path))
            Watcher::shared().add(path);
        return;
    }
    table.insert(path, {this});
    Watcher::shared().add(path);
}

QVXFileSubscription* QVXFileSubscription::fileSubscriptionForPath(const QString& path,
                                                                  QVXFileSubscriptionDelegate* delegate,
                                                                  const QVariant& userData, QObject* parent)
{
    // Whether it is a folder does not matter; a dangling link is nothing.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return nullptr;
    return new QVXFileSubscription(path, delegate, userData, parent);
}

QVXFileSubscription::~QVXFileSubscription()
{
    auto& table = Table();
    auto found = table.find(mFilePath);
    if (found == table.end())
        return;
    found->removeOne(this);
    if (found->isEmpty()) {
        table.erase(found);
        Watcher::shared().remove(mFilePath);
    }
}

bool QVXFileSubscription::isWatching(const QString& path)
{
    return Watcher::shared().watching(path);
}

int QVXFileSubscription::subscriptionCount(const QString& path)
{
    return int(Table().value(path).size());
}

void QVXFileSubscription::dispatch(const QString& path, Change change)
{
    // A report may end other subscriptions (a rebuilt menu drops its folder items): those are
    // skipped, and each live one hears the notice once.
    QList<QPointer<QVXFileSubscription>> subscriptions;
    for (QVXFileSubscription* subscription : Table().value(path))
        subscriptions.append(subscription);
    for (const QPointer<QVXFileSubscription>& subscription : subscriptions) {
        if (!subscription || !subscription->mDelegate)
            continue;
        QVXFileSubscriptionDelegate* delegate = subscription->mDelegate;
        const QVariant userData = subscription->mUserData;
        switch (change) {
        case Change::Modified:
            delegate->subscriptionPathWasModified(subscription, path, userData);
            break;
        case Change::Renamed:
            delegate->subscriptionPathWasRenamed(subscription, path, userData);
            break;
        case Change::Deleted:
            delegate->subscriptionPathWasDeleted(subscription, path, userData);
            break;
        }
    }
}

#include "moc_QVXFileSubscription.cpp"

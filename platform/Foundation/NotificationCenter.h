#pragma once
// A string-named notification centre: observers register for a name (or any name) and a sender
// (or any sender), and every post calls the matching observers at once, on the posting thread.

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Foundation {

// What a post carries. `object` only identifies the sender; the centre never dereferences it.
struct Notification {
    QString name;
    const void* object = nullptr;
    QVariantMap userInfo;
};

// Names one registration; handed out by addObserver and used to remove it again.
struct ObserverToken {
    std::uint64_t id = 0;
    bool isValid() const { return id != 0; }
    friend bool operator==(const ObserverToken&, const ObserverToken&) = default;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

    // Calls `callback` for every post whose name equals `name` (an empty name matches every
    // name) and whose object is `object` (null matches every sender). `owner` groups
    // registrations so that removeObserver(owner) can drop them all; it may be null.
    ObserverToken addObserver(const void* owner, const QString& name, const void* object, Callback callback);

    // Removes one registration, or every registration of a (non-null) owner. Once a removal returns, the
    // removed callbacks are not called again from this thread, not even later in a post that
    // is in progress. (A callback already running on another thread finishes.)
    void removeObserver(ObserverToken token);
    void removeObserver(const void* owner);

    // How many registrations a (non-null) owner has.
    std::size_t observerCount(const void* owner) const;

    // Calls the matching observers in the order they registered, on this thread, outside the
    // centre's lock: callbacks may post, add and remove observers.
    void postNotification(const Notification& notification);
    void postNotificationName(const QString& name, const void* object, const QVariantMap& userInfo = {});

private:
    struct Observer;

    std::vector<std::shared_ptr<Observer>> matchingObservers(const Notification& notification) const;

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Observer>> m_observers;
    std::uint64_t m_lastId = 0;
};

}  // namespace Foundation

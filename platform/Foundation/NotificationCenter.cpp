/*
 * Keeps registrations in a vector of shared observers guarded by one mutex and delivers posts
 * synchronously from a snapshot. Adding and removing change the vector under the lock; posting
 * copies the matching shared pointers under it, releases it, then runs the callbacks. Shared
 * ownership keeps an observer alive for a post still walking its snapshot after the vector has
 * dropped it.
 */
#include "Foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>

namespace Foundation {

struct NotificationCenter::Observer {
    std::uint64_t id;
    const void* owner;
    QString name;
    const void* object;
    Callback callback;
    // Set on removal, so that a post working from an older snapshot skips this observer.
    std::atomic<bool> removed{false};

    bool matches(const Notification& notification) const
    {
        return (name.isEmpty() || name == notification.name) && (!object || object == notification.object);
    }
};

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: observers may still be removed by objects torn down at exit.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

ObserverToken NotificationCenter::addObserver(const void* owner, const QString& name, const void* object,
                                              Callback callback)
{
    // An empty std::function would throw when a post called it, so it is refused here with the
    // invalid token, which removeObserver ignores.
    if (!callback)
        return {};
    std::lock_guard guard(m_mutex);
    auto observer = std::make_shared<Observer>();
    // Incrementing first makes the first id 1, which leaves 0 to mean an invalid token.
    observer->id = ++m_lastId;
    observer->owner = owner;
    observer->name = name;
    observer->object = object;
    observer->callback = std::move(callback);
    m_observers.push_back(observer);
    return ObserverToken{observer->id};
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    if (!token.isValid())
        return;
    std::lock_guard guard(m_mutex);
    std::erase_if(m_observers, [&](const std::shared_ptr<Observer>& observer) {
        if (observer->id != token.id)
            return false;
        observer->removed = true;
        return true;
    });
}

void NotificationCenter::removeObserver(const void* owner)
{
    if (!owner)
        return;  // registrations without an owner are removed by token only
    std::lock_guard guard(m_mutex);
    std::erase_if(m_observers, [&](const std::shared_ptr<Observer>& observer) {
        if (observer->owner != owner)
            return false;
        observer->removed = true;
        return true;
    });
}

std::size_t NotificationCenter::observerCount(const void* owner) const
{
    std::lock_guard guard(m_mutex);
    // A null owner counts as 0 even when registrations without an owner exist.
    return std::size_t(std::count_if(m_observers.begin(), m_observers.end(),
                                     [&](const std::shared_ptr<Observer>& observer) { return owner && observer->owner == owner; }));
}

std::vector<std::shared_ptr<NotificationCenter::Observer>>
NotificationCenter::matchingObservers(const Notification& notification) const
{
    std::lock_guard guard(m_mutex);
    std::vector<std::shared_ptr<Observer>> matching;
    for (const auto& observer : m_observers) {
        if (observer->matches(notification))
            matching.push_back(observer);
    }
    return matching;
}

void NotificationCenter::postNotification(const Notification& notification)
{
    // The lock is already released here: the mutex is not recursive, so a callback that adds or
    // removes observers would otherwise deadlock. An observer added by a callback is not in this
    // snapshot and first hears the next post.
    for (const auto& observer : matchingObservers(notification)) {
        // Read just before each call, because an earlier callback in this same loop may have
        // removed this observer.
        if (!observer->removed)
            observer->callback(notification);
    }
}

void NotificationCenter::postNotificationName(const QString& name, const void* object, const QVariantMap& userInfo)
{
    postNotification(Notification{name, object, userInfo});
}

}  // namespace Foundation

/*
 * Holds waiting notifications in a vector under a mutex and hands them to the centre in batches.
 * The first one to wait schedules a queued call on the context object's thread, and later ones
 * join that batch. Immediate posts bypass the vector after removing their waiting matches.
 */
#include "Foundation/NotificationQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>

namespace Foundation {

namespace {

bool Coalesces(const Notification& waiting, const Notification& incoming, unsigned mask)
{
    // Without this test a mask of 0 would skip both comparisons below and match everything.
    if (!(mask & (NotificationCoalescingOnName | NotificationCoalescingOnSender)))
        return false;
    if ((mask & NotificationCoalescingOnName) && waiting.name != incoming.name)
        return false;
    if ((mask & NotificationCoalescingOnSender) && waiting.object != incoming.object)
        return false;
    return true;
}

}  // namespace

NotificationQueue::NotificationQueue(NotificationCenter& center, QThread* thread)
    : m_center(center), m_context(std::make_unique<QObject>())
{
    // The queued call runs on the thread the context object belongs to, which is its creator's
    // unless moved.
    if (thread && thread != QThread::currentThread())
        m_context->moveToThread(thread);
}

NotificationQueue::~NotificationQueue() = default;

NotificationQueue& NotificationQueue::defaultQueue()
{
    // Never destroyed: a delivery may still be queued when the program exits.
    static NotificationQueue* queue = new NotificationQueue(
        NotificationCenter::defaultCenter(),
        QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
    return *queue;
}

void NotificationQueue::enqueueNotification(const Notification& notification, PostingStyle style,
                                            unsigned coalesceMask)
{
    if (style == PostingStyle::PostNow) {
        {
            // This lock ends before the post, since an observer may enqueue again and the mutex is
            // not recursive.
            std::lock_guard guard(m_mutex);
            std::erase_if(m_pending, [&](const Notification& waiting) {
                return Coalesces(waiting, notification, coalesceMask);
            });
        }
        m_center.postNotification(notification);
        return;
    }

    std::lock_guard guard(m_mutex);
    for (const Notification& waiting : m_pending) {
        // The waiting notification keeps its place and its userInfo; the incoming userInfo is lost
        // with the dropped one.
        if (Coalesces(waiting, notification, coalesceMask))
            return;
    }
    m_pending.push_back(notification);
    // Three notifications queued before the next turn schedule one delivery, not three.
    if (!m_deliveryScheduled) {
        m_deliveryScheduled = true;
        QMetaObject::invokeMethod(m_context.get(), [this] { deliverPending(); }, Qt::QueuedConnection);
    }
}

void NotificationQueue::deliverPending()
{
    // Take the whole batch first: what observers enqueue now waits for the next turn.
    std::vector<Notification> batch;
    {
        std::lock_guard guard(m_mutex);
        batch.swap(m_pending);
        // Cleared under the same lock as the swap, so the next enqueue schedules a new delivery
        // instead of relying on this one.
        m_deliveryScheduled = false;
    }
    for (const Notification& notification : batch)
        m_center.postNotification(notification);
}

}  // namespace Foundation

#pragma once
// A queue in front of a notification centre: notifications posted "as soon as possible" are
// delivered on the next turn of the event loop of the queue's thread, and a notification that
// matches one still waiting can be dropped (coalesced) instead of delivered twice.

#include "Foundation/NotificationCenter.h"

#include <memory>
#include <mutex>
#include <vector>

class QObject;
class QThread;

namespace Foundation {

// What makes two notifications the same for coalescing; combine with |.
enum NotificationCoalescing : unsigned {
    NotificationNoCoalescing = 0,
    NotificationCoalescingOnName = 1,
    NotificationCoalescingOnSender = 2,
};

enum class PostingStyle {
    PostASAP,  // on the next turn of the queue thread's event loop
    PostNow,   // at once, on the calling thread
};

class NotificationQueue {
public:
    // Delivers to `center` on the event loop of `thread` (the calling thread when null).
    explicit NotificationQueue(NotificationCenter& center = NotificationCenter::defaultCenter(),
                               QThread* thread = nullptr);
    // Destroy a queue on its delivering thread; what is still waiting is dropped.
    ~NotificationQueue();
    NotificationQueue(const NotificationQueue&) = delete;
    NotificationQueue& operator=(const NotificationQueue&) = delete;

    // The queue of the main thread (the application object's thread) on the default centre.
    static NotificationQueue& defaultQueue();

    // PostASAP: drops the notification when one that matches it under `coalesceMask` is
    // already waiting, else queues it. PostNow: removes the waiting notifications that match
    // it and posts it at once. Matching with NotificationNoCoalescing never happens.
    void enqueueNotification(const Notification& notification, PostingStyle style,
                             unsigned coalesceMask = NotificationCoalescingOnName | NotificationCoalescingOnSender);

private:
    void deliverPending();

    NotificationCenter& m_center;
    // Lives on the delivering thread; queued deliveries die with it.
    std::unique_ptr<QObject> m_context;
    std::mutex m_mutex;
    std::vector<Notification> m_pending;
    bool m_deliveryScheduled = false;
};

}  // namespace Foundation

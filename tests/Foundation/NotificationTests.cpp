/*
 * Exercises notification delivery on NotificationCenter objects local to each test: which
 * observers a post reaches, what happens when observers come and go during a post, and how
 * registrations end with their owner. Callbacks append to a list or bump a counter that the test
 * then compares, so both the number and, where a list is used, the order of calls are checked. The
 * queue tests put a NotificationQueue in front of a center and turn the Qt event loop by hand,
 * because waiting notifications are delivered only from there.
 */
#include "Foundation/NotificationCenter.h"
#include "Foundation/NotificationQueue.h"
#include "Foundation/ObserverRegistrations.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <new>
#include <string>

using namespace Foundation;

namespace {

// Only the addresses of these two matter: they stand for senders, and their values are never read.
int kSenderA = 0;
int kSenderB = 0;

// Gives name and sender in one word, so "Changed" from kSenderA becomes "Changed/a"; a null or
// unknown sender ends in "/-".
QString Describe(const Notification& n)
{
    return n.name + (n.object == &kSenderA ? QStringLiteral("/a") : n.object == &kSenderB ? QStringLiteral("/b") : QStringLiteral("/-"));
}

std::string Joined(const QStringList& calls)
{
    return calls.join(QLatin1Char(' ')).toStdString();
}

}  // namespace

// An empty name and a null sender each act as a wildcard, and the four observers cover all four
// combinations of given and open.
TEST(NotificationCenterTest, ObserversMatchByNameAndSender)
{
    NotificationCenter center;
    QStringList calls;
    // The returned callback keeps its own copy of who, since the argument is a temporary that is
    // gone by the time a post arrives.
    auto record = [&calls](const QString& who) {
        return [&calls, who](const Notification& n) { calls << who + QLatin1Char(':') + Describe(n); };
    };
    center.addObserver(nullptr, "Changed", nullptr, record("name"));
    center.addObserver(nullptr, "Changed", &kSenderA, record("nameA"));
    center.addObserver(nullptr, QString(), nullptr, record("all"));
    center.addObserver(nullptr, QString(), &kSenderB, record("anyB"));

    center.postNotificationName("Changed", &kSenderA, {{"key", 1}});
    center.postNotificationName("Changed", &kSenderB);
    center.postNotificationName("Other", &kSenderB);
    center.postNotificationName("Changed", nullptr);

    // Within one post the observers run in the order they registered. The last post has no sender,
    // so it reaches only the two observers that left the sender open.
    EXPECT_EQ(Joined(calls), "name:Changed/a nameA:Changed/a all:Changed/a "
                             "name:Changed/b all:Changed/b anyB:Changed/b "
                             "all:Other/b anyB:Other/b "
                             "name:Changed/- all:Changed/-");
}

TEST(NotificationCenterTest, UserInfoReachesObserver)
{
    NotificationCenter center;
    QVariantMap seen;
    // The map is copied out inside the callback, so the check below does not depend on how long
    // the notification lives.
    center.addObserver(nullptr, "N", nullptr, [&](const Notification& n) { seen = n.userInfo; });
    center.postNotificationName("N", nullptr, {{"menu", "File"}});
    EXPECT_EQ(seen.value("menu").toString(), "File");
}

TEST(NotificationCenterTest, ChangesDuringPostTakeEffectSafely)
{
    NotificationCenter center;
    QStringList calls;
    // Declared before the first observer because that callback captures it by reference; it gets
    // its value from the second registration, before anything is posted.
    ObserverToken second;
    center.addObserver(nullptr, "N", nullptr, [&](const Notification&) {
        calls << "first";
        center.removeObserver(second);
        center.addObserver(nullptr, "N", nullptr, [&](const Notification&) { calls << "added"; });
    });
    second = center.addObserver(nullptr, "N", nullptr, [&](const Notification&) { calls << "second"; });

    center.postNotificationName("N", nullptr);
    EXPECT_EQ(Joined(calls), "first");  // removed before its turn; the new one waits

    calls.clear();
    center.postNotificationName("N", nullptr);
    // The first callback runs again here, so it removes the same token a second time, which must
    // do no harm, and registers one more observer. That one waits in turn, hence a single "added".
    EXPECT_EQ(Joined(calls), "first added");
}

// The weights tell the owners apart: 100 means only the other owner's observer ran, while each
// leftover of the removed owner would add 1.
TEST(NotificationCenterTest, RemovingAnOwnerDropsAllItsObservers)
{
    NotificationCenter center;
    int owner = 0, other = 0;
    int calls = 0;
    center.addObserver(&owner, "A", nullptr, [&](const Notification&) { ++calls; });
    center.addObserver(&owner, "B", nullptr, [&](const Notification&) { ++calls; });
    center.addObserver(&other, "A", nullptr, [&](const Notification&) { calls += 100; });
    center.removeObserver(&owner);
    center.postNotificationName("A", nullptr);
    center.postNotificationName("B", nullptr);
    EXPECT_EQ(calls, 100);
}

namespace {

// An observer whose construction fails after it has registered, as a view's does when the
// work after its registrations throws.
struct FailingObserver {
    FailingObserver(NotificationCenter& center, int& calls, bool fail) : observations(this, center)
    {
        // The callback reads marker through this, so running it after the object is gone would
        // touch dead memory.
        observations.add("Changed", nullptr, [this, &calls](const Notification&) { calls += marker; });
        if (fail)
            throw long(-43);
    }
    // When the constructor body throws, the destructor of FailingObserver does not run, but
    // members already built are destroyed. That is why the registrations must be held by a member
    // and not be removed in a destructor body.
    ObserverRegistrations observations;
    int marker = 1;
};

}  // namespace

// Neither a failed construction nor the end of a built object leaves a callback behind that
// would reach the freed object at the next post.
TEST(NotificationCenterTest, RegistrationsEndWithTheirOwnerAlsoWhenItsConstructionFails)
{
    NotificationCenter center;
    int calls = 0;
    const void* failed = nullptr;
    try {
        // Raw storage makes the address known before construction starts, so the registrations of
        // an object that never came to be can still be counted. A successful construction would
        // need an explicit destructor call; this one always throws.
        alignas(FailingObserver) unsigned char storage[sizeof(FailingObserver)];
        failed = storage;
        new (storage) FailingObserver(center, calls, true);
        ADD_FAILURE() << "the construction did not fail";
    } catch (long status) {
        EXPECT_EQ(status, -43);
    }
    EXPECT_EQ(center.observerCount(failed), 0u);
    center.postNotificationName("Changed", nullptr);
    EXPECT_EQ(calls, 0);

    const void* built = nullptr;
    {
        // The same type built successfully, to show that the registration works while the object
        // lives and ends with the scope.
        FailingObserver observer(center, calls, false);
        built = &observer;
        EXPECT_EQ(center.observerCount(built), 1u);
        center.postNotificationName("Changed", nullptr);
        EXPECT_EQ(calls, 1);
    }
    EXPECT_EQ(center.observerCount(built), 0u);
    center.postNotificationName("Changed", nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationQueueTest, CoalescesBeforeDelivery)
{
    struct Case {
        const char* what;
        Notification second;
        unsigned mask;
        int expected;
    };
    // The second notification is compared with the waiting {"N", &kSenderA} by the parts named in
    // the mask; the parts left out are ignored. With only the name in the mask, a different sender
    // still merges and one delivery is expected.
    const Case cases[] = {
        {"same name and sender", {"N", &kSenderA, {}}, NotificationCoalescingOnName | NotificationCoalescingOnSender, 1},
        {"other sender, coalescing on sender", {"N", &kSenderB, {}}, NotificationCoalescingOnSender, 2},
        {"other sender, coalescing on name", {"N", &kSenderB, {}}, NotificationCoalescingOnName, 1},
        {"other name, coalescing on sender", {"M", &kSenderA, {}}, NotificationCoalescingOnSender, 1},
        {"same everything, no coalescing", {"N", &kSenderA, {}}, NotificationNoCoalescing, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NotificationCenter center;
        // Declared after the center it refers to, so it is destroyed first.
        NotificationQueue queue(center);
        int delivered = 0;
        center.addObserver(nullptr, QString(), nullptr, [&](const Notification&) { ++delivered; });

        queue.enqueueNotification({"N", &kSenderA, {}}, PostingStyle::PostASAP, c.mask);
        queue.enqueueNotification(c.second, PostingStyle::PostASAP, c.mask);
        // PostASAP must not deliver inside the enqueue call.
        EXPECT_EQ(delivered, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(delivered, c.expected);

        // Once delivered, the same notification is queued afresh.
        queue.enqueueNotification({"N", &kSenderA, {}}, PostingStyle::PostASAP, c.mask);
        QCoreApplication::processEvents();
        EXPECT_EQ(delivered, c.expected + 1);
    }
}

// An immediate post takes the place of the equal one still waiting: without that the final list
// would be "N/a N/a M/a". The waiting "M" has the same sender but another name, and so stays
// queued.
TEST(NotificationQueueTest, PostNowReplacesWaitingMatch)
{
    NotificationCenter center;
    NotificationQueue queue(center);
    QStringList calls;
    center.addObserver(nullptr, QString(), nullptr, [&](const Notification& n) { calls << Describe(n); });

    queue.enqueueNotification({"N", &kSenderA, {}}, PostingStyle::PostASAP);
    queue.enqueueNotification({"M", &kSenderA, {}}, PostingStyle::PostASAP);
    queue.enqueueNotification({"N", &kSenderA, {}}, PostingStyle::PostNow);
    EXPECT_EQ(Joined(calls), "N/a");
    QCoreApplication::processEvents();
    EXPECT_EQ(Joined(calls), "N/a M/a");
}

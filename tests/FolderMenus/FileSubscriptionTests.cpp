// Subscriptions to paths over the process's watcher: reports reach every subscription of a
// path with its own user data, watches end with the last subscription, and a path where
// nothing is gives no subscription.
#include "FolderMenus/QVXFileSubscription.h"

#include "FolderMenusTestSupport.h"
#include "support/ScratchFolder.h"
#include "PathText.h"

#include <gtest/gtest.h>

#include <memory>

using namespace FolderMenuTests;

namespace {

// One delegate call as it arrived, with kind naming the method that was called. The subscription
// pointer isn't owned and is only ever compared, since reports stay in the delegate after a test
// has ended the subscription.
struct Report {
    QVXFileSubscription* subscription;
    QString kind, path;
    QVariant userData;
};

// Notes the calls in order of arrival. The tests declare their delegates before the smart pointers
// that hold subscriptions, so locals destroyed in reverse order end each subscription while its
// delegate still exists.
class RecordingDelegate : public QVXFileSubscriptionDelegate {
public:
    void subscriptionPathWasModified(QVXFileSubscription* s, const QString& p, const QVariant& u) override
    {
        reports.push_back({s, "modified", p, u});
    }
    void subscriptionPathWasRenamed(QVXFileSubscription* s, const QString& p, const QVariant& u) override
    {
        reports.push_back({s, "renamed", p, u});
    }
    void subscriptionPathWasDeleted(QVXFileSubscription* s, const QString& p, const QVariant& u) override
    {
        reports.push_back({s, "deleted", p, u});
    }
    // Counts over the delegate's whole life, since reports are not cleared between steps: after
    // two separate writes the expected number is 2, not 1.
    int count(const QString& kind) const
    {
        return int(std::count_if(reports.begin(), reports.end(), [&](const Report& r) { return r.kind == kind; }));
    }
    std::vector<Report> reports;
};

TEST(FileSubscription, NothingAtThePathGivesNoSubscription)
{
    RecordingDelegate delegate;
    const fs::path folder = testsupport::MakeScratchFolder("nothing");
    EXPECT_EQ(QVXFileSubscription::fileSubscriptionForPath(Q(folder / "missing"), &delegate, {}), nullptr);
    // The link itself exists here but its target "gone" was never made, so a check that looks only
    // at the folder's entry would wrongly accept it.
    fs::create_symlink(folder / "gone", folder / "dangling");
    EXPECT_EQ(QVXFileSubscription::fileSubscriptionForPath(Q(folder / "dangling"), &delegate, {}), nullptr);
    // A refused request must not leave a watch behind on the path.
    EXPECT_FALSE(QVXFileSubscription::isWatching(Q(folder / "missing")));
}

TEST(FileSubscription, TwoSubscriptionsOfOnePathEachHearWritesWithTheirOwnData)
{
    const fs::path folder = testsupport::MakeScratchFolder("shared");
    const QString path = Q(folder);
    RecordingDelegate first, second;
    // The caller owns what fileSubscriptionForPath returns, and deleting it ends the subscription.
    // The values 1 and 2 let the checks below tell whether each delegate got its own user data or
    // the other's.
    std::unique_ptr<QVXFileSubscription> a(QVXFileSubscription::fileSubscriptionForPath(path, &first, 1));
    std::unique_ptr<QVXFileSubscription> b(QVXFileSubscription::fileSubscriptionForPath(path, &second, 2));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(QVXFileSubscription::isWatching(path));

    Write(folder / "one.txt");
    ASSERT_TRUE(WaitFor([&] { return first.count("modified") > 0 && second.count("modified") > 0; }));
    // A burst of kernel notices for one path is one report per subscription.
    EXPECT_EQ(first.count("modified"), 1);
    EXPECT_EQ(first.reports.front().subscription, a.get());
    EXPECT_EQ(first.reports.front().userData, QVariant(1));
    EXPECT_EQ(first.reports.front().path, path);
    EXPECT_EQ(second.reports.front().subscription, b.get());
    EXPECT_EQ(second.reports.front().userData, QVariant(2));

    // The first one's end leaves the watch to the second.
    a.reset();
    EXPECT_TRUE(QVXFileSubscription::isWatching(path));
    Write(folder / "two.txt");
    // The second delegate's total is one report for "one.txt" plus one for "two.txt". The first
    // one's total stays at 1, which shows that an ended subscription hears nothing more.
    ASSERT_TRUE(WaitFor([&] { return second.count("modified") == 2; }));
    EXPECT_EQ(first.count("modified"), 1);

    b.reset();
    // With b gone no subscription of the path is left, so both the watch and the count must end.
    EXPECT_FALSE(QVXFileSubscription::isWatching(path));
    EXPECT_EQ(QVXFileSubscription::subscriptionCount(path), 0);
}

TEST(FileSubscription, RenamesAndDeletionsOfTheWatchedItemAreReported)
{
    const fs::path folder = testsupport::MakeScratchFolder("moves");
    Write(folder / "renamed.txt");
    Write(folder / "deleted.txt");
    RecordingDelegate delegate;
    std::unique_ptr<QVXFileSubscription> renamed(
        QVXFileSubscription::fileSubscriptionForPath(Q(folder / "renamed.txt"), &delegate, {}));
    // Both subscriptions are to the files themselves, not to the folder that holds them, and share
    // one delegate, so only kind and path tell their reports apart.
    std::unique_ptr<QVXFileSubscription> deleted(
        QVXFileSubscription::fileSubscriptionForPath(Q(folder / "deleted.txt"), &delegate, {}));
    ASSERT_TRUE(renamed && deleted);

    fs::rename(folder / "renamed.txt", folder / "elsewhere.txt");
    fs::remove(folder / "deleted.txt");
    ASSERT_TRUE(WaitFor([&] { return delegate.count("renamed") == 1 && delegate.count("deleted") == 1; }));
    // Other kinds may be among the reports and are passed over. The path in a report is the one
    // subscribed to: for the rename it is "renamed.txt", not the new name "elsewhere.txt".
    for (const Report& report : delegate.reports) {
        if (report.kind == "renamed") {
            EXPECT_EQ(report.path, Q(folder / "renamed.txt"));
        } else if (report.kind == "deleted") {
            EXPECT_EQ(report.path, Q(folder / "deleted.txt"));
        }
    }
}

TEST(FileSubscription, AFolderMovedAwayIsNoLongerWatchedUnderItsOldPath)
{
    // One subscription keeps the path while its folder is moved away and another folder takes
    // its place: a subscription made then watches the new folder, not the one that left.
    const fs::path folder = testsupport::MakeScratchFolder("replaced");
    fs::create_directories(folder / "watched");
    const QString path = Q(folder / "watched");
    RecordingDelegate keeper, later;
    std::unique_ptr<QVXFileSubscription> kept(QVXFileSubscription::fileSubscriptionForPath(path, &keeper, {}));
    ASSERT_NE(kept, nullptr);

    fs::rename(folder / "watched", folder / "moved");
    ASSERT_TRUE(WaitFor([&] { return keeper.count("renamed") == 1; }));
    // The watch ends although the subscription in kept still exists, so a live subscription does
    // not by itself mean that its path is watched.
    EXPECT_FALSE(QVXFileSubscription::isWatching(path));
    fs::create_directories(folder / "watched");
    std::unique_ptr<QVXFileSubscription> made(QVXFileSubscription::fileSubscriptionForPath(path, &later, {}));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(QVXFileSubscription::isWatching(path));

    // A write into the folder now at the path reaches both subscriptions of the path.
    Write(folder / "watched" / "new.txt");
    ASSERT_TRUE(WaitFor([&] { return later.count("modified") >= 1 && keeper.count("modified") >= 1; }));
}

TEST(FileSubscription, AReportThatEndsALaterSubscriptionOfThePathSkipsIt)
{
    const fs::path folder = testsupport::MakeScratchFolder("ending");
    // Owns the victim through a plain pointer and deletes it in the middle of a report, while the
    // subscriptions of the path are still being gone through.
    struct Ender : QVXFileSubscriptionDelegate {
        QVXFileSubscription* victim = nullptr;
        void subscriptionPathWasModified(QVXFileSubscription*, const QString&, const QVariant&) override
        {
            delete victim;  // as a rebuilt menu drops a folder item and its watch
            victim = nullptr;
        }
    } ender;
    RecordingDelegate later;
    std::unique_ptr<QVXFileSubscription> first(QVXFileSubscription::fileSubscriptionForPath(Q(folder), &ender, {}));
    // Made after first, so its turn in the dispatch comes after the delegate that deletes it. A
    // smart pointer here would delete it a second time.
    ender.victim = QVXFileSubscription::fileSubscriptionForPath(Q(folder), &later, {});
    ASSERT_NE(ender.victim, nullptr);

    // Calling dispatch directly delivers the report before the next line runs, so nothing has to
    // be waited for and no file has to change.
    QVXFileSubscription::dispatch(Q(folder), QVXFileSubscription::Change::Modified);
    // A null victim proves that the deleting delegate did run; otherwise the empty report list
    // below would prove nothing.
    EXPECT_EQ(ender.victim, nullptr);
    EXPECT_TRUE(later.reports.empty());
    EXPECT_EQ(QVXFileSubscription::subscriptionCount(Q(folder)), 1);
}

}  // namespace

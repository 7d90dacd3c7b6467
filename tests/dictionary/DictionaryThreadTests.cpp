// The dictionary's worker: queueing rows once, newest first, taking branches out, failures
// that do not stop it, suspension, stopping, and rows removed while the worker fetches them
// from the running application (TextPad).

#include "SdefTestSupport.h"
#include "TextPadProcess.h"

#include "dictionary/Dictionary.h"

#include "AppleEvents/AEObjects.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/MacErrors.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

using namespace dictionarytest;

namespace {

constexpr DescType kDocumentClass = FOUR_CHAR_CODE("docu");

// What the rows saw, in the order they were fetched.
class Log {
public:
    void Add(const std::string& line)
    {
        std::lock_guard guard(mMutex);
        mLines.push_back(line);
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard guard(mMutex);
        return mLines;
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
};

// A row that notes its fetch in the log, and may wait for a gate or fail while fetching.
class Row : public DictionaryWorkItem {
public:
    Row(std::string name, Log& log) : mName(std::move(name)), mLog(log) {}
    ~Row() override { EXPECT_FALSE(mInFetch.load()) << mName << " destroyed while fetched"; }

    bool IsDisposing() const override { return mDisposing; }
    std::vector<DictionaryWorkItem*> GetSubItems() const override { return mChildren; }
    bool ValueNeedsUpdating() const override { return !mFetched.load(); }
    void RefreshValue() override
    {
        mInFetch = true;
        if (!mStartedSent.exchange(true))
            mStarted.set_value();
        if (mGate != nullptr)
            mGate->wait();
        mLog.Add(mName);
        mFetched = true;
        if (mGateAfterFetch != nullptr) {
            if (!mDoneSent.exchange(true))
                mDone.set_value();
            mGateAfterFetch->wait();
        }
        mInFetch = false;
        if (mFails)
            throw long(-1);
    }

    std::string mName;
    Log& mLog;
    bool mDisposing = false;
    bool mFails = false;
    std::shared_future<void>* mGate = nullptr;
    // Holds the worker on the row after its value is in.
    std::shared_future<void>* mGateAfterFetch = nullptr;
    std::promise<void> mDone;
    std::atomic<bool> mStartedSent{false};
    std::atomic<bool> mDoneSent{false};
    std::vector<DictionaryWorkItem*> mChildren;
    std::promise<void> mStarted;
    std::atomic<bool> mFetched{false};
    std::atomic<bool> mInFetch{false};
};

bool WaitFor(const std::function<bool()>& condition)
{
    return RunMainLoopUntil(condition);
}

TEST(DictionaryThread, RowsAreQueuedOnceAndServedNewestFirst)
{
    Dictionary dictionary;
    Log log;
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    Row blocker("blocker", log), a("a", log), b("b", log), c("c", log);
    blocker.mGate = &gate;

    DictionaryThread& thread = dictionary.GetThread();
    thread.Enqueue(&blocker);
    blocker.mStarted.get_future().wait();
    EXPECT_EQ(thread.GetCurrentItem(), &blocker);
    thread.Enqueue(&blocker);   // being fetched: queued, then skipped as its fetch left it up to date
    thread.Enqueue(&a);
    thread.Enqueue(&b);
    thread.Enqueue(&a);         // already queued: kept once
    thread.Enqueue(&c);
    open.set_value();
    ASSERT_TRUE(WaitFor([&] { return log.Lines().size() == 4; }));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"blocker", "c", "b", "a"}));
    // The rows leave the queue before they go, as a browser's rows do: the blocker queued
    // again may still be waiting there or on the worker.
    for (Row* row : {&blocker, &a, &b, &c})
        thread.Dequeue(row, nullptr, false);
}

TEST(DictionaryThread, ARowWantedAgainBeforeTheWorkerLetsItGoIsFetchedAgain)
{
    Dictionary dictionary;
    Log log;
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    Row row("row", log);
    row.mGateAfterFetch = &gate;

    DictionaryThread& thread = dictionary.GetThread();
    thread.Enqueue(&row);
    row.mDone.get_future().wait();
    // The value is in but the worker is still on the row when it is wanted afresh (a list
    // expanded right after its count came).
    EXPECT_EQ(thread.GetCurrentItem(), &row);
    row.mFetched = false;
    thread.Enqueue(&row);
    open.set_value();
    ASSERT_TRUE(WaitFor([&] { return log.Lines().size() == 2; }));
    EXPECT_FALSE(row.ValueNeedsUpdating());
    ASSERT_TRUE(WaitFor([&] { return thread.GetCurrentItem() == nullptr; }));
}

TEST(DictionaryThread, DisposingRowsAreRefusedAndBranchesLeaveTogether)
{
    Dictionary dictionary;
    Log log;
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    Row blocker("blocker", log), parent("parent", log), child("child", log),
        grandchild("grandchild", log), other("other", log);
    blocker.mGate = &gate;
    parent.mChildren = {&child};
    child.mChildren = {&grandchild};

    DictionaryThread& thread = dictionary.GetThread();
    Row disposing("disposing", log);
    disposing.mDisposing = true;
    try {
        thread.Enqueue(&disposing);
        ADD_FAILURE() << "accepted";
    } catch (long status) {
        EXPECT_EQ(status, userCanceledErr);
    }

    thread.Enqueue(&blocker);
    blocker.mStarted.get_future().wait();
    for (Row* row : {&grandchild, &other, &child, &parent})
        thread.Enqueue(row);
    thread.Dequeue(&parent, nullptr, true);
    open.set_value();
    ASSERT_TRUE(WaitFor([&] { return log.Lines().size() == 2; }));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"blocker", "other"}));
    for (Row* row : {&blocker, &other})
        thread.Dequeue(row, nullptr, false);
}

TEST(DictionaryThread, AFailingFetchDoesNotStopTheWorker)
{
    Dictionary dictionary;
    Log log;
    Row failing("failing", log), next("next", log);
    failing.mFails = true;
    dictionary.GetThread().Enqueue(&failing);
    ASSERT_TRUE(WaitFor([&] { return failing.mFetched.load(); }));
    dictionary.GetThread().Enqueue(&next);
    ASSERT_TRUE(WaitFor([&] { return next.mFetched.load(); }));
    for (Row* row : {&failing, &next})
        dictionary.GetThread().Dequeue(row, nullptr, false);
}

TEST(DictionaryThread, DequeueWaitsUntilTheWorkerLetsTheRowGo)
{
    Dictionary dictionary;
    Log log;
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    auto row = std::make_unique<Row>("busy", log);
    row->mGate = &gate;
    DictionaryThread& thread = dictionary.GetThread();
    thread.Enqueue(row.get());
    row->mStarted.get_future().wait();

    // No event is under way, so nothing can be aborted: the call waits for the fetch to end,
    // even when the row asks on its own behalf.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        open.set_value();
    });
    thread.Dequeue(row.get(), row.get(), false);
    EXPECT_FALSE(row->mInFetch.load());
    EXPECT_NE(thread.GetCurrentItem(), row.get());
    row.reset();   // the row may go now
    opener.join();
}

TEST(DictionaryThread, SuspendedWorkerStartsNoCycleUntilResumed)
{
    Dictionary dictionary;
    Log log;
    Row first("first", log), held("held", log);
    DictionaryThread& thread = dictionary.GetThread();
    thread.Enqueue(&first);
    ASSERT_TRUE(WaitFor([&] { return first.mFetched.load(); }));
    EXPECT_TRUE(thread.Suspend());
    thread.Enqueue(&held);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(held.mFetched.load());
    thread.Resume();
    ASSERT_TRUE(WaitFor([&] { return held.mFetched.load(); }));
    for (Row* row : {&first, &held})
        thread.Dequeue(row, nullptr, false);
}

TEST(DictionaryThread, StoppingNeverHangs)
{
    Log log;
    {
        Dictionary idle;   // no worker at all
    }
    {
        Dictionary dictionary;   // a worker waiting for work
        Row row("row", log);
        dictionary.GetThread().Enqueue(&row);
        ASSERT_TRUE(WaitFor([&] { return row.mFetched.load(); }));
        dictionary.GetThread().Dequeue(&row, nullptr, false);
    }
    {
        Dictionary dictionary;   // a suspended worker
        Row row("row", log);
        dictionary.GetThread().Enqueue(&row);
        ASSERT_TRUE(WaitFor([&] { return row.mFetched.load(); }));
        dictionary.GetThread().Dequeue(&row, nullptr, false);
        dictionary.GetThread().Suspend();
    }
    {
        Dictionary dictionary;   // a worker in the middle of a row, with more queued
        std::promise<void> open;
        std::shared_future<void> gate = open.get_future().share();
        Row busy("busy", log), queued("queued", log);
        busy.mGate = &gate;
        dictionary.GetThread().Enqueue(&busy);
        busy.mStarted.get_future().wait();
        dictionary.GetThread().Enqueue(&queued);
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            open.set_value();
        });
        dictionary.GetThread().Stop();
        opener.join();
        EXPECT_FALSE(queued.mFetched.load());   // the stop request ends the cycle
    }
}

// --- Rows fetched from the running application ------------------------------------------------

// Counts the documents of TextPad on the worker thread, or gets the name of the first.
class CountRow : public DictionaryWorkItem {
public:
    CountRow(Dictionary& dictionary, DictionaryThread& thread, bool getName = false)
        : mDictionary(dictionary), mThread(thread), mGetName(getName)
    {
    }
    // A row leaves the worker's queue as it goes; the worker must be off it by then.
    ~CountRow() override
    {
        mDisposing = true;
        mThread.Dequeue(this, this, true);
        EXPECT_FALSE(mInFetch.load());
    }

    bool IsDisposing() const override { return mDisposing; }
    std::vector<DictionaryWorkItem*> GetSubItems() const override { return {}; }
    bool ValueNeedsUpdating() const override { return !mDone.load(); }
    void RefreshValue() override
    {
        mInFetch = true;
        try {
            CAEDesc type;
            type.Set(typeType, &kDocumentClass, sizeof kDocumentClass);
            const QVX::CAEParameter each(keyAEObjectClass, &type);
            CAEDesc reply;
            mSending = true;
            if (mGetName) {
                // name of document 1
                CAEDesc app, index, document, property, name;
                const SInt32 first = 1;
                const DescType pName = FOUR_CHAR_CODE("pnam");
                index.Set(typeSInt32, &first, sizeof first);
                FailOSErr(CreateObjSpecifier(kDocumentClass, &app, formAbsolutePosition, &index, false,
                                             &document));
                property.Set(typeType, &pName, sizeof pName);
                FailOSErr(CreateObjSpecifier(cProperty, &document, formPropertyID, &property,
                                             false, &name));
                const QVX::CAEParameter direct(keyDirectObject, &name);
                mDictionary.SendEvent(reply, kAEWaitReply, kAECoreSuite, kAEGetData, &direct);
                std::u16string text;
                reply.GetString(text);
                std::lock_guard guard(mNameMutex);
                mName = text;
            } else {
                mDictionary.SendEvent(reply, kAEWaitReply, kAECoreSuite, kAECountElements, &each);
                mCount = reply.GetLong();
            }
        } catch (const QVX::AbortThreadException&) {
            mAborted = true;
            // Holds the worker on the row after its event has ended, as a row that tidies up
            // after an abort does.
            std::this_thread::sleep_for(mLingerAfterAbort);
        } catch (const Dictionary::AEException& failure) {
            mError = failure.mError;
        }
        mDone = true;
        mInFetch = false;
    }

    std::u16string Name()
    {
        std::lock_guard guard(mNameMutex);
        return mName;
    }

    Dictionary& mDictionary;
    DictionaryThread& mThread;
    bool mGetName;
    std::mutex mNameMutex;
    std::u16string mName;
    std::atomic<bool> mDisposing{false};
    std::atomic<bool> mInFetch{false};
    std::chrono::milliseconds mLingerAfterAbort{0};
    std::atomic<bool> mSending{false};
    std::atomic<bool> mDone{false};
    std::atomic<bool> mAborted{false};
    std::atomic<long> mCount{-1};
    std::atomic<SInt32> mError{0};
};

class WorkerWithTextPad : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainThread();
        ASSERT_NO_FATAL_FAILURE(mTextPad.Start());
        std::ifstream sdef(mTextPad.SdefPath(), std::ios::binary);
        mDictionary.SetFile(sdef, mTextPad.Application());
    }
    void TearDown() override
    {
        // The late replies to aborted events are taken in before the next test.
        mTextPad.Continue();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        RunMainLoopUntil([&] { return std::chrono::steady_clock::now() > end; });
    }

    TextPadProcess mTextPad;
    Dictionary mDictionary;
};

TEST_F(WorkerWithTextPad, CountsAndGetsFromTheWorkerThread)
{
    // Two documents, made from the main thread.
    const DescType document = kDocumentClass;
    CAEDesc type;
    type.Set(typeType, &document, sizeof document);
    const QVX::CAEParameter cls(keyAEObjectClass, &type);
    mDictionary.SendEventIgnoreReply(kAEWaitReply, kAECoreSuite, kAECreateElement, nullptr, &cls);
    mDictionary.SendEventIgnoreReply(kAEWaitReply, kAECoreSuite, kAECreateElement, nullptr, &cls);

    CountRow count(mDictionary, mDictionary.GetThread());
    CountRow name(mDictionary, mDictionary.GetThread(), true);
    mDictionary.GetThread().Enqueue(&count);
    mDictionary.GetThread().Enqueue(&name);
    // The replies reach the worker through the main thread's event loop.
    ASSERT_TRUE(RunMainLoopUntil([&] { return count.mDone.load() && name.mDone.load(); }));
    EXPECT_EQ(count.mCount.load(), 2);
    EXPECT_EQ(count.mError.load(), 0);
    EXPECT_FALSE(name.Name().empty());
    EXPECT_EQ(name.mError.load(), 0);
}

TEST_F(WorkerWithTextPad, RemovingARowMidFetchAbortsItsEvent)
{
    // The application stops answering, so the worker's event stays under way.
    mTextPad.Pause();
    auto row = std::make_unique<CountRow>(mDictionary, mDictionary.GetThread());
    mDictionary.GetThread().Enqueue(row.get());
    ASSERT_TRUE(RunMainLoopUntil([&] {
        return row->mSending.load() && mDictionary.GetCurrentReturnID() != 0;
    }));
    CountRow* fetched = row.get();
    row.reset();   // dequeues: aborts with -616 and waits for the worker to let go
    EXPECT_EQ(mDictionary.GetThread().GetCurrentItem(), nullptr);
    (void)fetched;
    mTextPad.Continue();
}

TEST_F(WorkerWithTextPad, SuspendingPutsTheRowInProgressBack)
{
    mTextPad.Pause();
    CountRow row(mDictionary, mDictionary.GetThread());
    row.mLingerAfterAbort = std::chrono::milliseconds(300);
    mDictionary.GetThread().Enqueue(&row);
    ASSERT_TRUE(RunMainLoopUntil([&] {
        return row.mSending.load() && mDictionary.GetCurrentReturnID() != 0;
    }));
    // Suspending waits until the worker has let the aborted row go, also while the row is
    // still busy after its event ended, and only then puts it back into the queue.
    EXPECT_TRUE(mDictionary.GetThread().Suspend());
    EXPECT_EQ(mDictionary.GetThread().GetCurrentItem(), nullptr);
    EXPECT_TRUE(row.mAborted.load());
    mTextPad.Continue();
    row.mDone = false;   // the aborted fetch is to be done again
    row.mAborted = false;
    mDictionary.GetThread().Resume();
    ASSERT_TRUE(RunMainLoopUntil([&] { return row.mDone.load(); }));
    EXPECT_EQ(row.mCount.load(), 0);
}

TEST_F(WorkerWithTextPad, DestroyingTheDictionaryEndsAFetchInProgress)
{
    mTextPad.Pause();
    auto dictionary = std::make_unique<Dictionary>();
    {
        std::ifstream sdef(mTextPad.SdefPath(), std::ios::binary);
        dictionary->SetFile(sdef, mTextPad.Application());
    }
    CountRow row(*dictionary, dictionary->GetThread());
    dictionary->GetThread().Enqueue(&row);
    ASSERT_TRUE(RunMainLoopUntil([&] {
        return row.mSending.load() && dictionary->GetCurrentReturnID() != 0;
    }));
    dictionary->GetThread().Stop();   // as the dictionary's destructor does
    EXPECT_TRUE(row.mAborted.load());
    EXPECT_FALSE(row.mInFetch.load());
    mTextPad.Continue();
}

}  // namespace

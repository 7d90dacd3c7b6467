// QVX::SendAppleEvent from background threads and the main thread, the ways its waits end,
// and the calls built on it.

#include "MacToolboxLib/FinderStandIn.h"
#include "support/MainLoop.h"
#include "MacToolboxLib/MainThread.h"
#include "MacToolboxLib/SendAppleEvent.h"

#include "AEHelperLauncher.h"
#include "AppleEvents/AEAddress.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AEObjects.h"
#include "AppleEvents/AESend.h"
#include "Files/Files.h"
#include "Foundation/Bundle.h"
#include "Processes/LaunchServices.h"
#include "support/ScratchFolder.h"
#include "support/Spawn.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr FourCharCode kTestClass = FOUR_CHAR_CODE("test");
constexpr AEEventID kEcho = FOUR_CHAR_CODE("echo");
constexpr AEEventID kHold = FOUR_CHAR_CODE("hold");

// Events held by the 'hold' handler until the test resumes them.
std::mutex gHeldMutex;
std::vector<std::pair<AppleEvent, AppleEvent>> gHeld;

OSErr EchoHandler(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    CAEDesc value(event, keyDirectObject, typeWildCard);
    return AEPutParamDesc(reply, keyDirectObject, &value);
}

OSErr HoldHandler(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    std::lock_guard lock(gHeldMutex);
    gHeld.emplace_back(*event, *reply);
    return AESuspendTheCurrentEvent(event);
}

std::size_t HeldCount()
{
    std::lock_guard lock(gHeldMutex);
    return gHeld.size();
}

// Answers every held event as it stands (late replies find no waiting send).
void ReleaseHeld(AEEventHandlerUPP dispatcher = kAENoDispatch)
{
    std::lock_guard lock(gHeldMutex);
    for (auto& [event, reply] : gHeld)
        AEResumeTheCurrentEvent(&event, &reply, dispatcher, nullptr);
    gHeld.clear();
}

using testsupport::RunMainLoopUntil;

CAEDesc SelfEvent(AEEventID eventID, SInt32 value, SInt32 returnID = kAutoGenerateReturnID)
{
    CAEDesc event;
    FailOSErr(AECreateAppleEvent(kTestClass, eventID, &QVX::GetSelfAddress(), returnID,
                                 kAnyTransactionID, &event));
    FailOSErr(AEPutParamPtr(&event, keyDirectObject, typeSInt32, &value, sizeof value));
    return event;
}

// A send on a background thread; its result (or the return ID of an AbortThreadException).
struct BackgroundSend {
    std::atomic<bool> finished{false};
    long result = 1;
    SInt32 abortedID = 0;
    CAEDesc reply;
    std::thread thread;

    BackgroundSend(const CAEDesc& event, long timeout = kAEDefaultTimeout)
    {
        thread = std::thread([this, &event, timeout] {
            try {
                result = QVX::SendAppleEvent(&event, &reply, kAEWaitReply, 0, timeout, nullptr,
                                             nullptr);
            } catch (const QVX::AbortThreadException& aborted) {
                abortedID = aborted.mReturnID;
            }
            finished = true;
        });
    }
    ~BackgroundSend()
    {
        if (thread.joinable())
            thread.join();
    }
    bool Finish()
    {
        bool done = RunMainLoopUntil([this] { return finished.load(); });
        thread.join();
        return done;
    }
};

class SendAppleEventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainThread();
        AEInstallEventHandler(kTestClass, kEcho, EchoHandler, nullptr, false);
        AEInstallEventHandler(kTestClass, kHold, HoldHandler, nullptr, false);
    }
    void TearDown() override
    {
        ReleaseHeld();
        RunMainLoopUntil([] { return true; });
        AERemoveEventHandler(kTestClass, kEcho, EchoHandler, false);
        AERemoveEventHandler(kTestClass, kHold, HoldHandler, false);
    }
};

}  // namespace

TEST_F(SendAppleEventTest, BackgroundThreadGetsItsReplyWhileTheMainLoopRuns)
{
    EXPECT_EQ(GetMainThread(), QThread::currentThread());
    CAEDesc event = SelfEvent(kEcho, 31);
    BackgroundSend send(event);
    ASSERT_TRUE(send.Finish());
    EXPECT_EQ(send.result, 0);
    EXPECT_EQ(CAEDesc(&send.reply, keyDirectObject, typeSInt32).GetLong(), 31);
}

TEST_F(SendAppleEventTest, MainThreadWaitsWithItsIdleProcedure)
{
    struct Idle {
        int calls = 0;
        int stopAt = 0;
        static bool Proc(void* context)
        {
            auto* idle = static_cast<Idle*>(context);
            return ++idle->calls != idle->stopAt;
        }
    };
    CAEDesc event = SelfEvent(kEcho, 8);
    CAEDesc reply;
    Idle pumping;
    EXPECT_EQ(QVX::SendAppleEvent(&event, &reply, kAEWaitReply, 0, kAEDefaultTimeout, Idle::Proc,
                                  &pumping),
              0);
    EXPECT_GE(pumping.calls, 1);
    EXPECT_EQ(CAEDesc(&reply, keyDirectObject, typeSInt32).GetLong(), 8);

    // An idle procedure that answers false at its first call ends the send at once.
    CAEDesc held = SelfEvent(kHold, 0);
    Idle refusing;
    refusing.stopAt = 1;
    CAEDesc heldReply;
    EXPECT_EQ(QVX::SendAppleEvent(&held, &heldReply, kAEWaitReply, 0, kNoTimeOut, Idle::Proc,
                                  &refusing),
              errAEWaitCanceled);
    EXPECT_EQ(refusing.calls, 1);
}

TEST_F(SendAppleEventTest, ReplyErrorNumberIsTheResultAndTheReplyIsHandedOver)
{
    static auto failing = [](const AppleEvent*, AppleEvent*, SRefCon) -> OSErr { return paramErr; };
    // An error number that cannot be read as a number ends the wait with that reading's status.
    static auto unreadable = [](const AppleEvent*, AppleEvent* reply, SRefCon) -> OSErr {
        return AEPutParamPtr(reply, keyErrorNumber, typeUTF8Text, "many", 4);
    };
    const AEEventID failID = FOUR_CHAR_CODE("fail");
    const AEEventID oddID = FOUR_CHAR_CODE("odd ");
    AEInstallEventHandler(kTestClass, failID, failing, nullptr, false);
    AEInstallEventHandler(kTestClass, oddID, unreadable, nullptr, false);

    CAEDesc event = SelfEvent(failID, 0);
    BackgroundSend send(event);
    ASSERT_TRUE(send.Finish());
    EXPECT_EQ(send.result, paramErr);
    EXPECT_EQ(CAEDesc(&send.reply, keyErrorNumber, typeSInt32).GetLong(), paramErr);

    CAEDesc odd = SelfEvent(oddID, 0);
    BackgroundSend oddSend(odd, 60 * 20);
    ASSERT_TRUE(oddSend.Finish());
    EXPECT_EQ(oddSend.result, errAECoercionFail);
    EXPECT_TRUE(oddSend.reply.HasData());

    AERemoveEventHandler(kTestClass, failID, nullptr, false);
    AERemoveEventHandler(kTestClass, oddID, nullptr, false);
}

TEST_F(SendAppleEventTest, AbortEndsTheWaitWithItsStatusOrThrows)
{
    CAEDesc event = SelfEvent(kHold, 0);
    const SInt32 returnID = event.GetReturnID();
    BackgroundSend stopped(event);
    ASSERT_TRUE(RunMainLoopUntil([] { return HeldCount() == 1; }));
    QVX::AbortAppleEvent(returnID + 1000, userCanceledErr);  // nobody waits for that one
    QVX::AbortAppleEvent(returnID, userCanceledErr);
    QVX::AbortAppleEvent(returnID, -616);  // the first end wins
    ASSERT_TRUE(stopped.Finish());
    EXPECT_EQ(stopped.result, userCanceledErr);

    CAEDesc dequeued = SelfEvent(kHold, 0);
    BackgroundSend worker(dequeued);
    ASSERT_TRUE(RunMainLoopUntil([] { return HeldCount() == 2; }));
    QVX::AbortAppleEvent(dequeued.GetReturnID(), -616);
    ASSERT_TRUE(worker.Finish());
    EXPECT_EQ(worker.abortedID, dequeued.GetReturnID());
    EXPECT_EQ(worker.result, 1);  // it threw instead of returning
}

TEST_F(SendAppleEventTest, TimeOutEndsTheWaitAndTheLateReplyIsDropped)
{
    CAEDesc event = SelfEvent(kHold, 0);
    BackgroundSend send(event, 6);
    ASSERT_TRUE(send.Finish());
    EXPECT_EQ(send.result, errAETimeout);
    // Answered after all: the reply finds no send waiting and changes nothing.
    ReleaseHeld();
    RunMainLoopUntil([] { return true; });
}

TEST_F(SendAppleEventTest, TwoSendsOfOneReturnIDEachGetTheirReply)
{
    CAEDesc event = SelfEvent(kHold, 5, 4242);
    BackgroundSend first(event, 60 * 20);
    BackgroundSend second(event, 60 * 20);
    ASSERT_TRUE(RunMainLoopUntil([] { return HeldCount() == 2; }));
    ReleaseHeld(EchoHandler);
    ASSERT_TRUE(first.Finish());
    ASSERT_TRUE(second.Finish());
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(second.result, 0);
}

TEST_F(SendAppleEventTest, WaitForATargetThatQuitsEndsWithConnectionInvalid)
{
    aetest::HelperProcess helper("TlK2");
    ASSERT_TRUE(helper.Ready());
    const OSType signature = FOUR_CHAR_CODE("TlK2");
    CAEDesc address;
    address.Set(typeApplSignature, &signature, sizeof signature);
    CAEDesc event;
    FailOSErr(AECreateAppleEvent(kTestClass, FOUR_CHAR_CODE("slow"), &address,
                                 kAutoGenerateReturnID, kAnyTransactionID, &event));
    BackgroundSend send(event, kNoTimeOut);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the event leave
    helper.Kill();
    ASSERT_TRUE(RunMainLoopUntil([&] {
        QVX::WatchForDeadEvents();
        return send.finished.load();
    }));
    send.thread.join();
    EXPECT_EQ(send.result, connectionInvalid);
}

TEST_F(SendAppleEventTest, SendEventToAnotherAddressesTheOwnSignatureToSelf)
{
    const auto bundlePath = testsupport::MakeScratchFolder("OwnBundle.app");
    std::filesystem::create_directories(bundlePath / "Contents");
    testsupport::WriteFileBytes(bundlePath / "Contents" / "Info.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\"><dict><key>CFBundleSignature</key><string>TlTs</string>"
        "</dict></plist>\n");
    Foundation::Bundle::SetMainBundle(
        Foundation::Bundle::BundleWithPath(QString::fromStdString(bundlePath.string())));

    const OSType own = FOUR_CHAR_CODE("TlTs");
    CAEDesc target;
    target.Set(typeApplSignature, &own, sizeof own);
    SInt32 number = 12;
    CAEDesc value;
    value.Set(typeSInt32, &number, sizeof number);
    QVX::CAEParameter direct(keyDirectObject, &value);

    CAEDesc result;
    std::atomic<bool> finished{false};
    long failure = 0;
    std::thread sender([&] {
        try {
            QVX::SendEventToAnother(result, target, kAEWaitReply, kTestClass, kEcho, &direct);
        } catch (long status) {
            failure = status;
        }
        finished = true;
    });
    EXPECT_TRUE(RunMainLoopUntil([&] { return finished.load(); }));
    sender.join();
    Foundation::Bundle::SetMainBundle(nullptr);
    EXPECT_EQ(failure, 0);
    EXPECT_EQ(result.GetLong(), 12);
}

namespace {

// TextPad, the sample application, started from the build tree for each test and killed after.
class SendToTextPad : public SendAppleEventTest {
protected:
    void SetUp() override
    {
        SendAppleEventTest::SetUp();
        mPid = testsupport::SpawnApplication(TEXTPAD_EXECUTABLE);
        ASSERT_GT(mPid, 0);
        const SInt32 pid = mPid;
        mAddress.Set(typeKernelProcessID, &pid, sizeof pid);
        ASSERT_TRUE(RunMainLoopUntil([this] {
            AEResolvedTarget target;
            return AEResolveAddress(&mAddress, &target) == noErr && !target.socketPath.empty();
        }));
    }
    void TearDown() override
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
        SendAppleEventTest::TearDown();
    }

    // get name of application
    CAEDesc GetName(const CAEDescReader& address)
    {
        CAEDesc application, property, specifier, event;
        const DescType name = pName;
        property.Set(typeType, &name, sizeof name);
        FailOSErr(CreateObjSpecifier(cProperty, &application, formPropertyID, &property, false,
                                     &specifier));
        FailOSErr(AECreateAppleEvent(kAECoreSuite, kAEGetData, &address, kAutoGenerateReturnID,
                                     kAnyTransactionID, &event));
        FailOSErr(AEPutParamDesc(&event, keyDirectObject, &specifier));
        return event;
    }

    pid_t mPid = 0;
    CAEDesc mAddress;
};

}  // namespace

TEST_F(SendToTextPad, BackgroundSendGetsItsReplyWhileTheMainThreadHandlesEvents)
{
    // TextPad is held until this process's main thread has answered an event of its own.
    ASSERT_EQ(::kill(mPid, SIGSTOP), 0);
    CAEDesc get = GetName(mAddress);
    BackgroundSend send(get);
    CAEDesc echo = SelfEvent(kEcho, 9);
    BackgroundSend local(echo);
    ASSERT_TRUE(local.Finish());
    EXPECT_EQ(local.result, 0);
    EXPECT_FALSE(send.finished.load());

    ASSERT_EQ(::kill(mPid, SIGCONT), 0);
    ASSERT_TRUE(send.Finish());
    EXPECT_EQ(send.result, 0);
    QString name;
    CAEDesc(&send.reply, keyDirectObject, typeWildCard).GetString(name);
    EXPECT_EQ(name, QStringLiteral("TextPad"));
}

TEST_F(SendToTextPad, WaitsEndByAbortTimeOutOrTheTargetsDeath)
{
    ASSERT_EQ(::kill(mPid, SIGSTOP), 0);  // nothing is answered from now on

    // Stopped by the user (-128), and dequeued by a dictionary worker (-616, thrown).
    for (long status : {long(userCanceledErr), -616L}) {
        CAEDesc event = GetName(mAddress);
        const SInt32 returnID = event.GetReturnID();
        BackgroundSend send(event);
        ASSERT_TRUE(RunMainLoopUntil([&] {
            QVX::AbortAppleEvent(returnID, status);  // nothing until the send waits
            return send.finished.load();
        }));
        send.thread.join();
        if (status == -616) {
            EXPECT_EQ(send.abortedID, returnID);
            EXPECT_EQ(send.result, 1);  // it threw
        } else {
            EXPECT_EQ(send.result, userCanceledErr);
        }
    }

    CAEDesc late = GetName(mAddress);
    BackgroundSend timedOut(late, 6);
    ASSERT_TRUE(timedOut.Finish());
    EXPECT_EQ(timedOut.result, errAETimeout);

    // Killed while sends to it wait without a time limit, one addressed by its signature.
    const OSType signature = FOUR_CHAR_CODE("TxPd");
    CAEDesc bySignature;
    bySignature.Set(typeApplSignature, &signature, sizeof signature);
    CAEDesc first = GetName(bySignature);
    CAEDesc second = GetName(mAddress);
    BackgroundSend signatureSend(first, kNoTimeOut);
    BackgroundSend pidSend(second, kNoTimeOut);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let both events leave
    ASSERT_EQ(::kill(mPid, SIGKILL), 0);
    ::waitpid(mPid, nullptr, 0);
    mPid = 0;
    ASSERT_TRUE(RunMainLoopUntil([&] {
        QVX::WatchForDeadEvents();
        return signatureSend.finished.load() && pidSend.finished.load();
    }));
    signatureSend.thread.join();
    pidSend.thread.join();
    EXPECT_EQ(signatureSend.result, connectionInvalid);
    EXPECT_EQ(pidSend.result, connectionInvalid);
}

TEST(FinderStandIn, RevealAndOpenGoToTheDesktopOpener)
{
    std::vector<QUrl> opened;
    Processes::SetSystemOpener([&opened](const QUrl& url) {
        opened.push_back(url);
        return OSStatus(noErr);
    });
    const auto folder = testsupport::MakeScratchFolder("finder");
    const auto file = folder / "item.txt";
    testsupport::WriteFileBytes(file, "x");
    // Revealing names the item by an alias (as the file classes do), opening by a URL.
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &ref, nullptr), noErr);
    CAEDesc alias;
    alias.SetAlias(&ref);
    QVX::CAEParameter aliased(keyDirectObject, &alias);
    CAEDesc item;
    item.SetCFURL(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    QVX::CAEParameter direct(keyDirectObject, &item);

    QVX::SendEventToAnother(QVX::GetFinderAddress(), kAENoReply, FOUR_CHAR_CODE("misc"),
                            FOUR_CHAR_CODE("mvis"), &aliased);
    QVX::SendEventToAnother(QVX::GetFinderAddress(), kAENoReply, kCoreEventClass,
                            kAEOpenDocuments, &direct);
    QVX::SendEventToAnother(QVX::GetFinderAddress(), kAENoReply, FOUR_CHAR_CODE("misc"),
                            FOUR_CHAR_CODE("actv"));
    Processes::SetSystemOpener({});
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

TEST(AppleEventParameters, AttributesAndRequiredParameters)
{
    for (const char* code : {"addr", "from", "subj", "rtid", "miss", "optk", "timo"})
        EXPECT_TRUE(QVX::CAEParameter(CarbonCore::FourCharCodeFromBytes(code), nullptr).IsAttribute())
            << code;
    for (const char* code : {"----", "errn", "data", "kocl"})
        EXPECT_FALSE(QVX::CAEParameter(CarbonCore::FourCharCodeFromBytes(code), nullptr).IsAttribute())
            << code;

    CAEDesc event = SelfEvent(kEcho, 3);
    EXPECT_THROW(CheckForRequiredParams(event), long);
    CAEDesc read(&event, keyDirectObject, typeWildCard);
    EXPECT_NO_THROW(CheckForRequiredParams(event));

    const CAEDescReader& self = QVX::GetSelfAddress();
    EXPECT_EQ(self.GetType(), typeProcessSerialNumber);
    EXPECT_EQ(&self, &QVX::GetSelfAddress());
    EXPECT_EQ(QVX::GetFinderAddress().GetSignature(), FOUR_CHAR_CODE("MACS"));
}

// Events between processes: a helper process registers, receives events on its main thread
// and replies; its sender identity comes from the kernel; its ending, time-outs and bad
// frames are survived.

#include "AEEventTestSupport.h"
#include "AEHelperLauncher.h"

#include "AppleEvents/AEAddress.h"
#include "AppleEvents/AEFlatten.h"
#include "AppleEvents/AESend.h"
#include "AppleEvents/AETransport.h"
#include "Files/Folders.h"
#include "Foundation/PropertyList.h"
#include "Processes/LaunchServices.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace aetest;

namespace {

const std::string kHelperSignature = "TlHp";

Desc SignatureAddress(const std::string& signature)
{
    OSType code = CarbonCore::FourCharCodeFromBytes(signature);
    return MakeAddress(typeApplSignature, &code, sizeof code);
}

Desc KernelAddress(pid_t pid)
{
    SInt32 value = pid;
    return MakeAddress(typeKernelProcessID, &value, sizeof value);
}

SInt32 SenderPid(const AEDesc* reply)
{
    Desc sender;
    if (AEGetParamDesc(reply, FOUR_CHAR_CODE("sndr"), typeWildCard, &sender) != noErr ||
        sender.descriptorType != typeKernelProcessID)
        return 0;
    SInt32 pid = 0;
    AEGetDescData(&sender, &pid, sizeof pid);
    return pid;
}

// A raw connection to the helper's socket, for bytes no sender would write.
int ConnectRaw(const std::string& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    timeval limit{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

// True when the peer closes the connection (rather than the read timing out).
bool PeerCloses(int fd)
{
    char byte;
    ssize_t count = ::recv(fd, &byte, 1, 0);
    return count == 0 || (count < 0 && errno == ECONNRESET);
}

std::string HelperSocket(pid_t pid)
{
    Desc address = KernelAddress(pid);
    AEResolvedTarget target;
    AEResolveAddress(&address, &target);
    return target.socketPath;
}

class CrossProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sBundle = testsupport::MakeScratchFolder("Helper.app");
        sHelper = new HelperProcess(kHelperSignature, sBundle.string());
    }
    static void TearDownTestSuite()
    {
        delete sHelper;
        sHelper = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(sHelper && sHelper->Ready()); }

    // An echo of `value` to the address; the reply.
    static OSErr Echo(const AEDesc& address, SInt32 value, Desc& reply, SInt32 timeout = 60 * 30)
    {
        Desc event = MakeEvent(kTestClass, FOUR_CHAR_CODE("echo"), &address);
        AEPutParamPtr(&event, keyDirectObject, typeSInt32, &value, sizeof value);
        return AESendMessage(&event, reply.Out(), kAEWaitReply, timeout);
    }

    static HelperProcess* sHelper;
    static std::filesystem::path sBundle;
};

HelperProcess* CrossProcess::sHelper = nullptr;
std::filesystem::path CrossProcess::sBundle;

}  // namespace

TEST_F(CrossProcess, EchoByEveryAddressForm)
{
    const UInt32 psn[2] = {1, UInt32(sHelper->Pid())};
    const std::string bundleID = "test.aehelper." + kHelperSignature;
    // An application URL as a file manager writes it: percent escapes and a final slash.
    std::string name = sBundle.filename().string();
    name.replace(name.find('.'), 1, "%2E");
    const std::string url = "file://" + sBundle.parent_path().string() + "/" + name + "/";
    Desc addresses[] = {SignatureAddress(kHelperSignature), KernelAddress(sHelper->Pid()),
                        MakeAddress(typeProcessSerialNumber, psn, sizeof psn),
                        MakeAddress(typeApplicationBundleID, bundleID.data(), Size(bundleID.size())),
                        MakeAddress(typeApplicationURL, url.data(), Size(url.size()))};
    SInt32 value = 100;
    for (const Desc& address : addresses) {
        SCOPED_TRACE(address.Print());
        Desc reply;
        ASSERT_EQ(Echo(address, ++value, reply), noErr);
        EXPECT_EQ(LongParam(&reply, keyDirectObject), value);
        EXPECT_EQ(SenderPid(&reply), ::getpid());
    }
}

TEST_F(CrossProcess, ErrorRepliesAndNoHandler)
{
    Desc address = SignatureAddress(kHelperSignature);
    Desc event = MakeEvent(kTestClass, FOUR_CHAR_CODE("fail"), &address);
    Desc reply;
    ASSERT_EQ(AESendMessage(&event, &reply, kAEWaitReply, kAEDefaultTimeout), noErr);
    EXPECT_EQ(LongParam(&reply, keyErrorNumber), -1728);
    Desc text;
    ASSERT_EQ(AEGetParamDesc(&reply, keyErrorString, typeUTF8Text, &text), noErr);
    EXPECT_EQ(text.Bytes(), "no such object");

    Desc unknown = MakeEvent(kTestClass, FOUR_CHAR_CODE("what"), &address);
    EXPECT_EQ(AESendMessage(&unknown, reply.Out(), kAEWaitReply, kAEDefaultTimeout),
              errAEEventNotHandled);
}

TEST_F(CrossProcess, ForgedSenderIsReplacedByThePeerCredentials)
{
    Desc address = SignatureAddress(kHelperSignature);
    Desc event = MakeEvent(kTestClass, FOUR_CHAR_CODE("echo"), &address);
    SInt32 forged = 1;
    AEPutAttributePtr(&event, keyOriginalAddressAttr, typeKernelProcessID, &forged, sizeof forged);
    Desc reply;
    ASSERT_EQ(AESendMessage(&event, &reply, kAEWaitReply, kAEDefaultTimeout), noErr);
    EXPECT_EQ(SenderPid(&reply), ::getpid());
}

// The receiver decides whether it may show anything by the level the sender sent with, so
// the level in the send mode is the one it finds, whatever the event itself claimed.
TEST_F(CrossProcess, TheReceiverSeesTheSendersInteractionLevel)
{
    Desc address = SignatureAddress(kHelperSignature);
    struct Case {
        AESendMode mode;
        SInt32 seen;
    };
    const Case cases[] = {
        {kAENeverInteract, kAENeverInteract},
        {kAECanInteract, kAECanInteract},
        {kAEAlwaysInteract, kAEAlwaysInteract},
        {0, kAECanInteract},
        {kAENeverInteract | kAECanSwitchLayer, kAENeverInteract | kAECanSwitchLayer},
        {kAECanSwitchLayer, kAECanInteract | kAECanSwitchLayer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "send mode interaction bits " << c.mode);
        Desc event = MakeEvent(kTestClass, FOUR_CHAR_CODE("echo"), &address);
        const SInt32 claimed = c.mode == kAEAlwaysInteract ? kAENeverInteract : kAEAlwaysInteract;
        AEPutAttributePtr(&event, keyInteractLevelAttr, typeSInt32, &claimed, sizeof claimed);
        Desc reply;
        ASSERT_EQ(AESendMessage(&event, &reply, kAEWaitReply | c.mode, kAEDefaultTimeout), noErr);
        EXPECT_EQ(LongParam(&reply, keyInteractLevelAttr), c.seen);
    }
}

TEST_F(CrossProcess, TimeOutAndAbsentTargets)
{
    Desc address = SignatureAddress(kHelperSignature);
    Desc slow = MakeEvent(kTestClass, FOUR_CHAR_CODE("slow"), &address);
    Desc reply;
    EXPECT_EQ(AESendMessage(&slow, &reply, kAEWaitReply, 6), errAETimeout);

    Desc nobody = SignatureAddress("Zzz9");
    Desc event = MakeEvent(kTestClass, FOUR_CHAR_CODE("echo"), &nobody);
    EXPECT_EQ(AESendMessage(&event, reply.Out(), kAEWaitReply, kAEDefaultTimeout), procNotFound);

    Desc unknownType = MakeAddress(typeTargetID, "x", 1);
    Desc strange = MakeEvent(kTestClass, FOUR_CHAR_CODE("echo"), &unknownType);
    EXPECT_EQ(AESendMessage(&strange, reply.Out(), kAENoReply, kAEDefaultTimeout),
              errAEUnknownAddressType);
}

TEST_F(CrossProcess, BackgroundSendWhileTheMainThreadHandlesEvents)
{
    // The helper answers 'back' by asking this process 'ping' first: this process's main
    // thread answers while a background thread waits for the helper.
    static auto ping = [](const AppleEvent*, AppleEvent* reply, SRefCon) -> OSErr {
        SInt32 value = 77;
        return AEPutParamPtr(reply, keyDirectObject, typeSInt32, &value, sizeof value);
    };
    ScopedHandler pingHandler(kTestClass, FOUR_CHAR_CODE("ping"), ping);
    MainQueue mainThread;
    AEReceivePortInfo info;
    info.signature = FOUR_CHAR_CODE("TlTe");
    ASSERT_EQ(AEOpenReceivePort(info), noErr);

    std::atomic<bool> finished{false};
    OSErr result = 1;
    SInt32 answer = 0;
    std::thread sender([&] {
        Desc address = SignatureAddress(kHelperSignature);
        Desc event = MakeEvent(kTestClass, FOUR_CHAR_CODE("back"), &address);
        Desc reply;
        result = AESendMessage(&event, &reply, kAEWaitReply, 60 * 30);
        answer = LongParam(&reply, keyDirectObject);
        finished = true;
    });
    EXPECT_TRUE(mainThread.Pump([&] { return finished.load(); }));
    sender.join();
    AECloseReceivePort();
    EXPECT_EQ(result, noErr);
    EXPECT_EQ(answer, 77);
}

TEST_F(CrossProcess, QueuedReplyArrivesAsAnAnswerEvent)
{
    static std::atomic<SInt32> answered{0};
    auto answer = [](const AppleEvent* replyEvent, AppleEvent*, SRefCon) -> OSErr {
        answered = LongParam(replyEvent, keyDirectObject);
        return noErr;
    };
    ScopedHandler answers(kCoreEventClass, kAEAnswer, answer);
    MainQueue mainThread;
    Desc address = SignatureAddress(kHelperSignature);
    Desc event = MakeEvent(kTestClass, FOUR_CHAR_CODE("echo"), &address);
    SInt32 value = 55;
    AEPutParamPtr(&event, keyDirectObject, typeSInt32, &value, sizeof value);
    Desc reply;
    ASSERT_EQ(AESendMessage(&event, &reply, kAEQueueReply, kAEDefaultTimeout), noErr);
    EXPECT_TRUE(mainThread.Pump([] { return answered != 0; }));
    EXPECT_EQ(answered, 55);
}

TEST_F(CrossProcess, GarbageAndTruncatedFramesCloseTheConnectionHarmlessly)
{
    const std::string path = HelperSocket(sHelper->Pid());
    ASSERT_FALSE(path.empty());
    const std::string frames[] = {
        std::string("\x00\x00\x00\x0C\x00\x00\x00\x00garbage!", 16),     // not a descriptor
        std::string("\x7F\xFF\xFF\xFF\x00\x00\x00\x00", 8),              // far too long
        std::string("\x00\x00\x00\x02\x00\x00", 6),                      // shorter than its flags
    };
    for (const std::string& frame : frames) {
        int fd = ConnectRaw(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
        EXPECT_TRUE(PeerCloses(fd));
        ::close(fd);
    }
    // A frame cut off by its sender.
    int fd = ConnectRaw(path);
    ASSERT_GE(fd, 0);
    ::send(fd, "\x00\x00\x01\x00\x00\x00", 6, MSG_NOSIGNAL);
    ::close(fd);

    Desc reply;
    ASSERT_EQ(Echo(SignatureAddress(kHelperSignature), 5, reply), noErr);
    EXPECT_EQ(LongParam(&reply, keyDirectObject), 5);
}

TEST(CrossProcessEnding, WaitEndsWithConnectionInvalidWhenTheTargetIsKilled)
{
    HelperProcess helper("TlKl");
    ASSERT_TRUE(helper.Ready());
    // The helper makes this file when the event reaches it: only then is the wait under way.
    const std::string arrived = (testsupport::MakeScratchFolder("killed-target") / "arrived").string();
    std::atomic<OSErr> result{1};
    std::thread sender([&] {
        Desc address = SignatureAddress("TlKl");
        Desc event = MakeEvent(kTestClass, FOUR_CHAR_CODE("slow"), &address);
        AEPutParamPtr(&event, keyDirectObject, typeUTF8Text, arrived.data(), Size(arrived.size()));
        Desc reply;
        result = AESendMessage(&event, &reply, kAEWaitReply, kNoTimeOut);
    });
    for (int i = 0; i < 3000 && !std::filesystem::exists(arrived) && result == 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(arrived));
    helper.Kill();
    sender.join();
    EXPECT_EQ(result, connectionInvalid);

    // Gone from the registry: the next send does not find it.
    Desc address = SignatureAddress("TlKl");
    Desc event = MakeEvent(kTestClass, FOUR_CHAR_CODE("echo"), &address);
    Desc reply;
    EXPECT_EQ(AESendMessage(&event, &reply, kAEWaitReply, kAEDefaultTimeout), procNotFound);
}

TEST(CrossProcessEnding, ATargetThatEndedBetweenSendsIsNotFound)
{
    // The connection kept from the first send is nobody's to watch once that send is over; the
    // next send finds it ended and looks for the target afresh.
    HelperProcess helper("TlK3");
    ASSERT_TRUE(helper.Ready());
    Desc address = SignatureAddress("TlK3");
    Desc event = MakeEvent(kTestClass, FOUR_CHAR_CODE("echo"), &address);
    Desc reply;
    ASSERT_EQ(AESendMessage(&event, &reply, kAEWaitReply, kAEDefaultTimeout), noErr);
    helper.Kill();
    for (AESendMode mode : {kAEWaitReply, kAENoReply})
        EXPECT_EQ(AESendMessage(&event, reply.Out(), mode, kAEDefaultTimeout), procNotFound);
}

// A process ended by SIGTERM, SIGINT or SIGHUP takes its socket file with it; one killed
// outright leaves it, and the next process that opens its port removes it, never the socket of
// a process that still runs.
TEST(CrossProcessEnding, NoSocketOutlivesItsProcess)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        HelperProcess helper("TlSg");
        ASSERT_TRUE(helper.Ready());
        const std::string socket = HelperSocket(helper.Pid());
        ASSERT_TRUE(std::filesystem::exists(socket));
        ::kill(helper.Pid(), signal);
        const int status = helper.Reap();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "the signal no longer ends it";
        EXPECT_FALSE(std::filesystem::exists(socket));
    }

    HelperProcess killed("TlS1");
    ASSERT_TRUE(killed.Ready());
    const std::filesystem::path left = HelperSocket(killed.Pid());
    killed.Kill();
    ASSERT_TRUE(std::filesystem::exists(left));
    // A socket named after a process that runs (the one that started this test) stays.
    const std::filesystem::path live = left.parent_path() / (std::to_string(::getppid()) + ".sock");
    testsupport::WriteFileBytes(live, "");
    HelperProcess next("TlS2");
    ASSERT_TRUE(next.Ready());
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(live));
    std::filesystem::remove(live);
}

TEST_F(CrossProcess, PeerOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    const std::string path = HelperSocket(sHelper->Pid());
    const std::string folder = path.substr(0, path.rfind('/'));
    // Open the way for the other user for the length of the test; the receiver must still
    // refuse it.
    ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    Desc address = SignatureAddress(kHelperSignature);
    Desc event = MakeEvent(kTestClass, FOUR_CHAR_CODE("echo"), &address);
    std::string frame(std::size_t(AESizeOfFlattenedDesc(&event)) + 8, '\0');
    const std::uint32_t length = std::uint32_t(frame.size() - 4);
    frame[0] = char(length >> 24), frame[1] = char(length >> 16), frame[2] = char(length >> 8),
    frame[3] = char(length), frame[7] = 1;
    AEFlattenDesc(&event, frame.data() + 8, Size(frame.size() - 8), nullptr);

    // The folders above the socket need not be open to that user: it goes there first.
    const std::string name = path.substr(path.rfind('/') + 1);
    pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        int fd = ConnectRaw(name);
        if (fd < 0)
            ::_exit(3);
        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        ::_exit(PeerCloses(fd) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(path.c_str(), 0600);
    ::chmod(folder.c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

namespace {

// Sends all of `bytes`; false when the peer closed the connection on the way.
bool SendAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t count = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes += count;
        size -= std::size_t(count);
    }
    return true;
}

// Reads exactly `size` bytes; false at the connection's end.
bool ReceiveAll(int fd, char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t count = ::recv(fd, bytes, size, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes += count;
        size -= std::size_t(count);
    }
    return true;
}

}  // namespace

TEST_F(CrossProcess, HalfSentFramesAreHeldOnlyUpToALimit)
{
    // Peers that announce frames of the largest size and stop half-way: the receiver keeps
    // only so much of them, closing the connection that would pass its limit, and goes on.
    const std::string path = HelperSocket(sHelper->Pid());
    ASSERT_FALSE(path.empty());
    const std::string header("\x04\x00\x00\x00\x00\x00\x00\x00", 8);  // 64 MB to come
    const std::string chunk(std::size_t(1) << 20, '\0');
    std::vector<int> peers;
    int refused = 0;
    for (int peer = 0; peer < 4; ++peer) {
        const int fd = ConnectRaw(path);
        ASSERT_GE(fd, 0);
        peers.push_back(fd);
        bool sent = SendAll(fd, header.data(), header.size());
        for (int megabyte = 0; sent && megabyte < 48; ++megabyte)
            sent = SendAll(fd, chunk.data(), chunk.size());
        refused += sent ? 0 : 1;
    }
    EXPECT_GE(refused, 1);
    Desc reply;
    ASSERT_EQ(Echo(SignatureAddress(kHelperSignature), 6, reply), noErr);
    EXPECT_EQ(LongParam(&reply, keyDirectObject), 6);
    for (int fd : peers)
        ::close(fd);
}

TEST_F(CrossProcess, APeerThatDoesNotReadItsRepliesHoldsUpNobody)
{
    // A peer sends events whose replies are far larger than a socket holds and reads nothing
    // until another sender has had its answer: its replies wait for it, whole.
    const std::string path = HelperSocket(sHelper->Pid());
    ASSERT_FALSE(path.empty());
    const int fd = ConnectRaw(path);
    ASSERT_GE(fd, 0);
    const std::string payload(std::size_t(1) << 20, 'x');
    constexpr int kEvents = 4;
    for (int i = 0; i < kEvents; ++i) {
        Desc event = MakeEvent(kTestClass, FOUR_CHAR_CODE("echo"), nullptr);
        ASSERT_EQ(AEPutParamPtr(&event, keyDirectObject, typeChar, payload.data(), Size(payload.size())), noErr);
        std::string frame;
        ASSERT_EQ(AETransport::EncodeFrame(&event, AETransport::kFrameWantsReply, frame), noErr);
        ASSERT_TRUE(SendAll(fd, frame.data(), frame.size()));
    }

    Desc reply;
    ASSERT_EQ(Echo(SignatureAddress(kHelperSignature), 8, reply), noErr);
    EXPECT_EQ(LongParam(&reply, keyDirectObject), 8);

    for (int i = 0; i < kEvents; ++i) {
        char header[8];
        ASSERT_TRUE(ReceiveAll(fd, header, sizeof header)) << "reply " << i;
        const std::uint32_t length = std::uint32_t(static_cast<unsigned char>(header[0])) << 24
            | std::uint32_t(static_cast<unsigned char>(header[1])) << 16
            | std::uint32_t(static_cast<unsigned char>(header[2])) << 8 | static_cast<unsigned char>(header[3]);
        ASSERT_GT(length, payload.size());
        std::string flat(length - 4, '\0');
        ASSERT_TRUE(ReceiveAll(fd, flat.data(), flat.size())) << "reply " << i;
        Desc answer;
        ASSERT_EQ(AEUnflattenDesc(flat.data(), Size(flat.size()), answer.Out()), noErr);
        Desc echoed;
        ASSERT_EQ(AEGetParamDesc(&answer, keyDirectObject, typeChar, &echoed), noErr);
        EXPECT_EQ(AEGetDescDataSize(&echoed), Size(payload.size()));
    }
    ::close(fd);
}

TEST_F(CrossProcess, TheFirstRegistrationOfASignatureKeepsIt)
{
    // This process registers the helper's signature after the helper did: events addressed to
    // the signature still go to the helper, from here as from anywhere.
    AEReceivePortInfo info;
    info.signature = CarbonCore::FourCharCodeFromBytes(kHelperSignature);
    ASSERT_EQ(AEOpenReceivePort(info), noErr);
    AEResolvedTarget target;
    const Desc address = SignatureAddress(kHelperSignature);
    const OSStatus resolved = AEResolveAddress(&address, &target);
    AECloseReceivePort();
    ASSERT_EQ(resolved, noErr);
    EXPECT_EQ(target.pid, sHelper->Pid());
    EXPECT_FALSE(target.isSelf);
}

TEST(CrossProcessFolders, WithoutARuntimeFolderThePlacesAreTheUsersOwn)
{
    // No runtime folder: the registry and the event sockets live in a folder private to the
    // user below the user's cache folder, never in a folder another user could make first.
    const std::string savedRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    const std::string savedCache = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
    char shortCache[] = "/tmp/tl-cache-XXXXXX";
    ASSERT_NE(::mkdtemp(shortCache), nullptr);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("XDG_CACHE_HOME", shortCache, 1);
    const std::string expected = std::string(shortCache) + "/traceleaf-runtime";

    std::string socketFolder;
    const OSStatus folderStatus = AETransport::SocketFolder(socketFolder);
    OSErr echoed = 1;
    SInt32 answer = 0;
    {
        HelperProcess helper("TlNr");
        if (helper.Ready()) {
            Desc address = SignatureAddress("TlNr");
            Desc event = MakeEvent(kTestClass, FOUR_CHAR_CODE("echo"), &address);
            SInt32 value = 31;
            AEPutParamPtr(&event, keyDirectObject, typeSInt32, &value, sizeof value);
            Desc reply;
            echoed = AESendMessage(&event, &reply, kAEWaitReply, 60 * 30);
            answer = LongParam(&reply, keyDirectObject);
        }
    }
    struct stat info {};
    const bool statted = ::stat(expected.c_str(), &info) == 0;

    ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    if (savedCache.empty())
        ::unsetenv("XDG_CACHE_HOME");
    else
        ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    std::filesystem::remove_all(shortCache);

    ASSERT_EQ(folderStatus, noErr);
    EXPECT_EQ(socketFolder, expected + "/traceleaf-ae");
    ASSERT_TRUE(statted);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(echoed, noErr);
    EXPECT_EQ(answer, 31);
}

// An application that already runs is not started again for what Launch Services is asked to
// open with it: the files come to it as one open-documents event, a link of a scheme it claims
// as a get-URL event, in the order they were asked for.
TEST(CrossProcessLaunch, ARunningApplicationIsSentWhatItIsAskedToOpen)
{
    namespace fs = std::filesystem;
    const fs::path bundle = fs::path(Files::PlatformRoot()) / "Applications" / "Opener.app";
    fs::create_directories(bundle / "Contents" / "MacOS");
    Foundation::WritePropertyListFile(
        QString::fromStdString((bundle / "Contents" / "Info.plist").string()),
        QVariantMap{{"CFBundleExecutable", "Opener"},
                    {"CFBundleIdentifier", "test.aehelper.OpnR"},
                    {"CFBundleURLTypes", QVariantList{QVariantMap{{"CFBundleURLSchemes", QStringList{"x-opener"}}}}}});
    // Started again, it would say so.
    const fs::path startedAgain = testsupport::MakeScratchFolder("opener") / "started";
    testsupport::WriteFileBytes(bundle / "Contents" / "MacOS" / "Opener",
                                "#!/bin/sh\n: > '" + startedAgain.string() + "'\n");
    fs::permissions(bundle / "Contents" / "MacOS" / "Opener", fs::perms::owner_all);
    HelperProcess helper("OpnR", fs::canonical(bundle).string());
    ASSERT_TRUE(helper.Ready());

    const fs::path folder = testsupport::MakeScratchFolder("documents");
    testsupport::WriteFileBytes(folder / "a b.txt", "a");
    testsupport::WriteFileBytes(folder / "c.txt", "c");
    FSRef application{};
    FSRef documents[2]{};
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(bundle.c_str()), &application, nullptr), noErr);
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>((folder / "a b.txt").c_str()), &documents[0], nullptr), noErr);
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>((folder / "c.txt").c_str()), &documents[1], nullptr), noErr);
    const LSLaunchFSRefSpec spec{&application, 2, documents, nullptr, kLSLaunchDontSwitch, nullptr};
    ASSERT_EQ(LSOpenFromRefSpec(&spec, nullptr), noErr);
    ASSERT_EQ(LSOpenCFURLRef(QUrl("x-opener:item/1"), nullptr), noErr);

    const std::string expected = "odoc " + QUrl::fromLocalFile(QString::fromStdString((folder / "a b.txt").string())).toEncoded().toStdString()
                                 + " " + QUrl::fromLocalFile(QString::fromStdString((folder / "c.txt").string())).toEncoded().toStdString()
                                 + "\nGURL x-opener:item/1\n";
    Desc address = KernelAddress(helper.Pid());
    std::string log;
    for (int attempt = 0; attempt < 200 && log != expected; ++attempt) {
        if (attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Desc query = MakeEvent(kTestClass, FOUR_CHAR_CODE("rlog"), &address);
        Desc reply;
        ASSERT_EQ(AESendMessage(&query, reply.Out(), kAEWaitReply, 60 * 30), noErr);
        char text[4096];
        Size size = 0;
        ASSERT_EQ(AEGetParamPtr(&reply, keyDirectObject, typeUTF8Text, nullptr, text, sizeof text, &size), noErr);
        log.assign(text, std::size_t(std::min<Size>(size, sizeof text)));
    }
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(fs::exists(startedAgain));
    fs::remove_all(bundle);
}

// An application that ended and was started again: a sender that had talked to it reaches
// the new process by every address that names the application, and gets procNotFound from
// the addresses that named the ended process, on every send, not once.
TEST(CrossProcessEnding, AnApplicationStartedAgainIsReachedByItsNameNotByItsOldProcess)
{
    const std::filesystem::path bundle = testsupport::MakeScratchFolder("Again.app");
    const std::string signature = "TlAg";
    const std::string bundleID = "test.aehelper." + signature;
    const std::string url = "file://" + bundle.string() + "/";
    const Desc application[] = {
        SignatureAddress(signature),
        MakeAddress(typeApplicationBundleID, bundleID.data(), Size(bundleID.size())),
        MakeAddress(typeApplicationURL, url.data(), Size(url.size()))};
    enum class Ending { QuitEvent, Killed };
    for (const Ending ending : {Ending::QuitEvent, Ending::Killed}) {
        SCOPED_TRACE(ending == Ending::QuitEvent ? "quit by an event" : "killed");
        auto first = std::make_unique<HelperProcess>(signature, bundle.string());
        ASSERT_TRUE(first->Ready());
        const pid_t old = first->Pid();
        const UInt32 psn[2] = {1, UInt32(old)};
        const Desc process[] = {KernelAddress(old), MakeAddress(typeProcessSerialNumber, psn, sizeof psn)};
        auto echo = [](const Desc& address, AESendMode mode) {
            Desc event = MakeEvent(kTestClass, FOUR_CHAR_CODE("echo"), &address);
            SInt32 value = 7;
            AEPutParamPtr(&event, keyDirectObject, typeSInt32, &value, sizeof value);
            Desc reply;
            return AESendMessage(&event, reply.Out(), mode, kAEDefaultTimeout);
        };
        // Every address is known to the sender, with a connection kept to the process.
        for (const Desc& address : application)
            ASSERT_EQ(echo(address, kAEWaitReply), noErr) << address.Print();
        for (const Desc& address : process)
            ASSERT_EQ(echo(address, kAEWaitReply), noErr) << address.Print();

        if (ending == Ending::QuitEvent) {
            Desc quit = MakeEvent(kTestClass, FOUR_CHAR_CODE("quit"), &application[0]);
            Desc reply;
            ASSERT_EQ(AESendMessage(&quit, reply.Out(), kAEWaitReply, kAEDefaultTimeout), noErr);
            first->Reap();
        } else {
            first->Kill();
        }
        HelperProcess second(signature, bundle.string());
        ASSERT_TRUE(second.Ready());
        for (int round = 0; round < 2; ++round) {
            for (const AESendMode mode : {kAEWaitReply, kAENoReply}) {
                for (const Desc& address : application)
                    EXPECT_EQ(echo(address, mode), noErr) << address.Print() << " round " << round;
                for (const Desc& address : process)
                    EXPECT_EQ(echo(address, mode), procNotFound)
                        << address.Print() << " round " << round;
            }
        }
    }
}

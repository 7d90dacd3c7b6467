/*
 * Runs the program under test as a child process and exchanges Apple events with it, addressed by
 * its process ID. Start prepares components, settings and environment, spawns the child and waits
 * until its address resolves; only then can events from MakeEvent go out through Send. Quit and
 * WaitForEnd collect the child's exit and set mPid back to 0, which the other methods read as no
 * program. EventInbox covers the other direction: its handler queues copies of incoming events
 * under a mutex until Take, polling, finds the one a test waits for.
 */
#include "ProgramProcess.h"
#include "support/ComponentBundles.h"

#include "AppleEvents/AEAddress.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AEReceive.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"
#include "Files/Folders.h"
#include "Foundation/UserDefaults.h"
#include "support/ScratchFolder.h"
#include "support/Polling.h"
#include "support/Spawn.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <fstream>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace programtest {

namespace {

// The program's ticks: 60 a second.
constexpr SInt32 kTicksPerSecond = 60;

// Whether the child ended; reaps it when it did.
bool Reaped(pid_t pid)
{
    int status = 0;
    // WNOHANG makes this answer 0 while the child runs. The pid comes back just once, as that call
    // uses up the exit status; a later call gets ECHILD, which therefore counts as ended too.
    const pid_t answer = ::waitpid(pid, &status, WNOHANG);
    return answer == pid || (answer < 0 && errno == ECHILD);
}

// The scripting components the program finds at start-up: the AppleScript component in the
// system's folder, the debugging component in the user's, and the applet skeleton its bundle
// applets are made from, as an installed system has them.
void InstallComponents()
{
    testsupport::InstallComponentBundles();
    testsupport::InstallAppletSkeleton();
}

}  // namespace

ProgramProcess::ProgramProcess()
{
    mFolder = testsupport::MakeScratchFolder("program");
    mAlertLog = mFolder / "alerts.log";
}

ProgramProcess::~ProgramProcess()
{
    if (mPid > 0)
        Quit();
}

void ProgramProcess::setEnvironment(const std::string& name, const std::string& value)
{
    mEnvironment.emplace_back(name, value);
}

bool ProgramProcess::Start(std::string* error)
{
    auto fail = [error](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };
    InstallComponents();
    // The first start's question about automatic update checks counts as answered (the
    // settings are left as they are), so that a test sees only the alerts of what it does;
    // a test that stores the key itself gets the question.
    {
        Foundation::UserDefaults settings(QStringLiteral("Traceleaf"));
        if (!settings.objectForKey(QStringLiteral("SoftwareUpdateAsked")).isValid()) {
            settings.setBool(QStringLiteral("SoftwareUpdateAsked"), true);
            // Written out before the spawn, because the child reads the settings as a process of
            // its own.
            if (!settings.synchronize())
                return fail("the program's settings could not be written");
        }
    }
    // The child takes the test's scratch environment and these additions.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("TRACELEAF_ALERT_LOG", mAlertLog.c_str(), 1);
    ::setenv("TRACELEAF_UPDATE_SERVER", "https://127.0.0.1:9/", 1);
    // setenv changes the test process itself, so answers set for an earlier program would reach
    // this one if the variable were merely left alone.
    if (mAlertAnswers.empty())
        ::unsetenv("TRACELEAF_ALERT_ANSWERS");
    else
        ::setenv("TRACELEAF_ALERT_ANSWERS", mAlertAnswers.c_str(), 1);
    // Applied after the fixed variables, so an entry with the same name replaces one of them.
    for (const auto& [name, value] : mEnvironment)
        ::setenv(name.c_str(), value.c_str(), 1);
    const std::string program = mProgram.empty() ? std::string(TRACELEAF_PROGRAM) : mProgram.string();
    mPid = testsupport::SpawnApplication(program, mArguments);
    for (const auto& [name, value] : mEnvironment)
        ::unsetenv(name.c_str());
    if (mPid <= 0)
        return fail("the program could not be started: " + program);

    const CAEDesc address = Address();
    // The poll also stops when the child dies, so a crash at start-up does not cost the full 60 s.
    // A true result alone is therefore no proof of registration, and Running has to be asked first
    // below.
    const bool registered = testsupport::PollUntil([&] {
        AEResolvedTarget target;
        return !Running() || (AEResolveAddress(&address, &target) == noErr && !target.socketPath.empty());
    }, 60);
    if (!Running()) {
        mPid = 0;
        return fail("the program ended before it registered");
    }
    // mPid stays set here, so the destructor still ends the program that is running without a
    // port.
    if (!registered)
        return fail("the program did not register its event port within 60 s");
    return true;
}

namespace {

// A "Name:   N kB" line of the process's status, in bytes; 0 when it has none.
std::uint64_t StatusBytes(pid_t pid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The colon is part of the match, so a longer name with the same beginning does not count.
    // strtoull skips the blanks and stops before the unit: "VmHWM:   2048 kB" gives 2048 * 1024 =
    // 2097152.
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::strtoull(line.c_str() + name.size() + 1, nullptr, 10) * 1024;
    return 0;
}

}  // namespace

bool ProgramProcess::LimitMemoryGrowth(std::uint64_t growth) const
{
    const std::uint64_t now = Running() ? StatusBytes(mPid, "VmSize") : 0;
    if (now == 0)
        return false;
    // RLIMIT_AS limits the same quantity that VmSize reports. With 300 MiB in use and a growth of
    // 200 MiB, both the soft and the hard limit become 500 MiB.
    const rlimit limit{now + growth, now + growth};
    return ::prlimit(mPid, RLIMIT_AS, &limit, nullptr) == 0;
}

std::uint64_t ProgramProcess::PeakResidentBytes() const
{
    return mPid > 0 ? StatusBytes(mPid, "VmHWM") : 0;
}

bool ProgramProcess::Running() const
{
    // Signal 0 only tests that the process exists and succeeds for a zombie as well, hence the
    // Reaped check. That check uses up the exit status, so a test that wants it from WaitForEnd
    // must not call this once the program may have ended.
    return mPid > 0 && ::kill(mPid, 0) == 0 && !Reaped(mPid);
}

CAEDesc ProgramProcess::Address() const
{
    CAEDesc address;
    const SInt32 pid = mPid;
    address.Set(typeKernelProcessID, &pid, sizeof pid);
    return address;
}

CAEDesc ProgramProcess::MakeEvent(AEEventClass eventClass, AEEventID eventID) const
{
    const CAEDesc address = Address();
    CAEDesc event;
    FailOSErr(AECreateAppleEvent(eventClass, eventID, &address, kAutoGenerateReturnID, kAnyTransactionID, &event));
    return event;
}

OSStatus ProgramProcess::Send(const AEDesc& event, CAEDesc& reply, int seconds) const
{
    reply.Free();
    AppleEvent answer{typeNull, nullptr};
    const OSStatus status = AESendMessage(&event, &answer, kAEWaitReply, seconds * kTicksPerSecond);
    CAEDesc owned;
    owned.descriptorType = answer.descriptorType;
    owned.dataHandle = answer.dataHandle;
    reply.Aquire(owned);
    return status;
}

QStringList ProgramProcess::AlertLog() const
{
    QFile file(QString::fromStdString(mAlertLog.string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // A newline at the end of the log makes split add an empty last string; dropping it keeps the
    // size equal to the number of lines.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool ProgramProcess::Quit()
{
    if (mPid <= 0)
        return true;
    const pid_t pid = mPid;
    // Cleared first, so a second Quit or the destructor returns at once. Address() would now give
    // process 0, which is why the quit event's address is built from the local pid.
    mPid = 0;
    bool ended = false;
    if (::kill(pid, 0) == 0 && !Reaped(pid)) {
        try {
            CAEDesc quit;
            const CAEDesc address = [pid] {
                CAEDesc a;
                const SInt32 p = pid;
                a.Set(typeKernelProcessID, &p, sizeof p);
                return a;
            }();
            FailOSErr(AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &address, kAutoGenerateReturnID,
                                         kAnyTransactionID, &quit));
            AppleEvent reply{typeNull, nullptr};
            AESendMessage(&quit, &reply, kAENoReply, 10 * kTicksPerSecond);
            AEDisposeDesc(&reply);
        } catch (long) {
        }
        // No reply was requested; the end of the process is what counts, and this poll also reaps
        // it.
        ended = testsupport::PollUntil([pid] { return Reaped(pid); }, 30);
    } else {
        ended = true;
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return ended;
}

bool ProgramProcess::WaitForEnd(int seconds, int* exitStatus)
{
    if (mPid <= 0)
        return false;
    int status = 0;
    const pid_t pid = mPid;
    // Reaped would discard the status, so waitpid is called directly. After a timeout mPid is
    // kept, and the caller can wait again or call Quit.
    const bool ended = testsupport::PollUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, seconds);
    if (!ended)
        return false;
    mPid = 0;
    if (exitStatus)
        *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

SInt32 ReplyError(const AEDesc& reply)
{
    SInt32 number = 0;
    DescType actual = 0;
    Size size = 0;
    if (AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, &actual, &number, sizeof number, &size) != noErr)
        return noErr;
    return number;
}

namespace {
QString ParamText(const AEDesc& reply, AEKeyword keyword)
{
    CAEDesc value;
    if (AEGetParamDesc(&reply, keyword, typeWildCard, &value) != noErr)
        return {};
    QString text;
    try {
        value.GetString(text);
    } catch (long) {
    }
    return text;
}
}  // namespace

QString ReplyErrorText(const AEDesc& reply)
{
    return ParamText(reply, keyErrorString);
}

QString ReplyText(const AEDesc& reply)
{
    return ParamText(reply, keyDirectObject);
}

bool ReplyHasResult(const AEDesc& reply)
{
    DescType actual = 0;
    Size size = 0;
    // Tells a missing result from an empty one, both of which ReplyText gives as empty text.
    return AESizeOfParam(&reply, keyDirectObject, &actual, &size) == noErr;
}

EventInbox& EventInbox::shared()
{
    // Built on the first call, which opens the port; if the constructor throws, the next call
    // tries again.
    static EventInbox inbox;
    return inbox;
}

EventInbox::EventInbox()
{
    AEReceivePortInfo info;
    info.name = "ProgramTests";
    info.bundleIdentifier = "org.traceleaf.tests.program";
    if (const OSStatus status = AEOpenReceivePort(info))
        throw long(status);
}

void EventInbox::Receive(AEEventClass eventClass, AEEventID eventID)
{
    AEInstallEventHandler(eventClass, eventID, &EventInbox::Handler, this, false);
}

OSErr EventInbox::Handler(const AppleEvent* event, AppleEvent*, SRefCon refcon)
{
    auto* inbox = static_cast<EventInbox*>(refcon);
    CAEDesc copy;
    // The event belongs to the dispatcher, so the queue keeps a copy, made before the lock is
    // taken.
    copy.Copy(event);
    std::lock_guard<std::mutex> lock(inbox->mMutex);
    inbox->mEvents.push_back(std::move(copy));
    return noErr;
}

bool EventInbox::Take(AEEventClass eventClass, AEEventID eventID, CAEDesc& event, int seconds)
{
    auto matches = [&](const CAEDesc& candidate) {
        DescType cls = 0, id = 0, actual = 0;
        Size size = 0;
        return AEGetAttributePtr(&candidate, keyEventClassAttr, typeType, &actual, &cls, sizeof cls, &size) == noErr
            && AEGetAttributePtr(&candidate, keyEventIDAttr, typeType, &actual, &id, sizeof id, &size) == noErr
            && cls == eventClass && id == eventID;
    };
    // The lock is held for one search at a time, not for the whole wait, so Handler can add events
    // between polls. The oldest match is handed over and the others stay queued.
    return testsupport::PollUntil([&] {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto it = mEvents.begin(); it != mEvents.end(); ++it) {
            if (matches(*it)) {
                event.Aquire(*it);
                mEvents.erase(it);
                return true;
            }
        }
        return false;
    }, seconds);
}

}  // namespace programtest

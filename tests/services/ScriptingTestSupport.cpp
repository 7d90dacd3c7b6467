#include "ScriptingTestSupport.h"
#include "support/MainLoop.h"

#include "services/ProgressClock.h"

#include "AppleEvents/AEAddress.h"
#include "AppleEvents/AEHandlers.h"
#include "OSA/OSAComponent.h"
#include "Processes/LaunchServices.h"
#include "support/ScratchFolder.h"
#include "support/Spawn.h"

#include <QCoreApplication>
#include <QTimeZone>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace scriptingtests {

void InstallAppleScriptComponent()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const fs::path components = testsupport::ScratchRoot() / "platform-root/System/Library/Components";
        fs::create_directories(components);
        fs::copy(APPLESCRIPT_COMPONENT_BUNDLE, components / "AppleScript.component",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    });
}

// --- The clock --------------------------------------------------------------------------------

ManualClock::ManualClock() : mNow(QDateTime(QDate(2030, 1, 1), QTime(12, 0), QTimeZone::utc()))
{
    SetProgressClock([this] {
        if (onRead)
            onRead();
        return mNow;
    });
}

ManualClock::~ManualClock()
{
    SetProgressClock(nullptr);
}

void ManualClock::Advance(double seconds)
{
    mNow = mNow.addMSecs(qint64(seconds * 1000));
}

// --- The recording component ------------------------------------------------------------------

namespace {

std::mutex sRecordersMutex;
std::map<ComponentInstance, RecordingState*> sRecorders;

class RecordingComponent final : public OSAComponentImplementation {
public:
    explicit RecordingComponent(ComponentInstance self) : mSelf(self)
    {
        std::lock_guard guard(sRecordersMutex);
        sRecorders[mSelf] = &mState;
    }
    ~RecordingComponent() override
    {
        std::lock_guard guard(sRecordersMutex);
        sRecorders.erase(mSelf);
    }

    OSAError SetActiveProc(OSAActiveUPP proc, SRefCon refCon) override
    {
        mState.activeProc = proc;
        mState.activeRefCon = refCon;
        return noErr;
    }
    OSAError GetActiveProc(OSAActiveUPP* proc, SRefCon* refCon) override
    {
        *proc = mState.activeProc;
        *refCon = mState.activeRefCon;
        return noErr;
    }
    OSAError SetSendProc(OSASendUPP proc, SRefCon refCon) override
    {
        if (mState.failSetSendProc)
            return mState.failSetSendProc;
        mState.sendProc = proc;
        mState.sendRefCon = refCon;
        return noErr;
    }
    OSAError GetSendProc(OSASendUPP* proc, SRefCon* refCon) override
    {
        if (mState.failGetSendProc)
            return mState.failGetSendProc;
        *proc = mState.sendProc;
        *refCon = mState.sendRefCon;
        return noErr;
    }
    OSAError SetDefaultTarget(const AEAddressDesc* target) override
    {
        ++mState.defaultTargetsSet;
        mState.lastDefaultTargetType = target->descriptorType;
        return noErr;
    }
    // Every value is one script ID whose source is the state's text.
    OSAError CoerceFromDesc(const AEDesc*, SInt32, OSAID* result) override
    {
        *result = ++mLastID;
        return noErr;
    }
    OSAError GetSource(OSAID, DescType, AEDesc* source) override
    {
        return AECreateDesc(typeUnicodeText, mState.sourceText.data(),
                            Size(mState.sourceText.size() * 2), source);
    }
    OSAError Dispose(OSAID) override { return noErr; }

private:
    ComponentInstance mSelf;
    RecordingState mState;
    OSAID mLastID = 0;
};

ComponentImplementation* OpenRecording(ComponentInstance self, const ComponentDescription*, OSErr* status)
{
    *status = noErr;
    return new RecordingComponent(self);
}

}  // namespace

ComponentInstance OpenRecordingComponent()
{
    static const Component component = [] {
        ComponentDescription description;
        description.componentType = kOSAComponentType;
        description.componentSubType = kRecordingSubtype;
        description.componentManufacturer = kRecordingSubtype;
        return Components::RegisterBuiltInComponent(description, "Recording", "Records its calls",
                                                    0x00010000, OpenRecording);
    }();
    return OpenComponent(component);
}

RecordingState* RecordingStateOf(ComponentInstance instance)
{
    std::lock_guard guard(sRecordersMutex);
    const auto found = sRecorders.find(instance);
    return found == sRecorders.end() ? nullptr : found->second;
}

std::vector<ComponentInstance> OtherRecordingInstances(ComponentInstance except)
{
    std::lock_guard guard(sRecordersMutex);
    std::vector<ComponentInstance> others;
    for (const auto& [instance, state] : sRecorders)
        if (instance != except)
            others.push_back(instance);
    return others;
}

// --- TextPad --------------------------------------------------------------------------------------

TextPadProcess::TextPadProcess()
{
    const fs::path applications = fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "Applications";
    fs::create_directories(applications);
    const fs::path bundle = applications / "TextPad.app";
    if (!fs::exists(bundle))
        fs::copy(TEXTPAD_BUNDLE, bundle, fs::copy_options::recursive);
    mBundlePath = fs::canonical(bundle).string();
    const std::string executable = mBundlePath + "/Contents/MacOS/TextPad";
    if ((mPid = testsupport::SpawnApplication(executable)) == 0) {
        ADD_FAILURE() << "TextPad did not start";
        mPid = 0;
        return;
    }
    AEDesc address{typeNull, nullptr};
    MakeAddress(&address);
    bool ready = false;
    for (int i = 0; i < 200 && !ready; ++i) {
        AEResolvedTarget target;
        ready = AEResolveAddress(&address, &target) == noErr && !target.socketPath.empty();
        if (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    AEDisposeDesc(&address);
    if (!ready)
        ADD_FAILURE() << "TextPad takes no Apple events";
}

TextPadProcess::~TextPadProcess()
{
    if (mPid <= 0)
        return;
    // TextPad runs until it is ended here (a stopped process cannot end by itself). One that has
    // ended already was ended from outside the test, and the test's failures say nothing about
    // the code under test: name the cause, so that it is not mistaken for a fault of ours.
    int status = 0;
    if (::waitpid(mPid, &status, WNOHANG) == mPid) {
        if (WIFSIGNALED(status))
            ADD_FAILURE() << "TextPad (process " << mPid << ") was ended during the test by signal "
                          << WTERMSIG(status) << " (" << ::strsignal(WTERMSIG(status)) << ")";
        else
            ADD_FAILURE() << "TextPad (process " << mPid << ") exited during the test with status "
                          << WEXITSTATUS(status);
        return;
    }
    ::kill(mPid, SIGKILL);  // ends a stopped process too
    ::waitpid(mPid, nullptr, 0);
}

void TextPadProcess::MakeAddress(AEDesc* address) const
{
    const SInt32 pid = mPid;
    AECreateDesc(typeKernelProcessID, &pid, Size(sizeof pid), address);
}

void TextPadProcess::MakeApplicationURL(AEDesc* address) const
{
    const QByteArray url = QUrl::fromLocalFile(QString::fromStdString(mBundlePath)).toEncoded();
    AECreateDesc(typeApplicationURL, url.constData(), Size(url.size()), address);
}

void TextPadProcess::Pause() const
{
    ::kill(mPid, SIGSTOP);
}

void TextPadProcess::Resume() const
{
    ::kill(mPid, SIGCONT);
}

// --- Handlers of this process ----------------------------------------------------------------------

namespace {

std::atomic<int> sHandled{0};
constexpr AEEventClass kHandledClasses[] = {kTestEventClass, 0x636F7265 /* core */, 0x61736372 /* ascr */};

OSErr AnswerHandler(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    ++sHandled;
    AEDesc value{typeNull, nullptr};
    if (AEGetParamDesc(event, keyErrorNumber, typeWildCard, &value) == noErr) {
        AEPutParamDesc(reply, keyErrorNumber, &value);
    } else if (AEGetParamDesc(event, keyDirectObject, typeWildCard, &value) == noErr) {
        AEPutParamDesc(reply, keyDirectObject, &value);
    }
    AEDisposeDesc(&value);
    return noErr;
}

}  // namespace

SelfHandlers::SelfHandlers()
{
    sHandled = 0;
    for (AEEventClass eventClass : kHandledClasses)
        AEInstallEventHandler(eventClass, typeWildCard, AnswerHandler, nullptr, false);
}

SelfHandlers::~SelfHandlers()
{
    for (AEEventClass eventClass : kHandledClasses)
        AERemoveEventHandler(eventClass, typeWildCard, AnswerHandler, false);
}

int SelfHandlers::Count() const
{
    return sHandled;
}

void MakeEvent(AEEventClass eventClass, AEEventID eventID, const AEDesc* address, AppleEvent* event)
{
    AEDesc self{typeNull, nullptr};
    if (!address) {
        AECreateSelfAddress(&self);
        address = &self;
    }
    AECreateAppleEvent(eventClass, eventID, address, kAutoGenerateReturnID, kAnyTransactionID, event);
    AEDisposeDesc(&self);
}


}  // namespace scriptingtests

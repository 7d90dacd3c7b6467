// The script engine: compiling and running through the language's scripting component, the
// script thread, and the procedures the component calls while a script runs.

#include "ScriptDocument/ScriptModel.h"

#include "Application/MainController.h"
#include "Application/RefusalWords.h"
#include "ScriptDocument/ScriptDocumentBase.h"

#include "components/AppleScript/additions/StandardAdditions.h"
#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"
#include "services/ObjectSpecifiers.h"
#include "services/SProgressDialog.h"
#include "services/SelfAddressing.h"

#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/SendAppleEvent.h"

#include "AppKit/DocumentController.h"
#include "AppleEvents/AEHandlers.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/TryOr.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/MainThread.h"
#include "Foundation/SystemLog.h"
#include "Foundation/UserDefaults.h"
#include "OSA/OSAHostWaits.h"
#include "Processes/Processes.h"

#include <QCoreApplication>

#include <pthread.h>

#include <algorithm>
#include <optional>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A run gets a thread with a stack of its own size, not whatever the process limit gives new
// threads: a script that recurses thousands of handler calls deep runs as it does in the
// command-line host, and the interpreter's stack check ends a deeper one with an error.
constexpr std::size_t kRunThreadStackBytes = 32 * 1024 * 1024;

bool StartRunThread(std::function<void()> work)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setstacksize(&attributes, kRunThreadStackBytes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    auto* held = new std::function<void()>(std::move(work));
    pthread_t thread;
    const int started = pthread_create(&thread, &attributes, [](void* argument) -> void* {
        std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(argument));
        (*work)();
        return nullptr;
    }, held);
    pthread_attr_destroy(&attributes);
    if (started != 0)
        delete held;
    return started == 0;
}


constexpr long kRunMode = 0x10030;  // always interact, do not store the parent
constexpr OSAError kSilentStatus = -30005;
constexpr OSErr kDocumentNotStopped = -30002;
constexpr size_t kEventLogBacklog = 4;

// Instances of each scripting component, reused for the life of the process (last returned,
// first given). The pool is never destroyed: a script thread that ends while the program exits
// may still give its instance back.
std::mutex& sPoolMutex = *new std::mutex;
std::map<Component, std::vector<ComponentInstance>>& sComponentPool = *new std::map<Component, std::vector<ComponentInstance>>;

ComponentInstance AcquireScriptingComponent(Component component)
{
    {
        const std::lock_guard<std::mutex> guard(sPoolMutex);
        auto& instances = sComponentPool[component];
        if (!instances.empty()) {
            ComponentInstance instance = instances.back();
            instances.pop_back();
            return instance;
        }
    }
    ComponentInstance instance = nullptr;
    if (!component || OpenAComponent(component, &instance) != noErr || !instance)
        throw long(errOSACantOpenComponent);
    return instance;
}

void ReleaseScriptingComponent(Component component, ComponentInstance instance)
{
    if (!instance)
        return;
    const std::lock_guard<std::mutex> guard(sPoolMutex);
    sComponentPool[component].push_back(instance);
}

// The engine whose run each script thread executes. Script threads share side 2 of the
// scripting lock, so that lock does not keep them apart: the map has a mutex of its own.
std::mutex& sThreadModelsMutex = *new std::mutex;
std::map<std::thread::id, ScriptModel*>& sThreadModels = *new std::map<std::thread::id, ScriptModel*>;

// The serial number of the last Apple event any script sent.
std::atomic<SInt32> sEventSerial{0};

ScriptThreadModel* LookUpThreadModel()
{
    return ScriptModel::CurrentThreadScriptModel();
}

// Microseconds of the monotonic clock at its coarse (tick) resolution.
uint64_t CoarseNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
}

// The engine whose run the calling thread executes (set by ScriptModel::Run), and the calls
// of the active procedure on this thread since the clock was last read.
struct ActiveProcThread {
    const ScriptModel* model = nullptr;
    unsigned callsSinceClockRead = 0;
};
thread_local ActiveProcThread tActiveProcThread;

// The active procedure reads the clock at every 16th call only (a few µs of simple
// statements; a statement that waits for anything hands the lock over itself).
constexpr unsigned kCallsPerClockRead = 16;

OSErr ActiveTrampoline(SRefCon refCon)
{
    // Called at every statement of a run: the engine's own procedure, named directly rather
    // than looked up in its table of virtual functions.
    return static_cast<ScriptModel*>(refCon)->ScriptModel::ActiveProc();
}

OSErr SendTrampoline(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                     AESendPriority priority, SInt32 timeout, AEIdleUPP idleProc,
                     AEFilterUPP filterProc, SRefCon refCon)
{
    return static_cast<ScriptModel*>(refCon)->SendProc(event, reply, sendMode, priority, timeout,
                                                       idleProc, filterProc);
}

OSErr ResumeDispatchTrampoline(const AppleEvent*, AppleEvent*, SRefCon)
{
    return errAEEventNotHandled;
}

SInt32 DebuggerTrampoline(SInt32 reason, SInt32, SRefCon refCon)
{
    return static_cast<ScriptModel*>(refCon)->DebuggerCallback(reason);
}

// Reads one item of the instance's last error; false when the component has none.
bool ReadErrorItem(ComponentInstance instance, OSType selector, DescType type, CAEDesc& out)
{
    out.Free();
    try {
        // An item given as "" (an error's empty message) is kept: only 'null' is no item.
        return OSAScriptError(instance, selector, type, &out) == noErr && out.GetType() != typeNull;
    } catch (...) {
        out.Free();
        return false;
    }
}

DescType CodeAttribute(const AppleEvent* event, AEKeyword keyword)
{
    DescType code = 0;
    FailOSErr(AEGetAttributePtr(event, keyword, typeType, nullptr, &code, sizeof code, nullptr));
    return code;
}

bool HasHandlerFor(AEEventClass eventClass, AEEventID eventID)
{
    for (const AEEventID id : {eventID, AEEventID(typeWildCard)})
        for (const Boolean system : {Boolean(true), Boolean(false)})
            if (AEGetEventHandler(eventClass, id, nullptr, nullptr, system) == noErr)
                return true;
    return false;
}

// Makes a reply the caller passed as 'null' an empty record the answer can go into.
void PrepareReply(AppleEvent* reply)
{
    if (reply && reply->descriptorType == typeNull)
        AECreateList(nullptr, 0, true, reply);
}

// The open script document an object specifier names: by name, or by index among the open
// script documents; null for anything else.
ScriptDocumentBase* ResolveScriptDocument(const CAEDescReader& specifier)
{
    try {
        CAEDesc record;
        specifier.CoerceTo(typeAERecord, record);
        CAEDesc want, form, key;
        record.GetProperty(keyAEDesiredClass, want, typeType);
        record.GetProperty(keyAEKeyForm, form, typeEnumeration);
        record.GetProperty(keyAEKeyData, key);
        if (want.GetTypeType() != FOUR_CHAR_CODE("docu"))
            return nullptr;
        QList<ScriptDocumentBase*> documents;
        if (auto* controller = AppKit::DocumentController::sharedIfMade())
            for (AppKit::Document* document : controller->documents())
                if (auto* script = qobject_cast<ScriptDocumentBase*>(document))
                    documents.append(script);
        if (form.GetEnumeration() == formName) {
            QString name;
            key.GetString(name);
            for (ScriptDocumentBase* document : documents)
                if (document->displayName() == name)
                    return document;
        } else if (form.GetEnumeration() == formAbsolutePosition) {
            const long index = key.GetLong();
            if (index >= 1 && index <= documents.size())
                return documents.at(int(index - 1));
        }
    } catch (...) {
        // A reference that cannot be read names no document.
        return nullptr;
    }
    return nullptr;
}

// The object an event addressed to the program is about: the direct parameter of a
// subroutine call with positional parameters, else its subject; for other events the
// subject, else the direct parameter.
bool ReadEventObject(const AppleEvent* event, AEEventClass eventClass, AEEventID eventID, CAEDesc& object)
{
    const CAEDescReader reader(*event);
    auto attribute = [&](AEKeyword keyword) {
        try {
            reader.GetAttribute(keyword, object);
            return object.GetType() != typeNull;
        } catch (long) {
            return false;
        }
    };
    auto parameter = [&](AEKeyword keyword) {
        object.Free();
        return AEGetParamDesc(event, keyword, typeWildCard, &object) == noErr;
    };
    if (eventClass == FOUR_CHAR_CODE("ascr") && eventID == FOUR_CHAR_CODE("psbr")) {
        CAEDesc positional;
        if (AEGetParamDesc(event, FOUR_CHAR_CODE("parg"), typeWildCard, &positional) == noErr)
            return parameter(keyDirectObject);
        return attribute(keySubjectAttr);
    }
    return attribute(keySubjectAttr) || parameter(keyDirectObject);
}

}  // namespace

QPointer<ScriptDocumentBase> gSendingDocument;
QPointer<ScriptDocumentBase> gRecordingDocument;

ScriptModel::ScriptModel(ScriptDocumentBase* document) : mDocument(document)
{
    InstallThreadModelLookup();
}

ScriptModel::~ScriptModel()
{
    SOSAThreadLocker locker;
    mContext.Free();
    mCompiledScript.Free();
    mResult.Free();
    mPreviousResult.Free();
    if (ComponentInstance instance = mLanguageComponent.mComponent) {
        RemoveProcs(instance);
        ReleaseScriptingComponent(mLanguage ? mLanguage->GetComponent() : nullptr, instance);
    }
}

uint64_t ScriptModel::Now()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void ScriptModel::InstallThreadModelLookup()
{
    SetScriptThreadModelLookup(&LookUpThreadModel);
}

ScriptModel* ScriptModel::CurrentThreadScriptModel()
{
    const std::lock_guard<std::mutex> guard(sThreadModelsMutex);
    const auto found = sThreadModels.find(std::this_thread::get_id());
    return found == sThreadModels.end() ? nullptr : found->second;
}

// --- Offsets ---------------------------------------------------------------------------------------

namespace {

SInt32 ConvertOffset(const std::map<SInt32, SInt32>& map, SInt32 offset)
{
    if (map.empty())
        return offset;
    auto entry = map.upper_bound(offset);
    if (entry != map.begin())
        --entry;
    return offset + entry->second - entry->first;
}

}  // namespace

SInt32 ScriptModel::EditorToScriptOffset(SInt32 offset) const
{
    return ConvertOffset(mEditorToScriptOffsets, offset);
}

SInt32 ScriptModel::ScriptToEditorOffset(SInt32 offset) const
{
    return ConvertOffset(mScriptToEditorOffsets, offset);
}

void ScriptModel::SetOffsetMaps(std::map<SInt32, SInt32> editorToScript, std::map<SInt32, SInt32> scriptToEditor)
{
    mEditorToScriptOffsets = editorToScript.empty() ? std::map<SInt32, SInt32>{{0, 0}} : std::move(editorToScript);
    mScriptToEditorOffsets = scriptToEditor.empty() ? std::map<SInt32, SInt32>{{0, 0}} : std::move(scriptToEditor);
}

// --- Language, procedures and default target ----------------------------------------------------------

void ScriptModel::SetLanguage(COSALanguage* language)
{
    if (!language || language == mLanguage)
        return;
    SOSAThreadLocker locker;
    ComponentInstance instance = AcquireScriptingComponent(language->GetComponent());
    COSALanguage* const oldLanguage = mLanguage;
    ComponentInstance const oldInstance = mLanguageComponent.mComponent;
    mLanguage = language;
    mLanguageComponent.mComponent = instance;
    mLanguageComponent.mOwnsComponent = false;
    try {
        InstallProcs();
    } catch (...) {
        // Language and instance stay together: the old ones come back, the new instance goes
        // back to the pool.
        RemoveProcs(instance);
        ReleaseScriptingComponent(language->GetComponent(), instance);
        mLanguage = oldLanguage;
        mLanguageComponent.mComponent = oldInstance;
        throw;
    }
    SetupDefaultTarget();
    mCompiledScript.SetComponent(instance);
    mPreviousResult.Free();
    mPreviousResult.Aquire(mResult);
    mResult.SetComponent(instance);
    if (oldInstance) {
        RemoveProcs(oldInstance);
        // The previous result still lives in the old instance; it goes back to the pool only
        // once nothing of this engine refers to it.
        if (mPreviousResult.GetComponent() != oldInstance)
            ReleaseScriptingComponent(oldLanguage ? oldLanguage->GetComponent() : nullptr, oldInstance);
    }
}

void ScriptModel::InstallProcs()
{
    ComponentInstance instance = mLanguageComponent.mComponent;
    FailOSErr(OSASetActiveProc(instance, &ActiveTrampoline, this));
    FailOSErr(OSASetSendProc(instance, &SendTrampoline, this));
    FailOSErr(OSASetResumeDispatchProc(instance, &ResumeDispatchTrampoline, this));
    if (mLanguage && mLanguage->IsAppleScript() && mLanguage->SupportsDebugging())
        FailOSErr(OSErr(DebuggerComponentCall2102(instance, &DebuggerTrampoline, this)));
}

void ScriptModel::RemoveProcs(ComponentInstance instance)
{
    OSASetActiveProc(instance, nullptr, nullptr);
    OSASetSendProc(instance, nullptr, nullptr);
    OSASetResumeDispatchProc(instance, nullptr, nullptr);
    if (mLanguage && mLanguage->SupportsDebugging())
        DebuggerComponentCall2102(instance, nullptr, nullptr);
}

void ScriptModel::SetDefaultTarget(const AEDesc& target)
{
    if (&target != static_cast<const AEDesc*>(&mDefaultTargetDesc)) {
        mDefaultTargetDesc.Free();
        if (target.descriptorType != typeNull && target.dataHandle)
            FailOSErr(AEDuplicateDesc(&target, &mDefaultTargetDesc));
    }
    SetupDefaultTarget();
}

void ScriptModel::SetupDefaultTarget()
{
    ComponentInstance instance = mLanguageComponent.mComponent;
    if (!instance)
        return;
    const DescType type = mDefaultTargetDesc.GetType();
    try {
        // A running process (the owner of a script handed over by another program is named
        // by its process ID) and an application's signature are addresses the component takes.
        if (type == typeProcessSerialNumber || type == typeKernelProcessID || type == typeApplSignature
            || type == typeNull) {
            OSASetDefaultTarget(instance, &mDefaultTargetDesc);
            return;
        }
        if (!mDefaultTargetDesc.IsFile())
            return;
        FSRef file{};
        mDefaultTargetDesc.GetFileSpec(&file);
        ProcessSerialNumber psn{};
        OSAError status = noErr;
        if (GetApplicationPSN(CFileSpec(file), psn)) {
            const CAEDesc process(&psn);
            status = OSASetDefaultTarget(instance, &process);
        } else {
            status = OSASetDefaultTarget(instance, &mDefaultTargetDesc);
        }
        if (status != noErr)
            Foundation::SystemLog(QStringLiteral("ScriptModel::SetupDefaultTarget: %1").arg(status));
    } catch (...) {
        // A target that cannot be read or resolved is not applied.
        Foundation::LogCaughtFailure(QStringLiteral("The script's default target was not applied"));
    }
}

// --- Compile and script ----------------------------------------------------------------------------------

void ScriptModel::ClearErrorInfo()
{
    mErrorNumber = 0;
    mErrorStart = mErrorEnd = 0;
    mErrorMessage.Free();
    mErrorBriefMessage.Free();
    mErrorExpectedType.Free();
    mErrorOffendingObject.Free();
    mErrorApp.Free();
    mErrorPartialResult.Free();
}

OSAError ScriptModel::Compile(const QString& source, SInt32 modeFlags)
{
    SOSAThreadLocker locker;
    mAbort = false;
    if (!mLanguageComponent.mComponent) {
        ClearErrorInfo();
        mRuntimeError = false;
        mErrorNumber = errOSACantOpenComponent;
        return mErrorNumber;
    }
    SetupDefaultTarget();
    // An empty script compiles as a single space.
    const QByteArray utf8 = source.isEmpty() ? QByteArray(" ") : source.toUtf8();
    CAEDesc text;
    text.Set(typeUTF8Text, utf8.constData(), Size(utf8.size()));
    // Into a new script ID: a failed compile leaves the previous script as it was, and the
    // previous script does not become the new one's context.
    COSAID compiled(mLanguageComponent.mComponent);
    try {
        compiled.Compile(&text, modeFlags);
    } catch (long status) {
        HandleCompileError(status);
        return OSAError(status);
    }
    ClearErrorInfo();
    mCompiledScript.Free();
    mCompiledScript.Aquire(compiled);
    return noErr;
}

void ScriptModel::SetScript(COSAID& script)
{
    mCompiledScript.Free();
    mCompiledScript.Aquire(script);
}

void ScriptModel::LoadScript(const AEDesc& data)
{
    SOSAThreadLocker locker;
    if (!mLanguageComponent.mComponent)
        throw long(errOSACantOpenComponent);
    COSAID loaded(mLanguageComponent.mComponent);
    loaded.Load(&data, kOSAModeNull);
    SetScript(loaded);
}

QString ScriptModel::ScriptSource() const
{
    SOSAThreadLocker locker;
    QString source;
    mCompiledScript.GetSource(source);
    return source;
}

void ScriptModel::StoreScript(CAEDesc& data) const
{
    SOSAThreadLocker locker;
    mCompiledScript.Store(data, true);
}

void ScriptModel::ForgetScript()
{
    SOSAThreadLocker locker;
    mCompiledScript.Free();
}

void ScriptModel::LetScriptRest()
{
    SOSAThreadLocker locker;
    if (mCompiledScript.GetOSAID() != kOSANullScript)
        OSASetScriptInfo(mCompiledScript.GetComponent(), mCompiledScript.GetOSAID(), kScriptAtRestSelector, 1);
}

CAEDesc ScriptModel::resultDesc(DescType desired) const
{
    SOSAThreadLocker locker;
    CAEDesc value;
    if (hasResult())
        mResult.Get(value, desired, kOSAModeNull);
    return value;
}

void ScriptModel::TakeResult(COSAID& value)
{
    mPreviousResult.Free();
    mPreviousResult.Aquire(mResult);
    mResult.Aquire(value);
}

QString ScriptModel::resultText() const
{
    SOSAThreadLocker locker;
    QString text;
    if (hasResult())
        mResult.Display(text, kOSAModeNull);
    return text;
}

QString ScriptModel::previousResultText() const
{
    SOSAThreadLocker locker;
    QString text;
    if (hasPreviousResult())
        mPreviousResult.Display(text, kOSAModeNull);
    return text;
}

// --- Errors ------------------------------------------------------------------------------------------------

void ScriptModel::ReadErrorRange(bool compiling)
{
    try {
        long start = 0, end = 0;
        mLanguageComponent.GetLastErrorRange(start, end);
        ScriptDocumentBase* document = Foundation::IsMainThread() ? mDocument.data() : nullptr;
        mErrorStart = document ? document->OSAToEditorOffset(start) : ScriptToEditorOffset(SInt32(start));
        mErrorEnd = document ? document->OSAToEditorOffset(end) : ScriptToEditorOffset(SInt32(end));
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The error's range was not read; the last one read stands"));
    }
    if (compiling && mErrorEnd < mErrorStart)
        mErrorEnd = mErrorStart;
}

void ScriptModel::HandleCompileError(long status)
{
    if (status == kSilentStatus)
        return;
    ClearErrorInfo();
    mRuntimeError = false;
    if (status != errOSAScriptError) {
        mErrorNumber = OSAError(status);
        return;
    }
    ComponentInstance instance = mLanguageComponent.mComponent;
    CAEDesc item;
    mErrorNumber = ReadErrorItem(instance, kOSAErrorNumber, typeSInt32, item) ? OSAError(item.GetLong()) : 0;
    if (ReadErrorItem(instance, kOSAErrorMessage, typeUnicodeText, item))
        mErrorMessage = std::move(item);
    if (ReadErrorItem(instance, kOSAErrorBriefMessage, typeUnicodeText, item))
        mErrorBriefMessage = std::move(item);
    ReadErrorRange(true);
}

void ScriptModel::HandleError(long status)
{
    if (status == kSilentStatus)
        return;
    if (status == errOSAScriptError) {
        HandleRuntimeError();
        return;
    }
    ClearErrorInfo();
    mErrorNumber = OSAError(status);
}

void ScriptModel::HandleRuntimeError()
{
    ComponentInstance instance = mLanguageComponent.mComponent;
    CAEDesc item;
    const bool hasNumber = ReadErrorItem(instance, kOSAErrorNumber, typeSInt32, item);
    const OSAError number = hasNumber ? OSAError(item.GetLong()) : 0;
    if (number == kSilentStatus)
        return;
    ClearErrorInfo();
    mRuntimeError = true;
    mErrorNumber = number;
    if (ReadErrorItem(instance, kOSAErrorMessage, typeUnicodeText, item))
        mErrorMessage = std::move(item);
    if (ReadErrorItem(instance, kOSAErrorBriefMessage, typeUnicodeText, item))
        mErrorBriefMessage = std::move(item);
    ReadErrorRange(false);
    ReadErrorItem(instance, kOSAErrorExpectedType, typeWildCard, mErrorExpectedType);
    ReadErrorItem(instance, kOSAErrorApp, typeWildCard, mErrorApp);
    const bool hasApp = mErrorApp.GetType() != typeNull && mErrorApp.HasData();
    if (ReadErrorItem(instance, kOSAErrorPartialResult, typeWildCard, mErrorPartialResult) && hasApp)
        ReplaceObjectSpecifierRootsInValue(mErrorPartialResult, mErrorApp);
    if (ReadErrorItem(instance, kOSAErrorOffendingObject, typeWildCard, mErrorOffendingObject) && hasApp)
        ReplaceObjectSpecifierRootsInValue(mErrorOffendingObject, mErrorApp);
}

// --- Runs --------------------------------------------------------------------------------------------------

uint64_t ScriptModel::GetRunningTime() const
{
    const uint64_t stop = mStopTime.load();
    const uint64_t start = mStartTime.load();
    const uint64_t end = stop ? stop : Now();
    return end > start ? end - start : 0;
}

void ScriptModel::MarkStopTime()
{
    mStopTime = Now();
}

ScriptModel::Timing ScriptModel::ReadTiming()
{
    Timing timing;
    const std::lock_guard<std::mutex> guard(mMutex);
    const uint64_t now = Now();
    timing.running = GetRunningTime();
    timing.paused = mPausedTime.load();
    const uint64_t pauseStart = mPauseStart.load();
    timing.pauseSoFar = pauseStart && now > pauseStart ? now - pauseStart : 0;
    timing.events = mEventTime;
    timing.eventCount = mEventCount;
    timing.pendingEvent = mPendingEvent;
    if (mPendingEvent) {
        timing.waitSoFar = now > mSendTime ? now - mSendTime : 0;
        AEDuplicateDesc(&mPendingAddress, &timing.pendingAddress);
        timing.pendingClass = mPendingClass;
        timing.pendingID = mPendingID;
    }
    return timing;
}

std::vector<ScriptModel::EventLog> ScriptModel::CopyEventLog() const
{
    const std::lock_guard<std::mutex> guard(mMutex);
    std::vector<EventLog> copies;
    copies.reserve(mEventLog.size());
    for (const EventLog& record : mEventLog) {
        EventLog copy;
        copy.mSerial = record.mSerial;
        copy.mDuration = record.mDuration;
        copy.mOffset = record.mOffset;
        copy.mReplied = record.mReplied;
        if (record.mEvent.GetType() != typeNull)
            AEDuplicateDesc(&record.mEvent, &copy.mEvent);
        if (record.mReply.GetType() != typeNull)
            AEDuplicateDesc(&record.mReply, &copy.mReply);
        copies.push_back(std::move(copy));
    }
    return copies;
}

void ScriptModel::PruneEventLog(SInt32 through)
{
    const std::lock_guard<std::mutex> guard(mMutex);
    size_t count = 0;
    while (count < mEventLog.size() && mEventLog[count].mSerial <= through)
        ++count;
    if (count && !mEventLog[count - 1].mReplied)
        --count;
    mEventLog.erase(mEventLog.begin(), mEventLog.begin() + std::ptrdiff_t(count));
}

void ScriptModel::Start(const AEDesc& event, COSAID* context)
{
    mAbort = false;
    {
        const std::lock_guard<std::mutex> guard(mMutex);
        mPausedTime = 0;
        mEventTime = 0;
        mEventCount = 0;
        mPauseStart = 0;
        mStartTime = Now();
        mStopTime = 0;
    }
    mRunEvent.Free();
    if (event.descriptorType != typeNull && event.dataHandle)
        FailOSErr(AEDuplicateDesc(&event, &mRunEvent));
    {
        SOSAThreadLocker locker;
        mContext.Free();
        if (context) {
            mContext.SetComponent(context->GetComponent());
            mContext.Aquire(*context);
        }
    }
    mBusy = true;
    std::shared_ptr<ScriptModel> self = shared_from_this();
    if (!StartRunThread([self] { self->Run(); })) {
        mBusy = false;
        throw long(memFullErr);
    }
}

void ScriptModel::Run()
{
    // Every wait of this thread's procedures for another thread is a hand-over of the
    // scripting lock, which lets the component's instance lock go too (SuspendOSALock):
    // the component need not let it go around each statement's call of ActiveProc.
    const OSAAnnouncedHostWaits announcedWaits;
    const ScriptModel* const outerModel = std::exchange(tActiveProcThread.model, this);
    const bool taken = AcquireOSALock();
    {
        const std::lock_guard<std::mutex> guard(sThreadModelsMutex);
        sThreadModels[std::this_thread::get_id()] = this;
    }
    COSAID result(mCompiledScript.GetComponent());
    try {
        ClearErrorInfo();
        SetupDefaultTarget();
        if (mRunEvent.GetType() == typeNull || !mRunEvent.HasData()) {
            if (mContext.GetOSAID() != kOSANullScript)
                mCompiledScript.Execute(mContext, result, kRunMode);
            else
                mCompiledScript.Execute(result, kRunMode);
        } else {
            mCompiledScript.ExecuteEvent(&mRunEvent, result, kRunMode);
        }
        ClearErrorInfo();
        mPreviousResult.Free();
        mPreviousResult.Aquire(mResult);
        mResult.Aquire(result);
    } catch (long status) {
        HandleError(status);
        result.Free();
    } catch (...) {
        HandleError(paramErr);
        result.Free();
    }
    mContext.Free();
    MarkStopTime();
    {
        const std::lock_guard<std::mutex> guard(sThreadModelsMutex);
        sThreadModels.erase(std::this_thread::get_id());
    }
    tActiveProcThread.model = outerModel;
    ReleaseOSALock(taken);

    // The end of the run reaches the document on the main thread; the engine stays alive
    // through `self` even when the document has gone meanwhile.
    std::shared_ptr<ScriptModel> self = shared_from_this();
    bool reached = false;
    try {
        Foundation::PerformOnMainThread([self, &reached] {
            reached = true;
            self->mBusy = false;
            if (ScriptDocumentBase* document = self->mDocument)
                document->runControl().didStop();
        }, true);
    } catch (...) {
        Foundation::SystemLog(QStringLiteral("ScriptModel: the end of a run failed on the main thread"));
    }
    if (!reached)
        mBusy = false;
}

void ScriptModel::Abort()
{
    mAbort = true;
    if (const long returnID = mPendingReturnID.load())
        QVX::AbortAppleEvent(returnID, userCanceledErr);
}

// --- Script thread: callbacks -------------------------------------------------------------------------

OSErr ScriptModel::ActiveProc()
{
    // The component calls between any two statements: on the run's own thread (known by a
    // thread-local record, cheaper to read than whether this is the main thread) and between
    // two readings of the clock, the answer is whether the run is to stop, and nothing else.
    ActiveProcThread& thread = tActiveProcThread;
    if (thread.model == this && thread.callsSinceClockRead + 1 < kCallsPerClockRead) [[likely]] {
        ++thread.callsSinceClockRead;
        return mAbort.load(std::memory_order_relaxed) ? OSErr(userCanceledErr) : OSErr(noErr);
    }
    return ActiveProcAtClockRead();
}

OSErr ScriptModel::ActiveProcAtClockRead()
{
    ActiveProcThread& thread = tActiveProcThread;
    if (thread.model != this && Foundation::IsMainThread())
        return noErr;
    // The component calls between any two statements. Handing the lock over and yielding
    // each time costs a system call per statement, which dwarfs a simple statement; a stop is
    // seen at every call, the lock is handed over once per interval, which keeps the main
    // thread's wait for it well below a frame.
    // Even the coarse clock costs about as much as a simple statement, so it is read at every
    // kCallsPerClockRead-th call only; the other calls of the run's thread take the few
    // instructions of ActiveProc, which saves and restores no registers for what is here.
    if (++thread.callsSinceClockRead < kCallsPerClockRead)
        return mAbort.load(std::memory_order_relaxed) ? OSErr(userCanceledErr) : OSErr(noErr);
    thread.callsSinceClockRead = 0;
    return HandOverIfDue();
}

OSErr ScriptModel::HandOverIfDue()
{
    // The interval is read from the coarse clock, which costs a memory read where the
    // precise one may cost a trip to the hypervisor; its tick (a few ms at most) only
    // lengthens the interval a little.
    constexpr uint64_t kHandOverInterval = 2000;  // µs
    const uint64_t tick = CoarseNow();
    if (tick - mLastHandOver.load(std::memory_order_relaxed) < kHandOverInterval)
        return mAbort ? OSErr(userCanceledErr) : OSErr(noErr);
    const uint64_t t0 = Now();
    OSErr answer = noErr;
    {
        // Lets the main thread and other script threads at the components for a moment. The
        // hand-over reads who holds the lock, so it never waits for a side nobody will set.
        const SOSALockHandOver handOver;
        std::this_thread::yield();
        answer = mAbort ? OSErr(userCanceledErr) : OSErr(noErr);
    }
    const uint64_t t1 = Now();
    mPausedTime += t1 - t0;
    mLastHandOver.store(CoarseNow(), std::memory_order_relaxed);
    return answer;
}

SInt32 ScriptModel::DebuggerCallback(SInt32 reason)
{
    if (UInt32(reason) >= 5 || Foundation::IsMainThread())
        return kDebuggerActionContinue;
    if (mAbort)
        return kDebuggerActionStop;
    const uint64_t t0 = Now();
    // Without the application in front at the pause, none is brought back after it.
    const std::optional<ProcessSerialNumber> front = TryOr(
        std::optional<ProcessSerialNumber>(), [] { return std::optional<ProcessSerialNumber>(GetActiveApplication()); });
    SInt32 action = kDebuggerActionStop;
    {
        const SOSALockHandOver handOver;
        mPauseStart = t0;
        try {
            std::shared_ptr<ScriptPausedLock> pausedLock;
            std::shared_ptr<ScriptModel> self = shared_from_this();
            Foundation::PerformOnMainThread([self, reason, &pausedLock] {
                if (ScriptDocumentBase* document = self->mDocument) {
                    pausedLock = document->run().pausedLock();
                    document->runControl().didPause(reason);
                }
            }, true);
            if (pausedLock) {
                pausedLock->lock();
                action = pausedLock->action();
                pausedLock->unlock();
            }
        } catch (...) {
            action = kDebuggerActionStop;
        }
        // Brings back the application that was in front at the pause, unless the script
        // stops or only took a trace step.
        if (reason != 3 && action != kDebuggerActionStop && front
            && Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefRestoreActiveAppOnContinue"))) {
            try {
                const ProcessSerialNumber now = GetActiveApplication();
                const ProcessSerialNumber self = GetCurrentApplication();
                Boolean same = false, selfFront = false;
                if (SameProcess(&*front, &now, &same) == noErr && !same
                    && SameProcess(&*front, &self, &selfFront) == noErr && !selfFront)
                    ActivateAnApplication(*front);
            } catch (...) {
                // A process that went away meanwhile is not brought back.
                Foundation::LogCaughtFailure(QStringLiteral("The application in front before the pause was not brought back"));
            }
        }
        const std::lock_guard<std::mutex> guard(mMutex);
        mPausedTime += Now() - t0;
        mPauseStart = 0;
    }
    return action;
}

void ScriptModel::UpdateEventLogOnMainThread()
{
    std::shared_ptr<ScriptModel> self = shared_from_this();
    try {
        Foundation::PerformOnMainThread([self] {
            if (ScriptDocumentBase* document = self->mDocument)
                document->_updateEventLog();
        }, true);
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The event log was not brought up to date"));
    }
}

OSErr ScriptModel::SendProc(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                            AESendPriority sendPriority, SInt32 timeOutInTicks, AEIdleUPP,
                            AEFilterUPP)
{
    if (Foundation::IsMainThread()) {
        try {
            SProgressDialog scope;
            const OSErr status = OSErr(scope.SendEvent(event, reply, sendMode, sendPriority, timeOutInTicks));
            if (status == noErr) {
                const std::lock_guard<std::mutex> guard(mMutex);
                TrackSentEvent(event, reply);
            }
            return status;
        } catch (long status) {
            return OSErr(status);
        } catch (...) {
            return OSErr(errOSASystemError);
        }
    }

    const uint64_t enter = Now();
    uint64_t sendTime = 0, replyTime = 0;
    SInt32 offset = -1;
    {
        long current = 0;
        if (mLanguage && mLanguage->SupportsDebugging()
            && OSAGetScriptInfo(mCompiledScript.GetComponent(), mCompiledScript.GetOSAID(), kDebuggerCurrentOffset,
                                &current) == noErr)
            offset = SInt32(current);
    }

    // Every wait below happens with the scripting lock handed over.
    const SOSALockHandOver handOver;
    std::unique_lock<std::mutex> guard(mMutex);
    OSErr status = noErr;
    if (mAbort) {
        status = userCanceledErr;
    } else {
        const bool oldPending = mPendingEvent;
        const long oldReturnID = mPendingReturnID.load();
        CAEDesc oldAddress = std::move(mPendingAddress);
        const AEEventClass oldClass = mPendingClass;
        const AEEventID oldID = mPendingID;
        auto restorePending = [&] {
            mPendingEvent = oldPending;
            mPendingReturnID = oldReturnID;
            mPendingAddress = std::move(oldAddress);
            mPendingClass = oldClass;
            mPendingID = oldID;
        };
        bool failed = false;
        try {
            mPendingEvent = true;
            mPendingReturnID = CAEDescReader(*event).GetReturnID();
            mPendingClass = CodeAttribute(event, keyEventClassAttr);
            mPendingID = CodeAttribute(event, keyEventIDAttr);
            mPendingAddress.Free();
            FailOSErr(AEGetAttributeDesc(event, keyAddressAttr, typeWildCard, &mPendingAddress));
            ++mEventCount;
            EventLog record;
            record.mSerial = ++sEventSerial;
            if (event->descriptorType != typeNull)
                FailOSErr(AEDuplicateDesc(event, &record.mEvent));
            record.mOffset = offset;
            mEventLog.push_back(std::move(record));
            guard.unlock();
            UpdateEventLogOnMainThread();
            status = DeliverEvent(event, reply, sendMode, sendPriority, timeOutInTicks, sendTime, replyTime);
            // A refusal that left the reply without its number still shows in the log as one.
            SInt32 answered = 0;
            if (status != noErr && reply
                && (reply->descriptorType == typeNull
                    || AEGetParamPtr(reply, keyErrorNumber, typeSInt32, nullptr, &answered, sizeof answered, nullptr)
                           != noErr)) {
                PrepareReply(reply);
                const SInt32 number = status;
                AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &number, sizeof number);
            }
        } catch (long failure) {
            status = OSErr(failure);
            failed = true;
        } catch (const QVX::AbortThreadException&) {
            status = userCanceledErr;
            failed = true;
        } catch (...) {
            status = OSErr(errOSASystemError);
            failed = true;
        }
        if (!guard.owns_lock())
            guard.lock();
        if (!failed) {
            if (status == noErr)
                TrackSentEvent(event, reply);
            if (!mEventLog.empty()) {
                EventLog& last = mEventLog.back();
                last.mDuration = replyTime > sendTime ? replyTime - sendTime : 0;
                if (reply && reply->descriptorType != typeNull && reply->dataHandle)
                    AEDuplicateDesc(reply, &last.mReply);
                last.mReplied = true;
            }
            guard.unlock();
            UpdateEventLogOnMainThread();
            guard.lock();
        }
        restorePending();
    }
    if (mEventLog.size() > kEventLogBacklog) {
        guard.unlock();
        UpdateEventLogOnMainThread();
        guard.lock();
    }
    const uint64_t exit = Now();
    const uint64_t waited = replyTime > sendTime ? replyTime - sendTime : 0;
    const uint64_t spent = exit > enter ? exit - enter : 0;
    mPausedTime += spent > waited ? spent - waited : 0;
    mEventTime += waited;
    guard.unlock();
    return status;
}

void ScriptModel::TrackSentEvent(const AppleEvent* event, const AppleEvent* reply)
{
    // The command itself succeeded; a reply the tracker cannot read records nothing.
    TryOr(false, [&] {
        CAEDesc none;
        const AppleEvent* answer = reply && reply->descriptorType != typeNull ? reply : static_cast<const AEDesc*>(&none);
        mClosures.TrackEvent(CodeAttribute(event, keyEventClassAttr), CodeAttribute(event, keyEventIDAttr), *event,
                             *answer);
        return true;
    });
}

OSErr ScriptModel::DeliverEvent(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                                AESendPriority sendPriority, SInt32 timeOutInTicks, uint64_t& sendTime,
                                uint64_t& replyTime)
{
    CAEDesc address;
    FailOSErr(AEGetAttributeDesc(event, keyAddressAttr, typeWildCard, &address));
    const auto stamp = [&](OSErr status) {
        replyTime = Now();
        return status;
    };
    const auto startWait = [&] {
        const std::lock_guard<std::mutex> guard(mMutex);
        mSendTime = sendTime = Now();
    };
    if (!IsAddressedToSelf(address)) {
        startWait();
        return stamp(OSErr(QVX::SendAppleEvent(event, reply, sendMode, sendPriority, timeOutInTicks, nullptr, nullptr)));
    }

    const AEEventClass eventClass = CodeAttribute(event, keyEventClassAttr);
    const AEEventID eventID = CodeAttribute(event, keyEventIDAttr);
    if (eventClass == kCoreEventClass && eventID == kAEQuitApplication) {
        if (reply) {
            PrepareReply(reply);
            static const char kRefusal[] = "A running script is not permitted to quit Traceleaf";
            AEPutParamPtr(reply, keyErrorString, typeChar, kRefusal, Size(sizeof kRefusal - 1));
        }
        throw long(errAEEventFailed);
    }

    static const AEEventID kObjectModelIDs[] = {
        FOUR_CHAR_CODE("getd"), FOUR_CHAR_CODE("setd"), FOUR_CHAR_CODE("delo"), FOUR_CHAR_CODE("cnte"),
        FOUR_CHAR_CODE("crel"), FOUR_CHAR_CODE("move"), FOUR_CHAR_CODE("clon"), FOUR_CHAR_CODE("doex"),
        FOUR_CHAR_CODE("save"), FOUR_CHAR_CODE("clos")};
    const bool objectModelEvent =
        (eventClass == FOUR_CHAR_CODE("core")
         && std::find(std::begin(kObjectModelIDs), std::end(kObjectModelIDs), eventID) != std::end(kObjectModelIDs))
        || eventClass == GetApplicationSignature();
    if (!objectModelEvent) {
        CAEDesc object;
        if (ReadEventObject(event, eventClass, eventID, object) && object.GetType() == typeObjectSpecifier) {
            // The document list belongs to the main thread.
            QPointer<ScriptDocumentBase> target;
            bool stopped = false;
            Foundation::PerformOnMainThread([&] {
                target = ResolveScriptDocument(object);
                stopped = target && target->isStopped();
            }, true);
            if (target) {
                if (!stopped) {
                    // Worded as the same refusal reads in a reply to another process.
                    PrepareReply(reply);
                    return RefusalWords::Complete(reply, kDocumentNotStopped);
                }
                startWait();
                return stamp(RunEventInDocument(target, event, reply));
            }
        }
        if (eventClass == kCoreEventClass) {
            startWait();
            return stamp(SendOnMainThread(event, reply, sendMode, sendPriority, timeOutInTicks));
        }
    }
    if (!objectModelEvent && StandardAdditions::WaitsWithoutComponent(eventClass, eventID)) {
        startWait();
        return stamp(RunWaitingAddition(event, reply, sendMode, sendPriority, timeOutInTicks));
    }
    // The program's own scripting answers its object-model events whatever handler the table
    // names for them (its catch-all handler takes them); any other event needs a handler.
    if (!objectModelEvent && !HasHandlerFor(eventClass, eventID))
        return errAEEventNotHandled;
    startWait();
    return stamp(SendOnMainThread(event, reply, sendMode, sendPriority, timeOutInTicks));
}

// The additions' waits (delay, a shell command) run on the script's thread, where the caller has
// handed the scripting lock over: the program goes on answering its user and its events
// meanwhile, and a stop ends the wait. The program's own handler for such a command, if it
// installs one, is asked on the main thread as for any other command.
OSErr ScriptModel::RunWaitingAddition(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                                      AESendPriority sendPriority, SInt32 timeOutInTicks)
{
    const AEEventClass eventClass = CodeAttribute(event, keyEventClassAttr);
    const AEEventID eventID = CodeAttribute(event, keyEventIDAttr);
    AEEventHandlerUPP handler = nullptr;
    SRefCon refcon = 0;
    if (AEGetEventHandler(eventClass, eventID, nullptr, nullptr, false) == noErr
        || AEGetEventHandler(eventClass, eventID, &handler, &refcon, true) != noErr || !handler)
        return SendOnMainThread(event, reply, sendMode, sendPriority, timeOutInTicks);
    CAEDesc unwanted;
    AppleEvent* answer = reply ? reply : static_cast<AEDesc*>(&unwanted);
    PrepareReply(answer);
    const StandardAdditions::StopCheckScope stopCheck([this] { return mAbort.load(); });
    return handler(event, answer, refcon);
}

OSErr ScriptModel::SendOnMainThread(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                                    AESendPriority sendPriority, SInt32 timeOutInTicks)
{
    MainThreadSend send{event, reply, sendMode, sendPriority, timeOutInTicks, noErr};
    QPointer<ScriptDocumentBase> sender = mDocument;
    bool performed = false;
    Foundation::PerformOnMainThread([&] {
        if (!gMainController)
            return;
        gSendingDocument = sender;
        try {
            gMainController->sendAppleEventOnMainThread(send);
        } catch (long status) {
            send.result = OSErr(status);
        } catch (...) {
            send.result = errOSASystemError;
        }
        gSendingDocument = nullptr;
        performed = true;
    }, true);
    return performed ? OSErr(send.result) : OSErr(errAEEventNotHandled);
}

OSErr ScriptModel::RunEventInDocument(ScriptDocumentBase* target, const AppleEvent* event, AppleEvent* reply)
{
    MainThreadEventRun run{event, target, false};
    std::shared_ptr<ScriptModel> targetModel;
    QPointer<ScriptDocumentBase> guarded = target;
    Foundation::PerformOnMainThread([&] {
        if (!gMainController || !guarded)
            return;
        gSendingDocument = guarded;
        try {
            gMainController->executeEventOnMainThread(run);
        } catch (...) {
            run.started = false;
        }
        targetModel = guarded ? guarded->sharedScriptModel() : nullptr;
    }, true);
    // The target's run goes on on its own script thread; its engine tells when it has ended.
    while (run.started && targetModel && targetModel->isBusy() && !mAbort)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    OSErr status = noErr;
    Foundation::PerformOnMainThread([&] {
        gSendingDocument = nullptr;
        if (!run.started || !targetModel) {
            status = userCanceledErr;
            return;
        }
        if (targetModel->isBusy()) {  // this run was stopped meanwhile
            status = userCanceledErr;
            return;
        }
        try {
            SOSAThreadLocker locker;
            if (targetModel->errorNumber() != noErr) {
                status = OSErr(targetModel->errorNumber());
                if (reply) {
                    PrepareReply(reply);
                    const SInt32 number = targetModel->errorNumber();
                    AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &number, sizeof number);
                    const CAEDesc& message = targetModel->errorMessage();
                    if (message.GetType() != typeNull)
                        AEPutParamDesc(reply, keyErrorString, &message);
                }
            } else if (targetModel->hasResult() && reply) {
                PrepareReply(reply);
                const CAEDesc value = targetModel->resultDesc();
                AEPutParamDesc(reply, keyDirectObject, &value);
            }
        } catch (long failure) {
            status = OSErr(failure);
        }
    }, true);
    return status;
}

// The script engine: compiling and running through the language's scripting component, the
// script thread, and the procedures the component calls while a script runs.

#include "ScriptDocument/ScriptModel.h"

#include "Application/MainController.h"
#include "ScriptDocument/ScriptDocumentBase.h"

#include "languages/COSALanguage.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"
#include "services/SelfAddressing.h"

#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/SendAppleEvent.h"

#include "AppKit/DocumentController.h"
#include "AppleEvents/AEHandlers.h"
#include "CarbonCore/FourCharCode.h"
#include "Foundation/MainThread.h"
#include "Foundation/SystemLog.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr long kRunMode = 0x10030;  // always interact, do not store the parent
constexpr OSAError kSilentStatus = -30005;
constexpr OSErr kDocumentNotStopped = -30002;

// Instances of each scripting component, reused for the life of the process. The pool is
// never destroyed: a script thread that ends while the program exits may still give its
// instance back.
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

// The engine whose run the calling thread executes.
thread_local ScriptModel* tThreadModel = nullptr;

ScriptThreadModel* LookUpThreadModel()
{
    return tThreadModel;
}

OSErr ActiveTrampoline(SRefCon refCon)
{
    return static_cast<ScriptModel*>(refCon)->ActiveProc();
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

// Reads one item of the instance's last error; false when the component has none.
bool ReadErrorItem(ComponentInstance instance, OSType selector, DescType type, CAEDesc& out)
{
    out.Free();
    return OSAScriptError(instance, selector, type, &out) == noErr && out.HasData();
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

// Runs `work` on the main thread and waits for it (a blocking queued call); the calling
// thread is never the main one. Work the main thread can no longer run (the application is
// ending) is dropped, and a failure inside it stays there.
void WaitOnMainThread(const std::function<void()>& work)
{
    Foundation::PerformOnMainThread(
        [&work] {
            try {
                work();
            } catch (...) {
                Foundation::SystemLog("ScriptModel: main-thread work failed");
            }
        },
        true);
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
    mCompiledScript.Free();
    mResult.Free();
    mPreviousResult.Free();
    if (ComponentInstance instance = mLanguageComponent.mComponent) {
        OSASetActiveProc(instance, nullptr, nullptr);
        OSASetSendProc(instance, nullptr, nullptr);
        OSASetResumeDispatchProc(instance, nullptr, nullptr);
        ReleaseScriptingComponent(mLanguage ? mLanguage->GetComponent() : nullptr, instance);
    }
}

void ScriptModel::InstallThreadModelLookup()
{
    SetScriptThreadModelLookup(&LookUpThreadModel);
}

ScriptModel* ScriptModel::CurrentThreadScriptModel()
{
    return tThreadModel;
}

void ScriptModel::SetLanguage(COSALanguage* language)
{
    if (!language || language == mLanguage)
        return;
    ComponentInstance instance = AcquireScriptingComponent(language->GetComponent());
    SOSAThreadLocker locker;
    const Component oldComponent = mLanguage ? mLanguage->GetComponent() : nullptr;
    ComponentInstance oldInstance = mLanguageComponent.mComponent;
    mLanguage = language;
    mLanguageComponent.mComponent = instance;
    mLanguageComponent.mOwnsComponent = false;
    mCompiledScript.SetComponent(instance);
    mPreviousResult.Free();
    mPreviousResult.Aquire(mResult);
    mResult.SetComponent(instance);
    InstallProcs();
    if (oldInstance) {
        OSASetActiveProc(oldInstance, nullptr, nullptr);
        OSASetSendProc(oldInstance, nullptr, nullptr);
        OSASetResumeDispatchProc(oldInstance, nullptr, nullptr);
        // The previous result still lives in the old instance; it goes back to the pool only
        // once nothing of this engine refers to it.
        if (mPreviousResult.GetComponent() != oldInstance)
            ReleaseScriptingComponent(oldComponent, oldInstance);
    }
}

void ScriptModel::InstallProcs()
{
    ComponentInstance instance = mLanguageComponent.mComponent;
    FailOSErr(OSASetActiveProc(instance, &ActiveTrampoline, this));
    FailOSErr(OSASetSendProc(instance, &SendTrampoline, this));
    FailOSErr(OSASetResumeDispatchProc(instance, &ResumeDispatchTrampoline, this));
}

void ScriptModel::ClearErrorInfo()
{
    mErrorNumber = 0;
    mErrorStart = mErrorEnd = 0;
    mErrorMessage.Free();
}

OSAError ScriptModel::Compile(const QString& source)
{
    SOSAThreadLocker locker;
    mAbort = false;
    if (!mLanguageComponent.mComponent) {
        ClearErrorInfo();
        mRuntimeError = false;
        mErrorNumber = errOSACantOpenComponent;
        return mErrorNumber;
    }
    const QByteArray utf8 = source.toUtf8();
    CAEDesc text;
    text.Set(typeUTF8Text, utf8.constData(), Size(utf8.size()));
    COSAID compiled(mLanguageComponent.mComponent);
    try {
        compiled.Compile(&text, kOSAModeNull);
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

CAEDesc ScriptModel::resultDesc(DescType desired) const
{
    SOSAThreadLocker locker;
    CAEDesc value;
    if (hasResult())
        mResult.Get(value, desired, kOSAModeNull);
    return value;
}

QString ScriptModel::resultText() const
{
    SOSAThreadLocker locker;
    QString text;
    if (hasResult())
        mResult.Display(text, kOSAModeNull);
    return text;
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
    ReadErrorRange();
    if (mErrorEnd < mErrorStart)
        mErrorEnd = mErrorStart;
}

void ScriptModel::ReadErrorRange()
{
    try {
        long start = 0, end = 0;
        mLanguageComponent.GetLastErrorRange(start, end);
        mErrorStart = start;
        mErrorEnd = end;
    } catch (...) {
    }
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
    ReadErrorRange();
}

void ScriptModel::Start(const AEDesc& event)
{
    mAbort = false;
    mRunEvent.Free();
    if (event.descriptorType != typeNull && event.dataHandle)
        FailOSErr(AEDuplicateDesc(&event, &mRunEvent));
    mBusy = true;
    std::shared_ptr<ScriptModel> self = shared_from_this();
    std::thread([self] { self->Run(); }).detach();
}

void ScriptModel::Run()
{
    const bool taken = AcquireOSALock();
    tThreadModel = this;
    COSAID result(mCompiledScript.GetComponent());
    try {
        ClearErrorInfo();
        if (mRunEvent.GetType() == typeNull || !mRunEvent.HasData())
            mCompiledScript.Execute(result, kRunMode);
        else
            mCompiledScript.ExecuteEvent(&mRunEvent, result, kRunMode);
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
    tThreadModel = nullptr;
    ReleaseOSALock(taken);

    // The end of the run reaches the document on the main thread; the engine stays alive
    // through `self` even when the document has gone meanwhile.
    std::shared_ptr<ScriptModel> self = shared_from_this();
    bool reached = false;
    WaitOnMainThread([self, &reached] {
        reached = true;
        self->mBusy = false;
        if (ScriptDocumentBase* document = self->mDocument)
            document->didStop();
    });
    if (!reached)
        mBusy = false;
}

void ScriptModel::Abort()
{
    mAbort = true;
    if (const long returnID = mPendingReturnID.load())
        QVX::AbortAppleEvent(returnID, userCanceledErr);
}

OSErr ScriptModel::ActiveProc()
{
    if (Foundation::IsMainThread())
        return noErr;
    // Lets the main thread and other script threads at the components for a moment.
    const long condition = SuspendOSALock();
    std::this_thread::yield();
    const OSErr answer = mAbort ? OSErr(userCanceledErr) : OSErr(noErr);
    ResumeOSALock(condition);
    return answer;
}

OSErr ScriptModel::SendProc(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                            AESendPriority sendPriority, SInt32 timeOutInTicks, AEIdleUPP,
                            AEFilterUPP)
{
    if (Foundation::IsMainThread()) {
        try {
            SProgressDialog scope;
            const OSErr status = OSErr(scope.SendEvent(event, reply, sendMode, sendPriority, timeOutInTicks));
            if (status == noErr)
                TrackSentEvent(event, reply);
            return status;
        } catch (long status) {
            return OSErr(status);
        } catch (...) {
            return OSErr(errOSASystemError);
        }
    }
    // Every wait below happens with the scripting lock handed over.
    const SOSALockHandOver handOver;
    if (mAbort)
        return userCanceledErr;
    try {
        mPendingReturnID = CAEDescReader(*event).GetReturnID();
        const OSErr status = DeliverEvent(event, reply, sendMode, sendPriority, timeOutInTicks);
        mPendingReturnID = 0;
        if (status == noErr)
            TrackSentEvent(event, reply);
        return status;
    } catch (long status) {
        mPendingReturnID = 0;
        return OSErr(status);
    } catch (const QVX::AbortThreadException&) {
        mPendingReturnID = 0;
        return userCanceledErr;
    } catch (...) {
        mPendingReturnID = 0;
        return OSErr(errOSASystemError);
    }
}

void ScriptModel::TrackSentEvent(const AppleEvent* event, const AppleEvent* reply)
{
    if (!reply || reply->descriptorType == typeNull || !reply->dataHandle)
        return;
    try {
        mClosures.TrackEvent(CodeAttribute(event, keyEventClassAttr), CodeAttribute(event, keyEventIDAttr),
                             *event, *reply);
    } catch (...) {
        // The command itself succeeded; a reply the tracker cannot read records nothing.
    }
}

OSErr ScriptModel::DeliverEvent(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                                AESendPriority sendPriority, SInt32 timeOutInTicks)
{
    CAEDesc address;
    FailOSErr(AEGetAttributeDesc(event, keyAddressAttr, typeWildCard, &address));
    if (!IsAddressedToSelf(address))
        return OSErr(QVX::SendAppleEvent(event, reply, sendMode, sendPriority, timeOutInTicks, nullptr, nullptr));

    const AEEventClass eventClass = CodeAttribute(event, keyEventClassAttr);
    const AEEventID eventID = CodeAttribute(event, keyEventIDAttr);
    if (eventClass == kCoreEventClass && eventID == kAEQuitApplication) {
        if (reply) {
            PrepareReply(reply);
            static const char kRefusal[] = "A running script is not permitted to quit Traceleaf";
            AEPutParamPtr(reply, keyErrorString, typeChar, kRefusal, Size(sizeof kRefusal - 1));
        }
        return errAEEventFailed;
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
            WaitOnMainThread([&] {
                target = ResolveScriptDocument(object);
                stopped = target && target->isStopped();
            });
            if (target) {
                if (!stopped)
                    return kDocumentNotStopped;
                return RunEventInDocument(target, event, reply);
            }
        }
        if (eventClass == kCoreEventClass)
            return SendOnMainThread(event, reply, sendMode, sendPriority, timeOutInTicks);
    }
    if (!HasHandlerFor(eventClass, eventID))
        return errAEEventNotHandled;
    return SendOnMainThread(event, reply, sendMode, sendPriority, timeOutInTicks);
}

OSErr ScriptModel::SendOnMainThread(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                                    AESendPriority sendPriority, SInt32 timeOutInTicks)
{
    MainThreadSend send{event, reply, sendMode, sendPriority, timeOutInTicks, noErr};
    QPointer<ScriptDocumentBase> sender = mDocument;
    bool performed = false;
    WaitOnMainThread([&] {
        if (!gMainController)
            return;
        gSendingDocument = sender;
        gMainController->sendAppleEventOnMainThread(send);
        gSendingDocument = nullptr;
        performed = true;
    });
    return performed ? OSErr(send.result) : OSErr(errAEEventNotHandled);
}

OSErr ScriptModel::RunEventInDocument(ScriptDocumentBase* target, const AppleEvent* event, AppleEvent* reply)
{
    MainThreadEventRun run{event, target, false};
    std::shared_ptr<ScriptModel> targetModel;
    QPointer<ScriptDocumentBase> guarded = target;
    WaitOnMainThread([&] {
        if (!gMainController || !guarded)
            return;
        gSendingDocument = guarded;
        gMainController->executeEventOnMainThread(run);
        targetModel = guarded ? guarded->sharedScriptModel() : nullptr;
    });
    // The target's run goes on on its own script thread; its engine tells when it has ended.
    while (run.started && targetModel && targetModel->isBusy() && !mAbort)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    OSErr status = noErr;
    WaitOnMainThread([&] {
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
                    if (message.GetType() != typeNull && message.HasData())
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
    });
    return status;
}

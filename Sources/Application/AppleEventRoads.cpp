// The roads by which an Apple event from another process is run by a script document: the
// generic road (the event's own handler in the script), subroutine calls, and the answer
// that leaves when the document's run ends. Also the program's documents as elements of its
// object model, and the look-ups of open script documents.
#include "Application/MainController.h"

#include "AppKit/Application.h"
#include "AppKit/Document.h"
#include "AppKit/DocumentController.h"
#include "AppKit/WindowController.h"
#include "AppleEvents/AEHandlers.h"
#include "Application/AppleEventHandlers.h"
#include "Application/RefusalWords.h"
#include "Application/Scripting/DocumentScripting.h"
#include "Application/Scripting/ObjectValuedProperties.h"
#include "Application/Scripting/ScriptingEvent.h"
#include "Application/Scripting/ScriptingValues.h"
#include "Application/Scripting/StyleScripting.h"
#include "Application/Scripting/TextScripting.h"
#include "Application/Scripting/WindowScripting.h"
#include "CarbonCore/FourCharCode.h"
#include "CocoaAdditions/QVXAppleEventManagerAdditions.h"
#include "Files/Files.h"
#include "Foundation/UserDefaults.h"
#include "MacToolboxLib/CAEDesc.h"
#include "Scripting/Scripting.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptModel.h"
#include "services/OSALock.h"
#include "services/SelfAddressing.h"

#include <QHash>
#include <QUrl>

#include <optional>
#include <set>
#include <unistd.h>

namespace {

constexpr OSErr kDocumentNotStopped = -30002;
constexpr OSErr kDocumentClosedDuringRun = userCanceledErr;

// An event waiting for the run of its document to end. The event and its reply belong to
// the Apple Event Manager until they are resumed; these are bitwise views of them.
struct SuspendedEvent {
    AppleEvent event;
    AppleEvent reply;
    QMetaObject::Connection documentGone;
};
std::set<SuspendedEvent*> sSuspended;

void PutErrorNumber(AppleEvent* reply, long status)
{
    if (!reply || reply->descriptorType == typeNull)
        return;
    const SInt32 number = SInt32(status);
    AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &number, sizeof number);
}

// Sends the suspended event's reply and forgets it. Called once per suspended event.
void Resume(SuspendedEvent* suspended)
{
    sSuspended.erase(suspended);
    QObject::disconnect(suspended->documentGone);
    RefusalWords::Complete(&suspended->reply, noErr);
    AEResumeTheCurrentEvent(&suspended->event, &suspended->reply, kAENoDispatch, nullptr);
    delete suspended;
}

void ResumeWithError(SuspendedEvent* suspended, long status)
{
    PutErrorNumber(&suspended->reply, status);
    Resume(suspended);
}

bool ReadOptional(OSErr (*read)(const AppleEvent*, AEKeyword, DescType, AEDesc*),
                  const AppleEvent* event, AEKeyword keyword, CAEDesc& out)
{
    out.Free();
    const OSErr err = read(event, keyword, typeWildCard, &out);
    if (err == errAEDescNotFound)
        return false;
    FailOSErr(err);
    return true;
}

bool ReadAttribute(const AppleEvent* event, AEKeyword keyword, CAEDesc& out)
{
    return ReadOptional(AEGetAttributeDesc, event, keyword, out);
}

bool ReadParameter(const AppleEvent* event, AEKeyword keyword, CAEDesc& out)
{
    return ReadOptional(AEGetParamDesc, event, keyword, out);
}

DescType ReadTypeAttribute(const AppleEvent* event, AEKeyword keyword)
{
    DescType value = 0, actual = 0;
    Size size = 0;
    FailOSErr(AEGetAttributePtr(event, keyword, typeType, &actual, &value, sizeof value, &size));
    return value;
}

// Whether the event came from this very process: events a script of the program sends to
// the program reach documents through the main-thread service, never through a suspension.
bool IsFromThisProcess(const AppleEvent* event)
{
    CAEDesc sender;
    if (ReadAttribute(event, keyOriginalAddressAttr, sender) && sender.GetType() == typeKernelProcessID) {
        SInt32 pid = 0;
        sender.GetData(&pid, sizeof pid);
        return pid == SInt32(::getpid());
    }
    // Dispatched in-process without transport: judge by the address.
    CAEDesc address;
    ReadAttribute(event, keyAddressAttr, address);
    return IsAddressedToSelf(address);
}

// The one script document the target names; -1708 for anything else.
ScriptDocumentBase* EvaluateTarget(const CAEDesc& target, bool hasTarget, bool mayUseFrontDocument)
{
    QList<QObject*> objects;
    if (hasTarget) {
        const OSErr err = Scripting::ObjectsByEvaluatingSpecifier(target, objects);
        if (err != noErr)
            throw long(errAEEventNotHandled);
    }
    if (objects.isEmpty()) {
        if (!mayUseFrontDocument
            || !Foundation::UserDefaults::standardUserDefaults().boolForKey(
                QStringLiteral("PrefSendUnhandledEventsToDocument")))
            throw long(errAEEventNotHandled);
        ScriptDocumentBase* front = ScriptDocumentBase::currentDocument();
        if (!front)
            throw long(errAEEventNotHandled);
        return front;
    }
    auto* document = objects.size() == 1 ? qobject_cast<ScriptDocumentBase*>(objects.first()) : nullptr;
    if (!document)
        throw long(errAEEventNotHandled);
    return document;
}

// Script documents, front to back by their windows, then those without a window shown.
QList<QObject*> OrderedScriptDocuments()
{
    QList<QObject*> documents;
    auto add = [&documents](QObject* object) {
        if (auto* document = qobject_cast<ScriptDocumentBase*>(object)) {
            if (!documents.contains(document))
                documents.append(document);
        }
    };
    if (AppKit::Application* app = AppKit::App()) {
        // Only windows with a controller can show a document; ordering just those spares
        // walking every widget of the program on each look-up.
        for (QWidget* window : app->orderedAmong(AppKit::WindowController::controlledWindows())) {
            if (AppKit::WindowController* controller = AppKit::WindowController::forWindow(window))
                add(controller->document());
        }
    }
    if (AppKit::DocumentController* controller = AppKit::DocumentController::sharedIfMade()) {
        for (AppKit::Document* document : controller->documents())
            add(document);
    }
    return documents;
}

// A document's unique ID is its window's: the window of its first window controller. A document
// whose window is not made has one of the same series, which no window has.
SInt32 DocumentUniqueID(QObject* object)
{
    auto* document = static_cast<AppKit::Document*>(object);
    const QList<AppKit::WindowController*>& controllers = document->windowControllers();
    if (!controllers.isEmpty() && controllers.first()->isWindowLoaded())
        return WindowScripting::WindowUniqueID(controllers.first()->window());
    return WindowScripting::UniqueID(document);
}

}  // namespace

void InstallScriptDocumentElements()
{
    Scripting::SetApplicationElementProvider(
        QStringLiteral("orderedDocuments"),
        {OrderedScriptDocuments,
         [](QObject* object) { return static_cast<ScriptDocumentBase*>(object)->displayName(); },
         DocumentUniqueID, nullptr,
         [](QObject* object, DescType property, AEDesc* value) {
             return DocumentScripting::DocumentPropertyValue(static_cast<ScriptDocumentBase*>(object), property, value);
         }});
}

void MakeDocumentSpecifier(ScriptDocumentBase* document, AEDesc* result)
{
    Scripting::MakeUniqueIDSpecifier(FOUR_CHAR_CODE("docu"), DocumentUniqueID(document), result);
}

// One road for both kinds of event: the subroutine road takes its target from 'parg' or the
// subject, never falls back to the front document and leaves the handler test to the run.
static void RunEventInDocument(MainController* controller, const AppleEvent* event, AppleEvent* reply,
                               bool subroutine)
{
    long status = noErr;
    try {
        CAEDesc target;
        bool hasTarget = false;
        if (subroutine) {
            // With positional parameters the direct parameter names the document; a call
            // without one (the usual form, whose direct parameter would be the handler's
            // own) is named by its subject, as a call without positional parameters is.
            CAEDesc positional;
            if (ReadParameter(event, FOUR_CHAR_CODE("parg"), positional))
                hasTarget = ReadParameter(event, keyDirectObject, target);
            if (!hasTarget)
                hasTarget = ReadAttribute(event, keySubjectAttr, target) && target.GetType() != typeNull;
            if (!hasTarget)
                throw long(errAEEventNotHandled);
        } else {
            hasTarget = ReadAttribute(event, keySubjectAttr, target) && target.GetType() != typeNull;
            if (!hasTarget)
                hasTarget = ReadParameter(event, keyDirectObject, target) && target.GetType() == typeObjectSpecifier;
        }
        ScriptDocumentBase* document = EvaluateTarget(target, hasTarget, !subroutine);
        if (document->state() != kStateStopped)
            throw long(kDocumentNotStopped);
        if (!document->ensureCompiled(true, false)) {
            ScriptingValues::PutError(reply, ScriptingValues::kScriptDoesNotCompile,
                                      ScriptingValues::DoesNotCompileText(document->displayName()));
            throw long(ScriptingValues::kScriptDoesNotCompile);
        }
        if (!subroutine) {
            const AEEventClass eventClass = ReadTypeAttribute(event, keyEventClassAttr);
            const AEEventID eventID = ReadTypeAttribute(event, keyEventIDAttr);
            if (!document->hasHandlerWithSuiteID(eventClass, eventID))
                throw long(errAEEventNotHandled);
        }
        if (IsFromThisProcess(event))
            throw long(errAEEventNotHandled);
        // A default target that is not running: the requester hears why when the user cannot
        // be asked (no interaction allowed, or the question is up for another run already).
        QString refusal;
        if (long refused = noErr; !document->runControl().mayStartRequestedRun(QVX::CurrentAppleEventAllowsUI(), refused, refusal)) {
            if (!refusal.isEmpty())
                ScriptingValues::PutError(reply, OSErr(refused), refusal);
            throw refused;
        }

        FailOSErr(AESuspendTheCurrentEvent(event));
        auto* suspended = new SuspendedEvent{*event, *reply, {}};
        sSuspended.insert(suspended);
        try {
            CAEDesc copy;
            copy.Copy(event);
            // A document that closes before its run ends still answers the event.
            suspended->documentGone = QObject::connect(document, &QObject::destroyed, controller, [suspended] {
                if (sSuspended.count(suspended))
                    ResumeWithError(suspended, kDocumentClosedDuringRun);
            });
            document->runControl().setDidStopDelegate(controller, suspended);
            document->doExecuteEvent(copy, false, false, false);
            // While the user is asked whether to launch the default target, the run may still
            // start: its end, or the question's, answers the event.
            if (document->state() == kStateStopped && !document->runControl().isAskingToLaunchTarget()
                && sSuspended.count(suspended)) {
                // The run did not start: nothing will call back.
                document->runControl().setDidStopDelegate(nullptr, nullptr);
                ResumeWithError(suspended, -10000);
            }
        } catch (long error) {
            document->runControl().setDidStopDelegate(nullptr, nullptr);
            ResumeWithError(suspended, error);
        } catch (...) {
            document->runControl().setDidStopDelegate(nullptr, nullptr);
            ResumeWithError(suspended, -10000);
        }
        return;
    } catch (long error) {
        status = error;
    } catch (...) {
        status = -10000;
    }
    PutErrorNumber(reply, status);
}

void MainController::handleGenericEvent(const AppleEvent* event, AppleEvent* reply)
{
    RunEventInDocument(this, event, reply, false);
}

void MainController::handleSubroutineCallEvent(const AppleEvent* event, AppleEvent* reply)
{
    RunEventInDocument(this, event, reply, true);
}

OSErr MainController::dispatchScriptingEvent(const AppleEvent* event, AppleEvent* reply)
{
    return dispatchScriptingEvent(ScriptingValues::ScriptingEvent(event), reply);
}

OSErr MainController::dispatchScriptingEvent(const ScriptingValues::ScriptingEvent& event, AppleEvent* reply)
{
    // "name of script language of document 1": the language itself is asked.
    CAEDesc resolved;
    std::optional<ScriptingValues::ScriptingEvent> resolvedEvent;
    try {
        if (ObjectValuedProperties::ResolveContainers(event, resolved, [this](const AppleEvent* get, AppleEvent* answer) {
                return dispatchScriptingEvent(get, answer);
            }))
            resolvedEvent.emplace(&resolved, event.eventClass(), event.eventID());
    } catch (long status) {
        ScriptingValues::PutError(reply, OSErr(status), {});
        return OSErr(status);
    }
    const ScriptingValues::ScriptingEvent& resolvedRequest = resolvedEvent ? *resolvedEvent : event;
    // "set text of document 1 to text of document 2": the data's value is set.
    CAEDesc withData;
    std::optional<ScriptingValues::ScriptingEvent> dataEvent;
    try {
        if (ObjectValuedProperties::ResolveSetData(resolvedRequest, withData,
                [this](const AppleEvent* get, AppleEvent* answer) { return dispatchScriptingEvent(get, answer); }))
            dataEvent.emplace(&withData, resolvedRequest.eventClass(), resolvedRequest.eventID());
    } catch (long status) {
        ScriptingValues::PutError(reply, OSErr(status), {});
        return OSErr(status);
    }
    const ScriptingValues::ScriptingEvent& request = dataEvent ? *dataEvent : resolvedRequest;
    // Windows and source text first: their specifiers are never a document's.
    const OSErr window = WindowScripting::DispatchWindowEvent(request, reply);
    if (window != errAEEventNotHandled)
        return window;
    const OSErr text = TextScripting::DispatchTextEvent(request, reply);
    if (text != errAEEventNotHandled)
        return text;
    const OSErr style = StyleScripting::DispatchStyleEvent(request, reply);
    if (style != errAEEventNotHandled)
        return style;
    const OSErr document = DocumentScripting::DispatchDocumentEvent(request, reply);
    if (document != errAEEventNotHandled)
        return document;
    // "class of (last result of document 1)": no handler takes a plain value's class or count.
    try {
        if (ObjectValuedProperties::AnswerOfPlainValue(request, reply, [this](const AppleEvent* get, AppleEvent* answer) {
                return dispatchScriptingEvent(get, answer);
            }))
            return noErr;
    } catch (const ScriptingValues::CommandError& error) {
        ScriptingValues::PutError(reply, error.number, error.text);
        return error.number;
    }
    return Scripting::DispatchRawAppleEvent(request.event(), reply);
}

void MainController::documentDidStop(ScriptDocumentBase* document, void* context)
{
    auto* suspended = static_cast<SuspendedEvent*>(context);
    if (suspended && !sSuspended.count(suspended))
        return;  // already answered
    AppleEvent currentReply{typeNull, nullptr};
    AppleEvent* reply = &currentReply;
    if (suspended)
        reply = &suspended->reply;
    else
        AEGetTheCurrentReply(&currentReply);
    try {
        if (document && reply->descriptorType != typeNull) {
            ScriptModel* model = document->scriptModel();
            SOSAThreadLocker locker;
            if (model && model->errorNumber() != 0) {
                PutErrorNumber(reply, model->errorNumber());
                const CAEDesc& message = model->errorMessage();
                // The script's own words, "" included; without a message the caller words it.
                if (message.GetType() != typeNull)
                    AEPutParamDesc(reply, keyErrorString, &message);
            } else if (model && model->hasResult()) {
                const CAEDesc result = model->resultDesc(typeWildCard);
                FailOSErr(AEPutParamDesc(reply, keyDirectObject, &result));
            }
        }
    } catch (long error) {
        PutErrorNumber(reply, error);
    } catch (...) {
        PutErrorNumber(reply, -10000);
    }
    if (suspended)
        Resume(suspended);
}

void MainController::documentDidNotStart(ScriptDocumentBase*, void* context, long status)
{
    auto* suspended = static_cast<SuspendedEvent*>(context);
    if (suspended && sSuspended.count(suspended))
        ResumeWithError(suspended, status);
}

ScriptDocumentBase* MainController::findOpenScriptWithDebugID(const QString& debugID) const
{
    const std::vector<QWidget*> windows = AppKit::App() ? AppKit::App()->orderedWindows() : std::vector<QWidget*>{};
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        AppKit::WindowController* controller = AppKit::WindowController::forWindow(*it);
        auto* document = controller ? qobject_cast<ScriptDocumentBase*>(controller->document()) : nullptr;
        if (document && document->debugID() == debugID)
            return document;
    }
    return nullptr;
}

ScriptDocumentBase* MainController::findOpenScriptWithSpec(const FSRef& spec) const
{
    const std::vector<QWidget*> windows = AppKit::App() ? AppKit::App()->orderedWindows() : std::vector<QWidget*>{};
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        AppKit::WindowController* controller = AppKit::WindowController::forWindow(*it);
        ScriptDocumentBase* document = controller ? qobject_cast<ScriptDocumentBase*>(controller->document()) : nullptr;
        // Only editable script documents of exactly that class, and only saved ones.
        if (!document || document->metaObject() != &ScriptDocument::staticMetaObject || document->fileName().isEmpty())
            continue;
        FSRef ref;
        const QByteArray path = QUrl::fromLocalFile(document->fileName()).toLocalFile().toUtf8();
        if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.constData()), &ref, nullptr) != noErr)
            continue;
        if (FSCompareFSRefs(&ref, &spec) == noErr)
            return document;
    }
    return nullptr;
}

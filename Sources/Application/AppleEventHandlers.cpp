#include "Application/AppleEventHandlers.h"

#include "Application/MainController.h"
#include "Application/RefusalWords.h"
#include "AppKit/Alert.h"
#include "AppKit/RequiredEvents.h"
#include "Application/Scripting/ScriptingEvent.h"
#include "Application/Scripting/ScriptingValues.h"
#include "Application/Scripting/StyleScripting.h"
#include "Application/Scripting/WindowScripting.h"
#include "Application/URLEvents.h"
#include "MacToolboxLib/CAEDesc.h"
#include "Scripting/Scripting.h"

#include <QFileInfo>

#include <cstdint>

namespace {

// The platform's handlers of the three wrapped events, kept when the wrappers go in.
struct SavedHandler {
    AEEventHandlerUPP handler = nullptr;
    SRefCon refcon = nullptr;
};
SavedHandler sOpenApplication;
SavedHandler sReopenApplication;
SavedHandler sOpenDocuments;
SavedHandler sQuitApplication;

OSErr CutToShort(long status)
{
    return OSErr(std::int16_t(std::uint16_t(std::uint32_t(status) & 0xFFFF)));
}

MainController* Controller(SRefCon refcon)
{
    return refcon ? static_cast<MainController*>(refcon) : gMainController;
}

// The attribute, or an empty descriptor when the event has none; other failures are thrown.
bool ReadOptionalAttribute(const AppleEvent* event, AEKeyword keyword, CAEDesc& out)
{
    out.Free();
    const OSErr err = AEGetAttributeDesc(event, keyword, typeWildCard, &out);
    if (err == errAEDescNotFound)
        return false;
    FailOSErr(err);
    return true;
}

DescType ReadTypeAttribute(const AppleEvent* event, AEKeyword keyword)
{
    DescType value = 0;
    DescType actual = 0;
    Size size = 0;
    FailOSErr(AEGetAttributePtr(event, keyword, typeType, &actual, &value, sizeof value, &size));
    return value;
}

// The generic road, answered through the reply; the status is what the reply then says.
OSErr RunInScriptDocument(SRefCon refcon, const AppleEvent* event, AppleEvent* reply)
{
    Controller(refcon)->handleGenericEvent(event, reply);
    return ReplyErrorNumber(reply);
}

OSErr WrappedHandler(const SavedHandler& saved, bool directParameterNames,
                     const AppleEvent* event, AppleEvent* reply, SRefCon refcon)
{
    return CatchHandlerStatus([&]() -> OSErr {
        CAEDesc target;
        ReadOptionalAttribute(event, keySubjectAttr, target);
        if (directParameterNames) {
            CAEDesc direct;
            if (ReadOptionalParameter(event, keyDirectObject, direct))
                target.Aquire(direct);
        }
        if (target.HasData() && target.GetType() != typeNull)
            return RunInScriptDocument(refcon, event, reply);
        if (!saved.handler)
            return errAEEventNotHandled;
        return saved.handler(event, reply, saved.refcon);
    });
}

bool HasHandler(AEEventClass eventClass, AEEventID eventID)
{
    OSErr err = AEGetEventHandler(eventClass, eventID, nullptr, nullptr, true);
    if (err == errAEHandlerNotFound)
        err = AEGetEventHandler(eventClass, eventID, nullptr, nullptr, false);
    return err == noErr;
}

// Whether the event is a request a sender made (another process, or a thread of this one):
// the manager marks the events it delivers with their source. The program's own start
// dispatches its request itself and is not one.
bool IsSentRequest(const AppleEvent* event)
{
    SInt16 source = 0;
    DescType actual = 0;
    Size size = 0;
    return AEGetAttributePtr(event, keyEventSourceAttr, typeSInt16, &actual, &source, sizeof source, &size) == noErr
        && (source == kAESameProcess || source == kAELocalProcess);
}

// A request whose handler met a question the user could not be asked while the sender
// waited is refused with that question, whatever the handler made of the missing answer.
OSErr RefuseForQuestion(AppleEvent* reply, OSErr status, const QString& question)
{
    if (question.isEmpty() || status == errAEEventNotHandled || !reply || reply->descriptorType != typeAppleEvent)
        return status;
    ScriptingValues::PutError(reply, errAENoUserInteraction,
                              QStringLiteral("The request needs an answer from the user to “%1”, "
                                             "who cannot be asked while the request waits for its reply.")
                                  .arg(question));
    return errAENoUserInteraction;
}

// Every handler the program installs answers through this. While it runs for a request, what
// it tells the user is shown only after the reply has left and nothing it asks holds the
// sender (Alert::RequestScope); a refusal leaves with its words.
template <AEEventHandlerProcPtr Handler>
OSErr Worded(const AppleEvent* event, AppleEvent* reply, SRefCon refcon)
{
    if (!IsSentRequest(event))
        return RefusalWords::Complete(reply, Handler(event, reply, refcon));
    AppKit::Alert::RequestScope request(SenderWaitsForReply(event, reply));
    const OSErr status = RefuseForQuestion(reply, Handler(event, reply, refcon), request.refusedQuestion());
    return RefusalWords::Complete(reply, status);
}

// The platform's quit: what it asks about unsaved documents goes through the same wrapper as
// every other request, so that a sender waiting for the reply is never held by the question.
OSErr HandleQuitApplicationEvent(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    if (!sQuitApplication.handler)
        return errAEEventNotHandled;
    return sQuitApplication.handler(event, reply, sQuitApplication.refcon);
}

void Wrap(AEEventID eventID, AEEventHandlerUPP wrapper, SavedHandler& saved, MainController* controller)
{
    AEEventHandlerUPP current = nullptr;
    SRefCon currentRefcon = nullptr;
    if (AEGetEventHandler(kCoreEventClass, eventID, &current, &currentRefcon, false) == noErr) {
        if (current == wrapper)
            return;
        saved = {current, currentRefcon};
    }
    AEInstallEventHandler(kCoreEventClass, eventID, wrapper, controller, false);
}

}  // namespace

// Whether someone reads the reply: a sender that asked for one. The open request of the
// program's own start and one handed on by a second start ask for none; a file missing there
// is for the user to hear, as the open tells it.
bool SenderWaitsForReply(const AppleEvent* event, const AppleEvent* reply)
{
    if (!reply || reply->descriptorType == typeNull)
        return false;
    Boolean requested = false;
    DescType actual = 0;
    Size size = 0;
    return AEGetAttributePtr(event, keyReplyRequestedAttr, typeBoolean, &actual, &requested, sizeof requested, &size) == noErr
        && requested;
}

bool ReadOptionalParameter(const AppleEvent* event, AEKeyword keyword, CAEDesc& out)
{
    out.Free();
    const OSErr err = AEGetParamDesc(event, keyword, typeWildCard, &out);
    if (err == errAEDescNotFound)
        return false;
    FailOSErr(err);
    return true;
}

OSErr CatchHandlerStatus(const std::function<OSErr()>& body)
{
    try {
        return body();
    } catch (long status) {
        return CutToShort(status);
    } catch (...) {
        return -10000;
    }
}

OSErr ReplyErrorNumber(const AppleEvent* reply)
{
    if (!reply || reply->descriptorType == typeNull || !reply->dataHandle)
        return noErr;
    SInt32 number = 0;
    DescType actual = 0;
    Size size = 0;
    if (AEGetParamPtr(reply, keyErrorNumber, typeSInt32, &actual, &number, sizeof number, &size) != noErr)
        return noErr;
    return CutToShort(number);
}

OSErr IgnoreAppleEvent(const AppleEvent*, AppleEvent*, SRefCon)
{
    return noErr;
}

OSErr HandleOpenApplicationEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon)
{
    return WrappedHandler(sOpenApplication, true, event, reply, refcon);
}

OSErr HandleReopenApplicationEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon)
{
    return WrappedHandler(sReopenApplication, true, event, reply, refcon);
}

OSErr HandleOpenDocumentsEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon)
{
    // The direct parameter holds the documents to open; only a subject names a script.
    CAEDesc subject;
    const bool toScript = CatchHandlerStatus([&] {
        ReadOptionalAttribute(event, keySubjectAttr, subject);
        return noErr;
    }) == noErr && subject.HasData() && subject.GetType() != typeNull;
    if (toScript || !SenderWaitsForReply(event, reply))
        return WrappedHandler(sOpenDocuments, false, event, reply, refcon);
    // A sender waits for the answer: a file that is not there is its error at once, never an
    // alert that holds the reply until someone presses OK. The files that are there open.
    const QStringList paths = AppKit::PathsOfOpenDocumentsEvent(*event);
    QStringList present;
    QString missing;
    for (const QString& path : paths) {
        if (QFileInfo::exists(path))
            present.append(path);
        else if (missing.isEmpty())
            missing = path;
    }
    if (missing.isEmpty())
        return WrappedHandler(sOpenDocuments, false, event, reply, refcon);
    if (!present.isEmpty()) {
        CAEDesc opening;
        if (AppKit::MakeOpenDocumentsEvent(present, &opening) == noErr)
            WrappedHandler(sOpenDocuments, false, &opening, reply, refcon);
    }
    ScriptingValues::PutError(reply, fnfErr, QStringLiteral("File “%1” wasn’t found.").arg(missing));
    return fnfErr;
}

OSErr HandleAnyEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon)
{
    return CatchHandlerStatus([&]() -> OSErr {
        const AEEventClass eventClass = ReadTypeAttribute(event, keyEventClassAttr);
        const AEEventID eventID = ReadTypeAttribute(event, keyEventIDAttr);
        // Events another handler serves, system-wide or the program's own, are left to it.
        if (HasHandler(eventClass, eventID) || HasHandler(eventClass, typeWildCard))
            return errAEEventNotHandled;
        const OSErr scripting =
            Controller(refcon)->dispatchScriptingEvent(ScriptingValues::ScriptingEvent(event, eventClass, eventID), reply);
        if (scripting != errAEEventNotHandled)
            return scripting;
        if (eventClass == FOUR_CHAR_CODE("ascr"))
            return errAEEventNotHandled;
        if (eventClass == kCoreEventClass
            && (eventID == FOUR_CHAR_CODE("reca") || eventID == FOUR_CHAR_CODE("recc") || eventID == FOUR_CHAR_CODE("obit") || eventID == FOUR_CHAR_CODE("pref")))
            return errAEEventNotHandled;
        return RunInScriptDocument(refcon, event, reply);
    });
}

void WrapStandardEventHandlers(MainController* controller)
{
    Wrap(kAEOpenApplication, Worded<HandleOpenApplicationEvent>, sOpenApplication, controller);
    Wrap(kAEReopenApplication, Worded<HandleReopenApplicationEvent>, sReopenApplication, controller);
    Wrap(kAEOpenDocuments, Worded<HandleOpenDocumentsEvent>, sOpenDocuments, controller);
    Wrap(kAEQuitApplication, Worded<HandleQuitApplicationEvent>, sQuitApplication, controller);
}

OSErr InstallAppleEventHandlers(MainController* controller)
{
    // The object model that names the program's objects; without a readable definition
    // nothing resolves and every specifier is declined. The definition is read when the first
    // event asks about the program's objects, not at every launch.
    Scripting::SuiteRegistry::shared().loadMainBundleDefinitionWhenFirstAsked([](const QString& error) {
        qWarning("Traceleaf: scripting definition not loaded: %s", qPrintable(error));
    });
    Scripting::InstallObjectModel();
    InstallScriptDocumentElements();
    WindowScripting::InstallWindowElements();
    StyleScripting::InstallStyleAndLanguageElements();

    struct Row {
        AEEventClass eventClass;
        AEEventID eventID;
        AEEventHandlerUPP handler;
    };
    const Row rows[] = {
        {FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("recd"), Worded<HandleRecordedTextEvent>},
        {FOUR_CHAR_CODE("GURL"), FOUR_CHAR_CODE("GURL"), Worded<HandleGetURLEvent>},
        {FOUR_CHAR_CODE("ears"), FOUR_CHAR_CODE("ffdr"), Worded<HandlePathToEvent>},
        {FOUR_CHAR_CODE("syso"), FOUR_CHAR_CODE("rpth"), Worded<HandlePathToResourceEvent>},
        {FOUR_CHAR_CODE("syso"), FOUR_CHAR_CODE("locS"), Worded<HandleLocalizedStringEvent>},
        {FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("cmnt"), Worded<IgnoreAppleEvent>},  // a log comment: the event log shows it
        {FOUR_CHAR_CODE("ToyS"), FOUR_CHAR_CODE("log1"), Worded<IgnoreAppleEvent>},
        {FOUR_CHAR_CODE("ToyS"), FOUR_CHAR_CODE("log0"), Worded<IgnoreAppleEvent>},
        {FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("DBUG"), Worded<HandleDebugScriptEvent>},
        {FOUR_CHAR_CODE("edit"), FOUR_CHAR_CODE("edit"), Worded<HandleEditObjectScriptEvent>},
        {FOUR_CHAR_CODE("edit"), FOUR_CHAR_CODE("EDIT"), Worded<HandleEditScriptDataEvent>},
        {typeWildCard, typeWildCard, Worded<HandleAnyEvent>},
        {FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("psbr"), Worded<HandleSubroutineCallEvent>},
    };
    for (const Row& row : rows) {
        const OSErr err = AEInstallEventHandler(row.eventClass, row.eventID, row.handler, controller, false);
        if (err != noErr)
            return err;
    }
    return noErr;
}

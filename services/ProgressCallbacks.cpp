// The progress scope's procedures for a scripting component: the active procedure the
// component calls while it works, the send procedure it calls for every Apple event, and the
// idle procedure of the waits for a reply.
//
// On the main thread they keep the panel alive and its button working, hand the scripting
// lock over for the whole of each call (so background threads can use the components while
// the main thread pumps the panel or waits for a reply), enforce the scope's time limit and
// limits, and show which dictionary is being fetched. The program's own commands that wait (a
// delay, a shell command) run in this process under the scope's stop check: the main loop goes
// on turning while they wait, and the panel's Stop ends them. On any other thread they go to the
// procedures of the script running on that thread; a thread that runs no script gets the
// plain behaviour of a component without procedures.

#include "services/SProgressDialog.h"
#include "services/ProgressController.h"

#include "services/OSALock.h"
#include "services/ScriptThreadModel.h"
#include "services/SValueChanger.h"
#include "services/SelfAddressing.h"

#include "components/AppleScript/additions/StandardAdditions.h"

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/MessageTemplates.h"

#include "AppleEvents/AEAddress.h"
#include "CarbonCore/FourCharCode.h"
#include "Foundation/MainThread.h"
#include "Foundation/SystemLog.h"

#include <QCoreApplication>

#include <algorithm>
#include <initializer_list>
#include <optional>

namespace {

constexpr AEEventClass kAppleScriptClass = FOUR_CHAR_CODE("ascr");
constexpr AEEventID kSubroutineCall = FOUR_CHAR_CODE("psbr");
constexpr AEEventID kGetTerminology = FOUR_CHAR_CODE("gdte");
constexpr AEEventID kGetSystemTerminology = FOUR_CHAR_CODE("gdut");

struct SafeEventClass {
    AEEventClass eventClass;
    std::initializer_list<AEEventID> eventIDs;
};

// Side-effect-free events by class. Every 'ascr' event is safe except a subroutine call.
const SafeEventClass kSafeEvents[] = {
    {FOUR_CHAR_CODE("core"), {FOUR_CHAR_CODE("doex"), FOUR_CHAR_CODE("getd"), FOUR_CHAR_CODE("cnte")}},
    {FOUR_CHAR_CODE("syso"),
     {FOUR_CHAR_CODE("ntoc"), FOUR_CHAR_CODE("cton"), FOUR_CHAR_CODE("nfo4"), FOUR_CHAR_CODE("cpls"),
      FOUR_CHAR_CODE("rand"), FOUR_CHAR_CODE("rond"), FOUR_CHAR_CODE("offs")}},
    {FOUR_CHAR_CODE("ears"), {FOUR_CHAR_CODE("lfdr"), FOUR_CHAR_CODE("lvol"), FOUR_CHAR_CODE("ffdr")}},
    {FOUR_CHAR_CODE("misc"), {FOUR_CHAR_CODE("curd")}},
    {FOUR_CHAR_CODE("fbcs"), {FOUR_CHAR_CODE("summ")}},
    {FOUR_CHAR_CODE("fndr"), {FOUR_CHAR_CODE("gstl")}},
    {FOUR_CHAR_CODE("rdwr"), {FOUR_CHAR_CODE("geof")}},
    {FOUR_CHAR_CODE("ScTl"), {FOUR_CHAR_CODE("ToHT"), FOUR_CHAR_CODE("ToXM"), FOUR_CHAR_CODE("ToAE")}},
    {FOUR_CHAR_CODE("Jons"), {FOUR_CHAR_CODE("gClp"), FOUR_CHAR_CODE("iClp")}},
};

// Whether the address names a process that runs now (this process included).
bool IsLiveTarget(const AEDesc& address)
{
    AEResolvedTarget target;
    return AEResolveAddress(&address, &target) == noErr && (target.isSelf || target.pid > 0);
}

DescType ReadCodeAttribute(const AppleEvent* event, AEKeyword keyword)
{
    DescType code = 0;
    FailOSErr(AEGetAttributePtr(event, keyword, typeType, nullptr, &code, sizeof code, nullptr));
    return code;
}

// The dictionary fetch, with a nested scope that says whose dictionary is being fetched:
// the send's status, or nothing when the target cannot be shown as a file (or the nested
// scope cannot be made), in which case the caller sends the plain way.
std::optional<OSErr> SendDictionaryFetch(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                                         AESendPriority priority, SInt32 timeout, const CAEDesc& address)
{
    std::optional<SProgressDialog> nested;
    try {
        CFileSpec application;
        address.GetFileSpec(&application);
        nested.emplace();
        nested->SetMessage2(ReplaceParams(u"Getting dictionary for ^0...", application.GetDisplayName()));
    } catch (...) {
        return std::nullopt;
    }
    long status;
    if (IsAddressedToSelf(address)) {
        nested->Run();
        status = AESendMessage(event, reply, sendMode, timeout);
    } else {
        const ProgressController::ModalEvents modal;
        status = QVX::SendAppleEvent(event, reply, sendMode, priority, timeout,
                                     &SProgressDialog::SendIdleProc, &*nested);
    }
    return OSErr(status);
}

// Between the checks of a command that waits in this process on the main thread (a delay, a
// shell command): the main loop turns, so that requests from other processes are answered and
// the windows repaint; the user's input waits until the panel is up (its modality then keeps
// it from the windows). The panel comes up after its delay, and its Stop ends the wait.
bool WaitStopped(SProgressDialog& scope)
{
    {
        const ProgressController::ModalEvents modal;
        QCoreApplication::processEvents(scope.IsVisible() ? QEventLoop::AllEvents
                                                          : QEventLoop::ExcludeUserInputEvents);
    }
    return !SProgressDialog::SendIdleProc(&scope);
}

}  // namespace

bool IsSafeEvent(AEEventClass eventClass, AEEventID eventID)
{
    if (eventClass == kAppleScriptClass)
        return eventID != kSubroutineCall;
    for (const SafeEventClass& safe : kSafeEvents)
        if (safe.eventClass == eventClass)
            return std::find(safe.eventIDs.begin(), safe.eventIDs.end(), eventID) != safe.eventIDs.end();
    return false;
}

OSErr SProgressDialog::OSAActiveCallback(SRefCon refCon)
{
    auto* scope = static_cast<SProgressDialog*>(refCon);
    if (scope->DeadlinePassed())
        return errAETimeout;
    if (!Foundation::IsMainThread()) {
        Foundation::SystemLog("SProgressDialog::OSAActiveCallback: forwarding to thread...");
        // A thread that runs no script has nobody to ask: it goes on.
        ScriptThreadModel* model = GetScriptThreadModel();
        return model ? model->ActiveProc() : OSErr(noErr);
    }
    if (scope->GetLimits() & kProgressLimitQuiet)
        return noErr;

    SOSALockHandOver handOver;
    if (scope->IsInterrupted())
        return userCanceledErr;
    if (!scope->IsVisible())
        return noErr;
    scope->Run();
    return scope->IsInterrupted() ? OSErr(userCanceledErr) : OSErr(noErr);
}

OSErr OSASendCallback(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                      AESendPriority sendPriority, SInt32 timeOutInTicks, AEIdleUPP idleProc,
                      AEFilterUPP filterProc, SRefCon refCon)
{
    if (!Foundation::IsMainThread()) {
        if (ScriptThreadModel* model = GetScriptThreadModel())
            return model->SendProc(event, reply, sendMode, sendPriority, timeOutInTicks, idleProc, filterProc);
        // A thread that runs no script sends as a component without a send procedure would.
        return AESend(event, reply, sendMode, sendPriority, timeOutInTicks, idleProc, filterProc);
    }

    auto* scope = static_cast<SProgressDialog*>(refCon);
    SOSALockHandOver handOver;
    if (scope->IsInterrupted())
        return userCanceledErr;

    try {
        if (scope->IsVisible())
            scope->FailIfInterrupted();

        const AEEventClass eventClass = ReadCodeAttribute(event, keyEventClassAttr);
        const AEEventID eventID = ReadCodeAttribute(event, keyEventIDAttr);
        CAEDesc address;
        FailOSErr(AEGetAttributeDesc(event, keyAddressAttr, typeWildCard, &address));

        const long limits = scope->GetLimits();
        if ((limits & kProgressLimitSafeEvents) && !IsSafeEvent(eventClass, eventID))
            throw long(errAEEventFailed);
        if ((limits & kProgressLimitLiveTargets) && !IsLiveTarget(address))
            throw long(errAEEventFailed);

        long timeout = timeOutInTicks;
        if (!scope->LimitTimeout(timeout))
            throw long(errAETimeout);

        SValueChanger<SProgressDialog*> sending(SProgressDialog::sCurrent, scope);
        long status;
        if (eventClass == kAppleScriptClass && (eventID == kGetTerminology || eventID == kGetSystemTerminology)) {
            if (const auto fetched =
                    SendDictionaryFetch(event, reply, sendMode, sendPriority, SInt32(timeout), address))
                return *fetched;
            if (address.GetType() == typeApplicationURL) {
                status = AESendMessage(event, reply, sendMode, SInt32(timeout));
            } else {
                const ProgressController::ModalEvents modal;
                status = QVX::SendAppleEvent(event, reply, sendMode, sendPriority, timeout,
                                             &SProgressDialog::SendIdleProc, scope);
            }
        } else {
            SValueChanger<ScriptDocumentBase*> document(gCurrentScriptDocument, scope->GetCurrentDocument());
            if (IsAddressedToSelf(address)) {
                std::optional<StandardAdditions::StopCheckScope> stopCheck;
                if (StandardAdditions::WaitsWithoutComponent(eventClass, eventID))
                    stopCheck.emplace([scope] { return WaitStopped(*scope); });
                status = AESendMessage(event, reply, sendMode, SInt32(timeout));
            } else {
                const ProgressController::ModalEvents modal;
                status = QVX::SendAppleEvent(event, reply, sendMode, sendPriority, timeout,
                                             &SProgressDialog::SendIdleProc, scope);
            }
        }
        FailOSErr(status);
        if (scope->IsVisible())
            scope->FailIfInterrupted();
        return noErr;
    } catch (long status) {
        return OSErr(status);
    } catch (...) {
        return errAEEventFailed;
    }
}

bool SProgressDialog::SendIdleProc(void* refCon)
{
    if (!sCurrent)
        return false;
    auto* scope = static_cast<SProgressDialog*>(refCon);
    if (scope->IsInterrupted())
        return false;
    if (!scope->IsVisible())
        return true;
    scope->Run();
    return !scope->IsInterrupted();
}

// The roads by which an Apple event from another process is run by a script document.
#include "Application/MainController.h"

#include "Application/AppleEventHandlers.h"
#include "MacToolboxLib/CAEDesc.h"
#include "Scripting/Scripting.h"

namespace {

void PutErrorNumber(AppleEvent* reply, long status)
{
    if (!reply || reply->descriptorType == typeNull)
        return;
    const SInt32 number = SInt32(status);
    AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &number, sizeof number);
}

}  // namespace

void MainController::handleGenericEvent(const AppleEvent*, AppleEvent* reply)
{
    // No script document can be named yet: nothing here runs events.
    PutErrorNumber(reply, errAEEventNotHandled);
}

void MainController::handleSubroutineCallEvent(const AppleEvent*, AppleEvent* reply)
{
    PutErrorNumber(reply, errAEEventNotHandled);
}

OSErr MainController::dispatchScriptingEvent(const AppleEvent* event, AppleEvent* reply)
{
    return Scripting::DispatchRawAppleEvent(event, reply);
}

/*
 * Installs the command groups once per process and keeps, per thread, the check that tells a
 * waiting command to stop. The groups go in one after another until one fails, and that first
 * failure is what later calls of Install get too. StopCheckScope objects form a stack through a
 * thread-local pointer, which StopRequested reads.
 */
#include "additions/StandardAdditions.h"

#include "additions/AdditionsDesktop.h"
#include "additions/AdditionsPaths.h"
#include "additions/AdditionsSupport.h"

#include "Files/FileCoercions.h"

#include "CarbonCore/FourCharCode.h"

#include <mutex>

namespace StandardAdditions {

OSErr Install()
{
    static std::once_flag once;
    static OSErr status = noErr;
    std::call_once(once, [] {
        // Files reach the commands as aliases, references, URLs and paths.
        status = Files::InstallFileCoercionHandlers();
        for (OSErr (*group)() : {InstallInteractionCommands, InstallDesktopCommands, InstallFileCommands,
                 InstallValueCommands, InstallScriptCommands, InstallFolderCommands, InstallSystemCommands}) {
            if (status == noErr)
                status = group();
        }
    });
    return status;
}

namespace {
thread_local const std::function<bool()>* tStopCheck = nullptr;
}

StopCheckScope::StopCheckScope(std::function<bool()> check) : mCheck(std::move(check)), mOuter(tStopCheck)
{
    // The pointer leads into this object, so scopes must end in reverse order on the thread that
    // made them.
    tStopCheck = &mCheck;
}

StopCheckScope::~StopCheckScope()
{
    tStopCheck = mOuter;
}

bool StopRequested()
{
    return tStopCheck && *tStopCheck && (*tStopCheck)();
}

bool WaitsWithoutComponent(AEEventClass eventClass, AEEventID eventID)
{
    return eventClass == FOUR_CHAR_CODE("syso")
        && (eventID == FOUR_CHAR_CODE("dela") || eventID == FOUR_CHAR_CODE("exec"));
}

}  // namespace StandardAdditions

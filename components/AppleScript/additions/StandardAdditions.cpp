#include "additions/StandardAdditions.h"

#include "additions/AdditionsDesktop.h"
#include "additions/AdditionsPaths.h"
#include "additions/AdditionsSupport.h"

#include "Files/FileCoercions.h"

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

}  // namespace StandardAdditions

#include "additions/StandardAdditions.h"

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
        if (status == noErr)
            status = InstallInteractionCommands();
        if (status == noErr)
            status = InstallFileCommands();
        if (status == noErr)
            status = InstallValueCommands();
        if (status == noErr)
            status = InstallScriptCommands();
        if (status == noErr)
            status = InstallFolderCommands();
        if (status == noErr)
            status = InstallSystemCommands();
    });
    return status;
}

}  // namespace StandardAdditions

/*
 * Brings up scripting support at start-up, the lock before the type names.
 */
#include "services/ApplicationServices.h"

#include "services/OSALock.h"
#include "services/ScriptingTypeNames.h"

void InitApplicationServices()
{
    InitOSALock();
    InstallScriptingTypeNames();
}

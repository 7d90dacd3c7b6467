#include "component/StoredScripts.h"

#include "CarbonCore/MacErrors.h"
#include "engine/ScriptStorage.h"

#include <new>

namespace AppleScript {

OSErr StoreScriptBytes(const ScriptPtr& script, bool runOnly, std::vector<uint8_t>& bytes, bool sourcePrinted)
{
    try {
        return OSErr(StoreScript(script, runOnly, bytes, sourcePrinted));
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
}

OSErr LoadScriptBytes(Interpreter& interpreter, std::span<const uint8_t> bytes, ScriptPtr& script, bool& hasSource,
                      bool* sourcePrinted)
{
    try {
        LoadedScript loaded;
        if (OSStatus status = LoadScript(bytes, interpreter, loaded))
            return OSErr(status);
        // A stored script keeps no library: its use statements bind the ones installed here.
        // One that is missing here leaves the script loaded; its first run reports it.
        try {
            interpreter.bindUseStatements(loaded.script);
        } catch (const ScriptError&) {
            loaded.script->usesUnbound = true;
        }
        script = loaded.script;
        hasSource = loaded.hasSource;
        if (sourcePrinted)
            *sourcePrinted = loaded.sourcePrinted;
        return noErr;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
}

}  // namespace AppleScript

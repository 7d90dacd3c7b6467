// Loads untrusted bytes as a stored compiled script. Whatever loads must print, give its
// source or refuse it as run-only, store again and load back from those bytes, and run under
// a host hook that stops the run after a budget of statements; the state the run leaves must
// store too.

#include "engine/Interpreter.h"
#include "engine/PrettyPrinter.h"
#include "engine/ScriptStorage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

constexpr int kStatementBudget = 100;
constexpr OSStatus kBudgetSpent = -128;  // the user-canceled status ends the run

void Fail(const char* what, OSStatus status)
{
    std::fprintf(stderr, "%s: %d\n", what, int(status));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace AppleScript;
    Interpreter interpreter;
    LoadedScript loaded;
    if (LoadScript(std::span<const uint8_t>(data, size), interpreter, loaded) != noErr)
        return 0;

    std::u16string source;
    const OSStatus sourceStatus = GetScriptSource(loaded, source);
    if (sourceStatus != (loaded.hasSource ? noErr : errOSASourceNotAvailable))
        Fail("source status", sourceStatus);
    PrettyPrint(*loaded.program);

    // What loaded stores again, and those bytes load.
    std::vector<uint8_t> stored;
    if (OSStatus status = StoreScript(loaded.script, !loaded.hasSource, stored))
        Fail("store of loaded script", status);
    LoadedScript again;
    if (OSStatus status = LoadScript(stored, interpreter, again))
        Fail("load of stored bytes", status);

    int budget = kStatementBudget;
    interpreter.setActiveProc([&budget](const Node&) -> OSStatus { return --budget < 0 ? kBudgetSpent : 0; });
    try {
        interpreter.run(loaded.script);
    } catch (const ScriptError&) {
    }
    // A run may nest values past what storing accepts; that is refused with a status.
    const OSStatus afterRun = StoreScript(loaded.script, false, stored);
    if (afterRun != noErr && afterRun != errOSADataBlockTooLarge)
        Fail("store after run", afterRun);
    return 0;
}

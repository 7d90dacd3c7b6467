// Compiles untrusted bytes as script source, prints the compiled script back, compiles the
// printed text again (it must compile: the printer writes only what the parser reads) and
// runs it under a host hook that stops the run after a budget of statements.

#include "engine/Interpreter.h"
#include "engine/Parser.h"
#include "engine/PrettyPrinter.h"
#include "engine/UnicodeText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr int kStatementBudget = 2000;
// Long enough for chains of operators far deeper than the compiler accepts (tools/fuzz.sh
// passes the same length to libFuzzer).
constexpr size_t kLongestSource = 65536;
constexpr OSStatus kBudgetSpent = -128;  // the user-canceled status ends the run

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace AppleScript;
    if (size > kLongestSource)
        return 0;
    const auto source = FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    std::shared_ptr<Program> program;
    try {
        program = CompileSource(source);
    } catch (const ScriptError&) {
        return 0;
    }
    const auto printed = PrettyPrint(*program).text;
    std::shared_ptr<Program> reprinted;
    try {
        reprinted = CompileSource(printed);
    } catch (const ScriptError& e) {
        std::fprintf(stderr, "printed text does not compile: %s\n--- source\n%s\n--- printed\n%s\n",
            ToUtf8(e.message).c_str(), ToUtf8(source).c_str(), ToUtf8(printed).c_str());
        std::abort();
    }
    Interpreter interpreter;
    int budget = kStatementBudget;
    interpreter.setActiveProc([&budget](const Node&) -> OSStatus { return --budget < 0 ? kBudgetSpent : 0; });
    try {
        interpreter.run(interpreter.load(reprinted));
    } catch (const ScriptError&) {
    }
    return 0;
}

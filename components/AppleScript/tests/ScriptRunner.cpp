/*
 * Turns each script into one string, whether it yields a value or throws a ScriptError while
 * compiling, loading or running, so that table tests can compare outcomes with plain string
 * equality.
 */
#include "ScriptRunner.h"

#include "engine/Display.h"
#include "engine/Parser.h"
#include "engine/UnicodeText.h"

#include <gtest/gtest.h>

namespace AppleScriptTests {

using namespace AppleScript;

Outcome RunScript(const std::string& source)
{
    Outcome outcome;
    std::shared_ptr<Program> program;
    try {
        program = CompileSource(FromUtf8(source));
    } catch (const ScriptError& e) {
        outcome.text = "compile error " + std::to_string(e.number) + ": " + ToUtf8(e.message);
        if (e.range)
            outcome.text += " @" + std::to_string(e.range->start) + "-" + std::to_string(e.range->end);
        return outcome;
    }
    Interpreter interpreter;
    // The callback writes into outcome by reference, so lines logged before a run-time error are
    // still returned with it.
    interpreter.setLogProc([&](Interpreter::LogRequest request, const Value& value) {
        // Text is logged bare, without the quotes of its literal form; other kinds go through
        // DisplayValue.
        if (request == Interpreter::LogRequest::Comment)
            outcome.log.push_back(ToUtf8(value.kind() == ValueKind::Text ? value.text() : DisplayValue(value)));
    });
    try {
        auto script = interpreter.load(program);
        outcome.text = ToUtf8(DisplayValue(interpreter.run(script)));
    } catch (const ScriptError& e) {
        outcome.text = "error " + std::to_string(e.number) + ": " + ToUtf8(e.message);
    }
    return outcome;
}

void ExpectOutcomes(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // EXPECT rather than ASSERT, so one mismatch does not stop the remaining cases.
        EXPECT_EQ(RunScript(c.script).text, c.expected);
    }
}

}  // namespace AppleScriptTests

#pragma once
// Compiles and runs a script in a fresh interpreter and describes the outcome as one line:
// the result in the language's literal syntax, "error N: message" for a run-time error, or
// "compile error N: message @start-end" for a syntax error.

#include "engine/Interpreter.h"

#include <string>
#include <vector>

namespace AppleScriptTests {

struct Outcome {
    std::string text;
    std::vector<std::string> log;
};

Outcome RunScript(const std::string& source);

struct Case {
    const char* script;
    const char* expected;
};

// Runs every case of a table and checks its outcome.
void ExpectOutcomes(const std::vector<Case>& cases);

}  // namespace AppleScriptTests

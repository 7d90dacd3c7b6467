#pragma once
// A stand-in for the scripting component's bridge to applications, for engine tests: it
// knows TextPad's terms (from the sample's own dictionary) and the program's own (Traceleaf)
// and answers each event with a reply the test scripts, recording every event it was sent.

#include "engine/ApplicationBridge.h"
#include "engine/Interpreter.h"

#include <functional>
#include <string>
#include <vector>

namespace AppleScriptTests {

class FakeApplications : public AppleScript::ApplicationBridge {
public:
    FakeApplications();

    // An event as the test reads it: "TextPad core/getd ----:text of document 1 of
    // application "TextPad"", parameters in the order sent, values as the language shows them.
    std::vector<std::string> sent;
    // Answers an event; the default answers Nothing. May throw a ScriptError.
    std::function<AppleScript::Value(const AppleScript::EventRequest&)> answer;
    // The last request, whole.
    AppleScript::EventRequest last;

    AppleScript::Value send(const AppleScript::EventRequest& request) override;
    AppleScript::TerminologyPtr applicationTerms(const AppleScript::ApplicationSpec& spec,
        AppleScript::ResolvedApplication& resolved) override;
    std::vector<AppleScript::TerminologyPtr> additionTerms() override;

    static AppleScript::TerminologyPtr TextPadTerms();
    static AppleScript::TerminologyPtr TraceleafTerms();
    static AppleScript::TerminologyPtr AdditionTerms();
};

// Compiles with the fake's terms and runs; the outcome as ScriptRunner words it.
std::string RunWithApplications(const std::string& source, FakeApplications& applications);
// The source the printer makes of the compiled script (rawTerms: the alternative form).
std::string Recompiled(const std::string& source, FakeApplications& applications, bool rawTerms = false);

}  // namespace AppleScriptTests

/*
 * Gives engine tests applications that exist only as dictionaries, and turns a script into the
 * text of its outcome. A run compiles the source with the fake as its source of terms, then hands
 * the same object to the interpreter as its bridge, so the script's events arrive in send(), which
 * records and answers them. The dictionaries are read on first use and shared by all fakes, while
 * the recorded events belong to one object.
 */
#include "FakeApplications.h"

#include "engine/Display.h"
#include "engine/Parser.h"
#include "engine/PrettyPrinter.h"
#include "engine/TerminologySdef.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

#include <gtest/gtest.h>

namespace AppleScriptTests {

using namespace AppleScript;

namespace {

// A dictionary that cannot be read fails the test but does not stop it; the caller still gets a
// Terminology, not null.
TerminologyPtr ReadTerms(const char* path, const char16_t* title)
{
    auto terms = std::make_shared<Terminology>(title);
    std::string error;
    EXPECT_TRUE(ReadSdefTerminologyFile(path, *terms, &error)) << error;
    return terms;
}

std::string Code(FourCharCode code)
{
    return ToUtf8(RawCodeText(code));
}

}  // namespace

FakeApplications::FakeApplications()
{
    // The static's initializer runs once per process, so later fakes install nothing. The resolver
    // captures no object and so outlives any fake; it returns null for an unknown name, where
    // applicationTerms() throws -1728.
    static bool installed = [] {
        SetTerminologyResolver([](const ApplicationSpec& spec) -> TerminologyPtr {
            if (FoldCase(spec.text) == u"traceleaf")
                return TraceleafTerms();
            return FoldCase(spec.text) == u"textpad" || spec.text == u"org.traceleaf.TextPad" ? TextPadTerms() : nullptr;
        });
        return true;
    }();
    (void)installed;
}

TerminologyPtr FakeApplications::TextPadTerms()
{
    static TerminologyPtr terms = ReadTerms(TEXTPAD_SDEF, u"TextPad");
    return terms;
}

TerminologyPtr FakeApplications::TraceleafTerms()
{
    static TerminologyPtr terms = ReadTerms(TRACELEAF_SDEF, u"Traceleaf");
    return terms;
}

TerminologyPtr FakeApplications::AdditionTerms()
{
    static TerminologyPtr terms = ReadTerms(STANDARD_ADDITIONS_SDEF, u"Standard Additions");
    return terms;
}

Value FakeApplications::send(const EventRequest& request)
{
    // The request is recorded before the answer is asked for, so an event whose answer throws is
    // still in last and sent.
    last = request;
    auto spec = ApplicationSpecOf(request.target);
    std::string text = spec ? ToUtf8(ApplicationDisplayName(*spec)) : std::string("?");
    text += " " + Code(request.eventClass) + "/" + Code(request.eventID);
    for (const auto& parameter : request.parameters)
        text += " " + Code(parameter.keyword) + ":" + ToUtf8(DisplayValue(parameter.value));
    sent.push_back(text);
    return answer ? answer(request) : Value();
}

TerminologyPtr FakeApplications::applicationTerms(const ApplicationSpec& spec, ResolvedApplication& resolved)
{
    // Names match in any letter case, but the identifier and the signature must match exactly. For
    // an unknown application resolved stays untouched.
    if (FoldCase(spec.text) == u"textpad" || spec.text == u"org.traceleaf.TextPad" || spec.text == u"TxPd") {
        resolved.bundleIdentifier = u"org.traceleaf.TextPad";
        resolved.signature = FOUR_CHAR_CODE("TxPd");
        return TextPadTerms();
    }
    if (FoldCase(spec.text) == u"traceleaf") {
        resolved.bundleIdentifier = u"com.qvx.traceleaf";
        resolved.signature = FOUR_CHAR_CODE("daDU");
        return TraceleafTerms();
    }
    throw ScriptError::Make(-1728, u"Can’t get application " + QuoteText(spec.text) + u".");
}

std::vector<TerminologyPtr> FakeApplications::additionTerms()
{
    return {AdditionTerms()};
}

std::string RunWithApplications(const std::string& source, FakeApplications& applications)
{
    // Compiling has a try block of its own so that its errors read "compile error" and those of
    // the run just "error".
    std::shared_ptr<Program> program;
    try {
        program = CompileSource(FromUtf8(source), &applications);
    } catch (const ScriptError& e) {
        return "compile error " + std::to_string(e.number) + ": " + ToUtf8(e.message);
    }
    Interpreter interpreter;
    interpreter.setApplicationBridge(&applications);
    try {
        auto script = interpreter.load(program);
        return ToUtf8(DisplayValue(interpreter.run(script)));
    } catch (const ScriptError& e) {
        return "error " + std::to_string(e.number) + ": " + ToUtf8(e.message);
    }
}

std::string Recompiled(const std::string& source, FakeApplications& applications, bool rawTerms)
{
    try {
        auto program = CompileSource(FromUtf8(source), &applications);
        return ToUtf8(PrettyPrint(*program, u"\n", rawTerms).text);
    } catch (const ScriptError& e) {
        return "compile error " + std::to_string(e.number) + ": " + ToUtf8(e.message);
    }
}

}  // namespace AppleScriptTests

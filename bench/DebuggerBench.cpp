// The cost of running under the debugger: the language workloads run through the OSA calls
// in the plain AppleScript component and in the debugging component, in one process, with
// debugging on, code coverage on and breakpoints set on lines that never run (in a handler
// nobody calls, which both versions of each script carry). Prints each time and the ratio
// debugging / plain; the aim is 1.3 or less.

#include "Files/Files.h"
#include "LanguageWorkloads.h"
#include "OSA/OSA.h"
#include "debugger/DebuggerInterface.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int kRuns = 5;

// Lines that never run: breakpoints go on the statements of this handler.
constexpr const char* kNeverCalled = "\non neverCalled()\n\tlog \"never\"\n\tlog \"again\"\nend neverCalled\n";

SInt32 NeverStops(SInt32, SInt32, void*)
{
    std::printf("the debugger callback was called: the benchmark's breakpoints should never be reached\n");
    return kTLDebugActionContinue;
}

std::u16string Utf16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());  // the workloads are ASCII
}

struct Prepared {
    ComponentInstance ci = nullptr;
    OSAID script = kOSANullScript;
};

bool Prepare(OSType subtype, const std::string& source, Prepared& prepared)
{
    prepared.ci = OpenDefaultComponent(kOSAComponentType, subtype);
    if (!prepared.ci)
        return false;
    const std::u16string text = Utf16(source);
    AEDesc desc;
    AECreateDesc(typeUnicodeText, text.data(), Size(text.size() * 2), &desc);
    OSAError status = OSACompile(prepared.ci, &desc, kOSAModeNull, &prepared.script);
    AEDisposeDesc(&desc);
    if (status != noErr) {
        std::printf("  compile failed: %d\n", int(status));
        return false;
    }
    if (subtype != kTLDebuggingComponentSubtype)
        return true;
    OSASetScriptInfo(prepared.ci, prepared.script, kTLDebugInfoEnabled, 1);
    OSASetScriptInfo(prepared.ci, prepared.script, kTLDebugInfoBreakpointsEnabled, 1);
    OSASetScriptInfo(prepared.ci, prepared.script, kTLDebugInfoCodeCoverage, 1);
    CallComponentSelector(prepared.ci, kTLDebugSelectSetCallback, &NeverStops, nullptr);
    AEDesc printed;
    OSAGetSource(prepared.ci, prepared.script, typeUnicodeText, &printed);
    std::u16string shown(std::size_t(AEGetDescDataSize(&printed)) / 2, u'\0');
    AEGetDescData(&printed, shown.data(), Size(shown.size() * 2));
    AEDisposeDesc(&printed);
    const Boolean off = false;
    AEDesc value;
    AECreateDesc(typeBoolean, &off, sizeof off, &value);
    for (const char16_t* line : {u"\tlog \"never\"", u"\tlog \"again\"", u"end neverCalled"}) {
        const auto at = shown.find(line);
        if (at != std::u16string::npos)
            CallComponentSelector(prepared.ci, kTLDebugSelectSetBreakpoint, prepared.script, long(at), &value);
    }
    AEDisposeDesc(&value);
    return true;
}

// The best time of a run, or a negative number when the run failed.
double TimeRun(const Prepared& prepared)
{
    OSAID result = kOSANullScript;
    const auto start = std::chrono::steady_clock::now();
    const OSAError status = OSAExecute(prepared.ci, prepared.script, kOSANullScript, kOSAModeNull, &result);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    OSADispose(prepared.ci, result);
    return status == noErr ? seconds : -1;
}

// Whether the debugging run did what it is measured with: coverage counted and the
// breakpoints in place.
bool DebuggingWasOn(const Prepared& prepared)
{
    AEDesc counts, breakpoints;
    long countItems = 0, breakpointItems = 0;
    if (CallComponentSelector(prepared.ci, kTLDebugSelectCoverage, prepared.script, &counts) == noErr) {
        AECountItems(&counts, &countItems);
        AEDisposeDesc(&counts);
    }
    if (CallComponentSelector(prepared.ci, kTLDebugSelectAllBreakpoints, prepared.script, &breakpoints) == noErr) {
        AECountItems(&breakpoints, &breakpointItems);
        AEDisposeDesc(&breakpoints);
    }
    return countItems > 0 && breakpointItems == 6;
}

bool RegisterDebuggingComponent()
{
    FSRef bundle;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(DEBUGGING_COMPONENT_BUNDLE), &bundle, nullptr) != noErr)
        return false;
    Component component = nullptr;
    return RegisterComponentFileRef(&bundle, 0, &component) == noErr;
}

}  // namespace

int main()
{
    if (!RegisterDebuggingComponent()) {
        std::printf("the debugging component bundle is missing: %s\n", DEBUGGING_COMPONENT_BUNDLE);
        return 1;
    }
    std::printf("%-34s %12s %12s %8s\n", "workload", "plain (s)", "debug (s)", "ratio");
    double logSum = 0;
    int measured = 0;
    for (const auto& workload : LanguageBench::kWorkloads) {
        const std::string source = std::string(workload.script) + "\n" + kNeverCalled;
        Prepared plain, debugging;
        if (!Prepare(FOUR_CHAR_CODE("ascr"), source, plain) || !Prepare(kTLDebuggingComponentSubtype, source, debugging)) {
            std::printf("%-34s could not be prepared\n", workload.name);
            continue;
        }
        double plainBest = 1e9, debugBest = 1e9;
        bool failed = false;
        for (int run = 0; run < kRuns && !failed; ++run) {
            // Alternate, so that a change in the machine's load touches both alike.
            const double p = TimeRun(plain);
            const double d = TimeRun(debugging);
            failed = p < 0 || d < 0;
            plainBest = std::min(plainBest, p);
            debugBest = std::min(debugBest, d);
        }
        if (!failed && !DebuggingWasOn(debugging))
            std::printf("%-34s coverage or breakpoints were missing in the debugging run\n", workload.name);
        CloseComponent(plain.ci);
        CloseComponent(debugging.ci);
        if (failed) {
            std::printf("%-34s failed to run\n", workload.name);
            continue;
        }
        const double ratio = debugBest / plainBest;
        logSum += std::log(ratio);
        ++measured;
        std::printf("%-34s %12.6f %12.6f %8.3f\n", workload.name, plainBest, debugBest, ratio);
    }
    if (measured > 0)
        std::printf("%-34s %12s %12s %8.3f\n", "geometric mean", "", "", std::exp(logSum / measured));
    return 0;
}

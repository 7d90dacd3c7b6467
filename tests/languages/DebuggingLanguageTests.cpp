// The debugging language: every debugger operation reaches the component instance that holds
// the script with the calls the debugging component expects, none reaches it without a
// compiled script, and a document switches between plain and debugging AppleScript.

#include "LanguageTestSupport.h"

#include "languages/ApplicationModel.h"
#include "languages/CAppleTraceleafLanguage.h"
#include "languages/COSAComponent.h"
#include "languages/DebuggerComponentCalls.h"
#include "languages/LanguageClients.h"
#include "languages/LanguageFactory.h"

#include "MacToolboxLib/CAEDesc.h"

#include <gtest/gtest.h>

#include <functional>

using namespace languagetests;

// The stand-in of the script document: it only remembers the language it was switched to.
class ScriptDocumentBase {
public:
    void setLanguage(COSALanguage* newLanguage) { language = newLanguage; }
    COSALanguage* language = nullptr;
};

namespace {

// The two readers name the same component instance and differ only in the script id: one is
// compiled, the other is kOSANullScript. The tests run against the component directly, and only
// the last one goes through the application model.
class DebuggingLanguage : public LanguageTest {
protected:
    void SetUp() override
    {
        LanguageTest::SetUp();
        // The component has to be installed before the next step, which opens an instance by
        // subtype alone.
        InstallRecordingComponent(UserComponentsFolder(),
                                  DebuggerSpec("Recorder", "Recording Debugger"));
        recorder = std::make_unique<COSAComponent>(kDebuggingAppleScriptSubtype);
        CAEDesc source;
        // The length is that of "beep", without the closing zero byte.
        source.Set(typeUTF8Text, "beep", 4);
        OSAID id = kOSANullScript;
        ASSERT_EQ(OSACompile(recorder->GetComponent(), &source, kOSAModeNull, &id), noErr);
        script.SetOSAID(recorder->GetComponent(), id);
        noScript.SetOSAID(recorder->GetComponent(), kOSANullScript);
        // Made by the factory from the instance's own component, so no scan is needed and no alert
        // can come up.
        language = MakeLanguage(u"Recording Debugger", 6, GetComponentFromInstance(recorder->GetComponent()),
                                kDebuggingAppleScriptSubtype, 0x04500001);
        // Compiling above has already reached the instance; without this, the first Calls of a
        // test could include the set-up's own work.
        ClearRecordedCalls(recorder->GetComponent());
    }

    void TearDown() override
    {
        // The script belongs to the instance, so it is disposed of before the instance is closed.
        // The test of switching documents has already done both, which is why the pointer is
        // checked.
        if (recorder)
            OSADispose(recorder->GetComponent(), script.GetOSAID());
        recorder.reset();
        LanguageTest::TearDown();
    }

    // Reading also empties the record, so the result holds just the calls made since the previous
    // reading. A test can thus check one operation after another without counting offsets.
    std::vector<std::string> Calls()
    {
        auto calls = RecordedCalls(recorder->GetComponent());
        ClearRecordedCalls(recorder->GetComponent());
        return calls;
    }

    // The id in decimal, as it appears in the recorded calls.
    std::string Id() const { return std::to_string(script.GetOSAID()); }

    // The instance in which both readers' ids have their meaning; an id is of no use with another
    // instance.
    std::unique_ptr<COSAComponent> recorder;
    COSAIDReader script;
    COSAIDReader noScript;
    COSALanguage* language = nullptr;
};

TEST_F(DebuggingLanguage, WithoutACompiledScriptNothingReachesTheComponent)
{
    EXPECT_FALSE(language->GetTracing(noScript));
    EXPECT_FALSE(language->ExceptionThrown(noScript));
    EXPECT_FALSE(language->GetBreakOnExceptions(noScript));
    EXPECT_TRUE(language->GetBreakpointsEnabled(noScript));  // both default to on for a new script
    EXPECT_TRUE(language->GetCodeCoverage(noScript));

    // Starts with data in it, so finding it empty afterwards proves that the call cleared it and
    // did not merely leave it alone.
    CAEDesc breakpoint(true);
    EXPECT_FALSE(language->GetBreakpoint(noScript, 10, breakpoint));
    EXPECT_FALSE(breakpoint.HasData());
    CAEDesc all(true);
    language->GetAllBreakpoints(noScript, all);
    EXPECT_FALSE(all.HasData());

    language->SetTracing(noScript, true);
    language->ResetExceptionThrown(noScript);
    language->SetBreakOnExceptions(noScript, true);
    language->SetBreakpointsEnabled(noScript, false);
    language->ClearAllBreakpoints(noScript);
    language->ClearBreakpoint(noScript, 10);
    language->SetBreakpoint(noScript, 10, CAEDesc::sTrue);
    language->SetCodeCoverage(noScript, false);
    language->ClearCodeCoverage(noScript);
    // One check at the end covers the getters above as well as the setters, since nothing has
    // emptied the record in between.
    EXPECT_TRUE(Calls().empty());
}

TEST_F(DebuggingLanguage, EachOperationMakesItsCall)
{
    CAEDesc out;
    const std::string id = Id();
    // A recorded call gives its kind, its selector, the script id and the arguments, with "*"
    // where a descriptor is passed. With id 3, SetTracing(script, true) is recorded as "set dbg7 3
    // 1". Turning code coverage off takes two calls in a fixed order: first the setting, then the
    // clearing of what was gathered.
    const struct {
        const char* name;
        // The lambdas refer to the fixture and to the local descriptor by reference, and run only
        // in the loop below while these still exist.
        std::function<void()> operation;
        std::vector<std::string> calls;
    } cases[] = {
        {"GetTracing", [&] { language->GetTracing(script); }, {"get dbg7 " + id}},
        {"SetTracing", [&] { language->SetTracing(script, true); }, {"set dbg7 " + id + " 1"}},
        {"ExceptionThrown", [&] { language->ExceptionThrown(script); }, {"get dbg8 " + id}},
        {"ResetExceptionThrown", [&] { language->ResetExceptionThrown(script); }, {"set dbg8 " + id + " 0"}},
        {"GetBreakOnExceptions", [&] { language->GetBreakOnExceptions(script); }, {"get dbg1 " + id}},
        {"SetBreakOnExceptions", [&] { language->SetBreakOnExceptions(script, true); }, {"set dbg1 " + id + " 1"}},
        {"GetBreakpointsEnabled", [&] { language->GetBreakpointsEnabled(script); }, {"get dbg0 " + id}},
        {"SetBreakpointsEnabled", [&] { language->SetBreakpointsEnabled(script, false); }, {"set dbg0 " + id + " 0"}},
        {"SetBreakpoint", [&] { language->SetBreakpoint(script, 12, CAEDesc::sTrue); }, {"call 210B " + id + " 12 *"}},
        {"GetBreakpoint", [&] { language->GetBreakpoint(script, 12, out); }, {"call 210C " + id + " 12 *"}},
        {"GetAllBreakpoints", [&] { language->GetAllBreakpoints(script, out); }, {"call 210D " + id + " *"}},
        {"ClearBreakpoint", [&] { language->ClearBreakpoint(script, 12); }, {"call 210E " + id + " 12"}},
        {"ClearAllBreakpoints", [&] { language->ClearAllBreakpoints(script); }, {"call 210F " + id}},
        {"GetCodeCoverage", [&] { language->GetCodeCoverage(script); }, {"get dbg3 " + id}},
        {"SetCodeCoverage(true)", [&] { language->SetCodeCoverage(script, true); }, {"set dbg3 " + id + " 1"}},
        {"SetCodeCoverage(false)", [&] { language->SetCodeCoverage(script, false); },
         {"set dbg3 " + id + " 0", "call 2101 " + id}},
        {"ClearCodeCoverage", [&] { language->ClearCodeCoverage(script); }, {"call 2101 " + id}},
    };
    for (const auto& c : cases) {
        c.operation();
        EXPECT_EQ(Calls(), c.calls) << c.name;
    }
}

TEST_F(DebuggingLanguage, SettingsAndBreakpointsReadBackAsTheComponentKeepsThem)
{
    EXPECT_FALSE(language->GetTracing(script));
    language->SetTracing(script, true);
    EXPECT_TRUE(language->GetTracing(script));
    // Set through the component itself, because the language is only asked to read and reset this
    // state.
    ASSERT_EQ(OSASetScriptInfo(recorder->GetComponent(), script.GetOSAID(), kDebuggerExceptionThrown, 5), noErr);
    EXPECT_TRUE(language->ExceptionThrown(script));  // any value but 0
    language->ResetExceptionThrown(script);
    EXPECT_FALSE(language->ExceptionThrown(script));
    EXPECT_FALSE(language->GetCodeCoverage(script));  // the component's own default for a compiled script

    language->SetBreakpoint(script, 5, CAEDesc::sTrue);
    // A breakpoint with the value false is still an entry: it reads back as false and counts in
    // the full list, unlike one that was cleared.
    language->SetBreakpoint(script, 9, CAEDesc::sFalse);
    CAEDesc value;
    ASSERT_TRUE(language->GetBreakpoint(script, 9, value));
    EXPECT_FALSE(value.GetBool());
    CAEDesc all;
    language->GetAllBreakpoints(script, all);
    // The list is flat and alternates position and value: 5, true, 9, false. Items are numbered
    // from 1, so item 1 is the first position and item 2 its value.
    ASSERT_EQ(all.CountItems(), 4);
    CAEDesc item;
    all.GetItem(1, item);
    EXPECT_EQ(item.GetLong(), 5);
    all.GetItem(2, item);
    EXPECT_TRUE(item.GetBool());
    language->ClearBreakpoint(script, 5);
    // The descriptor is used again; its content is replaced, not added to, so the count falls from
    // 4 to 2 and then to 0.
    language->GetAllBreakpoints(script, all);
    EXPECT_EQ(all.CountItems(), 2);
    language->ClearAllBreakpoints(script);
    language->GetAllBreakpoints(script, all);
    EXPECT_EQ(all.CountItems(), 0);
}

TEST_F(DebuggingLanguage, AFailingCallIsThrownAndLeavesTheAnswerEmpty)
{
    // Filled beforehand, so the last check shows that a failing call also empties the answer.
    CAEDesc value(true);
    try {
        language->GetBreakpoint(script, 77, value);  // no breakpoint there
        // Reached only when nothing was thrown; without it a missing status would pass this block
        // unnoticed.
        FAIL() << "no status thrown";
    } catch (long status) {
        EXPECT_EQ(status, errAEDescNotFound);
    }
    EXPECT_FALSE(value.HasData());

    COSAIDReader stale;
    // An id this instance does not know is still not kOSANullScript. The call therefore goes to
    // the component, and its error is thrown, where noScript would be passed over in silence.
    stale.SetOSAID(recorder->GetComponent(), 9999);
    EXPECT_THROW(language->SetTracing(stale, true), long);
    EXPECT_THROW(language->ClearAllBreakpoints(stale), long);
}

TEST_F(DebuggingLanguage, ADocumentSwitchesBetweenPlainAndDebuggingAppleScript)
{
    LanguageClients::Handlers handlers;
    handlers.setLanguage = [](ScriptDocumentBase* document, COSALanguage* newLanguage) {
        document->setLanguage(newLanguage);
    };
    LanguageClients::Install(handlers);

    // First without a debugging component: plain AppleScript cannot switch.
    OSADispose(recorder->GetComponent(), script.GetOSAID());
    // Instance and bundle both have to go before the scan, or the debugger from SetUp would be
    // found. The empty pointer also tells TearDown that the script is already disposed of.
    recorder.reset();
    fs::remove_all(UserComponentsFolder() / "Recorder.component");
    // The program's shared model is scanned, not a local one, because the toggling calls are given
    // no model to look in.
    gApplicationModel.ScanOSAComponents();
    auto* appleScript = dynamic_cast<CAppleScriptLanguage*>(gApplicationModel.GetLanguage(kAppleScriptSubtype));
    ASSERT_NE(appleScript, nullptr);
    EXPECT_FALSE(appleScript->SupportsToggleDebugging());
    ScriptDocumentBase document;
    document.language = appleScript;
    appleScript->ToggleDebugging(&document);  // nowhere to switch to: the document keeps its language
    EXPECT_EQ(document.language, appleScript);

    // Once one is registered, the same language finds it on the next question.
    InstallRecordingComponent(UserComponentsFolder(), DebuggerSpec("Switch", "Switch Debugger"));
    gApplicationModel.ScanOSAComponents();
    COSALanguage* debugging = gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype);
    ASSERT_NE(debugging, nullptr);
    ASSERT_TRUE(appleScript->SupportsToggleDebugging());
    EXPECT_TRUE(debugging->SupportsToggleDebugging());

    // Called through the document's current language, so the first call runs in plain AppleScript
    // and the second in the debugging language; together they check both directions.
    document.language->ToggleDebugging(&document);
    EXPECT_EQ(document.language, debugging);
    document.language->ToggleDebugging(&document);
    EXPECT_EQ(document.language, appleScript);

    // The handlers are shared by the whole program, so later tests must not find this one's.
    LanguageClients::Install({});
}

}  // namespace

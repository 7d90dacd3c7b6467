// The OSA calls reach the component of an instance: compile, run, display, errors, storing
// and loading (with the stored-script trailer), whole files, script information and the
// active procedure.

#include "ComponentTestSupport.h"
#include "support/ScratchFolder.h"

#include "CarbonCore/FourCharCode.h"
#include "Files/Forks.h"
#include "Files/ResourceMap.h"

#include <gtest/gtest.h>

using namespace componenttests;
namespace fs = std::filesystem;

namespace {

// Drives the OSA calls against an installed component, TestScript, so that the checks cover both
// the calls themselves and the component behind them. The bundle is installed once for the suite,
// and each test opens its own instance in SetUp. Script and value IDs belong to that instance: a
// test gets them from compile, load or execute, passes them on to later calls and disposes of
// them. The helpers hide the descriptor handling. The error helpers read what the last failure
// recorded, so they have to be called before another call fails.
class OSACalls : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // SetUp opens the component by its subtype, so the bundle has to be in place before the
        // first test starts.
        InstallBundle("TestScript", ComponentsFolder(kUserDomain), "OSATestScript", "tscr");
    }

    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no test goes on with an
        // instance that did not open.
        ASSERT_EQ(OpenADefaultComponent(kOSAComponentType, kTestScriptSubtype, m_ci.out()), noErr);
    }

    ComponentInstance ci() const { return m_ci.get(); }

    // Starts from a null ID, which makes the component assign a new one, and leaves the caller to
    // dispose of it. When an error is expected, the returned ID is of no use. The check is an
    // EXPECT because googletest's ASSERT macros need a function that returns void.
    OSAID Compile(const std::string& source, OSAError expected = noErr)
    {
        AEDesc text = Text(source);
        OSAID id = kOSANullScript;
        EXPECT_EQ(OSACompile(ci(), &text, kOSAModeNull, &id), expected) << source;
        AEDisposeDesc(&text);
        return id;
    }

    // The mode decides the form of a value: the text hello comes back with quotes around it in the
    // default mode and bare with kOSAModeDisplayForHumans.
    std::string Display(OSAID id, SInt32 mode = kOSAModeNull)
    {
        AEDesc text;
        EXPECT_EQ(OSADisplay(ci(), id, typeUnicodeText, mode, &text), noErr);
        const std::string result = TextOf(text);
        AEDisposeDesc(&text);
        return result;
    }

    std::string ErrorText(OSType selector)
    {
        AEDesc desc;
        EXPECT_EQ(OSAScriptError(ci(), selector, typeUTF8Text, &desc), noErr);
        const std::string result = TextOf(desc);
        AEDisposeDesc(&desc);
        return result;
    }

    // Asks for typeSInt32 so that the data fits number exactly. The number is the script's own,
    // such as 42, and not the status the failed call returned.
    SInt32 ErrorNumber()
    {
        AEDesc desc;
        SInt32 number = 0;
        EXPECT_EQ(OSAScriptError(ci(), kOSAErrorNumber, typeSInt32, &desc), noErr);
        AEGetDescData(&desc, &number, sizeof number);
        AEDisposeDesc(&desc);
        return number;
    }

    ScopedInstance m_ci;
};

}  // namespace

TEST_F(OSACalls, CompileExecuteDisplayAndDispose)
{
    const OSAID script = Compile("return hello");
    OSAID value = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci(), script, kOSANullScript, kOSAModeNull, &value), noErr);
    EXPECT_EQ(Display(value), "\"hello\"");
    EXPECT_EQ(Display(value, kOSAModeDisplayForHumans), "hello");

    AEDesc desc;
    ASSERT_EQ(OSACoerceToDesc(ci(), value, typeUTF8Text, kOSAModeNull, &desc), noErr);
    EXPECT_EQ(TextOf(desc), "hello");
    AEDisposeDesc(&desc);
    ASSERT_EQ(OSAGetSource(ci(), script, typeUnicodeText, &desc), noErr);
    EXPECT_EQ(TextOf(desc), "return hello");
    AEDisposeDesc(&desc);

    // Compiling with an ID held replaces the script under that ID.
    AEDesc source = Text("return again");
    // The ID goes in holding the first script, so the compile overwrites that script and must not
    // hand out a new ID.
    OSAID same = script;
    ASSERT_EQ(OSACompile(ci(), &source, kOSAModeNull, &same), noErr);
    AEDisposeDesc(&source);
    EXPECT_EQ(same, script);
    // Copied after the recompile, so running the copy gives "again" and not "hello". The copy has
    // its own ID and lives on independently of the script.
    OSAID copy = kOSANullScript;
    ASSERT_EQ(OSACopyID(ci(), script, &copy), noErr);
    EXPECT_NE(copy, script);
    OSAID again = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci(), copy, kOSANullScript, kOSAModeNull, &again), noErr);
    EXPECT_EQ(Display(again, kOSAModeDisplayForHumans), "again");

    OSAID context = kOSANullScript;
    ASSERT_EQ(OSAMakeContext(ci(), nullptr, kOSANullScript, &context), noErr);
    long isContext = 0;
    ASSERT_EQ(OSAGetScriptInfo(ci(), context, kOSAScriptIsTypeScriptContext, &isContext), noErr);
    EXPECT_EQ(isContext, 1);
    // TestScript checks that the context exists but takes nothing from it, so this run gives a
    // value just as a run without a context does.
    OSAID inContext = kOSANullScript;
    EXPECT_EQ(OSAExecute(ci(), script, context, kOSAModeNull, &inContext), noErr);

    for (OSAID id : {script, value, copy, again, context, inContext})
        EXPECT_EQ(OSADispose(ci(), id), noErr);
    // An ID is good for one disposal. The second one is refused, and so is a run of the disposed
    // script.
    EXPECT_EQ(OSADispose(ci(), script), errOSAInvalidID);
    EXPECT_EQ(OSAExecute(ci(), script, kOSANullScript, kOSAModeNull, &value), errOSAInvalidID);
    // value still held its old ID before the failed run, and TestScript does not touch the result
    // when it refuses a script. The null therefore has to come from the OSAExecute call itself.
    EXPECT_EQ(value, kOSANullScript) << "a failed run leaves no result ID";
}

TEST_F(OSACalls, ErrorsAreDescribedByScriptError)
{
    Compile("bogus statement", errOSAScriptError);
    // The call reports the general errOSAScriptError; the specific number, OSASyntaxError from the
    // component, is read back separately.
    EXPECT_EQ(ErrorNumber(), -2740);
    EXPECT_EQ(ErrorText(kOSAErrorMessage), "Expected a statement.");

    AEDesc range;
    ASSERT_EQ(OSAScriptError(ci(), kOSAErrorRange, typeOSAErrorRange, &range), noErr);
    // Both start at -1, so a lookup that wrote nothing could not pass for the expected 0.
    SInt32 start = -1, end = -1;
    EXPECT_EQ(AEGetKeyPtr(&range, keyOSASourceStart, typeSInt32, nullptr, &start, sizeof start, nullptr), noErr);
    EXPECT_EQ(AEGetKeyPtr(&range, keyOSASourceEnd, typeSInt32, nullptr, &end, sizeof end, nullptr), noErr);
    EXPECT_EQ(start, 0);
    // The range covers the whole source: "bogus statement" has 15 characters, so it runs from 0 to
    // 15.
    EXPECT_EQ(end, 15);
    AEDisposeDesc(&range);

    // This compiles without complaint because only the first word is checked then. The number and
    // message are taken apart when the script runs.
    const OSAID failing = Compile("error 42 boom");
    OSAID value = kOSANullScript;
    EXPECT_EQ(OSAExecute(ci(), failing, kOSANullScript, kOSAModeNull, &value), errOSAScriptError);
    EXPECT_EQ(ErrorNumber(), 42);
    EXPECT_EQ(ErrorText(kOSAErrorMessage), "boom");
    OSADispose(ci(), failing);
}

TEST_F(OSACalls, StoreAddsTheTrailerAndLoadTakesItOff)
{
    const OSAID script = Compile("return stored");
    AEDesc data;
    ASSERT_EQ(OSAStore(ci(), script, typeOSAGenericStorage, kOSAModeNull, &data), noErr);
    ASSERT_EQ(data.descriptorType, typeOSAGenericStorage);
    // The buffer is sized from the descriptor first, since AEGetDescData copies no more than the
    // size it is given.
    std::string bytes(std::size_t(AEGetDescDataSize(&data)), '\0');
    AEGetDescData(&data, bytes.data(), Size(bytes.size()));
    // The component supplies the first 18 bytes: "TSCR", the flag S and the 13 characters of the
    // statement. The other 8 are the trailer, made of the component's subtype and a four-byte
    // mark, which gives 26 in all.
    EXPECT_EQ(bytes, std::string("TSCRSreturn stored") + "tscr" + "\xFA\xDE\xDE\xAD");

    OSAID loaded = kOSANullScript, value = kOSANullScript;
    ASSERT_EQ(OSALoad(ci(), &data, kOSAModeNull, &loaded), noErr);
    ASSERT_EQ(OSAExecute(ci(), loaded, kOSANullScript, kOSAModeNull, &value), noErr);
    EXPECT_EQ(Display(value, kOSAModeDisplayForHumans), "stored");
    AEDisposeDesc(&data);

    // Run-only: the source can't be had back.
    ASSERT_EQ(OSAStore(ci(), script, typeOSAGenericStorage, kOSAModePreventGetSource, &data), noErr);
    OSAID runOnly = kOSANullScript;
    ASSERT_EQ(OSALoad(ci(), &data, kOSAModeNull, &runOnly), noErr);
    // Starts at 1 so that the 0 checked below must have been written by the call.
    long canGetSource = 1;
    ASSERT_EQ(OSAGetScriptInfo(ci(), runOnly, kOSACanGetSource, &canGetSource), noErr);
    EXPECT_EQ(canGetSource, 0);
    AEDesc source;
    EXPECT_EQ(OSAGetSource(ci(), runOnly, typeUnicodeText, &source), errOSASourceNotAvailable);
    // A refused request must leave an empty descriptor behind. TestScript returns the error before
    // it writes to the descriptor.
    EXPECT_EQ(source.descriptorType, typeNull);

    // Data whose trailer is damaged never reaches the component.
    bytes.assign(std::size_t(AEGetDescDataSize(&data)), '\0');
    AEGetDescData(&data, bytes.data(), Size(bytes.size()));
    AEDisposeDesc(&data);
    // Three kinds of damage: the last byte of the mark cut off, a fragment shorter than a trailer,
    // and no data at all.
    for (const std::string& bad : {bytes.substr(0, bytes.size() - 1), std::string("\xFA\xDE\xDE"), std::string()}) {
        AECreateDesc(typeOSAGenericStorage, bad.data(), Size(bad.size()), &data);
        // The 99 is a stand-out value that must be cleared, which shows that a failed load gives
        // back a null ID.
        OSAID none = 99;
        EXPECT_EQ(OSALoad(ci(), &data, kOSAModeNull, &none), errOSACorruptData);
        EXPECT_EQ(none, kOSANullScript);
        AEDisposeDesc(&data);
    }
    // Data stored by another component is the component's to refuse.
    std::string other = bytes;
    // The subtype sits 8 bytes before the end, in front of the four-byte mark. Swapping only those
    // 4 bytes keeps the trailer well formed, so the data passes the trailer check and TestScript
    // refuses it by comparing subtypes.
    other.replace(other.size() - 8, 4, "ascr");
    AECreateDesc(typeOSAGenericStorage, other.data(), Size(other.size()), &data);
    OSAID none = kOSANullScript;
    EXPECT_EQ(OSALoad(ci(), &data, kOSAModeNull, &none), errOSABadStorageType);
    AEDisposeDesc(&data);

    for (OSAID id : {script, loaded, value, runOnly})
        OSADispose(ci(), id);
}

TEST_F(OSACalls, WholeFilesUseTheDataForkOrResource128)
{
    const fs::path folder = testsupport::MakeScratchFolder("files");
    // These 44 bytes are longer than the 29 that get stored, so old bytes would show at the end if
    // the file were not shortened.
    testsupport::WriteFileBytes(folder / "script.scpt", "old contents that are longer than the script");
    const FSRef file = RefOf(folder / "script.scpt");
    const OSAID script = Compile("return from file");
    ASSERT_EQ(OSAStoreFile(ci(), script, typeOSAGenericStorage, kOSAModeNull, &file), noErr);
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "script.scpt"),
              std::string("TSCRSreturn from file") + "tscr" + "\xFA\xDE\xDE\xAD");

    // The flag starts at the opposite of the expected answer here and again before the resource
    // file is loaded, so each check proves that the call set it.
    Boolean storable = false;
    OSAID loaded = kOSANullScript;
    ASSERT_EQ(OSALoadFile(ci(), &file, &storable, kOSAModeNull, &loaded), noErr);
    EXPECT_TRUE(storable);
    OSADispose(ci(), loaded);

    // A file whose data fork is no script: resource 'scpt' 128 of its resource fork.
    testsupport::WriteFileBytes(folder / "classic.scpt", "plain text");
    const FSRef classic = RefOf(folder / "classic.scpt");
    AEDesc data;
    ASSERT_EQ(OSAStore(ci(), script, typeOSAGenericStorage, kOSAModeNull, &data), noErr);
    Files::ResourceMapContents contents;
    Files::ResourceMapEntry entry;
    entry.id = 128;
    // The resource holds the same bytes a data fork would, trailer included, because they come
    // straight from OSAStore.
    entry.data.resize(std::size_t(AEGetDescDataSize(&data)));
    AEGetDescData(&data, entry.data.data(), Size(entry.data.size()));
    AEDisposeDesc(&data);
    contents.types.push_back({typeOSAGenericStorage, {entry}});
    std::string fork;
    ASSERT_EQ(Files::WriteResourceMap(contents, fork), noErr);
    ASSERT_EQ(WriteWholeFork(classic, ForkKind::Resource, fork), noErr);
    storable = true;
    ASSERT_EQ(OSALoadFile(ci(), &classic, &storable, kOSAModeNull, &loaded), noErr);
    // A script found in the resource fork loads and runs from there, but the file is reported as
    // one that can't be stored back to.
    EXPECT_FALSE(storable);
    OSADispose(ci(), loaded);

    // The text is a valid TestScript statement, yet it has no trailer and no resource fork stands
    // in for it, so the file is refused without being compiled as source.
    testsupport::WriteFileBytes(folder / "text.txt", "return nothing");
    const FSRef text = RefOf(folder / "text.txt");
    EXPECT_EQ(OSALoadFile(ci(), &text, &storable, kOSAModeNull, &loaded), errOSABadStorageType);
    OSADispose(ci(), script);
}

TEST_F(OSACalls, ScriptInformation)
{
    const OSAID script = Compile("return info");
    OSAID value = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci(), script, kOSANullScript, kOSAModeNull, &value), noErr);
    // Each row pairs an ID with a selector. A script and a value answer the same selector
    // differently, which shows that the answer depends on the item and not on the selector alone.
    struct Case {
        OSAID id;
        OSType selector;
        long expected;
    } cases[] = {
        {script, kOSAScriptIsTypeCompiledScript, 1},
        {value, kOSAScriptIsTypeCompiledScript, 0},
        {script, kOSAScriptBestType, long(typeOSAGenericStorage)},
        {value, kOSAScriptBestType, long(typeUTF8Text)},
        {script, kOSACanGetSource, 1},
    };
    for (const Case& c : cases) {
        // None of the expected answers is -1, so a call that wrote nothing would fail the
        // comparison.
        long answer = -1;
        EXPECT_EQ(OSAGetScriptInfo(ci(), c.id, c.selector, &answer), noErr);
        EXPECT_EQ(answer, c.expected) << CarbonCore::FourCharCodeDisplay(c.selector);
    }
    // A selector of the component's own, with a pointer-wide value.
    const long address = long(reinterpret_cast<std::intptr_t>(&cases));
    ASSERT_EQ(OSASetScriptInfo(ci(), script, FOUR_CHAR_CODE("tst1"), address), noErr);
    long answer = 0;
    ASSERT_EQ(OSAGetScriptInfo(ci(), script, FOUR_CHAR_CODE("tst1"), &answer), noErr);
    EXPECT_EQ(answer, address);
    EXPECT_EQ(OSAGetScriptInfo(ci(), script, FOUR_CHAR_CODE("what"), &answer), errOSABadSelector);
    // The null pointer has to be caught before the component is called, since TestScript writes
    // its answer through the pointer without a check.
    EXPECT_EQ(OSAGetScriptInfo(ci(), script, kOSACanGetSource, nullptr), paramErr);
    OSADispose(ci(), script);
    OSADispose(ci(), value);
}

namespace {
struct ActiveCounter {
    int calls = 0;
    // The count starts at 0 and only goes up, so -1 is never reached and the procedure lets the
    // script run to its end.
    int stopAt = -1;
};
OSErr CountingActiveProc(SRefCon refCon)
{
    // The refCon is the counter's address as given to OSASetActiveProc, so the counter has to
    // outlive the runs that use it.
    auto* counter = static_cast<ActiveCounter*>(refCon);
    ++counter->calls;
    return counter->calls == counter->stopAt ? OSErr(userCanceledErr) : OSErr(noErr);
}
}  // namespace

TEST_F(OSACalls, TheActiveProcedureIsCalledWhileTheScriptRuns)
{
    ActiveCounter counter;
    ASSERT_EQ(OSASetActiveProc(ci(), CountingActiveProc, &counter), noErr);
    OSAActiveUPP proc = nullptr;
    SRefCon refCon = nullptr;
    ASSERT_EQ(OSAGetActiveProc(ci(), &proc, &refCon), noErr);
    EXPECT_EQ(proc, &CountingActiveProc);
    EXPECT_EQ(refCon, &counter);

    const OSAID script = Compile("wait 3");
    OSAID value = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci(), script, kOSANullScript, kOSAModeNull, &value), noErr);
    EXPECT_EQ(counter.calls, 3);
    OSADispose(ci(), value);

    // A nonzero answer stops the run with that status.
    counter = {0, 2};
    EXPECT_EQ(OSAExecute(ci(), script, kOSANullScript, kOSAModeNull, &value), userCanceledErr);
    EXPECT_EQ(counter.calls, 2);
    OSADispose(ci(), script);
}

TEST_F(OSACalls, UnsupportedCallsAndClosedInstances)
{
    AEDesc list;
    // TestScript has no method for terminology or for a send procedure, and such a call must be
    // answered as an unknown selector.
    EXPECT_EQ(OSAGetSysTerminology(ci(), kOSAModeNull, 0, &list), ComponentResult(badComponentSelector));
    EXPECT_EQ(OSASetSendProc(ci(), nullptr, nullptr), ComponentResult(badComponentSelector));
    // No script has ID 1 in this fresh instance, so paramErr also shows that the null result
    // pointer is checked before the script is looked up.
    EXPECT_EQ(OSAExecute(ci(), 1, kOSANullScript, kOSAModeNull, nullptr), paramErr);

    // A second instance is used because the fixture's own must stay open. Its handle is not null
    // after closing, so the call has to notice that it is stale.
    ComponentInstance closed = OpenDefaultComponent(kOSAComponentType, kTestScriptSubtype);
    ASSERT_NE(closed, nullptr);
    CloseComponent(closed);
    OSAID id = kOSANullScript;
    AEDesc source = Text("return x");
    EXPECT_EQ(OSACompile(closed, &source, kOSAModeNull, &id), ComponentResult(badComponentInstance));
    AEDisposeDesc(&source);
}

TEST_F(OSACalls, PropertiesAndEventsReachTheScript)
{
    const OSAID script = Compile("return props");
    AEDesc hi = Text("hi");
    OSAID value = kOSANullScript;
    ASSERT_EQ(OSACoerceFromDesc(ci(), &hi, kOSAModeNull, &value), noErr);
    AEDisposeDesc(&hi);
    AEDesc name = Text("greeting");
    // The property takes the value's text, not its ID, so it does not depend on value staying
    // alive.
    ASSERT_EQ(OSASetProperty(ci(), kOSAModeNull, script, &name, value), noErr);

    AEDescList names;
    ASSERT_EQ(OSAGetPropertyNames(ci(), kOSAModeNull, script, &names), noErr);
    long count = 0;
    AECountItems(&names, &count);
    EXPECT_EQ(count, 1);
    AEDisposeDesc(&names);
    OSAID got = kOSANullScript;
    ASSERT_EQ(OSAGetProperty(ci(), kOSAModeNull, script, &name, &got), noErr);
    EXPECT_EQ(Display(got, kOSAModeDisplayForHumans), "hi");
    AEDesc unknown = Text("nobody");
    // A name that was never set is told apart from an invalid script: the script is found, and the
    // variable is reported as undefined.
    EXPECT_EQ(OSAGetProperty(ci(), kOSAModeNull, script, &unknown, &got), OSAUndefinedVariable);
    AEDisposeDesc(&unknown);
    AEDisposeDesc(&name);

    AppleEvent event;
    ASSERT_EQ(AECreateAppleEvent(FOUR_CHAR_CODE("test"), FOUR_CHAR_CODE("evnt"), nullptr, -1, 0, &event), noErr);
    // The length is 4 because the terminating null is not part of the text.
    AEPutParamPtr(&event, keyDirectObject, typeUTF8Text, "ping", 4);
    OSAID answer = kOSANullScript;
    // The answer is the event's direct parameter. The script's own statement, "return props", is
    // not run.
    ASSERT_EQ(OSAExecuteEvent(ci(), &event, script, kOSAModeNull, &answer), noErr);
    EXPECT_EQ(Display(answer, kOSAModeDisplayForHumans), "ping");
    AEDisposeDesc(&event);
    for (OSAID id : {script, value, answer})
        OSADispose(ci(), id);
}

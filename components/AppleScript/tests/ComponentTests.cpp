// The AppleScript component through the OSA calls: compile, run, display, source, errors,
// store and load, properties and handlers, events, contexts, the active procedure, and
// instances that keep to themselves.

#include "ComponentFixture.h"
#include "SharedInstanceChecks.h"

#include "CarbonCore/MacMemory.h"
#include "support/ScratchFolder.h"
#include "component/AppleScriptInstance.h"
#include "engine/ScriptStorage.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <vector>

using namespace ComponentTests;

TEST_F(ComponentTest, RunsScriptsAndDisplaysResultsInLiteralSyntax)
{
    // The shown text is literal syntax, so text keeps its quotes and a list its braces. A script's
    // last statement gives its result even when it is an assignment: "set x to 5" shows 5. The log
    // case ends with no result ID, for which Run returns an empty string without calling
    // OSADisplay.
    const struct {
        const char* source;
        const char* shown;
    } cases[] = {
        {"1 + 2", "3"},
        {"10 / 4", "2.5"},
        {"\"a\" & \"b\"", "\"ab\""},
        {"{1, \"x\", {y:true}}", "{1, \"x\", {y:true}}"},
        {"class of 3", "integer"},
        {"missing value", "missing value"},
        {"script s\nend script\ns", "«script s»"},
        {"set x to 5", "5"},
        {"on f(a, b)\nreturn a * b\nend f\nf(6, 7)", "42"},
        {"log \"no result\"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Run(c.source), c.shown);
    }
}

TEST_F(ComponentTest, DisplaysTextForHumansAndInOtherTextTypes)
{
    OSAID script = Compile("\"caf\u00e9\"");
    OSAID result = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci, script, 0, 0, &result), noErr);
    EXPECT_EQ(Display(result), "\"caf\u00e9\"");
    // The mode for humans drops the quotes that literal syntax puts around text.
    EXPECT_EQ(Display(result, kOSAModeDisplayForHumans), "caf\u00e9");

    Desc roman;
    ASSERT_EQ(OSADisplay(ci, result, typeChar, 0, &roman), noErr);
    EXPECT_EQ(roman.desc.descriptorType, typeChar);
    // typeChar text is Mac Roman, where the accented letter is the single byte 8E; in UTF-8 it
    // would be the two bytes C3 A9.
    EXPECT_EQ(BytesOf(roman.desc), "\"caf\x8E\"");

    Desc styled;
    ASSERT_EQ(OSADisplay(ci, result, typeStyledText, 0, &styled), noErr);
    EXPECT_EQ(styled.desc.descriptorType, typeStyledText);
    Desc styledText;
    // Styled text is a record, so its characters are fetched by key, and they are in Mac Roman as
    // well.
    ASSERT_EQ(AEGetKeyDesc(&styled.desc, keyAEText, typeChar, &styledText), noErr);
    EXPECT_EQ(BytesOf(styledText.desc), "\"caf\x8E\"");

    OSAAttributedString attributed;
    ASSERT_EQ(OSACopyDisplayString(ci, result, 0, &attributed), noErr);
    EXPECT_EQ(U8(attributed.text), "\"caf\u00e9\"");
    ASSERT_FALSE(attributed.runs.empty());
    // The last run has to end exactly where the text ends. The quoted word is six UTF-16 units
    // long, so its location and length must add up to 6.
    EXPECT_EQ(attributed.runs.back().location + attributed.runs.back().length, attributed.text.size());
    OSADispose(ci, result);
    OSADispose(ci, script);
}

TEST_F(ComponentTest, ExecuteWithoutResultGivesTheNullID)
{
    OSAID script = Compile("if false then 1");
    // Starts as an arbitrary nonzero ID, so the null ID seen below must have been written by the
    // call and is not a leftover.
    OSAID result = 99;
    ASSERT_EQ(OSAExecute(ci, script, 0, 0, &result), noErr);
    EXPECT_EQ(result, kOSANullScript);
}

TEST_F(ComponentTest, CompileErrorsCarryNumberMessageAndRange)
{
    Desc text;
    MakeText("set x to 1\nset y to (2 +", &text);
    OSAID script = kOSANullScript;
    // OSACompile is called directly because the fixture's Compile expects success. A failed
    // compile must also leave the ID it was given null.
    ASSERT_EQ(OSACompile(ci, &text, 0, &script), errOSAScriptError);
    EXPECT_EQ(script, kOSANullScript);
    EXPECT_EQ(ErrorNumber(), -2741);

    Desc message, brief, range;
    ASSERT_EQ(OSAScriptError(ci, kOSAErrorMessage, typeUnicodeText, &message), noErr);
    EXPECT_EQ(U8(TextOf(message.desc)), "Expected expression but found end of script.");
    // For this error the brief message is the same sentence as the full one, here asked for as
    // typeChar.
    ASSERT_EQ(OSAScriptError(ci, kOSAErrorBriefMessage, typeChar, &brief), noErr);
    EXPECT_EQ(BytesOf(brief.desc), "Expected expression but found end of script.");

    ASSERT_EQ(OSAScriptError(ci, kOSAErrorRange, typeOSAErrorRange, &range), noErr);
    EXPECT_EQ(range.desc.descriptorType, typeOSAErrorRange);
    // Both start at -1, which no valid range contains, so a value that was not filled in cannot
    // pass for a position.
    SInt32 start = -1, end = -1;
    ASSERT_EQ(AEGetKeyPtr(&range.desc, keyOSASourceStart, typeSInt32, nullptr, &start, sizeof start, nullptr), noErr);
    ASSERT_EQ(AEGetKeyPtr(&range.desc, keyOSASourceEnd, typeSInt32, nullptr, &end, sizeof end, nullptr), noErr);
    EXPECT_EQ(start, 24);
    EXPECT_EQ(end, 24);
}

TEST_F(ComponentTest, RunTimeErrorsCarryTheOffendingObjectAndExpectedType)
{
    EXPECT_EQ(Run("item 5 of {1, 2}"), "error -1728: Can’t get item 5 of {1, 2}.");
    Desc offending, absent;
    // The error stays with the instance after Run has disposed of the script, so its details can
    // still be asked for. The object comes as a specifier, "item 5 of {1, 2}", and not as a value,
    // since there is no such item.
    ASSERT_EQ(OSAScriptError(ci, kOSAErrorOffendingObject, typeWildCard, &offending), noErr);
    EXPECT_EQ(offending.desc.descriptorType, typeObjectSpecifier);
    // A selector the component knows but has nothing to give for answers errAEDescNotFound. A
    // selector it does not know answers errOSABadSelector, as the last check of this test shows.
    EXPECT_EQ(OSAScriptError(ci, kOSAErrorPartialResult, typeWildCard, &absent), errAEDescNotFound);

    EXPECT_EQ(Run("\"abc\" as integer"), "error -1700: Can’t make \"abc\" into type integer.");
    Desc expected;
    // The second Run has replaced the first error, so this describes the failed coercion.
    ASSERT_EQ(OSAScriptError(ci, kOSAErrorExpectedType, typeWildCard, &expected), noErr);
    ASSERT_EQ(expected.desc.descriptorType, typeType);
    FourCharCode code = 0;
    AEGetDescData(&expected.desc, &code, sizeof code);
    // The expected type is given as a type code: what the message calls integer is 'long' here.
    EXPECT_EQ(code, FOUR_CHAR_CODE("long"));

    Desc unknown;
    EXPECT_EQ(OSAScriptError(ci, FOUR_CHAR_CODE("zzzz"), typeWildCard, &unknown), errOSABadSelector);
}

TEST_F(ComponentTest, SourceIsPrettyPrintedWithStyleRuns)
{
    OSAID script = Compile("if 1<=2 then\nreturn \"x\" -- note\nend");
    Desc source;
    ASSERT_EQ(OSAGetSource(ci, script, typeUnicodeText, &source), noErr);
    // The source is printed from the compiled script and not echoed: <= becomes the single sign,
    // the body gets a tab, the bare end is completed to "end if", and a line break closes the
    // text.
    EXPECT_EQ(U8(TextOf(source.desc)), "if 1 \u2264 2 then\n\treturn \"x\" -- note\nend if\n");

    Desc styled;
    ASSERT_EQ(OSAGetSource(ci, script, FOUR_CHAR_CODE("best"), &styled), noErr);
    EXPECT_EQ(styled.desc.descriptorType, typeStyledText);

    OSAAttributedString attributed;
    ASSERT_EQ(OSACopySourceString(ci, script, 0, &attributed), noErr);
    // Both calls have to give the same UTF-16 text, or the style runs would not fit the plain
    // source.
    EXPECT_EQ(attributed.text, TextOf(source.desc));
    std::vector<OSATextAttributes> styles;
    ASSERT_EQ(ASCopySourceAttributes(ci, &styles), noErr);
    // Counts how far the runs reach. Each run has to start where the one before it ended, and the
    // sum has to be the text's length, so a gap, an overlap or an unstyled tail is caught.
    UInt32 covered = 0;
    bool sawKeywordStyle = false;
    for (const auto& run : attributed.runs) {
        EXPECT_EQ(run.location, covered);
        covered += run.length;
        // At least one run has to use the third style; at() throws if the component has fewer than
        // three.
        sawKeywordStyle = sawKeywordStyle || run.attributes == styles.at(2);
    }
    EXPECT_EQ(covered, attributed.text.size());
    EXPECT_TRUE(sawKeywordStyle);

    Desc names;
    // The names are matched to the styles by position, so there must be as many of one as of the
    // other.
    ASSERT_EQ(ASGetSourceStyleNames(ci, 0, &names), noErr);
    long count = 0;
    AECountItems(&names.desc, &count);
    EXPECT_EQ(size_t(count), styles.size());
}

TEST_F(ComponentTest, SourceIsTheSamePrintingAfterCompileRunStoreAndRecompile)
{
    // The source of a script, text and style runs, whichever way the script came to be: kept
    // from its compile, or printed afresh from a loaded copy, and never a former script's.
    const std::string typed = "property n : 1\non twice(x)\nreturn x*2 -- double\nend\nset n to twice(n)\nn";
    const std::string printed = "property n : 1\non twice(x)\n\treturn x * 2 -- double\nend twice\nset n to twice(n)\nn\n";
    // Asks for the styled source and then the plain text, and requires the two to agree. It uses
    // EXPECT and not ASSERT because a lambda that returns a value cannot contain ASSERT's bare
    // return.
    auto sourceOf = [&](OSAID id) {
        OSAAttributedString attributed;
        EXPECT_EQ(OSACopySourceString(ci, id, 0, &attributed), noErr);
        Desc plain;
        EXPECT_EQ(OSAGetSource(ci, id, typeUnicodeText, &plain), noErr);
        EXPECT_EQ(TextOf(plain.desc), attributed.text);
        return attributed;
    };
    // The stored descriptor is disposed when the lambda returns, so the loaded script is used
    // after its storage is gone.
    auto storedAndLoaded = [&](OSAID id) {
        Desc stored;
        EXPECT_EQ(OSAStore(ci, id, typeOSAGenericStorage, kOSAModeNull, &stored), noErr);
        OSAID loaded = kOSANullScript;
        EXPECT_EQ(OSALoad(ci, &stored.desc, 0, &loaded), noErr);
        return loaded;
    };
    // Hands back the ID it was given, so that a run can be nested inside other steps, as in
    // storedAndLoaded(run(Compile(typed))).
    auto run = [&](OSAID id) {
        OSAID result = kOSANullScript;
        EXPECT_EQ(OSAExecute(ci, id, 0, 0, &result), noErr);
        OSADispose(ci, result);
        return id;
    };

    const OSAID compiled = Compile(typed);
    // The reference comes from a loaded copy whose source was never asked for before. The other
    // ways are held against it, and its text is checked against the literal printing, so they
    // cannot all agree on a wrong text.
    const OSAAttributedString reference = sourceOf(storedAndLoaded(compiled));
    EXPECT_EQ(U8(reference.text), printed);
    ASSERT_FALSE(reference.runs.empty());

    OSAID copy = kOSANullScript;
    // The copy is taken before the compiled script is recompiled with other text further down.
    ASSERT_EQ(OSACopyID(ci, compiled, &copy), noErr);
    // Each entry holds a function and not an ID, so its script is made only when the loop reaches
    // it. The recompile case passes the ID of "1 + 1" as the target, so the typed script replaces
    // one that already had a source of its own.
    const struct {
        const char* way;
        std::function<OSAID()> make;
    } cases[] = {
        {"after compile", [&] { return Compile(typed); }},
        {"asked for a second time", [&] { const OSAID id = Compile(typed); sourceOf(id); return id; }},
        {"its text asked for alone first", [&] {
             const OSAID id = Compile(typed);
             Desc plain;
             EXPECT_EQ(OSAGetSource(ci, id, typeUnicodeText, &plain), noErr);
             // Only the plain text has been asked for at this point. The loop then asks for text
             // and runs together, which shows that an earlier request for text alone does not cost
             // the script its styles.
             EXPECT_EQ(U8(TextOf(plain.desc)), printed);
             return id;
         }},
        {"stored and loaded once its source was shown", [&] { const OSAID id = Compile(typed); sourceOf(id); return storedAndLoaded(id); }},
        {"after a run changed a property", [&] { return run(Compile(typed)); }},
        {"after store and load", [&] { return storedAndLoaded(Compile(typed)); }},
        {"after a run, store and load", [&] { return storedAndLoaded(run(Compile(typed))); }},
        {"after storing a loaded copy", [&] { return storedAndLoaded(storedAndLoaded(Compile(typed))); }},
        {"as a copy", [&] { return copy; }},
        {"after recompiling over another script", [&] { return Compile(typed, kOSAModeNull, Compile("1 + 1")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        const OSAAttributedString source = sourceOf(c.make());
        EXPECT_EQ(source.text, reference.text);
        // An ASSERT, because the loop below indexes both lists by the length of one.
        ASSERT_EQ(source.runs.size(), reference.runs.size());
        for (size_t i = 0; i < source.runs.size(); ++i) {
            EXPECT_EQ(source.runs[i].location, reference.runs[i].location);
            EXPECT_EQ(source.runs[i].length, reference.runs[i].length);
            EXPECT_TRUE(source.runs[i].attributes == reference.runs[i].attributes);
        }
    }

    // Recompiled with other text, the script answers the new printing, not the kept one.
    Compile("2*3", kOSAModeNull, compiled);
    // Recompiling into an existing ID keeps that ID, so the same variable now names the new
    // script.
    EXPECT_EQ(U8(sourceOf(compiled).text), "2 * 3\n");
    // Text that does not compile over it leaves the script and its source as they were.
    Desc bad;
    // Text the compiler refuses, since "if" has no condition before "then". The descriptor is
    // built from UTF-16 units, so its size is the unit count times two.
    const std::u16string broken = u"if then";
    AECreateDesc(typeUnicodeText, broken.data(), Size(broken.size() * sizeof(char16_t)), &bad.desc);
    // A separate variable, because the call takes a pointer to an ID it may write and compiled is
    // const.
    OSAID into = compiled;
    EXPECT_NE(OSACompile(ci, &bad.desc, kOSAModeNull, &into), noErr);
    EXPECT_EQ(U8(sourceOf(compiled).text), "2 * 3\n");
}

TEST_F(ComponentTest, StoresAndLoadsScriptsWithTheirStateAndRunOnly)
{
    OSAID script = Compile("property hits : 0\nset hits to hits + 1\nhits");
    OSAID result = kOSANullScript;
    // One run before storing brings the property from 0 to 1, so the stored form differs in state
    // from a fresh compile.
    ASSERT_EQ(OSAExecute(ci, script, 0, 0, &result), noErr);
    OSADispose(ci, result);

    Desc stored, runOnly;
    ASSERT_EQ(OSAStore(ci, script, typeOSAGenericStorage, kOSAModeNull, &stored), noErr);
    // Both forms are stored at the same point, with the property at 1. Whether the source can be
    // had later is the only difference the checks below look for.
    ASSERT_EQ(OSAStore(ci, script, typeOSAGenericStorage, kOSAModePreventGetSource, &runOnly), noErr);
    const std::string bytes = BytesOf(stored.desc);
    ASSERT_GE(bytes.size(), 8u);
    // The data ends with the component's subtype and then the four bytes FA DE DE AD that close a
    // stored script. The length 8 is given explicitly so that the comparison does not depend on
    // how the literal is measured.
    EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("ascr\xFA\xDE\xDE\xAD", 8));
    Desc wrongType;
    EXPECT_EQ(OSAStore(ci, script, typeChar, 0, &wrongType), errOSABadStorageType);

    OSAID loaded = kOSANullScript, loadedRunOnly = kOSANullScript;
    ASSERT_EQ(OSALoad(ci, &stored.desc, 0, &loaded), noErr);
    ASSERT_EQ(OSALoad(ci, &runOnly.desc, 0, &loadedRunOnly), noErr);
    ASSERT_EQ(OSAExecute(ci, loaded, 0, 0, &result), noErr);
    EXPECT_EQ(Display(result), "2");  // the property kept the first run's value
    OSADispose(ci, result);

    Desc source;
    EXPECT_EQ(OSAGetSource(ci, loaded, typeUnicodeText, &source), noErr);
    Desc none;
    // The run-only copy loads and runs like the other; asking for its source gives an error of its
    // own, and the information call agrees with a 0.
    EXPECT_EQ(OSAGetSource(ci, loadedRunOnly, typeUnicodeText, &none), errOSASourceNotAvailable);
    long canGetSource = -1;
    ASSERT_EQ(OSAGetScriptInfo(ci, loadedRunOnly, kOSACanGetSource, &canGetSource), noErr);
    EXPECT_EQ(canGetSource, 0);
    ASSERT_EQ(OSAExecute(ci, loadedRunOnly, 0, 0, &result), noErr);
    // This is also 2 and not 3: the run-only script was loaded from its own storage, and running
    // the other loaded copy did not touch its property.
    EXPECT_EQ(Display(result), "2");

    // Damaged data is refused, not run.
    std::string damaged = bytes;
    // One byte in the middle has some of its bits flipped, and then seven bytes are taken out near
    // the start. That moves everything behind them, so both the content and the length are wrong.
    damaged[damaged.size() / 2] ^= 0x5A;
    damaged.erase(20, 7);
    Desc bad;
    AECreateDesc(typeOSAGenericStorage, damaged.data(), Size(damaged.size()), &bad);
    OSAID refused = kOSANullScript;
    EXPECT_NE(OSALoad(ci, &bad.desc, 0, &refused), noErr);
    // A refused load must leave the ID null, so a caller cannot go on with half a script.
    EXPECT_EQ(refused, kOSANullScript);
}

namespace {

// The host stores the running script from its active procedure, as a save in the middle of a
// run does.
struct StoringHost {
    ComponentInstance ci = nullptr;
    OSAID script = kOSANullScript;
    std::vector<std::string> stored;
};

OSErr StoringActiveProc(SRefCon refCon)
{
    // The reference constant is the way back to the host, since the procedure is a plain function
    // and can capture nothing. A failed store is returned as the procedure's result and not
    // recorded, so the list holds only bytes from stores that succeeded.
    auto* host = static_cast<StoringHost*>(refCon);
    Desc data;
    if (OSAError status = OSAStore(host->ci, host->script, typeOSAGenericStorage, kOSAModeNull, &data))
        return OSErr(status);
    host->stored.push_back(BytesOf(data.desc));
    return noErr;
}

}  // namespace

// Storing an unchanged script again gives the same bytes; whatever has changed the script
// since (a run, a property set from outside, a run going on) is in what the next store gives.
TEST_F(ComponentTest, StoringAgainGivesTheScriptAsItIsNow)
{
    // Each run adds 1 twice and then reads the property. That makes three statements, and the
    // counts below rest on this.
    const OSAID script = Compile("property hits : 0\nset hits to hits + 1\nset hits to hits + 1\nhits");
    auto store = [&] {
        Desc data;
        EXPECT_EQ(OSAStore(ci, script, typeOSAGenericStorage, kOSAModeNull, &data), noErr);
        return BytesOf(data.desc);
    };
    Desc hitsName;
    MakeText("hits", &hitsName);
    // Loads the bytes as a script of their own and reads the property without running it, so
    // looking at a store changes neither the value in it nor the original script.
    auto hitsIn = [&](const std::string& bytes) {
        Desc data;
        AECreateDesc(typeOSAGenericStorage, bytes.data(), Size(bytes.size()), &data);
        OSAID loaded = kOSANullScript, value = kOSANullScript;
        if (OSALoad(ci, &data.desc, 0, &loaded) != noErr || OSAGetProperty(ci, 0, loaded, &hitsName, &value) != noErr)
            return std::string("not loaded");
        const std::string shown = Display(value);
        OSADispose(ci, value);
        OSADispose(ci, loaded);
        return shown;
    };

    const std::string first = store();
    // The stored bytes have to stay the same both on a plain repeat and after the source has been
    // asked for.
    EXPECT_EQ(store(), first);
    Desc source;
    ASSERT_EQ(OSAGetSource(ci, script, typeUnicodeText, &source), noErr);
    EXPECT_EQ(store(), first);
    EXPECT_EQ(hitsIn(first), "0");

    OSAID result = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci, script, 0, 0, &result), noErr);
    OSADispose(ci, result);
    // The run went from 0 through 1 to 2. Bytes kept from the earlier store would still show 0.
    EXPECT_EQ(hitsIn(store()), "2");

    Desc seven;
    MakeText("7", &seven);
    OSAID sevenID = kOSANullScript;
    // OSASetProperty takes the ID of a value, so a small script is compiled and run to get one for
    // 7.
    ASSERT_EQ(OSACompile(ci, &seven.desc, kOSAModeNull, &sevenID), noErr);
    ASSERT_EQ(OSAExecute(ci, sevenID, 0, 0, &result), noErr);
    ASSERT_EQ(OSASetProperty(ci, 0, script, &hitsName, result), noErr);
    OSADispose(ci, result);
    EXPECT_EQ(hitsIn(store()), "7");

    // Before each statement of the next run the host stores the script: every store shows the
    // steps taken so far, and the one after the run its end.
    StoringHost host{ci, script, {}};
    // The procedure receives the address of a local, so it is taken off again right after the run,
    // before the later calls can reach it.
    ASSERT_EQ(OSASetActiveProc(ci, &StoringActiveProc, &host), noErr);
    ASSERT_EQ(OSAExecute(ci, script, 0, 0, &result), noErr);
    OSADispose(ci, result);
    OSASetActiveProc(ci, nullptr, nullptr);
    std::vector<std::string> seen;
    for (const std::string& bytes : host.stored)
        seen.push_back(hitsIn(bytes));
    // The run starts from the 7 set from outside. The procedure is called before the first
    // assignment (7), before the second (8) and before the closing read (9).
    EXPECT_EQ(seen, (std::vector<std::string>{"7", "8", "9"}));
    EXPECT_EQ(hitsIn(store()), "9");
}

namespace {

bool AtRest(ComponentInstance ci, OSAID script)
{
    // Starts at -1, so an answer that was never written counts as not at rest.
    long rest = -1;
    EXPECT_EQ(OSAGetScriptInfo(ci, script, AppleScript::kASScriptAtRest, &rest), noErr);
    return rest == 1;
}

// Asks for the script to rest between the statements of its own run.
struct RestingHost {
    ComponentInstance ci = nullptr;
    OSAID script = kOSANullScript;
    std::vector<bool> rested;
};

OSErr RestingActiveProc(SRefCon refCon)
{
    auto* host = static_cast<RestingHost*>(refCon);
    // A script that is running cannot rest, yet the request itself succeeds. That is why the flag
    // is read back and recorded. Had the request failed, nothing would be recorded and the test's
    // check for an empty list would catch it.
    if (OSAError status = OSASetScriptInfo(host->ci, host->script, AppleScript::kASScriptAtRest, 1))
        return OSErr(status);
    host->rested.push_back(AtRest(host->ci, host->script));
    return noErr;
}

}  // namespace

// A compiled script at rest is kept in its stored form, and every call finds it as it was: its
// source and styles, its stored bytes, its handlers, its runs and its state.
TEST_F(ComponentTest, AScriptAtRestAnswersEveryCallAsBefore)
{
    const std::string typed = "property n : 1\non twice(x)\nreturn x*2 -- double\nend\nset n to twice(n)\nn";
    // Asks for rest and tells whether the script did rest. The request returns noErr in both
    // cases, so the answer has to come from the flag.
    auto rest = [&](OSAID id) {
        EXPECT_EQ(OSASetScriptInfo(ci, id, AppleScript::kASScriptAtRest, 1), noErr);
        return AtRest(ci, id);
    };
    auto store = [&](OSAID id) {
        Desc data;
        EXPECT_EQ(OSAStore(ci, id, typeOSAGenericStorage, kOSAModeNull, &data), noErr);
        return BytesOf(data.desc);
    };
    auto sourceOf = [&](OSAID id) {
        OSAAttributedString attributed;
        EXPECT_EQ(OSACopySourceString(ci, id, 0, &attributed), noErr);
        return attributed;
    };
    // Compares text and runs piece by piece, so a failure names the part that differs. The ASSERT
    // on the sizes leaves only this lambda and guards the indexing below it.
    auto sameSource = [&](const OSAAttributedString& a, const OSAAttributedString& b) {
        EXPECT_EQ(U8(a.text), U8(b.text));
        ASSERT_EQ(a.runs.size(), b.runs.size());
        for (size_t i = 0; i < a.runs.size(); ++i) {
            EXPECT_EQ(a.runs[i].location, b.runs[i].location);
            EXPECT_EQ(a.runs[i].length, b.runs[i].length);
            EXPECT_TRUE(a.runs[i].attributes == b.runs[i].attributes);
        }
    };
    Desc nName;
    MakeText("n", &nName);
    // Reads the property from outside without a run. The test asks for rest again before it relies
    // on rest after this call.
    auto property = [&](OSAID id) {
        OSAID value = kOSANullScript;
        EXPECT_EQ(OSAGetProperty(ci, 0, id, &nName, &value), noErr);
        const std::string shown = Display(value);
        OSADispose(ci, value);
        return shown;
    };

    // The reference: a script that never rested.
    const OSAID plain = Compile(typed);
    // Stored before anything else is done to it, so these are the bytes of a freshly compiled
    // script.
    const std::string storedBytes = store(plain);
    const OSAAttributedString source = sourceOf(plain);

    // At rest before its source was first asked for, and again once it was shown.
    const OSAID script = Compile(typed);
    ASSERT_TRUE(rest(script));
    // Its kind and flags are told without making it again.
    long info = 0;
    // The three questions that follow can be answered from the stored form, and the AtRest check
    // after them proves that none of them woke the script.
    EXPECT_EQ(OSAGetScriptInfo(ci, script, kOSAScriptIsTypeCompiledScript, &info), noErr);
    EXPECT_EQ(info, 1);
    EXPECT_EQ(OSAGetScriptInfo(ci, script, kOSACanGetSource, &info), noErr);
    EXPECT_EQ(info, 1);
    EXPECT_EQ(OSAGetScriptInfo(ci, script, kOSAScriptBestType, &info), noErr);
    // The answer is a long, so it is converted back to a four-character code before it is
    // compared.
    EXPECT_EQ(DescType(info), typeOSAGenericStorage);
    EXPECT_TRUE(AtRest(ci, script));
    // Showing the source rebuilds the script, so it is no longer at rest and has to be put there
    // again before the next check.
    sameSource(sourceOf(script), source);
    EXPECT_FALSE(AtRest(ci, script));
    ASSERT_TRUE(rest(script));
    EXPECT_EQ(store(script), storedBytes);
    // Stored with its source, it stays at rest; stored run-only, it is made again to leave the
    // source out.
    EXPECT_TRUE(AtRest(ci, script));
    Desc runOnly;
    ASSERT_EQ(OSAStore(ci, script, typeOSAGenericStorage, kOSAModePreventGetSource, &runOnly), noErr);
    Desc plainRunOnly;
    ASSERT_EQ(OSAStore(ci, plain, typeOSAGenericStorage, kOSAModePreventGetSource, &plainRunOnly), noErr);
    // The run-only form is compared with that of a script that never rested, so a difference could
    // only come from the rest.
    EXPECT_EQ(BytesOf(runOnly.desc), BytesOf(plainRunOnly.desc));
    EXPECT_FALSE(AtRest(ci, script));
    ASSERT_TRUE(rest(script));
    // A plain list and not a Desc, so it is disposed of by hand. The script has one handler,
    // twice, and the property must not be counted among the handlers.
    AEDescList names;
    ASSERT_EQ(OSAGetHandlerNames(ci, 0, script, &names), noErr);
    long count = 0;
    AECountItems(&names, &count);
    EXPECT_EQ(count, 1);
    AEDisposeDesc(&names);

    // Runs go on from the state the script had; a script that ran rests with that state.
    ASSERT_TRUE(rest(script));
    OSAID result = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci, script, 0, 0, &result), noErr);
    // The property was 1, and the script sets it to twice its value.
    EXPECT_EQ(Display(result), "2");
    OSADispose(ci, result);
    ASSERT_TRUE(rest(script));
    // The 2 survives the rest because a script rests with its current state, not with the state it
    // was compiled with. The next run therefore doubles it to 4.
    EXPECT_EQ(property(script), "2");
    ASSERT_TRUE(rest(script));
    ASSERT_EQ(OSAExecute(ci, script, 0, 0, &result), noErr);
    EXPECT_EQ(Display(result), "4");
    OSADispose(ci, result);
    // The script that never rested is run twice as well, so both hold 4 and their stored bytes can
    // be compared. After one run it would hold 2 and the bytes would differ for a reason unrelated
    // to rest.
    ASSERT_EQ(OSAExecute(ci, plain, 0, 0, &result), noErr);
    OSADispose(ci, result);
    ASSERT_EQ(OSAExecute(ci, plain, 0, 0, &result), noErr);
    OSADispose(ci, result);
    ASSERT_TRUE(rest(script));
    EXPECT_EQ(store(script), store(plain));
    // A copy made at rest is a script of its own.
    ASSERT_TRUE(rest(script));
    OSAID copy = kOSANullScript;
    ASSERT_EQ(OSACopyID(ci, script, &copy), noErr);
    EXPECT_EQ(property(copy), "4");
    // While the copy lives it shares the script's tree.
    EXPECT_FALSE(rest(script));
    // With the copy gone, the script shares its tree with nothing and can rest again, which the
    // handler check below needs.
    OSADispose(ci, copy);

    // Nothing rests while something else holds its objects or tree: a handler taken out of
    // it, a script object inside it, its own run.
    Desc twiceName;
    MakeText("twice", &twiceName);
    OSAID handler = kOSANullScript;
    ASSERT_EQ(OSAGetHandler(ci, 0, script, &twiceName, &handler), noErr);
    // The handler's ID still holds part of the script. As soon as that ID is disposed of, the same
    // request succeeds, so the refusal is not a lasting one.
    EXPECT_FALSE(rest(script));
    OSADispose(ci, handler);
    EXPECT_TRUE(rest(script));
    EXPECT_FALSE(rest(Compile("script s\nproperty p : 1\nend script\np of s")));
    // A script with a use statement does not rest either, although this one has no script object
    // and nothing outside holds it.
    EXPECT_FALSE(rest(Compile("use scripting additions\nreturn 1")));
    RestingHost host{ci, script, {}};
    ASSERT_EQ(OSASetActiveProc(ci, &RestingActiveProc, &host), noErr);
    ASSERT_EQ(OSAExecute(ci, script, 0, 0, &result), noErr);
    OSASetActiveProc(ci, nullptr, nullptr);
    OSADispose(ci, result);
    // Compared with as many false values as there are entries, which an empty list would also
    // match. The next check rules that out by requiring the procedure to have been called at least
    // once.
    EXPECT_EQ(host.rested, std::vector<bool>(host.rested.size(), false));
    EXPECT_FALSE(host.rested.empty());
    // An ID the instance never gave out is an error, unlike a script that exists but cannot rest.
    EXPECT_EQ(OSASetScriptInfo(ci, 999999, AppleScript::kASScriptAtRest, 1), errOSAInvalidID);
}

TEST_F(ComponentTest, ScriptInfoTellsKindsAndHandlers)
{
    // The list at the end is the script's result, which gives the cases a script value beside the
    // compiled script. The open handler is there for the selector that asks about it.
    OSAID script = Compile("on open theItems\nreturn count theItems\nend open\n{1, 2}");
    OSAID result = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci, script, 0, 0, &result), noErr);
    const struct {
        OSAID id;
        OSType selector;
        long expected;
    } cases[] = {
        {script, kOSAScriptIsTypeCompiledScript, 1},
        {script, kOSAScriptIsTypeScriptValue, 0},
        {script, kOSAScriptHasOpenHandler, 1},
        {script, kOSACanGetSource, 1},
        {result, kOSAScriptIsTypeScriptValue, 1},
        {result, kOSAScriptIsTypeCompiledScript, 0},
        {result, kOSAScriptBestType, long(typeAEList)},
    };
    // The same selectors are put to both IDs with opposite answers expected, so a selector that
    // always gives the same answer fails. The best type for the result is a list because the value
    // is {1, 2}.
    for (const auto& c : cases) {
        long answer = -1;
        ASSERT_EQ(OSAGetScriptInfo(ci, c.id, c.selector, &answer), noErr);
        EXPECT_EQ(answer, c.expected);
    }
    long answer = 0;
    // This ID was never handed out, so the call has to refuse it before it looks at the selector.
    EXPECT_EQ(OSAGetScriptInfo(ci, 12345, kOSAScriptIsModified, &answer), errOSAInvalidID);
}

TEST_F(ComponentTest, PropertiesByNameNeedBarsForUnusualNamesAndFailWhenUndefined)
{
    OSAID script = Compile("property greeting : \"hi\"\nproperty |two words| : 2\ngreeting");
    Desc names;
    ASSERT_EQ(OSAGetPropertyNames(ci, 0, script, &names), noErr);
    long count = 0;
    AECountItems(&names.desc, &count);
    EXPECT_EQ(count, 2);

    Desc plain, unbarred, barred, missing;
    MakeText("greeting", &plain);
    MakeText("two words", &unbarred);
    MakeText("|two words|", &barred);
    MakeText("nothing", &missing);
    OSAID value = kOSANullScript;
    ASSERT_EQ(OSAGetProperty(ci, 0, script, &plain, &value), noErr);
    EXPECT_EQ(Display(value), "\"hi\"");
    // Three outcomes are kept apart here. A name that is no identifier without its bars is a bad
    // parameter, the same name with bars is found, and a well-formed name that the script does not
    // define is a script error with number -2753.
    EXPECT_EQ(OSAGetProperty(ci, 0, script, &unbarred, &value), paramErr);
    ASSERT_EQ(OSAGetProperty(ci, 0, script, &barred, &value), noErr);
    EXPECT_EQ(Display(value), "2");
    OSAID undefined = kOSANullScript;
    EXPECT_EQ(OSAGetProperty(ci, 0, script, &missing, &undefined), errOSAScriptError);
    EXPECT_EQ(ErrorNumber(), -2753);

    // A property set from outside is what the script sees on its next run.
    ASSERT_EQ(OSASetProperty(ci, 0, script, &plain, value), noErr);
    // The value set above is the 2 read from |two words|, so the greeting now shows 2 in place of
    // its text.
    OSAID result = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci, script, 0, 0, &result), noErr);
    EXPECT_EQ(Display(result), "2");
    long modified = 0;
    ASSERT_EQ(OSAGetScriptInfo(ci, script, kOSAScriptIsModified, &modified), noErr);
    // Setting a property from outside is enough to mark the script as modified.
    EXPECT_EQ(modified, 1);
}

// A host lists a script's variables as its properties: the globals it declares are among
// them once a run has set them, under the name as written, and read and written by name.
TEST_F(ComponentTest, DeclaredGlobalsAreListedAndReadAsPropertiesOnceSet)
{
    OSAID script = Compile("property p : 1\nglobal myFlag, unset\nset myFlag to false\nmyFlag");
    auto names = [&] {
        Desc list;
        std::vector<std::string> found;
        if (OSAGetPropertyNames(ci, 0, script, &list) != noErr)
            return found;
        long count = 0;
        AECountItems(&list.desc, &count);
        // Descriptor lists are indexed from 1, so the loop runs up to and including the count.
        for (long i = 1; i <= count; ++i) {
            Desc name;
            AEGetNthDesc(&list.desc, i, typeWildCard, nullptr, &name.desc);
            found.push_back(U8(TextOf(name.desc)));
        }
        return found;
    };
    // Before any run the global holds nothing to show.
    EXPECT_EQ(names(), std::vector<std::string>{"p"});
    OSAID result = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci, script, 0, 0, &result), noErr);
    // The second declared global is still missing, because no statement has given it a value. The
    // declaration alone does not list it.
    EXPECT_EQ(names(), (std::vector<std::string>{"p", "myFlag"}));

    Desc name, never;
    // Written in lower case on purpose: the lookup ignores case, while the list above gives the
    // name as the script writes it.
    MakeText("myflag", &name);
    MakeText("unset", &never);
    OSAID value = kOSANullScript;
    ASSERT_EQ(OSAGetProperty(ci, 0, script, &name, &value), noErr);
    EXPECT_EQ(Display(value), "false");
    // A declared global without a value fails just as an unknown name does.
    EXPECT_EQ(OSAGetProperty(ci, 0, script, &never, &value), errOSAScriptError);

    // A value set from outside is what the script's global holds on its next run.
    OSAID seven = kOSANullScript;
    Desc sevenDesc;
    const SInt32 number = 7;
    AECreateDesc(typeSInt32, &number, sizeof number, &sevenDesc.desc);
    // Turns a descriptor into a value ID without compiling a script, which OSASetProperty can then
    // take.
    ASSERT_EQ(OSACoerceFromDesc(ci, &sevenDesc.desc, 0, &seven), noErr);
    ASSERT_EQ(OSASetProperty(ci, 0, script, &name, seven), noErr);
    // This compiles a second script that declares the same global. It reads the 7 set through the
    // first one, so top-level globals are shared by the scripts of an instance.
    EXPECT_EQ(Run("global myFlag\nmyFlag"), "7");
}

// The properties a script has by code rather than by name: its parent (the language's
// top-level object when it names none) and that top-level object; other codes are undefined.
TEST_F(ComponentTest, PropertiesAskedForByCodeGiveTheParentAndTheTopLevelObject)
{
    OSAID plain = Compile("1");
    // The script ends by naming Child, so running it gives that script object as a value, whose
    // parent can then be asked for.
    OSAID child = Compile("script Base\nproperty kind : \"base\"\nend script\n"
                          "script Child\nproperty parent : Base\nend script\nChild");
    OSAID childValue = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci, child, 0, 0, &childValue), noErr);
    // Asks for a property through a 'prop' descriptor that holds a four-byte code in place of a
    // name. The shown text is cleared on failure, so a former answer cannot pass for the new one.
    auto byCode = [&](OSAID script, DescType code, std::string& shown) {
        Desc property;
        AECreateDesc(FOUR_CHAR_CODE("prop"), &code, sizeof code, &property.desc);
        OSAID value = kOSANullScript;
        const OSAError status = OSAGetProperty(ci, 0, script, &property, &value);
        shown = status == noErr ? Display(value) : std::string();
        return status;
    };
    std::string shown;
    ASSERT_EQ(byCode(plain, FOUR_CHAR_CODE("pare"), shown), noErr);
    EXPECT_EQ(shown, "AppleScript");
    ASSERT_EQ(byCode(plain, FOUR_CHAR_CODE("ascr"), shown), noErr);
    EXPECT_EQ(shown, "AppleScript");
    // Asked of the script object and not of the compiled script around it, which is why the answer
    // is Base and not the top-level object.
    ASSERT_EQ(byCode(childValue, FOUR_CHAR_CODE("pare"), shown), noErr);
    EXPECT_EQ(shown, "«script Base»");
    EXPECT_EQ(byCode(plain, FOUR_CHAR_CODE("zzzz"), shown), errOSAScriptError);
    EXPECT_EQ(ErrorNumber(), -2753);
}

TEST_F(ComponentTest, HandlerCopiedFromAnotherScriptRunsAndIsStoredWithIt)
{
    // What merging a library does: a handler and a property of one script copied into another.
    OSAID library = Compile("property greeting : \"hello\"\non greet(who)\nreturn greeting & \" \" & who\nend greet");
    // The handler that greet names does not exist yet. The call compiles all the same, because a
    // handler is looked up when the script runs.
    OSAID script = Compile("greet(\"there\")", kOSAModeCompileIntoContext);
    Desc greetName, greetingName;
    MakeText("greet", &greetName);
    MakeText("greeting", &greetingName);
    OSAID handler = kOSANullScript, value = kOSANullScript;
    ASSERT_EQ(OSAGetHandler(ci, 0, library, &greetName, &handler), noErr);
    // The handler reads the property greeting, so both are copied. The run below joins the copied
    // "hello" with the argument "there".
    ASSERT_EQ(OSASetHandler(ci, 0, script, &greetName, handler), noErr);
    ASSERT_EQ(OSAGetProperty(ci, 0, library, &greetingName, &value), noErr);
    ASSERT_EQ(OSASetProperty(ci, 0, script, &greetingName, value), noErr);
    // The library goes; the copy keeps the handler's tree alive.
    OSADispose(ci, handler);
    OSADispose(ci, value);
    OSADispose(ci, library);

    OSAID result = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci, script, 0, 0, &result), noErr);
    EXPECT_EQ(Display(result), "\"hello there\"");
    OSADispose(ci, result);

    // Stored, with or without source, and loaded again, the copied handler is still there.
    for (SInt32 mode : {SInt32(kOSAModeNull), SInt32(kOSAModePreventGetSource)}) {
        SCOPED_TRACE(mode);
        Desc stored;
        // Without its source the script must still carry the copied handler, though the handler
        // came from another script's compile.
        ASSERT_EQ(OSAStore(ci, script, typeOSAGenericStorage, mode, &stored), noErr);
        OSAID loaded = kOSANullScript;
        ASSERT_EQ(OSALoad(ci, &stored.desc, 0, &loaded), noErr);
        ASSERT_EQ(OSAExecute(ci, loaded, 0, 0, &result), noErr);
        EXPECT_EQ(Display(result), "\"hello there\"");
        OSAID again = kOSANullScript;
        // The handler is also found by name in the loaded script, so it belongs to the script
        // itself and is not merely reachable during a run.
        EXPECT_EQ(OSAGetHandler(ci, 0, loaded, &greetName, &again), noErr);
        OSADispose(ci, again);
        OSADispose(ci, result);
        OSADispose(ci, loaded);
    }

    // A script without copied handlers stores exactly as before: no program names in its entries.
    Desc plain;
    ASSERT_EQ(OSAStore(ci, Compile("on f()\nend f"), typeOSAGenericStorage, kOSAModeNull, &plain), noErr);
    // The flags are in the byte at offset 15. The bit for copied handlers must stay clear when a
    // script has none, so that its stored form does not change.
    EXPECT_EQ(BytesOf(plain.desc)[15] & AppleScript::kStorageForeignHandlersFlag, 0u);
}

TEST_F(ComponentTest, HandlersAreFoundByNameAndCalledThroughEvents)
{
    OSAID script = Compile("on add(a, b)\nreturn a + b\nend add\non open x\nreturn \"opened \" & x\nend open");
    Desc names;
    ASSERT_EQ(OSAGetHandlerNames(ci, 0, script, &names), noErr);
    long count = 0;
    AECountItems(&names.desc, &count);
    EXPECT_EQ(count, 2);

    Desc addName, noName;
    MakeText("add", &addName);
    MakeText("subtract", &noName);
    OSAID handler = kOSANullScript;
    EXPECT_EQ(OSAGetHandler(ci, 0, script, &addName, &handler), noErr);
    // A name without a handler is a script error and not a bad ID, since the script itself was
    // found.
    EXPECT_EQ(OSAGetHandler(ci, 0, script, &noName, &handler), errOSAScriptError);

    // A subroutine call: 'ascr'/'psbr' with the name and a list of arguments.
    Desc event, arguments;
    // The event has no target because it is never sent: it is handed straight to the script.
    ASSERT_EQ(AECreateAppleEvent(kASAppleScriptSuite, FOUR_CHAR_CODE("psbr"), nullptr, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event), noErr);
    AEPutParamDesc(&event.desc, FOUR_CHAR_CODE("snam"), &addName.desc);
    AECreateList(nullptr, 0, false, &arguments);
    for (SInt32 n : {40, 2})
        AEPutPtr(&arguments.desc, 0, typeSInt32, &n, sizeof n);
    AEPutParamDesc(&event.desc, keyDirectObject, &arguments.desc);
    OSAID result = kOSANullScript;
    ASSERT_EQ(OSAExecuteEvent(ci, &event.desc, script, 0, &result), noErr);
    // The positional arguments are bound to a and b, and 40 + 2 is 42.
    EXPECT_EQ(Display(result), "42");

    // The same through OSADoEvent answers in the reply.
    Desc reply;
    // The reply is made as a record because the answer is put into it by keyword; it is then read
    // back under keyAEResult.
    AECreateList(nullptr, 0, true, &reply);
    ASSERT_EQ(OSADoEvent(ci, &event.desc, script, 0, &reply.desc), noErr);
    SInt32 answer = 0;
    ASSERT_EQ(AEGetParamPtr(&reply.desc, keyAEResult, typeSInt32, nullptr, &answer, sizeof answer, nullptr), noErr);
    EXPECT_EQ(answer, 42);

    // Opening documents reaches the open handler; an event the script has no handler for
    // is not handled.
    Desc open, quit, file;
    AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &open);
    MakeText("doc", &file);
    AEPutParamDesc(&open.desc, keyDirectObject, &file.desc);
    // The open handler takes its parameter without parentheses, so the event's direct object is
    // bound to x.
    ASSERT_EQ(OSAExecuteEvent(ci, &open.desc, script, 0, &result), noErr);
    EXPECT_EQ(Display(result), "\"opened doc\"");
    AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &quit);
    // The script has no quit handler. The distinct status lets a host fall back to its own
    // behaviour, which an ordinary script error would not tell it.
    EXPECT_EQ(OSAExecuteEvent(ci, &quit.desc, script, 0, &result), errAEEventNotHandled);
}

// A handler named by an event's raw codes takes that event, whether or not any dictionary
// names it, with the direct parameter and the others bound by their keywords; it prints back
// as written and keeps all of that through a store and a load, run-only too.
TEST_F(ComponentTest, RawEventHandlersTakeTheirEventsAfterAStoreAndLoad)
{
    // The source is written exactly as the printer lays it out, tabs and completed ends included,
    // so it can be compared with its own printing below.
    const std::string source = "on «event daDUEDsv» theScript given «class kfil»:theFile, «class NAME»:n\n"
                               "\treturn {theScript, theFile, n}\n"
                               "end «event daDUEDsv»\n"
                               "on «event daDUEDcl» given «class kfil»:f\n"
                               "\treturn \"closed \" & f\n"
                               "end «event daDUEDcl»\n"
                               "on «event daDUEDop»\n"
                               "\treturn \"no parameters\"\n"
                               "end «event daDUEDop»\n";
    OSAID compiled = Compile(source);
    ASSERT_NE(compiled, kOSANullScript);
    Desc printed;
    ASSERT_EQ(OSAGetSource(ci, compiled, typeUnicodeText, &printed), noErr);
    EXPECT_EQ(U8(TextOf(printed.desc)), source);

    // The checks run on scripts that were stored and loaded, once with source and once without, so
    // the parameter keywords must be part of the stored program and cannot be taken from the
    // source text.
    for (SInt32 storeMode : {SInt32(kOSAModeNull), SInt32(kOSAModePreventGetSource)}) {
        SCOPED_TRACE(storeMode);
        Desc stored;
        ASSERT_EQ(OSAStore(ci, compiled, typeOSAGenericStorage, storeMode, &stored), noErr);
        OSAID script = kOSANullScript;
        ASSERT_EQ(OSALoad(ci, &stored.desc, 0, &script), noErr);

        // The parameters are pairs of a keyword and a text, which the loop turns into descriptors.
        // The expected text is only compared when the status is noErr.
        struct Case {
            FourCharCode eventID;
            std::vector<std::pair<AEKeyword, const char*>> parameters;
            OSAError status;
            const char* expected;
        };
        const Case cases[] = {
            {FOUR_CHAR_CODE("EDsv"), {{keyDirectObject, "s"}, {FOUR_CHAR_CODE("kfil"), "f"}, {FOUR_CHAR_CODE("NAME"), "n"}},
                noErr, "{\"s\", \"f\", \"n\"}"},
            {FOUR_CHAR_CODE("EDcl"), {{FOUR_CHAR_CODE("kfil"), "f"}}, noErr, "\"closed f\""},
            {FOUR_CHAR_CODE("EDop"), {}, noErr, "\"no parameters\""},
            // A parameter the handler needs and the event lacks is a script error, not a crash.
            {FOUR_CHAR_CODE("EDsv"), {{keyDirectObject, "s"}}, errOSAScriptError, ""},
            {FOUR_CHAR_CODE("EDxx"), {}, errAEEventNotHandled, ""},
        };
        for (const Case& c : cases) {
            Desc event;
            ASSERT_EQ(AECreateAppleEvent(FOUR_CHAR_CODE("daDU"), c.eventID, nullptr, kAutoGenerateReturnID,
                                         kAnyTransactionID, &event), noErr);
            // Parameters are bound by keyword and not by position. The event with 's', 'f' and 'n'
            // therefore gives the list in the order the handler's body names them.
            for (const auto& [keyword, text] : c.parameters) {
                Desc value;
                MakeText(text, &value);
                AEPutParamDesc(&event.desc, keyword, &value.desc);
            }
            OSAID result = kOSANullScript;
            EXPECT_EQ(OSAExecuteEvent(ci, &event.desc, script, 0, &result), c.status);
            if (c.status == noErr)
                EXPECT_EQ(Display(result), c.expected);

            // Whether the script handles the event, as a host asks before sending it.
            const FourCharCode codes[2] = {FOUR_CHAR_CODE("daDU"), c.eventID};
            Desc name;
            AECreateDesc(typeEventHandlerName, codes, sizeof codes, &name);
            OSAID handler = kOSANullScript;
            // Compared with errAEEventNotHandled and not with noErr, because the event that lacks
            // a parameter does have a handler. Its run fails, but the lookup has to succeed.
            EXPECT_EQ(OSAGetHandler(ci, 0, script, &name.desc, &handler) == noErr, c.status != errAEEventNotHandled);
            OSADispose(ci, handler);
        }
        OSADispose(ci, script);
    }

    // Raw codes of an event the language names itself reach that handler too.
    OSAID opener = Compile("on «event aevtodoc» x\nreturn \"opened \" & x\nend «event aevtodoc»");
    Desc open, file;
    // The codes aevt and odoc in the header are this class and this ID, so the event made from the
    // constants has to reach the handler written with raw codes.
    AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &open);
    MakeText("doc", &file);
    AEPutParamDesc(&open.desc, keyDirectObject, &file.desc);
    OSAID result = kOSANullScript;
    ASSERT_EQ(OSAExecuteEvent(ci, &open.desc, opener, 0, &result), noErr);
    EXPECT_EQ(Display(result), "\"opened doc\"");
    const FourCharCode openCodes[2] = {kCoreEventClass, kAEOpenDocuments};
    Desc openName;
    AECreateDesc(typeEventHandlerName, openCodes, sizeof openCodes, &openName);
    OSAID handler = kOSANullScript;
    // The lookup by codes also has to find it, as it does for events that no dictionary names.
    EXPECT_EQ(OSAGetHandler(ci, 0, opener, &openName.desc, &handler), noErr);
    OSADispose(ci, handler);

    // Malformed headers and ends are syntax errors.
    EXPECT_EQ(Run("on «event daDUEDs» x\nend «event daDUEDs»"),
              "error -2741: Expected handler name but found “«event daDUEDs»”.");
    // The end line has to repeat the whole code. A code of the same class with another ID is
    // refused, and the message quotes both.
    EXPECT_EQ(Run("on «event daDUEDsv» x\nend «event daDUEDcl»"),
              "error -2741: Expected “end” or “end «event daDUEDsv»” but found “end «event daDUEDcl»”.");
    // Repeated keywords are found by their codes, although the two variables have different names.
    EXPECT_EQ(Run("on «event daDUEDsv» given «class kfil»:a, «class kfil»:b\nend"),
              "error -2750: The «class kfil» parameter is specified more than once.");
    // An identifier is no parameter name in this place, even when its letters are those of a code;
    // the code has to be written as a «class» form.
    EXPECT_EQ(Run("on «event daDUEDsv» given kfil:a\nend"), "error -2741: Expected parameter name but found identifier.");
}

// Four-character codes are case-sensitive: two raw event handlers whose codes differ only in
// case are two handlers, each reached by its own event and call, also after a store and load.
// Handlers named by identifiers still ignore case.
TEST_F(ComponentTest, RawEventHandlersWhoseCodesDifferInCaseAreTwoHandlers)
{
    // The two raw codes have the same letters with the case of each swapped, so any comparison
    // that ignores case would merge them. The pick handler calls both from inside the script.
    const std::string source = "on «event daDUEDsv» x\n\treturn \"upper \" & x\nend «event daDUEDsv»\n"
                               "on «event dadueDSV» x\n\treturn \"lower \" & x\nend «event dadueDSV»\n"
                               "on pick()\n\ttell me to return {«event daDUEDsv» \"a\", «event dadueDSV» \"b\"}\nend pick\n";
    OSAID compiled = Compile(source);
    ASSERT_NE(compiled, kOSANullScript);
    Desc stored;
    ASSERT_EQ(OSAStore(ci, compiled, typeOSAGenericStorage, kOSAModeNull, &stored), noErr);
    OSAID loaded = kOSANullScript;
    ASSERT_EQ(OSALoad(ci, &stored.desc, 0, &loaded), noErr);

    // Both scripts go through the same checks, so a difference between the compiled and the stored
    // form is named by the trace.
    for (OSAID script : {compiled, loaded}) {
        SCOPED_TRACE(script == compiled ? "compiled" : "loaded");
        const struct {
            FourCharCode eventClass, eventID;
            OSAError status;
            const char* expected;
        } cases[] = {
            {FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("EDsv"), noErr, "\"upper s\""},
            {FOUR_CHAR_CODE("dadu"), FOUR_CHAR_CODE("eDSV"), noErr, "\"lower s\""},
            // A third spelling of the same letters is a third event, which no handler takes.
            {FOUR_CHAR_CODE("dadu"), FOUR_CHAR_CODE("edsv"), errAEEventNotHandled, ""},
        };
        for (const auto& c : cases) {
            Desc event, direct;
            ASSERT_EQ(AECreateAppleEvent(c.eventClass, c.eventID, nullptr, kAutoGenerateReturnID, kAnyTransactionID,
                          &event),
                noErr);
            MakeText("s", &direct);
            AEPutParamDesc(&event.desc, keyDirectObject, &direct.desc);
            OSAID result = kOSANullScript;
            EXPECT_EQ(OSAExecuteEvent(ci, &event.desc, script, 0, &result), c.status);
            if (c.status == noErr)
                EXPECT_EQ(Display(result), c.expected);
            // For the event without a handler the result is still the null ID, which OSADispose
            // accepts.
            OSADispose(ci, result);

            const FourCharCode codes[2] = {c.eventClass, c.eventID};
            Desc name;
            AECreateDesc(typeEventHandlerName, codes, sizeof codes, &name);
            OSAID handler = kOSANullScript;
            // In this table the only failure is a missing handler, so a found handler and a
            // successful run have to go together.
            EXPECT_EQ(OSAGetHandler(ci, 0, script, &name.desc, &handler) == noErr, c.status == noErr);
            OSADispose(ci, handler);
        }
        Desc names;
        ASSERT_EQ(OSAGetHandlerNames(ci, 0, script, &names.desc), noErr);
        long count = 0;
        AECountItems(&names.desc, &count);
        // The two raw handlers and pick. If case were ignored anywhere in the list, the count
        // would be 2.
        EXPECT_EQ(count, 3);
    }
    OSADispose(ci, loaded);

    // Calls inside the script reach the handler of their own spelling.
    EXPECT_EQ(Run(source + "pick()"), "{\"upper a\", \"lower b\"}");

    // The same codes twice, and identifiers that differ only in case, are still one handler.
    EXPECT_EQ(Run("on «event daDUEDsv»\nend «event daDUEDsv»\non «event daDUEDsv»\nend «event daDUEDsv»"),
        "error -2752: The «event daDUEDsv» handler is specified more than once.");
    // Names that are identifiers match without regard to case, and the message uses the first
    // spelling, Shout.
    EXPECT_EQ(Run("on Shout()\nend Shout\non shout()\nend shout"),
        "error -2752: The Shout handler is specified more than once.");
}

TEST_F(ComponentTest, ContextsLendTheirPropertiesToScriptsRunInThem)
{
    Desc name;
    MakeText("watch", &name);
    OSAID context = kOSANullScript;
    // Made without a parent context, so the only property a script can find in it by the name base
    // is the one set below.
    ASSERT_EQ(OSAMakeContext(ci, &name.desc, kOSANullScript, &context), noErr);
    long isContext = 0;
    ASSERT_EQ(OSAGetScriptInfo(ci, context, kOSAScriptIsTypeScriptContext, &isContext), noErr);
    EXPECT_EQ(isContext, 1);

    Desc propertyName;
    MakeText("base", &propertyName);
    OSAID seven = Compile("7");
    OSAID value = kOSANullScript;
    // Running the script 7 gives the value ID that OSASetProperty needs.
    ASSERT_EQ(OSAExecute(ci, seven, 0, 0, &value), noErr);
    ASSERT_EQ(OSASetProperty(ci, 0, context, &propertyName.desc, value), noErr);

    OSAID expression = Compile("base * 6");
    OSAID result = kOSANullScript;
    // The expression declares nothing named base itself. The name is found in the context passed
    // as the third argument, and 7 * 6 is 42.
    ASSERT_EQ(OSAExecute(ci, expression, context, 0, &result), noErr);
    EXPECT_EQ(Display(result), "42");

    // Compiled into the context, the source's names resolve there too.
    OSAID held = context;
    // The context's own ID is the target, and the mode makes the new program join the context and
    // keep what it holds. The property is still 7 afterwards, so the run gives 8.
    Compile("base + 1", kOSAModeCompileIntoContext, held);
    // No context is passed this time, because the script being run is the context.
    ASSERT_EQ(OSAExecute(ci, held, 0, 0, &result), noErr);
    EXPECT_EQ(Display(result), "8");
}

namespace {

struct ActiveCounter {
    int calls = 0;
    int stopAfter = 0;
};

OSErr CountingActiveProc(SRefCon refCon)
{
    auto* counter = static_cast<ActiveCounter*>(refCon);
    // Counts first and compares afterwards, so the call that reaches the limit is the one that
    // answers with the cancel error, and so does each later call.
    return ++counter->calls >= counter->stopAfter ? OSErr(userCanceledErr) : OSErr(noErr);
}

}  // namespace

TEST_F(ComponentTest, ActiveProcRunsBetweenStatementsAndStopsTheScript)
{
    ActiveCounter counter;
    // Well above the number of statements in the script below, so only a loop that keeps calling
    // the procedure can reach it.
    counter.stopAfter = 25;
    ASSERT_EQ(OSASetActiveProc(ci, &CountingActiveProc, &counter), noErr);
    OSAActiveUPP proc = nullptr;
    SRefCon refCon = nullptr;
    // The getter has to return both the procedure and its reference constant, since a host may
    // want to put them back later.
    ASSERT_EQ(OSAGetActiveProc(ci, &proc, &refCon), noErr);
    EXPECT_EQ(proc, &CountingActiveProc);
    EXPECT_EQ(refCon, &counter);

    // The loop is endless and has an empty body, so nothing but the procedure can end it. It must
    // therefore be called on each pass, even where there is no statement to run.
    EXPECT_EQ(Run("repeat\nend repeat"), "error -128: User canceled.");
    // Exactly 25, so the script stopped on the first error and did not call the procedure again.
    EXPECT_EQ(counter.calls, 25);
    // Once stopped, the next run goes on again.
    counter.stopAfter = 1000;
    // The limit is now far away and the count starts afresh, so the three statements of the next
    // script give three calls.
    counter.calls = 0;
    EXPECT_EQ(Run("set a to 1\nset b to 2\na + b"), "3");
    EXPECT_EQ(counter.calls, 3);
}

TEST_F(ComponentTest, HostProceduresLetOtherThreadsUseTheInstance)
{
    CheckHostProceduresLetOtherThreadsIn(ci);
}

TEST_F(ComponentTest, EveryAnnouncedWaitLetsOtherThreadsIn)
{
    CheckEveryAnnouncedWaitLetsOtherThreadsIn(ci);
}

TEST_F(ComponentTest, RunsFromOtherThreadsGoOnInTurn)
{
    CheckRunsGoOnInTurn(ci);
}

TEST_F(ComponentTest, ErrorRangesSelectTheFailingWordsOfThePrintedSource)
{
    CheckErrorRangesSelectTheFailingWords(ci);
}

TEST_F(ComponentTest, IDsAreChecked)
{
    OSAID script = Compile("1");
    OSAID copy = kOSANullScript, result = kOSANullScript;
    // A copy has an ID and a life of its own: the checks below dispose of the original and still
    // run the copy.
    ASSERT_EQ(OSACopyID(ci, script, &copy), noErr);
    EXPECT_NE(copy, script);
    EXPECT_EQ(OSADispose(ci, script), noErr);
    // A disposed ID is invalid at once, both for a second dispose and for a run.
    EXPECT_EQ(OSADispose(ci, script), errOSAInvalidID);
    EXPECT_EQ(OSAExecute(ci, script, 0, 0, &result), errOSAInvalidID);
    ASSERT_EQ(OSAExecute(ci, copy, 0, 0, &result), noErr);
    EXPECT_EQ(Display(result), "1");
    // Disposing of the null ID succeeds. The helpers count on this when they dispose of results
    // that a failed call never set.
    EXPECT_EQ(OSADispose(ci, kOSANullScript), noErr);
    Desc text;
    // To other calls the null ID is as invalid as any unknown one.
    EXPECT_EQ(OSADisplay(ci, 0, typeUnicodeText, 0, &text), errOSAInvalidID);
}

TEST(ComponentInstances, TwoInstancesRunOnTwoThreadsWithTheirOwnState)
{
    // A plain TEST has no fixture to install the bundle, so it is done here, before the threads
    // start.
    InstallComponentBundle();
    // Each thread opens, uses and closes its own instance, so nothing is shared through an ID.
    // Both scripts use the same global name, and a value that crossed over would show in the
    // totals.
    auto runIn = [](int seed, std::string& shown) {
        ComponentInstance ci = OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("ascr"));
        if (!ci) {
            shown = "no component";
            return;
        }
        Desc text;
        MakeText("global total\nset total to " + std::to_string(seed)
                     + "\nrepeat with i from 1 to 20000\nset total to total + 1\nend repeat\ntotal",
                 &text);
        OSAID script = kOSANullScript, result = kOSANullScript;
        Desc display;
        // The steps are chained, so a failure in one leaves the text empty and the comparison
        // after the joins reports it.
        if (OSACompile(ci, &text.desc, 0, &script) == noErr && OSAExecute(ci, script, 0, 0, &result) == noErr
            && OSADisplay(ci, result, typeUnicodeText, 0, &display.desc) == noErr)
            shown = U8(TextOf(display.desc));
        CloseComponent(ci);
    };
    std::string first, second;
    // std::ref is needed because std::thread copies its arguments, and the results would otherwise
    // not reach the strings declared here.
    std::thread a(runIn, 1000000, std::ref(first));
    std::thread b(runIn, 2000000, std::ref(second));
    // The strings are read only after both joins, when no thread can still be writing to them.
    a.join();
    b.join();
    // The loop adds 1 twenty thousand times to each seed: 1000000 becomes 1020000 and 2000000
    // becomes 2020000.
    EXPECT_EQ(first, "1020000");
    EXPECT_EQ(second, "2020000");
}

// The styles are the user's: tests that change them put the file back to none.
struct UserSourceStyles {
    static std::filesystem::path Path()
    {
        return testsupport::ScratchRoot() / "home/.config/traceleaf/AppleScriptSourceStyles.plist";
    }
    // Runs also when an ASSERT leaves the test early. Removing a file that does not exist is no
    // error, so a test that never wrote the styles can use it as well.
    ~UserSourceStyles() { std::filesystem::remove(Path()); }
};

TEST_F(ComponentTest, SourceStylesTravelAsStyleTableElements)
{
    UserSourceStyles restore;
    Handle styles = nullptr;
    ASSERT_EQ(ASGetSourceStyles(ci, &styles), noErr);
    std::vector<OSATextAttributes> attributes;
    ASSERT_EQ(ASCopySourceAttributes(ci, &attributes), noErr);
    // A style table element takes 18 bytes. The offsets used below are those within an element: 6
    // for the font number, 8 for the face, 10 for the size and 12 for the start of the colour.
    ASSERT_EQ(std::size_t(GetHandleSize(styles)), attributes.size() * 18);
    // A Handle points to a pointer, so one dereference gives the data. The pointer holds only
    // while the block is not resized.
    auto* bytes = reinterpret_cast<UInt8*>(*styles);
    // Families travel by their Font Manager number: Verdana has one of its own.
    EXPECT_EQ(attributes[1].fontFamily, "Verdana");
    // Fields are big-endian whatever the processor, so the number is put together from two bytes.
    // The second element starts at byte 18.
    EXPECT_EQ((bytes[18 + 6] << 8 | bytes[18 + 7]), 1025);

    // Element 4 (comments): Courier (22), face italic and bold, size 14, red. Element 5 names
    // a family number without a family, which keeps the family.
    auto* element = bytes + 4 * 18;
    element[6] = 0, element[7] = 22;
    // The face is a set of bits: 1 for bold and 2 for italic.
    element[8] = 3;
    element[10] = 0, element[11] = 14;
    // A colour component has 16 bits, so both bytes are set to reach the full FFFF.
    element[12] = 0xFF, element[13] = 0xFF;
    bytes[5 * 18 + 6] = 0x7F, bytes[5 * 18 + 7] = 0x00;
    ASSERT_EQ(ASSetSourceStyles(ci, styles), noErr);
    ASSERT_EQ(ASCopySourceAttributes(ci, &attributes), noErr);
    EXPECT_EQ(attributes[4].fontFamily, "Courier");
    EXPECT_EQ(attributes[4].face, 3);
    EXPECT_EQ(attributes[4].pointSize, 14);
    EXPECT_EQ(attributes[4].red, 0xFFFF);
    // A number that no family answers to must not clear the font or put another in its place.
    EXPECT_EQ(attributes[5].fontFamily, "Verdana");

    // One byte short of a single element, so the size is no whole number of elements. Resizing may
    // move the block, and the element pointers above are not used after this.
    SetHandleSize(styles, 17);
    EXPECT_EQ(ASSetSourceStyles(ci, styles), paramErr);
    DisposeHandle(styles);
}

TEST_F(ComponentTest, SourceStylesAreTheUsersAndSharedByEveryInstance)
{
    UserSourceStyles restore;
    ComponentInstance other = OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("ascr"));
    ASSERT_NE(other, nullptr);
    std::vector<OSATextAttributes> styles;
    ASSERT_EQ(ASCopySourceAttributes(ci, &styles), noErr);
    // Kept as the values to fall back on in the checks below, which holds as long as no styles
    // file exists when the test starts.
    const std::vector<OSATextAttributes> defaults = styles;
    // The fields are family, point size, face and then red, green and blue, so this is bold red
    // Menlo at 15 points.
    styles[2] = {"Menlo", 15, 1, 0xFFFF, 0, 0};
    ASSERT_EQ(ASSetSourceAttributes(ci, styles), noErr);

    std::vector<OSATextAttributes> seen;
    ASSERT_EQ(ASCopySourceAttributes(other, &seen), noErr);
    // The other instance was opened before the change and was told nothing, so it must notice the
    // new styles by itself.
    EXPECT_EQ(seen, styles);
    const std::string stored = testsupport::ReadFileBytes(UserSourceStyles::Path());
    // The styles are in the user's file as well, which is how they outlast the instance that set
    // them.
    EXPECT_NE(stored.find("<string>Menlo</string>"), std::string::npos);

    // More styles than the component has are refused and change nothing.
    std::vector<OSATextAttributes> tooMany = styles;
    tooMany.push_back(styles[0]);
    EXPECT_EQ(ASSetSourceAttributes(other, tooMany), paramErr);
    ASSERT_EQ(ASCopySourceAttributes(ci, &seen), noErr);
    // Asked through the first instance, although the refused call was made on the other: neither
    // may show a trace of it.
    EXPECT_EQ(seen, styles);

    // The file is read again when another process changes it; what it holds wrongly gives
    // the default of that value alone.
    const struct {
        const char* label;
        std::string file;
        // The style expected at index 2, which is the third entry of the file.
        OSATextAttributes style2;
    } cases[] = {
        {"not a property list", "garbage", defaults[2]},
        {"damaged entry",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array>"
         "<string>not a style</string><dict/>"
         "<dict><key>font</key><integer>5</integer><key>size</key><string>big</string>"
         "<key>face</key><integer>2</integer><key>red</key><integer>70000</integer>"
         "<key>green</key><integer>100</integer></dict></array></plist>",
         {defaults[2].fontFamily, defaults[2].pointSize, 2, defaults[2].red, 100, defaults[2].blue}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Written directly to the file and not through a call, as another program would change it.
        testsupport::WriteFileBytes(UserSourceStyles::Path(), c.file);
        ASSERT_EQ(ASCopySourceAttributes(other, &seen), noErr);
        ASSERT_EQ(seen.size(), defaults.size());
        EXPECT_EQ(seen[0], defaults[0]);
        // In the damaged entry a font that is a number, a size that is text and a red of 70000,
        // above the limit of 65535, each give way to the default. The face 2 and the green 100 are
        // good and are taken, and the missing blue is the default too.
        EXPECT_EQ(seen[2], c.style2);
    }
    std::filesystem::remove(UserSourceStyles::Path());
    ASSERT_EQ(ASCopySourceAttributes(ci, &seen), noErr);
    // With the file gone the styles are the defaults again, and not the last ones that were read.
    EXPECT_EQ(seen, defaults);
    CloseComponent(other);
}

// Styles of one instance's own format its source and displays, and nothing else: the user's
// styles, their file and every other instance stay as they are, and clearing them brings
// back the user's.
TEST_F(ComponentTest, AnInstancesOwnSourceStylesStayWithIt)
{
    UserSourceStyles restore;
    ComponentInstance other = OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("ascr"));
    ASSERT_NE(other, nullptr);
    std::vector<OSATextAttributes> user;
    ASSERT_EQ(ASCopySourceAttributes(ci, &user), noErr);
    const std::string text = "if 1 < 2 then return \"x\" -- note";
    const OSAID script = Compile(text);
    OSAID otherScript = kOSANullScript;
    {
        Desc source;
        // The text is plain ASCII, so its bytes are the same in typeChar's encoding and in UTF-8.
        ASSERT_EQ(AECreateDesc(typeChar, text.data(), Size(text.size()), &source.desc), noErr);
        ASSERT_EQ(OSACompile(other, &source.desc, 0, &otherScript), noErr);
    }
    // The point sizes of the runs of a script's source in an instance.
    auto sizes = [](ComponentInstance instance, OSAID id) {
        OSAAttributedString text;
        EXPECT_EQ(OSACopySourceString(instance, id, 0, &text), noErr);
        // A set, because the question is which sizes occur and not how often.
        std::set<double> seen;
        for (const auto& run : text.runs)
            seen.insert(run.attributes.pointSize);
        return seen;
    };
    // Taken before any change, to be compared both with the other instance and with this one after
    // its styles are cleared.
    const std::set<double> userSizes = sizes(ci, script);

    std::vector<OSATextAttributes> own = user;
    // The sizes start at 1000, far above the user's, so a single run that still has a user's style
    // falls below the limit checked afterwards.
    for (std::size_t i = 0; i < own.size(); ++i)
        own[i].pointSize = 1000 + double(i);
    // The null script ID addresses the instance itself. The value is the address of the vector,
    // passed as a long, and the vector stays in scope until the styles are cleared.
    ASSERT_EQ(OSASetScriptInfo(ci, kOSANullScript, AppleScript::kASInstanceSourceStyles, long(&own)), noErr);
    long set = 0;
    // Reading the same selector gives 1 or 0 for whether own styles are set, and not an address.
    ASSERT_EQ(OSAGetScriptInfo(ci, kOSANullScript, AppleScript::kASInstanceSourceStyles, &set), noErr);
    EXPECT_EQ(set, 1);
    // The script was compiled before the styles were set, so its source has to be formatted with
    // the styles in force now and not with those of its compile.
    for (double size : sizes(ci, script))
        EXPECT_GE(size, 1000);
    Desc styled;
    ASSERT_EQ(OSAGetSource(ci, script, typeStyledText, &styled), noErr);
    EXPECT_EQ(sizes(other, otherScript), userSizes);
    std::vector<OSATextAttributes> seen;
    ASSERT_EQ(ASCopySourceAttributes(ci, &seen), noErr);
    // This call answers with the user's styles even in the instance that has its own, so a
    // settings panel would not take the one for the other.
    EXPECT_EQ(seen, user);
    ASSERT_EQ(ASCopySourceAttributes(other, &seen), noErr);
    EXPECT_EQ(seen, user);
    EXPECT_FALSE(std::filesystem::exists(UserSourceStyles::Path()));

    // Too many styles, or none, are refused and keep what was set.
    for (std::size_t count : {std::size_t(0), own.size() + 1}) {
        // The two counts are an empty list and one more than the component has. Each is refused,
        // and the loop below shows that the styles set earlier still apply.
        std::vector<OSATextAttributes> wrong(count, own[0]);
        EXPECT_EQ(OSASetScriptInfo(ci, kOSANullScript, AppleScript::kASInstanceSourceStyles, long(&wrong)), paramErr);
    }
    for (double size : sizes(ci, script))
        EXPECT_GE(size, 1000);

    // A value of 0 in place of the address clears the instance's own styles.
    ASSERT_EQ(OSASetScriptInfo(ci, kOSANullScript, AppleScript::kASInstanceSourceStyles, 0), noErr);
    ASSERT_EQ(OSAGetScriptInfo(ci, kOSANullScript, AppleScript::kASInstanceSourceStyles, &set), noErr);
    EXPECT_EQ(set, 0);
    EXPECT_EQ(sizes(ci, script), userSizes);
    EXPECT_FALSE(std::filesystem::exists(UserSourceStyles::Path()));
    CloseComponent(other);
}

TEST_F(ComponentTest, ScriptFilesStoreAndLoadThroughTheComponent)
{
    const auto folder = testsupport::MakeScratchFolder("script-file");
    const std::string path = (folder / "saved.scpt").string();
    // The file is created empty first, because an FSRef can only be made for something that
    // exists.
    testsupport::WriteFileBytes(path, "");
    FSRef file;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &file, nullptr), noErr);

    OSAID script = Compile("property greeting : \"hello\"\ngreeting & \" again\"");
    ASSERT_EQ(OSAStoreFile(ci, script, typeOSAGenericStorage, kOSAModeNull, &file), noErr);
    const std::string bytes = testsupport::ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 4u);
    // The file ends with the same four bytes as a stored descriptor, so the stored form reaches
    // the disk to its end.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "\xFA\xDE\xDE\xAD");

    Boolean storable = false;
    OSAID loaded = kOSANullScript, result = kOSANullScript;
    ASSERT_EQ(OSALoadFile(ci, &file, &storable, kOSAModeNull, &loaded), noErr);
    // The load also tells whether the script may be stored again; this one was saved with its
    // source.
    EXPECT_TRUE(storable);
    ASSERT_EQ(OSAExecute(ci, loaded, 0, 0, &result), noErr);
    // The property and the text in the program both came through the file.
    EXPECT_EQ(Display(result), "\"hello again\"");
}

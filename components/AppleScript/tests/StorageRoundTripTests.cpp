// Stored compiled scripts: every value kind, the state runs leave, shared and cyclic
// structure and run-only storage come back from the bytes as they went in.

#include "engine/Display.h"
#include "engine/Interpreter.h"
#include "engine/Parser.h"
#include "engine/PrettyPrinter.h"
#include "engine/ScriptStorage.h"
#include "engine/UnicodeText.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace AppleScript;

namespace {

// A script error becomes text of the form "error 5: m", so a run that fails shows up as a mismatch
// in the caller's comparison and the test goes on. Other exceptions are not caught here.
std::string RunText(Interpreter& interpreter, const ScriptPtr& script)
{
    try {
        // Displaying the value happens inside the try as well, so a ScriptError raised there is
        // turned into text too.
        return ToUtf8(DisplayValue(interpreter.run(script)));
    } catch (const ScriptError& e) {
        return "error " + std::to_string(e.number) + ": " + ToUtf8(e.message);
    }
}

// Uses EXPECT because ASSERT needs a function returning void. After a failed store the failure is
// recorded and the caller still gets whatever the vector holds, so the following load reports a
// failure of its own.
std::vector<uint8_t> Store(const ScriptPtr& script, bool runOnly = false)
{
    std::vector<uint8_t> bytes;
    EXPECT_EQ(StoreScript(script, runOnly, bytes), noErr);
    return bytes;
}

// Compiles and runs the script once, stores it, loads the bytes into a new interpreter and
// answers what the loaded script's next run gives.
std::string RunStoredAfterOneRun(const std::string& source)
{
    Interpreter first;
    auto script = first.load(CompileSource(FromUtf8(source)));
    first.run(script);
    const auto bytes = Store(script);
    // The second interpreter shares nothing with the first except the bytes, so state that was not
    // stored cannot reach the second run.
    Interpreter second;
    LoadedScript loaded;
    EXPECT_EQ(LoadScript(bytes, second, loaded), noErr);
    // A failed load was recorded above without leaving the function, so the script pointer is
    // tested before it is run.
    return loaded.script ? RunText(second, loaded.script) : "not loaded";
}

// A script that sets its property on the first run and shows it on the next: the second
// result can only come from the stored value.
std::string KeepsValue(const std::string& expression)
{
    // With "42", the first run finds p missing, sets it and answers "set"; the loaded script then
    // skips the block and answers 42. If the value were lost, p would be missing value again and
    // the answer would be "set". An expression that gives a bare missing value would therefore
    // look lost even when stored correctly.
    return RunStoredAfterOneRun("property p : missing value\n"
                                "if p is missing value then\n"
                                "set p to " + expression + "\n"
                                "return \"set\"\n"
                                "end if\n"
                                "return p");
}

}  // namespace

TEST(StorageRoundTrip, EveryValueKindKeepsItsCurrentValue)
{
    struct Case {
        const char* expression;
        const char* shown;
    };
    // Each expression is spliced into AppleScript source, and shown is the UTF-8 display of the
    // value after loading. Character id 128512 lies outside the 16-bit range, so it is stored as a
    // surrogate pair. Missing value is tried inside a list because KeepsValue uses the bare one to
    // mean "not set yet". The empty list and the data without bytes cover zero lengths.
    const Case cases[] = {
        {"42", "42"},
        {"-536870911", "-536870911"},
        {"2.5E+100", "2.5E+100"},
        {"-0.125", "-0.125"},
        {"true", "true"},
        {"false", "false"},
        {"\"tab\" & tab & \"«»\" & (character id 128512)", "\"tab\t«»😀\""},
        {"{1, {2.5, \"x\"}, {}}", "{1, {2.5, \"x\"}, {}}"},
        {"{a:1, |b c|:{d:true}}", "{a:1, |b c|:{d:true}}"},
        {"date \"Saturday, December 12, 2026 at 16:00:00\"", "date \"Saturday, December 12, 2026 at 16:00:00\""},
        {"integer", "integer"},
        {"«class abcd»", "«class abcd»"},
        {"case", "case"},
        {"«constant abcd»", "«constant abcd»"},
        {"{missing value}", "{missing value}"},
        {"POSIX file \"/tmp/stored\"", "POSIX file \"/tmp/stored\""},
        {"«data utxt00410042»", "«data utxt00410042»"},
        {"«data rdat»", "«data rdat»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(KeepsValue(c.expression), c.shown);
    }
}

TEST(StorageRoundTrip, FileAndAliasValuesKeepTheirForm)
{
    Interpreter interpreter;
    auto script = interpreter.load(CompileSource(u"property a : 1\nproperty f : 2\nproperty x : 3"));
    // The values are placed straight into the properties, replacing the numbers the source
    // declares, and no run happens before storing. Running is not needed because the declared
    // properties exist as soon as the script is loaded.
    script->ownProperty(u"a")->value = Value::File(FileForm::Alias, u"Disk:Folder:a.txt");
    script->ownProperty(u"f")->value = Value::File(FileForm::File, u"Disk:b.txt");
    script->ownProperty(u"x")->value = Value::File(FileForm::PosixFile, u"/tmp/c");
    const auto bytes = Store(script);
    Interpreter other;
    LoadedScript loaded;
    // ASSERT leaves the test on a failed load, before the lines below follow loaded.script.
    ASSERT_EQ(LoadScript(bytes, other, loaded), noErr);
    // The displayed prefix tells the three forms apart: a value that kept its path but came back
    // in another form would fail here.
    EXPECT_EQ(DisplayValue(loaded.script->ownProperty(u"a")->value), u"alias \"Disk:Folder:a.txt\"");
    EXPECT_EQ(DisplayValue(loaded.script->ownProperty(u"f")->value), u"file \"Disk:b.txt\"");
    EXPECT_EQ(DisplayValue(loaded.script->ownProperty(u"x")->value), u"POSIX file \"/tmp/c\"");
}

TEST(StorageRoundTrip, PropertyChangedByRunsKeepsCounting)
{
    const auto program = CompileSource(u"property n : 0\nset n to n + 1\nreturn n");
    Interpreter interpreter;
    auto script = interpreter.load(program);
    EXPECT_EQ(RunText(interpreter, script), "1");
    auto bytes = Store(script);
    // Each pass loads into a new interpreter, runs, and stores again, so the second pass reads
    // bytes written from a script that itself came from storage. The stored n goes 1, 2, 3.
    for (const char* expected : {"2", "3"}) {
        Interpreter next;
        LoadedScript loaded;
        ASSERT_EQ(LoadScript(bytes, next, loaded), noErr);
        EXPECT_EQ(RunText(next, loaded.script), expected);
        // Must come after the run: storing before it would keep the old count, and the next pass
        // would answer 2 again.
        bytes = Store(loaded.script);
    }
}

// Each expected result lies one step past what the first run left. Counter's n goes 10, 11, then
// 12 after loading; a fresh script would answer 11. In the last script total is undefined at
// first, so the error branch sets it to 100, and the loaded script adds one to give 101.
TEST(StorageRoundTrip, RunVariablesScriptObjectsAndHandlersCarryOn)
{
    EXPECT_EQ(RunStoredAfterOneRun("script Counter\n"
                                   "property n : 10\n"
                                   "on bump()\n"
                                   "set n to n + 1\n"
                                   "return n\n"
                                   "end bump\n"
                                   "end script\n"
                                   "return Counter's bump()"),
        "12");
    // A handler held as a value is called through a variable of the run handler.
    EXPECT_EQ(RunStoredAfterOneRun("property h : missing value\n"
                                   "on twice(x)\n"
                                   "return x * 2\n"
                                   "end twice\n"
                                   "if h is missing value then\n"
                                   "set h to twice\n"
                                   "return 0\n"
                                   "end if\n"
                                   "set k to h\n"
                                   "return {k(21), h}"),
        "{42, «handler twice»}");
    // Variables of the implicit run handler keep their values between runs.
    EXPECT_EQ(RunStoredAfterOneRun("try\nset total to total + 1\non error\nset total to 100\nend try\nreturn total"),
        "101");
}

TEST(StorageRoundTrip, ReferencesStillPointIntoTheirContainers)
{
    // The second run changes the list through L and reads it through r. The answer is 9 only if r
    // still refers to the same list as L; a reference holding its own copy would give 2.
    EXPECT_EQ(RunStoredAfterOneRun("property L : {1, 2, 3}\n"
                                   "property r : missing value\n"
                                   "if r is missing value then\n"
                                   "set r to a reference to item 2 of L\n"
                                   "return 0\n"
                                   "end if\n"
                                   "set item 2 of L to 9\n"
                                   "return {contents of r, r}"),
        "{9, item 2 of {1, 9, 3}}");
}

// In AppleScript, set makes two variables share a list or a date instead of copying it. The second
// run changes them through a and d and reads them through b and e, so separately restored copies
// would give {{1, 2}, 12}.
TEST(StorageRoundTrip, SharedStructureStaysShared)
{
    // The same list in two properties, the same date in two properties.
    EXPECT_EQ(RunStoredAfterOneRun("property a : {1, 2}\n"
                                   "property b : missing value\n"
                                   "property d : date \"Saturday, December 12, 2026 at 16:00:00\"\n"
                                   "property e : missing value\n"
                                   "if b is missing value then\n"
                                   "set b to a\n"
                                   "set e to d\n"
                                   "return 0\n"
                                   "end if\n"
                                   "set item 1 of a to 9\n"
                                   "set day of d to 1\n"
                                   "return {b, day of e}"),
        "{{9, 2}, 1}");
}

// After the first run L is {1, L}, so item 2 of item 2 of L is L again, with two items. The last
// two results check that self leads to the running script itself, with its property n, and not to
// a duplicate.
TEST(StorageRoundTrip, CyclesComeBackWithoutEndlessRecursion)
{
    // A list containing itself, and a script referring to itself.
    EXPECT_EQ(RunStoredAfterOneRun("property L : {1}\n"
                                   "property self : missing value\n"
                                   "property n : 5\n"
                                   "if self is missing value then\n"
                                   "set end of L to L\n"
                                   "set self to me\n"
                                   "return 0\n"
                                   "end if\n"
                                   "return {count of item 2 of item 2 of L, self's n, self is me}"),
        "{2, 5, true}");

    // The same cycles are now checked from C++ by identity. Here L starts empty, so the list
    // itself is its first item, at index 0.
    Interpreter interpreter;
    auto script = interpreter.load(CompileSource(u"property L : {}\nproperty self : missing value\nset end of L to L\nset self to me"));
    interpreter.run(script);
    Interpreter other;
    LoadedScript loaded;
    ASSERT_EQ(LoadScript(Store(script), other, loaded), noErr);
    const Value& list = loaded.script->ownProperty(u"L")->value;
    ASSERT_EQ(list.kind(), ValueKind::List);
    // Compares the list pointers, not the contents: a nested copy, however alike, would fail.
    // Comparing contents would also have to descend into a list that never ends.
    EXPECT_EQ(list.list()->items.at(0).list(), list.list());
    EXPECT_EQ(loaded.script->ownProperty(u"self")->value.script(), loaded.script);
}

TEST(StorageRoundTrip, SourceIsKeptUnlessRunOnly)
{
    // The double dashes, the blank line and the uneven spacing must come back exactly, so the
    // comparison below needs the stored text and not a fresh printing of the tree.
    const std::u16string source = u"-- a secret remark\nproperty n : 1 -- another\n\nreturn n + 1";
    Interpreter interpreter;
    auto script = interpreter.load(CompileSource(source));

    LoadedScript withSource;
    ASSERT_EQ(LoadScript(Store(script), interpreter, withSource), noErr);
    std::u16string text;
    EXPECT_EQ(GetScriptSource(withSource, text), noErr);
    EXPECT_EQ(text, source);

    const auto runOnly = Store(script, true);
    StorageHeader header;
    ASSERT_EQ(ReadStorageHeader(runOnly, header), noErr);
    EXPECT_TRUE(header.runOnly);
    // Neither the source nor its comments are in the bytes.
    for (const char16_t* word : {u"secret", u"another"}) {
        // Builds the word as UTF-16 units with the high byte first, so "s" is 00 73. The search
        // proves something only while stored text has this layout; if the layout changes, this
        // pattern must change with it, or the words would go unfound for the wrong reason.
        std::vector<uint8_t> pattern;
        for (const char16_t* c = word; *c; ++c) {
            pattern.push_back(uint8_t(*c >> 8));
            pattern.push_back(uint8_t(*c));
        }
        // std::search returns the end of the searched range when the pattern does not occur.
        EXPECT_EQ(std::search(runOnly.begin(), runOnly.end(), pattern.begin(), pattern.end()), runOnly.end());
    }
    LoadedScript loaded;
    ASSERT_EQ(LoadScript(runOnly, interpreter, loaded), noErr);
    EXPECT_FALSE(loaded.hasSource);
    EXPECT_EQ(GetScriptSource(loaded, text), errOSASourceNotAvailable);
    // Nothing in the script changes n, so it stays 1 and every run answers 2, including the one
    // after the next round trip.
    EXPECT_EQ(RunText(interpreter, loaded.script), "2");

    // Stored again with source asked for, a run-only script still has none.
    LoadedScript again;
    // Passing false asks for the source to be kept, but the loaded script has none to give, so the
    // request succeeds and the result is still without source.
    ASSERT_EQ(LoadScript(Store(loaded.script, false), interpreter, again), noErr);
    EXPECT_EQ(GetScriptSource(again, text), errOSASourceNotAvailable);
    EXPECT_EQ(RunText(interpreter, again.script), "2");
}

// The nodes of one tree that write the same name or text share one copy of it, whether the
// tree was compiled or read back from storage, and what is read back is what was written.
TEST(StorageRoundTrip, NodesWritingOneNameShareItsText)
{
    const std::u16string source = u"on total(x)\n\treturn x + 1\nend total\n"
                                  u"set x to total(2)\nset x to x + total(x)\n"
                                  u"set t to \"alpha\" & \"beta\" & \"alpha\"\nreturn x + 1";
    // Each node's name and text, in the order of a walk of the tree.
    auto wordsOf = [](const Program& program) {
        std::vector<const NodeName*> words;
        // A lambda cannot name itself, so it receives itself as the first argument to recurse.
        // Children may be null and are skipped. Parents come before children and a name before its
        // node's text, so equal trees give equal sequences. The collected pointers point into the
        // tree, which must outlive them.
        auto walk = [&](auto& self, const Node* node) -> void {
            if (!node)
                return;
            for (const NodeName* word : {&node->name, &node->text})
                if (!word->empty())
                    words.push_back(word);
            for (const auto& child : node->children)
                self(self, child.get());
        };
        walk(walk, program.root.get());
        return words;
    };
    // Takes every pair whose contents are equal and requires the same string object behind both,
    // compared by address. Names and texts are in one list, so a name and a literal with the same
    // characters must share too.
    auto checkShared = [](const std::vector<const NodeName*>& words) {
        for (const NodeName* a : words)
            for (const NodeName* b : words)
                if (*a == b->str())
                    EXPECT_EQ(&a->str(), &b->str()) << ToUtf8(*a);
    };
    auto count = [](const std::vector<const NodeName*>& words, std::u16string_view word) {
        return std::count_if(words.begin(), words.end(), [&](const NodeName* w) { return *w == word; });
    };
    Interpreter interpreter;
    auto script = interpreter.load(CompileSource(source));
    const auto compiled = wordsOf(*script->program());
    checkShared(compiled);
    // These counts make sure repeated words were really collected; without repeats the sharing
    // check would compare each word only with itself and pass.
    EXPECT_EQ(count(compiled, u"x"), 6);
    EXPECT_EQ(count(compiled, u"alpha"), 2);

    LoadedScript loaded;
    ASSERT_EQ(LoadScript(Store(script), interpreter, loaded), noErr);
    const auto read = wordsOf(*loaded.script->program());
    // Must hold before the loop, which uses one index for both sequences.
    ASSERT_EQ(read.size(), compiled.size());
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i]->str(), compiled[i]->str());
    checkShared(read);
    // The first run of this script happens here, after loading: total(2) gives 3, then x is 3 + 4
    // = 7, and the script returns 8.
    EXPECT_EQ(RunText(interpreter, loaded.script), "8");
}

TEST(StorageRoundTrip, HeaderNamesFormatVersionAndComponent)
{
    Interpreter interpreter;
    const auto bytes = Store(interpreter.load(CompileSource(u"1")));
    // Four header words and the trailer take 20 bytes; with fewer, the ranges below could run past
    // the data.
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{'T', 'L', 'a', 's'}));
    // The expected bytes are written out and not taken from the engine's constants, so a changed
    // magic, version, component or byte order fails here. Numbers are stored high byte first.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 12), (std::vector<uint8_t>{'a', 's', 'c', 'r'}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0xFA, 0xDE, 0xDE, 0xAD}));
}

TEST(StorageRoundTrip, EveryConstructSurvivesAndRunsTheSame)
{
    // One script that uses every kind of node runs the same after a run-only round trip.
    const std::u16string source =
        u"property parent : AppleScript\n"
        u"global g\n"
        u"script Inner\n"
        u"property x : 1\n"
        u"end script\n"
        u"on add(a, b)\n"
        u"return a + b\n"
        u"end add\n"
        u"on greet of who given prefix:p\n"
        u"return p & who\n"
        u"end greet\n"
        u"on pair({a, b})\n"
        u"return b\n"
        u"end pair\n"
        u"local t\n"
        u"set g to 1\n"
        u"set t to {1, 2.5, \"s\", true, missing value, integer, case, «data abcd01», pi, me, it, {k:1}}\n"
        u"copy -(2 * 3) as text to u\n"
        u"set r to a reference to item 1 of t\n"
        u"set w to {item 1 of t, items 1 thru 2 of t, every item of t, first item of t, length of t}\n"
        u"set w2 to {text 1 thru word 2 of \"a b c\", text word 2 thru last word of \"a b c\"}\n"
        u"set end of t to 3\n"
        u"if g = 1 then\n"
        u"set g to 2\n"
        u"else if g > 5 then\n"
        u"set g to 3\n"
        u"else\n"
        u"set g to 4\n"
        u"end if\n"
        u"repeat 2 times\n"
        u"exit repeat\n"
        u"end repeat\n"
        u"repeat while false\n"
        u"end repeat\n"
        u"repeat until true\n"
        u"end repeat\n"
        u"repeat with i from 1 to 3 by 2\n"
        u"end repeat\n"
        u"repeat with v in {1}\n"
        u"end repeat\n"
        u"try\n"
        u"error \"m\" number 5\n"
        u"on error e number n\n"
        u"log e\n"
        u"stop log\n"
        u"start log\n"
        u"end try\n"
        u"considering case\n"
        u"set c to \"a\" is \"A\"\n"
        u"end considering\n"
        u"tell Inner to set y to its x\n"
        u"with timeout of 5 seconds\n"
        u"set z to (current date) is not missing value\n"
        u"end timeout\n"
        u"set cnt to count {1, 2}\n"
        u"return {add(1, 2), (greet of \"you\" given prefix:\"hi \"), pair({1, 2}), g, u, contents of r, c, y, z, cnt, \"a\" contains \"a\", date \"1/2/2020\" < date \"1/3/2020\", w2}";
    Interpreter interpreter;
    auto script = interpreter.load(CompileSource(source));
    const std::string expected = RunText(interpreter, script);
    // A literal expectation is needed because RunText turns errors into text: two runs failing
    // alike would otherwise count as equal. The value does not depend on the day of the run, as
    // the current date is only compared with missing value, and 1/2/2020 precedes 1/3/2020 whether
    // the day or the month comes first.
    EXPECT_EQ(expected, "{3, \"hi you\", 2, 2, \"-6\", 1, false, 1, true, 2, true, true, {\"a b\", \"b c\"}}");
    LoadedScript loaded;
    ASSERT_EQ(LoadScript(Store(script, true), interpreter, loaded), noErr);
    // This is a second run on stored state, and it matches because the script sets its variables
    // anew. Without "set g to 1", g would still be 2, take the else branch and end as 4.
    EXPECT_EQ(RunText(interpreter, loaded.script), expected);

    // With its source kept, the tree is the one compiled: it prints the same, comments and all.
    const std::u16string commented = source + u" -- the end\n-- after";
    auto original = CompileSource(commented);
    LoadedScript kept;
    ASSERT_EQ(LoadScript(Store(interpreter.load(original)), interpreter, kept), noErr);
    // Both sides are printed from trees, so the layout the printer chooses does not matter, only
    // that the loaded tree and its comments give the same text.
    EXPECT_EQ(PrettyPrint(*kept.program).text, PrettyPrint(*original).text);
}

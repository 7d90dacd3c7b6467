// Use statements and script libraries: libraries found by name in every domain's "Script
// Libraries" folder in each of their forms, one instance per script, version requirements,
// the additions rule, printing and storage of use statements, and damaged, missing and
// cyclic libraries.

#include "FakeApplications.h"
#include "ScriptRunner.h"

#include "engine/Display.h"
#include "engine/Parser.h"
#include "engine/PrettyPrinter.h"
#include "engine/ScriptLibraries.h"
#include "engine/ScriptStorage.h"
#include "engine/UnicodeText.h"

#include <plist/plist.h>

#include <cstdlib>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace AppleScript;
using namespace AppleScriptTests;
namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A compiled script file as the scripting layer writes it: the engine's bytes and the
// stored-script trailer (the component's subtype and 0xFADEDEAD).
std::string CompiledFile(const std::string& source)
{
    Interpreter interpreter;
    auto script = interpreter.load(CompileSource(FromUtf8(source)));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(StoreScript(script, false, bytes), noErr);
    std::string file(bytes.begin(), bytes.end());
    return file + std::string("ascr\xFA\xDE\xDE\xAD", 8);
}

// The libraries every test here finds: one or more in each folder the engine searches.
class ScriptLibraries : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const auto folders = ScriptLibraryFolders();
        ASSERT_EQ(folders.size(), 4u);
        const fs::path user = folders[0], local = folders[1], system = folders[2], support = folders[3];
        WriteFile(user / "Text Tools.applescript",
            "property version : \"1.5\"\n"
            "property calls : 0\n"
            "on trim(t)\n"
            "\tset calls to calls + 1\n"
            "\trepeat while t starts with \" \"\n\t\tset t to text 2 thru -1 of t\n\tend repeat\n"
            "\trepeat while t ends with \" \"\n\t\tset t to text 1 thru -2 of t\n\tend repeat\n"
            "\treturn t\n"
            "end trim\n"
            "on callCount()\n\treturn calls\nend callCount\n");
        WriteFile(local / "Counter.scpt", CompiledFile("property n : 0\non bump()\nset n to n + 1\nreturn n\nend bump"));
        WriteFile(system / "Greeter.scptd/Contents/Resources/Scripts/main.applescript",
            "on greet(x)\nreturn \"Hello, \" & x & \"!\"\nend greet");
        WriteFile(system / "Stored Bundle.scptd/Contents/Resources/Scripts/main.scpt",
            CompiledFile("on answer()\nreturn 42\nend answer"));
        WriteFile(support / "Program Tools.applescript", "on twice(x)\nreturn x * 2\nend twice");
        // The user domain comes first: this one hides the system domain's copy.
        WriteFile(system / "Text Tools.applescript", "property version : \"0.1\"");
        // A library that uses another.
        WriteFile(user / "Report.applescript",
            "use T : script \"Text Tools\"\non tidy(x)\nreturn \"[\" & T's trim(x) & \"]\"\nend tidy");
        WriteFile(user / "Cycle A.applescript", "use B : script \"Cycle B\"\non a()\nreturn 1\nend a");
        WriteFile(user / "Cycle B.applescript", "use A : script \"Cycle A\"\non b()\nreturn 2\nend b");
        WriteFile(user / "Self.applescript", "property me2 : script \"Self\"");
        WriteFile(user / "Damaged.scpt", std::string("TLas\0\0\0\1ascr\0\0\0\0garbage\xFA\xDE\xDE\xAD", 27));
        WriteFile(user / "Not A Script.scpt", "just some text");
        WriteFile(user / "Bad Syntax.applescript", "on broken(\nreturn 1");
        WriteFile(user / "Empty Bundle.scptd/Contents/Info.plist", "<plist></plist>");
        WriteFile(user / "Failing.applescript", "property p : 1 / 0");
        WriteFile(user / "Odd \"Name\" \\ Kit.applescript", "on f()\nreturn me\nend f");
        // A bundle library with a dictionary of its own: its commands are answered by the
        // handlers it writes in its own terms.
        const fs::path kit = user / "Greetings Kit.scptd/Contents";
        WriteFile(kit / "Info.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            "\t<key>CFBundleIdentifier</key>\n\t<string>org.example.greetings</string>\n"
            "\t<key>OSAScriptingDefinition</key>\n\t<string>Greetings &amp; More.sdef</string>\n"
            "</dict>\n</plist>\n");
        WriteFile(kit / "Resources/Greetings & More.sdef",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dictionary title=\"Greetings\">\n"
            "<suite name=\"Greetings\" code=\"GrKt\">\n"
            "<command name=\"greet person\" code=\"GrKtGrPs\">\n"
            "\t<direct-parameter type=\"text\"/>\n"
            "\t<parameter name=\"saying\" code=\"GrSy\" type=\"text\"/>\n"
            "\t<parameter name=\"loudly\" code=\"GrLd\" type=\"boolean\" optional=\"yes\"/>\n"
            "\t<result type=\"text\"/>\n</command>\n"
            "<command name=\"times greeted\" code=\"GrKtTmGr\"><result type=\"integer\"/></command>\n"
            "<command name=\"wave\" code=\"GrKtWave\"/>\n"
            "<command name=\"close\" code=\"GrKtClos\"><direct-parameter type=\"text\"/></command>\n"
            "<class name=\"greeting\" plural=\"greetings\" code=\"GrGt\">\n"
            "\t<property name=\"salutation\" code=\"GrSl\" type=\"text\"/>\n"
            "\t<property name=\"volume level\" code=\"GrVl\" type=\"integer\"/>\n"
            "</class>\n"
            "<enumeration name=\"moods\" code=\"GrMd\">\n"
            "\t<enumerator name=\"cheerful\" code=\"GrCh\"/>\n\t<enumerator name=\"gloomy\" code=\"GrGl\"/>\n"
            "</enumeration>\n</suite>\n</dictionary>\n");
        WriteFile(kit / "Resources/Scripts/main.applescript",
            "property greeted : 0\n"
            "property salutation : \"Hello\"\n"
            "on greet person p saying s loudly l\n"
            "\tset greeted to greeted + 1\n"
            "\tif l then return s & \", \" & p & \"!\"\n"
            "\treturn s & \", \" & p\n"
            "end greet person\n"
            "on times greeted\n\treturn greeted\nend times greeted\n"
            "on mood()\n\treturn cheerful\nend mood\n"
            // Its own commands, used inside it, go to itself.
            "on greetTwice(p)\n\tgreet person p saying \"Hi\" without loudly\n"
            "\treturn greet person p saying \"Hi\" with loudly\nend greetTwice\n");
        // The same library again, its Info.plist in the binary form.
        const fs::path binaryKit = user / "Binary Kit.scptd/Contents";
        {
            plist_t info = plist_new_dict();
            plist_dict_set_item(info, "OSAScriptingDefinition", plist_new_string("Greetings & More.sdef"));
            char* bytes = nullptr;
            uint32_t length = 0;
            plist_to_bin(info, &bytes, &length);
            WriteFile(binaryKit / "Info.plist", std::string(bytes, length));
            std::free(bytes);
            plist_free(info);
        }
        fs::copy(kit / "Resources", binaryKit / "Resources", fs::copy_options::recursive);
        const fs::path broken = user / "Broken Kit.scptd/Contents";
        WriteFile(broken / "Info.plist",
            "<plist><dict><key>OSAScriptingDefinition</key><string>Broken.sdef</string></dict></plist>");
        WriteFile(broken / "Resources/Broken.sdef", "<dictionary><suite name=\"x\" code=\"xxxx\">");
        WriteFile(broken / "Resources/Scripts/main.applescript", "1");
        const fs::path missing = user / "Missing Kit.scptd/Contents";
        WriteFile(missing / "Info.plist",
            "<plist><dict><key>OSAScriptingDefinition</key><string>../../Elsewhere.sdef</string></dict></plist>");
        WriteFile(missing / "Resources/Scripts/main.applescript", "1");
    }
};

TEST_F(ScriptLibraries, FoundInEveryFolderAndForm)
{
    ExpectOutcomes({
        {"tell script \"Text Tools\" to trim(\"  a b  \")", "\"a b\""},
        {"script \"Text Tools\"'s trim(\" x\")", "\"x\""},
        {"tell script \"Counter\"\nbump()\nbump()\nend tell", "2"},
        {"tell script \"Greeter\" to greet(\"Ann\")", "\"Hello, Ann!\""},
        {"tell script \"Stored Bundle\" to answer()", "42"},
        {"tell script \"Program Tools\" to twice(21)", "42"},
        {"version of script \"Text Tools\"", "\"1.5\""},
        {"class of script \"Counter\"", "script"},
        {"tell script \"Report\" to tidy(\" x \")", "\"[x]\""},
    });
}

TEST_F(ScriptLibraries, ALibraryIsNamedByTheReferenceThatLoadsIt)
{
    ExpectOutcomes({
        // As a value, in every form that reaches the library, and from inside it.
        {"script \"Counter\"", "script \"Counter\""},
        {"use C : script \"Counter\"\n{C, 1}", "{script \"Counter\", 1}"},
        {"tell script \"Text Tools\" to return it", "script \"Text Tools\""},
        {"script \"Odd \\\"Name\\\" \\\\ Kit\"'s f()", "script \"Odd \\\"Name\\\" \\\\ Kit\""},
        // In messages, whichever form the library was loaded from.
        {"use T : script \"Text Tools\"\nT's shout(\"a\")",
            "error -1708: script \"Text Tools\" doesn’t understand the “shout” message."},
        {"tell script \"Stored Bundle\" to nothing()",
            "error -1708: script \"Stored Bundle\" doesn’t understand the “nothing” message."},
        {"get colour of script \"Counter\"", "error -1728: Can’t get colour of script \"Counter\"."},
        {"script \"Counter\" + 1", "error -1700: Can’t make script \"Counter\" into type number."},
        // Other script objects keep their own names, and a copy is no longer the library.
        {"script s\nend script\n{s, script \"Greeter\"}", "{«script s», script \"Greeter\"}"},
        {"copy script \"Counter\" to c\nc", "«script»"},
    });
}

TEST_F(ScriptLibraries, UseBindsAPropertyToTheLibrary)
{
    ExpectOutcomes({
        {"use T : script \"Text Tools\"\nT's trim(\" y \")", "\"y\""},
        {"use T : script \"Text Tools\"\ntell T to trim(\"z \")", "\"z\""},
        {"use script \"Counter\"\nCounter's bump()", "1"},
        {"use C : script \"Counter\"\non run\nC's bump()\nreturn C's bump()\nend run", "2"},
        // A name that is no identifier binds nothing: the library is still loaded and checked.
        {"use script \"Text Tools\"\n1", "1"},
        {"use T : script \"Text Tools\"\nscript inner\non f()\nreturn T's trim(\" i \")\nend f\nend script\ninner's f()",
            "\"i\""},
    });
}

TEST_F(ScriptLibraries, OneInstancePerScriptInstance)
{
    ExpectOutcomes({
        // Every reference from one script (and its script objects) is one instance.
        {"use C : script \"Counter\"\nC's bump()\ntell script \"Counter\" to bump()\nscript \"Counter\"'s bump()", "3"},
        {"use T : script \"Text Tools\"\nT's trim(\"a\")\ntell script \"Text Tools\" to trim(\"b\")\nT's callCount()",
            "2"},
        {"script s\non f()\nscript \"Counter\"'s bump()\nend f\nend script\ns's f()\nscript \"Counter\"'s bump()", "2"},
        // A library gets its own instance of the libraries it uses.
        {"tell script \"Report\" to tidy(\"a\")\nscript \"Text Tools\"'s callCount()", "0"},
    });
    // Another script instance starts with fresh libraries.
    const auto program = CompileSource(u"use C : script \"Counter\"\nC's bump()");
    Interpreter interpreter;
    auto first = interpreter.load(program);
    auto second = interpreter.load(program);
    EXPECT_EQ(ToUtf8(DisplayValue(interpreter.run(first))), "1");
    EXPECT_EQ(ToUtf8(DisplayValue(interpreter.run(first))), "2");
    EXPECT_EQ(ToUtf8(DisplayValue(interpreter.run(second))), "1");
}

TEST_F(ScriptLibraries, VersionRequirements)
{
    ExpectOutcomes({
        {"use AppleScript version \"2.4\"\n1 + 1", "2"},
        {"use AppleScript\n1 + 1", "2"},
        {"use AppleScript version \"2.8\"\n3", "3"},
        {"use AppleScript version \"2.10\"\n1", "compile error -1728: Can’t get AppleScript version \"2.10\". @0-30"},
        {"use AppleScript version \"3\"\n1", "compile error -1728: Can’t get AppleScript version \"3\". @0-27"},
        {"use T : script \"Text Tools\" version \"1.2\"\nT's version", "\"1.5\""},
        {"use T : script \"Text Tools\" version \"1.5.0\"\n1", "1"},
        {"use T : script \"Text Tools\" version \"1.10\"\n1",
            "error -1728: Can’t get script \"Text Tools\" version \"1.10\"."},
        {"use T : script \"Text Tools\" version \"2.0\"\n1",
            "error -1728: Can’t get script \"Text Tools\" version \"2.0\"."},
        // A library without a version property meets no requirement.
        {"use C : script \"Counter\" version \"1.0\"\n1", "error -1728: Can’t get script \"Counter\" version \"1.0\"."},
        {"use T : script \"Text Tools\" version 2\n1", "compile error -2741: Expected version text but found number. @36-37"},
    });
}

TEST_F(ScriptLibraries, BadUseStatementsAndLibraries)
{
    ExpectOutcomes({
        {"tell script \"Nowhere\" to f()", "error -1728: Can’t get script \"Nowhere\"."},
        {"script \"Nowhere\"", "error -1728: Can’t get script \"Nowhere\"."},
        {"use N : script \"Nowhere\"\n1", "compile error -1728: Can’t get script \"Nowhere\". @8-24"},
        // Names never reach outside the folders.
        {"script \"../Script Libraries/Counter\"", "error -1728: Can’t get script \"../Script Libraries/Counter\"."},
        {"script \".hidden\"", "error -1728: Can’t get script \".hidden\"."},
        {"script \"\"", "error -1728: Can’t get script \"\"."},
        {"use framework \"Foundation\"\n1",
            "compile error -2740: Frameworks can’t be used: this AppleScript has no bridge to Objective-C. @0-26"},
        {"on f()\nuse script \"Counter\"\nend f",
            "compile error -2740: A use statement can only appear at the top level of a script. @7-10"},
        {"use script \"Cycle A\"\n1",
            "error -1728: The script library “Cycle A” can’t be loaded: it uses itself through the libraries it uses."},
        {"script \"Self\"", "error -1728: The script library “Self” can’t be loaded: it uses itself through the libraries it uses."},
        {"script \"Damaged\"", "error -1702: The script library “Damaged” is damaged or is not a compiled script."},
        {"script \"Not A Script\"", "error -1702: The script library “Not A Script” is damaged or is not a compiled script."},
        {"script \"Bad Syntax\"",
            "error -2741: The script library “Bad Syntax” can’t be compiled: Expected variable name but found end of line."},
        {"script \"Empty Bundle\"", "error -1702: The script library “Empty Bundle” has no main script in its bundle."},
        {"script \"Failing\"", "error -2701: Can’t divide 1.0 by zero."},
        // "use" stays an ordinary name where no use statement follows it.
        {"set use to 3\nuse + 1", "4"},
    });
}

TEST_F(ScriptLibraries, UseStatementsPrintAndSurviveStorage)
{
    const std::string source = "use AppleScript version \"2.4\"\n"
                               "use scripting additions\n"
                               "use T : script \"Text Tools\" version \"1.2\"\n"
                               "use script \"Counter\"\n"
                               "\n"
                               "tell script \"Counter\" to bump()\n"
                               "T's trim(\" a \") & Counter's bump()\n";
    const auto program = CompileSource(FromUtf8(source));
    EXPECT_EQ(ToUtf8(PrettyPrint(*program).text), source);

    Interpreter first;
    auto script = first.load(program);
    EXPECT_EQ(ToUtf8(DisplayValue(first.run(script))), "\"a2\"");
    std::vector<uint8_t> bytes;
    ASSERT_EQ(StoreScript(script, false, bytes), noErr);

    // The loaded script binds the libraries installed where it is loaded, afresh.
    Interpreter second;
    LoadedScript loaded;
    ASSERT_EQ(LoadScript(bytes, second, loaded), noErr);
    second.bindUseStatements(loaded.script);
    EXPECT_EQ(ToUtf8(PrettyPrint(*loaded.program).text), source);
    EXPECT_EQ(ToUtf8(DisplayValue(second.run(loaded.script))), "\"a2\"");
}

TEST_F(ScriptLibraries, DamagedUseStatementsInStoredDataLoadSoundlyOrAreRefused)
{
    // Whatever a changed byte makes of a use statement (its kind, its version, what it names),
    // the load answers a status or gives a script whose run ends with a result or an error.
    Interpreter first;
    auto script = first.load(CompileSource(
        u"use AppleScript version \"2.4\"\nuse T : script \"Text Tools\" version \"1.2\"\nuse application \"TextPad\"\nT's trim(\" a \")"));
    std::vector<uint8_t> good;
    ASSERT_EQ(StoreScript(script, true, good), noErr);
    size_t refused = 0;
    for (size_t offset = 16; offset + 4 < good.size(); ++offset) {
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(good[offset] ^ 0x01), uint8_t(good[offset] + 1)}) {
            auto bytes = good;
            bytes[offset] = value;
            Interpreter interpreter;
            LoadedScript loaded;
            const OSStatus status = LoadScript(bytes, interpreter, loaded);
            if (status != noErr) {
                EXPECT_EQ(status, errOSACorruptData) << "offset " << offset;
                ++refused;
                continue;
            }
            try {
                interpreter.bindUseStatements(loaded.script);
                interpreter.run(loaded.script);
            } catch (const ScriptError&) {
            }
        }
    }
    EXPECT_GT(refused, 0u);
}

TEST_F(ScriptLibraries, UseStatementsAndTheScriptingAdditions)
{
    FakeApplications applications;
    // Without any use statement, or with "use scripting additions", their terms are known.
    EXPECT_EQ(Recompiled("display dialog \"hi\"", applications), "display dialog \"hi\"\n");
    EXPECT_EQ(Recompiled("use scripting additions\ndisplay dialog \"hi\"", applications),
        "use scripting additions\ndisplay dialog \"hi\"\n");
    EXPECT_EQ(Recompiled("use T : script \"Text Tools\"\nuse scripting additions\nrandom number 5", applications),
        "use T : script \"Text Tools\"\nuse scripting additions\nrandom number 5\n");
    // A script with use statements that does not name them does not know their terms.
    EXPECT_EQ(RunWithApplications("use AppleScript version \"2.4\"\ndisplay dialog \"hi\"", applications),
        "compile error -2741: Expected end of line but found identifier.");
    EXPECT_EQ(RunWithApplications("use T : script \"Text Tools\"\nrandom number 5", applications),
        "compile error -2741: Expected end of line but found class name.");
}

TEST_F(ScriptLibraries, UseApplicationGivesItsTermsAndAProperty)
{
    FakeApplications applications;
    EXPECT_EQ(Recompiled("use application \"TextPad\"\nTextPad", applications), "use application \"TextPad\"\nTextPad\n");
    EXPECT_EQ(RunWithApplications("use application \"TextPad\"\nTextPad", applications), "application \"TextPad\"");
    EXPECT_EQ(RunWithApplications("use TP : application \"TextPad\"\ntell TP to get name of document 1", applications)
                  .rfind("error", 0),
        std::string::npos);
    // Its terms compile outside any tell block: "modified" is TextPad's property.
    applications.sent.clear();
    EXPECT_EQ(RunWithApplications("use application \"TextPad\"\nget modified of document 1 of TextPad", applications),
        "");
    EXPECT_EQ(applications.sent,
        std::vector<std::string>{"TextPad core/getd ----:modified of document 1 of application \"TextPad\""});
}

TEST_F(ScriptLibraries, ABundleLibrarysDictionaryGivesCommandsItsHandlersAnswer)
{
    ExpectOutcomes({
        {"use K : script \"Greetings Kit\"\ngreet person \"Ann\" saying \"Hello\" with loudly", "\"Hello, Ann!\""},
        {"use K : script \"Greetings Kit\"\ngreet person \"Bo\" saying \"Hi\" without loudly", "\"Hi, Bo\""},
        // One instance: the commands and the use statement's property reach the same object.
        {"use K : script \"Greetings Kit\"\ngreet person \"A\" saying \"B\" without loudly\n"
         "greet person \"C\" saying \"D\" without loudly\n{times greeted, K's greeted}",
            "{2, 2}"},
        // Inside handlers, script objects and tell blocks the commands still go to the library.
        {"use script \"Greetings Kit\"\non f(x)\nreturn greet person x saying \"Hey\" without loudly\nend f\n"
         "script s\non g()\nreturn f(\"Di\")\nend g\nend script\ntell s to g()",
            "\"Hey, Di\""},
        {"use script \"Greetings Kit\"\ntell {1, 2}\nreturn greet person \"Ed\" saying \"Yo\" without loudly\nend tell",
            "\"Yo, Ed\""},
        // The library's own commands, used inside the library, and its constants.
        {"use K : script \"Greetings Kit\"\nK's greetTwice(\"Flo\")", "\"Hi, Flo!\""},
        {"use K : script \"Binary Kit\"\ngreet person \"Di\" saying \"Hello\" with loudly", "\"Hello, Di!\""},
        {"use K : script \"Greetings Kit\"\n{K's mood() = cheerful, K's mood() = gloomy}", "{true, false}"},
        // A command the library has no handler for.
        {"use K : script \"Greetings Kit\"\nwave",
            "error -1708: script \"Greetings Kit\" doesn’t understand the “wave” message."},
        // The raw event, told to the library, runs the same handler.
        {"tell script \"Greetings Kit\" to «event GrKtGrPs» \"Gus\" given «class GrSy»:\"Bye\", «class GrLd»:false",
            "\"Bye, Gus\""},
        // Without the use statement the words are no command.
        {"greet person \"Ann\" saying \"Hello\"", "compile error -2741: Expected end of line but found identifier. @6-12"},
        // A dictionary that is damaged or lies outside the bundle is a clear compile error.
        {"use script \"Broken Kit\"\n1",
            "compile error -1702: The script library “Broken Kit” has a damaged dictionary: no element found (line 1). @4-23"},
        {"use script \"Missing Kit\"\n1",
            "compile error -1702: The script library “Missing Kit” has a damaged dictionary: its name “../../Elsewhere.sdef” "
            "is not a file name. @4-24"},
    });
}

TEST_F(ScriptLibraries, LibraryCommandsPrintAndSurviveStorage)
{
    FakeApplications applications;
    const std::string source = "use K : script \"Greetings Kit\"\ngreet person \"Ann\" saying \"Hello\" with loudly\n";
    EXPECT_EQ(Recompiled(source, applications), source);
    EXPECT_EQ(Recompiled(source, applications, true),
        "use K : script \"Greetings Kit\"\n«event GrKtGrPs» \"Ann\" given «class GrSy»:\"Hello\", «class GrLd»:true\n");
    // A stored script keeps where its library commands go.
    Interpreter interpreter;
    auto script = interpreter.load(CompileSource(FromUtf8(source)));
    std::vector<uint8_t> bytes;
    ASSERT_EQ(StoreScript(script, false, bytes), noErr);
    Interpreter again;
    LoadedScript loaded;
    ASSERT_EQ(LoadScript(bytes, again, loaded), noErr);
    EXPECT_EQ(ToUtf8(DisplayValue(again.run(loaded.script))), "\"Hello, Ann!\"");
    // So does one of the library's properties written alone.
    const std::string property = "use K : script \"Greetings Kit\"\nsalutation & \"!\"\n";
    EXPECT_EQ(Recompiled(property, applications), property);
    std::vector<uint8_t> stored;
    ASSERT_EQ(StoreScript(interpreter.load(CompileSource(FromUtf8(property))), false, stored), noErr);
    Interpreter third;
    LoadedScript reloaded;
    ASSERT_EQ(LoadScript(stored, third, reloaded), noErr);
    third.bindUseStatements(reloaded.script);
    EXPECT_EQ(ToUtf8(DisplayValue(third.run(reloaded.script))), "\"Hello!\"");
}

TEST_F(ScriptLibraries, UseApplicationSendsCommandsOutsideTellBlocksToIt)
{
    struct UseCase {
        const char* script;
        std::vector<std::string> events;
    };
    const std::vector<UseCase> cases = {
        {"use application \"TextPad\"\nmake new document with properties {name:\"N\"}",
            {"TextPad core/crel kocl:document prdt:{name:\"N\"}"}},
        // Elements written without a container belong to it too.
        {"use application \"TextPad\"\nclose document 1 saving no",
            {"TextPad core/clos ----:document 1 of application \"TextPad\" savo:no"}},
        {"use application \"TextPad\"\nget name of every document",
            {"TextPad core/getd ----:name of every document of application \"TextPad\""}},
        {"use TP : application \"TextPad\"\non f()\nreturn exists document 2\nend f\nf()",
            {"TextPad core/doex ----:document 2 of application \"TextPad\""}},
        // A tell block to the application or its objects still decides.
        {"use application \"TextPad\"\ntell document 1 of application \"TextPad\" to close",
            {"TextPad core/clos ----:document 1 of application \"TextPad\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        FakeApplications applications;
        const std::string outcome = RunWithApplications(c.script, applications);
        EXPECT_EQ(outcome.rfind("error", 0), std::string::npos) << outcome;
        EXPECT_EQ(applications.sent, c.events);
    }
    // The scripting additions' commands still go to the current application.
    FakeApplications applications;
    RunWithApplications("use application \"TextPad\"\nuse scripting additions\nrandom number 5", applications);
    ASSERT_EQ(applications.sent.size(), 1u);
    EXPECT_EQ(applications.sent[0].rfind("current application", 0), 0u) << applications.sent[0];
    EXPECT_TRUE(applications.last.scriptingAddition);
}

TEST_F(ScriptLibraries, UseApplicationOwnsPropertiesWrittenAlone)
{
    // A property of the used application's terms, written alone outside any tell block, is
    // the application's: got, set and tested there, in handlers too. A variable or property
    // of the script's own of that name keeps it, and so does a tell block.
    struct UseCase {
        const char* script;
        const char* outcome;
        std::vector<std::string> events;
    };
    const std::vector<UseCase> cases = {
        {"use application \"TextPad\"\nname", "\"got\"", {"TextPad core/getd ----:name of application \"TextPad\""}},
        {"use application \"TextPad\"\n{version, modified}", "{\"got\", \"got\"}",
            {"TextPad core/getd ----:version of application \"TextPad\"",
                "TextPad core/getd ----:modified of application \"TextPad\""}},
        {"use TP : application \"TextPad\"\non f()\nreturn name & \"!\"\nend f\nf()", "\"got!\"",
            {"TextPad core/getd ----:name of application \"TextPad\""}},
        {"use application \"TextPad\"\nset name to \"X\"", "\"X\"",
            {"TextPad core/setd ----:name of application \"TextPad\" data:\"X\""}},
        {"use application \"TextPad\"\nget name of document 1", "\"got\"",
            {"TextPad core/getd ----:name of document 1 of application \"TextPad\""}},
        // The script's own names.
        {"use application \"TextPad\"\nproperty modified : 5\nmodified + 1", "6", {}},
        {"use application \"TextPad\"\nglobal version\nset version to 2\nversion", "2", {}},
        {"use application \"TextPad\"\non f(version)\nreturn version\nend f\nf(3)", "3", {}},
        {"use application \"TextPad\"\non f()\nlocal modified\nset modified to 4\nreturn {modified, my name}\nend f\nf()",
            "{4, \"\"}", {}},
        // Another target takes them inside a tell block.
        {"use application \"TextPad\"\nscript s\nproperty name : \"S\"\nend script\ntell s to name", "\"S\"", {}},
        // A property named as a class of the language is that class written alone.
        {"use application \"TextPad\"\n{class of \"a\" is text, text}", "{true, text}", {}},
        // Without a use statement nothing is sent.
        {"using terms from application \"TextPad\"\nmodified\nend using terms from",
            "error -1728: Can’t get modified of «script».", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        FakeApplications applications;
        applications.answer = [](const EventRequest& request) -> Value {
            return request.eventID == FOUR_CHAR_CODE("getd") ? Value::Text(u"got") : Value();
        };
        EXPECT_EQ(RunWithApplications(c.script, applications), c.outcome);
        EXPECT_EQ(applications.sent, c.events);
    }
}

TEST_F(ScriptLibraries, ALibrarysCommandsGoToItInsideAnApplicationsTellBlock)
{
    // A command is sent where its term comes from: a library's command inside a tell block
    // to an application runs the library's handler, its parameters got from the tell's
    // target as any other value there is.
    FakeApplications applications;
    applications.answer = [](const EventRequest& request) -> Value {
        return request.eventID == FOUR_CHAR_CODE("getd") ? Value::Text(u"Notes") : Value();
    };
    EXPECT_EQ(RunWithApplications("use script \"Greetings Kit\"\nuse scripting additions\n"
                                  "tell application \"TextPad\"\n"
                                  "set g to greet person (get name of document 1) saying \"Hi\" with loudly\n"
                                  "tell document 1 to set h to times greeted\n"
                                  "end tell\n{g, h}",
                  applications),
        "{\"Hi, Notes!\", 1}");
    EXPECT_EQ(applications.sent,
        std::vector<std::string>{"TextPad core/getd ----:name of document 1 of application \"TextPad\""});
    // A term the application's dictionary has too is the application's there, the library's
    // elsewhere.
    applications.sent.clear();
    EXPECT_EQ(RunWithApplications("use script \"Greetings Kit\"\nuse scripting additions\n"
                                  "tell application \"TextPad\" to close document 1",
                  applications),
        "");
    EXPECT_EQ(applications.sent, std::vector<std::string>{"TextPad core/clos ----:document 1 of application \"TextPad\""});
    EXPECT_EQ(RunWithApplications("use script \"Greetings Kit\"\nclose \"x\"", applications),
        "error -1708: script \"Greetings Kit\" doesn’t understand the “close” message.");
}

TEST_F(ScriptLibraries, ABundleLibrarysClassesAndPropertiesNameItsObjects)
{
    ExpectOutcomes({
        // Its properties written alone are the library instance's, got and set there, unless
        // the script has its own of that name.
        {"use K : script \"Greetings Kit\"\nsalutation", "\"Hello\""},
        {"use K : script \"Greetings Kit\"\non f()\nset salutation to \"Hey\"\nend f\nf()\n"
         "{salutation, K's salutation, greet person \"Al\" saying salutation without loudly}",
            "{\"Hey\", \"Hey\", \"Hey, Al\"}"},
        {"use K : script \"Greetings Kit\"\nset salutation of K to \"Yo\"\nsalutation", "\"Yo\""},
        {"use script \"Greetings Kit\"\nproperty salutation : \"Mine\"\nsalutation", "\"Mine\""},
        {"use script \"Greetings Kit\"\nscript s\nproperty salutation : \"S\"\nend script\ntell s to get salutation",
            "\"S\""},
        // What the library does not have, and what a script object cannot have: elements.
        {"use script \"Greetings Kit\"\nvolume level",
            "error -1728: Can’t get volume level of script \"Greetings Kit\"."},
        {"use script \"Greetings Kit\"\nset volume level to 3",
            "error -10006: Can’t set volume level of script \"Greetings Kit\" to 3."},
        {"use script \"Greetings Kit\"\ngreeting 1", "error -1728: Can’t get «class GrGt» 1 of script \"Greetings Kit\"."},
        {"use script \"Greetings Kit\"\nget every greeting",
            "error -1728: Can’t get every «class GrGt» of script \"Greetings Kit\"."},
        {"use script \"Greetings Kit\"\nset greeting 1 to 2",
            "error -10006: Can’t set «class GrGt» 1 of script \"Greetings Kit\" to 2."},
    });
}

}  // namespace

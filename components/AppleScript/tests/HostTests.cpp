// osascript-host as a child process: results in both forms, arguments for the run handler,
// standard input, error reports and exit codes, --print-source (printed from the tree that
// runs), -o and the text encodings and line ends of script files.

#include "ComponentFixture.h"
#include "HostProcess.h"

#include <algorithm>

#include "engine/ScriptStorage.h"
#include "support/ScratchFolder.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace ComponentTests;

namespace {

class HostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallComponentBundle(); }

    std::string ScriptFile(const std::string& name, const std::string& bytes)
    {
        const auto path = folder_ / name;
        testsupport::WriteFileBytes(path, bytes);
        return path.string();
    }

    std::filesystem::path folder_ = testsupport::MakeScratchFolder("host");
};

}  // namespace

TEST_F(HostTest, RunsScriptFilesInEveryTextEncodingAndLineEnd)
{
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"lf.applescript", "set x to \"caf\xC3\xA9\"\nset y to 2\nx & y\n"},
        {"crlf-bom.applescript", "\xEF\xBB\xBFset x to \"caf\xC3\xA9\"\r\nset y to 2\r\nx & y\r\n"},
        {"cr-roman.applescript", "set x to \"caf\x8E\"\rset y to 2\rx & y\r"},
        {"utf16le.applescript",
         std::string("\xFF\xFE" "s\0e\0t\0 \0x\0 \0t\0o\0 \0\"\0c\0a\0f\0\xE9\0\"\0\n\0x\0 \0&\0 \0" "2\0", 44)},
        {"utf16be.applescript",
         std::string("\xFE\xFF" "\0s\0e\0t\0 \0x\0 \0t\0o\0 \0\"\0c\0a\0f\0\xE9\0\"\0\n\0x\0 \0&\0 \0" "2", 44)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostRun run = RunHost({ScriptFile(c.name, c.bytes)});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "caf\xC3\xA9" "2\n");
    }
}

TEST_F(HostTest, ReportsErrorsWithFileLineAndColumn)
{
    const std::string runtime = ScriptFile("runtime.applescript", "set L to {1, 2}\r\n\r\nset y to item 5 of L\r\n");
    HostRun run = RunHost({runtime});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, runtime + ":3:10: execution error: Can\u2019t get item 5 of {1, 2}. (-1728)\n");

    // Typed otherwise than the component prints it, the script fails at the place in the
    // printed source (what -s shows): the same line, the column of the printing.
    const std::string indented =
        ScriptFile("indented.applescript", "set L to {1,2}\nif true then\n    set y to item 5 of L\nend");
    run = RunHost({indented});
    EXPECT_EQ(run.err, indented + ":3:11: execution error: Can\u2019t get item 5 of {1, 2}. (-1728)\n");

    const std::string syntax = ScriptFile("syntax.applescript", "set x to 1\nset y to (x +\n");
    run = RunHost({syntax});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, syntax + ":2:14: syntax error: Expected expression but found end of line. (-2741)\n");

    run = RunHost({"-e", "1 +"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "-e:1:4: syntax error: Expected expression but found end of script. (-2741)\n");

    run = RunHost({(folder_ / "missing.applescript").string()});
    EXPECT_EQ(run.exitCode, 2);
}

// Error positions count characters, whatever the encoding: an accented letter, a character
// outside the basic plane (two UTF-16 units) and each kind of line end count once.
TEST_F(HostTest, ErrorPositionsCountCharactersInEveryEncoding)
{
    auto utf16le = [](std::u16string_view text) {
        std::string bytes = "\xFF\xFE";
        for (char16_t c : text) {
            bytes.push_back(char(c & 0xFF));
            bytes.push_back(char(c >> 8));
        }
        return bytes;
    };
    const struct {
        const char* name;
        std::string bytes;
        const char* position;
    } cases[] = {
        {"utf8-lf.applescript", "-- note\nset x to \"\xC3\xA9\xF0\x9F\x98\x80\" & (item 3 of {1})\n", ":2:17:"},
        {"utf8-crlf.applescript", "\xEF\xBB\xBF-- note\r\nset x to \"\xC3\xA9\xF0\x9F\x98\x80\" & (item 3 of {1})\r\n", ":2:17:"},
        {"utf16-cr.applescript", utf16le(u"-- note\rset x to \"\u00E9\U0001F600\" & (item 3 of {1})\r"), ":2:17:"},
        {"roman-cr.applescript", "-- note\r\r-- more\rset x to \"\x8E\" & (item 3 of {1})\r", ":4:16:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ScriptFile(c.name, c.bytes);
        HostRun run = RunHost({path});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, path + c.position + " execution error: Can\u2019t get item 3 of {1}. (-1728)\n");
    }

    HostRun run = RunHost({"-e", "set x to 1", "-e", "item 3 of {x}"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "-e:2:1: execution error: Can\u2019t get item 3 of {1}. (-1728)\n");
}

// A list nested deeper than the printed form goes is printed as far as it goes and the cut is
// marked "…", in the form for people as in the source form; a shallower one is printed whole.
TEST_F(HostTest, PrintsADeepListAsFarAsItGoesAndMarksTheCut)
{
    const auto nested = [](int levels) {
        return std::vector<std::string>{"-e", "set x to 1", "-e", "repeat " + std::to_string(levels) + " times",
                                        "-e", "set x to {x}", "-e", "end repeat", "-e", "x"};
    };
    const auto count = [](const std::string& text, char c) { return std::count(text.begin(), text.end(), c); };
    struct Case {
        const char* form;
        int levels;
        std::string expected;  // empty: cut after this many opening braces
        long braces;
    } cases[] = {
        {"h", 150, "", 37},
        {"s", 150, "", 101},
        {"h", 3, "1\n", 0},
        {"s", 3, "{{{1}}}\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + std::to_string(c.levels));
        std::vector<std::string> arguments{"-s", c.form};
        for (const std::string& argument : nested(c.levels))
            arguments.push_back(argument);
        const HostRun run = RunHost(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        if (!c.expected.empty()) {
            EXPECT_EQ(run.out, c.expected);
            continue;
        }
        EXPECT_EQ(count(run.out, '{'), c.braces) << run.out;
        EXPECT_NE(run.out.find("{\u2026}"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find('1'), std::string::npos) << run.out;
    }
}

TEST_F(HostTest, PrintsSourceAndStoresCompiledScriptsThatItLoadsAgain)
{
    HostRun run = RunHost({"--print-source", "-e", "if 1<2 then", "-e", "return \"yes\"", "-e", "end"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "if 1 < 2 then\n\treturn \"yes\"\nend if\n");

    const std::string source = ScriptFile("counter.applescript", "property n : 40\nset n to n + 2\nn\n");
    const std::string compiled = (folder_ / "counter.scpt").string();
    run = RunHost({"-o", compiled, source});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string bytes = testsupport::ReadFileBytes(compiled);
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "\xFA\xDE\xDE\xAD");

    run = RunHost({compiled});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "42\n");
    run = RunHost({"--print-source", compiled});
    EXPECT_EQ(run.out, "property n : 40\nset n to n + 2\nn\n");

    // A damaged compiled file is refused with a status, not run.
    std::string damaged = bytes;
    damaged.erase(16, 10);
    run = RunHost({ScriptFile("damaged.scpt", damaged)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("damaged.scpt: "), std::string::npos) << run.err;
}

// A compiled file holds its source text beside its tree, and nothing ties the two: its text
// can be changed to anything harmless while its tree stays, and the file may even say that its
// text is the tree's printing. The source shown is printed from the tree that runs.
TEST_F(HostTest, PrintedSourceIsTheTreeThatRunsNotTheTextStoredBesideIt)
{
    const std::string tree = "return \"the tree\"";
    const std::string shown = "return \"the text\"";
    const std::string compiled = (folder_ / "honest.scpt").string();
    HostRun run = RunHost({"-o", compiled, "-e", tree});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string honest = testsupport::ReadFileBytes(compiled);

    // The stored text (UTF-16, big-endian) replaced by other text of the same length, so that
    // the tree's ranges still lie inside it.
    auto utf16 = [](const std::string& ascii) {
        std::string bytes;
        for (char c : ascii)
            bytes += std::string{'\0', c};
        return bytes;
    };
    ASSERT_EQ(shown.size(), tree.size());
    std::string crafted = honest;
    const std::size_t at = crafted.find(utf16(tree));
    ASSERT_NE(at, std::string::npos);
    crafted.replace(at, 2 * tree.size(), utf16(shown));
    constexpr std::size_t kFlagsByte = 15;   // the low byte of the stored script's flags
    ASSERT_TRUE(crafted[kFlagsByte] & AppleScript::kStorageSourcePrintedFlag) << "the file says its text is printed";

    for (const bool claimsPrinted : {true, false}) {
        SCOPED_TRACE(claimsPrinted ? "text said to be the printing" : "text not said to be the printing");
        std::string bytes = crafted;
        if (!claimsPrinted)
            bytes[kFlagsByte] = char(bytes[kFlagsByte] & ~AppleScript::kStorageSourcePrintedFlag);
        const std::string path = ScriptFile(claimsPrinted ? "claims.scpt" : "plain.scpt", bytes);
        run = RunHost({"--print-source", path});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, tree + "\n");
        run = RunHost({path});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "the tree\n");
    }
}

TEST_F(HostTest, ResultsInHumanAndSourceForm)
{
    const struct {
        const char* script;
        const char* human;
        const char* source;
    } cases[] = {
        {"\"say \\\"hi\\\"\"", "say \"hi\"", "\"say \\\"hi\\\"\""},
        {"{1, \"two\", {3, {4.5}}}", "1, two, 3, 4.5", "{1, \"two\", {3, {4.5}}}"},
        {"{name:\"Ann\", |full name|:\"Ann Lee\", ages:{3, 4}}", "name:Ann, |full name|:Ann Lee, ages:3, 4",
         "{name:\"Ann\", |full name|:\"Ann Lee\", ages:{3, 4}}"},
        {"{}", "", "{}"},
        {"missing value", "missing value", "missing value"},
        {"2 > 1", "true", "true"},
        {"integer", "integer", "integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        HostRun run = RunHost({"-e", c.script});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, std::string(c.human) + "\n");
        run = RunHost({"-s", "s", "-e", c.script});
        EXPECT_EQ(run.out, std::string(c.source) + "\n");
        // The last -s flag of a kind wins; flags may be combined.
        run = RunHost({"-s", "s", "-s", "eh", "-e", c.script});
        EXPECT_EQ(run.out, std::string(c.human) + "\n");
    }

    // A date shows as its text for a person and as a date literal in source form.
    HostRun run = RunHost({"-s", "s", "-e", "date \"Saturday, December 12, 2026 at 16:00:00\""});
    EXPECT_EQ(run.out, "date \"Saturday, December 12, 2026 at 16:00:00\"\n") << run.err;
    run = RunHost({"-e", "date \"Saturday, December 12, 2026 at 16:00:00\""});
    EXPECT_EQ(run.out, "Saturday, December 12, 2026 at 16:00:00\n") << run.err;

    // No result prints nothing.
    run = RunHost({"-e", "set x to 1", "-e", "return"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
}

// Logged values go to standard error as they happen, one a line, in the result's form; the
// result alone goes to standard output; stop log silences no comment.
TEST_F(HostTest, LoggedValuesGoToStandardErrorInTheResultsForm)
{
    const std::string script = ScriptFile("log.applescript",
        "log \"say \\\"hi\\\"\"\nstop log\nlog {1, \"two\"}\nstart log\non h(x)\n\tlog x + 1\nend h\nh(2)\n"
        "try\n\tlog (item 9 of {1})\non error\n\tlog \"caught\"\nend try\n\"done\"\n");
    HostRun run = RunHost({script});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "done\n");
    EXPECT_EQ(run.err, "say \"hi\"\n1, two\n3\ncaught\n");
    run = RunHost({"-s", "s", script});
    EXPECT_EQ(run.out, "\"done\"\n");
    EXPECT_EQ(run.err, "\"say \\\"hi\\\"\"\n{1, \"two\"}\n3\n\"caught\"\n");
    // With errors sent to standard output, logged values still go to standard error.
    run = RunHost({"-s", "o", "-e", "log 5", "-e", "error \"no\""});
    EXPECT_EQ(run.err, "5\n");
    EXPECT_EQ(run.out, "-e:2:1: execution error: no (-2700)\n");
}

TEST_F(HostTest, ArgumentsAfterTheScriptReachTheRunHandlerAsText)
{
    const std::string argv = ScriptFile("argv.applescript", "on run argv\n\treturn argv\nend run\n");
    HostRun run = RunHost({"-s", "s", argv, "one", "2", "caf\xC3\xA9", ""});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "{\"one\", \"2\", \"caf\xC3\xA9\", \"\"}\n");

    // Everything after the script file is an argument, options included.
    run = RunHost({"-s", "s", argv, "-s", "h", "-e", "x"});
    EXPECT_EQ(run.out, "{\"-s\", \"h\", \"-e\", \"x\"}\n") << run.err;

    // With no arguments the run handler gets an empty list.
    run = RunHost({"-s", "s", argv});
    EXPECT_EQ(run.out, "{}\n") << run.err;

    // With -e lines, the words that follow are arguments.
    run = RunHost({"-e", "on run argv", "-e", "count of argv", "-e", "end run", "x", "y", "z"});
    EXPECT_EQ(run.out, "3\n") << run.err;

    // A run handler without parameters, and a script without one, run without them.
    run = RunHost({"-e", "on run", "-e", "\"ran\"", "-e", "end run", "x"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "ran\n");
    run = RunHost({"-e", "6 * 7", "x", "y"});
    EXPECT_EQ(run.out, "42\n") << run.err;

    // A script's error while it runs with arguments is reported at its place.
    run = RunHost({"-e", "on run argv", "-e", "item 3 of argv", "-e", "end run", "only"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "-e:2:2: execution error: Can\u2019t get item 3 of {\"only\"}. (-1728)\n");
}

// Raw event handlers whose codes differ only in case are two handlers, in a script file that
// another process compiles and runs.
TEST_F(HostTest, RawEventHandlersKeepTheCaseOfTheirCodes)
{
    const std::string script = ScriptFile("codes.applescript",
        "on «event daDUEDsv»\n\treturn 1\nend «event daDUEDsv»\n"
        "on «event dadueDSV»\n\treturn 2\nend «event dadueDSV»\n"
        "tell me to return {«event daDUEDsv», «event dadueDSV»}\n");
    const HostRun run = RunHost({script});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "1, 2\n") << run.err;
}

// A script object's own statements are its run handler, before an explicit one of its parent;
// so are the top-level script's when its parent has one, also when arguments come with the run.
TEST_F(HostTest, OwnStatementsRunBeforeAParentsRunHandler)
{
    const std::vector<std::string> parent = {"-e", "script P", "-e", "on run", "-e", "return \"parent\"", "-e", "end run",
                                             "-e", "end script"};
    std::vector<std::string> arguments = parent;
    for (const char* line : {"script C", "property parent : P", "return \"child\"", "end script", "run C"})
        arguments.insert(arguments.end(), {"-e", line});
    HostRun run = RunHost(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "child\n");

    arguments = parent;
    arguments.insert(arguments.end(), {"-e", "property parent : P", "-e", "return \"top\""});
    for (bool withArguments : {false, true}) {
        SCOPED_TRACE(withArguments);
        std::vector<std::string> all = arguments;
        if (withArguments)
            all.push_back("x");
        run = RunHost(all);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "top\n");
    }
}

TEST_F(HostTest, ReadsTheScriptFromStandardInput)
{
    HostRun run = RunHost({}, "set x to 20\nx + 22\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "42\n");

    run = RunHost({"-s", "s", "-", "a", "b"}, "on run argv\r\nreturn argv\r\nend run\r\n");
    EXPECT_EQ(run.out, "{\"a\", \"b\"}\n") << run.err;

    run = RunHost({"-"}, "set y to 1\nitem 2 of {y}\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "-:2:1: execution error: Can\u2019t get item 2 of {1}. (-1728)\n");

    // Nothing on standard input is an empty script: no result, success.
    run = RunHost({}, "");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST_F(HostTest, ScriptErrorsGoToStandardOutputWithSO)
{
    for (const std::vector<std::string>& flags : {std::vector<std::string>{"-s", "o"}, {"-s", "so"}, {"-sso"}}) {
        std::vector<std::string> arguments = flags;
        arguments.insert(arguments.end(), {"-e", "error \"Stop.\" number 42"});
        HostRun run = RunHost(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "-e:1:1: execution error: Stop. (42)\n");
    }
    HostRun run = RunHost({"-s", "oe", "-e", "error \"Stop.\" number 42"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "-e:1:1: execution error: Stop. (42)\n");
}

TEST_F(HostTest, LanguageOptionNamesAppleScriptOnly)
{
    for (const char* name : {"AppleScript", "applescript"}) {
        HostRun run = RunHost({"-l", name, "-e", "1 + 1"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "2\n");
    }
    HostRun run = RunHost({"-l", "JavaScript", "-e", "1 + 1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("osascript-host: no scripting language called \"JavaScript\"", 0), 0u) << run.err;
}

TEST_F(HostTest, UsageForBadArguments)
{
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"-x"}, {"-e"}, {"-s"}, {"-s", "x", "-e", "1"},
                                                {"--source"}, {"-l"}}) {
        HostRun run = RunHost(bad);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("usage: osascript-host"), std::string::npos);
    }
}

TEST_F(HostTest, CompiledLibrariesAndStoredScriptsThatUseThem)
{
    // A library compiled by the host itself, in the user domain's Script Libraries folder.
    const std::filesystem::path libraries = testsupport::ScratchRoot() / "home/.local/share/Script Libraries";
    const std::string librarySource = ScriptFile("library.applescript",
        "property version : \"1.0\"\nproperty greeted : 0\non hello(x)\nset greeted to greeted + 1\n"
        "return \"Hello, \" & x & \" (\" & greeted & \")\"\nend hello\n");
    const std::string library = (libraries / "Greetings.scpt").string();
    std::filesystem::create_directories(libraries);
    HostRun run = RunHost({"-o", library, librarySource});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    run = RunHost({"-e", "use G : script \"Greetings\" version \"1.0\"", "-e", "G's hello(\"Ann\")", "-e",
        "tell script \"Greetings\" to hello(\"Bo\")"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Hello, Bo (2)\n");
    // The library is named by the reference that loads it, in results and in messages.
    for (const char* mode : {"h", "s"}) {
        run = RunHost({"-s", mode, "-e", "use G : script \"Greetings\"", "-e", "G"});
        EXPECT_EQ(run.out, "script \"Greetings\"\n") << mode;
    }
    run = RunHost({"-e", "use G : script \"Greetings\"", "-e", "G's wave()"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
        "-e:2:1: execution error: script \"Greetings\" doesn\u2019t understand the \u201cwave\u201d message. (-1708)\n");

    // A stored script keeps no library: loaded, it binds the one installed then.
    const std::string stored = (folder_ / "uses.scpt").string();
    run = RunHost({"-o", stored, "-e", "use G : script \"Greetings\"", "-e", "G's hello(\"Cy\")"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = RunHost({stored});
    EXPECT_EQ(run.out, "Hello, Cy (1)\n");
    run = RunHost({"--print-source", stored});
    EXPECT_EQ(run.exitCode, 0) << run.err;

    // Without it, the stored script still loads and its run says what is missing.
    std::filesystem::remove(library);
    run = RunHost({stored});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, stored + ":1:9: execution error: Can\u2019t get script \"Greetings\". (-1728)\n");
    run = RunHost({"-e", "use G : script \"Greetings\"", "-e", "1"});
    EXPECT_EQ(run.err, "-e:1:9: syntax error: Can\u2019t get script \"Greetings\". (-1728)\n");
}

TEST_F(HostTest, StoringWithDashOReplacesAFileInPlaceKeepingItsPermissions)
{
    const std::string source = ScriptFile("store.applescript", "return 42\n");
    const std::string path = (folder_ / "stored.scpt").string();
    testsupport::WriteFileBytes(path, "an older script");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    HostRun run = RunHost({"-o", path, source});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    int beside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        beside += entry.path().filename().string().rfind("stored.scpt", 0) == 0;
    EXPECT_EQ(beside, 1);  // no temporary file left
    EXPECT_EQ(RunHost({path}).out, "42\n");
}

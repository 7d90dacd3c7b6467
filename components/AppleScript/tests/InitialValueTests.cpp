// Property initial values and the world outside the script. Compiling or loading a script runs
// nothing outside it: an initial value that needs a command or an event (a shell, the opener,
// a file, an application) waits for the script's first run, which evaluates it once; the
// stored script keeps the value from that run. Values that only compute are still made when
// the script is compiled. Checked through the component with the standard additions
// installed, and through osascript-host.

#include "AdditionsFixture.h"
#include "HostProcess.h"

#include "support/ScratchFolder.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace ComponentTests;

namespace {

namespace fs = std::filesystem;

// Every event a script sends, counted on its way out.
std::atomic<int> eventsSent{0};

OSErr CountingSendProc(const AppleEvent* event, AppleEvent* reply, AESendMode mode, AESendPriority priority,
    SInt32 timeout, AEIdleUPP idle, AEFilterUPP filter, SRefCon refCon)
{
    ++eventsSent;
    return PassingSendProc(event, reply, mode, priority, timeout, idle, filter, refCon);
}

class InitialValueTest : public AdditionsTest {
protected:
    void SetUp() override
    {
        AdditionsTest::SetUp();
        ASSERT_EQ(OSASetSendProc(ci, &CountingSendProc, nullptr), noErr);
        eventsSent = 0;
    }

    // The lines the shell commands of the scripts have appended: one per command run.
    int Marks() const
    {
        std::ifstream in(marks_);
        int lines = 0;
        for (std::string line; std::getline(in, line);)
            ++lines;
        return lines;
    }

    // A shell command that leaves a mark and answers `answer`.
    std::string MarkingShell(const std::string& answer = "made") const
    {
        return "do shell script \"echo ran >> '" + marks_.string() + "'; echo " + answer + "\"";
    }

    OSAID CompileOrFail(const std::string& source)
    {
        Desc text;
        MakeText(source, &text);
        OSAID script = kOSANullScript;
        const OSAError status = OSACompile(ci, &text, kOSAModeNull, &script);
        EXPECT_EQ(status, noErr) << Describe(status);
        return script;
    }

    std::string Execute(OSAID script)
    {
        OSAID result = kOSANullScript;
        const OSAError status = OSAExecute(ci, script, kOSANullScript, kOSAModeNull, &result);
        if (status != noErr)
            return Describe(status);
        std::string shown = result ? Display(result) : "";
        OSADispose(ci, result);
        return shown;
    }

    // A property's value as a host gets it from outside the script, or "error N: message".
    std::string Property(OSAID script, const std::string& name)
    {
        Desc nameText;
        MakeText(name, &nameText);
        OSAID value = kOSANullScript;
        const OSAError status = OSAGetProperty(ci, kOSAModeNull, script, &nameText, &value);
        if (status != noErr)
            return Describe(status);
        std::string shown = Display(value);
        OSADispose(ci, value);
        return shown;
    }

    // The script stored and loaded again, as a file keeps it.
    OSAID StoredAndLoaded(OSAID script)
    {
        Desc data;
        EXPECT_EQ(OSAStore(ci, script, typeOSAGenericStorage, kOSAModeNull, &data), noErr);
        OSAID loaded = kOSANullScript;
        EXPECT_EQ(OSALoad(ci, &data, kOSAModeNull, &loaded), noErr) << Describe(errOSAScriptError);
        return loaded;
    }

    fs::path folder_ = testsupport::MakeScratchFolder("initial-values");
    fs::path marks_ = folder_ / "marks";
};

}  // namespace

// However the command is reached (directly, in a script object, through a handler whose try
// block would catch an error, through another property), compiling runs no shell and sends no
// event; the first run runs it once, later runs and the stored script keep its value.
TEST_F(InitialValueTest, ACommandInAnInitialValueRunsAtTheFirstRunNotAtTheCompile)
{
    const struct {
        const char* what;
        std::string source;
        std::string result;
    } cases[] = {
        {"directly", "property q : (" + MarkingShell() + ")\nq", "\"made\""},
        {"in a script object", "script Inner\nproperty p : " + MarkingShell() + "\nend script\np of Inner", "\"made\""},
        {"through a handler that catches errors",
            "on make()\ntry\nreturn " + MarkingShell() + "\non error\nreturn \"caught\"\nend try\nend make\n"
            "property q : make()\nq",
            "\"made\""},
        {"through a property that waits",
            "property q : " + MarkingShell() + "\nproperty r : q & \"!\"\nproperty s : 6 * 7\n{r, s}", "{\"made!\", 42}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(marks_);
        eventsSent = 0;
        const OSAID script = CompileOrFail(c.source);
        EXPECT_EQ(Marks(), 0) << "compiling ran the shell";
        EXPECT_EQ(eventsSent, 0) << "compiling sent an event";

        EXPECT_EQ(Execute(script), c.result);
        EXPECT_EQ(Marks(), 1);
        EXPECT_EQ(Execute(script), c.result);
        EXPECT_EQ(Marks(), 1) << "the value was made again";

        const OSAID loaded = StoredAndLoaded(script);
        EXPECT_EQ(Execute(loaded), c.result);
        EXPECT_EQ(Marks(), 1) << "the stored script lost the value of its first run";
        OSADispose(ci, loaded);
        OSADispose(ci, script);
    }
}

// The other ways out of a script: the desktop's opener, a file read, a script loaded from a
// file (as a value and as the parent), a folder looked up. None happens at the compile; the
// value reads as not defined from outside until the first run makes it.
TEST_F(InitialValueTest, TheOpenerAndFilesAreReachedOnlyByARun)
{
    // An opener on PATH that notes that it ran.
    const fs::path bin = folder_ / "bin", opened = folder_ / "opened";
    fs::create_directories(bin);
    testsupport::WriteFileBytes(bin / "xdg-open", "#!/bin/sh\necho \"$1\" > '" + opened.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    struct RestorePath {
        std::string path;
        ~RestorePath() { ::setenv("PATH", path.c_str(), 1); }
    } restore{path};

    const fs::path text = folder_ / "note.txt";
    testsupport::WriteFileBytes(text, "note");
    const fs::path stored = folder_ / "answer.scpt";
    {
        const OSAID answer = CompileOrFail("property answer : 42");
        Desc data;
        ASSERT_EQ(OSAStore(ci, answer, typeOSAGenericStorage, kOSAModeNull, &data), noErr);
        testsupport::WriteFileBytes(stored, BytesOf(data.desc));
        OSADispose(ci, answer);
    }
    const struct {
        const char* what;
        std::string source;
        std::string value;
    } cases[] = {
        {"open location", "property p : (open location \"https://example.org/\")", ""},
        {"read", "property p : (read POSIX file \"" + text.string() + "\")", "\"note\""},
        {"load script", "property p : answer of (load script POSIX file \"" + stored.string() + "\")", "42"},
        {"load script as the parent", "property parent : (load script POSIX file \"" + stored.string() + "\")\n"
            "property p : answer", "42"},
        {"path to", "property p : (path to home folder) as text", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eventsSent = 0;
        fs::remove(opened);
        const OSAID script = CompileOrFail(c.source);
        EXPECT_EQ(eventsSent, 0) << "compiling sent an event";
        EXPECT_FALSE(fs::exists(opened)) << "compiling started the opener";
        EXPECT_EQ(Property(script, "p"), "error -2753: The variable p is not defined.");
        EXPECT_EQ(Execute(script), "");
        EXPECT_GT(eventsSent, 0) << "the run sent no event";
        EXPECT_EQ(fs::exists(opened), std::string(c.what) == "open location");
        if (!c.value.empty())
            EXPECT_EQ(Property(script, "p"), c.value);
        OSADispose(ci, script);
    }
}

// A host that runs the script in a context of its own lends the context as the parent for
// that run: a parent that waited is made first and is the script's again for its next run.
TEST_F(InitialValueTest, AParentThatWaitedStaysTheScriptsAfterARunInAContext)
{
    const fs::path stored = folder_ / "base.scpt";
    {
        const OSAID base = CompileOrFail("property answer : 42");
        Desc data;
        ASSERT_EQ(OSAStore(ci, base, typeOSAGenericStorage, kOSAModeNull, &data), noErr);
        testsupport::WriteFileBytes(stored, BytesOf(data.desc));
        OSADispose(ci, base);
    }
    const OSAID script = CompileOrFail("property parent : (load script POSIX file \"" + stored.string() + "\")\n"
                                       "try\nreturn answer\non error\nreturn \"not in the context\"\nend try");
    Desc name;
    MakeText("host", &name);
    OSAID context = kOSANullScript, result = kOSANullScript;
    ASSERT_EQ(OSAMakeContext(ci, &name.desc, kOSANullScript, &context), noErr);
    ASSERT_EQ(OSAExecute(ci, script, context, kOSAModeNull, &result), noErr) << Describe(errOSAScriptError);
    EXPECT_EQ(Display(result), "\"not in the context\"");
    OSADispose(ci, result);
    EXPECT_EQ(Execute(script), "42");
    OSADispose(ci, context);
    OSADispose(ci, script);
}

// Initial values that only compute are made at the compile, as the language defines, and a
// mistake in one is still a compile error.
TEST_F(InitialValueTest, ValuesThatOnlyComputeAreMadeAtTheCompile)
{
    const OSAID script = CompileOrFail(
        "on twice(x)\nreturn x * 2\nend twice\n"
        "property a : 2 + 3\nproperty b : twice(a)\nproperty c : {a, \"x\" as list, pi > 3, (b as text) & \"!\"}\n"
        "script Inner\nproperty d : b + 1\nend script\n"
        "script Base\nproperty inherited : 7\nend script\nproperty parent : Base\nproperty e : inherited");
    EXPECT_EQ(Property(script, "b"), "10");
    EXPECT_EQ(Property(script, "c"), "{5, {\"x\"}, true, \"10!\"}");
    EXPECT_EQ(Property(script, "e"), "7");
    EXPECT_EQ(eventsSent, 0);
    OSADispose(ci, script);

    Desc text;
    MakeText("property z : 1 / 0", &text);
    OSAID failed = kOSANullScript;
    EXPECT_EQ(OSACompile(ci, &text, kOSAModeNull, &failed), errOSAScriptError);
    EXPECT_EQ(ErrorNumber(), -2701);
}

// Stored straight after the compile, the script keeps its values waiting: loading it runs
// nothing, its first run makes them, and a script stored after that run keeps them.
TEST_F(InitialValueTest, AScriptStoredBeforeItsFirstRunKeepsItsValuesWaiting)
{
    fs::remove(marks_);
    const OSAID script = CompileOrFail("property q : " + MarkingShell() + "\nproperty n : 0\nset n to n + 1\n{q, n}");
    const OSAID loaded = StoredAndLoaded(script);
    OSADispose(ci, script);
    EXPECT_EQ(Marks(), 0) << "loading ran the shell";
    EXPECT_EQ(Property(loaded, "q"), "error -2753: The variable q is not defined.");
    EXPECT_EQ(Execute(loaded), "{\"made\", 1}");
    EXPECT_EQ(Marks(), 1);
    const OSAID again = StoredAndLoaded(loaded);
    OSADispose(ci, loaded);
    EXPECT_EQ(Execute(again), "{\"made\", 2}");
    EXPECT_EQ(Marks(), 1);
    OSADispose(ci, again);

    // A value the host gives the property before the first run is kept, stored and loaded.
    const OSAID given = CompileOrFail("property q : " + MarkingShell() + "\nq");
    Desc name, text;
    MakeText("q", &name);
    MakeText("given", &text);
    OSAID value = kOSANullScript;
    ASSERT_EQ(OSACoerceFromDesc(ci, &text, kOSAModeNull, &value), noErr);
    ASSERT_EQ(OSASetProperty(ci, kOSAModeNull, given, &name, value), noErr);
    OSADispose(ci, value);
    const OSAID givenLoaded = StoredAndLoaded(given);
    OSADispose(ci, given);
    EXPECT_EQ(Execute(givenLoaded), "\"given\"");
    EXPECT_EQ(Marks(), 1);
    OSADispose(ci, givenLoaded);
}

// A library the script uses is loaded for it at the compile, but its own initial values that
// need a command wait too, for the first run of the script that uses it.
TEST_F(InitialValueTest, ALibraryUsedByTheScriptRunsNothingAtTheCompile)
{
    const fs::path libraries = testsupport::ScratchRoot() / "home/.local/share/Script Libraries";
    fs::create_directories(libraries);
    testsupport::WriteFileBytes(libraries / "Marking.applescript",
        "property made : " + MarkingShell() + "\non answer()\nreturn made\nend answer\n");
    fs::remove(marks_);
    const OSAID script = CompileOrFail("use M : script \"Marking\"\nM's answer()");
    EXPECT_EQ(Marks(), 0) << "compiling ran the library's shell";
    EXPECT_EQ(Execute(script), "\"made\"");
    EXPECT_EQ(Marks(), 1);
    OSADispose(ci, script);
    fs::remove(libraries / "Marking.applescript");
}

// osascript-host: printing or storing a script runs nothing; running the stored script does.
TEST_F(InitialValueTest, TheHostRunsNothingToPrintOrStoreAScript)
{
    fs::remove(marks_);
    const std::string source = (folder_ / "marking.applescript").string();
    testsupport::WriteFileBytes(source, "property q : (" + MarkingShell() + ")\nq\n");
    const std::string compiled = (folder_ / "marking.scpt").string();
    HostRun run = RunHost({"--print-source", source});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "property q : (" + MarkingShell() + ")\nq\n");
    run = RunHost({"-o", compiled, source});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Marks(), 0) << "printing or storing ran the shell";
    run = RunHost({compiled});
    EXPECT_EQ(run.out, "made\n") << run.err;
    EXPECT_EQ(Marks(), 1);
}

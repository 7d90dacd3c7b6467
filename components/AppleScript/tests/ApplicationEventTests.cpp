// Scripts driving the sample application TextPad through the component, every event passing
// through a send procedure the test installs: documents made, their text set and got,
// paragraphs counted and deleted with a whose clause, the application's errors caught,
// time-outs, an application that quits in the middle, the compiled data of such scripts, terms
// read without starting an application (and started for only with the host's consent), and
// applications started by osascript-host, which keep none of its descriptors.

#include "ComponentFixture.h"

#include "AppleEvents/AEAddress.h"
#include "AppleEvents/AEObjects.h"
#include "AppleEvents/AEPrinting.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Aliases.h"
#include "Files/ResourceMap.h"
#include "Processes/LaunchServices.h"
#include "Processes/ProcessRegistry.h"
#include "component/AppleScriptInstance.h"
#include "support/ScratchFolder.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ComponentTests;

namespace {

namespace fs = std::filesystem;

std::string Code(FourCharCode code)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[std::size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
    return text;
}

// Every event the component sends: "core/getd", in order.
struct SendLog {
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<SInt32> timeouts;
    std::vector<AESendMode> modes;
};

OSErr LoggingSendProc(const AppleEvent* event, AppleEvent* reply, AESendMode mode, AESendPriority priority,
    SInt32 timeout, AEIdleUPP idle, AEFilterUPP filter, SRefCon refCon)
{
    auto& log = *static_cast<SendLog*>(refCon);
    FourCharCode eventClass = 0, eventID = 0;
    AEGetAttributePtr(event, keyEventClassAttr, typeType, nullptr, &eventClass, sizeof eventClass, nullptr);
    AEGetAttributePtr(event, keyEventIDAttr, typeType, nullptr, &eventID, sizeof eventID, nullptr);
    {
        std::lock_guard lock(log.mutex);
        log.events.push_back(Code(eventClass) + "/" + Code(eventID));
        log.timeouts.push_back(timeout);
        log.modes.push_back(mode);
    }
    return AESend(event, reply, mode, priority, timeout, idle, filter);
}

// The TextPad processes the component started; ended when a test is over.
void EndTextPads()
{
    for (const auto& entry : Processes::Registry::All()) {
        if (entry.bundleIdentifier != "org.traceleaf.TextPad")
            continue;  // (copies of TextPad register under its identifier too)
        ::kill(entry.pid, SIGKILL);  // ends a stopped process too
        ::waitpid(entry.pid, nullptr, 0);
        Processes::Registry::Remove(entry.pid);
    }
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Runs its work when the scope ends, however the test leaves it.
struct AtEnd {
    std::function<void()> work;
    ~AtEnd() { work(); }
};

// What a shell's output of `command` reads, and whether it ended; the shell's output is a
// pipe whose end is awaited for at most `limit`: a process that keeps the pipe open past
// that fails the test instead of hanging it.
struct ShellOutput {
    bool ended = false;
    std::string text;
};

ShellOutput RunShellCommand(const std::string& command, std::chrono::seconds limit)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t shell = ::fork();
    if (shell == 0) {
        ::setpgid(0, 0);
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    ShellOutput output;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd wait{fds[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[256];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            output.ended = got == 0;
            break;
        }
        output.text.append(buffer, std::size_t(got));
    }
    ::close(fds[0]);
    if (!output.ended)
        ::kill(-shell, SIGKILL);
    ::waitpid(shell, nullptr, 0);
    return output;
}

// Whether a TextPad (or a copy of it) runs.
bool TextPadRuns()
{
    for (const auto& entry : Processes::Registry::All())
        if (entry.bundleIdentifier == "org.traceleaf.TextPad" && Processes::Registry::IsAlive(entry.pid))
            return true;
    return false;
}

class ApplicationEventTest : public ComponentTest {
protected:
    static void SetUpTestSuite()
    {
        InstallComponentBundle();
        const fs::path applications = testsupport::ScratchRoot() / "platform-root/Applications";
        fs::create_directories(applications);
        fs::remove_all(applications / "TextPad.app");
        fs::copy(TEXTPAD_BUNDLE, applications / "TextPad.app", fs::copy_options::recursive);
    }

    void SetUp() override
    {
        ComponentTest::SetUp();
        ASSERT_EQ(OSASetSendProc(ci, &LoggingSendProc, &log), noErr);
    }

    void TearDown() override
    {
        EndTextPads();
        ComponentTest::TearDown();
    }

    SendLog log;
};

}  // namespace

TEST_F(ApplicationEventTest, ScriptsDriveTextPadThroughTheSendProcedure)
{
    EXPECT_EQ(Run("tell application \"TextPad\"\n"
                  "set d to make new document with properties {name:\"Notes\", text:\"one\" & linefeed & \"two\"}\n"
                  "set text of document \"Notes\" to \"alpha\" & linefeed & \"beta\" & linefeed & \"alpha beta\" & linefeed & \"gamma\"\n"
                  "set n to count paragraphs of document \"Notes\"\n"
                  "delete (every paragraph of document \"Notes\" whose it contains \"beta\")\n"
                  "{d, n, count paragraphs of document 1, text of document 1, name of document id 1, exists document 2}\n"
                  "end tell"),
        "{document id 1 of application \"TextPad\", 4, 2, \"alpha\ngamma\", \"Notes\", false}");
    {
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.events, (std::vector<std::string>{"core/crel", "core/setd", "core/cnte", "core/delo", "core/cnte",
                                  "core/getd", "core/getd", "core/doex"}));
    }
    // The same application by bundle identifier and by signature.
    EXPECT_EQ(Run("tell application id \"org.traceleaf.TextPad\" to get name of document 1"), "\"Notes\"");
    EXPECT_EQ(Run("tell application id \"TxPd\" to count documents"), "1");
}

// set p of o to q of o: an object of the application whose object is set travels as the
// reference, in the one set event, for the application to resolve; any other target gets it.
TEST_F(ApplicationEventTest, ASetToAnObjectOfTheSameApplicationSendsItsReference)
{
    EXPECT_EQ(Run("tell application \"TextPad\"\n"
                  "make new document with properties {name:\"A\", text:\"alpha\"}\n"
                  "make new document with properties {name:\"B\", text:\"beta\"}\n"
                  "set text of document \"A\" to text of document \"B\"\n"
                  "set n to name of document \"B\"\n"
                  "set L to {0}\n"
                  "set item 1 of L to paragraph 1 of document \"A\"\n"
                  "{text of document \"A\", n, L}\n"
                  "end tell"),
        "{\"beta\", \"B\", {\"beta\"}}");
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.events, (std::vector<std::string>{"core/crel", "core/crel", "core/setd", "core/getd", "core/getd",
                              "core/getd"}));
}

TEST_F(ApplicationEventTest, ApplicationErrorsCarryNumberMessageAndOffendingObject)
{
    EXPECT_EQ(Run("tell application \"TextPad\"\n"
                  "make new document with properties {text:\"a\"}\n"
                  "try\n"
                  "get paragraph 10 of document 1\n"
                  "on error m number n from o\n"
                  "return {m, n, o}\n"
                  "end try\n"
                  "end tell"),
        "{\"TextPad got an error: Can’t get paragraph 10 of document 1.\", -1728, "
        "paragraph 10 of document 1 of application \"TextPad\"}");
    // An event the application has no handler for.
    EXPECT_EQ(Run("tell application \"TextPad\" to print document 1"),
        "error -1708: TextPad got an error: document 1 doesn’t understand the “print” message.");
    // Uncaught, the error reaches the host with its parts.
    EXPECT_EQ(Run("tell application \"TextPad\" to set version to \"2\""),
        "error -10003: TextPad got an error: Can’t set version to \"2\". Access not allowed.");
    Desc application;
    ASSERT_EQ(OSAScriptError(ci, kOSAErrorApp, typeWildCard, &application), noErr);
    EXPECT_EQ(application.desc.descriptorType, typeObjectSpecifier);
    Desc offending;
    ASSERT_EQ(OSAScriptError(ci, kOSAErrorOffendingObject, typeWildCard, &offending), noErr);
    Desc container;
    ASSERT_EQ(AEGetKeyDesc(&offending.desc, keyAEContainer, typeWildCard, &container), noErr);
    EXPECT_EQ(container.desc.descriptorType, typeNull);  // rooted in the application 'erap' names
}

TEST_F(ApplicationEventTest, TimeOutsAndIgnoredRepliesReachTheSendProcedure)
{
    ASSERT_EQ(Run("tell application \"TextPad\" to count documents"), "0");
    pid_t pid = 0;
    for (const auto& entry : Processes::Registry::All())
        if (entry.bundleIdentifier == "org.traceleaf.TextPad")
            pid = entry.pid;
    ASSERT_GT(pid, 0);
    // A stopped application answers nothing: the time-out the script asked for ends the wait.
    ::kill(pid, SIGSTOP);
    EXPECT_EQ(Run("tell application \"TextPad\"\nwith timeout of 1 second\ncount documents\nend timeout\nend tell"),
        "error -1712: TextPad got an error: AppleEvent timed out.");
    EXPECT_EQ(Run("tell application \"TextPad\"\nignoring application responses\nquit\nend ignoring\nend tell"), "");
    ::kill(pid, SIGCONT);
    std::lock_guard lock(log.mutex);
    ASSERT_EQ(log.timeouts.size(), 3u);
    EXPECT_EQ(log.timeouts[0], -1);
    EXPECT_EQ(log.timeouts[1], 60);
    EXPECT_EQ(log.modes[2] & kAEReplyModeMask, kAENoReply);
}

TEST_F(ApplicationEventTest, AnApplicationThatQuitsMidScriptGivesConnectionInvalid)
{
    // The loop outlasts the application's exit even on a busy machine.
    EXPECT_EQ(Run("tell application \"TextPad\"\n"
                  "count documents\n"
                  "quit\n"
                  "repeat 100000 times\n"
                  "count documents\n"
                  "end repeat\n"
                  "end tell"),
        "error -609: TextPad got an error: Connection is invalid.");
}

// Holds the script's "quit" back and sends it just before the next event, waiting until the
// application has ended: that event finds the application running, then sends to it gone.
struct QuitBeforeNextSend {
    AppleEvent heldQuit{typeNull, nullptr};
    ~QuitBeforeNextSend() { AEDisposeDesc(&heldQuit); }
};

OSErr QuitBeforeNextSendProc(const AppleEvent* event, AppleEvent* reply, AESendMode mode, AESendPriority priority,
    SInt32 timeout, AEIdleUPP idle, AEFilterUPP filter, SRefCon refCon)
{
    auto& state = *static_cast<QuitBeforeNextSend*>(refCon);
    FourCharCode eventID = 0;
    AEGetAttributePtr(event, keyEventIDAttr, typeType, nullptr, &eventID, sizeof eventID, nullptr);
    if (eventID == kAEQuitApplication)
        return AEDuplicateDesc(event, &state.heldQuit);
    if (state.heldQuit.descriptorType != typeNull) {
        pid_t pid = 0;
        AEGetAttributePtr(&state.heldQuit, keyAddressAttr, typeKernelProcessID, nullptr, &pid, sizeof pid, nullptr);
        AppleEvent quitReply{typeNull, nullptr};
        AESend(&state.heldQuit, &quitReply, kAEWaitReply, priority, kAEDefaultTimeout, nullptr, nullptr);
        AEDisposeDesc(&quitReply);
        AEDisposeDesc(&state.heldQuit);
        while (pid > 0 && Processes::Registry::IsAlive(pid))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return AESend(event, reply, mode, priority, timeout, idle, filter);
}

TEST_F(ApplicationEventTest, AnApplicationThatEndsJustBeforeASendGivesConnectionInvalid)
{
    QuitBeforeNextSend state;
    ASSERT_EQ(OSASetSendProc(ci, &QuitBeforeNextSendProc, &state), noErr);
    EXPECT_EQ(Run("tell application \"TextPad\"\ncount documents\nquit\ncount documents\nend tell"),
        "error -609: TextPad got an error: Connection is invalid.");
}

// Lets the script's "quit" end the application and then starts it again, as a user who opens
// a program anew after a script quit it; notes the process each other event goes to.
struct RestartAfterQuit {
    bool startAgain = true;
    std::vector<pid_t> targets;
    pid_t restarted = 0;
};

pid_t RunningTextPad()
{
    for (const auto& entry : Processes::Registry::All())
        if (entry.bundleIdentifier == "org.traceleaf.TextPad" && !entry.eventSocketPath.isEmpty())
            return entry.pid;
    return 0;
}

OSErr RestartAfterQuitProc(const AppleEvent* event, AppleEvent* reply, AESendMode mode, AESendPriority priority,
    SInt32 timeout, AEIdleUPP idle, AEFilterUPP filter, SRefCon refCon)
{
    auto& state = *static_cast<RestartAfterQuit*>(refCon);
    FourCharCode eventID = 0;
    AEGetAttributePtr(event, keyEventIDAttr, typeType, nullptr, &eventID, sizeof eventID, nullptr);
    pid_t target = 0;
    AEGetAttributePtr(event, keyAddressAttr, typeKernelProcessID, nullptr, &target, sizeof target, nullptr);
    if (eventID != kAEQuitApplication) {
        state.targets.push_back(target);
        return AESend(event, reply, mode, priority, timeout, idle, filter);
    }
    const OSErr status = AESend(event, reply, mode, priority, timeout, idle, filter);
    while (target > 0 && Processes::Registry::IsAlive(target))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::waitpid(target, nullptr, WNOHANG);
    if (!state.startAgain)
        return status;
    const std::string bundle = (testsupport::ScratchRoot() / "platform-root/Applications/TextPad.app").string();
    FSRef ref;
    LSApplicationParameters parameters{};
    parameters.flags = kLSLaunchDontSwitch;
    parameters.application = &ref;
    ProcessSerialNumber psn{0, 0};
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(bundle.c_str()), &ref, nullptr) == noErr
        && LSOpenApplication(&parameters, &psn) == noErr) {
        for (int i = 0; i < 3000 && !(state.restarted = RunningTextPad()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

// A run that talked to an application that quit and was started again goes on with the new
// process, by whatever the script named it, on every later command.
TEST_F(ApplicationEventTest, AnApplicationStartedAgainMidScriptIsReachedInItsNewProcess)
{
    for (const char* application : {"application \"TextPad\"", "application id \"org.traceleaf.TextPad\"",
             "application id \"TxPd\""}) {
        SCOPED_TRACE(application);
        RestartAfterQuit state;
        ASSERT_EQ(OSASetSendProc(ci, &RestartAfterQuitProc, &state), noErr);
        EXPECT_EQ(Run(std::string("tell ") + application + "\n"
                      "make new document\n"
                      "quit\n"
                      "{count documents, count documents}\n"
                      "end tell"),
            "{0, 0}");
        ASSERT_GT(state.restarted, 0);
        ASSERT_EQ(state.targets.size(), 3u);
        EXPECT_NE(state.targets[0], state.restarted);
        EXPECT_EQ(state.targets[1], state.restarted);
        EXPECT_EQ(state.targets[2], state.restarted);
        EndTextPads();
    }

    // Not started again, it stays gone for the rest of the run: the script does not start it.
    RestartAfterQuit state;
    state.startAgain = false;
    ASSERT_EQ(OSASetSendProc(ci, &RestartAfterQuitProc, &state), noErr);
    EXPECT_EQ(Run("tell application \"TextPad\"\n"
                  "count documents\n"
                  "quit\n"
                  "set failures to {}\n"
                  "repeat 2 times\n"
                  "try\n"
                  "count documents\n"
                  "on error number n\n"
                  "set end of failures to n\n"
                  "end try\n"
                  "end repeat\n"
                  "failures\n"
                  "end tell"),
        "{-609, -609}");
    EXPECT_FALSE(TextPadRuns());
}

TEST_F(ApplicationEventTest, TheActiveProcedureRunsWhileAReplyIsAwaited)
{
    ASSERT_EQ(Run("tell application \"TextPad\" to count documents"), "0");
    pid_t pid = 0;
    for (const auto& entry : Processes::Registry::All())
        if (entry.bundleIdentifier == "org.traceleaf.TextPad")
            pid = entry.pid;
    ASSERT_GT(pid, 0);
    static std::atomic<int> calls;
    calls = 0;
    ASSERT_EQ(OSASetActiveProc(ci, [](SRefCon) -> OSErr { return ++calls > 3 ? OSErr(userCanceledErr) : OSErr(noErr); },
                  nullptr),
        noErr);
    ::kill(pid, SIGSTOP);
    // The wait calls the active procedure; its -128 ends the wait long before the time-out.
    EXPECT_EQ(Run("tell application \"TextPad\"\nwith timeout of 30 seconds\ncount documents\nend timeout\nend tell"),
        "error -128: TextPad got an error: User canceled.");
    ::kill(pid, SIGCONT);
    EXPECT_GT(calls.load(), 3);
}

TEST_F(ApplicationEventTest, TheDefaultTargetTakesCommandsOutsideAnyTell)
{
    ASSERT_EQ(Run("tell application \"TextPad\" to get name"), "\"TextPad\"");
    const std::string identifier = "org.traceleaf.TextPad";
    Desc address;
    ASSERT_EQ(AECreateDesc(FOUR_CHAR_CODE("bund"), identifier.data(), Size(identifier.size()), &address), noErr);
    ASSERT_EQ(OSASetDefaultTarget(ci, &address.desc), noErr);
    EXPECT_EQ(Run("reopen\nlaunch"), "");
    {
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.events.back(), "aevt/rapp");
    }
    // A reference rooted in nothing belongs to the default target.
    Desc specifier, index;
    SInt32 one = 1;
    AECreateDesc(typeSInt32, &one, sizeof one, &index);
    ASSERT_EQ(CreateObjSpecifier(FOUR_CHAR_CODE("docu"), nullptr, formAbsolutePosition, &index.desc, false, &specifier), noErr);
    OSAID value = kOSANullScript;
    ASSERT_EQ(OSACoerceFromDesc(ci, &specifier.desc, 0, &value), noErr);
    EXPECT_EQ(Display(value), "document 1 of application id \"org.traceleaf.TextPad\"");
    OSADispose(ci, value);
}

TEST_F(ApplicationEventTest, UseApplicationTakesCommandsOutsideAnyTell)
{
    // Commands and elements in TextPad's terms go to TextPad, in handlers too; the language's
    // own commands stay here.
    EXPECT_EQ(Run("use application \"TextPad\"\n"
                  "on add(t)\nreturn make new document with properties {name:t, text:t & \"!\"}\nend add\n"
                  "add(\"One\")\nadd(\"Two\")\n"
                  "set d to document \"Two\"\n"
                  "{count documents, name of every document, text of d, exists document 3, "
                  "count {1, 2}}"),
        "{2, {\"One\", \"Two\"}, \"Two!\", false, 2}");
    {
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.events, (std::vector<std::string>{"core/crel", "core/crel", "core/getd", "core/cnte",
                                  "core/getd", "core/getd", "core/doex"}));
    }
    EXPECT_EQ(Run("use TP : application \"TextPad\"\nclose document 1\ncount documents of TP"), "1");
    // So do its properties written alone, unless the script has its own of that name.
    EXPECT_EQ(Run("use application \"TextPad\"\nproperty version : \"mine\"\n{name, frontmost, version}"),
        "{\"TextPad\", false, \"mine\"}");
}

TEST_F(ApplicationEventTest, TermsComeFromTheRunningApplicationWhenTheBundleHasNone)
{
    // A copy of TextPad whose Info.plist names no scripting definition: only its running
    // program can tell its terms. A compile does not start it; one the host was allowed to start
    // it for does, and asks it ('ascr'/'gdte').
    const fs::path applications = testsupport::ScratchRoot() / "platform-root/Applications";
    fs::remove_all(applications / "Jotter.app");
    fs::copy(TEXTPAD_BUNDLE, applications / "Jotter.app", fs::copy_options::recursive);
    // It has TextPad's identifier: it goes with the test, so that it never stands for TextPad.
    const AtEnd removeJotter{[&] {
        EndTextPads();
        fs::remove_all(applications / "Jotter.app");
    }};
    const fs::path plist = applications / "Jotter.app/Contents/Info.plist";
    std::string info = testsupport::ReadFileBytes(plist);
    const auto key = info.find("<key>OSAScriptingDefinition</key>");
    ASSERT_NE(key, std::string::npos);
    info.erase(key, info.find("</string>", key) + 9 - key);
    testsupport::WriteFileBytes(plist, info);

    const std::string script = "tell application \"Jotter\"\nmake new document with properties {name:\"J\"}\nname of document 1\nend tell";
    EXPECT_EQ(Run(script), "error -1744: Can’t get the terms of application \"Jotter\": it isn’t running, and it is not "
                           "started to read them without your consent.");
    EXPECT_FALSE(TextPadRuns());
    Desc text;
    MakeText(script, &text);
    OSAID compiled = kOSANullScript;
    ASSERT_EQ(OSACompile(ci, &text, AppleScript::kASModeStartApplicationsForTerms, &compiled), noErr)
        << Describe(errOSAScriptError);
    OSAID result = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci, compiled, kOSANullScript, kOSAModeNull, &result), noErr) << Describe(errOSAScriptError);
    EXPECT_EQ(Display(result), "\"J\"");
    OSADispose(ci, result);
    OSADispose(ci, compiled);
    {
        std::lock_guard lock(log.mutex);
        ASSERT_FALSE(log.events.empty());
        EXPECT_EQ(log.events.front(), "ascr/gdte");
    }
    // The same terms answer OSAGetAppTerminology, as classic terminology.
    FSRef ref;
    FSSpec spec;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>((applications / "Jotter.app").c_str()), &ref, nullptr), noErr);
    ASSERT_EQ(FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr), noErr);
    Desc terminology;
    Boolean launched = true;
    ASSERT_EQ(OSAGetAppTerminology(ci, 0, &spec, 0, &launched, &terminology), noErr);
    EXPECT_FALSE(launched);  // it runs already
    EXPECT_EQ(terminology.desc.descriptorType, FOUR_CHAR_CODE("aete"));
    const std::string bytes = BytesOf(terminology.desc);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes[0], 1);  // version 1.0
    EXPECT_NE(bytes.find(std::string("\x08") + "document"), std::string::npos);
    EXPECT_NE(bytes.find(std::string("\x04") + "make"), std::string::npos);

    Desc system;
    ASSERT_EQ(OSAGetSysTerminology(ci, 0, 0, &system), noErr);
    EXPECT_NE(BytesOf(system.desc).find(std::string("\x05") + "count"), std::string::npos);
}

namespace {

// Classic terminology, laid out as a terminology resource is held in memory: one suite with
// the command "frobnicate" ('wdgs'/'frob', with a direct parameter) and the class "widget"
// ('wdgt', plural "widgets").
std::string WidgetTerminology()
{
    std::string bytes;
    auto byte = [&](uint8_t value) { bytes.push_back(char(value)); };
    auto word = [&](UInt16 value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
    auto code = [&](const char (&text)[5]) {
        const FourCharCode value = FOUR_CHAR_CODE(text);
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    auto text = [&](const std::string& value) {
        byte(uint8_t(value.size()));
        bytes += value;
    };
    auto pad = [&] {
        if (bytes.size() & 1)
            byte(0);
    };
    byte(1), byte(0), word(0), word(0), word(1);
    text("Widget Suite"), text(""), pad(), code("wdgs"), word(1), word(1);
    word(1);
    text("frobnicate"), text(""), pad(), code("wdgs"), code("frob"), code("null"), text(""), pad(), word(0);
    code("****"), text(""), pad(), word(0), word(0);
    word(1);
    text("widget"), pad(), code("wdgt"), text(""), pad();
    word(1), text("widgets"), pad(), code("c@#!"), code("wdgt"), text(""), pad(), word(1);
    word(0);
    word(0), word(0);
    return bytes;
}

}  // namespace

// Compiling starts no application: a script that names an application by its path, whose
// bundle holds no terms and whose program would leave a mark when started, compiles to an
// error that asks for the user's consent and leaves no mark. Terms in the bundle's files (an
// 'aete' resource in its resource map) are read without starting anything. With the host's
// consent, the compile does start the program.
TEST_F(ApplicationEventTest, CompilingStartsNoApplicationToReadItsTerms)
{
    const fs::path folder = testsupport::MakeScratchFolder("downloaded");
    const fs::path marker = folder / "the helper ran";
    auto helper = [&](const std::string& name) {
        const fs::path bundle = folder / (name + ".app");
        fs::create_directories(bundle / "Contents/MacOS");
        fs::create_directories(bundle / "Contents/Resources");
        testsupport::WriteFileBytes(bundle / "Contents/Info.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>CFBundleExecutable</key><string>" + name + "</string>"
            "<key>CFBundleIdentifier</key><string>org.traceleaf.tests." + name + "</string>"
            "<key>CFBundlePackageType</key><string>APPL</string></dict></plist>\n");
        testsupport::WriteFileBytes(bundle / "Contents/MacOS" / name, "#!/bin/sh\ntouch '" + marker.string() + "'\n");
        fs::permissions(bundle / "Contents/MacOS" / name, fs::perms::owner_all);
        return bundle;
    };
    auto compile = [&](const std::string& source, SInt32 mode, OSAID& script) {
        Desc text;
        MakeText(source, &text);
        script = kOSANullScript;
        return OSACompile(ci, &text, mode, &script);
    };

    // Only its program could tell its terms.
    const fs::path silent = helper("Helper");
    const std::string activate = "tell application \"" + silent.string() + "\" to activate";
    OSAID script = kOSANullScript;
    ASSERT_EQ(compile(activate, kOSAModeNull, script), errOSAScriptError);
    EXPECT_EQ(Describe(errOSAScriptError), "error -1744: Can’t get the terms of application \"" + silent.string()
                                               + "\": it isn’t running, and it is not started to read them without your consent.");
    EXPECT_FALSE(fs::exists(marker)) << "compiling started the helper";

    // Its terms in an 'aete' resource of its resource map.
    const fs::path widgets = helper("Widgets");
    Files::ResourceMapContents map;
    map.types.push_back({FOUR_CHAR_CODE("aete"), {{0, "", 0, WidgetTerminology()}}});
    std::string fork;
    ASSERT_EQ(Files::WriteResourceMap(map, fork), noErr);
    testsupport::WriteFileBytes(widgets / "Contents/Resources/Widgets.rsrc", fork);
    ASSERT_EQ(compile("tell application \"" + widgets.string() + "\" to frobnicate widget 1", kOSAModeNull, script), noErr)
        << Describe(errOSAScriptError);
    OSAAttributedString source;
    ASSERT_EQ(OSACopySourceString(ci, script, 0, &source), noErr);
    EXPECT_EQ(U8(source.text), "tell application \"" + widgets.string() + "\" to frobnicate widget 1\n");
    OSADispose(ci, script);
    EXPECT_FALSE(fs::exists(marker)) << "compiling started the helper";
    {
        std::lock_guard lock(log.mutex);
        EXPECT_TRUE(log.events.empty());
    }

    // The host asked the user, who let the compile start the program.
    EXPECT_EQ(compile(activate, AppleScript::kASModeStartApplicationsForTerms, script), noErr)
        << Describe(errOSAScriptError);
    OSADispose(ci, script);
    EXPECT_TRUE(fs::exists(marker));

    // osascript-host compiles so for a script it runs, which starts its applications anyway; a
    // script it only prints or stores starts nothing.
    const std::string host = std::string("'") + OSASCRIPT_HOST + "'";
    const std::string tell = " -e 'tell application \"" + silent.string() + "\" to activate'";
    const struct {
        const char* what;
        std::string command;
        bool starts;
    } runs[] = {
        {"printing the source", host + " --print-source" + tell, false},
        {"storing the script", host + " -o '" + (folder / "stored.scpt").string() + "'" + tell, false},
        {"running the script", host + tell, true},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        fs::remove(marker);
        const ShellOutput output = RunShellCommand(run.command + " 2>&1", std::chrono::seconds(120));
        EXPECT_TRUE(output.ended);
        EXPECT_EQ(fs::exists(marker), run.starts) << output.text;
        if (!run.starts)
            EXPECT_NE(output.text.find("(-1744)"), std::string::npos) << output.text;
    }
}

// A property whose initial value asks an application starts nothing and sends nothing when
// the script compiles: TextPad is started and asked at the script's first run, and the value
// of that run stays.
TEST_F(ApplicationEventTest, AnInitialValueAsksItsApplicationOnlyWhenTheScriptRuns)
{
    Desc text;
    MakeText("property kept : (count documents of application \"TextPad\")\n"
             "tell application \"TextPad\" to make new document\nkept",
        &text);
    OSAID script = kOSANullScript;
    ASSERT_EQ(OSACompile(ci, &text, kOSAModeNull, &script), noErr) << Describe(errOSAScriptError);
    EXPECT_FALSE(TextPadRuns()) << "compiling started TextPad";
    {
        std::lock_guard lock(log.mutex);
        EXPECT_TRUE(log.events.empty());
    }
    for (int run = 0; run < 2; ++run) {
        OSAID result = kOSANullScript;
        ASSERT_EQ(OSAExecute(ci, script, kOSANullScript, kOSAModeNull, &result), noErr) << Describe(errOSAScriptError);
        EXPECT_EQ(Display(result), "0") << "run " << run;
        OSADispose(ci, result);
    }
    {
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.events, (std::vector<std::string>{"core/cnte", "core/crel", "core/crel"}));
    }
    OSADispose(ci, script);
}

namespace {

// The source the component shows for a descriptor, in the plain or the alternative form.
std::string SourceOf(ComponentInstance ci, const AEDesc& desc, SInt32 mode = 0)
{
    OSAID value = kOSANullScript;
    if (OSAError status = OSACoerceFromDesc(ci, &desc, 0, &value))
        return "status " + std::to_string(status);
    OSAAttributedString source;
    OSAError status = OSACopySourceString(ci, value, mode, &source);
    OSADispose(ci, value);
    return status ? "status " + std::to_string(status) : U8(source.text);
}

void MakeEvent(const char (&code)[9], const AEAddressDesc& address, AppleEvent* event)
{
    const FourCharCode eventClass = FourCharCode(uint8_t(code[0])) << 24 | FourCharCode(uint8_t(code[1])) << 16
        | FourCharCode(uint8_t(code[2])) << 8 | uint8_t(code[3]);
    const FourCharCode eventID = FourCharCode(uint8_t(code[4])) << 24 | FourCharCode(uint8_t(code[5])) << 16
        | FourCharCode(uint8_t(code[6])) << 8 | uint8_t(code[7]);
    ASSERT_EQ(AECreateAppleEvent(eventClass, eventID, &address, kAutoGenerateReturnID, kAnyTransactionID, event), noErr);
}

void PutText(AppleEvent* event, AEKeyword keyword, const std::string& text)
{
    Desc value;
    MakeText(text, &value.desc);
    AEPutParamDesc(event, keyword, &value.desc);
}

}  // namespace

TEST_F(ApplicationEventTest, EventsRenderAsTheCommandsThatSendThem)
{
    const std::string identifier = "org.traceleaf.TextPad";
    Desc textPad, self;
    ASSERT_EQ(AECreateDesc(FOUR_CHAR_CODE("bund"), identifier.data(), Size(identifier.size()), &textPad.desc), noErr);
    ASSERT_EQ(AECreateSelfAddress(&self.desc), noErr);

    // set text of document 1 to "x", to TextPad
    Desc set, index, document, property, text;
    MakeEvent("coresetd", textPad.desc, &set.desc);
    SInt32 one = 1;
    AECreateDesc(typeSInt32, &one, sizeof one, &index.desc);
    ASSERT_EQ(CreateObjSpecifier(FOUR_CHAR_CODE("docu"), nullptr, formAbsolutePosition, &index.desc, false, &document.desc), noErr);
    const FourCharCode textCode = FOUR_CHAR_CODE("ctxt");
    Desc key;
    AECreateDesc(typeType, &textCode, sizeof textCode, &key.desc);
    ASSERT_EQ(CreateObjSpecifier(FOUR_CHAR_CODE("prop"), &document.desc, formPropertyID, &key.desc, false, &property.desc), noErr);
    AEPutParamDesc(&set.desc, keyDirectObject, &property.desc);
    PutText(&set.desc, FOUR_CHAR_CODE("data"), "x");
    EXPECT_EQ(SourceOf(ci, set.desc), "set text of document 1 to \"x\"\n");
    EXPECT_EQ(SourceOf(ci, set.desc, 0x100), "set «class ctxt» of «class docu» 1 to \"x\"\n");

    // make new document with properties {name:"N"}
    Desc make, properties;
    MakeEvent("corecrel", textPad.desc, &make.desc);
    const FourCharCode documentClass = FOUR_CHAR_CODE("docu");
    AEPutParamPtr(&make.desc, FOUR_CHAR_CODE("kocl"), typeType, &documentClass, sizeof documentClass);
    AECreateList(nullptr, 0, true, &properties.desc);
    std::u16string name = u"N";
    AEPutKeyPtr(&properties.desc, FOUR_CHAR_CODE("pnam"), typeUnicodeText, name.data(), Size(name.size() * 2));
    AEPutParamDesc(&make.desc, FOUR_CHAR_CODE("prdt"), &properties.desc);
    EXPECT_EQ(SourceOf(ci, make.desc), "make new document with properties {name:\"N\"}\n");

    // count with the application as a null direct parameter (as the object explorer counts an
    // application's elements): the class counted is written, and no direct parameter.
    Desc count, nothing;
    MakeEvent("corecnte", textPad.desc, &count.desc);
    AECreateDesc(typeNull, nullptr, 0, &nothing.desc);
    AEPutParamDesc(&count.desc, keyDirectObject, &nothing.desc);
    AEPutParamPtr(&count.desc, FOUR_CHAR_CODE("kocl"), typeType, &documentClass, sizeof documentClass);
    EXPECT_EQ(SourceOf(ci, count.desc), "count each document\n");

    // tell, end tell and log comments, addressed to the host itself
    Desc tell, tend, comment, raw;
    MakeEvent("ascrtell", self.desc, &tell.desc);
    AEPutParamDesc(&tell.desc, keyDirectObject, &textPad.desc);
    EXPECT_EQ(SourceOf(ci, tell.desc), "tell application id \"org.traceleaf.TextPad\"");
    MakeEvent("ascrtend", self.desc, &tend.desc);
    EXPECT_EQ(SourceOf(ci, tend.desc), "end tell");
    MakeEvent("ascrcmnt", self.desc, &comment.desc);
    PutText(&comment.desc, keyDirectObject, "hello");
    EXPECT_EQ(SourceOf(ci, comment.desc), "(*hello*)");
    // An event no terms know, and a scripting addition's to the host
    MakeEvent("abcdefgh", textPad.desc, &raw.desc);
    AEPutParamPtr(&raw.desc, keyDirectObject, typeSInt32, &one, sizeof one);
    EXPECT_EQ(SourceOf(ci, raw.desc), "«event abcdefgh» 1\n");

    // A property code as its term, in the default target's terms
    ASSERT_EQ(OSASetDefaultTarget(ci, &textPad.desc), noErr);
    Desc prop;
    AECreateDesc(FOUR_CHAR_CODE("prop"), &textCode, sizeof textCode, &prop.desc);
    EXPECT_EQ(SourceOf(ci, prop.desc), "text\n");
    EXPECT_EQ(SourceOf(ci, prop.desc, 0x100), "«class ctxt»\n");
}

namespace {

// Keeps a copy of every event sent to the host's own process, answering it itself.
struct SelfEvents {
    std::vector<AEDesc> events;
    ~SelfEvents()
    {
        for (auto& event : events)
            AEDisposeDesc(&event);
    }
};

OSErr KeepingSendProc(const AppleEvent* event, AppleEvent* reply, AESendMode mode, AESendPriority priority,
    SInt32 timeout, AEIdleUPP idle, AEFilterUPP filter, SRefCon refCon)
{
    Desc address;
    AEGetAttributeDesc(event, keyAddressAttr, typeWildCard, &address.desc);
    if (AEAddressIsSelf(&address.desc)) {
        AEDesc copy;
        AEDuplicateDesc(event, &copy);
        static_cast<SelfEvents*>(refCon)->events.push_back(copy);
        return noErr;
    }
    return AESend(event, reply, mode, priority, timeout, idle, filter);
}

}  // namespace

// What a script logs reaches its host as events to the host itself, in the order written:
// the comment events render as the log's comment lines, with the value in the form a person
// reads; start log and stop log are the commands the host's log obeys.
TEST_F(ApplicationEventTest, LogCommandsReachTheHostAsCommentAndLoggingEvents)
{
    SelfEvents kept;
    ASSERT_EQ(OSASetSendProc(ci, &KeepingSendProc, &kept), noErr);
    EXPECT_EQ(Run("log \"hello\"\nstop log\nlog {1, \"a\", {b:2}}\nstart log\n"
                  "script s\nend script\nlog s\non h()\nend h\nlog h\n3"),
        "3");
    std::vector<std::string> kinds, sources;
    for (const auto& event : kept.events) {
        FourCharCode eventClass = 0, eventID = 0;
        AEGetAttributePtr(&event, keyEventClassAttr, typeType, nullptr, &eventClass, sizeof eventClass, nullptr);
        AEGetAttributePtr(&event, keyEventIDAttr, typeType, nullptr, &eventID, sizeof eventID, nullptr);
        kinds.push_back(Code(eventClass) + "/" + Code(eventID));
        sources.push_back(SourceOf(ci, event));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"ascr/cmnt", "ToyS/log0", "ascr/cmnt", "ToyS/log1", "ascr/cmnt",
                         "ascr/cmnt"}));
    EXPECT_EQ(sources, (std::vector<std::string>{"(*hello*)", "stop log", "(*1, a, b:2*)", "start log", "(*«script s»*)",
                           "(*«handler h»*)"}));

    // A host that answers none of them loses nothing: the run goes on.
    ASSERT_EQ(OSASetSendProc(ci, nullptr, nullptr), noErr);
    EXPECT_EQ(Run("log 1\nstop log\nstart log\n2"), "2");
}

TEST_F(ApplicationEventTest, CompiledDataCarriesEventAndApplicationMarks)
{
    OSAID script = Compile("tell application \"TextPad\"\nmake new document\ncount documents\nend tell");
    Desc stored;
    ASSERT_EQ(OSAStore(ci, script, FOUR_CHAR_CODE("scpt"), 0, &stored), noErr);
    OSADispose(ci, script);
    const std::string data = BytesOf(stored.desc);
    auto byte = [&](size_t i) { return uint8_t(data[i]); };
    auto code = [&](size_t i) { return data.substr(i, 4); };

    // Applications: 00 00 11 xx 'alis' 00000000, the alias record's length at offset 4, the
    // creator just before.
    std::vector<std::string> applications;
    std::vector<std::string> creators;
    for (size_t i = 0; i + 52 <= data.size(); ++i) {
        if (!(byte(i) == 0 && byte(i + 1) == 0 && byte(i + 2) == 0x11) || code(i + 4) != "alis" || code(i + 8) != std::string(4, '\0'))
            continue;
        const size_t length = size_t(byte(i + 12)) << 8 | byte(i + 13);
        ASSERT_LE(i + 8 + length, data.size());
        Handle alias = NewHandle(Size(length));
        std::memcpy(*alias, data.data() + i + 8, length);
        FSRef target;
        Boolean changed = false;
        if (FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(alias), &target, &changed) == noErr) {
            char path[4096];
            FSRefMakePath(&target, reinterpret_cast<UInt8*>(path), sizeof path);
            applications.push_back(fs::path(path).filename().string());
        }
        DisposeHandle(alias);
        if (i >= 4)
            creators.push_back(code(i - 4));
        i += length;
    }
    EXPECT_EQ(applications, std::vector<std::string>{"TextPad.app"});
    EXPECT_EQ(creators, std::vector<std::string>{"TxPd"});

    // Events: 00 18 2E, class, ID, four bytes, 0000 or FFFF.
    std::vector<std::string> events;
    for (size_t p = 1; p + 16 <= data.size(); ++p) {
        if (byte(p - 1) != 0 || byte(p) != 0x18 || byte(p + 1) != 0x2E)
            continue;
        const UInt16 end = UInt16(byte(p + 14) << 8 | byte(p + 15));
        if (end == 0 || end == 0xFFFF)
            events.push_back(code(p + 2) + code(p + 6));
        p += 13;
    }
    EXPECT_EQ(events, (std::vector<std::string>{"corecrel", "corecnte"}));
}

namespace {

std::mutex gRecordedMutex;
std::vector<std::string> gRecorded;

// The host's side of recording: the component hands over what it recorded as 'ascr'/'recd'.
OSErr HandleRecordedText(const AppleEvent* event, AppleEvent*, SRefCon)
{
    Desc text;
    if (AEGetParamDesc(event, keyDirectObject, typeUnicodeText, &text.desc) != noErr)
        return errAEDescNotFound;
    std::lock_guard lock(gRecordedMutex);
    gRecorded.push_back(U8(TextOf(text.desc)));
    return noErr;
}

}  // namespace

TEST_F(ApplicationEventTest, RecordingTurnsWhatApplicationsDoIntoScriptText)
{
    ASSERT_EQ(Run("tell application \"TextPad\" to count documents"), "0");
    ASSERT_EQ(AEInstallEventHandler(FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("recd"), HandleRecordedText, nullptr, false), noErr);
    {
        std::lock_guard lock(gRecordedMutex);
        gRecorded.clear();
    }
    OSAID script = Compile("-- recorded");
    ASSERT_EQ(OSAStartRecording(ci, &script), noErr);
    OSAID second = kOSANullScript;
    EXPECT_EQ(OSAStartRecording(ci, &second), errOSARecordingIsAlreadyOn);

    // Someone else works with TextPad meanwhile; here, this process with its own events.
    const std::string identifier = "org.traceleaf.TextPad";
    Desc address, make, reply, properties;
    AECreateDesc(FOUR_CHAR_CODE("bund"), identifier.data(), Size(identifier.size()), &address.desc);
    ASSERT_EQ(AECreateAppleEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("crel"), &address.desc, kAutoGenerateReturnID,
                  kAnyTransactionID, &make.desc),
        noErr);
    const FourCharCode documentClass = FOUR_CHAR_CODE("docu");
    AEPutParamPtr(&make.desc, FOUR_CHAR_CODE("kocl"), typeType, &documentClass, sizeof documentClass);
    AECreateList(nullptr, 0, true, &properties.desc);
    const std::u16string name = u"R", text = u"x";
    AEPutKeyPtr(&properties.desc, FOUR_CHAR_CODE("pnam"), typeUnicodeText, name.data(), Size(name.size() * 2));
    AEPutKeyPtr(&properties.desc, FOUR_CHAR_CODE("ctxt"), typeUnicodeText, text.data(), Size(text.size() * 2));
    AEPutParamDesc(&make.desc, FOUR_CHAR_CODE("prdt"), &properties.desc);
    ASSERT_EQ(AESend(&make.desc, &reply.desc, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), noErr);

    // The host hears of it while the recording goes on.
    std::string heard;
    for (int i = 0; i < 200 && heard.empty(); ++i) {
        {
            std::lock_guard lock(gRecordedMutex);
            if (!gRecorded.empty())
                heard = gRecorded.front();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(heard, "tell application \"TextPad\"\n\tmake new document with properties {name:\"R\", text:\"x\"}\nend tell\n");

    ASSERT_EQ(OSAStopRecording(ci, script), noErr);
    OSAAttributedString source;
    ASSERT_EQ(OSACopySourceString(ci, script, 0, &source), noErr);
    EXPECT_EQ(U8(source.text), "-- recorded\ntell application \"TextPad\"\n\tmake new document with properties {name:\"R\", text:\"x\"}\nend tell\n");
    AERemoveEventHandler(FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("recd"), HandleRecordedText, false);
}

TEST_F(ApplicationEventTest, UnknownApplicationsFailToCompile)
{
    Desc text;
    MakeText("tell application \"No Such Program\" to quit", &text);
    OSAID script = kOSANullScript;
    ASSERT_EQ(OSACompile(ci, &text, 0, &script), errOSAScriptError);
    EXPECT_EQ(Describe(errOSAScriptError), "error -1728: Can’t get application \"No Such Program\".");
    std::lock_guard lock(log.mutex);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(ApplicationEventTest, ApplicationPropertiesComeWithoutAnEventAndPlainCallsGoToTheApplication)
{
    // Asked before TextPad runs: its bundle answers, and asking does not start it.
    EXPECT_EQ(Run("tell application \"TextPad\" to {running, name, id, version, frontmost}"),
        "{false, \"TextPad\", \"org.traceleaf.TextPad\", \"1.0\", false}");
    EXPECT_EQ(Run("running of application \"TextPad\""), "false");
    {
        std::lock_guard lock(log.mutex);
        EXPECT_TRUE(log.events.empty());
    }
    // A handler call inside the tell is a message to TextPad, which has no such handler.
    EXPECT_EQ(Run("on foo(x)\nreturn x + 1\nend foo\ntell application \"TextPad\"\nfoo(1)\nend tell"),
        "error -1708: TextPad got an error: Can’t continue foo.");
    {
        std::lock_guard lock(log.mutex);
        ASSERT_FALSE(log.events.empty());
        EXPECT_EQ(log.events.back(), "ascr/psbr");
    }
    EXPECT_EQ(Run("running of application \"TextPad\""), "true");
    const size_t sent = log.events.size();
    EXPECT_EQ(Run("on foo(x)\nreturn x + 1\nend foo\ntell application \"TextPad\"\nset r to {my foo(1), foo(2) of me}\ntell me to set end of r to foo(3)\nend tell\nr"),
        "{2, 3, 4}");
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.events.size(), sent);
}

TEST_F(ApplicationEventTest, HandlersInTheApplicationsTermsTakeItsEvents)
{
    OSAID script = Compile("using terms from application \"TextPad\"\n"
                           "on make new theClass with properties props\n"
                           "return {theClass, props}\n"
                           "end make\n"
                           "on close theDocument\n"
                           "return \"closing \" & theDocument\n"
                           "end close\n"
                           "end using terms from");
    ASSERT_NE(script, kOSANullScript);
    Desc make, record, close, name;
    AECreateAppleEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("crel"), nullptr, kAutoGenerateReturnID, kAnyTransactionID,
        &make);
    const FourCharCode documentClass = FOUR_CHAR_CODE("docu");
    AEPutParamPtr(&make.desc, FOUR_CHAR_CODE("kocl"), typeType, &documentClass, sizeof documentClass);
    AECreateList(nullptr, 0, true, &record);
    const std::u16string text = u"N";
    AEPutKeyPtr(&record.desc, FOUR_CHAR_CODE("pnam"), typeUnicodeText, text.data(), Size(text.size() * 2));
    AEPutParamDesc(&make.desc, FOUR_CHAR_CODE("prdt"), &record.desc);
    OSAID result = kOSANullScript;
    ASSERT_EQ(OSAExecuteEvent(ci, &make.desc, script, 0, &result), noErr);
    EXPECT_EQ(Display(result), "{document, {name:\"N\"}}");

    AECreateAppleEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("clos"), nullptr, kAutoGenerateReturnID, kAnyTransactionID,
        &close);
    MakeText("Notes", &name);
    AEPutParamDesc(&close.desc, keyDirectObject, &name.desc);
    ASSERT_EQ(OSAExecuteEvent(ci, &close.desc, script, 0, &result), noErr);
    EXPECT_EQ(Display(result), "\"closing Notes\"");
    // An event of the application the script has no handler for.
    Desc count;
    AECreateAppleEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("cnte"), nullptr, kAutoGenerateReturnID, kAnyTransactionID,
        &count);
    EXPECT_EQ(OSAExecuteEvent(ci, &count.desc, script, 0, &result), errAEEventNotHandled);
}

// An application a script starts is detached from whoever ran the script: its own session, its
// standard streams on /dev/null and none of the runner's descriptors. A command substitution
// around osascript-host therefore ends with osascript-host, while TextPad goes on running,
// whichever of the runner's descriptors the substitution reads.
TEST_F(ApplicationEventTest, AnApplicationAScriptStartsHoldsNoneOfItsRunnersDescriptors)
{
    const std::string host = std::string("'") + OSASCRIPT_HOST + "'";
    const std::string tell = " -e 'tell application \"TextPad\" to count documents'";
    const struct {
        const char* read;
        std::string command;
        const char* expected;
    } cases[] = {
        {"standard output", "x=$(" + host + tell + "); echo \"got:$x\"", "got:0\n"},
        {"standard error", "x=$(" + host + tell + " 2>&1 >/dev/null); echo \"got:$x\"", "got:\n"},
        {"another descriptor", "x=$(" + host + tell + " 5>&1 >/dev/null 2>&1); echo \"got:$x\"", "got:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        EndTextPads();
        ASSERT_FALSE(TextPadRuns());
        const ShellOutput output = RunShellCommand(c.command, std::chrono::seconds(120));
        EXPECT_TRUE(output.ended) << "the substitution waited for TextPad";
        EXPECT_EQ(output.text, c.expected);
        EXPECT_TRUE(TextPadRuns()) << "the script did not start TextPad";
    }
}

// What an application answers reads in the terms of the applications the script names: its
// constants, its classes and the labels of records in its terms, in the result osascript-host
// prints (source and human forms), in what the script logs and in its run's error messages.
// The language's own terms come first, and a code no term names stays raw.
TEST_F(ApplicationEventTest, ValuesReadInTheTermsOfTheApplicationsTheScriptNames)
{
    const std::string host = std::string("'") + OSASCRIPT_HOST + "'";
    const fs::path script = testsupport::ScratchRoot() / "terms.applescript";
    const std::string tell = "tell application \"TextPad\"\nmake new document with properties {name:\"N\", text:\"a\"}\n";
    const std::string values = tell + "set e to line ending of document 1\n"
                                      "{e, {line ending:windows line endings, text:\"t\", modified:true}, "
                                      "«class abcd», «constant ****efgh»}\n"
                                      "end tell\n";
    const struct {
        const char* what;
        std::string source;
        const char* flags;  // with standard error joined to standard output
        std::string expected;  // the whole output, or for an error a part of it
    } cases[] = {
        {"source form", values, "-s s",
            "{unix line endings, {line ending:windows line endings, text:\"t\", modified:true}, "
            "«class abcd», «constant efgh»}\n"},
        {"human form", values, "",
            "unix line endings, line ending:windows line endings, text:t, modified:true, "
            "«class abcd», «constant efgh»\n"},
        {"log", tell + "log (line ending of document 1)\nend tell\n1\n", "-s s", "unix line endings\n1\n"},
        {"error", tell + "(line ending of document 1) + 1\nend tell\n", "", "Can’t make unix line endings into type number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(script) << c.source;
        const ShellOutput output =
            RunShellCommand(host + " " + c.flags + " '" + script.string() + "' 2>&1", std::chrono::seconds(120));
        ASSERT_TRUE(output.ended);
        if (std::string_view(c.what) == "error")
            EXPECT_NE(output.text.find(c.expected), std::string::npos) << output.text;
        else
            EXPECT_EQ(output.text, c.expected);
    }
}

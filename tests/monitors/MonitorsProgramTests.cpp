// Scripts handed over for debugging: this test process plays the host application that sends
// 'daDU'/'DBUG' to the real program (started offscreen) and waits for the outcome it gets back
// in 'daDU'/'DBU!'.
#include "ProgramProcess.h"
#include "ScriptedProgram.h"

#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "Foundation/UserDefaults.h"

#include <QString>

#include <chrono>
#include <cstring>
#include <thread>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

using namespace programtest;

namespace {

constexpr AEEventClass kDebugClass = FOUR_CHAR_CODE("daDU");

class ExternalDebugging : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A handed-over script runs straight through instead of waiting at its first
        // statement for someone to step it.
        {
            Foundation::UserDefaults programDefaults(QStringLiteral("Traceleaf"));
            programDefaults.setObject(QStringLiteral("PrefPauseForExternalDebugging"), false);
            programDefaults.synchronize();
        }
        sProgram = new ProgramProcess;
        std::string error;
        sStarted = sProgram->Start(&error);
        sError = error;
        EventInbox::shared().Receive(kDebugClass, FOUR_CHAR_CODE("DBU!"));
    }
    static void TearDownTestSuite()
    {
        EXPECT_TRUE(sProgram->Quit()) << "the program did not quit when asked";
        delete sProgram;
        sProgram = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(sStarted) << sError; }

    static CAEDesc Compiled(const char* name)
    {
        std::ifstream in(std::string(MONITORS_FIXTURES) + "/" + name + ".scpt", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string data = bytes.str();
        EXPECT_FALSE(data.empty()) << name;
        CAEDesc script;
        script.Set(FOUR_CHAR_CODE("scpt"), data.data(), Size(data.size()));
        return script;
    }

    // Sends the request (answered at once without error) and waits for the outcome.
    static CAEDesc Debug(const QString& debugID, const CAEDesc* script, const CAEDesc* described = nullptr)
    {
        CAEDesc event = sProgram->MakeEvent(kDebugClass, FOUR_CHAR_CODE("DBUG"));
        CAEDesc id;
        id.SetString(debugID);
        AEPutParamDesc(&event, FOUR_CHAR_CODE("DSID"), &id);
        if (script)
            AEPutParamDesc(&event, FOUR_CHAR_CODE("DCPT"), script);
        if (described)
            AEPutParamDesc(&event, FOUR_CHAR_CODE("EVNT"), described);
        CAEDesc reply;
        EXPECT_EQ(sProgram->Send(event, reply), noErr);
        EXPECT_EQ(ReplyError(reply), noErr);
        CAEDesc outcome;
        EXPECT_TRUE(EventInbox::shared().Take(kDebugClass, FOUR_CHAR_CODE("DBU!"), outcome));
        return outcome;
    }

    static bool Has(const CAEDesc& outcome, const char* keyword)
    {
        CAEDesc value;
        return AEGetParamDesc(&outcome, CarbonCore::FourCharCodeFromBytes(keyword), typeWildCard, &value) == noErr;
    }

    static ProgramProcess* sProgram;
    static bool sStarted;
    static std::string sError;
};

ProgramProcess* ExternalDebugging::sProgram = nullptr;
bool ExternalDebugging::sStarted = false;
std::string ExternalDebugging::sError;

}  // namespace

TEST_F(ExternalDebugging, TheRunsOutcomeAndTheScriptAfterItGoBack)
{
    const CAEDesc counter = Compiled("counter");
    CAEDesc outcome = Debug(QStringLiteral("counter-1"), &counter);
    EXPECT_EQ(ReplyError(outcome), noErr);
    ASSERT_TRUE(Has(outcome, "errn"));
    EXPECT_FALSE(Has(outcome, "errs"));
    EXPECT_EQ(ReplyText(outcome), QStringLiteral("1"));

    // The script after the run carries its property: handed over again, it counts on.
    CAEDesc after;
    ASSERT_EQ(AEGetParamDesc(&outcome, FOUR_CHAR_CODE("RVsc"), typeWildCard, &after), noErr);
    outcome = Debug(QStringLiteral("counter-2"), &after);
    EXPECT_EQ(ReplyText(outcome), QStringLiteral("2"));
}

TEST_F(ExternalDebugging, TheEventTheRequestDescribesIsTheOneTheScriptHandles)
{
    const CAEDesc opener = Compiled("opener");
    CAEDesc files;
    files.MakeList();
    for (const char* path : {"/tmp/a", "/tmp/b", "/tmp/c"}) {
        CAEDesc file;
        file.Set(typeUTF8Text, path, Size(std::strlen(path)));
        files.AppendItem(file);
    }
    CAEDesc parameters, attributes, described;
    parameters.MakeRecord();
    parameters.SetProperty(keyDirectObject, files);
    attributes.MakeRecord();
    described.MakeRecord();
    const DescType eventClass = kCoreEventClass, eventID = kAEOpenDocuments;
    described.SetProperty(keyEventClassAttr, typeType, &eventClass, sizeof eventClass);
    described.SetProperty(keyEventIDAttr, typeType, &eventID, sizeof eventID);
    described.SetProperty(FOUR_CHAR_CODE("prop"), parameters);
    described.SetProperty(FOUR_CHAR_CODE("atts"), attributes);
    const CAEDesc outcome = Debug(QStringLiteral("opener-1"), &opener, &described);
    EXPECT_EQ(ReplyError(outcome), noErr);
    EXPECT_EQ(ReplyText(outcome), QStringLiteral("3"));
}

TEST_F(ExternalDebugging, FailuresReachTheRequester)
{
    const CAEDesc failing = Compiled("failing");
    CAEDesc outcome = Debug(QStringLiteral("failing-1"), &failing);
    EXPECT_EQ(ReplyError(outcome), 42);
    EXPECT_EQ(ReplyErrorText(outcome), QStringLiteral("boom"));
    EXPECT_FALSE(ReplyHasResult(outcome));

    // Requests that cannot start: each answered with only its error.
    CAEDesc garbage;
    garbage.Set(FOUR_CHAR_CODE("scpt"), "not a script", 12);
    CAEDesc incomplete;  // no event ID
    incomplete.MakeRecord();
    const DescType eventClass = kCoreEventClass;
    incomplete.SetProperty(keyEventClassAttr, typeType, &eventClass, sizeof eventClass);
    const CAEDesc counter = Compiled("counter");
    struct Case {
        const char* what;
        const CAEDesc* script;
        const CAEDesc* described;
    };
    const Case cases[] = {
        {"no script", nullptr, nullptr},
        {"data that does not load", &garbage, nullptr},
        {"an event description without its ID", &counter, &incomplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        outcome = Debug(QStringLiteral("bad-%1").arg(QString::fromLatin1(c.what)), c.script, c.described);
        EXPECT_NE(ReplyError(outcome), noErr);
        EXPECT_FALSE(Has(outcome, "errs"));
        EXPECT_FALSE(ReplyHasResult(outcome));
        EXPECT_FALSE(Has(outcome, "RVsc"));
    }
}

namespace {

// The same requests with the program's default: the handed-over script waits at its first
// statement in a window of its own until the user (here a script telling the program) lets it
// go on.
class PausedExternalDebugging : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        {
            Foundation::UserDefaults programDefaults(QStringLiteral("Traceleaf"));
            programDefaults.setObject(QStringLiteral("PrefPauseForExternalDebugging"), true);
            programDefaults.synchronize();
        }
        sProgram = new testsupport::ScriptedProgram;
        std::string error;
        sStarted = sProgram->Start(&error);
        sError = error;
        EventInbox::shared().Receive(kDebugClass, FOUR_CHAR_CODE("DBU!"));
        // The script's command outside any tell block, which reaches the default target.
        EventInbox::shared().Receive(FOUR_CHAR_CODE("TlDb"), FOUR_CHAR_CODE("ping"));
    }
    static void TearDownTestSuite()
    {
        EXPECT_TRUE(sProgram->Quit()) << "the program did not quit when asked";
        delete sProgram;
        sProgram = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(sStarted) << sError; }

    static std::string Tell(const std::string& body)
    {
        const auto outcome = sProgram->Run("tell application \"Traceleaf\"\n" + body + "\nend tell");
        EXPECT_TRUE(outcome.succeeded()) << body << "\n" << outcome.error;
        return outcome.result;
    }

    static testsupport::ScriptedProgram* sProgram;
    static bool sStarted;
    static std::string sError;
};

testsupport::ScriptedProgram* PausedExternalDebugging::sProgram = nullptr;
bool PausedExternalDebugging::sStarted = false;
std::string PausedExternalDebugging::sError;

// The number of paused documents, once there is one (0 after 30 s).
const char kPausedDocuments[] =
    "set waiting to 0\n"
    "repeat 300 times\n"
    "repeat with i from 1 to count documents\n"
    "if debugger state of document i is paused then set waiting to waiting + 1\n"
    "end repeat\n"
    "if waiting > 0 then exit repeat\n"
    "delay 0.1\n"
    "end repeat\n"
    "waiting";

}  // namespace

TEST_F(PausedExternalDebugging, TheScriptWaitsAtItsFirstStatementAndItsDocumentGoesWhenTheRunEnds)
{
    const std::string before = Tell("count documents");
    std::ifstream in(std::string(MONITORS_FIXTURES) + "/requester.scpt", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    ASSERT_FALSE(data.empty());
    CAEDesc script;
    script.Set(FOUR_CHAR_CODE("scpt"), data.data(), Size(data.size()));

    CAEDesc event = sProgram->process().MakeEvent(kDebugClass, FOUR_CHAR_CODE("DBUG"));
    CAEDesc id;
    id.SetString(QStringLiteral("requester-1"));
    AEPutParamDesc(&event, FOUR_CHAR_CODE("DSID"), &id);
    AEPutParamDesc(&event, FOUR_CHAR_CODE("DCPT"), &script);
    CAEDesc reply;
    ASSERT_EQ(sProgram->process().Send(event, reply), noErr);
    EXPECT_EQ(ReplyError(reply), noErr);

    // Paused before its first statement: nothing has reached the requester yet.
    EXPECT_EQ(Tell(kPausedDocuments), "1");
    CAEDesc early;
    EXPECT_FALSE(EventInbox::shared().Take(FOUR_CHAR_CODE("TlDb"), FOUR_CHAR_CODE("ping"), early, 0));

    // Its window goes as soon as the run ends, so the loop stops at the one it starts: the
    // documents after it move up and the last index would no longer exist.
    Tell("repeat with i from 1 to count documents\n"
         "if debugger state of document i is paused then\n"
         "execute document i\n"
         "exit repeat\n"
         "end if\n"
         "end repeat");
    CAEDesc outcome;
    ASSERT_TRUE(EventInbox::shared().Take(kDebugClass, FOUR_CHAR_CODE("DBU!"), outcome));
    EXPECT_EQ(ReplyError(outcome), noErr);
    EXPECT_EQ(ReplyText(outcome), QStringLiteral("done"));
    CAEDesc after;
    EXPECT_EQ(AEGetParamDesc(&outcome, FOUR_CHAR_CODE("RVsc"), typeWildCard, &after), noErr);
    // The command outside any tell block went to the requester, the run's default target.
    CAEDesc ping;
    EXPECT_TRUE(EventInbox::shared().Take(FOUR_CHAR_CODE("TlDb"), FOUR_CHAR_CODE("ping"), ping, 5));
    // The window made for the request is gone.
    std::string now;
    for (int attempt = 0; attempt < 50 && (now = Tell("count documents")) != before; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(now, before);
}

// The document of a handed-over script is a script document like any other: it shows the same
// panes, and a script reads and sets every property a script document has, theirs included.
TEST_F(PausedExternalDebugging, TheHandedOverScriptsDocumentAnswersEveryDocumentProperty)
{
    std::ifstream in(std::string(MONITORS_FIXTURES) + "/counter.scpt", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    ASSERT_FALSE(data.empty());
    CAEDesc script;
    script.Set(FOUR_CHAR_CODE("scpt"), data.data(), Size(data.size()));
    CAEDesc event = sProgram->process().MakeEvent(kDebugClass, FOUR_CHAR_CODE("DBUG"));
    CAEDesc id;
    id.SetString(QStringLiteral("panes-1"));
    AEPutParamDesc(&event, FOUR_CHAR_CODE("DSID"), &id);
    AEPutParamDesc(&event, FOUR_CHAR_CODE("DCPT"), &script);
    CAEDesc reply;
    ASSERT_EQ(sProgram->process().Send(event, reply), noErr);
    ASSERT_EQ(Tell(kPausedDocuments), "1");

    const std::string pausedDocument =
        "set d to missing value\n"
        "repeat with i from 1 to count documents\n"
        "if debugger state of document i is paused then set d to document i\n"
        "end repeat\n";
    // Every property but the manifest, whose reading compiles the script and shows its errors.
    const char* properties[] = {
        "name", "index", "id", "text", "modified", "compiled", "debugger state", "file kind", "last result",
        "last error number", "last error message", "last error range", "document file", "selection",
        "description", "debugging enabled", "recordable", "has idle handler", "has quit handler",
        "has open handler", "supports run only", "supports apple events", "last error expected type",
        "last error offending object", "last error application", "last error partial result",
        "document window", "toolbar visible", "show results", "result display format", "result pretty print",
        "result show spaces", "result show tab stops", "result show invisibles", "result wrap lines",
        "expressions width", "variables width", "results height", "stack height", "variables height",
        "expressions height", "parent script", "script language", "default target", "compiled form"};
    std::string reads = pausedDocument + "set failed to {}\n";
    for (const char* property : properties)
        reads += std::string("try\nget ") + property + " of d\non error number n\nset end of failed to \"" + property +
                 " \" & n\nend try\n";
    EXPECT_EQ(Tell(reads + "failed"), "");
    EXPECT_EQ(Tell(pausedDocument + "set variables height of d to 120\nset variables width of d to 90\n"
                                    "{variables height of d, variables width of d}"),
              "120.0, 90.0");

    Tell(pausedDocument + "execute d");
    CAEDesc outcome;
    ASSERT_TRUE(EventInbox::shared().Take(kDebugClass, FOUR_CHAR_CODE("DBU!"), outcome));
    EXPECT_EQ(ReplyError(outcome), noErr);
}

// The command-line host, which never registers with the process registry, hands a script
// over: the window is named for the program it runs, never "Untitled", both while the host
// waits for the run and when it hands the script over and ends at once (its name is read while
// the request is handled, before the run starts).
TEST_F(PausedExternalDebugging, AScriptFromTheCommandLineHostIsNamedForIt)
{
    const std::string resume = "repeat with i from 1 to count documents\n"
                               "if debugger state of document i is paused then\n"
                               "execute document i\n"
                               "exit repeat\n"
                               "end if\n"
                               "end repeat";
    const auto expectNamedForTheHost = [&] {
        EXPECT_EQ(Tell(kPausedDocuments), "1");
        const std::string names = Tell("name of every window");
        EXPECT_NE(names.find("osascript-host (Debugging)"), std::string::npos) << names;
        EXPECT_EQ(names.find("Untitled (Debugging)"), std::string::npos) << names;
        // The document is named as its window, and the script handed over as text is no change
        // of the user's to ask about.
        EXPECT_EQ(Tell("modified of document \"osascript-host (Debugging)\""), "false");
    };

    // The host stays until the script it handed over has paused and gone on.
    std::thread host([] {
        const auto outcome = sProgram->Run(
            "tell application \"Traceleaf\"\n"
            "\u00ABevent daDUDBUG\u00BB given \u00ABclass DSID\u00BB:\"host-1\", \u00ABclass DCPT\u00BB:\"return 5\"\n"
            "set seen to false\n"
            "repeat 600 times\n"
            "set waiting to false\n"
            "try\n"
            "repeat with i from 1 to count documents\n"
            "if debugger state of document i is paused then set waiting to true\n"
            "end repeat\n"
            "end try\n"
            "if waiting then set seen to true\n"
            "if seen and not waiting then exit repeat\n"
            "delay 0.1\n"
            "end repeat\n"
            "end tell",
            90);
        EXPECT_TRUE(outcome.succeeded()) << outcome.error;
    });
    expectNamedForTheHost();
    Tell(resume);
    host.join();

    // The host hands the script over and has ended before the run starts.
    const auto outcome = sProgram->Run("tell application \"Traceleaf\" to \u00ABevent daDUDBUG\u00BB given "
                                       "\u00ABclass DSID\u00BB:\"host-2\", \u00ABclass DCPT\u00BB:\"return 6\"",
                                       30);
    ASSERT_TRUE(outcome.succeeded()) << outcome.error;
    expectNamedForTheHost();
    Tell(resume);
}

// A request that fails before its run starts leaves no document the user never saw: one whose
// script could not even be loaded is closed again, one whose script does not compile shows it
// in its window, titled for the requester, where the user can read the error and close it.
TEST_F(PausedExternalDebugging, ARequestThatCannotStartLeavesNoUnseenDocument)
{
    const std::string before = Tell("count documents");
    auto request = [&](const char* debugID, const CAEDesc& script) {
        CAEDesc event = sProgram->process().MakeEvent(kDebugClass, FOUR_CHAR_CODE("DBUG"));
        CAEDesc id;
        id.SetString(QString::fromLatin1(debugID));
        AEPutParamDesc(&event, FOUR_CHAR_CODE("DSID"), &id);
        AEPutParamDesc(&event, FOUR_CHAR_CODE("DCPT"), &script);
        CAEDesc reply;
        EXPECT_EQ(sProgram->process().Send(event, reply), noErr);
        EXPECT_EQ(ReplyError(reply), noErr);
        CAEDesc outcome;
        EXPECT_TRUE(EventInbox::shared().Take(kDebugClass, FOUR_CHAR_CODE("DBU!"), outcome));
        return ReplyError(outcome);
    };

    CAEDesc garbage;
    garbage.Set(FOUR_CHAR_CODE("scpt"), "not a script", 12);
    EXPECT_NE(request("unloadable-1", garbage), noErr);
    EXPECT_EQ(Tell("count documents"), before);

    CAEDesc source;
    source.SetString(QStringLiteral("set x to (1 +"));
    EXPECT_EQ(request("uncompilable-1", source), errOSAScriptError);
    EXPECT_EQ(Tell("count documents"), std::to_string(std::stoi(before) + 1));
    const std::string shown = Tell("set shown to {}\n"
                                   "repeat with w in windows\n"
                                   "if visible of w and name of w ends with \"(Debugging)\" then set end of shown to name of w\n"
                                   "end repeat\n"
                                   "count shown");
    EXPECT_EQ(shown, "1");
    // What stays open shows why the request failed; it is the requester's script to mend, never
    // the user's to edit here: a script's change of its text is refused, and nothing is changed.
    for (const char* change : {"set text of d to \"return 1\"", "set selection of d to \"return 1\"",
                               "set word 1 of text of d to \"get\"", "start recording d"}) {
        const testsupport::ScriptOutcome refused = sProgram->Run(
            std::string("tell application \"Traceleaf\"\n"
                        "repeat with i from 1 to count documents\n"
                        "if text of document i is \"set x to (1 +\" then set d to document i\n"
                        "end repeat\n") + change + "\nend tell");
        EXPECT_FALSE(refused.succeeded()) << change;
        EXPECT_NE(refused.error.find("-10003"), std::string::npos) << change << ": " << refused.error;
    }
    EXPECT_EQ(Tell("set found to {}\n"
                   "repeat with i from 1 to count documents\n"
                   "if text of document i is \"set x to (1 +\" then set end of found to modified of document i\n"
                   "end repeat\n"
                   "found"),
              "false");
    Tell("repeat with i from 1 to count documents\n"
         "if text of document i is \"set x to (1 +\" then\n"
         "close document i saving no\n"
         "exit repeat\n"
         "end if\n"
         "end repeat");
    EXPECT_EQ(Tell("count documents"), before);
}

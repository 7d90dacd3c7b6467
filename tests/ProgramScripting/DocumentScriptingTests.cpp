// Script documents of the running program, driven by AppleScript that osascript-host runs in a
// separate process: make, compile, execute, read and set properties, save, close, and the
// refusals with their numbers and texts.
#include "ScriptedProgram.h"
#include "AppleEvents/AEObjects.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"
#include "Files/FinderInfo.h"
#include "Files/Files.h"
#include "Files/Folders.h"
#include "Files/Resources.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>

namespace {

using testsupport::ScriptedProgram;

class DocumentScripting : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sProgram = std::make_unique<ScriptedProgram>();
        std::string error;
        sStarted = sProgram->Start(&error);
        sStartError = error;
    }
    static void TearDownTestSuite()
    {
        if (sStarted) {
            EXPECT_TRUE(sProgram->Quit()) << "the program had to be killed";
        }
        sProgram.reset();
    }
    void SetUp() override { ASSERT_TRUE(sStarted) << sStartError; }

    // Runs lines inside a tell block to the program.
    static testsupport::ScriptOutcome Tell(const std::string& body)
    {
        return sProgram->Run("tell application \"Traceleaf\"\n" + body + "\nend tell");
    }
    // Runs the lines and answers their printed result, failing the test when they fail.
    static std::string TellOk(const std::string& body)
    {
        const auto outcome = Tell(body);
        EXPECT_TRUE(outcome.succeeded()) << body << "\n" << outcome.error;
        return outcome.result;
    }

    static std::unique_ptr<ScriptedProgram> sProgram;
    static bool sStarted;
    static std::string sStartError;
};

std::unique_ptr<ScriptedProgram> DocumentScripting::sProgram;
bool DocumentScripting::sStarted = false;
std::string DocumentScripting::sStartError;

// Halts the document and closes it once its run has ended: a halted run reads as stopped while
// it is still stopping, and only a stopped document closes.
const char kHaltAndClose[] =
    "halt d\n"
    "repeat 300 times\n"
    "try\n"
    "close d saving no\n"
    "exit repeat\n"
    "end try\n"
    "delay 0.1\n"
    "end repeat\n"
    "exists d";

// Waits in the script until the document's run has ended.
const char kWaitUntilStopped[] =
    "repeat 300 times\n"
    "if debugger state of d is stopped then exit repeat\n"
    "delay 0.1\n"
    "end repeat";

TEST_F(DocumentScripting, MakeCompileExecuteAndReadTheResult)
{
    const std::string result = TellOk(
        "set d to make new document with properties {text:\"set x to 6\" & linefeed & \"x * 7\"}\n"
        "set ok to compile d\n"
        "execute d\n" + std::string(kWaitUntilStopped) + "\n"
        "set answer to {ok, last result of d, text of d, modified of d, compiled of d, last error number of d}\n"
        "close d saving no\n"
        "answer");
    // The compiled source is the editor's formatted text, which ends its last line.
    EXPECT_EQ(result, "true, 42, set x to 6\nx * 7\n, true, true, missing value");
}

// Inside a tell block "class of (last result of d)" is asked of the program, which answers
// the class and the count of the value itself, as for any property that holds a plain value.
TEST_F(DocumentScripting, APropertyHoldingAPlainValueAnswersItsClassAndCount)
{
    TellOk("set d to make new document with properties {text:\"{1, \\\"two\\\", 3.5}\"}\n"
           "execute d\n" + std::string(kWaitUntilStopped));
    const std::string d = "document id " + TellOk("id of document 1");
    const struct {
        std::string question;
        const char* answer;
    } cases[] = {
        {"{class of (last result of " + d + "), count (last result of " + d + ")}", "list, 3"},
        {"set d to " + d + "\n{class of (last result of d), count (last result of d)}", "list, 3"},
        {"{class of (text of " + d + "), count (text of " + d + ")}", "text, 16"},
        {"{class of (bounds of window 1), count (bounds of window 1)}", "list, 4"},
        {"{class of (modified of " + d + "), class of (properties of " + d + ")}", "boolean, document"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TellOk(c.question), c.answer) << c.question;
    // A property without a value is still no object to ask: its count is refused with the
    // number and words the language gives for counting a missing value itself.
    TellOk("set text of " + d + " to \"1\"");
    const auto language = sProgram->Run("count missing value");
    ASSERT_FALSE(language.succeeded()) << language.result;
    const std::string words = "missing value doesn’t understand the “count” message. (-1708)";
    ASSERT_NE(language.error.find(words), std::string::npos) << language.error;
    for (const std::string& property : {"last error message of " + d, "document file of " + d, "parent script of " + d}) {
        const auto none = Tell("count (" + property + ")");
        EXPECT_FALSE(none.succeeded()) << property << ": " << none.result;
        EXPECT_NE(none.error.find("Traceleaf got an error: " + words), std::string::npos) << property << ": " << none.error;
    }
    TellOk("close " + d + " saving no");
}

TEST_F(DocumentScripting, TextReadsAndSetsAndPropertiesDescribeTheDocument)
{
    const std::string result = TellOk(
        "set d to make new document with properties {text:\"1 + 1\"}\n"
        "set text of d to \"2 + 3\"\n"
        "set file kind of d to bundle applet\n"
        "set answer to {text of d, class of d, debugger state of d is stopped, document file of d, exists d, file kind of d is bundle applet}\n"
        "set p to properties of d\n"
        "set answer to answer & {text of p, compiled of p}\n"
        "close d saving no\n"
        "answer");
    EXPECT_EQ(result, "2 + 3, document, true, missing value, true, true, 2 + 3, false");
}

TEST_F(DocumentScripting, SyntaxErrorsComeBackWithNumberMessageAndRange)
{
    const std::string result = TellOk(
        "set d to make new document with properties {text:\"set x to (1 +\"}\n"
        "set ok to compile d\n"
        "set answer to {ok, last error number of d is not missing value, last error message of d is not missing value}\n"
        "close d saving no\n"
        "answer");
    EXPECT_EQ(result, "false, true, true");
}

TEST_F(DocumentScripting, RuntimeErrorGivesNumberMessageAndTheTextItPointsAt)
{
    const std::string result = TellOk(
        "set d to make new document with properties {text:\"error \\\"boom\\\" number 42\"}\n"
        "execute d\n" + std::string(kWaitUntilStopped) + "\n"
        "set answer to {last error number of d, last error message of d, last error range of d, "
        "last error partial result of d}\n"
        "close d saving no\n"
        "answer");
    EXPECT_EQ(result, "42, boom, error \"boom\" number 42, missing value");
}

// An error given "" as its message, partial result and offending object answers "" for each,
// and still points at its text: "" is no missing value.
TEST_F(DocumentScripting, AnErrorsEmptyTextsAnswerAsEmptyTexts)
{
    const std::string result = TellOk(
        "set d to make new document with properties {text:\"error \\\"\\\" number 42 from \\\"\\\" "
        "partial result \\\"\\\"\"}\n"
        "execute d\n" + std::string(kWaitUntilStopped) + "\n"
        "set answer to {last error number of d, last error message of d is \"\", "
        "last error partial result of d is \"\", last error offending object of d is \"\", "
        "contents of (last error range of d)}\n"
        "close d saving no\n"
        "answer");
    EXPECT_EQ(result, "42, true, true, true, error \"\" number 42 from \"\" partial result \"\"");

    // A caller of the document's handler gets the script's "" as the message in the reply, not
    // nothing that it would have to word for the bare number.
    const std::string name = TellOk("set d to make new document with properties {text:\"on f()\" & linefeed & "
                                    "\"error \\\"\\\" number 42\" & linefeed & \"end f\"}\ncompile d\nname of d");
    CAEDesc application, key, document;
    key.SetString(QString::fromStdString(name));
    FailOSErr(CreateObjSpecifier(FOUR_CHAR_CODE("docu"), &application, formName, &key, false, &document));
    CAEDesc event = sProgram->process().MakeEvent(FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("psbr"));
    FailOSErr(AEPutParamPtr(&event, FOUR_CHAR_CODE("snam"), typeUTF8Text, "f", 1));
    FailOSErr(AEPutAttributeDesc(&event, keySubjectAttr, &document));
    AppleEvent answer{typeNull, nullptr};
    ASSERT_EQ(AESendMessage(&event, &answer, kAEWaitReply | kAENeverInteract, 30 * 60), noErr);
    CAEDesc reply;
    reply.descriptorType = answer.descriptorType;
    reply.dataHandle = answer.dataHandle;
    EXPECT_EQ(programtest::ReplyError(reply), 42);
    DescType messageType = 0;
    Size messageSize = -1;
    EXPECT_EQ(AESizeOfParam(&reply, keyErrorString, &messageType, &messageSize), noErr) << "no message in the reply";
    EXPECT_EQ(programtest::ReplyErrorText(reply), QString());
    TellOk("close document \"" + name + "\" saving no");
}

// The last error range names the text the error points at: its range and contents read as a
// selection's do, and changing either is refused with -10003 and words that name it.
TEST_F(DocumentScripting, TheLastErrorRangeReadsAsASelectionAndRefusesChanges)
{
    const std::string document =
        "document id " + TellOk("set d to make new document with properties {text:\"set x to 1\" & linefeed & \"error 42\"}\n"
                                "execute d\n" + std::string(kWaitUntilStopped) + "\nid of d");
    const std::string range = "(last error range of " + document + ")";
    EXPECT_EQ(TellOk("{character range of " + range + ", contents of " + range + "}"), "12, 8, error 42");
    for (const char* change : {"set character range of ", "set contents of "}) {
        const auto outcome = Tell(change + range + (std::string(change).find("range") != std::string::npos ? " to {1, 3}" : " to \"x\""));
        EXPECT_NE(outcome.error.find("(-10003)"), std::string::npos) << change << ": " << outcome.error;
        EXPECT_NE(outcome.error.find("last error range"), std::string::npos) << change << ": " << outcome.error;
    }
    EXPECT_EQ(TellOk("text of " + document), "set x to 1\nerror 42\n");
    // Without a last error there is no range to name.
    const auto outcome = Tell("set e to make new document\ntry\ncharacter range of (last error range of e)\n"
                              "on error number n\nclose e saving no\nerror number n\nend try");
    EXPECT_NE(outcome.error.find("(-1728)"), std::string::npos) << outcome.error;
    TellOk("close " + document + " saving no");
}

TEST_F(DocumentScripting, SavedCompiledScriptRunsInTheClientAndCloseDropsTheDocument)
{
    const std::string path = (testsupport::MakeScratchFolder("saved") / "sum.scpt").string();
    const std::string before = TellOk("count documents");
    const std::string result = TellOk(
        "set d to make new document with properties {text:\"3 * 14\"}\n"
        "save d in POSIX file \"" + path + "\"\n"
        "set answer to {modified of d, POSIX path of (get document file of d) is \"" + path + "\"}\n"
        "close d saving no\n"
        "answer");
    EXPECT_EQ(result, "false, true");
    EXPECT_EQ(TellOk("count documents"), before);
    ASSERT_TRUE(std::filesystem::exists(path));
    const auto saved = sProgram->RunFile(path);
    EXPECT_TRUE(saved.succeeded()) << saved.error;
    EXPECT_EQ(saved.result, "42");
}

// Flatten writes one compiled script file, whatever kind the document is saved as: a bundle or
// an applet document is flattened into a script the client runs, as a flat one is.
TEST_F(DocumentScripting, FlattenWritesACompiledScriptFileWhateverTheDocumentsKind)
{
    const auto folder = testsupport::MakeScratchFolder("flatten-kinds");
    struct Case {
        const char* kind;
        const char* savedAs;  // a file name, or nothing for a document never saved
    } cases[] = {
        {"text script", "t.applescript"}, {"compiled script", "c.scpt"}, {"script bundle", "b.scptd"},
        {"applet", "a.app"},              {"bundle applet", "ba.app"},   {"bundle applet", nullptr},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.kind) + (c.savedAs ? "" : ", untitled");
        SCOPED_TRACE(what);
        const std::string d =
            "(document id " + TellOk("id of (make new document with properties {text:\"6 * 7\"})") + ")";
        if (c.savedAs)
            TellOk("save " + d + " in POSIX file \"" + (folder / c.savedAs).string() + "\" as " + c.kind);
        else
            TellOk("set file kind of " + d + " to " + c.kind);
        EXPECT_EQ(TellOk("file kind of " + d + " is " + c.kind), "true");
        const auto flat = folder / ("flat " + what + ".scpt");
        const auto outcome = Tell("flatten " + d + " in POSIX file \"" + flat.string() + "\"");
        EXPECT_TRUE(outcome.succeeded()) << outcome.error;
        EXPECT_TRUE(std::filesystem::is_regular_file(flat));
        const auto ran = sProgram->RunFile(flat.string());
        EXPECT_TRUE(ran.succeeded()) << ran.error;
        EXPECT_EQ(ran.result, "42");
        TellOk("close " + d + " saving no");
    }
}

// A run-only or flattened copy is never written in the place of the document's own file, named
// directly or through a link: the script's source stays in its file, and the command is refused.
TEST_F(DocumentScripting, ACopyNeverReplacesTheDocumentsOwnFile)
{
    const auto folder = testsupport::MakeScratchFolder("copy-over-own");
    const auto own = folder / "own.scpt";
    std::filesystem::create_symlink("own.scpt", folder / "link.scpt");
    const std::string d =
        "(document id " + TellOk("id of (make new document with properties {text:\"6 * 7\"})") + ")";
    TellOk("save " + d + " in POSIX file \"" + own.string() + "\"");
    const std::string saved = testsupport::ReadFileBytes(own);
    for (const char* into : {"own.scpt", "link.scpt"}) {
        const std::string file = " in POSIX file \"" + (folder / into).string() + "\"";
        for (const std::string& command : {"save " + d + file + " run only true", "flatten " + d + file}) {
            SCOPED_TRACE(command);
            const auto outcome = Tell(command);
            EXPECT_FALSE(outcome.succeeded());
            EXPECT_NE(outcome.error.find("(-48)"), std::string::npos) << outcome.error;
            EXPECT_EQ(testsupport::ReadFileBytes(own), saved);
        }
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.scpt"));
    TellOk("close " + d + " saving no");
}

// A close that was to save keeps the document open when the save fails, changes and all; the
// script hears why the save failed.
TEST_F(DocumentScripting, CloseSavingYesKeepsTheDocumentWhenTheSaveFails)
{
    const std::string document = "document id " + TellOk("id of (make new document with properties {text:\"2 * 21\"})");
    const auto outcome = Tell("close " + document + " saving yes saving in POSIX file \"/nonexistent-folder/sum.scpt\"");
    EXPECT_FALSE(outcome.succeeded());
    EXPECT_NE(outcome.error.find("(-120)"), std::string::npos) << outcome.error;
    EXPECT_EQ(outcome.error.find("reported"), std::string::npos) << outcome.error;
    EXPECT_EQ(TellOk("{exists " + document + ", modified of " + document + ", text of " + document + "}"),
              "true, true, 2 * 21\n");  // compiled for the save, so formatted
    TellOk("close " + document + " saving no");
    // A closed document is no longer there to name.
    const auto gone = Tell("text of " + document);
    EXPECT_NE(gone.error.find("(-1728)"), std::string::npos) << gone.error;
}

// A file parameter names a place only as a file, an alias, a file URL or a whole path. A text
// that is none of these, a bare name, is refused with -1703 by every command that takes a file
// the same way, as a number is; nothing is written where the program runs (the root folder,
// for a program the desktop started) and the document keeps its name. A text that is a whole
// path, POSIX or HFS-style, still names its file.
TEST_F(DocumentScripting, AFileParameterThatIsNotAPathIsRefusedAndWritesNothing)
{
    const std::string document = "document id " + TellOk("id of (make new document with properties {text:\"6 * 7\"})");
    const std::string before = TellOk("{name, modified} of " + document);
    const std::filesystem::path programFolder =
        std::filesystem::read_symlink("/proc/" + std::to_string(sProgram->process().Pid()) + "/cwd");
    const std::string commands[] = {
        "save " + document + " in @",
        "save " + document + " in @ as applet",
        "save " + document + " in @ as compiled script with run only",
        "close " + document + " saving yes saving in @",
        "flatten " + document + " in @",
    };
    const std::string values[] = {"\"not a file\"", "\"not a file.scpt\"", "42"};
    for (const std::string& command : commands) {
        for (const std::string& value : values) {
            std::string body = command;
            body.replace(body.find('@'), 1, value);
            const auto outcome = Tell(body);
            EXPECT_FALSE(outcome.succeeded()) << body;
            EXPECT_NE(outcome.error.find("(-1703)"), std::string::npos) << body << ": " << outcome.error;
        }
    }
    for (const char* name : {"not a file", "not a file.scpt"}) {
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("/") / name)) << name;
        EXPECT_FALSE(std::filesystem::exists(programFolder / name)) << programFolder << " " << name;
    }
    EXPECT_EQ(TellOk("{name, modified} of " + document), before);

    // Whole paths as text: a POSIX path from the root, and the HFS-style path of a file.
    const auto folder = testsupport::MakeScratchFolder("text-paths");
    const std::string posix = (folder / "posix.scpt").string();
    TellOk("save " + document + " in \"" + posix + "\"");
    EXPECT_TRUE(std::filesystem::exists(posix));
    EXPECT_EQ(TellOk("name of " + document), "posix.scpt");
    const std::string hfs = (folder / "hfs.scpt").string();
    TellOk("save " + document + " in ((POSIX file \"" + hfs + "\") as text)");
    EXPECT_TRUE(std::filesystem::exists(hfs));
    EXPECT_EQ(TellOk("name of " + document), "hfs.scpt");
    // And a file named by its HFS-style path, as scripts write it.
    const std::string named = (folder / "named.scpt").string();
    TellOk("save " + document + " in file ((POSIX file \"" + named + "\") as text)");
    EXPECT_TRUE(std::filesystem::exists(named));
    EXPECT_EQ(TellOk("name of " + document), "named.scpt");
    TellOk("close " + document + " saving no");
}

namespace {

std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool EndsWithStoredScriptTrailer(const std::string& bytes)
{
    return bytes.size() > 4 && bytes.compare(bytes.size() - 4, 4, "\xFA\xDE\xDE\xAD") == 0;
}

}  // namespace

// The save command writes the kind, line ends and applet options it names for that save only,
// and the document's own kind when it names none: an opened text script stays text and keeps
// its line ends, a bundle saved in place stays a bundle, a run-only copy leaves the document's
// file alone and runs without its source.
TEST_F(DocumentScripting, SaveWritesTheKindAndSettingsItNamesAndTheDocumentsOwnOtherwise)
{
    const auto folder = testsupport::MakeScratchFolder("save-kinds");
    const auto text = folder / "sum.applescript";
    {
        std::ofstream out(text, std::ios::binary);
        out << "set x to 20\r\nx + 22\r\n";
    }
    const std::string id =
        TellOk("set n to count documents\nopen POSIX file \"" + text.string() + "\"\n"
               "repeat 300 times\nif (count documents) > n then exit repeat\ndelay 0.1\nend repeat\nid of document 1");
    // In parentheses, so that "in" after it is the save command's and not part of a reference.
    const std::string d = "(document id " + id + ")";
    ASSERT_EQ(TellOk("name of " + d), "sum.applescript");
    TellOk("set text of " + d + " to \"set x to 21\" & linefeed & \"x * 2\" & linefeed\nsave " + d);
    // Read without a byte order mark, written back without one, in its own line endings.
    EXPECT_EQ(FileBytes(text), "set x to 21\r\nx * 2\r\n");

    // Another kind for one save: the text is compiled for it and written where it is named.
    const auto bundle = folder / "sum.scptd";
    TellOk("save " + d + " in POSIX file \"" + bundle.string() + "\" as script bundle");
    EXPECT_TRUE(EndsWithStoredScriptTrailer(FileBytes(bundle / "Contents/Resources/Scripts/main.scpt")));
    EXPECT_EQ(TellOk("file kind of " + d + " is script bundle"), "true");
    // Saved again in place, the bundle stays a bundle (no -48 for a folder in the way).
    TellOk("set text of " + d + " to \"6 * 7\"\nsave " + d);
    const auto saved = sProgram->RunFile((bundle / "Contents/Resources/Scripts/main.scpt").string());
    EXPECT_TRUE(saved.succeeded()) << saved.error;
    EXPECT_EQ(saved.result, "42");

    // Line ends named for a text save.
    const auto unix = folder / "unix.applescript";
    TellOk("save " + d + " in POSIX file \"" + unix.string() + "\" as text script line endings LF line endings");
    EXPECT_EQ(FileBytes(unix), "6 * 7\n");

    // A run-only copy: the document keeps its own file; the copy runs but shows no source.
    const auto copy = folder / "copy.scpt";
    TellOk("save " + d + " in POSIX file \"" + copy.string() + "\" as compiled script with run only");
    EXPECT_EQ(TellOk("POSIX path of (get document file of " + d + ")"), unix.string());
    const auto ran = sProgram->RunFile(copy.string());
    EXPECT_TRUE(ran.succeeded()) << ran.error;
    EXPECT_EQ(ran.result, "42");
    const std::string copyBytes = FileBytes(copy);
    EXPECT_EQ(copyBytes.find("6 * 7"), std::string::npos);

    // An applet that stays open, for this save only.
    const auto applet = folder / "sum.app";
    TellOk("save " + d + " in POSIX file \"" + applet.string() + "\" as applet with stay open");
    EXPECT_TRUE(std::filesystem::exists(applet));
    EXPECT_EQ(TellOk("file kind of " + d + " is applet"), "true");

    // Refusals of a run-only save, and an uncompilable script saved as text without a compile.
    struct Refusal {
        std::string body;
        const char* text;
    } refusals[] = {
        {"save " + d + " in POSIX file \"" + (folder / "x.applescript").string() + "\" as text script with run only",
         "Cannot save run-only text file."},
        {"save " + d + " as compiled script with run only", "The 'in' parameter is required when saving as run-only."},
    };
    for (const Refusal& r : refusals) {
        const auto outcome = Tell(r.body);
        EXPECT_FALSE(outcome.succeeded()) << r.body;
        EXPECT_NE(outcome.error.find("(-50)"), std::string::npos) << outcome.error;
        EXPECT_NE(outcome.error.find(r.text), std::string::npos) << outcome.error;
    }
    const auto broken = folder / "broken.applescript";
    TellOk("set text of " + d + " to \"set x to (1 +\"\nsave " + d + " in POSIX file \"" + broken.string() +
           "\" as text script");
    EXPECT_EQ(FileBytes(broken), "set x to (1 +");
    const auto uncompiled = Tell("save " + d + " in POSIX file \"" + (folder / "broken.scpt").string() +
                                 "\" as compiled script");
    EXPECT_NE(uncompiled.error.find("(-1753)"), std::string::npos) << uncompiled.error;
    EXPECT_FALSE(std::filesystem::exists(folder / "broken.scpt"));
    TellOk("close " + d + " saving no");
}

// A compiled script saved in place as a text script is text from then on: the compiled script
// its file kept in the resource fork, and the copies of that script's source, do not come
// along, so the file opens again as the text it holds and not as the old script.
TEST_F(DocumentScripting, ACompiledScriptSavedInPlaceAsTextOpensAgainAsThatText)
{
    const auto folder = testsupport::MakeScratchFolder("compiled-to-text");
    for (const char* kind : {"resource script", "compiled script"}) {
        SCOPED_TRACE(kind);
        const auto file = folder / (std::string(kind) == "resource script" ? "Resource" : "DataFork");
        const std::string id = TellOk("id of (make new document with properties {text:\"6 * 7\"})");
        const std::string d = "(document id " + id + ")";
        TellOk("save " + d + " in POSIX file \"" + file.string() + "\" as " + kind);
        TellOk("set text of " + d + " to \"\\\"now text\\\"\"\nsave " + d + " in POSIX file \"" + file.string() +
               "\" as text script\nclose " + d + " saving no");
        const std::string reopened =
            TellOk("set n to count documents\nopen POSIX file \"" + file.string() + "\"\n"
                   "repeat 300 times\nif (count documents) > n then exit repeat\ndelay 0.1\nend repeat\n"
                   "set d to document 1\nset answer to {text of d, file kind of d is text script}\n"
                   "close d saving no\nanswer");
        EXPECT_EQ(reopened, "\"now text\", true");
        // Neither a compiled script nor its source copies stay in the text file's resources.
        FSRef ref;
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &ref, nullptr), noErr);
        const ResFileRefNum resources = FSOpenResFile(&ref, fsRdPerm);
        ASSERT_NE(resources, kResFileNotOpened);
        for (const auto& [type, resourceID] : {std::pair{FOUR_CHAR_CODE("scpt"), 128},
                                               std::pair{FOUR_CHAR_CODE("TEXT"), 2001},
                                               std::pair{FOUR_CHAR_CODE("RTF "), 2000}})
            EXPECT_EQ(Get1Resource(type, ResID(resourceID)), nullptr) << resourceID;
        CloseResFile(resources);
    }
}

// A script saved with debugging on runs in another host that knows nothing of the debugger.
TEST_F(DocumentScripting, AScriptSavedWithDebuggingOnRunsInTheCommandLineHost)
{
    const auto path = testsupport::MakeScratchFolder("debugged") / "debugged.scpt";
    TellOk("set d to make new document with properties {text:\"set x to 40\" & linefeed & \"x + 2\"}\n"
           "set debugging enabled of d to true\n"
           "save d in POSIX file \"" + path.string() + "\"\n"
           "close d saving no");
    const auto ran = sProgram->RunFile(path.string());
    EXPECT_TRUE(ran.succeeded()) << ran.error;
    EXPECT_EQ(ran.result, "42");

    // The file carries the debugger's badge whole: the flag that promises a badge, the badge
    // record naming the file's own picture, and the picture itself.
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
    FSCatalogInfo info{};
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoFinderXInfo, &info, nullptr, nullptr, nullptr), noErr);
    const auto* extended = reinterpret_cast<const ExtendedFileInfo*>(info.extFinderInfo);
    EXPECT_TRUE(extended->extendedFinderFlags & 0x0100);
    const ResFileRefNum resources = FSOpenResFile(&ref, fsRdPerm);
    ASSERT_NE(resources, kResFileNotOpened);
    Handle record = Get1Resource(FOUR_CHAR_CODE("badg"), -16455);
    ASSERT_NE(record, nullptr);
    ASSERT_GE(GetHandleSize(record), 4);
    EXPECT_EQ((UInt8((*record)[2]) << 8) | UInt8((*record)[3]), 160);
    Handle picture = Get1Resource(FOUR_CHAR_CODE("icns"), 160);
    EXPECT_NE(picture, nullptr);
    EXPECT_GT(picture ? GetHandleSize(picture) : 0, 8);
    CloseResFile(resources);
}

// Recursion as deep as real scripts go (a recursive sort, a folder walk): thousands of handler
// calls run to their end in the command-line host and in a document's run, debugging on or off;
// a recursion far deeper ends with the stack-overflow error, never with a crash.
TEST_F(DocumentScripting, RecursionRunsThousandsDeepAndEndsWithAnErrorFarBeyond)
{
    const std::string handler = "on f(n)\nif n = 0 then return 0\nreturn f(n - 1) + 1\nend f\n";
    for (const int depth : {300, 3000}) {
        const auto ran = sProgram->Run(handler + "f(" + std::to_string(depth) + ")");
        EXPECT_TRUE(ran.succeeded()) << depth << ": " << ran.error;
        EXPECT_EQ(ran.result, std::to_string(depth));
    }
    // Every spelling of a handler calling itself nests as deep, at the top level and in a
    // script object, inside considering and try blocks too.
    const char* const selfCalls[] = {
        "return (my f(n - 1)) + 1",
        "return (f(n - 1) of me) + 1",
        "tell me to return f(n - 1) + 1",
        "considering case\ntry\nreturn (my f(n - 1)) + 1\nend try\nend considering",
    };
    for (const char* call : selfCalls) {
        const std::string recursive = std::string("on f(n)\nif n = 0 then return 0\n") + call + "\nend f\n";
        for (const std::string& script : {recursive + "f(3000)",
                                          "script S\n" + recursive + "end script\ntell S to f(3000)"}) {
            const auto ran = sProgram->Run(script);
            EXPECT_TRUE(ran.succeeded()) << script << "\n" << ran.error;
            EXPECT_EQ(ran.result, "3000") << script;
        }
    }
    // Two script objects whose handlers call each other through tell, the heaviest road a call
    // takes, run as deep on the host's main thread.
    const std::string mutual =
        "script A\non f(n)\nif n = 0 then return 0\ntell B to return g(n - 1) + 1\nend f\nend script\n"
        "script B\non g(n)\nif n = 0 then return 0\ntell A to return f(n - 1) + 1\nend g\nend script\n";
    const auto mutualRun = sProgram->Run(mutual + "tell A to f(3000)");
    EXPECT_TRUE(mutualRun.succeeded()) << mutualRun.error;
    EXPECT_EQ(mutualRun.result, "3000");
    const auto mutualTooDeep = sProgram->Run(mutual + "tell A to f(100000000)");
    EXPECT_NE(mutualTooDeep.error.find("-2706"), std::string::npos) << mutualTooDeep.error;

    const auto tooDeep = sProgram->Run(handler + "f(100000000)");
    EXPECT_NE(tooDeep.exitStatus, 0);
    EXPECT_NE(tooDeep.error.find("-2706"), std::string::npos) << tooDeep.error;

    const auto asText = [](const std::string& depth) {
        return "\"on f(n)\" & linefeed & \"if n = 0 then return 0\" & linefeed & \"return f(n - 1) + 1\" & "
               "linefeed & \"end f\" & linefeed & \"f(" + depth + ")\"";
    };
    const struct {
        const char* debugging;
        const char* depth;
        const char* answer;
    } runs[] = {
        {"false", "3000", "3000"},
        {"true", "3000", "3000"},
        {"false", "100000000", "-2706"},
        {"true", "100000000", "-2706"},
    };
    for (const auto& run : runs) {
        const std::string answer = TellOk(
            "set d to make new document with properties {text:" + asText(run.depth) + "}\n"
            "set debugging enabled of d to " + run.debugging + "\n"
            "compile d\n"
            "execute d\n" + std::string(kWaitUntilStopped) + "\n"
            "set answer to last error number of d\n"
            "if answer is missing value then set answer to last result of d\n"
            "close d saving no\n"
            "answer");
        EXPECT_EQ(answer, run.answer) << "debugging " << run.debugging << ", depth " << run.depth;
    }
}

// Refusals: each command's number and text, and the document left as it was.
TEST_F(DocumentScripting, RefusalsCarryTheirNumbersAndTexts)
{
    // An endless loop: the script thread gives way between statements, so the program answers.
    const std::string id = TellOk(
        "set d to make new document with properties {text:\"set n to 0\" & linefeed & \"repeat\" & linefeed & "
        "\"set n to n + 1\" & linefeed & \"end repeat\"}\nexecute d\nid of d");
    const std::string running = "document id " + id;
    ASSERT_EQ(TellOk("debugger state of " + running + " is executing"), "true");
    struct Case {
        std::string body;
        const char* number;
        const char* text;  // empty: the number alone is checked
    } cases[] = {
        {"execute " + running, "(1005)", "Cannot execute because the script is already running"},
        {"compile " + running, "(1005)", "Cannot compile script because the script is not stopped"},
        {"close " + running + " saving no", "(-30002)", "Cannot close a running script."},
        {"set text of " + running + " to \"1\"", "(-10003)", ""},
        {"set name of " + running + " to \"other\"", "(-10003)", ""},
        {"set file kind of " + running + " to 3", "(-1703)", ""},
        {"get text of document 999", "(-17", ""},
        {"save " + running, "(-50)", "The 'in' parameter is required when saving a new document."},
        {"close " + running + " saving yes", "(-50)",
         "The 'in' parameter is required when closing a new document and 'saving' is 'yes'."},
    };
    for (const Case& c : cases) {
        const auto outcome = Tell(c.body);
        EXPECT_FALSE(outcome.succeeded()) << c.body;
        EXPECT_NE(outcome.error.find(c.number), std::string::npos) << c.body << ": " << outcome.error;
        EXPECT_NE(outcome.error.find(c.text), std::string::npos) << c.body << ": " << outcome.error;
    }
    EXPECT_EQ(TellOk("text of " + running + " starts with \"set n to 0\""), "true");
    EXPECT_EQ(TellOk("set d to " + running + "\n" + kHaltAndClose), "false");
}

// The debugging commands need debugging on; the texts differ only by the full stop of step over.
TEST_F(DocumentScripting, DebuggingCommandsAreRefusedUntilDebuggingIsEnabled)
{
    const std::string document = "document id " + TellOk("id of (make new document with properties {text:\"1\"})");
    struct Case {
        std::string body;
        const char* ending;
    } cases[] = {
        {"step over " + document, "Cannot step because debugging is not enabled. (1008)"},
        {"step into " + document, "Cannot step because debugging is not enabled (1008)"},
        {"step out " + document, "Cannot step because debugging is not enabled (1008)"},
        {"pause " + document, "Cannot pause because debugging is not enabled (1008)"},
    };
    for (const Case& c : cases) {
        const auto outcome = Tell(c.body);
        EXPECT_FALSE(outcome.succeeded()) << c.body;
        EXPECT_NE(outcome.error.find(c.ending), std::string::npos) << c.body << ": " << outcome.error;
    }
    EXPECT_EQ(TellOk("set debugging enabled of " + document + " to true\n"
                     "set description of " + document + " to \"adds\"\n"
                     "{debugging enabled of " + document + ", description of " + document + "}"),
              "true, adds");
    EXPECT_TRUE(Tell("step over " + document).succeeded());
    EXPECT_EQ(TellOk("set d to " + document + "\n" + kHaltAndClose), "false");
}

// The application's folders follow the disk: missing value while the user has removed one.
TEST_F(DocumentScripting, ApplicationPropertiesAnswerTheSupportFoldersAndModifierKeys)
{
    EXPECT_EQ(TellOk("{class, control key down, option key down, shift key down, libraries folder is missing value}"),
              "application, false, false, false, false");
    const std::string clippings = TellOk("POSIX path of (get clippings folder)");
    ASSERT_NE(clippings.find("/Traceleaf/Clippings"), std::string::npos) << clippings;
    const std::filesystem::path folder(clippings);
    const std::filesystem::path aside = folder.parent_path().parent_path() / "Clippings aside";
    std::filesystem::rename(folder, aside);
    EXPECT_EQ(TellOk("clippings folder is missing value"), "true");
    std::filesystem::rename(aside, folder);
    EXPECT_EQ(TellOk("clippings folder is missing value"), "false");

    const auto outcome = Tell("set class to document");
    EXPECT_NE(outcome.error.find("(-10003)"), std::string::npos) << outcome.error;
}

// The selection: a range {offset, length} selects, text replaces the selection, and a range
// that does not lie inside the text is refused with -1719, the selection unchanged.
TEST_F(DocumentScripting, SelectionTakesRangesInsideTheTextAndReplacesWithText)
{
    const std::string document = "document id " + TellOk("id of (make new document with properties {text:\"abcdef\"})");
    EXPECT_EQ(TellOk("set selection of " + document + " to {2, 3}\nselection of " + document), "bcd");
    // Asked for as a point, the selection is its range: {first character, length}.
    EXPECT_EQ(TellOk("{get selection of " + document + " as «class QDpt», (selection of " + document + ") as «class QDpt»}"),
              "2, 3, 2, 3");
    const char* outside[] = {"{0, 1}", "{7, 1}", "{4, 4}", "{1, -1}"};
    for (const char* range : outside) {
        const auto outcome = Tell("set selection of " + document + " to " + range);
        EXPECT_NE(outcome.error.find("(-1719)"), std::string::npos) << range << ": " << outcome.error;
    }
    const char* wrongKinds[] = {"{1, 2, 3}", "{\"a\", 1}", "{1.5, 2}"};
    for (const char* range : wrongKinds) {
        const auto outcome = Tell("set selection of " + document + " to " + range);
        EXPECT_NE(outcome.error.find("(-1703)"), std::string::npos) << range << ": " << outcome.error;
    }
    EXPECT_EQ(TellOk("selection of " + document), "bcd");
    EXPECT_EQ(TellOk("set selection of " + document + " to \"X\"\ntext of " + document), "aXef");
    EXPECT_EQ(TellOk("set selection of " + document + " to {5, 0}\nselection of " + document), "");
    TellOk("close " + document + " saving no");
}

// Events no script compiler would send: missing parameters and values of the wrong kind, sent
// straight to the program. Each is refused with its number and nothing is made or changed.
TEST_F(DocumentScripting, MalformedEventsAreRefusedAndChangeNothing)
{
    TellOk("make new document with properties {text:\"1\"}");
    const std::string count = TellOk("count documents");
    auto& program = sProgram->process();

    auto documentOne = [] {
        CAEDesc application, index, specifier;
        const SInt32 one = 1;
        index.Set(typeSInt32, &one, sizeof one);
        FailOSErr(CreateObjSpecifier(FOUR_CHAR_CODE("docu"), &application, formAbsolutePosition, &index, false, &specifier));
        return specifier;
    };
    auto textOfDocumentOne = [&] {
        CAEDesc container = documentOne(), key, specifier;
        const DescType property = FOUR_CHAR_CODE("ctxt");
        key.Set(typeType, &property, sizeof property);
        FailOSErr(CreateObjSpecifier(cProperty, &container, formPropertyID, &key, false, &specifier));
        return specifier;
    };
    CAEDesc list;
    FailOSErr(AECreateList(nullptr, 0, false, &list));
    CAEDesc documentClass;
    const DescType docu = FOUR_CHAR_CODE("docu");
    documentClass.Set(typeType, &docu, sizeof docu);
    CAEDesc unknownOption;
    const DescType maybe = FOUR_CHAR_CODE("mayb");
    unknownOption.Set(typeEnumerated, &maybe, sizeof maybe);

    struct Case {
        const char* what;
        AEEventClass eventClass;
        AEEventID eventID;
        std::function<void(CAEDesc&)> fill;
        SInt32 number;
    } cases[] = {
        {"compile without a document", FOUR_CHAR_CODE("TrLf"), FOUR_CHAR_CODE("comp"), [](CAEDesc&) {}, -1715},
        {"make without a class", FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("crel"), [](CAEDesc&) {}, -1715},
        {"make with properties that are a list", FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("crel"),
         [&](CAEDesc& event) {
             FailOSErr(AEPutParamDesc(&event, keyAEObjectClass, &documentClass));
             FailOSErr(AEPutParamDesc(&event, keyAEPropData, &list));
         }, -1703},
        {"set text without a value", FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("setd"),
         [&](CAEDesc& event) {
             const CAEDesc target = textOfDocumentOne();
             FailOSErr(AEPutParamDesc(&event, keyDirectObject, &target));
         }, -1715},
        {"set text to a list", FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("setd"),
         [&](CAEDesc& event) {
             const CAEDesc target = textOfDocumentOne();
             FailOSErr(AEPutParamDesc(&event, keyDirectObject, &target));
             FailOSErr(AEPutParamDesc(&event, keyAEData, &list));
         }, -1703},
        {"close with an unknown saving option", FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("clos"),
         [&](CAEDesc& event) {
             const CAEDesc target = documentOne();
             FailOSErr(AEPutParamDesc(&event, keyDirectObject, &target));
             FailOSErr(AEPutParamDesc(&event, FOUR_CHAR_CODE("savo"), &unknownOption));
         }, -1703},
        {"execute a text instead of a document", FOUR_CHAR_CODE("TrLf"), FOUR_CHAR_CODE("exec"),
         [&](CAEDesc& event) {
             CAEDesc text;
             text.Set(typeUTF8Text, "1", 1);
             FailOSErr(AEPutParamDesc(&event, keyDirectObject, &text));
         }, -1703},
    };
    for (const Case& c : cases) {
        CAEDesc event = program.MakeEvent(c.eventClass, c.eventID), reply;
        c.fill(event);
        ASSERT_EQ(program.Send(event, reply, 30), noErr) << c.what;
        EXPECT_EQ(programtest::ReplyError(reply), c.number) << c.what;
    }
    EXPECT_EQ(TellOk("count documents"), count);
    EXPECT_EQ(TellOk("text of document 1"), "1");
    TellOk("close document 1 saving no");
}

}  // namespace

TEST_F(DocumentScripting, TheManifestTellsWhatTheCompiledScriptUsesAsARecordAndAsXML)
{
    const std::string path = (testsupport::MakeScratchFolder("manifest") / "uses.scpt").string();
    const std::string result = TellOk(
        "set d to make new document with properties {text:\"display dialog \\\"hi\\\"\" & linefeed & "
        "\"«event miscdosc»\" & linefeed & \"«event coreclon»\"}\n"
        "save d in POSIX file \"" + path + "\"\n"
        "set m to manifest of d\n"
        "set answer to {POSIX path of item 1 of «class __Ad» of m, m, manifest XML of d}\n"
        "close d saving no\n"
        "answer");
    // The record of type '__MF' reaches the client as a record whose class is that type, read
    // in the program's terms: no application ('__Ap' empty), one addition ('__Ad', a file this
    // process reads, deep as the addition lies), misc/dosc as the one unknown event ('_8Ev');
    // core/clon is a standard event.
    const size_t xmlStart = result.find("<?xml");
    ASSERT_NE(xmlStart, std::string::npos) << result;
    const std::string record = result.substr(0, xmlStart);
    // The addition's whole path, however deep the build puts it.
    const std::string addition = Files::PlatformRoot() + "/System/Library/ScriptingAdditions/StandardAdditions.osax";
    EXPECT_NE(record.find(addition), std::string::npos) << record;
    EXPECT_NE(record.find("class:manifest, applications used:, additions used:"), std::string::npos) << record;
    EXPECT_EQ(record.find("«data"), std::string::npos) << record;
    EXPECT_NE(record.find("unknown events:miscdosc, "), std::string::npos) << record;
    // The XML report names the script's file, the addition and the unknown event.
    const std::string xml = result.substr(xmlStart);
    EXPECT_NE(xml.find("\tname=\"uses.scpt\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("StandardAdditions.osax"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<unknown_events>\n\t\t<event "), std::string::npos) << xml;
    EXPECT_NE(xml.find("</manifest>"), std::string::npos) << xml;

    // A script that does not compile is refused as a run of it is, for the record and the
    // report alike: the caller hears the failure, not a manifest that is merely missing.
    const std::string refused = TellOk("set d to make new document with properties {text:\"set x to (1 +\"}\n"
                     "set answer to {name of d}\n"
                     "try\n"
                     "get manifest of d\n"
                     "set end of answer to \"answered\"\n"
                     "on error message number n\n"
                     "set end of answer to {n, message}\n"
                     "end try\n"
                     "try\n"
                     "get manifest XML of d\n"
                     "set end of answer to \"answered\"\n"
                     "on error number n\n"
                     "set end of answer to n\n"
                     "end try\n"
                     "close d saving no\n"
                     "answer");
    const std::string name = refused.substr(0, refused.find(", "));
    EXPECT_EQ(refused, name + ", -1753, Traceleaf got an error: The script of “" + name + "” doesn’t compile., -1753");
}

namespace {

// Closes every document, unsaved, and leaves an event log window open (a window that is no
// document's).
void CloseEveryDocumentKeepingTheProgram(const std::function<std::string(const std::string&)>& tellOk)
{
    tellOk("make new event log window with data (make new document)\nclose every document saving no");
    ASSERT_EQ(tellOk("count documents"), "0");
}

}  // namespace

// With several documents open, "every document" and the plural "documents" name them all,
// front to back (the newest first): a property answers one value per document, a setting and a command
// reach each of them, a range names its part; "close every document saving no" closes each
// without saving and leaves none.
TEST_F(DocumentScripting, EveryDocumentNamesEachOpenDocument)
{
    CloseEveryDocumentKeepingTheProgram(TellOk);
    TellOk("make new document with properties {text:\"1 + 1\"}\n"
           "make new document with properties {text:\"2 + 2\"}\n"
           "make new document with properties {text:\"3 + 3\"}");
    const struct {
        std::string script;
        std::string answer;
    } cases[] = {
        {"count every document", "3"},
        {"text of documents", "3 + 3, 2 + 2, 1 + 1"},
        {"text of every document is {text of document 1, text of document 2, text of document 3}", "true"},
        {"name of documents is {name of document 1, name of document 2, name of document 3}", "true"},
        {"id of every document is {id of document 1, id of document 2, id of document 3}", "true"},
        {"index of documents", "1, 2, 3"},
        {"text of documents 2 thru 3", "2 + 2, 1 + 1"},
        {"set answer to {}\nrepeat with d in (get documents)\nset end of answer to text of d\nend repeat\nanswer",
         "3 + 3, 2 + 2, 1 + 1"},
        {"modified of documents", "true, true, true"},
        {"compile every document", "true, true, true"},
        {"compiled of documents", "true, true, true"},
        {"set description of every document to \"made\"\ndescription of documents", "made, made, made"},
        {"exists every document", "true"},
        {"close every document saving no\ncount documents", "0"},
        {"name of every document", ""},
        {"make new document\nclass of (get name of documents)", "list"},
        {"close every document saving no\nexists document 1", "false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TellOk(c.script), c.answer) << c.script;
}

// Saving and closing every document saves each into its own file; one file named for several
// documents is refused before anything is written, since each save would replace the last.
TEST_F(DocumentScripting, EveryDocumentSavesEachIntoItsOwnFile)
{
    CloseEveryDocumentKeepingTheProgram(TellOk);
    const std::filesystem::path folder = testsupport::MakeScratchFolder("every");
    const std::string first = (folder / "first.applescript").string();
    const std::string second = (folder / "second.applescript").string();
    const std::string shared = (folder / "shared.applescript").string();
    TellOk("save (make new document with properties {text:\"1\"}) in POSIX file \"" + first + "\" as text script\n"
           "save (make new document with properties {text:\"2\"}) in POSIX file \"" + second + "\" as text script\n"
           "set text of every document to \"changed\"\n"
           "save every document");
    EXPECT_TRUE(FileBytes(first).ends_with("changed")) << FileBytes(first);
    EXPECT_TRUE(FileBytes(second).ends_with("changed")) << FileBytes(second);

    const auto refused = Tell("save (every document) in POSIX file \"" + shared + "\"");
    EXPECT_NE(refused.error.find("(-50)"), std::string::npos) << refused.error;
    EXPECT_NE(refused.error.find("may not be specified when saving more than one document"), std::string::npos)
        << refused.error;
    const auto refusedClose = Tell("close (every document) saving yes saving in POSIX file \"" + shared + "\"");
    EXPECT_NE(refusedClose.error.find("(-50)"), std::string::npos) << refusedClose.error;
    EXPECT_FALSE(std::filesystem::exists(shared));
    EXPECT_EQ(TellOk("count documents"), "2");

    TellOk("set text of document 1 to \"again\"\nset text of document 2 to \"again\"\n"
           "close every document saving yes");
    EXPECT_EQ(TellOk("count documents"), "0");
    EXPECT_TRUE(FileBytes(first).ends_with("again")) << FileBytes(first);
    EXPECT_TRUE(FileBytes(second).ends_with("again")) << FileBytes(second);
}

// Closing every document stops at a running one, which stays open with its reason told.
TEST_F(DocumentScripting, CloseEveryDocumentLeavesARunningScriptOpen)
{
    CloseEveryDocumentKeepingTheProgram(TellOk);
    const std::string running = "document id " + TellOk(
        "make new document with properties {text:\"1\"}\n"
        "set d to make new document with properties {text:\"repeat\" & linefeed & \"end repeat\"}\n"
        "execute d\nid of d");
    const auto outcome = Tell("close every document saving no");
    EXPECT_NE(outcome.error.find("(-30002)"), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("Cannot close a running script."), std::string::npos) << outcome.error;
    EXPECT_EQ(TellOk("debugger state of " + running + " is executing"), "true");
    EXPECT_EQ(TellOk("set d to " + running + "\n" + kHaltAndClose), "false");
    TellOk("close every document saving no");
}

// A plain call inside a tell to any object of the program (not only to the application) is a
// subroutine event for that object: the document's own handler runs and answers.
TEST_F(DocumentScripting, ACallToldToADocumentRunsTheDocumentsHandler)
{
    TellOk("set d to make new document with properties {text:\"on double(x)\" & linefeed & \"x * 2\" & linefeed & "
           "\"end double\"}\ncompile d");
    const std::string name = TellOk("name of document 1");
    const auto outcome = sProgram->Run("tell document \"" + name + "\" of application \"Traceleaf\" to double(21)");
    EXPECT_TRUE(outcome.succeeded()) << outcome.error;
    EXPECT_EQ(outcome.result, "42");
    // Inside a tell block to the program, a tell to one of its documents does the same.
    EXPECT_EQ(TellOk("tell document \"" + name + "\" to double(4)"), "8");
    TellOk("close document \"" + name + "\" saving no");
}

// A run event names a document: its run handler runs and answers, whether the script writes
// "on run" or its top-level statements make the handler.
TEST_F(DocumentScripting, ARunEventToADocumentRunsItsRunHandlerExplicitOrNot)
{
    CloseEveryDocumentKeepingTheProgram(TellOk);
    // However the script names the document, the run event carries it and no other window opens.
    EXPECT_EQ(TellOk("set d to make new document with properties {text:\"6 * 7\"}\n"
                     "set e to make new document with properties {text:\"on run\" & linefeed & \"return 41\" & "
                     "linefeed & \"end run\"}\n"
                     "set windowsBefore to count windows\n"
                     "set answer to {«event aevtoapp» d, «event aevtoapp» e, run d, run document (name of e)}\n"
                     "tell e\nset told to run\nend tell\n"
                     "set answer to answer & {told, (count windows) - windowsBefore}\n"
                     "close every document saving no\nanswer"),
              "42, 41, 42, 41, 41, 0");
}

// A command with a direct parameter of its own, told to a document, names the document as the
// event's subject: "open" runs the document's open handler with the items instead of opening
// them as files.
TEST_F(DocumentScripting, AnOpenToldToADocumentRunsItsOpenHandler)
{
    CloseEveryDocumentKeepingTheProgram(TellOk);
    EXPECT_EQ(TellOk("set d to make new document with properties {text:\"on open given_items\" & linefeed & "
                     "\"return (count given_items) * 10\" & linefeed & \"end open\"}\n"
                     "set windowsBefore to count windows\n"
                     "tell d\nset opened to open {\"first\", \"second\"}\nend tell\n"
                     "set answer to {opened, (count windows) - windowsBefore}\n"
                     "close every document saving no\nanswer"),
              "20, 0");
}

// A document's own statements are its run handler even when its parent script writes "on run";
// one without statements of its own runs the parent's.
TEST_F(DocumentScripting, ADocumentRunsItsOwnStatementsBeforeItsParentsRunHandler)
{
    CloseEveryDocumentKeepingTheProgram(TellOk);
    EXPECT_EQ(TellOk("set p to make new document with properties {text:\"on run\" & linefeed & "
                     "\"return \\\"parent\\\"\" & linefeed & \"end run\"}\n"
                     "set d to make new document with properties {text:\"return \\\"child\\\"\"}\n"
                     "set parent script of d to p\n"
                     "set answer to {}\n"
                     "repeat with src in {\"return \\\"child\\\"\", \"property x : 1\"}\n"
                     "set text of d to contents of src\n"
                     "execute d\n" + std::string(kWaitUntilStopped) + "\n"
                     "set end of answer to {last result of d, last error number of d}\n"
                     "end repeat\n"
                     "close every document saving no\nanswer"),
              "child, missing value, parent, missing value");
}

// A saved script run in the program is "me" for path to me: its own file, not the program's,
// with debugging off and on.
TEST_F(DocumentScripting, PathToMeInASavedScriptNamesTheScriptsFile)
{
    CloseEveryDocumentKeepingTheProgram(TellOk);
    const auto file = testsupport::MakeScratchFolder("path-to-me") / "Whereami.applescript";
    std::ofstream(file, std::ios::binary) << "{POSIX path of (path to me), (path to me as text) ends with \":Whereami.applescript\"}\n";
    TellOk("open POSIX file \"" + file.string() + "\"\n"
           "repeat 300 times\nif (count documents) > 0 then exit repeat\ndelay 0.1\nend repeat");
    for (const char* debugging : {"false", "true"}) {
        SCOPED_TRACE(debugging);
        const std::string answer = TellOk("set d to document 1\n"
                                          "set debugging enabled of d to " + std::string(debugging) + "\n"
                                          "execute d\n" + std::string(kWaitUntilStopped) + "\n"
                                          "{last error number of d, last result of d}");
        EXPECT_EQ(answer, "missing value, " + file.string() + ", true");
    }
    TellOk("close every document saving no");
}

// A script the program runs may tell the program itself to count, get and set its objects, as
// a script in another process does.
TEST_F(DocumentScripting, AScriptRunInTheProgramTellsTheProgram)
{
    CloseEveryDocumentKeepingTheProgram(TellOk);
    EXPECT_EQ(TellOk("make new document with properties {text:\"1\"}\n"
                     "set d to make new document with properties {text:\"tell application \\\"Traceleaf\\\" to "
                     "{count documents, class of source style 1}\"}\n"
                     "execute d\n" + std::string(kWaitUntilStopped) + "\n"
                     "{last result of d, last error number of d}"),
              "2, source style, missing value");
    TellOk("close every document saving no");
}

// What the program answers reads in its own terms in the client's result: its classes, its
// constants and the labels of records in its terms.
TEST_F(DocumentScripting, ValuesTheProgramAnswersReadInItsTerms)
{
    CloseEveryDocumentKeepingTheProgram(TellOk);
    TellOk("make new document with properties {text:\"1\"}");
    EXPECT_EQ(TellOk("{class of window 1, file kind of document 1, {text:\"x\", dictionary view:explorer}}"),
              "script window, compiled script, text:x, dictionary view:explorer");
    TellOk("close every document saving no");
}

// Halting a script ends its run with the user's cancel, whether it was running or paused.
TEST_F(DocumentScripting, HaltingARunningOrPausedScriptLeavesTheSameLastError)
{
    const char* kLoop = "set d to make new document with properties {text:\"repeat\" & linefeed & \"end repeat\"}\n";
    EXPECT_EQ(TellOk(std::string(kLoop) + "execute d\ndelay 0.5\nhalt d\n" + kWaitUntilStopped +
                     "\nset answer to last error number of d\nclose d saving no\nanswer"),
              "-128");
    EXPECT_EQ(TellOk(std::string(kLoop) + "set debugging enabled of d to true\nexecute d\ndelay 0.5\npause d\n"
                     "repeat 300 times\nif debugger state of d is paused then exit repeat\ndelay 0.1\nend repeat\n"
                     "halt d\n" + kWaitUntilStopped + "\nset answer to last error number of d\nclose d saving no\nanswer"),
              "-128");
}

// A script halted while it waits, in a delay or on a shell command, stops then: the program
// answers its events while the script waits, and the command ends with the user's cancel.
TEST_F(DocumentScripting, HaltingAScriptEndsTheWaitItIsIn)
{
    for (const std::string text : {"delay 30", "do shell script \\\"sleep 30\\\""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TellOk("set d to make new document with properties {text:\"" + text + "\"}\n"
                         "execute d\ndelay 0.5\nhalt d\n" + kWaitUntilStopped +
                         "\nset answer to last error number of d\nclose d saving no\nanswer"),
                  "-128");
    }
}

// A shell command that will not end when asked is killed. Until its run has ended the halted
// script is still executing; a script that waits for it to stop may then close it.
TEST_F(DocumentScripting, AHaltedScriptIsExecutingUntilItsRunHasEnded)
{
    EXPECT_EQ(TellOk("set d to make new document with properties {text:\"do shell script \\\"trap '' TERM; sleep 30\\\"\"}\n"
                     "execute d\ndelay 0.5\nhalt d\nset justHalted to debugger state of d\n" + std::string(kWaitUntilStopped) +
                     "\nset answer to {justHalted is executing, last error number of d}\nclose d saving no\nanswer"),
              "true, -128");
}

// The panes of the result drawer take the heights and widths a script gives them, whether the
// drawer is open or closed: a height given while it is closed is the one it opens with. A pane
// shrinks as far as it is told, below the least height its contents would ask for, and a
// height of nothing closes it.
TEST_F(DocumentScripting, ResultPanesTakeTheHeightsAndWidthsAScriptSets)
{
    const std::string heights = "{results height, stack height, variables height, expressions height} of d";
    const std::string document = "set d to document id " + TellOk("id of (make new document with properties {text:\"1\"})");
    EXPECT_EQ(TellOk(document + "\nset results height of d to 60\n"
                     "set closedHeight to results height of d\n"
                     "set show results of d to true\n"
                     "{closedHeight, results height of d, show results of d}"),
              "60.0, 60.0, true");
    // Each pane set from the top down keeps its height; the expressions pane takes the rest,
    // and setting it moves the divider above it.
    EXPECT_EQ(TellOk(document + "\nset total to 0\nrepeat with h in " + heights + "\n"
                     "set total to total + h\nend repeat\n"
                     "set results height of d to 30\nset stack height of d to 40\nset variables height of d to 120\n"
                     "set {r, s, v, e} to " + heights + "\n"
                     "set expressions height of d to 100\n"
                     "{r, s, v, e = total - 190, expressions height of d, variables height of d = total - 170}"),
              "30.0, 40.0, 120.0, true, 100.0, true");
    EXPECT_EQ(TellOk(document + "\nset stack height of d to 0\nstack height of d"), "0.0");
    EXPECT_EQ(TellOk(document + "\nset show results of d to false\nset stack height of d to 50\n"
                     "set closedHeight to stack height of d\nset show results of d to true\n"
                     "set variables width of d to 90\nset expressions width of d to 70\n"
                     "{closedHeight, stack height of d, variables width of d, expressions width of d}"),
              "50.0, 50.0, 90.0, 70.0");
    TellOk(document + "\nclose d saving no");
}

// A document's properties record holds every property a plain get answers, read as a get reads
// it: looking at it compiles nothing and shows no alert, so the manifest (whose reading compiles
// the script and shows its compile error) is left out.
TEST_F(DocumentScripting, PropertiesHoldWhatAGetAnswersAndReadingThemChangesNothing)
{
    const int alerts = sProgram->process().AlertLog().size();
    EXPECT_EQ(TellOk("set d to make new document with properties {text:\"set x to (1 +\"}\n"
                     "set p to properties of d\n"
                     "set answer to {class of p, text of p, compiled of p, (index of p) = (index of d), "
                     "(id of p) = (id of d), show results of p, results height of p > 0, "
                     "id of (get script language of p), compiled form of p, parent script of p, "
                     "class of (selection of p), has idle handler of p, result display format of p is best format}\n"
                     "try\nget manifest of p\nset end of answer to \"manifest\"\n"
                     "on error number n\nset end of answer to n\nend try\n"
                     "set answer to answer & {compiled of d, last error number of d}\n"
                     "close d saving no\nanswer"),
              "document, set x to (1 +, false, true, true, false, true, ascr, missing value, missing value, text, "
              "false, true, -1728, false, missing value");
    EXPECT_EQ(sProgram->process().AlertLog().size(), alerts) << sProgram->process().AlertLog().join("\n").toStdString();
}

// A property whose value is one of the program's objects resolves further properties in the
// same reference, as the object itself does; one that holds no object refuses them.
TEST_F(DocumentScripting, PropertiesThatHoldObjectsAreContainersInOneReference)
{
    CloseEveryDocumentKeepingTheProgram(TellOk);
    EXPECT_EQ(TellOk("set d to make new document with properties {text:\"1\"}\n"
                     "set p to make new document with properties {text:\"2\"}\n"
                     "set parent script of d to p\n"
                     "set event log document of event log window 1 to d\n"
                     "open event log\nopen scripting additions\n"
                     "set theLanguage to script language of d\n"
                     "set theWindow to document window of d\n"
                     "{name of script language of d is name of theLanguage, "
                     "name of parent script of d is name of p, "
                     "name of script document of theWindow is name of d, "
                     "name of script document of document window of d is name of d, "
                     "id of additions window is id of scripting additions window 1, "
                     "name of log window is name of event log window 1, "
                     "name of event log document of event log window 1 is name of d, "
                     "paragraph 1 of text of script document of document window of p}"),
              "true, true, true, true, true, true, true, 2");
    const auto outcome = Tell("name of parent script of document 1");
    EXPECT_FALSE(outcome.succeeded());
    EXPECT_NE(outcome.error.find("(-1728)"), std::string::npos) << outcome.error;
    TellOk("close scripting additions window 1\nclose every document saving no");
}

// Runs other scripts ask of a document whose default target is an application that is not
// running: a request that allows no interaction gets the reason at once and no alert shows; one
// that does is answered by the one question's outcome, not by an error of its own.
TEST_F(DocumentScripting, RequestedRunsOfADocumentWhoseTargetIsNotRunningGetTheReason)
{
    CloseEveryDocumentKeepingTheProgram(TellOk);
    const std::filesystem::path absent = testsupport::MakeScratchFolder("absent-target") / "Absent.app";
    std::filesystem::create_directories(absent / "Contents");
    std::ofstream(absent / "Contents/Info.plist") << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
        "<key>CFBundleName</key><string>Absent</string></dict></plist>";
    TellOk("set d to make new document with properties {text:\"on f()\" & linefeed & \"return 1\" & linefeed & "
           "\"end f\" & linefeed & \"return 2\"}\ncompile d\n"
           "set default target of d to POSIX file \"" + absent.string() + "\"");
    ASSERT_EQ(TellOk("default target of document 1 is missing value"), "false");
    const std::string name = TellOk("name of document 1");
    auto& program = sProgram->process();
    const int alerts = program.AlertLog().size();

    CAEDesc application, key, document;
    key.SetString(QString::fromStdString(name));
    FailOSErr(CreateObjSpecifier(FOUR_CHAR_CODE("docu"), &application, formName, &key, false, &document));
    for (int i = 0; i < 9; ++i) {
        const bool call = i < 8;
        CAEDesc event = program.MakeEvent(call ? FOUR_CHAR_CODE("ascr") : FOUR_CHAR_CODE("TrLf"),
                                          call ? FOUR_CHAR_CODE("psbr") : FOUR_CHAR_CODE("exec")), reply;
        if (call) {
            FailOSErr(AEPutParamPtr(&event, FOUR_CHAR_CODE("snam"), typeUTF8Text, "f", 1));
            FailOSErr(AEPutAttributeDesc(&event, keySubjectAttr, &document));
        } else {
            FailOSErr(AEPutParamDesc(&event, keyDirectObject, &document));
        }
        AppleEvent answer{typeNull, nullptr};
        ASSERT_EQ(AESendMessage(&event, &answer, kAEWaitReply | kAENeverInteract, 30 * 60), noErr) << i;
        reply.descriptorType = answer.descriptorType;
        reply.dataHandle = answer.dataHandle;
        EXPECT_EQ(programtest::ReplyError(reply), -600) << i;
        EXPECT_EQ(programtest::ReplyErrorText(reply), QStringLiteral("The application Absent is not running.")) << i;
    }
    EXPECT_EQ(program.AlertLog().size(), alerts) << program.AlertLog().join("\n").toStdString();
    EXPECT_EQ(TellOk("debugger state of document 1 is stopped"), "true");

    // A script's own call may ask: the one question comes up (the alert log answers Launch), and
    // the call ends with what follows the answer, never with an error of its own.
    const auto outcome = sProgram->Run("tell document \"" + name + "\" of application \"Traceleaf\" to f()", 30);
    EXPECT_NE(outcome.exitStatus, -1) << "the call was never answered";
    EXPECT_EQ(outcome.error.find("(-10000)"), std::string::npos) << outcome.error;
    const QStringList shown = program.AlertLog().mid(alerts);
    EXPECT_EQ(shown.filter(QStringLiteral("The script's target is not running.")).size(), 1) << shown.join("\n").toStdString();

    TellOk("set default target of document 1 to missing value\nclose every document saving no");
}

// A script's open of a file that is not there answers -43 at once: no alert holds the reply, and
// the files of the same open that are there open.
TEST_F(DocumentScripting, OpeningAMissingFileAnswersItsErrorAtOnce)
{
    CloseEveryDocumentKeepingTheProgram(TellOk);
    const std::filesystem::path folder = testsupport::MakeScratchFolder("open-missing");
    const std::string missing = (folder / "gone.applescript").string();
    const std::string present = (folder / "here.applescript").string();
    std::ofstream(present) << "1 + 1\n";
    auto& program = sProgram->process();
    const int alerts = program.AlertLog().size();

    auto outcome = Tell("open POSIX file \"" + missing + "\"");
    EXPECT_FALSE(outcome.succeeded());
    EXPECT_NE(outcome.error.find("(-43)"), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("gone.applescript"), std::string::npos) << outcome.error;
    outcome = Tell("open {POSIX file \"" + present + "\", POSIX file \"" + missing + "\"}");
    EXPECT_NE(outcome.error.find("(-43)"), std::string::npos) << outcome.error;
    EXPECT_EQ(TellOk("name of every document"), "here.applescript");
    EXPECT_EQ(program.AlertLog().size(), alerts) << program.AlertLog().join("\n").toStdString();
    TellOk("close every document saving no");
}

// A script's choice of the default target changes the document as the toolbar menu's does: the
// saved script reads as modified and compiles again. A file that is not there is refused with
// -43 and its path, and the document keeps what it had.
TEST_F(DocumentScripting, SettingTheDefaultTargetEditsTheDocumentAndAMissingFileIsRefused)
{
    const std::filesystem::path folder = testsupport::MakeScratchFolder("default-target");
    const std::filesystem::path target = folder / "Target.app";
    std::filesystem::create_directories(target / "Contents");
    std::ofstream(target / "Contents/Info.plist") << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
        "<key>CFBundleName</key><string>Target</string></dict></plist>";
    const std::string missing = (folder / "Gone.app").string();
    const std::string saved = (folder / "targeted.scpt").string();
    TellOk("set d to make new document with properties {text:\"1 + 1\"}\n"
           "save d in POSIX file \"" + saved + "\"");
    const std::string d = "document \"targeted.scpt\"";
    const std::string state = "{modified of " + d + ", compiled of " + d + ", default target of " + d + " is missing value}";
    ASSERT_EQ(TellOk(state), "false, true, true");

    const auto refused = Tell("set default target of " + d + " to POSIX file \"" + missing + "\"");
    EXPECT_FALSE(refused.succeeded());
    EXPECT_NE(refused.error.find("(-43)"), std::string::npos) << refused.error;
    EXPECT_NE(refused.error.find("Gone.app"), std::string::npos) << refused.error;
    EXPECT_EQ(TellOk(state), "false, true, true");

    struct Case {
        std::string value;
        const char* after;
    } cases[] = {{"POSIX file \"" + target.string() + "\"", "true, false, false"}, {"missing value", "true, false, true"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TellOk("save " + d + "\ncompile " + d);
        ASSERT_EQ(TellOk("{modified of " + d + ", compiled of " + d + "}"), "false, true");
        TellOk("set default target of " + d + " to " + c.value);
        EXPECT_EQ(TellOk(state), c.after);
    }
    TellOk("close " + d + " saving no");
}

// A script that closes every window, the last one among them, finds the program still there for
// its next request, in the same script and in the next one.
TEST_F(DocumentScripting, AScriptThatClosesTheLastWindowKeepsTheProgramForItsNextRequest)
{
    const auto outcome = Tell("make new document\nclose every window saving no\n"
                              "make new document with properties {text:\"1 + 1\"}\ncount documents");
    EXPECT_TRUE(outcome.succeeded()) << outcome.error;
    EXPECT_EQ(outcome.result, "1");
    EXPECT_EQ(TellOk("close every document saving no\ncount windows"), "0");
    EXPECT_EQ(TellOk("count documents"), "0");
}

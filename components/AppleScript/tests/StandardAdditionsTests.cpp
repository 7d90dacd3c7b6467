// The standard additions as scripts use them: their terms come from the osax bundle in the
// platform root, their events go through the host's send procedure to the handlers this
// test process installs, and the commands that ask the person go through the interaction
// handler the test installs, or fail with -1713 when the run may not interact.

#include "AdditionsFixture.h"

#include "additions/StandardAdditions.h"
#include "support/ScratchFolder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

using namespace ComponentTests;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> gEvents;
std::mutex gEventsMutex;

OSErr ForwardingSendProc(const AppleEvent* event, AppleEvent* reply, AESendMode mode, AESendPriority priority,
    SInt32 timeout, AEIdleUPP idle, AEFilterUPP filter, SRefCon)
{
    FourCharCode eventClass = 0, eventID = 0;
    AEGetAttributePtr(event, keyEventClassAttr, typeType, nullptr, &eventClass, sizeof eventClass, nullptr);
    AEGetAttributePtr(event, keyEventIDAttr, typeType, nullptr, &eventID, sizeof eventID, nullptr);
    std::string text(8, ' ');
    for (int i = 0; i < 4; ++i) {
        text[std::size_t(i)] = char(eventClass >> (24 - 8 * i));
        text[std::size_t(4 + i)] = char(eventID >> (24 - 8 * i));
    }
    {
        std::lock_guard lock(gEventsMutex);
        gEvents.push_back(text);
    }
    return AESend(event, reply, mode, priority, timeout, idle, filter);
}

class StandardAdditionsTest : public ComponentTest {
protected:
    static void SetUpTestSuite()
    {
        InstallComponentBundle();
        InstallStandardAdditions();
    }

    void SetUp() override
    {
        ComponentTest::SetUp();
        ASSERT_EQ(OSASetSendProc(ci, &ForwardingSendProc, nullptr), noErr);
        std::lock_guard lock(gEventsMutex);
        gEvents.clear();
    }

    void TearDown() override
    {
        StandardAdditions::SetInteractionHandler({});
        ComponentTest::TearDown();
    }

    // Runs with the interaction level given (kOSAModeNeverInteract or kOSAModeAlwaysInteract).
    std::string RunInteracting(const std::string& source, SInt32 mode)
    {
        return Run(source, mode);
    }

    static std::string Scratch(const std::string& name)
    {
        static const fs::path folder = testsupport::MakeScratchFolder("additions");
        return (folder / name).string();
    }
};

struct Case {
    std::string script;
    std::string expected;
};

}  // namespace

TEST_F(StandardAdditionsTest, CommandsAnswerThroughTheSendProcedure)
{
    const std::string file = Scratch("notes.txt");
    const std::string scriptFile = Scratch("stored.scpt");
    const std::vector<Case> cases = {
        {"random number from 3 to 3", "3"},
        {"class of (random number)", "real"},
        {"round 2.5", "2"},
        {"round 2.5 rounding as taught in school", "3"},
        {"round -1.5 rounding up", "-1"},
        {"round 7.9 rounding toward zero", "7"},
        {"offset of \"cd\" in \"abcdef\"", "3"},
        {"offset of \"x\" in \"abc\"", "0"},
        {"ASCII character 65", "\"A\""},
        {"ASCII number \"a\"", "97"},
        {"do shell script \"echo hi; echo there\"", "\"hi\rthere\""},
        {"do shell script \"printf 'a\\\\nb'\" without altering line endings", "\"a\nb\""},
        {"do shell script \"echo oops >&2; exit 3\"", "error 3: oops"},
        {"do shell script \"echo x\" with administrator privileges",
            "error -10000: Administrator privileges are not available here."},
        {"class of (time to GMT)", "integer"},
        {"set the clipboard to \"copied\"\nthe clipboard", "\"copied\""},
        {"AppleScript version of (system info)", "\"2.8\""},
        {"beep\ndelay 0\n1", "1"},
        {"set f to open for access POSIX file \"" + file + "\" with write permission\n"
         "write \"hello world\" to f\nset e to get eof f\nclose access f\n"
         "{e, read POSIX file \"" + file + "\" for 5, read POSIX file \"" + file + "\" from 7}",
            "{11, \"hello\", \"world\"}"},
        {"set f to open for access POSIX file \"" + file + "\" with write permission\nset eof f to 4\nclose access f\n"
         "read POSIX file \"" + file + "\"",
            "\"hell\""},
        {"read POSIX file \"" + file + "\" using delimiter \"l\"", "{\"he\", \"\"}"},
        {"close access 4242", "error -51: File reference number 4242 is not open."},
        {"read POSIX file \"" + Scratch("missing.txt") + "\"", "error -43: File “" + Scratch("missing.txt") + "” wasn’t found."},
        {"size of (info for POSIX file \"" + file + "\")", "4.0"},
        {"folder of (info for (path to temporary items))", "true"},
        {"list folder (path to temporary items) without invisibles", "{}"},
        {"(path to temporary items as text) ends with \":\"", "true"},
        {"run script \"6 * 7\"", "42"},
        {"run script \"error \\\"no\\\" number 5\"", "error 5: no"},
        {"script s\nproperty p : 8\nend script\nstore script s in POSIX file \"" + scriptFile + "\"\n"
         "p of (load script POSIX file \"" + scriptFile + "\")",
            "8"},
        {"script s\nend script\nstore script s in POSIX file \"" + scriptFile + "\"",
            "error -48: The file “" + scriptFile + "” already exists."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(RunInteracting(c.script, kOSAModeNull), c.expected);
    }
    std::lock_guard lock(gEventsMutex);
    EXPECT_NE(std::find(gEvents.begin(), gEvents.end(), "sysorand"), gEvents.end());
    EXPECT_NE(std::find(gEvents.begin(), gEvents.end(), "sysoexec"), gEvents.end());
}

TEST_F(StandardAdditionsTest, InteractionOffAndOn)
{
    std::vector<StandardAdditions::InteractionRequest> asked;
    StandardAdditions::SetInteractionHandler([&](const StandardAdditions::InteractionRequest& request) {
        asked.push_back(request);
        StandardAdditions::InteractionAnswer answer;
        switch (request.kind) {
        case StandardAdditions::InteractionRequest::Kind::ChooseFromList:
            if (request.text == u"cancel")
                answer.cancelled = true;
            else
                answer.chosen = {2};
            break;
        case StandardAdditions::InteractionRequest::Kind::ChooseFile:
            answer.files = {"/"};
            break;
        default:
            answer.button = request.text == u"cancel" ? request.cancelButton : request.defaultButton;
            answer.text = u"typed";
            break;
        }
        return answer;
    });
    const std::vector<Case> cases = {
        {"display dialog \"Hi\"", "{button returned:\"OK\"}"},
        {"display dialog \"Q\" default answer \"x\" buttons {\"A\", \"B\"} default button \"B\" with title \"T\"",
            "{button returned:\"B\", text returned:\"typed\"}"},
        {"button returned of (display dialog \"Q\" buttons {\"Yes\", \"No\"} default button 1)", "\"Yes\""},
        {"display dialog \"cancel\"", "error -128: User canceled."},
        {"display dialog \"Q\" buttons {\"A\"} default button \"Z\"",
            "error -50: The button given is not one of the dialog’s buttons."},
        {"display alert \"A\" message \"B\"", "{button returned:\"OK\"}"},
        {"choose from list {\"a\", \"b\", \"c\"}", "{\"b\"}"},
        {"choose from list {\"a\"} with prompt \"cancel\"", "false"},
        {"choose file", "alias \"Macintosh HD:\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(RunInteracting(c.script, kOSAModeAlwaysInteract), c.expected);
        // A run that may not interact never reaches the handler.
        const size_t before = asked.size();
        EXPECT_EQ(RunInteracting(c.script, kOSAModeNeverInteract), "error -1713: No user interaction allowed.");
        EXPECT_EQ(asked.size(), before);
    }
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[1].title, u"T");
    EXPECT_EQ(asked[1].defaultAnswer, u"x");
    EXPECT_EQ(asked[1].buttons, (std::vector<std::u16string>{u"A", u"B"}));
    // Without a handler nobody can be asked.
    StandardAdditions::SetInteractionHandler({});
    EXPECT_EQ(RunInteracting("display dialog \"Hi\"", kOSAModeAlwaysInteract), "error -1713: No user interaction allowed.");
}

// A stopped script's waits end with the user's cancel: a delay at once, a shell command with
// every process it started, even one that ignores the request to end.
TEST_F(StandardAdditionsTest, AStopEndsAWaitAndEveryProcessTheCommandStarted)
{
    const std::string started = Scratch("started.pid");
    const StandardAdditions::StopCheckScope stopOnceStarted([&] { return fs::exists(started); });
    for (const std::string trap : {"", "trap '' TERM; "}) {
        fs::remove(started);
        SCOPED_TRACE(trap);
        // The pid is written aside and moved into place: the stop comes once the file is there,
        // and a file seen half-written would stop the command before the pid is in it.
        EXPECT_EQ(RunInteracting("do shell script \"" + trap + "sleep 30 & echo $! > " + started + ".new; mv " + started +
                                     ".new " + started + "; wait\"",
                                 kOSAModeNull),
                  "error -128: User canceled.");
        std::ifstream pidFile(started);
        int sleeper = 0;
        ASSERT_TRUE(pidFile >> sleeper);
        // Gone, or a zombie that only waits for the system to collect it.
        const auto stateOf = [](int pid) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string pidText, name, state;
            return stat >> pidText >> name >> state ? state : std::string("gone");
        };
        for (int i = 0; i < 100 && stateOf(sleeper) != "gone" && stateOf(sleeper) != "Z"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(stateOf(sleeper) == "gone" || stateOf(sleeper) == "Z") << stateOf(sleeper);
    }
    // The marker still stands, so the script is to stop.
    EXPECT_EQ(RunInteracting("delay 30", kOSAModeNull), "error -128: User canceled.");
}

// A property of the scripting additions' terms shows in those terms, also alone, as a value
// browser names a record's fields.
TEST_F(StandardAdditionsTest, APropertyOfTheAdditionsShowsInItsTerms)
{
    ASSERT_EQ(RunInteracting("{button returned:\"OK\"}", kOSAModeNull), "{button returned:\"OK\"}");
    Desc specifier, key, none;
    const FourCharCode code = FOUR_CHAR_CODE("bhit");
    AECreateDesc(typeType, &code, sizeof code, &key);
    ASSERT_EQ(CreateObjSpecifier(FOUR_CHAR_CODE("prop"), &none.desc, formPropertyID, &key.desc, false, &specifier), noErr);
    OSAID value = kOSANullScript;
    ASSERT_EQ(OSACoerceFromDesc(ci, &specifier.desc, 0, &value), noErr);
    EXPECT_EQ(Display(value), "button returned");
    OSADispose(ci, value);
}

// A folder action's and a disc's events reach the handlers written in the standard additions'
// terms, with their parameters by keyword; the handler is found by its event as the run-events
// menu asks for it, and the source prints back as written.
TEST_F(AdditionsTest, FolderActionAndDigitalHubHandlersTakeTheirEvents)
{
    const std::string source = "on adding folder items to theFolder after receiving theItems\n"
                               "\treturn {theFolder, count theItems}\n"
                               "end adding folder items to\n"
                               "on removing folder items from theFolder after losing theItems\n"
                               "\treturn {\"lost\", theItems}\n"
                               "end removing folder items from\n"
                               "on opening folder f\n\treturn \"opened \" & f\nend opening folder\n"
                               "on closing folder window for f\n\treturn \"closed \" & f\nend closing folder window for\n"
                               "on music CD appeared d\n\treturn \"music \" & d\nend music CD appeared\n"
                               "on video DVD appeared d\n\treturn \"video \" & d\nend video DVD appeared\n";
    OSAID script = Compile(source);
    ASSERT_NE(script, kOSANullScript);
    Desc printed;
    ASSERT_EQ(OSAGetSource(ci, script, typeUnicodeText, &printed), noErr);
    EXPECT_EQ(U8(TextOf(printed.desc)), source);

    struct Case {
        const char* eventClass;
        const char* eventID;
        const char* direct;
        bool items;  // a list of two items as 'flst'
        const char* expected;
    };
    const Case cases[] = {
        {"faco", "fget", "Inbox", true, "{\"Inbox\", 2}"},
        {"faco", "flos", "Inbox", true, "{\"lost\", {\"a\", \"b\"}}"},
        {"faco", "fopn", "Inbox", false, "\"opened Inbox\""},
        {"faco", "fclo", "Inbox", false, "\"closed Inbox\""},
        {"dhub", "aucd", "Disc", false, "\"music Disc\""},
        {"dhub", "vdvd", "Film", false, "\"video Film\""},
    };
    auto code = [](const char* text) { return FourCharCode(text[0]) << 24 | text[1] << 16 | text[2] << 8 | text[3]; };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.eventClass) + "/" + c.eventID);
        Desc event, direct, items, item;
        ASSERT_EQ(AECreateAppleEvent(code(c.eventClass), code(c.eventID), nullptr, kAutoGenerateReturnID,
                                     kAnyTransactionID, &event), noErr);
        MakeText(c.direct, &direct);
        AEPutParamDesc(&event.desc, keyDirectObject, &direct.desc);
        if (c.items) {
            AECreateList(nullptr, 0, false, &items);
            for (const char* name : {"a", "b"}) {
                Desc one;
                MakeText(name, &one);
                AEPutDesc(&items.desc, 0, &one.desc);
            }
            AEPutParamDesc(&event.desc, FOUR_CHAR_CODE("flst"), &items.desc);
        }
        OSAID result = kOSANullScript;
        ASSERT_EQ(OSAExecuteEvent(ci, &event.desc, script, 0, &result), noErr);
        EXPECT_EQ(Display(result), c.expected);

        // The menu's question: does the script handle this event?
        const FourCharCode codes[2] = {code(c.eventClass), code(c.eventID)};
        Desc name;
        AECreateDesc(typeEventHandlerName, codes, sizeof codes, &name);
        OSAID handler = kOSANullScript;
        EXPECT_EQ(OSAGetHandler(ci, 0, script, &name.desc, &handler), noErr);
        OSADispose(ci, handler);
    }

    // An event of the same suites the script has no handler for is not handled.
    Desc blank;
    AECreateAppleEvent(FOUR_CHAR_CODE("dhub"), FOUR_CHAR_CODE("bbcd"), nullptr, kAutoGenerateReturnID, kAnyTransactionID,
                       &blank);
    OSAID result = kOSANullScript;
    EXPECT_EQ(OSAExecuteEvent(ci, &blank.desc, script, 0, &result), errAEEventNotHandled);
    const FourCharCode codes[2] = {FOUR_CHAR_CODE("dhub"), FOUR_CHAR_CODE("bbcd")};
    Desc name;
    AECreateDesc(typeEventHandlerName, codes, sizeof codes, &name);
    OSAID handler = kOSANullScript;
    EXPECT_NE(OSAGetHandler(ci, 0, script, &name.desc, &handler), noErr);
    // A handler's end names it in full.
    EXPECT_EQ(Run("on opening folder f\nend opening"), "error -2741: Expected “end” or “end opening folder” but found “end opening”.");
}

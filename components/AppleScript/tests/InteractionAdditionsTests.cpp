// The standard additions that ask the person at the machine (display dialog, display alert,
// the choose commands) and those that reach the desktop (say, open location, display
// notification, beep, delay), run as scripts through the component. The person is played by
// an interaction handler that answers each request as the case says and keeps what it was
// asked; the desktop's programs are the real speech synthesizer, an opener on PATH that
// notes its arguments, and a session bus of the test's own with a notification service.

#include "AdditionsFixture.h"

#include "additions/StandardAdditions.h"
#include "support/ScratchFolder.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace ComponentTests;

namespace {

namespace fs = std::filesystem;
using Request = StandardAdditions::InteractionRequest;
using Answer = StandardAdditions::InteractionAnswer;
using Kind = Request::Kind;
using Icon = Request::Icon;

// Buttons count from 1 in the order the dialog lists them, and 0 means it was closed without one.
// With the standard buttons {"Cancel", "OK"}, Press(2) is OK and Press(1) cancels. The text
// carries what was typed into an answer field, or the address for choose URL.
Answer Press(int button, std::u16string text = {})
{
    Answer answer;
    answer.button = button;
    answer.text = std::move(text);
    return answer;
}

// No button is set, so a script that gives up sees button returned as an empty text, while an
// answer field still returns its default answer.
Answer GaveUp()
{
    Answer answer;
    answer.gaveUp = true;
    return answer;
}

// Most askers turn this into error -128, but choose from list answers false instead, as the
// chooser table shows.
Answer Cancel()
{
    Answer answer;
    answer.cancelled = true;
    return answer;
}

// The paths are POSIX paths, and the component checks them after the handler returns: a missing
// file gives error -43, and a plain file given to choose folder gives error -50.
Answer Picked(std::vector<std::string> files)
{
    Answer answer;
    answer.files = std::move(files);
    return answer;
}

// Positions count from 1 in the offered list. They may repeat, come in any order or lie outside
// the list; the component sorts that out, not the handler.
Answer Chosen(std::vector<int> chosen)
{
    Answer answer;
    answer.chosen = std::move(chosen);
    return answer;
}

// The item's HFS-style path on the root volume, as a text literal.
std::string Hfs(const std::string& path)
{
    // The path must be absolute: its leading slash becomes the colon after the volume name, so
    // /tmp/a gives "Macintosh HD:tmp:a". Nothing is escaped, so a path with a quote or backslash
    // in it would not form a valid literal.
    std::string hfs = "Macintosh HD" + path;
    std::replace(hfs.begin(), hfs.end(), '/', ':');
    return "\"" + hfs + "\"";
}

// How an alias to a file shows.
std::string AliasShown(const std::string& path)
{
    return "alias " + Hfs(path);
}

// Every request in a test gets the current answer and is added to asked, which is never emptied
// during the test. Tests that index asked therefore count requests from their own start, and an
// extra Ask in the middle shifts every later index.
class InteractionAdditionsTest : public AdditionsTest {
protected:
    void SetUp() override
    {
        AdditionsTest::SetUp();
        // The handler captures this fixture and is held by StandardAdditions, outside the fixture,
        // so TearDown has to remove it before the object goes away. It records the request before
        // it answers, which lets a test inspect requests whose script then fails.
        StandardAdditions::SetInteractionHandler([this](const Request& request) {
            asked.push_back(request);
            return answer;
        });
    }

    void TearDown() override
    {
        // An empty handler means that none is installed. Without this step a later script could
        // call into a fixture that has been destroyed.
        StandardAdditions::SetInteractionHandler({});
        ComponentTest::TearDown();
    }

    // Runs the script with interaction allowed; the handler answers `given`.
    std::string Ask(const std::string& source, Answer given)
    {
        // The answer has to be in place before the script starts, because the handler reads it
        // while Run is still executing.
        answer = std::move(given);
        return Run(source, kOSAModeAlwaysInteract);
    }

    static fs::path Scratch(const std::string& name)
    {
        // The folder is made on the first call and then shared by every test in the process, so
        // tests keep apart by using different names in it. Names that stand for missing items,
        // such as no-such-icon.png, must not be created by another test.
        static const fs::path folder = testsupport::MakeScratchFolder("interaction");
        return folder / name;
    }

    // Stays in force until the next Ask replaces it, so a script that asked twice would get the
    // same answer twice.
    Answer answer;
    // The requests in the order they were made, kept as copies so they can be examined after the
    // script has ended.
    std::vector<Request> asked;
};

// The expected text is what Run gives back: the displayed result, or "error", the number and the
// message when the script fails.
struct InteractionCase {
    std::string script;
    Answer answer;
    std::string expected;
};

}  // namespace

TEST_F(InteractionAdditionsTest, DialogsAnswerTheirDocumentedRecords)
{
    // Cancelling depends on which button counts as the cancel button: one titled "Cancel", or the
    // one the script names by title or by number. So Press(1) cancels {"Cancel", "Go"} and
    // {"Stop", "Go"} with cancel button "Stop", but returns "Yes" for {"Yes", "No"}. The record
    // has gave up only when the script says giving up after, and text returned only when there is
    // an answer field.
    const std::vector<InteractionCase> cases = {
        {"display dialog \"Hi\"", Press(2), "{button returned:\"OK\"}"},
        {"display dialog 42", Press(2), "{button returned:\"OK\"}"},
        {"display dialog \"Hi\"", Press(1), "error -128: User canceled."},
        // A dialog closed without a button is cancelled when it has a cancel button.
        {"display dialog \"Hi\"", Press(0), "error -128: User canceled."},
        {"display dialog \"Q\" default answer \"\"", Press(2, u"typed"),
            "{button returned:\"OK\", text returned:\"typed\"}"},
        {"text returned of (display dialog \"Q\" default answer \"start\" with hidden answer)", Press(2, u"secret"),
            "\"secret\""},
        {"display dialog \"Q\" buttons {\"Yes\", \"No\"} default button \"No\"", Press(1), "{button returned:\"Yes\"}"},
        {"display dialog \"Q\" buttons {\"Cancel\", \"Go\"}", Press(1), "error -128: User canceled."},
        {"display dialog \"Q\" buttons {\"Stop\", \"Go\"} cancel button \"Stop\"", Press(1), "error -128: User canceled."},
        {"display dialog \"Q\" buttons {\"Stop\", \"Go\"} cancel button 1", Press(2), "{button returned:\"Go\"}"},
        {"display dialog \"Q\" giving up after 5", Press(2), "{button returned:\"OK\", gave up:false}"},
        {"display dialog \"Q\" giving up after 5", GaveUp(), "{button returned:\"\", gave up:true}"},
        {"display dialog \"Q\" default answer \"d\" giving up after 1", GaveUp(),
            "{button returned:\"\", text returned:\"d\", gave up:true}"},
        {"gave up of (display dialog \"Q\" buttons {\"A\"} giving up after 2)", GaveUp(), "true"},
        {"display dialog \"Q\" with icon caution with title \"T\"", Press(2), "{button returned:\"OK\"}"},
        {"display dialog \"Q\" with icon 0", Press(2), "{button returned:\"OK\"}"},
        {"display dialog \"Q\" buttons {\"A\", \"B\", \"C\", \"D\"}", Press(1),
            "error -50: A dialog can have at most three buttons."},
        {"display dialog \"Q\" buttons {\"A\"} default button \"Z\"", Press(1),
            "error -50: The button given is not one of the dialog’s buttons."},
        {"display dialog \"Q\" buttons {\"A\"} cancel button 2", Press(1),
            "error -50: The button given is not one of the dialog’s buttons."},
        {"display dialog \"Q\" with icon 7", Press(1),
            "error -50: The icon number must be 0 (stop), 1 (note) or 2 (caution)."},
        {"display dialog \"Q\" with icon POSIX file \"" + Scratch("no-such-icon.png").string() + "\"", Press(1),
            "error -43: The icon file “" + Scratch("no-such-icon.png").string() + "” wasn’t found."},
        {"display dialog \"Q\" giving up after \"soon\"", Press(1),
            "error -1700: Can’t make the giving up after into the type it needs."},
        {"display alert \"Saved\"", Press(1), "{button returned:\"OK\"}"},
        {"display alert \"Quit?\" message \"Unsaved work is lost.\" as warning buttons {\"Don’t Quit\", \"Quit\"} "
         "default button \"Quit\" cancel button \"Don’t Quit\"",
            Press(2), "{button returned:\"Quit\"}"},
        {"display alert \"Quit?\" buttons {\"No\", \"Yes\"} cancel button 1", Press(1), "error -128: User canceled."},
        {"display alert \"Wait\" as critical giving up after 3", GaveUp(), "{button returned:\"\", gave up:true}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Ask(c.script, c.answer), c.expected);
    }
}

TEST_F(InteractionAdditionsTest, DialogRequestsCarryEveryParameter)
{
    const std::string icon = Scratch("icon.png").string();
    // The bytes are no real picture. The component needs the file to exist, or it gives error -43,
    // and passes on its path without decoding it.
    testsupport::WriteFileBytes(icon, "picture");
    // The default button is given by number here, while the cancel button is not given at all, so
    // that the request shows how each is filled in.
    Ask("display dialog \"Name?\" default answer \"Ann\" with hidden answer buttons {\"Cancel\", \"Next\"} "
        "default button 2 with title \"Setup\" with icon note giving up after 30",
        Press(2));
    Ask("display dialog \"Q\" with icon POSIX file \"" + icon + "\"", Press(2));
    Ask("display alert \"Disk full\" message \"Free some space.\" as critical", Press(1));
    Ask("display alert \"Plain\"", Press(1));
    // Each script must have asked exactly once. The test stops here otherwise, since the lines
    // below would read past the end of asked.
    ASSERT_EQ(asked.size(), 4u);
    const Request& dialog = asked[0];
    EXPECT_EQ(dialog.kind, Kind::Dialog);
    EXPECT_EQ(dialog.text, u"Name?");
    EXPECT_TRUE(dialog.hasAnswerField);
    EXPECT_EQ(dialog.defaultAnswer, u"Ann");
    EXPECT_TRUE(dialog.hiddenAnswer);
    EXPECT_EQ(dialog.buttons, (std::vector<std::u16string>{u"Cancel", u"Next"}));
    EXPECT_EQ(dialog.defaultButton, 2);
    // The script names no cancel button, so this position comes from the title "Cancel", the first
    // of the two.
    EXPECT_EQ(dialog.cancelButton, 1);
    EXPECT_EQ(dialog.title, u"Setup");
    EXPECT_EQ(dialog.icon, Icon::Note);
    EXPECT_EQ(dialog.givingUpAfter, 30);
    EXPECT_EQ(asked[1].icon, Icon::File);
    EXPECT_EQ(asked[1].iconFile, icon);
    // A dialog without a buttons parameter gets this pair, and its second button, OK, becomes the
    // default.
    EXPECT_EQ(asked[1].buttons, (std::vector<std::u16string>{u"Cancel", u"OK"}));
    EXPECT_EQ(asked[1].defaultButton, 2);
    EXPECT_EQ(asked[2].kind, Kind::Alert);
    EXPECT_EQ(asked[2].message, u"Free some space.");
    EXPECT_EQ(asked[2].icon, Icon::Critical);
    // Zero stands for no cancel button: an alert has just OK unless the script lists buttons, so
    // there is nothing to cancel with.
    EXPECT_EQ(asked[2].cancelButton, 0);
    // An alert that does not say its kind is informational.
    EXPECT_EQ(asked[3].icon, Icon::Informational);
    EXPECT_EQ(asked[3].buttons, std::vector<std::u16string>{u"OK"});
}

TEST_F(InteractionAdditionsTest, ChoosersAnswerTheChosenItems)
{
    const fs::path folder = Scratch("docs");
    // Only sub, a.txt and b.txt are made. The cases that use gone.txt, nowhere and missing depend
    // on those names staying absent, and new.txt is not made either, because choose file name
    // takes a file that does not exist yet.
    fs::create_directories(folder / "sub");
    testsupport::WriteFileBytes(folder / "a.txt", "a");
    testsupport::WriteFileBytes(folder / "b.txt", "b");
    const std::string a = (folder / "a.txt").string(), b = (folder / "b.txt").string();
    const std::string sub = (folder / "sub").string();
    // Applications are looked for below this root in the scratch area, so the test does not depend
    // on what the machine has installed.
    const fs::path apps = testsupport::ScratchRoot() / "platform-root/Applications";
    const std::string zed = (apps / "Utilities/Zed Editor.app").string();
    // An application is a folder here, and making its Contents makes the bundle too. It shows
    // under the folder's name without the ending, as application "Zed Editor".
    fs::create_directories(zed + "/Contents");
    // The handler's answers are checked and trimmed before the script sees them. For choose from
    // list, repeated positions are dropped and the items follow the order of the list: {3, 1, 3}
    // over {1, 2.5, "x"} gives {1, "x"}. Without multiple selections {1, 2} gives just the first
    // item, and a position past the end, such as 5 in a list of one, is ignored, which leaves
    // nothing chosen and answers false. An empty choice gives {} only when empty selection is
    // allowed.
    const std::vector<InteractionCase> cases = {
        {"choose file", Picked({a}), AliasShown(a)},
        {"choose file", Cancel(), "error -128: User canceled."},
        {"choose file", Picked({(folder / "gone.txt").string()}),
            "error -43: The file “" + (folder / "gone.txt").string() + "” wasn’t found."},
        {"choose file with multiple selections allowed", Picked({a, b}), "{" + AliasShown(a) + ", " + AliasShown(b) + "}"},
        // One item only unless several are allowed.
        {"choose file", Picked({b, a}), AliasShown(b)},
        {"class of (choose folder)", Picked({sub}), "alias"},
        {"(choose folder) as text begins with " + Hfs(sub), Picked({sub}), "true"},
        {"choose folder", Picked({a}), "error -50: “" + a + "” is not a folder."},
        {"choose folder with prompt \"Where?\" default location POSIX file \"" + (folder / "nowhere").string() + "\"",
            Picked({sub}), "error -43: The folder “" + (folder / "nowhere").string() + "” wasn’t found."},
        {"choose file name default name \"new.txt\"", Picked({(folder / "new.txt").string()}),
            "file \"Macintosh HD" + [&] {
                // The chosen file need not exist, though its folder must, or the error is -120.
                // That is why the result is a file and not an alias, unlike the answer of choose
                // file.
                std::string hfs = (folder / "new.txt").string();
                std::replace(hfs.begin(), hfs.end(), '/', ':');
                return hfs;
            }() + "\""},
        {"class of (choose file name)", Picked({(folder / "new.txt").string()}), "file"},
        {"choose file name", Picked({(folder / "missing/new.txt").string()}),
            "error -120: The folder of “" + (folder / "missing/new.txt").string() + "” wasn’t found."},
        {"choose file name default name \"a/b\"", Picked({a}), "error -50: A file name can’t contain “/”."},
        {"choose application", Picked({zed}), "application \"Zed Editor\""},
        {"choose application with multiple selections allowed", Picked({zed, zed}),
            "{application \"Zed Editor\", application \"Zed Editor\"}"},
        {"(choose application as alias) as text begins with " + Hfs(zed), Picked({zed}), "true"},
        {"choose application", Picked({(apps / "Gone.app").string()}),
            "error -43: The application “" + (apps / "Gone.app").string() + "” wasn’t found."},
        {"choose application as text", Chosen({1}), "error -1700: choose application answers an application or an alias."},
        {"choose application", Cancel(), "error -128: User canceled."},
        {"choose URL", Press(0, u"https://example.org/a?b=c"), "\"https://example.org/a?b=c\""},
        {"choose URL showing {Web servers, FTP Servers} without editable URL", Cancel(), "error -128: User canceled."},
        {"choose URL showing {\"gopher\"}", Cancel(),
            "error -50: choose URL shows Web servers, FTP Servers, Telnet hosts, File servers, News servers, Directory "
            "services, Media servers or Remote applications."},
        {"{text returned, button returned} of (display dialog \"Name?\" default answer \"\")", Press(2, u"Ann"),
            "{\"Ann\", \"OK\"}"},
        {"choose color", [] {
             // The three channels are 16-bit values from 0 to 65535, the same range the default
             // color parameter is held to.
             Answer answer;
             answer.color = {65535, 32768, 0};
             return answer;
         }(), "{65535, 32768, 0}"},
        {"choose color default color {0, 0, 65535}", Cancel(), "error -128: User canceled."},
        {"choose color default color {1, 2}", Cancel(), "error -50: A colour is a list of three numbers from 0 to 65535."},
        {"choose color default color {1, 2, 70000}", Cancel(),
            "error -50: A colour is a list of three numbers from 0 to 65535."},
        {"choose from list {\"a\", \"b\", \"c\"}", Chosen({2}), "{\"b\"}"},
        {"choose from list {1, 2.5, \"x\"} with multiple selections allowed", Chosen({3, 1, 3}), "{1, \"x\"}"},
        {"choose from list {\"a\", \"b\"}", Chosen({1, 2}), "{\"a\"}"},
        {"choose from list {\"a\", \"b\"}", Cancel(), "false"},
        {"choose from list {\"a\", \"b\"}", Chosen({}), "false"},
        {"choose from list {\"a\", \"b\"} with empty selection allowed", Chosen({}), "{}"},
        {"choose from list {\"a\"}", Chosen({5}), "false"},
        {"choose from list \"solo\"", Chosen({1}), "{\"solo\"}"},
        {"choose remote application", Cancel(),
            "error -10000: choose remote application is not available on this system: it has no remote Apple events."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Ask(c.script, c.answer), c.expected);
    }
}

TEST_F(InteractionAdditionsTest, ChooserRequestsCarryEveryParameter)
{
    const fs::path folder = Scratch("start");
    fs::create_directories(folder);
    const std::string where = " default location POSIX file \"" + folder.string() + "\"";
    // The commands in this first run are all cancelled, since only the recorded requests matter
    // and the handler keeps each one before it answers. In this script "without" covers invisibles
    // alone, while "and" joins both later options to "with".
    Ask("choose file with prompt \"Pick\" of type {\"txt\", \"public.image\"}" + where
            + " without invisibles with multiple selections allowed and showing package contents",
        Cancel());
    // The bare command shows the defaults that the full one above overrides.
    Ask("choose file", Cancel());
    Ask("choose folder with prompt \"Folder\"" + where, Cancel());
    Ask("choose file name with prompt \"Save as\" default name \"out.txt\"" + where, Cancel());
    Ask("choose from list {\"x\", \"y\"} with title \"T\" with prompt \"P\" default items {\"y\"} "
        "OK button name \"Take\" cancel button name \"Leave\" with multiple selections allowed",
        Cancel());
    Ask("choose from list {\"x\"}", Cancel());
    // The application has to exist before the next script runs, because the request lists the
    // applications found at that moment. Making it again does no harm if another test already has.
    fs::create_directories(testsupport::ScratchRoot() / "platform-root/Applications/Utilities/Zed Editor.app");
    Ask("choose application with title \"Apps\" with prompt \"Which?\"", Cancel());
    Ask("choose URL showing {Web servers, File servers} without editable URL", Cancel());
    Ask("choose color default color {1, 2, 3}", Cancel());
    // Nine scripts, nine requests, checked before they are read by position.
    ASSERT_EQ(asked.size(), 9u);
    const Request& file = asked[0];
    EXPECT_EQ(file.kind, Kind::ChooseFile);
    EXPECT_EQ(file.text, u"Pick");
    EXPECT_EQ(file.fileTypes, (std::vector<std::u16string>{u"txt", u"public.image"}));
    EXPECT_EQ(file.defaultLocation, folder.string());
    EXPECT_FALSE(file.invisibles);
    EXPECT_TRUE(file.multipleSelections);
    EXPECT_TRUE(file.showingPackageContents);
    // Hidden items are offered unless the script says otherwise.
    EXPECT_TRUE(asked[1].invisibles);
    EXPECT_FALSE(asked[1].multipleSelections);
    EXPECT_EQ(asked[2].kind, Kind::ChooseFolder);
    EXPECT_EQ(asked[2].defaultLocation, folder.string());
    EXPECT_EQ(asked[3].kind, Kind::ChooseFileName);
    EXPECT_EQ(asked[3].defaultName, u"out.txt");
    EXPECT_EQ(asked[3].text, u"Save as");
    const Request& list = asked[4];
    EXPECT_EQ(list.items, (std::vector<std::u16string>{u"x", u"y"}));
    EXPECT_EQ(list.title, u"T");
    EXPECT_EQ(list.text, u"P");
    EXPECT_EQ(list.defaultItems, std::vector<std::u16string>{u"y"});
    // The cancel button comes first and the OK button second, whatever order the script names them
    // in.
    EXPECT_EQ(list.buttons, (std::vector<std::u16string>{u"Leave", u"Take"}));
    EXPECT_TRUE(list.multipleSelections);
    EXPECT_FALSE(list.emptySelection);
    // The prompt a list gets when the script gives none.
    EXPECT_EQ(asked[5].text, u"Please make your selection:");
    EXPECT_EQ(asked[5].buttons, (std::vector<std::u16string>{u"Cancel", u"OK"}));
    // This reference, and the iterator taken from it below, hold only until another request is
    // recorded, because push_back may move the contents of asked. The last statement works out the
    // position while building its argument, before Ask runs, and must not use either of them
    // afterwards.
    const Request& application = asked[6];
    EXPECT_EQ(application.kind, Kind::ChooseApplication);
    EXPECT_EQ(application.title, u"Apps");
    EXPECT_EQ(application.text, u"Which?");
    ASSERT_FALSE(application.items.empty());
    // The two lists run in parallel: the path at a position belongs to the name at the same
    // position, so they must be equally long.
    EXPECT_EQ(application.items.size(), application.itemPaths.size());
    // The position is searched for and not assumed, since other applications may be listed as
    // well.
    const auto zed = std::find(application.items.begin(), application.items.end(), u"Zed Editor");
    ASSERT_NE(zed, application.items.end());
    EXPECT_EQ(application.itemPaths[std::size_t(zed - application.items.begin())],
        (testsupport::ScratchRoot() / "platform-root/Applications/Utilities/Zed Editor.app").string());
    EXPECT_EQ(asked[7].services, (std::vector<std::u16string>{u"Web servers", u"File servers"}));
    EXPECT_FALSE(asked[7].editableURL);
    EXPECT_EQ(asked[8].defaultColor, (std::array<uint16_t, 3>{1, 2, 3}));
    // An offered application is answered by its place in the list.
    EXPECT_EQ(Ask("choose application", Chosen({int(zed - application.items.begin()) + 1})),
        "application \"Zed Editor\"");
}

TEST_F(InteractionAdditionsTest, EveryAskingCommandNeedsInteraction)
{
    const char* commands[] = {
        "display dialog \"x\"",
        "display alert \"x\"",
        "choose file",
        "choose folder",
        "choose file name",
        "choose application",
        "choose URL",
        "choose color",
        "choose from list {1}",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        Desc text;
        MakeText(command, &text);
        OSAID script = kOSANullScript, result = kOSANullScript;
        // Compiling asks nobody, so it succeeds for every command. The ban on interaction belongs
        // to the execution that follows.
        ASSERT_EQ(OSACompile(ci, &text, kOSAModeNull, &script), noErr);
        EXPECT_EQ(Describe(OSAExecute(ci, script, kOSANullScript, kOSAModeNeverInteract, &result)),
            "error -1713: No user interaction allowed.");
        // The compiled script belongs to the caller, so each pass gives back its own before the
        // next one compiles another.
        OSADispose(ci, script);
    }
    // The refusal has to come before the handler is reached; the error alone would not prove that
    // nobody was asked.
    EXPECT_TRUE(asked.empty());
    // Nor is anyone asked by a host that installed no handler.
    StandardAdditions::SetInteractionHandler({});
    // These runs go through Run without naming a mode, and the missing handler leads to the same
    // error as the forbidden interaction above.
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Run(command), "error -1713: No user interaction allowed.");
    }
    EXPECT_TRUE(asked.empty());
}

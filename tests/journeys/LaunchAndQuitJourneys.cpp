// Starting and ending the program as a user does: closing its last window, quitting with
// scripts open (by key and from the application menu), with a changed script and with a
// script paused at its breakpoint, quitting while only the preferences window is open, starting it again (with a file, with a link)
// while it runs, and the first start's one question about update checks, answered with a
// click or declined with Escape. A file named at a start that is not there is told to the user.
// After Hide, an activate from a script and a start again bring the windows back.
// A script client that stays up while the program is quit and started again reaches the new one.
#include "DesktopJourney.h"

#include "Foundation/UserDefaults.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class LaunchAndQuit : public DesktopJourney {};

std::string WriteScript(const std::string& name, const std::string& text)
{
    const auto path = DesktopJourney::Folder("scripts") / name;
    testsupport::WriteFileBytes(path, text);
    return path.string();
}

TEST_F(LaunchAndQuit, ClosingTheLastWindowQuitsAndTheNextStartReopensNothing)
{
    const std::string script = WriteScript("Kept.applescript", "return \"kept\"\n");
    SetProgramSetting("PrefStartupRememberOpenScripts", true);

    // Closing its last window ends the program the way Quit does.
    StartProgram({script});
    const WindowID window = user.WaitForWindow("Kept\\.applescript");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+w"));
    int status = -1;
    ASSERT_TRUE(program.process().WaitForEnd(60, &status)) << "closing the last window left the program running";
    EXPECT_EQ(status, 0);

    // The script the user closed does not come back.
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
    EXPECT_TRUE(user.WindowsTitled("Kept\\.applescript").empty()) << "a script the user closed came back";
    EXPECT_EQ(Ask("count documents"), "1");
}

TEST_F(LaunchAndQuit, QuitWithScriptsOpenReopensThemAtTheNextStart)
{
    const std::string kept = WriteScript("Kept.applescript", "return \"kept\"\n");
    const std::string closed = WriteScript("Closed.applescript", "return \"closed\"\n");
    SetProgramSetting("PrefStartupRememberOpenScripts", true);
    UseScreenReader();

    // Two scripts open; the user closes one of them, then quits with the key equivalent.
    StartProgram({kept, closed});
    const WindowID keptWindow = user.WaitForWindow("Kept\\.applescript");
    // The last script opened comes in front: the user goes on once it is there, not while the
    // program may still bring a window of its own forward over the one the user went to.
    const WindowID closedWindow = WaitForWindowInFront("Closed\\.applescript");
    ASSERT_NE(keptWindow, 0u);
    ASSERT_NE(closedWindow, 0u);
    ASSERT_TRUE(user.Activate(closedWindow));
    ASSERT_TRUE(user.Press("ctrl+w"));
    ASSERT_TRUE(user.WaitUntilNoWindow("Closed\\.applescript"));
    ASSERT_TRUE(user.Activate(keptWindow));
    ASSERT_TRUE(user.Press("ctrl+q"));
    int status = -1;
    ASSERT_TRUE(program.process().WaitForEnd(60, &status)) << "Quit left the program running";
    EXPECT_EQ(status, 0);

    // The next start opens the script that was open at the quit, and nothing else: not the
    // one the user closed, not an untitled script.
    StartProgram();
    const WindowID reopened = user.WaitForWindow("Kept\\.applescript");
    ASSERT_NE(reopened, 0u) << "the script open at the quit did not come back";
    EXPECT_EQ(Ask("count documents"), "1");
    EXPECT_EQ(Ask("get name of document 1"), "Kept.applescript");
    EXPECT_TRUE(user.WindowsTitled("Closed\\.applescript").empty()) << "a script the user closed came back";

    // Quit Traceleaf from the application menu, with the mouse: the same again.
    ASSERT_TRUE(user.Activate(reopened));
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Kept.applescript")).valid(); }));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Traceleaf", "Quit Traceleaf"));
    ASSERT_TRUE(program.process().WaitForEnd(60, &status)) << "Quit Traceleaf left the program running";
    EXPECT_EQ(status, 0);
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Kept\\.applescript"), 0u);
    EXPECT_EQ(Ask("count documents"), "1");
}

TEST_F(LaunchAndQuit, ScriptsOpenAtTheQuitComeBackOnlyWhenTheSettingSaysSoAndTheFileIsThere)
{
    const std::string script = WriteScript("Remembered.applescript", "return 1\n");
    UseScreenReader();
    auto quitFrom = [&](const std::string& title) {
        const WindowID window = user.WaitForWindow(title);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(user.Activate(window));
        ASSERT_TRUE(user.Press("ctrl+q"));
        ASSERT_TRUE(program.process().WaitForEnd(60)) << "Quit left the program running";
    };

    // As the program comes: open scripts are not remembered, a new script opens instead.
    StartProgram({script});
    ASSERT_NO_FATAL_FAILURE(quitFrom("Remembered\\.applescript"));
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
    EXPECT_TRUE(user.WindowsTitled("Remembered\\.applescript").empty());
    EXPECT_EQ(Ask("count documents"), "1");
    ASSERT_NO_FATAL_FAILURE(quitFrom("Untitled"));

    // Remembered, but deleted before the next start: a new script opens, and nothing is said
    // about the missing file.
    SetProgramSetting("PrefStartupRememberOpenScripts", true);
    StartProgram({script});
    ASSERT_NO_FATAL_FAILURE(quitFrom("Remembered\\.applescript"));
    std::filesystem::remove(script);
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
    EXPECT_EQ(Ask("count documents"), "1");
    EXPECT_FALSE(AlertShown());
}

// A remembered script the user has since moved to the Trash (as a file manager does: into the
// Trash's files, with its record of where it was) stays there, and no new script opens in its
// stead: the start had a window to bring back.
TEST_F(LaunchAndQuit, ARememberedScriptMovedToTheTrashStaysThereAndNoNewScriptOpens)
{
    const std::string script = WriteScript("Trashed.applescript", "return 1\n");
    SetProgramSetting("PrefStartupRememberOpenScripts", true);
    SetProgramSetting("PrefStartupCreateNew", true);
    StartProgram({script});
    const WindowID window = user.WaitForWindow("Trashed\\.applescript");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+q"));
    ASSERT_TRUE(program.process().WaitForEnd(60)) << "Quit left the program running";

    const char* dataHome = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(dataHome, nullptr);
    const std::filesystem::path trash = std::filesystem::path(dataHome) / "Trash";
    std::filesystem::create_directories(trash / "files");
    std::filesystem::create_directories(trash / "info");
    std::filesystem::rename(script, trash / "files" / "Trashed.applescript");
    testsupport::WriteFileBytes(trash / "info" / "Trashed.applescript.trashinfo",
                                "[Trash Info]\nPath=" + script + "\nDeletionDate=2026-01-01T00:00:00\n");

    StartProgram();
    EXPECT_EQ(Ask("count documents"), "0");
    EXPECT_TRUE(user.WindowsTitled("Untitled").empty()) << "a new script opened in place of the trashed one";
    EXPECT_TRUE(user.WindowsTitled("Trashed\\.applescript").empty()) << "the script in the Trash was opened";
}

TEST_F(LaunchAndQuit, QuitWithAChangedScriptAsksAndCancelKeepsEverything)
{
    const std::string original = "return \"first\"\n";
    const std::string script = WriteScript("Changed.applescript", original);
    SetProgramSetting("PrefStartupRememberOpenScripts", true);
    UseScreenReader();
    StartProgram({script});
    const WindowID window = user.WaitForWindow("Changed\\.applescript");
    ASSERT_NE(window, 0u);

    // A line typed at the end, not saved.
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+End"));
    ASSERT_TRUE(user.Type("-- more"));
    const std::string edited = original + "-- more";
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get modified of document 1", "true", &answer)) << answer;

    // Quit asks about the changes; Cancel keeps the program, the window and its text.
    const QString question = "Do you want to save the changes you made in the document “Changed.applescript”?";
    ASSERT_TRUE(user.Press("ctrl+q"));
    AlertText text;
    Accessible alert = WaitForAlert(&text);
    ASSERT_TRUE(alert.valid()) << "Quit did not ask about the unsaved changes";
    EXPECT_EQ(text.message, question);
    EXPECT_TRUE(text.buttons.contains("Save")) << text.buttons.join(", ").toStdString();
    EXPECT_TRUE(text.buttons.contains("Don't Save")) << text.buttons.join(", ").toStdString();
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(alert, "push button", "Cancel")));
    ASSERT_TRUE(Eventually([&] { return !AlertShown(); })) << "the alert stayed after Cancel";
    EXPECT_TRUE(WaitForAnswer("get modified of document 1", "true", &answer)) << answer;
    EXPECT_TRUE(program.process().Running());
    EXPECT_EQ(Ask("get text of document 1"), edited);
    EXPECT_EQ(user.WindowsTitled("Changed\\.applescript.*").size(), 1u);
    EXPECT_EQ(testsupport::ReadFileBytes(script), original);

    // Quit again, and Save: the changes are in the file and the program ends.
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+q"));
    alert = WaitForAlert(&text);
    ASSERT_TRUE(alert.valid()) << "the second Quit did not ask";
    EXPECT_EQ(text.message, question);
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(alert, "push button", "Save")));
    int status = -1;
    ASSERT_TRUE(program.process().WaitForEnd(60, &status)) << "Quit after Save left the program running";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::ReadFileBytes(script), edited);

    // It was open at the quit: the next start shows it with the saved text.
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Changed\\.applescript"), 0u);
    EXPECT_EQ(Ask("get text of document 1"), edited);
}

// A script paused at its breakpoint, changed and not saved, beside another changed script and
// the Apple Event Log window: Quit asks about both; Cancel keeps everything as it was, paused
// included, and Discard Changes ends the program with the one Quit, the file as it was.
TEST_F(LaunchAndQuit, QuitWhileAScriptIsPausedDiscardsTheChangesAndEndsTheProgram)
{
    const std::string original = "set a to 1\nset b to 2\nreturn a + b\n";
    const std::string script = WriteScript("Paused.applescript", original);
    const std::string paused = "document \"Paused.applescript\"";
    UseScreenReader();
    StartProgram({script});
    const WindowID window = user.WaitForWindow("Paused\\.applescript");
    ASSERT_NE(window, 0u);
    Ask("set debugging enabled of " + paused + " to true\ncompile " + paused + "\n"
        "set breakpoint of paragraph 2 of text of " + paused + " to yes");
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+End"));
    ASSERT_TRUE(user.Type("-- changed"));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get modified of " + paused, "true", &answer)) << answer;
    ASSERT_TRUE(user.Press("ctrl+r"));
    ASSERT_TRUE(WaitForAnswer("debugger state of " + paused + " is paused", "true", &answer)) << answer;

    // A second changed script, and the log window.
    ASSERT_TRUE(user.Press("ctrl+n"));
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_TRUE(user.Type("return 2"));
    ASSERT_TRUE(WaitForAnswer("get modified of document \"Untitled\"", "true", &answer)) << answer;
    Ask("make new event log window with data " + paused);
    ASSERT_NE(WaitForWindowInFront("Apple Event Log"), 0u);

    // The question about both scripts (a window titled for the Quit it belongs to).
    const QString question = "You have 2 documents with unsaved changes. Do you want to review these changes before quitting?";
    auto quitAndAnswer = [&](const QString& button) {
        ASSERT_TRUE(user.Activate(window));
        ASSERT_TRUE(user.Press("ctrl+q"));
        Accessible alert;
        ASSERT_TRUE(Eventually([&] {
            for (const Accessible& shown : reader.Windows())
                if (reader.Role(shown) == "alert message" && reader.Find(shown, "label", question).valid())
                    alert = shown;
            return alert.valid();
        })) << "Quit did not ask about the unsaved changes";
        ASSERT_NO_FATAL_FAILURE(Click(reader.Find(alert, "push button", button)));
    };

    // Cancel: the program, both scripts and the pause stay.
    ASSERT_NO_FATAL_FAILURE(quitAndAnswer("Cancel"));
    ASSERT_TRUE(Eventually([&] { return !AlertShown(); })) << "the alert stayed after Cancel";
    EXPECT_TRUE(program.process().Running());
    EXPECT_EQ(Ask("count documents"), "2");
    EXPECT_EQ(Ask("debugger state of " + paused + " is paused"), "true");
    EXPECT_EQ(Ask("get modified of " + paused), "true");

    // Discard Changes: the one Quit ends the program.
    ASSERT_NO_FATAL_FAILURE(quitAndAnswer("Discard Changes"));
    int status = -1;
    ASSERT_TRUE(program.process().WaitForEnd(60, &status)) << "Quit ▸ Discard Changes left the program running";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::ReadFileBytes(script), original);
}

// A paused script whose changes the user saves at the quit: the file has them and the program
// ends.
TEST_F(LaunchAndQuit, QuitWhileAScriptIsPausedSavesItWhenAskedAndEndsTheProgram)
{
    const std::string script = WriteScript("Saved.applescript", "set a to 1\nset b to 2\nreturn a + b\n");
    const std::string paused = "document \"Saved.applescript\"";
    UseScreenReader();
    StartProgram({script});
    const WindowID window = user.WaitForWindow("Saved\\.applescript");
    ASSERT_NE(window, 0u);
    Ask("set debugging enabled of " + paused + " to true\ncompile " + paused + "\n"
        "set breakpoint of paragraph 2 of text of " + paused + " to yes");
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+End"));
    ASSERT_TRUE(user.Type("-- saved"));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get modified of " + paused, "true", &answer)) << answer;
    ASSERT_TRUE(user.Press("ctrl+r"));
    ASSERT_TRUE(WaitForAnswer("debugger state of " + paused + " is paused", "true", &answer)) << answer;
    Ask("make new event log window with data " + paused);
    ASSERT_NE(WaitForWindowInFront("Apple Event Log"), 0u);

    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+q"));
    AlertText text;
    const Accessible alert = WaitForAlert(&text);
    ASSERT_TRUE(alert.valid()) << "Quit did not ask about the unsaved changes";
    EXPECT_EQ(text.message, "Do you want to save the changes you made in the document “Saved.applescript”?");
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(alert, "push button", "Save")));
    int status = -1;
    ASSERT_TRUE(program.process().WaitForEnd(60, &status)) << "Quit ▸ Save left the program running";
    EXPECT_EQ(status, 0);
    EXPECT_NE(testsupport::ReadFileBytes(script).find("-- saved"), std::string::npos);
}

// A script another program handed over for editing is one of the program's documents: Quit
// asks about its changes instead of dropping them, and Cancel keeps the program and the changes.
TEST_F(LaunchAndQuit, QuitAsksAboutTheChangesOfAScriptAnotherProgramHandedOver)
{
    UseScreenReader();
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
    Ask("«event editEDIT» \"return 1\" given «class ASid»:\"id-1\", «class ASwt»:\"Owned\"");
    const WindowID owned = user.WaitForWindow("Owned.*");
    ASSERT_NE(owned, 0u) << "the handed-over script did not open";
    ASSERT_TRUE(user.Activate(owned));
    ASSERT_TRUE(user.Press("ctrl+End"));
    ASSERT_TRUE(user.Type(" -- mine"));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("modified of document \"Owned\"", "true", &answer)) << answer;

    ASSERT_TRUE(user.Press("ctrl+q"));
    AlertText text;
    const Accessible alert = WaitForAlert(&text);
    ASSERT_TRUE(alert.valid()) << "Quit dropped the changes of the handed-over script unasked";
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(alert, "push button", "Cancel")));
    ASSERT_TRUE(WaitForAnswer("modified of document \"Owned\"", "true", &answer)) << answer;
    EXPECT_TRUE(program.process().Running());
}

TEST_F(LaunchAndQuit, WithOnlyThePreferencesOpenNewAndQuitStillWork)
{
    UseScreenReader();
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_TRUE(user.Press("ctrl+comma"));
    // The user turns back to the script once the preferences window is in front: the program
    // brings a new window forward when it learns it is shown, and before that it would take
    // the keys meant for the script.
    const WindowID preferences = WaitForWindowInFront(".*Preferences.*");
    ASSERT_NE(preferences, 0u);

    // The script window closed, the program stays for the preferences window.
    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_TRUE(user.Press("ctrl+w"));
    ASSERT_TRUE(user.WaitUntilNoWindow("Untitled"));
    EXPECT_EQ(Ask("count documents"), "0");

    // New, from the preferences window.
    ASSERT_TRUE(user.Activate(preferences));
    ASSERT_TRUE(user.Press("ctrl+n"));
    const WindowID fresh = WaitForWindowInFront("Untitled");
    ASSERT_NE(fresh, 0u) << "New did nothing with only the preferences window open";
    ASSERT_TRUE(user.Activate(fresh));
    ASSERT_TRUE(user.Press("ctrl+w"));
    ASSERT_TRUE(user.WaitUntilNoWindow("Untitled"));

    // Quit, from the preferences window.
    ASSERT_TRUE(user.Activate(preferences));
    ASSERT_TRUE(user.Press("ctrl+q"));
    int status = -1;
    ASSERT_TRUE(program.process().WaitForEnd(60, &status)) << "Quit did nothing with only the preferences window open";
    EXPECT_EQ(status, 0);
}

TEST_F(LaunchAndQuit, AStartWhileTheProgramRunsHandsItsFileOrLinkToTheRunningOne)
{
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
    const std::string script = WriteScript("Second.applescript", "return \"second\"\n");

    // A file: the running program opens it; the second start ends at once.
    EXPECT_EQ(LaunchAgain({script}), 0);
    ASSERT_NE(user.WaitForWindow("Second\\.applescript"), 0u);
    ASSERT_TRUE(program.process().Running());
    EXPECT_EQ(Ask("count documents"), "2");

    // The same file again: its window comes forward, no second copy opens.
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_TRUE(user.Activate(untitled));
    EXPECT_EQ(LaunchAgain({script}), 0);
    const WindowID second = user.WaitForWindow("Second\\.applescript");
    std::string answer;
    EXPECT_TRUE(WaitForAnswer("name of front window", "Second.applescript", &answer)) << answer;
    EXPECT_EQ(user.WindowsTitled("Second\\.applescript").size(), 1u);
    EXPECT_NE(second, 0u);

    // An applescript:// link: a new script with the link's text, numbered after the first.
    EXPECT_EQ(LaunchAgain({"applescript://com.qvx.traceleaf?action=new&script=return%2042"}), 0);
    // Its window is marked edited: the text came from the link, not from a file.
    ASSERT_NE(user.WaitForWindow("Untitled 2\\*"), 0u);
    EXPECT_EQ(Ask("count documents"), "3");
    EXPECT_EQ(Ask("get text of document \"Untitled 2\""), "return 42\n");
}

// A script client that stays up while the user quits the program and starts it again reaches
// the program that runs now, not the connection to the one that ended.
TEST_F(LaunchAndQuit, AClientThatOutlivesTheProgramReachesItWhenItIsStartedAgain)
{
    const std::filesystem::path folder = Folder("client-across-a-restart");
    const std::string talked = (folder / "talked").string();
    const std::string restarted = (folder / "restarted").string();
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);

    QProcess client;
    client.start(QStringLiteral(OSASCRIPT_HOST),
        {QStringLiteral("-e"), QStringLiteral("tell application \"Traceleaf\" to count documents"),
         QStringLiteral("-e"), QString::fromStdString("do shell script \"touch '" + talked + "'\""),
         QStringLiteral("-e"),
         QString::fromStdString("do shell script \"while [ ! -e '" + restarted + "' ]; do sleep 0.1; done\""),
         QStringLiteral("-e"), QStringLiteral("tell application \"Traceleaf\" to make new document"),
         QStringLiteral("-e"), QStringLiteral("tell application \"Traceleaf\" to count documents")});
    ASSERT_TRUE(client.waitForStarted(10000));
    EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(talked); })) << "the client never reached the program";

    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_TRUE(user.Press("ctrl+q"));
    int status = -1;
    ASSERT_TRUE(program.process().WaitForEnd(60, &status)) << "Quit left the program running";
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
    testsupport::WriteFileBytes(restarted, "");

    ASSERT_TRUE(client.waitForFinished(60000)) << "the client did not end";
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    EXPECT_EQ(client.readAllStandardOutput().trimmed().toStdString(), "2");
    EXPECT_EQ(Ask("count documents"), "2");
}

// Hide (its key) puts every window of the program away. An `activate` from another program's
// script brings them all back with the one in front before in front again; so does starting the
// program again, which makes no new script in their place.
TEST_F(LaunchAndQuit, AfterHideAnActivateOrAStartAgainShowsTheWindowsAgain)
{
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
    Ask("make new document");
    const WindowID second = user.WaitForWindow("Untitled 2");
    ASSERT_NE(second, 0u);
    ASSERT_TRUE(user.Activate(second));

    auto hide = [&] {
        ASSERT_TRUE(user.Activate(second));
        ASSERT_TRUE(user.Press("ctrl+h"));
        ASSERT_TRUE(user.WaitUntilNoWindow("Untitled|Untitled 2")) << "Hide left a window shown";
    };
    hide();
    Ask("activate");
    EXPECT_NE(user.WaitForWindow("Untitled", 20), 0u) << "activate left the first script hidden";
    EXPECT_NE(user.WaitForWindow("Untitled 2", 20), 0u) << "activate left the front script hidden";
    EXPECT_TRUE(Eventually([&] { return user.ActiveWindow() == second; })) << "another window came to the front";

    hide();
    EXPECT_EQ(LaunchAgain({}), 0);
    EXPECT_NE(user.WaitForWindow("Untitled", 20), 0u) << "a start again left the scripts hidden";
    EXPECT_NE(user.WaitForWindow("Untitled 2", 20), 0u);
    EXPECT_EQ(Ask("count documents"), "2") << "a start again made a new script beside the hidden ones";

    // Started again with a file: the file opens and the hidden scripts come back beside it.
    hide();
    EXPECT_EQ(LaunchAgain({WriteScript("Handed.applescript", "return 1\n")}), 0);
    EXPECT_NE(user.WaitForWindow("Handed\\.applescript", 20), 0u);
    EXPECT_NE(user.WaitForWindow("Untitled", 20), 0u) << "opening a file left the other scripts hidden";
    EXPECT_NE(user.WaitForWindow("Untitled 2", 20), 0u);
}

// A file named on the command line that is not there is told to the user in an alert that
// names it: at the first start, which then goes on as a start with nothing to open (an untitled
// script, the program's window to be reached by), and when a second start hands it to the
// running program, which keeps its windows.
TEST_F(LaunchAndQuit, AFileNamedAtTheStartThatIsNotThereIsToldToTheUser)
{
    UseScreenReader();
    const std::filesystem::path folder = Folder("missing");
    StartProgram({(folder / "Gone.applescript").string()});
    AlertText alert;
    ASSERT_TRUE(WaitForAlert(&alert).valid()) << "the first start told the user nothing";
    EXPECT_TRUE((alert.message + alert.details).contains("Gone.applescript"))
        << alert.message.toStdString() << " | " << alert.details.toStdString();
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(Eventually([&] { return !AlertShown(); }));
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u) << "the program was left with no window";
    EXPECT_EQ(Ask("count documents"), "1");

    EXPECT_EQ(LaunchAgain({(folder / "Also Gone.applescript").string()}), 0);
    ASSERT_TRUE(WaitForAlert(&alert).valid()) << "the running program told the user nothing";
    EXPECT_TRUE((alert.message + alert.details).contains("Also Gone.applescript"))
        << alert.message.toStdString() << " | " << alert.details.toStdString();
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(Eventually([&] { return !AlertShown(); }));
    // Still there, with its window, well after the alert has gone.
    EXPECT_EQ(Ask("count documents"), "1");
    EXPECT_FALSE(program.process().WaitForEnd(2)) << "the program ended after the alert";
}

TEST_F(LaunchAndQuit, NewScriptsAreNumbered)
{
    StartProgram();
    const WindowID first = user.WaitForWindow("Untitled");
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(user.Activate(first));
    ASSERT_TRUE(user.Press("ctrl+n"));
    ASSERT_NE(user.WaitForWindow("Untitled 2"), 0u);
    ASSERT_TRUE(user.Press("ctrl+n"));
    ASSERT_NE(user.WaitForWindow("Untitled 3"), 0u);
    EXPECT_EQ(Ask("count documents"), "3");
    EXPECT_EQ(Ask("get name of document \"Untitled 2\""), "Untitled 2");
    EXPECT_EQ(Ask("get name of document \"Untitled 3\""), "Untitled 3");
}

TEST_F(LaunchAndQuit, TheFirstStartAsksOnceWhetherToCheckForUpdates)
{
    // A first start: the question has never been answered.
    SetProgramSetting("SoftwareUpdateAsked", false);
    UseScreenReader();
    StartProgram();
    AlertText alert;
    const Accessible shown = WaitForAlert(&alert);
    ASSERT_TRUE(shown.valid()) << "the first start asked nothing";
    EXPECT_EQ(alert.message, "Check for updates automatically?");
    EXPECT_EQ(alert.buttons, (QStringList{"Check Automatically", "Don't Check"}));
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(shown, "push button", "Don't Check")));
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
    ASSERT_TRUE(program.Quit());
    {
        const Foundation::UserDefaults settings(QStringLiteral("Traceleaf"));
        EXPECT_EQ(settings.integerForKey(QStringLiteral("SoftwareUpdateMode")), 0) << "the answer was not kept";
    }

    // The next start asks nothing: its window comes with no alert before it.
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
    EXPECT_FALSE(AlertShown()) << "the question came again";
}

// A program that ends without quitting (a crash, a kill) gives back at its next start what its
// scripts had autosaved: a check of a changed script keeps its changes aside. Each script comes
// back in its window, changed and not yet saved, the file itself as it was until the user
// saves; a quit then leaves no autosaved copy behind.
TEST_F(LaunchAndQuit, AnUnexpectedEndGivesTheAutosavedChangesBackAtTheNextStart)
{
    const std::string script = WriteScript("Draft.applescript", "return 1\n");
    const std::string draft = "document \"Draft.applescript\"";
    UseScreenReader();
    StartProgram({script});
    const WindowID window = user.WaitForWindow("Draft\\.applescript");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+End"));
    ASSERT_TRUE(user.Type("-- changed"));
    ASSERT_TRUE(user.Press("ctrl+k"));
    ASSERT_TRUE(WaitForAnswer("get compiled of " + draft, "true"));
    const std::string changed = Ask("get text of " + draft);
    ASSERT_NE(changed.find("-- changed"), std::string::npos) << changed;
    ASSERT_TRUE(user.Press("ctrl+n"));
    ASSERT_NE(WaitForWindowInFront("Untitled"), 0u);
    ASSERT_TRUE(user.Type("return 3"));
    ASSERT_TRUE(user.Press("ctrl+k"));
    ASSERT_TRUE(WaitForAnswer("get compiled of document \"Untitled\"", "true"));
    const std::string typed = Ask("get text of document \"Untitled\"");

    ASSERT_EQ(::kill(program.process().Pid(), SIGKILL), 0);
    ASSERT_TRUE(program.process().WaitForEnd(30));

    StartProgram();
    const WindowID reopened = user.WaitForWindow("Draft\\.applescript\\*?");
    ASSERT_NE(reopened, 0u) << "the changed script did not come back";
    // The scripts come back in the order they were opened, the last one in front.
    ASSERT_NE(WaitForWindowInFront("Untitled\\*?"), 0u) << "the new script did not come back";
    EXPECT_EQ(Ask("count documents"), "2") << "only the scripts that came back are open";
    EXPECT_EQ(Ask("get text of " + draft), changed);
    EXPECT_EQ(Ask("get modified of " + draft), "true");
    EXPECT_EQ(Ask("get text of document \"Untitled\""), typed);
    EXPECT_EQ(testsupport::ReadFileBytes(script), "return 1\n") << "the file changed before the user saved";

    // Saved, the changes are in the file, which stays a text script.
    ASSERT_TRUE(user.Activate(reopened));
    ASSERT_TRUE(user.Press("ctrl+s"));
    ASSERT_TRUE(WaitForAnswer("get modified of " + draft, "false"));
    EXPECT_NE(testsupport::ReadFileBytes(script).find("-- changed"), std::string::npos);

    Ask("close document \"Untitled\" saving no");
    ASSERT_TRUE(program.process().Quit());
    const std::filesystem::path autosaves = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Autosave Information";
    EXPECT_TRUE(!std::filesystem::exists(autosaves) || std::filesystem::is_empty(autosaves))
        << "a quit left autosaved copies behind";
}

TEST_F(LaunchAndQuit, EscapeAnswersTheFirstStartsQuestionWithDontCheck)
{
    SetProgramSetting("SoftwareUpdateAsked", false);
    UseScreenReader();
    StartProgram();
    AlertText alert;
    ASSERT_TRUE(WaitForAlert(&alert).valid()) << "the first start asked nothing";
    ASSERT_EQ(alert.message, "Check for updates automatically?");
    ASSERT_TRUE(user.Press("Escape"));
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u) << "Escape left the question up";
    ASSERT_TRUE(program.Quit());
    const Foundation::UserDefaults settings(QStringLiteral("Traceleaf"));
    EXPECT_EQ(settings.integerForKey(QStringLiteral("SoftwareUpdateMode")), 0) << "Escape turned the checks on";
    EXPECT_TRUE(settings.boolForKey(QStringLiteral("SoftwareUpdateAsked"))) << "the answer was not kept";
}

}  // namespace

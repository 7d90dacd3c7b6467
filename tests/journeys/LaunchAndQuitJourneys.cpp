// Starting and ending the program as a user does: closing its last window, quitting while
// only the preferences window is open, and starting it again (with a file, with a link)
// while it runs.
#include "DesktopJourney.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace {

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

TEST_F(LaunchAndQuit, WithOnlyThePreferencesOpenNewAndQuitStillWork)
{
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_TRUE(user.Press("ctrl+comma"));
    const WindowID preferences = user.WaitForWindow(".*Preferences.*");
    ASSERT_NE(preferences, 0u);

    // The script window closed, the program stays for the preferences window.
    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_TRUE(user.Press("ctrl+w"));
    ASSERT_TRUE(user.WaitUntilNoWindow("Untitled"));
    EXPECT_EQ(Ask("count documents"), "0");

    // New, from the preferences window.
    ASSERT_TRUE(user.Activate(preferences));
    ASSERT_TRUE(user.Press("ctrl+n"));
    const WindowID fresh = user.WaitForWindow("Untitled");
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

}  // namespace

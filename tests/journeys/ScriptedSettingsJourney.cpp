// Settings a script or the preferences window changes, seen where the user sees them: the
// heights a script gives the result drawer's panes, and the widths of their name columns, are
// those on the screen; applying the AppleScript formatting restyles the open scripts without
// making them changed, so quitting asks only about the script the user did change.
#include "DesktopJourney.h"
#include "ResultDrawer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::ResultDrawer;
using journey::WindowID;

class ScriptedSettings : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }
};

TEST_F(ScriptedSettings, PaneSizesAScriptSetsAreTheSizesOnTheScreen)
{
    StartProgram();
    const WindowID windowID = user.WaitForWindow("Untitled");
    ASSERT_NE(windowID, 0u);
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window(QString::fromStdString(user.Title(windowID)))).valid(); }));

    // Given while the drawer is closed, shown when it opens.
    Ask("set stack height of document 1 to 90\nset show results of document 1 to true");
    ASSERT_TRUE(Eventually([&] { return ResultDrawer(reader, window).shown(); }));
    const ResultDrawer drawer(reader, window);
    int stack = 0;
    EXPECT_TRUE(Eventually([&] { return (stack = drawer.StackPlace().height()) == 90; })) << stack;

    // Given while it is open, below the least height the list would ask for.
    Ask("set stack height of document 1 to 30\nset variables height of document 1 to 150");
    int variables = 0;
    EXPECT_TRUE(Eventually([&] {
        stack = drawer.StackPlace().height();
        variables = drawer.VariablesPlace().height();
        return stack == 30 && variables == 150;
    })) << stack << ", " << variables;
    EXPECT_EQ(Ask("{stack height, variables height} of document 1"), "30.0, 150.0");

    // The name columns of the variables and watch-expressions outlines take the widths given.
    Ask("set variables width of document 1 to 120\nset expressions width of document 1 to 90");
    int variablesName = 0, watchesName = 0;
    EXPECT_TRUE(Eventually([&] {
        variablesName = drawer.VariablesNameWidth();
        watchesName = drawer.WatchesNameWidth();
        return variablesName == 120 && watchesName == 90;
    })) << variablesName << ", " << watchesName;
}

// A saved script that was compiled, and a new one with typed text: the formatting pane's Apply
// restyles both and changes neither; quitting asks only about the new one, and Don't Save ends
// the program.
TEST_F(ScriptedSettings, ApplyingTheFormattingChangesNoScriptAndQuitAsksOnlyForTheChangedOne)
{
    const std::filesystem::path folder = Folder("scripts");
    const std::string kept = (folder / "Kept.applescript").string();
    std::ofstream(kept) << "set x to 1\n";
    StartProgram({kept});
    const WindowID keptWindow = user.WaitForWindow("Kept\\.applescript");
    ASSERT_NE(keptWindow, 0u);
    std::string answer;
    Ask("compile document \"Kept.applescript\"\nsave document \"Kept.applescript\"");
    ASSERT_TRUE(WaitForAnswer("{compiled, modified} of document \"Kept.applescript\"", "true, false", &answer))
        << answer;

    ASSERT_TRUE(user.Activate(keptWindow));
    ASSERT_TRUE(user.Press("ctrl+n"));
    const WindowID newWindow = user.WaitForWindow("Untitled.*");
    ASSERT_NE(newWindow, 0u);
    const std::string newTitle = user.Title(newWindow);
    ASSERT_TRUE(user.Activate(newWindow));
    ASSERT_TRUE(user.Type("2 + 2"));
    ASSERT_TRUE(WaitForAnswer("modified of document \"" + newTitle + "\"", "true", &answer)) << answer;

    // Preferences ▸ AppleScript: Factory Settings, then Apply.
    ASSERT_TRUE(user.Press("ctrl+comma"));
    const WindowID preferencesID = user.WaitForWindow(".*Preferences.*");
    ASSERT_NE(preferencesID, 0u);
    Accessible preferences;
    ASSERT_TRUE(Eventually(
        [&] { return (preferences = reader.Window(QString::fromStdString(user.Title(preferencesID)))).valid(); }));
    // The panes' toolbar items are toggles, one of them checked: the pane shown.
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(preferences, "check box", "AppleScript")));
    Accessible pane;
    ASSERT_TRUE(Eventually([&] { return (pane = reader.Window("AppleScript")).valid(); }));
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(pane, "push button", "Factory Settings")));
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(pane, "push button", "Apply")));
    EXPECT_TRUE(WaitForAnswer("{compiled, modified} of document \"Kept.applescript\"", "true, false", &answer))
        << answer;
    EXPECT_EQ(Ask("modified of document \"" + newTitle + "\""), "true");

    // Quit asks once, about the new script.
    ASSERT_TRUE(user.Activate(keptWindow));
    ASSERT_TRUE(user.Press("ctrl+q"));
    AlertText text;
    const Accessible alert = WaitForAlert(&text);
    ASSERT_TRUE(alert.valid()) << "Quit did not ask about the changed script";
    EXPECT_TRUE(text.message.contains(QString::fromStdString(newTitle))) << text.message.toStdString();
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(alert, "push button", "Don't Save")));
    int status = -1;
    ASSERT_TRUE(program.process().WaitForEnd(60, &status)) << "the program asked again or did not quit";
    EXPECT_EQ(status, 0);
}

}  // namespace

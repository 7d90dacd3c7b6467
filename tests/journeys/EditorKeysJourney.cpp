// The editor's line keys as a user presses them in a script window: Ctrl+L, which the editor
// underneath once took for cutting the caret's line, opens Go to Line; Ctrl+Shift+L, once the
// key for deleting it, does nothing; and Go to Line… chosen in the Edit menu moves the caret
// to the start of the line asked for. The text stays as it was throughout.
// The completion list that Escape opens takes Return for its word and closes on Escape.
// A key tapped by the journey types once, however late its release reaches the display.
#include "DesktopJourney.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class EditorKeys : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }
    // The Go to Line sheet once it shows, found by the count of lines it states.
    Accessible WaitForLineSheet(const QString& count)
    {
        Accessible sheet;
        Eventually([&] {
            for (const Accessible& window : reader.Windows())
                if (reader.Find(window, QStringLiteral("label"), count).valid())
                    sheet = window;
            return sheet.valid();
        });
        return sheet;
    }
    // Types a line number into the sheet's field (which has the keys) and accepts it; waits
    // until the sheet has gone.
    void GoToLine(const Accessible& sheet, const std::string& line)
    {
        ASSERT_TRUE(user.Press("ctrl+a"));
        ASSERT_TRUE(user.Type(line));
        ASSERT_TRUE(user.Press("Return"));
        ASSERT_TRUE(Eventually([&] { return reader.Extents(sheet).isEmpty(); })) << "the sheet stayed";
    }
};

TEST_F(EditorKeys, LineKeysDestroyNothingAndGoToLineIsInTheEditMenu)
{
    const std::string text = "set a to 1\nset b to 2\nset c to 3\nset d to 4\n";
    const auto folder = Folder("keys");
    const auto path = folder / "Lines.applescript";
    testsupport::WriteFileBytes(path, text);
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    const WindowID windowID = OpenThroughPanel(untitled, path.string(), "Lines\\.applescript");
    ASSERT_NE(windowID, 0u);
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Lines.applescript")).valid(); }));
    ASSERT_TRUE(user.Activate(windowID));

    // The caret in the second line, the keys in the editor (End takes the caret to the line's
    // end); then the keys that once deleted and cut that line.
    Ask("set character range of selection of document 1 to {15, 0}");
    ASSERT_TRUE(user.Press("End"));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get character range of selection of document 1", "22, 0", &answer)) << answer;
    ASSERT_TRUE(user.Press("ctrl+shift+l"));
    ASSERT_TRUE(user.Press("ctrl+l"));
    Accessible sheet = WaitForLineSheet(QStringLiteral("(5 lines)"));
    ASSERT_TRUE(sheet.valid()) << "Ctrl+L opened no Go to Line sheet";
    EXPECT_EQ(Ask("get text of document 1"), text) << "a line key changed the text";
    ASSERT_NO_FATAL_FAILURE(GoToLine(sheet, "3"));
    EXPECT_EQ(Ask("get character range of selection of document 1"), "23, 0");

    // Edit ▸ Go to Line…: to the first line.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Edit", "Go to Line…"));
    sheet = WaitForLineSheet(QStringLiteral("(5 lines)"));
    ASSERT_TRUE(sheet.valid()) << "Edit ▸ Go to Line… opened no sheet";
    ASSERT_NO_FATAL_FAILURE(GoToLine(sheet, "1"));
    EXPECT_EQ(Ask("get character range of selection of document 1"), "1, 0");
    EXPECT_EQ(Ask("get text of document 1"), text);
    EXPECT_EQ(Ask("get modified of document 1"), "false");
}

TEST_F(EditorKeys, TheCompletionListTakesReturnAndClosesOnEscape)
{
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));

    // Escape offers the words that complete "da"; Return takes the first, "date".
    ASSERT_TRUE(user.Type("da"));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get text of document 1", "da", &answer)) << answer;
    ASSERT_TRUE(user.Press("Escape"));
    ASSERT_TRUE(user.Press("Return"));
    EXPECT_TRUE(WaitForAnswer("get text of document 1", "date", &answer)) << testing::PrintToString(answer);

    // Escape again closes the list it opened: Return then starts a new line.
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(user.Type("da"));
    ASSERT_TRUE(WaitForAnswer("get text of document 1", "date\nda", &answer)) << answer;
    ASSERT_TRUE(user.Press("Escape"));
    ASSERT_TRUE(user.Press("Escape"));
    ASSERT_TRUE(user.Press("Return"));
    EXPECT_TRUE(WaitForAnswer("get text of document 1", "date\nda\n", &answer)) << testing::PrintToString(answer);
}

// The scripting additions' terms complete from the program's start, before any dictionary
// window or palette has read them.
TEST_F(EditorKeys, TheScriptingAdditionsTermsCompleteFromTheStart)
{
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_TRUE(user.Type("disp"));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get text of document 1", "disp", &answer)) << answer;
    ASSERT_TRUE(user.Press("Escape"));
    ASSERT_TRUE(user.Press("Return"));
    EXPECT_TRUE(Eventually([&] {
        answer = Ask("get text of document 1");
        return answer.rfind("display ", 0) == 0;
    })) << testing::PrintToString(answer);
}

// A tap is a press and a release sent apart; on a loaded machine the release can reach the
// display a second later, and a display that repeats held keys would type the key many times.
TEST_F(EditorKeys, AKeyTappedTypesOnceHoweverLateItsReleaseArrives)
{
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_TRUE(user.Type("set x to 1"));
    // A release held back well past any repeat delay: the input itself, not a wait for a state.
    ASSERT_TRUE(user.Xdotool({"keydown", "2"}));
    ASSERT_TRUE(user.Xdotool({"sleep", "1.5", "keyup", "2"}));
    std::string answer;
    EXPECT_TRUE(WaitForAnswer("get text of document 1", "set x to 12", &answer)) << answer;
}

}  // namespace

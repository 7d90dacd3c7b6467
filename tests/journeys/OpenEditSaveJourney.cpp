// A text script opened through File ▸ Open…, edited, saved with its key equivalent, closed and
// opened again through the panel.
#include "DesktopJourney.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace {

using journey::DesktopJourney;
using journey::WindowID;

class OpenEditSave : public DesktopJourney {};

TEST_F(OpenEditSave, ATextScriptStaysTextInItsOwnEncodingAndComesBackAsSaved)
{
    const auto path = Folder("scripts") / "Greeting.applescript";
    const std::string original = "set greeting to \"h\xC3\xA9llo\"\nreturn greeting\n";
    testsupport::WriteFileBytes(path, original);

    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    WindowID window = OpenThroughPanel(untitled, path.string(), "Greeting\\.applescript");
    ASSERT_NE(window, 0u) << "the script did not open (the program runs: " << program.process().Running() << ")";

    // A line typed at the end, saved with its key equivalent.
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+End"));
    ASSERT_TRUE(user.Type("-- checked"));
    const std::string edited = original + "-- checked";
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get modified of document \"Greeting.applescript\"", "true", &answer)) << answer;
    ASSERT_TRUE(user.Press("ctrl+s"));
    ASSERT_TRUE(WaitForAnswer("get modified of document \"Greeting.applescript\"", "false", &answer)) << answer;
    // Still the text script as typed, in UTF-8 (a byte order mark put before it aside).
    std::string saved = testsupport::ReadFileBytes(path);
    if (saved.rfind("\xEF\xBB\xBF", 0) == 0)
        saved.erase(0, 3);
    EXPECT_EQ(saved, edited);

    // Closed and opened again through the panel: the same text.
    ASSERT_TRUE(user.Activate(window));
    ASSERT_TRUE(user.Press("ctrl+w"));
    ASSERT_TRUE(user.WaitUntilNoWindow("Greeting\\.applescript"));
    window = OpenThroughPanel(user.WaitForWindow("Untitled"), path.string(), "Greeting\\.applescript");
    ASSERT_NE(window, 0u);
    EXPECT_EQ(Ask("get text of document \"Greeting.applescript\""), edited);
}

}  // namespace

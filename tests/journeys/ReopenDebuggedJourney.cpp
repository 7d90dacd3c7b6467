// A script debugged and saved with debugging on, closed and opened again through File ▸ Open…:
// its breakpoint stops the next run, and the stack, variables and watch panes come back with
// their height and show the values at that pause; the same file runs in osascript-host.
#include "DesktopJourney.h"
#include "ResultDrawer.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::ResultDrawer;
using journey::WindowID;

const char* const kSavedScript = "on twice(n)\n"
                                 "\tset doubled to n * 2\n"
                                 "\treturn doubled\n"
                                 "end twice\n"
                                 "set x to 5\n"
                                 "set y to twice(x)\n"
                                 "set z to y + 1\n"
                                 "return z\n";

class ReopenDebugged : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // Opens the script through the panel; its window as the screen reader knows it.
    Accessible Open(const std::string& path)
    {
        const WindowID windowID = OpenThroughPanel(user.WaitForWindow("Untitled"), path, "Doubling\\.scpt");
        EXPECT_NE(windowID, 0u);
        if (!windowID || !user.Activate(windowID))
            return {};
        Accessible window;
        Eventually([&] { return (window = reader.Window("Doubling.scpt")).valid(); });
        return window;
    }

    // The changes made, saved with the key equivalent; the window closed with its own.
    void SaveAndClose()
    {
        std::string answer;
        ASSERT_TRUE(WaitForAnswer("get modified of document \"Doubling.scpt\"", "true", &answer)) << answer;
        ASSERT_TRUE(user.Press("ctrl+s"));
        ASSERT_TRUE(WaitForAnswer("get modified of document \"Doubling.scpt\"", "false", &answer)) << answer;
        ASSERT_TRUE(user.Press("ctrl+w"));
        ASSERT_TRUE(user.WaitUntilNoWindow("Doubling\\.scpt"));
    }

    // Run from the toolbar: it stops at the breakpoint, where each pane of the drawer is tall
    // enough for its heading and a row and shows what the script holds at that point.
    void RunToTheBreakpoint(const Accessible& window, const QStringList& variables, const QStringList& watches)
    {
        ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Run")));
        ASSERT_TRUE(ToolbarButton(window, "Resume").valid()) << "the run did not stop";
        const QString status = reader.Name(reader.Find(window, [&](const Accessible& e) {
            return reader.Role(e) == "label" && reader.Name(e).contains("Total ");
        }));
        EXPECT_TRUE(status.startsWith("Paused at breakpoint.")) << status.toStdString();
        const ResultDrawer drawer(reader, window);
        ASSERT_TRUE(drawer.shown()) << "the stack, variables and watch panes are not shown";
        QStringList frames, shownVariables, shownWatches;
        EXPECT_TRUE(Eventually([&] {
            frames = drawer.Stack();
            shownVariables = drawer.Variables();
            shownWatches = drawer.Watches();
            return frames == QStringList{"run"} && shownVariables == variables && shownWatches == watches;
        })) << "stack: " << frames.join(", ").toStdString() << "; variables: " << shownVariables.join(", ").toStdString()
            << "; watches: " << shownWatches.join(", ").toStdString();
        for (const auto& [pane, place] : {std::pair{"stack", drawer.StackPlace()},
                                          {"variables", drawer.VariablesPlace()},
                                          {"watch", drawer.WatchesPlace()}})
            EXPECT_GE(place.height(), 40) << "the " << pane << " pane is " << place.height() << " pixels high";
    }

    // Resume from the toolbar: the run ends with its result.
    void ResumeToTheEnd(const Accessible& window)
    {
        ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Resume")));
        ASSERT_TRUE(ToolbarButton(window, "Run").valid()) << "the run did not end";
        QString result;
        EXPECT_TRUE(Eventually([&] { return (result = ResultDrawer(reader, window).Result()) == "11"; }))
            << result.toStdString();
    }
};

TEST_F(ReopenDebugged, TheBreakpointAndThePanesComeBackAndTheFileRunsElsewhere)
{
    StartProgram();
    const auto folder = Folder("scripts");
    const std::string compiled = CompiledScript(folder, "Doubling", kSavedScript);
    ASSERT_FALSE(compiled.empty());

    // Debugging turned on and a breakpoint clicked in the gutter, the drawer never shown;
    // saved and closed.
    Accessible window = Open(compiled);
    ASSERT_TRUE(window.valid());
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Script", "Debugging"));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get debugging enabled of document 1", "true", &answer)) << answer;
    ASSERT_NO_FATAL_FAILURE(ClickGutter(window, "set y to twice(x)"));
    ASSERT_NO_FATAL_FAILURE(SaveAndClose());

    // Opened again: the run stops at the breakpoint and the panes show the pause. A watch
    // expression typed into its pane shows its value there.
    window = Open(compiled);
    ASSERT_TRUE(window.valid());
    ASSERT_NO_FATAL_FAILURE(RunToTheBreakpoint(window, {"me = «script»", "parent = AppleScript", "AppleScript = AppleScript", "x = 5"}, {}));
    ASSERT_NO_FATAL_FAILURE(Click(ResultDrawer(reader, window).NewWatchButton()));
    ASSERT_TRUE(user.Type("x * 3"));
    ASSERT_TRUE(user.Press("Return"));
    QStringList watches;
    EXPECT_TRUE(Eventually([&] { return (watches = ResultDrawer(reader, window).Watches()) == QStringList{"x * 3 = 15"}; }))
        << watches.join(", ").toStdString();
    ASSERT_NO_FATAL_FAILURE(ResumeToTheEnd(window));
    ASSERT_NO_FATAL_FAILURE(SaveAndClose());

    // Opened once more: the breakpoint, the panes and the watch expression are back (and the
    // values the last run left in the script's globals, saved with it).
    window = Open(compiled);
    ASSERT_TRUE(window.valid());
    ASSERT_NO_FATAL_FAILURE(RunToTheBreakpoint(window, {"me = «script»", "parent = AppleScript", "AppleScript = AppleScript", "x = 5", "y = 10", "z = 11"}, {"x * 3 = 15"}));
    ASSERT_NO_FATAL_FAILURE(ResumeToTheEnd(window));

    // The saved file runs in the command-line host, which knows nothing of debugging.
    QProcess host;
    host.start(QStringLiteral(OSASCRIPT_HOST), {QString::fromStdString(compiled)});
    ASSERT_TRUE(host.waitForFinished(60000));
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    EXPECT_EQ(host.readAllStandardOutput().trimmed().toStdString(), "11");
}

}  // namespace

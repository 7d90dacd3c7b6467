// A compiled script opened through File ▸ Open…, debugged as a user debugs it: a click in the
// gutter while debugging is off, which sets nothing, debugging turned on from the Script menu,
// a breakpoint set by a click in the gutter, the run stopped at the breakpoint, stepped over,
// into and out of a handler from the toolbar, the stack and variables panes read at each stop,
// resumed to its result.
#include "DesktopJourney.h"
#include "ResultDrawer.h"

#include <gtest/gtest.h>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::ResultDrawer;
using journey::WindowID;

const char* const kScript = "on twice(n)\n"
                            "\tset doubled to n * 2\n"
                            "\treturn doubled\n"
                            "end twice\n"
                            "set x to 5\n"
                            "set y to twice(x)\n"
                            "set z to y + 1\n"
                            "return z\n";

class DebugScript : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }
};

TEST_F(DebugScript, StopsAtTheBreakpointStepsThroughTheHandlerAndEndsWithTheResult)
{
    StartProgram();
    // A compiled script, as another program saved it.
    const auto folder = Folder("scripts");
    const std::string compiled = CompiledScript(folder, "Doubling", kScript);
    ASSERT_FALSE(compiled.empty());
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    const WindowID windowID = OpenThroughPanel(untitled, compiled, "Doubling\\.scpt");
    ASSERT_NE(windowID, 0u);
    ASSERT_TRUE(user.Activate(windowID));

    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Doubling.scpt")).valid(); }));

    // While debugging is off the gutter has no breakpoint column: a click beside the line
    // sets nothing and leaves debugging off.
    std::string answer;
    ASSERT_NO_FATAL_FAILURE(ClickGutter(window, "set y to twice(x)", 7));
    EXPECT_EQ(Ask("get debugging enabled of document 1"), "false");
    // Debugging on: the column is there, still without a breakpoint; a click in it sets one.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Script", "Debugging"));
    EXPECT_TRUE(WaitForAnswer("get debugging enabled of document 1", "true", &answer)) << answer;
    EXPECT_EQ(Ask("get breakpoint of paragraph 6 of text of document 1"), "no");
    ASSERT_NO_FATAL_FAILURE(ClickGutter(window, "set y to twice(x)"));
    EXPECT_TRUE(WaitForAnswer("get breakpoint of paragraph 6 of text of document 1", "yes", &answer)) << answer;
    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Run")));

    // Stopped before the breakpoint's line: the toolbar offers Resume, the status line says
    // why, the stack shows the script's run and the variables what it has set so far.
    const ResultDrawer drawer(reader, window);
    ASSERT_TRUE(drawer.shown()) << "the stack and variables panes are not shown";
    auto status = [&] {
        return reader.Name(reader.Find(window, [&](const Accessible& e) {
            return reader.Role(e) == "label" && reader.Name(e).contains("Total ");
        }));
    };
    auto pauseShows = [&](const QStringList& frames, const QStringList& variables) {
        QStringList shownFrames, shownVariables;
        const bool same = Eventually([&] {
            shownFrames = drawer.Stack();
            shownVariables = drawer.Variables();
            return shownFrames == frames && shownVariables == variables;
        });
        EXPECT_TRUE(same) << "stack: " << shownFrames.join(", ").toStdString()
                          << "; variables: " << shownVariables.join(", ").toStdString();
    };
    ASSERT_TRUE(ToolbarButton(window, "Resume").valid());
    EXPECT_TRUE(status().startsWith("Paused at breakpoint.")) << status().toStdString();
    pauseShows({"run"}, {"me = «script»", "x = 5"});

    // Step Into: inside the handler, before its first line.
    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Step Into")));
    pauseShows({"run", "twice"}, {"me = «script»", "n = 5"});
    // Step Over: the handler's first line done.
    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Step Over")));
    pauseShows({"run", "twice"}, {"me = «script»", "doubled = 10", "n = 5"});
    // Step Out: back in the script, the handler's answer set.
    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Step Out")));
    pauseShows({"run"}, {"me = «script»", "x = 5", "y = 10"});

    // Resume: the run ends with its result.
    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Resume")));
    ASSERT_TRUE(ToolbarButton(window, "Run").valid()) << "the run did not end";
    EXPECT_TRUE(WaitForAnswer("get last result of document 1", "11", &answer)) << answer;
    QString result;
    EXPECT_TRUE(Eventually([&] { return (result = drawer.Result()) == "11"; })) << result.toStdString();
}

}  // namespace

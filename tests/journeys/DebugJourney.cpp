// A compiled script opened through File ▸ Open…, debugged as a user debugs it: a click in the
// gutter while debugging is off, which sets nothing, debugging turned on from the Script menu,
// a breakpoint set by a click in the gutter, the run stopped at the breakpoint, stepped over,
// into and out of a handler from the toolbar, the stack and variables panes read at each stop,
// resumed to its result.
#include "DesktopJourney.h"

#include "support/Polling.h"
#include "support/ScratchFolder.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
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

    // The toolbar button the user knows by its label (the text under its icon, or its own
    // title), once it is shown.
    Accessible ToolbarButton(const Accessible& window, const QString& label)
    {
        const Accessible toolbar = reader.Find(window, [&](const Accessible& e) { return reader.Role(e) == "tool bar"; });
        Accessible button;
        testsupport::PollUntil([&] {
            button = reader.Find(toolbar, [&](const Accessible& e) {
                const QString role = reader.Role(e);
                if (role == "push button")
                    return reader.Name(e) == label;
                if (role != "filler")
                    return false;
                for (const Accessible& child : reader.Children(e))
                    if (reader.Role(child) == "label" && reader.Name(child) == label)
                        return true;
                return false;
            });
            return button.valid();
        }, 60);
        if (button.valid() && reader.Role(button) == "filler") {
            // The item's icon button, above its label.
            for (const Accessible& child : reader.Children(button)) {
                const QString role = reader.Role(child);
                if ((role == "button menu" || role == "push button") && !reader.Extents(child).isEmpty())
                    return child;
            }
            return {};
        }
        return button;
    }

    // The frames the stack pane lists, outermost first.
    QStringList Stack(const Accessible& drawer)
    {
        const Accessible list = reader.Find(drawer, [&](const Accessible& e) { return reader.Role(e) == "list"; });
        return reader.ChildNames(list);
    }

    // The variables pane's rows as "name = value": the outline beside the stack pane.
    QStringList Variables(const Accessible& drawer)
    {
        QStringList rows;
        const Accessible split = reader.Find(drawer, [&](const Accessible& e) { return reader.Role(e) == "splitter"; });
        for (const Accessible& pane : reader.Children(split)) {
            if (reader.Role(pane) != "tree")
                continue;
            QStringList cells;
            for (const Accessible& cell : reader.Children(pane))
                if (reader.Role(cell) == "tree item")
                    cells.append(reader.Name(cell));
            for (qsizetype i = 0; i + 1 < cells.size(); i += 2)
                rows.append(cells[i] + " = " + cells[i + 1]);
        }
        return rows;
    }
};

TEST_F(DebugScript, StopsAtTheBreakpointStepsThroughTheHandlerAndEndsWithTheResult)
{
    StartProgram();
    // A compiled script, as another program saved it.
    const auto folder = Folder("scripts");
    const std::string text = (folder / "Doubling.applescript").string();
    const std::string compiled = (folder / "Doubling.scpt").string();
    testsupport::WriteFileBytes(text, kScript);
    ASSERT_EQ(QProcess::execute(QStringLiteral(OSASCRIPT_HOST),
                                {QStringLiteral("-o"), QString::fromStdString(compiled), QString::fromStdString(text)}),
              0);
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_TRUE(user.Press("ctrl+o"));
    const WindowID panel = user.WaitForWindow("Open");
    ASSERT_NE(panel, 0u) << "no Open panel";
    ASSERT_TRUE(user.Activate(panel));
    ASSERT_TRUE(user.Type(compiled));
    ASSERT_TRUE(user.Press("Return"));
    const WindowID windowID = user.WaitForWindow("Doubling\\.scpt");
    ASSERT_NE(windowID, 0u);
    ASSERT_TRUE(user.Activate(windowID));

    Accessible window;
    ASSERT_TRUE(testsupport::PollUntil([&] { return (window = reader.Window("Doubling.scpt")).valid(); }, 60));

    // The script's text as the editor shows it.
    const Accessible editor = reader.Find(window, [&](const Accessible& e) {
        return reader.Role(e) == "text" && reader.Text(e).contains("on twice(n)");
    });
    ASSERT_TRUE(editor.valid());
    const QString shown = reader.Text(editor);

    // A click in the gutter beside a line, `inset` points left of the text. The editor's lines
    // are all as high as its first character.
    auto clickGutter = [&](const QString& line, int inset) {
        const int offset = int(shown.indexOf(line));
        ASSERT_GE(offset, 0) << line.toStdString();
        const int index = int(shown.left(offset).count(QLatin1Char('\n')));
        const QRect first = reader.CharacterExtents(editor, 0);
        ASSERT_FALSE(first.isEmpty());
        ASSERT_TRUE(user.ClickAt(reader.Extents(editor).left() - inset, first.top() + index * first.height() + 4));
    };
    // While debugging is off the gutter has no breakpoint column: a click beside the line
    // sets nothing and leaves debugging off.
    std::string answer;
    ASSERT_NO_FATAL_FAILURE(clickGutter("set y to twice(x)", 7));
    EXPECT_EQ(Ask("get debugging enabled of document 1"), "false");
    // Debugging on: the column is there, still without a breakpoint; a click in it sets one.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Script", "Debugging"));
    EXPECT_TRUE(WaitForAnswer("get debugging enabled of document 1", "true", &answer)) << answer;
    EXPECT_EQ(Ask("get breakpoint of paragraph 6 of text of document 1"), "no");
    ASSERT_NO_FATAL_FAILURE(clickGutter("set y to twice(x)", 15));
    EXPECT_TRUE(WaitForAnswer("get breakpoint of paragraph 6 of text of document 1", "yes", &answer)) << answer;
    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Run")));

    // Stopped before the breakpoint's line: the toolbar offers Resume, the status line says
    // why, the stack shows the script's run and the variables what it has set so far.
    const Accessible drawer = reader.Find(window, "frame", "Result");
    ASSERT_TRUE(drawer.valid()) << "the stack and variables panes are not shown";
    auto status = [&] {
        return reader.Name(reader.Find(window, [&](const Accessible& e) {
            return reader.Role(e) == "label" && reader.Name(e).contains("Total ");
        }));
    };
    auto pauseShows = [&](const QStringList& frames, const QStringList& variables) {
        QStringList shownFrames, shownVariables;
        const bool same = testsupport::PollUntil([&] {
            shownFrames = Stack(drawer);
            shownVariables = Variables(drawer);
            return shownFrames == frames && shownVariables == variables;
        }, 60);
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
    EXPECT_TRUE(testsupport::PollUntil([&] {
        const Accessible pane = reader.Find(drawer, [&](const Accessible& e) {
            return reader.Role(e) == "text" && !reader.Text(e).isEmpty();
        });
        result = reader.Text(pane);
        return result == "11";
    }, 60)) << result.toStdString();
}

}  // namespace

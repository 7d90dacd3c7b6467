// A compiled script opened through File ▸ Open…, debugged as a user debugs it: a click in the
// gutter while debugging is off, which sets nothing, debugging turned on from the Script menu,
// a breakpoint set by a click in the gutter, the run stopped at the breakpoint, stepped over,
// into and out of a handler from the toolbar, the stack and variables panes read at each stop,
// resumed to its result. A script that fails while the user works in another program, with
// "Bring Traceleaf to the front" off; a failed run's error sheet with a save question another
// program asks for meanwhile.
#include "DesktopJourney.h"
#include "ResultDrawer.h"

#include <QProcess>
#include <QProcessEnvironment>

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
    // why, the stack shows the script's run and the variables what it has set so far, below
    // the script's context: me, its parent and the AppleScript object.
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
    pauseShows({"run"}, {"me = «script»", "parent = AppleScript", "AppleScript = AppleScript", "x = 5"});

    // Step Into: inside the handler, before its first line.
    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Step Into")));
    pauseShows({"run", "twice"}, {"me = «script»", "parent = AppleScript", "AppleScript = AppleScript", "n = 5"});
    // Step Over: the handler's first line done.
    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Step Over")));
    pauseShows({"run", "twice"}, {"me = «script»", "parent = AppleScript", "AppleScript = AppleScript", "doubled = 10", "n = 5"});
    // Step Out: back in the script, the handler's answer set.
    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Step Out")));
    pauseShows({"run"}, {"me = «script»", "parent = AppleScript", "AppleScript = AppleScript", "x = 5", "y = 10"});

    // Resume: the run ends with its result.
    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Resume")));
    ASSERT_TRUE(ToolbarButton(window, "Run").valid()) << "the run did not end";
    EXPECT_TRUE(WaitForAnswer("get last result of document 1", "11", &answer)) << answer;
    QString result;
    EXPECT_TRUE(Eventually([&] { return (result = drawer.Result()) == "11"; })) << result.toStdString();
}

// What the window manager says of the display: `xprop` with these arguments; its output.
QString WindowProperty(const journey::VirtualDisplay& display, const QStringList& arguments)
{
    QProcess xprop;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.Name()));
    xprop.setProcessEnvironment(environment);
    xprop.start(QStringLiteral("xprop"), arguments);
    return xprop.waitForFinished(30000) ? QString::fromLocal8Bit(xprop.readAllStandardOutput()) : QString();
}

// Another program on the journey's display, in front with the keyboard: an `xmessage` window
// titled "Elsewhere", ended with the object.
class OtherProgram {
public:
    OtherProgram(const journey::VirtualDisplay& display, journey::DesktopUser& user)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.Name()));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), QStringLiteral("Elsewhere"),
                                                      QStringLiteral("Another program")});
        m_window = user.WaitForWindow("Elsewhere");
        if (m_window != 0 && !user.Activate(m_window))
            m_window = 0;
    }
    ~OtherProgram()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
    WindowID window() const { return m_window; }

private:
    QProcess m_process;
    WindowID m_window = 0;
};

// A run asked for by another program while the user works in a third: with "Bring Traceleaf to
// the front" on script end on (as it comes), the script's window comes forward with the
// keyboard when the run ends; with the one for pauses off, a pause (at a breakpoint as the run
// starts, or asked for while it runs) leaves the other program in front, above the script's
// window.
TEST_F(DebugScript, TheSettingsForAnEndAndAPauseDecideWhetherTheWindowComesForward)
{
    SetProgramSetting("PrefActivateOnScriptPause", false);
    StartProgram();
    const WindowID script = user.WaitForWindow("Untitled");
    ASSERT_NE(script, 0u);
    Ask("set text of document 1 to \"return 7\"");

    {
        const OtherProgram other(display, user);
        ASSERT_NE(other.window(), 0u);
        Ask("execute document 1");
        EXPECT_TRUE(Eventually([&] { return user.ActiveWindow() == script; }))
            << "the script's window did not come forward at the end of the run";
    }

    // A stop at a breakpoint as soon as the run starts, a moment after the user went to the
    // other program, leaves it in front as well.
    std::string answer;
    Ask("set text of document 1 to \"set x to 1\" & linefeed & \"return x\"\n"
        "set debugging enabled of document 1 to true\n"
        "set breakpoint of paragraph 1 of text of document 1 to yes");
    {
        const OtherProgram other(display, user);
        ASSERT_NE(other.window(), 0u);
        Ask("execute document 1");
        EXPECT_TRUE(WaitForAnswer("debugger state of document 1 is paused", "true", &answer)) << answer;
        EXPECT_EQ(user.ActiveWindow(), other.window());
        EXPECT_TRUE(user.IsAbove(other.window(), script)) << user.StackingOrder();
        Ask("halt document 1");
        EXPECT_TRUE(WaitForAnswer("debugger state of document 1 is stopped", "true", &answer)) << answer;
    }

    Ask("set breakpoint of paragraph 1 of text of document 1 to no\n"
        "set text of document 1 to \"repeat\" & linefeed & \"end repeat\"");
    const OtherProgram other(display, user);
    ASSERT_NE(other.window(), 0u);
    Ask("execute document 1\ndelay 0.5\npause document 1");
    EXPECT_TRUE(WaitForAnswer("debugger state of document 1 is paused", "true", &answer)) << answer;
    EXPECT_EQ(user.ActiveWindow(), other.window());
    EXPECT_TRUE(user.IsAbove(other.window(), script)) << user.StackingOrder();
    Ask("halt document 1");
}

// With "Bring Traceleaf to the front" off, a script that fails while the user works in another
// program leaves that program in front with the keyboard: the script's window is not raised
// and its error sheet takes no keys; the window asks for attention instead.
TEST_F(DebugScript, AnErrorWhileTheUserIsElsewhereStaysBehindWhenBringingToTheFrontIsOff)
{
    SetProgramSetting("PrefActivateOnScriptError", false);
    StartProgram();
    const WindowID script = user.WaitForWindow("Untitled");
    ASSERT_NE(script, 0u);
    Ask("set text of document 1 to \"error \" & quote & \"boom\" & quote & \" number 42\"");

    // Another program, in front with the keyboard.
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.Name()));
    other.setProcessEnvironment(environment);
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), QStringLiteral("Elsewhere"),
                                             QStringLiteral("Another program")});
    const WindowID elsewhere = user.WaitForWindow("Elsewhere");
    ASSERT_NE(elsewhere, 0u);
    ASSERT_TRUE(user.Activate(elsewhere));

    // The script runs, asked for by another program, and fails.
    Ask("try\nexecute document 1\nend try");
    EXPECT_TRUE(Eventually([&] {
        return WindowProperty(display, {QStringLiteral("-id"), QString::number(script), QStringLiteral("_NET_WM_STATE")})
            .contains(QStringLiteral("_NET_WM_STATE_DEMANDS_ATTENTION"));
    })) << "the script's window does not ask for attention";
    EXPECT_EQ(user.ActiveWindow(), elsewhere);
    // Bottom to top: the other program's window stays above the script's.
    EXPECT_TRUE(user.IsAbove(elsewhere, script)) << user.StackingOrder();

    // The user comes to the script's window: the error sheet is there, with the keyboard.
    const size_t shownBefore = user.WindowsTitled(".*").size();
    ASSERT_TRUE(user.Xdotool({"windowactivate", std::to_string(script)}).has_value());
    EXPECT_TRUE(Eventually([&] {
        const WindowID active = user.ActiveWindow();
        return user.WindowsTitled(".*").size() > shownBefore && active != script && active != elsewhere;
    })) << "no error sheet came";

    other.kill();
    other.waitForFinished(30000);
}

// A save question another program asks for while a failed run's error sheet is up waits for
// the user to dismiss that sheet, which keeps the keys meanwhile; then the question comes up in
// front, and its answer closes the script.
TEST_F(DebugScript, ASaveQuestionAskedWhileTheErrorSheetIsUpComesAfterIt)
{
    StartProgram();
    const WindowID script = user.WaitForWindow("Untitled");
    ASSERT_NE(script, 0u);
    ASSERT_TRUE(user.Activate(script));
    ASSERT_TRUE(user.Type("error \"boom\" number 42"));
    ASSERT_TRUE(user.Press("ctrl+r"));
    WindowID errorSheet = 0;
    ASSERT_TRUE(Eventually([&] {
        errorSheet = user.ActiveWindow();
        return errorSheet != 0 && errorSheet != script;
    })) << "no error sheet came";

    // Another program closes the script, asking the user about its changes, and does not wait.
    Ask("ignoring application responses\nclose document 1 saving ask\nend ignoring");
    EXPECT_EQ(Ask("count documents"), "1");
    EXPECT_FALSE(AlertShown()) << "the save question came up over the error sheet";
    EXPECT_EQ(user.ActiveWindow(), errorSheet);

    // Return is the error sheet's OK; the question follows, in front with the keys.
    ASSERT_TRUE(user.Press("Return"));
    AlertText text;
    const Accessible alert = WaitForAlert(&text);
    ASSERT_TRUE(alert.valid()) << "the save question did not come after the error sheet";
    EXPECT_NE(text.message.indexOf("Untitled"), -1) << text.message.toStdString();
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(alert, "push button", "Don't Save")));
    EXPECT_TRUE(user.WaitUntilNoWindow("Untitled"));
}

}  // namespace

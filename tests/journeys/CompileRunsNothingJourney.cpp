// A script that comes in an applescript: link and whose property's initial value runs a shell
// command: compiled with the window's Compile button, it runs nothing; the first run from the
// Run button runs the command once, and a second run keeps the value of the first.
#include "DesktopJourney.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class CompileRunsNothing : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }
};

// The lines the script's shell command has appended: one a run of it.
int Marks(const std::filesystem::path& file)
{
    std::ifstream in(file);
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

TEST_F(CompileRunsNothing, ALinkedScriptCompilesWithoutRunningItsPropertysCommand)
{
    StartProgram();
    const std::filesystem::path marks = Folder("marks") / "marks";
    const std::string source = "property q : (do shell script \"echo ran >> '" + marks.string() + "'; echo made\")\nproperty n : 0\nset n to n + 1\n{q, n}";
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
    EXPECT_EQ(LaunchAgain({"applescript://com.qvx.traceleaf?action=new&script="
                           + QUrl::toPercentEncoding(QString::fromStdString(source)).toStdString()}),
        0);
    const WindowID windowID = user.WaitForWindow("Untitled 2\\*");
    ASSERT_NE(windowID, 0u);
    ASSERT_TRUE(user.Activate(windowID));
    // The window's name is its title, with the mark of a changed script.
    Accessible window;
    QStringList names;
    ASSERT_TRUE(Eventually([&] {
        names.clear();
        for (const Accessible& shown : reader.Windows()) {
            names << reader.Name(shown);
            if (reader.Name(shown).startsWith(QStringLiteral("Untitled 2")))
                window = shown;
        }
        return window.valid();
    })) << names.join(QStringLiteral(", ")).toStdString();

    std::string answer;
    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Compile")));
    EXPECT_TRUE(WaitForAnswer("get compiled of document \"Untitled 2\"", "true", &answer)) << answer;
    EXPECT_EQ(Marks(marks), 0) << "compiling ran the shell command";

    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Run")));
    EXPECT_TRUE(WaitForAnswer("get last result of document \"Untitled 2\"", "made, 1", &answer)) << answer;
    EXPECT_EQ(Marks(marks), 1);

    // The second run finds the value the first made.
    ASSERT_TRUE(user.Press("ctrl+r"));
    EXPECT_TRUE(WaitForAnswer("get last result of document \"Untitled 2\"", "made, 2", &answer)) << answer;
    EXPECT_EQ(Marks(marks), 1) << "the second run made the value again";
}

}  // namespace

// A real crash and the next start's question about its report, on a desktop with a window
// manager: the window manager's close answers nothing and keeps the report for the next start;
// only the user's own answer removes it.
#include "DesktopJourney.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

namespace {

using journey::DesktopJourney;
using journey::WindowID;

const char* const kQuestion = "Problem Report for Traceleaf";

// The reports the program's crash handler left, in the folder the program keeps them in.
std::vector<std::filesystem::path> CrashReports()
{
    const std::filesystem::path folder = std::filesystem::path(std::getenv("XDG_STATE_HOME")) / "Traceleaf" / "CrashReports";
    std::vector<std::filesystem::path> reports;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind("crash-", 0) == 0)
            reports.push_back(entry.path());
    return reports;
}

using CrashReportQuestion = DesktopJourney;

TEST_F(CrashReportQuestion, TheWindowManagersCloseKeepsTheReportUntilTheUserAnswers)
{
    SetProgramSetting("SoftwareUpdateAsked", true);
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
    ASSERT_EQ(::kill(program.process().Pid(), SIGSEGV), 0);
    int status = 0;
    ASSERT_TRUE(program.process().WaitForEnd(30, &status));
    ASSERT_EQ(CrashReports().size(), 1u) << "the crash left no report";
    const std::filesystem::path report = CrashReports().front();

    StartProgram();
    const WindowID question = user.WaitForWindow(kQuestion);
    ASSERT_NE(question, 0u) << "the start after the crash asked nothing";
    EXPECT_TRUE(std::filesystem::exists(report));

    // The window manager's close ends the question without an answer: the report stays, and
    // the start goes on.
    ASSERT_TRUE(user.Activate(question));
    ASSERT_TRUE(user.Press("alt+F4"));
    ASSERT_TRUE(user.WaitUntilNoWindow(kQuestion)) << "the window manager's close left the question up";
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
    EXPECT_TRUE(std::filesystem::exists(report)) << "the question closed by the window manager removed the report";
    ASSERT_TRUE(program.Quit());

    // The next start asks again; Escape pressed at the question answers Don't Send.
    StartProgram();
    const WindowID again = user.WaitForWindow(kQuestion);
    ASSERT_NE(again, 0u) << "the kept report was not asked about again";
    ASSERT_TRUE(user.Activate(again));
    ASSERT_TRUE(user.Press("Escape"));
    ASSERT_TRUE(user.WaitUntilNoWindow(kQuestion)) << "Escape left the question up";
    EXPECT_TRUE(Eventually([&] { return !std::filesystem::exists(report); })) << "Don't Send kept the report";
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
}

}  // namespace

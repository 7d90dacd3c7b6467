// Everyday scripts in scripts/realworld, one test each: every file compiles with
// osascript-host --print-source, and every file not marked "-- compile-only" runs and, when
// its first line is "-- result: TEXT", prints TEXT as its result. The folder's
// "Script Libraries" is the user domain's script libraries folder for the runs, and the
// standard additions are installed as on a scripter's machine.

#include "ComponentFixture.h"
#include "HostProcess.h"

#include "support/ScratchFolder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace ComponentTests;
namespace fs = std::filesystem;

namespace {

const fs::path kScriptsFolder = REALWORLD_SCRIPTS;

std::vector<fs::path> RealWorldScripts()
{
    std::vector<fs::path> scripts;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(kScriptsFolder, error))
        if (entry.is_regular_file() && entry.path().extension() == ".applescript")
            scripts.push_back(entry.path());
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

// What the leading comment lines ask of a script.
struct Expectation {
    std::optional<std::string> result;
    bool compileOnly = false;
};

Expectation ExpectationOf(const std::string& text)
{
    Expectation expectation;
    std::size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    for (bool first = true; at < text.size(); first = false) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind("--", 0) != 0)
            break;
        if (first && line.rfind("-- result: ", 0) == 0)
            expectation.result = line.substr(11);
        else if (line == "-- compile-only")
            expectation.compileOnly = true;
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return expectation;
}

class RealWorldScript : public ::testing::TestWithParam<fs::path> {
protected:
    static void SetUpTestSuite()
    {
        InstallComponentBundle();
        // The standard additions, as a scripter's machine has them.
        const fs::path additions = testsupport::ScratchRoot() / "platform-root/System/Library/ScriptingAdditions";
        fs::create_directories(additions);
        fs::copy(STANDARD_ADDITIONS_BUNDLE, additions / "StandardAdditions.osax",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // The sample application, for scripts that talk to an application.
        const fs::path applications = testsupport::ScratchRoot() / "platform-root/Applications";
        fs::create_directories(applications);
        fs::remove_all(applications / "TextPad.app");
        fs::copy(TEXTPAD_BUNDLE, applications / "TextPad.app", fs::copy_options::recursive);
        // The user domain's library folder is the XDG data folder of the scratch tree.
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        ASSERT_NE(dataHome, nullptr);
        const fs::path libraries = fs::path(dataHome) / "Script Libraries";
        fs::remove_all(libraries);
        fs::create_directories(libraries.parent_path());
        if (fs::is_directory(kScriptsFolder / "Script Libraries"))
            fs::copy(kScriptsFolder / "Script Libraries", libraries, fs::copy_options::recursive);
        else
            fs::create_directories(libraries);
    }
};

std::string TestNameOf(const ::testing::TestParamInfo<fs::path>& info)
{
    std::string name = info.param.stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

}  // namespace

TEST_P(RealWorldScript, CompilesAndRuns)
{
    const std::string path = GetParam().string();
    const Expectation expectation = ExpectationOf(testsupport::ReadFileBytes(GetParam()));

    HostRun run = RunHost({"--print-source", path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(run.out.empty());
    // The printed source compiles again, to the same source.
    const fs::path reprinted = testsupport::MakeScratchFolder("realworld-printed") / GetParam().filename();
    testsupport::WriteFileBytes(reprinted, run.out);
    HostRun again = RunHost({"--print-source", reprinted.string()});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, run.out);
    if (expectation.compileOnly)
        return;

    // The result in source form: text in quotes and lists in braces say exactly what came back;
    // the printed source gives the same.
    for (const fs::path& script : {GetParam(), reprinted}) {
        SCOPED_TRACE(script.string());
        run = RunHost({"-s", "s", script.string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        if (expectation.result) {
            std::string printed = run.out;
            if (!printed.empty() && printed.back() == '\n')
                printed.pop_back();
            EXPECT_EQ(printed, *expectation.result);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, RealWorldScript, ::testing::ValuesIn(RealWorldScripts()), TestNameOf);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealWorldScript);

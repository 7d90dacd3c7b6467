// Starting the program where no debugging component can be found: neither an installed copy
// nor the copy inside its own bundle. The program says so in its alert and ends, as the
// alert's one button (Quit) promises, before it opens a window or serves an event.
#include "ProgramProcess.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A copy of the program's bundle whose resources lack the debugging component: its own
// executable (the program finds its bundle from where it runs), everything else linked.
fs::path BundleWithoutDebuggingComponent()
{
    const fs::path contents(TRACELEAF_APP_CONTENTS);
    const fs::path copy = testsupport::MakeScratchFolder("bundle") / "Traceleaf.app" / "Contents";
    fs::create_directories(copy / "MacOS");
    fs::create_directories(copy / "Resources");
    fs::copy_file(contents / "MacOS" / "Traceleaf", copy / "MacOS" / "Traceleaf");
    for (const auto& entry : fs::directory_iterator(contents)) {
        const fs::path name = entry.path().filename();
        if (name != "MacOS" && name != "Resources")
            fs::create_symlink(entry.path(), copy / name);
    }
    for (const auto& entry : fs::directory_iterator(contents / "Resources")) {
        const fs::path name = entry.path().filename();
        if (name != "Traceleaf 4.5.component")
            fs::create_symlink(entry.path(), copy / "Resources" / name);
    }
    return copy / "MacOS" / "Traceleaf";
}

TEST(MissingDebuggingComponent, TheProgramSaysSoAndEnds)
{
    programtest::ProgramProcess program;
    program.setProgram(BundleWithoutDebuggingComponent());
    // A user's data folder where no copy of the component was ever installed.
    program.setEnvironment("XDG_DATA_HOME", (testsupport::MakeScratchFolder("data")).string());
    std::string error;
    EXPECT_FALSE(program.Start(&error)) << "the program went on without its debugging component";
    EXPECT_EQ(error, "the program ended before it registered");
    const QStringList alerts = program.AlertLog();
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_TRUE(alerts.first().startsWith(QStringLiteral("Traceleaf 4.5.component Missing | Traceleaf requires")))
        << alerts.first().toStdString();
    EXPECT_EQ(alerts.size(), 1) << alerts.join(QLatin1Char('\n')).toStdString();
}

}  // namespace

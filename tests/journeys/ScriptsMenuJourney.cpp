// Text scripts chosen from the Scripts menu of the menu bar, as a user chooses them: one runs,
// one that fails shows its error, one the user cancelled says nothing, and one that does not
// compile shows the compiler's error and opens for editing. A script chosen with the right
// button opens for editing and one Shift-clicked is shown in the file manager, neither run.
// A FIFO or a huge file named like a script is refused at once with what is wrong with it. A
// menu opened while its folder was empty opens again once the folder has a script.
#include "DesktopJourney.h"

#include "Files/Folders.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using journey::Accessible;
using journey::DesktopJourney;

class ScriptsMenu : public DesktopJourney {
protected:
    // Chooses a Scripts menu item as a user of this desktop chooses it with a modifier: the
    // menu opened with a click on its title, the item clicked with `button` while `key` (if
    // any) is held.
    void ChooseScriptWith(const Accessible& window, const QString& item, const std::string& button, const std::string& key)
    {
        const Accessible entry = OpenMenuItem(window, "Scripts", {item});
        ASSERT_TRUE(entry.valid()) << item.toStdString();
        const QRect place = reader.Extents(entry);
        ASSERT_FALSE(place.isEmpty());
        std::vector<std::string> steps{"mousemove", "--sync", std::to_string(place.center().x()),
                                       std::to_string(place.center().y())};
        if (!key.empty())
            steps.insert(steps.end(), {"keydown", key});
        steps.insert(steps.end(), {"click", button});
        if (!key.empty())
            steps.insert(steps.end(), {"keyup", key});
        ASSERT_TRUE(user.Xdotool(steps).has_value());
    }
};

// A script that writes "ran" into the file at `path`.
std::string WriterScript(const fs::path& path)
{
    return "set f to open for access POSIX file \"" + path.string() + "\" with write permission\n"
           "write \"ran\" to f\n"
           "close access f\n";
}

TEST_F(ScriptsMenu, TextScriptsRunAndTheirFailuresAreShown)
{
    // The user's Scripts folder, holding only these scripts.
    const fs::path scripts =
        fs::path(Files::FolderPathForType(kUserDomain, kApplicationSupportFolderType)) / "Traceleaf" / "Scripts";
    std::error_code ignored;
    fs::remove_all(scripts, ignored);
    fs::create_directories(scripts);
    const fs::path out = Folder("ran");
    testsupport::WriteFileBytes(scripts / "Writes.applescript", WriterScript(out / "first.txt"));
    testsupport::WriteFileBytes(scripts / "Writes Again.applescript", WriterScript(out / "second.txt"));
    testsupport::WriteFileBytes(scripts / "Fails.applescript", "set x to 1\nerror \"boom\" number 42\n");
    testsupport::WriteFileBytes(scripts / "Cancels.applescript", "error number -128\n");
    testsupport::WriteFileBytes(scripts / "Broken.applescript", "set x to (\n");

    UseScreenReader();
    StartProgram();
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Untitled")).valid(); }));

    // A text script runs.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Scripts", "Writes"));
    ASSERT_TRUE(Eventually([&] { return fs::exists(out / "first.txt"); })) << "the text script did not run";
    EXPECT_EQ(testsupport::ReadFileBytes(out / "first.txt"), "ran");

    // Its error is shown; Cancel ends it.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Scripts", "Fails"));
    AlertText alert;
    Accessible shown = WaitForAlert(&alert);
    ASSERT_TRUE(shown.valid()) << "a failing script showed nothing";
    EXPECT_EQ(alert.message, "Script Error");
    EXPECT_EQ(alert.details, "boom");
    EXPECT_EQ(alert.buttons, (QStringList{"Edit Script", "Cancel"}));
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(shown, "push button", "Cancel")));
    ASSERT_TRUE(Eventually([&] { return !AlertShown(); }));

    // A cancelled script says nothing: the next script runs with no alert in between.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Scripts", "Cancels"));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Scripts", "Writes Again"));
    ASSERT_TRUE(Eventually([&] { return fs::exists(out / "second.txt") || AlertShown(); }));
    EXPECT_FALSE(AlertShown()) << "a cancelled script showed an alert";
    EXPECT_TRUE(fs::exists(out / "second.txt"));

    // A script that does not compile shows the compiler's error; Edit Script opens it.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Scripts", "Broken"));
    shown = WaitForAlert(&alert);
    ASSERT_TRUE(shown.valid()) << "a script that does not compile showed nothing";
    EXPECT_EQ(alert.message, "Script Error");
    EXPECT_FALSE(alert.details.isEmpty());
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(shown, "push button", "Edit Script")));
    EXPECT_NE(user.WaitForWindow("Broken\\.applescript"), 0u) << "Edit Script opened nothing";
}

TEST_F(ScriptsMenu, TheRightButtonOpensAScriptForEditingAndShiftShowsItsFile)
{
    const fs::path scripts =
        fs::path(Files::FolderPathForType(kUserDomain, kApplicationSupportFolderType)) / "Traceleaf" / "Scripts";
    std::error_code ignored;
    fs::remove_all(scripts, ignored);
    fs::create_directories(scripts);
    const fs::path out = Folder("ran");
    testsupport::WriteFileBytes(scripts / "Writes.applescript", WriterScript(out / "written.txt"));
    // A file manager that writes down what it was asked to show.
    const fs::path bin = Folder("opener");
    const fs::path asked = bin / "asked.txt";
    testsupport::WriteFileBytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + asked.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    program.process().setEnvironment("PATH", bin.string() + ":" + qEnvironmentVariable("PATH").toStdString());

    UseScreenReader();
    StartProgram();
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Untitled")).valid(); }));

    // Shift-click: the script's folder is shown, the script is not run.
    ASSERT_NO_FATAL_FAILURE(ChooseScriptWith(window, "Writes", "1", "shift"));
    ASSERT_TRUE(Eventually([&] { return fs::exists(asked); })) << "Shift-click showed nothing";
    const QUrl shown(QString::fromStdString(testsupport::ReadFileBytes(asked)).trimmed());
    EXPECT_EQ(fs::path(shown.toLocalFile().toStdString()).lexically_normal(), scripts.lexically_normal())
        << shown.toString().toStdString();

    // The right button: the script opens in a script window, not run.
    ASSERT_NO_FATAL_FAILURE(ChooseScriptWith(window, "Writes", "3", ""));
    EXPECT_NE(user.WaitForWindow("Writes\\.applescript"), 0u) << "the right button opened nothing";
    EXPECT_FALSE(fs::exists(out / "written.txt")) << "a script chosen to be shown or edited ran";
}

// An empty Scripts folder gives an empty menu. Opened then, it still opens and runs a script
// once one is put into the folder.
TEST_F(ScriptsMenu, AMenuOpenedWhileEmptyOpensOnceItHasAScript)
{
    const fs::path scripts =
        fs::path(Files::FolderPathForType(kUserDomain, kApplicationSupportFolderType)) / "Traceleaf" / "Scripts";
    std::error_code ignored;
    fs::remove_all(scripts, ignored);
    fs::create_directories(scripts);

    UseScreenReader();
    StartProgram();
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Untitled")).valid(); }));
    const Accessible title = OpenMenuItem(window, "Scripts", {});
    QPoint point;
    std::string failure;
    ASSERT_TRUE(ShownAt(title, &point, &failure)) << failure;
    ASSERT_TRUE(user.ClickAt(point.x(), point.y()));
    ASSERT_TRUE(user.Press("Escape"));

    const fs::path out = Folder("ran");
    testsupport::WriteFileBytes(scripts / "Writes.applescript", WriterScript(out / "written.txt"));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Scripts", "Writes"));
    EXPECT_TRUE(Eventually([&] { return fs::exists(out / "written.txt"); }))
        << "the menu did not open again, or its script did not run";
}

TEST_F(ScriptsMenu, AFifoOrAHugeFileNamedLikeAScriptIsRefusedAtOnce)
{
    const fs::path scripts =
        fs::path(Files::FolderPathForType(kUserDomain, kApplicationSupportFolderType)) / "Traceleaf" / "Scripts";
    std::error_code ignored;
    fs::remove_all(scripts, ignored);
    fs::create_directories(scripts);
    ASSERT_EQ(::mkfifo((scripts / "Waits.scpt").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((scripts / "Waits Too.applescript").c_str(), 0600), 0);
    // Eight gigabytes that take no room on the disk.
    testsupport::WriteFileBytes(scripts / "Huge.scpt", "");
    fs::resize_file(scripts / "Huge.scpt", std::uintmax_t(8) << 30);

    UseScreenReader();
    StartProgram();
    ASSERT_TRUE(program.process().LimitMemoryGrowth(std::uint64_t(1) << 30));
    const std::uint64_t peakBefore = program.process().PeakResidentBytes();
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Untitled")).valid(); }));

    const struct {
        const char* item;
        const char* why;
    } cases[] = {{"Waits", "not a file"}, {"Waits Too", "not a file"}, {"Huge", "larger than any file of its kind"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Scripts", c.item));
        AlertText alert;
        const Accessible shown = WaitForAlert(&alert);
        ASSERT_TRUE(shown.valid()) << "the program showed nothing";
        EXPECT_EQ(alert.message, "Script Error");
        EXPECT_TRUE(alert.details.contains(c.why)) << alert.details.toStdString();
        ASSERT_NO_FATAL_FAILURE(Click(reader.Find(shown, "push button", "OK")));
        ASSERT_TRUE(Eventually([&] { return !AlertShown(); }));
    }
    EXPECT_LT(program.process().PeakResidentBytes(), peakBefore + (std::uint64_t(256) << 20));
}

}  // namespace

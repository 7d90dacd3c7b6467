// A folder opened as a project from the menu bar: an item selected with the mouse in the
// project window and deleted with the Delete key, or with Backspace, asks the question the
// Delete command asks, and its answer deletes the file.
#include "DesktopJourney.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

// Drives the program as a user would: the fixture adds the screen reader to the desktop, and the
// test sends mouse and key input through `user`, finds elements through `reader`, and takes the
// file's absence from the disk as proof of the deletion.
class Project : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }
};

TEST_F(Project, DeleteAndBackspaceDeleteTheSelectedItem)
{
    const std::filesystem::path folder = Folder("project");
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // the program starts.
    for (const char* name : {"first.txt", "second.txt"})
        std::ofstream(folder / name) << "notes\n";

    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));
    Accessible script;
    ASSERT_TRUE(Eventually([&] { return (script = reader.Window("Untitled")).valid(); }));
    // A fatal assertion inside a helper only returns from that helper; this wrapper ends the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(script, "File", "Open Folder as Project…"));
    const WindowID panel = user.WaitForWindow("Open Folder as Project");
    ASSERT_NE(panel, 0u);
    ASSERT_TRUE(user.Activate(panel));
    ASSERT_TRUE(user.Type(folder.string()));
    ASSERT_TRUE(user.Press("Return"));
    const std::string title = folder.filename().string() + ".*";
    ASSERT_NE(WaitForWindowInFront(title), 0u) << "no project window";
    Accessible project;
    ASSERT_TRUE(Eventually([&] { return (project = reader.Window(QString::fromStdString(folder.filename().string()))).valid(); }));

    const struct {
        const char* key;
        const char* file;
    } cases[] = {{"Delete", "first.txt"}, {"BackSpace", "second.txt"}};
    // Both keys are tried in one project window, each on its own file, because the first round
    // deletes its file.
    for (const auto& c : cases) {
        Accessible item;
        ASSERT_TRUE(Eventually([&] { return (item = reader.Find(project, "tree item", c.file)).valid(); }))
            << "the project shows no " << c.file << ":\n" << reader.ShownElements(project).toStdString();
        ASSERT_NO_FATAL_FAILURE(Click(item));
        ASSERT_TRUE(user.Press(c.key));
        AlertText alert;
        // Return is pressed only once an alert is up; otherwise it would go to whatever has the
        // focus.
        ASSERT_TRUE(WaitForAlert(&alert).valid()) << c.key << " asked nothing";
        EXPECT_EQ(alert.message, "Delete Files & Folders") << c.key;
        ASSERT_TRUE(user.Press("Return"));
        // Polled, as the file may go some time after the key press; a failure here still lets the
        // next key be tried.
        EXPECT_TRUE(Eventually([&] { return !std::filesystem::exists(folder / c.file); }))
            << c.key << " left " << c.file << " on the disk";
    }
}

}  // namespace

// A script's folder-action and digital-hub handlers run from the Script menu's Run Handler
// submenu as a user runs them: the item chosen with the mouse, the panel that asks for the
// items (or the volume) answered with the keys, and the handler's result read from the
// script's window.
#include "DesktopJourney.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class FolderActions : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // Waits for the panel of a handler event (its title begins with `title`), types what to
    // choose into its name field and gives it with Return.
    void AnswerPanel(const std::string& title, const std::string& typed)
    {
        const WindowID panel = user.WaitForWindow(title + ".*");
        ASSERT_NE(panel, 0u) << "no panel " << title;
        ASSERT_TRUE(user.Activate(panel));
        ASSERT_TRUE(user.Type(typed));
        ASSERT_TRUE(user.Press("Return"));
        if (!user.WaitUntilNoWindow(title + ".*")) {
            Accessible shown;
            for (const Accessible& window : reader.Windows())
                if (reader.Name(window).startsWith(QString::fromStdString(title)))
                    shown = window;
            FAIL() << "the panel " << title << " stays open (active: \"" << user.Title(user.ActiveWindow())
                   << "\"); it shows:\n"
                   << reader.ShownElements(shown).toStdString();
        }
    }
};

TEST_F(FolderActions, TheRunHandlerMenuRunsTheFolderActionAndDiscHandlersWithWhatThePanelsChose)
{
    const std::filesystem::path folder = Folder("actions");
    const std::filesystem::path inbox = folder / "Inbox";
    const std::filesystem::path disc = folder / "Disc";
    std::filesystem::create_directories(inbox);
    std::filesystem::create_directories(disc);
    std::ofstream(inbox / "a.txt") << "a\n";
    std::ofstream(inbox / "b.txt") << "b\n";
    const std::filesystem::path script = folder / "actions.applescript";
    std::ofstream(script) << "on adding folder items to theFolder after receiving theItems\n"
                             "\treturn (POSIX path of theFolder) & \" got \" & (count of theItems)\n"
                             "end adding folder items to\n"
                             "on music CD appeared d\n"
                             "\treturn \"music in \" & (POSIX path of d)\n"
                             "end music CD appeared\n";

    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    const WindowID opened = OpenThroughPanel(untitled, script.string(), "actions.applescript.*");
    ASSERT_NE(opened, 0u) << "the script did not open";
    ASSERT_TRUE(user.Activate(opened));
    ASSERT_TRUE(user.Press("ctrl+k"));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get compiled of document \"actions.applescript\"", "true", &answer)) << answer;
    Accessible window;
    ASSERT_TRUE(Eventually([&] {
        for (const Accessible& shown : reader.Windows())
            if (reader.Name(shown).startsWith("actions.applescript") && !reader.Extents(shown).isEmpty())
                window = shown;
        return window.valid();
    }));

    // Two items of the folder, chosen together: the handler gets the folder and both.
    ASSERT_NO_FATAL_FAILURE(
        ChooseMenuItem(window, "Script", QStringList{"Run Handler", "Folder Actions", "Adding folder items to..."}));
    ASSERT_NO_FATAL_FAILURE(AnswerPanel("Choose the items", "\"" + (inbox / "a.txt").string() + "\" \""
                                                              + (inbox / "b.txt").string() + "\""));
    EXPECT_TRUE(WaitForAnswer("get last result of document \"actions.applescript\"", inbox.string() + "/ got 2", &answer))
        << answer;

    // A volume: its folder typed as a whole.
    ASSERT_NO_FATAL_FAILURE(
        ChooseMenuItem(window, "Script", QStringList{"Run Handler", "Digital Hub Actions", "Music CD appeared..."}));
    ASSERT_NO_FATAL_FAILURE(AnswerPanel("Choose the volume", disc.string()));
    EXPECT_TRUE(WaitForAnswer("get last result of document \"actions.applescript\"", "music in " + disc.string() + "/",
                              &answer))
        << answer;
}

}  // namespace

// A script's folder-action and digital-hub handlers run from the Script menu's Run Handler
// submenu as a user runs them: the item chosen with the mouse, the panel that asks for the
// items (or the volume) answered with the keys, and the handler's result read from the
// script's window; the event run is offered again by the toolbar's Run pop-up.
#include "DesktopJourney.h"

#include <gtest/gtest.h>

#include <algorithm>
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

    // The event just run is offered again by the toolbar's Run pop-up, with the Clear Menu
    // item, as by Script ▸ Run Handler: the pop-up's menu opens from the button's arrow.
    const Accessible run = ToolbarButton(window, "Run");
    ASSERT_TRUE(run.valid());
    QPoint middle;
    std::string failure;
    ASSERT_TRUE(ShownAt(run, &middle, &failure)) << failure;
    const QRect button = reader.Extents(run);
    ASSERT_TRUE(user.ClickAt(button.right() - 2, middle.y()));
    // The items of the button's menu that are on the screen.
    QStringList items;
    const auto shownItems = [&] {
        items.clear();
        for (const Accessible& popup : reader.Children(run))
            if (reader.Showing(popup))
                for (const Accessible& item : reader.Children(popup))
                    if (!reader.Extents(item).isEmpty())
                        items << reader.Name(item);
        return items;
    };
    const bool listed = Eventually([&] { return shownItems().contains("Clear Menu"); });
    EXPECT_TRUE(listed) << "the Run pop-up lists: " << items.join(", ").toStdString();
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const QString& item) { return item.startsWith("adding folder items to"); }))
        << "the Run pop-up lists: " << items.join(", ").toStdString();
    ASSERT_TRUE(user.Press("Escape"));
    ASSERT_TRUE(Eventually([&] { return shownItems().isEmpty(); })) << "Escape left the Run pop-up open";

    // A volume: its folder typed as a whole.
    ASSERT_NO_FATAL_FAILURE(
        ChooseMenuItem(window, "Script", QStringList{"Run Handler", "Digital Hub Actions", "Music CD appeared..."}));
    ASSERT_NO_FATAL_FAILURE(AnswerPanel("Choose the volume", disc.string()));
    EXPECT_TRUE(WaitForAnswer("get last result of document \"actions.applescript\"", "music in " + disc.string() + "/",
                              &answer))
        << answer;
}

}  // namespace

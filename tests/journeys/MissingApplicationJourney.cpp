// A known application moved away, as moving it to the Trash does: a copy of TextPad whose
// dictionary was opened with File ▸ Open Dictionary… and closed. Whether the Applications
// palette was open before the bundle went or opened after, its row says the application is
// missing, Forget Application from the row's menu drops it, and the next dictionary opened
// comes up with the program still running. A known application moved from one application
// folder to another, while the program runs or while it does not, keeps its row, and its
// dictionary opens from the row.
#include "DesktopJourney.h"

#include "../dictionary/TextPadProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

enum class PaletteOpened { BeforeTheMove, AfterTheMove };

class KnownApplicationJourney : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // File ▸ Open Dictionary… by its key from `from`, the bundle typed into the panel; its
    // dictionary window once it is shown.
    WindowID OpenDictionary(WindowID from, const std::filesystem::path& bundle, const std::string& title)
    {
        ChooseInOpenPanel(from, bundle.string(), "ctrl+shift+o", "Open Dictionary");
        return user.WaitForWindow(title);
    }

    // Window ▸ Show Palettes from `window`, and the Applications palette's list opened under
    // its header; the inspector.
    Accessible ShowApplicationsPalette(const Accessible& window)
    {
        ChooseMenuItem(window, "Window", "Show Palettes");
        Accessible inspector;
        EXPECT_TRUE(Eventually([&] { return (inspector = reader.Window("Inspector")).valid(); }));
        if (!inspector.valid())
            return {};
        Accessible additions;
        Accessible header;
        EXPECT_TRUE(Eventually([&] {
            additions = reader.Find(inspector, "tree item", "Scripting Additions");
            header = reader.Find(inspector, "check box", "Applications");
            return (additions.valid() && !reader.Extents(additions).isEmpty()) || header.valid();
        })) << "no Applications palette";
        if (!additions.valid() || reader.Extents(additions).isEmpty())
            Click(header);
        return inspector;
    }

    // The palette's row whose name begins with `name`, once it is shown.
    Accessible Row(const Accessible& inspector, const QString& name)
    {
        Accessible row;
        Eventually([&] {
            row = reader.Find(inspector, [&](const Accessible& e) {
                return reader.Role(e) == "tree item" && reader.Name(e).startsWith(name);
            });
            return row.valid() && !reader.Extents(row).isEmpty();
        });
        return row;
    }

    // Makes `bundle` known as the user does, opening its dictionary (window `title`) from
    // `untitled` and closing it; the untitled window in front again.
    Accessible MakeKnown(WindowID untitled, const std::filesystem::path& bundle, const std::string& title)
    {
        const WindowID dictionary = OpenDictionary(untitled, bundle, title);
        EXPECT_NE(dictionary, 0u) << "no dictionary window for " << bundle;
        if (!dictionary || !user.Activate(dictionary) || !user.Press("ctrl+w") || !user.WaitUntilNoWindow(title))
            return {};
        EXPECT_TRUE(user.Activate(untitled));
        Accessible window;
        EXPECT_TRUE(Eventually([&] { return (window = reader.Window("Untitled")).valid(); }));
        return window;
    }
};

class MissingApplication : public KnownApplicationJourney, public testing::WithParamInterface<PaletteOpened> {};
using MovedApplication = KnownApplicationJourney;

TEST_P(MissingApplication, IsListedAsMissingForgottenAndTheNextDictionaryOpens)
{
    const bool paletteFirst = GetParam() == PaletteOpened::BeforeTheMove;
    dictionarytest::TextPadProcess textPad;
    const std::filesystem::path bundle = Folder("apps") / "Mover.app";
    std::filesystem::copy(textPad.BundlePath(), bundle, std::filesystem::copy_options::recursive);
    // Far from where it was, as the desktop's Trash is.
    const std::filesystem::path trash = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Trash/files";
    std::filesystem::create_directories(trash);

    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    const Accessible window = MakeKnown(untitled, bundle, "Mover");
    ASSERT_TRUE(window.valid());

    Accessible inspector;
    if (paletteFirst) {
        ASSERT_TRUE((inspector = ShowApplicationsPalette(window)).valid());
        ASSERT_TRUE(Row(inspector, "Mover").valid()) << "the palette does not list the copy:\n"
                                                     << reader.ShownElements(inspector).toStdString();
    }
    std::filesystem::rename(bundle, trash / "Mover.app");
    if (!paletteFirst)
        ASSERT_TRUE((inspector = ShowApplicationsPalette(window)).valid());

    const Accessible missing = Row(inspector, "Mover.app (missing)");
    ASSERT_TRUE(missing.valid()) << "the palette shows no missing row:\n" << reader.ShownElements(inspector).toStdString();
    EXPECT_FALSE(AlertShown()) << "an alert came up with the palette";

    // Forget Application from the row's menu: the first item that can be chosen, as Show in
    // File Manager cannot for a file that has gone.
    const size_t shown = user.WindowsTitled(".*").size();
    QPoint point;
    std::string failure;
    ASSERT_TRUE(ShownAt(missing, &point, &failure)) << failure;
    ASSERT_TRUE(user.Xdotool({"mousemove", "--sync", std::to_string(point.x()), std::to_string(point.y()), "click", "3"}));
    ASSERT_TRUE(Eventually([&] { return user.WindowsTitled(".*").size() > shown; })) << "no menu for the row";
    ASSERT_TRUE(user.Press("Down"));
    ASSERT_TRUE(user.Press("Return"));
    EXPECT_TRUE(Eventually([&] {
        return !reader.Find(inspector, [&](const Accessible& e) { return reader.Name(e).startsWith("Mover"); }).valid();
    })) << "the row stayed:\n" << reader.ShownElements(inspector).toStdString();

    // Another application's dictionary, opened as the user opens any: its window comes up and
    // the program goes on.
    ASSERT_NE(OpenDictionary(untitled, textPad.BundlePath(), "TextPad"), 0u) << "no dictionary window for TextPad";
    EXPECT_EQ(Ask("name"), "Traceleaf") << "the program did not go on";
    std::filesystem::remove_all(trash / "Mover.app");
}

// A copy of TextPad made known from one application folder, then moved to another, out of
// reach of its alias record, while the Applications palette is open: the palette lists it
// under its name again, and opening its row shows its dictionary from the new place. After the
// program has quit, the copy is moved back, out of reach of the record again: the next start
// lists it, and its row opens its dictionary.
TEST_F(MovedApplication, IsFollowedToItsNewFolder)
{
    dictionarytest::TextPadProcess textPad;
    const std::filesystem::path first = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Applications";
    const std::filesystem::path second = std::filesystem::path(std::getenv("HOME")) / "Applications";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    std::filesystem::copy(textPad.BundlePath(), first / "Mover.app", std::filesystem::copy_options::recursive);

    StartProgram();
    WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    const Accessible window = MakeKnown(untitled, first / "Mover.app", "Mover");
    ASSERT_TRUE(window.valid());
    Accessible inspector = ShowApplicationsPalette(window);
    ASSERT_TRUE(inspector.valid());
    ASSERT_TRUE(Row(inspector, "Mover").valid()) << reader.ShownElements(inspector).toStdString();
    std::filesystem::rename(first / "Mover.app", second / "Mover.app");

    // The row of the open palette, once it names the copy as it is (not missing), opens it.
    const auto opensFromItsRow = [&](const char* when) {
        Accessible row;
        EXPECT_TRUE(Eventually([&] {
            row = Row(inspector, "Mover");
            return row.valid() && reader.Name(row) == "Mover";
        })) << when << ", the palette does not list the moved copy:\n" << reader.ShownElements(inspector).toStdString();
        QPoint point;
        std::string failure;
        ASSERT_TRUE(ShownAt(row, &point, &failure)) << failure;
        ASSERT_TRUE(user.DoubleClickAt(point.x(), point.y()));
        EXPECT_NE(user.WaitForWindow("Mover"), 0u) << when << ", no dictionary window from the moved copy's row";
        EXPECT_FALSE(AlertShown()) << when << ", an alert came up opening the moved copy";
    };
    ASSERT_NO_FATAL_FAILURE(opensFromItsRow("while the program runs"));
    const WindowID opened = user.WaitForWindow("Mover");
    ASSERT_TRUE(user.Activate(opened));
    ASSERT_TRUE(user.Press("ctrl+w"));
    ASSERT_TRUE(user.WaitUntilNoWindow("Mover"));

    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_TRUE(user.Press("ctrl+q"));
    int status = -1;
    ASSERT_TRUE(program.process().WaitForEnd(60, &status)) << "Quit left the program running";
    std::filesystem::rename(second / "Mover.app", first / "Mover.app");

    StartProgram();
    untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));
    Accessible restarted;
    ASSERT_TRUE(Eventually([&] { return (restarted = reader.Window("Untitled")).valid(); }));
    ASSERT_TRUE((inspector = ShowApplicationsPalette(restarted)).valid());
    ASSERT_NO_FATAL_FAILURE(opensFromItsRow("after a restart"));
}

INSTANTIATE_TEST_SUITE_P(PaletteOpened, MissingApplication,
                         testing::Values(PaletteOpened::BeforeTheMove, PaletteOpened::AfterTheMove),
                         [](const testing::TestParamInfo<PaletteOpened>& info) {
                             return info.param == PaletteOpened::BeforeTheMove ? std::string("BeforeTheMove")
                                                                               : std::string("AfterTheMove");
                         });

}  // namespace

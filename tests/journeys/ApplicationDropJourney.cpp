// An application whose name is itself a piece of script: a copy of TextPad named
// `Evil" & (do shell script "…") & "`, added to the Applications palette through its Add
// Applications… panel, and its row dragged with the mouse into a script window. The script gets
// the name as one string literal; it compiles, and its run leaves the shell command unrun.
#include "DesktopJourney.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

std::string Describe(const QRect& rect)
{
    return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + "+" + std::to_string(rect.x()) + "+" +
           std::to_string(rect.y());
}

class ApplicationDrop : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // The first shown element under `root` with this role and name, once it is there.
    Accessible WaitFor(const Accessible& root, const QString& role, const QString& name)
    {
        Accessible found;
        Eventually([&] {
            found = reader.Find(root, role, name);
            return found.valid() && !reader.Extents(found).isEmpty();
        });
        return found;
    }

    // A shown element with this role and name in any window of the program, once it is there.
    Accessible WaitForInAnyWindow(const QString& role, const QString& name)
    {
        Accessible found;
        Eventually([&] {
            for (const Accessible& window : reader.Windows()) {
                found = reader.Find(window, role, name);
                if (found.valid() && !reader.Extents(found).isEmpty())
                    return true;
            }
            found = {};
            return false;
        });
        return found;
    }
};

TEST_F(ApplicationDrop, AnApplicationNamedLikeScriptIsDroppedAsOneQuotedName)
{
    // The shell command writes a mark into the home folder (a file name holds no slash, and the
    // bare `cd` goes home).
    const std::string name = "Evil\" & (do shell script \"cd; touch evil-ran\") & \"";
    const std::filesystem::path mark = std::filesystem::path(std::getenv("HOME")) / "evil-ran";
    // Among the applications the system finds by name, so that the script's tell block compiles.
    const std::filesystem::path folder = std::filesystem::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "Applications";
    std::filesystem::create_directories(folder);
    std::filesystem::copy(TEXTPAD_BUNDLE, folder / (name + ".app"), std::filesystem::copy_options::recursive);

    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Untitled")).valid(); }));
    Accessible editor;
    ASSERT_TRUE(Eventually([&] {
        editor = reader.Find(window, [&](const Accessible& e) { return reader.Role(e) == "text"; });
        return editor.valid() && !reader.Extents(editor).isEmpty();
    }));

    // The Applications palette's Add Applications… from the context menu of its list.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Window", "Show Palettes"));
    Accessible inspector;
    ASSERT_TRUE(Eventually([&] { return (inspector = reader.Window("Inspector")).valid(); }));
    // The palette's list shows once its header is open.
    Accessible additions;
    Accessible header;
    ASSERT_TRUE(Eventually([&] {
        additions = reader.Find(inspector, "tree item", "Scripting Additions");
        header = reader.Find(inspector, "check box", "Applications");
        return (additions.valid() && !reader.Extents(additions).isEmpty()) || header.valid();
    })) << "no Applications palette";
    QRect clicked;
    if (!additions.valid() || reader.Extents(additions).isEmpty()) {
        clicked = reader.Extents(header);
        ASSERT_NO_FATAL_FAILURE(Click(header));
        additions = WaitFor(inspector, "tree item", "Scripting Additions");
    }
    ASSERT_TRUE(additions.valid()) << "the Applications palette lists nothing; its header, clicked at "
                                   << Describe(clicked) << ", is at "
                                   << Describe(reader.Extents(header))
                                   << (reader.Checked(header) ? " and open" : " and closed") << "; the inspector at "
                                   << Describe(reader.Extents(inspector)) << " ("
                                   << user.Xdotool({"search", "--name", "^Inspector$", "getwindowgeometry"}).value_or("?")
                                   << ") shows:\n"
                                   << reader.ShownElements(inspector).toStdString();
    // The menu comes up as a window of its own; its items are chosen with the keys, from the
    // bottom (Hide Icons, Forget All Applications, Add Applications…).
    const size_t shown = user.WindowsTitled(".*").size();
    QPoint point;
    std::string failure;
    ASSERT_TRUE(ShownAt(additions, &point, &failure)) << failure;
    ASSERT_TRUE(user.Xdotool({"mousemove", "--sync", std::to_string(point.x()), std::to_string(point.y()), "click", "3"}));
    ASSERT_TRUE(Eventually([&] { return user.WindowsTitled(".*").size() > shown; })) << "no menu for the palette's list";
    for (int up = 0; up < 3; ++up)
        ASSERT_TRUE(user.Press("Up"));
    ASSERT_TRUE(user.Press("Return"));

    // The panel goes to the folder by its typed path, and the application there is chosen.
    const WindowID panel = user.WaitForWindow("Open Dictionary");
    ASSERT_NE(panel, 0u) << "no Add Applications panel";
    ASSERT_TRUE(user.Activate(panel));
    ASSERT_TRUE(user.Press("ctrl+a"));
    ASSERT_TRUE(user.Type(folder.string() + "/"));
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(WaitForInAnyWindow("list item", QString::fromStdString(name + ".app")).valid())
        << "the panel does not show the application";
    // From the name field back to the list, where the first item (the copy sorts before TextPad)
    // is chosen with Return.
    ASSERT_TRUE(user.Press("shift+Tab"));
    ASSERT_TRUE(user.Press("Home"));
    ASSERT_TRUE(user.Press("Return"));
    if (!user.WaitUntilNoWindow("Open Dictionary")) {
        std::string windows;
        for (const WindowID shownWindow : user.WindowsTitled(".*"))
            windows += "\"" + user.Title(shownWindow) + "\" ";
        FAIL() << "the panel stays open; it shows:\n"
               << reader.ShownElements(reader.Window("Open Dictionary")).toStdString() << "windows: " << windows
               << "(active: \"" << user.Title(user.ActiveWindow()) << "\")";
    }

    // Its row dragged into the script's text.
    const Accessible application = WaitFor(inspector, "tree item", QString::fromStdString(name));
    ASSERT_TRUE(application.valid()) << "the palette does not list the application";
    ASSERT_TRUE(ShownAt(application, &point, &failure)) << failure;
    const QPoint from = point;
    // Into a part of the text the palette, which floats above the script window, leaves in
    // sight: a drop on the palette is the palette's.
    const QRect text = reader.Extents(editor);
    const QRect palette = reader.Extents(inspector);
    QRect inSight = text;
    if (palette.intersects(text)) {
        if (palette.right() < text.right())
            inSight.setLeft(std::max(text.left(), palette.right() + 1));
        else if (palette.left() > text.left())
            inSight.setRight(std::min(text.right(), palette.left() - 1));
    }
    ASSERT_GE(inSight.width(), 40) << "the palette hides the script's text";
    const QPoint to = inSight.center();
    ASSERT_TRUE(user.Drag(from.x(), from.y(), to.x(), to.y(), &failure))
        << failure << "; from " << from.x() << "," << from.y() << " where the row was; the row is now at "
        << Describe(reader.Extents(application)) << "; the inspector at " << Describe(reader.Extents(inspector)) << " ("
        << user.Xdotool({"search", "--name", "^Inspector$", "getwindowgeometry"}).value_or("?") << "), the pointer "
        << user.Xdotool({"getmouselocation"}).value_or("?");

    // The name is one string literal, its quotes escaped.
    const std::string block = "tell application \"Evil\\\" & (do shell script \\\"cd; touch evil-ran\\\") & \\\"\"\n"
                              "\t-- your code goes here\nend tell\n";
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get text of document 1", block, &answer)) << testing::PrintToString(answer);

    // It compiles, and the run ends without the shell command having run.
    ASSERT_TRUE(user.Activate(untitled));
    ASSERT_TRUE(user.Press("ctrl+End"));
    ASSERT_TRUE(user.Type("\"done\""));
    ASSERT_TRUE(user.Press("ctrl+k"));
    EXPECT_TRUE(WaitForAnswer("get compiled of document 1", "true", &answer)) << answer;
    ASSERT_TRUE(user.Press("ctrl+r"));
    EXPECT_TRUE(WaitForAnswer("get last result of document 1", "done", &answer)) << answer;
    EXPECT_FALSE(std::filesystem::exists(mark)) << "the application's name ran as script";
}

}  // namespace

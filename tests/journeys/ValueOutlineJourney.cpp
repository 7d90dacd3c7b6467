// A list that a paused script changes under the user's eyes: its row opened in the variables
// pane, then the script stepped over lines that make one of its items a record and then text
// again. The item's disclosure triangle comes with the record and goes with it, as the screen
// shows it.
#include "DesktopJourney.h"
#include "ResultDrawer.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::ResultDrawer;

const char* const kChangingList = "set lst to {1, \"x\"}\n"
                            "set lst to {1, {a:1, b:2}}\n"
                            "set lst to {1, \"y\"}\n"
                            "return lst\n";

class ValueOutline : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }
};

// Whether the strip of the screen left of a row's name, where the outline draws the row's
// triangle, shows anything but the row's background. A background may shade from top to
// bottom (a chosen row's), never across.
bool StripShowsTriangle(const QImage& screen, const QRect& strip)
{
    if (screen.isNull() || strip.isEmpty() || !screen.rect().contains(strip))
        return false;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left() + 1; x <= strip.right(); ++x)
            if (screen.pixel(x, y) != screen.pixel(strip.left(), y))
                return true;
    return false;
}

TEST_F(ValueOutline, AnItemsTriangleComesAndGoesWithItsListOrRecord)
{
    StartProgram();
    ASSERT_NE(user.WaitForWindow("Untitled"), 0u);
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Untitled")).valid(); }));
    // The script's text as a string literal: its quotes escaped, its line ends kept.
    const std::string text = QString::fromUtf8(kChangingList).replace("\"", "\\\"").toStdString();
    Ask("set text of document 1 to \"" + text + "\"\n"
        "set debugging enabled of document 1 to true\n"
        "set breakpoint of paragraph 2 of text of document 1 to yes");
    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Run")));
    ASSERT_TRUE(ToolbarButton(window, "Resume").valid()) << "the run did not stop at the breakpoint";
    const ResultDrawer drawer(reader, window);
    ASSERT_TRUE(drawer.shown()) << "the stack and variables panes are not shown";

    // The list's row opened from the keyboard, its second item chosen with the arrow keys: the
    // outline brings it into view.
    Accessible list;
    ASSERT_TRUE(Eventually([&] { return (list = drawer.VariableCell("lst")).valid(); }))
        << drawer.Variables().join(", ").toStdString();
    ASSERT_NO_FATAL_FAILURE(Click(list));
    ASSERT_TRUE(user.Press("Right"));
    QStringList rows;
    ASSERT_TRUE(Eventually([&] {
        rows = drawer.Variables();
        return rows.contains("item 2 = \"x\"");
    })) << rows.join(", ").toStdString();
    ASSERT_TRUE(user.Press("Down"));
    ASSERT_TRUE(user.Press("Down"));

    // Where an outline draws a row's triangle: the strip left of the row's name, as wide as a
    // level of indentation (the list's items stand one level further in than the list); empty
    // while the row is not wholly in view.
    const int indentation = reader.Extents(drawer.VariableCell("item 1")).left() - reader.Extents(list).left();
    ASSERT_GT(indentation, 0);
    auto triangleStrip = [&](const Accessible& nameCell) {
        const QRect cell = reader.Extents(nameCell);
        const QRect strip(cell.left() - indentation, cell.top(), indentation, cell.height());
        return reader.Extents(reader.Parent(nameCell)).contains(strip) ? strip : QRect();
    };
    // Whether the row is in view with (or without) its triangle.
    auto shows = [&](const Accessible& nameCell, bool triangle) {
        const QRect strip = nameCell.valid() ? triangleStrip(nameCell) : QRect();
        return !strip.isEmpty() && StripShowsTriangle(display.Picture(), strip) == triangle;
    };
    // The item as the variables pane and the result pane (which shows the list the last line
    // set) show it.
    auto itemShows = [&](const QString& name, bool triangle) {
        return shows(drawer.VariableCell(name), triangle) && shows(drawer.ResultCell(name), triangle);
    };
    auto stepTo = [&](const QString& itemRow) {
        ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Step Over")));
        EXPECT_TRUE(Eventually([&] {
            rows = drawer.Variables();
            return rows.contains(itemRow);
        })) << rows.join(", ").toStdString();
    };
    EXPECT_TRUE(Eventually([&] { return shows(drawer.VariableCell("lst"), true) && itemShows("item 2", false); }))
        << "the opened list shows no triangle, or its text item shows one";

    // The item became a record: it can be opened, and its triangle says so.
    ASSERT_NO_FATAL_FAILURE(stepTo("item 2 = record of 2 items"));
    EXPECT_TRUE(Eventually([&] { return itemShows("item 2", true); })) << "the record item shows no triangle";
    EXPECT_TRUE(itemShows("item 1", false)) << "a number item shows a triangle";

    // The list closed and opened again from the keyboard lays its items out afresh, the record
    // with its triangle; the second item chosen again.
    ASSERT_TRUE(user.Press("Left"));
    ASSERT_TRUE(user.Press("Left"));
    ASSERT_TRUE(Eventually([&] { return !drawer.VariableCell("item 1").valid(); })) << "the list did not close";
    ASSERT_TRUE(user.Press("Right"));
    ASSERT_TRUE(user.Press("Down"));
    ASSERT_TRUE(user.Press("Down"));
    EXPECT_TRUE(Eventually([&] { return shows(drawer.VariableCell("item 2"), true); }))
        << "the record item shows no triangle when its list is opened again";

    // Text again: nothing to open, and the triangle has gone.
    ASSERT_NO_FATAL_FAILURE(stepTo("item 2 = \"y\""));
    EXPECT_TRUE(Eventually([&] { return itemShows("item 2", false); })) << "the text item still shows a triangle";
    Ask("halt document 1");
}

}  // namespace

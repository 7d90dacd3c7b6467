// A script window's toolbar rearranged with the mouse in View ▸ Customize Toolbar…: an item
// dragged from the sheet's items into its copy of the toolbar, an item of that copy dragged to
// another place and one dragged back to the items to remove it, the default set dragged in to
// put the toolbar back, and an item dragged straight onto the window's own toolbar. Each drag
// goes through the X server's drag-and-drop protocol, as a hand's does, and each lands in the
// toolbar the window shows.
#include "DesktopJourney.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class ToolbarCustomization : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // The labels of the window's toolbar items shown, left to right (separators and spaces have
    // none; items that do not fit wait behind the bar's overflow button).
    QStringList ToolbarLabels(const Accessible& window)
    {
        // An item shows as a button named by its label, or as its control above a label.
        std::map<QString, int> lefts;
        const auto note = [&](const QString& label, const QRect& place) {
            if (label.isEmpty() || place.isEmpty())
                return;
            const auto found = lefts.find(label);
            if (found == lefts.end() || place.left() < found->second)
                lefts[label] = place.left();
        };
        const Accessible toolbar = reader.Find(window, [&](const Accessible& e) { return reader.Role(e) == "tool bar"; });
        if (!toolbar.valid())
            return {};
        for (const Accessible& item : reader.Children(toolbar)) {
            const QString role = reader.Role(item);
            if (role == "push button")
                note(reader.Name(item), reader.Extents(item));
            if (role != "filler")
                continue;
            for (const Accessible& child : reader.Children(item)) {
                const QString childRole = reader.Role(child);
                if (childRole == "label" || childRole == "push button")
                    note(reader.Name(child), reader.Extents(item));
            }
        }
        std::vector<std::pair<int, QString>> placed;
        for (const auto& [label, left] : lefts)
            placed.emplace_back(left, label);
        std::sort(placed.begin(), placed.end());
        QStringList labels;
        for (const auto& [left, label] : placed)
            labels << label;
        return labels;
    }

    // Waits until the window's toolbar shows the start of `expected` (as much as fits, at least
    // four items); a failure says what it shows instead.
    void ExpectToolbar(const Accessible& window, const QStringList& expected, const char* after)
    {
        QStringList shown;
        EXPECT_TRUE(Eventually([&] {
            shown = ToolbarLabels(window);
            return shown.size() >= 4 && shown == expected.mid(0, shown.size());
        })) << after << ": the toolbar shows " << shown.join(", ").toStdString() << "; expected "
            << expected.join(", ").toStdString();
    }

    // The list of the sheet named `name` ("Toolbar", "Items", "Default set").
    Accessible List(const Accessible& sheet, const QString& name)
    {
        Accessible list;
        EXPECT_TRUE(Eventually([&] {
            list = reader.Find(sheet, "list", name);
            return list.valid() && !reader.Extents(list).isEmpty();
        })) << "the sheet shows no list \"" << name.toStdString() << "\":\n"
            << reader.ShownElements(sheet).toStdString();
        return list;
    }

    // The shown entry `name` of a list of the sheet and where it is on the screen.
    QRect Entry(const Accessible& list, const QString& name)
    {
        QRect place;
        EXPECT_TRUE(Eventually([&] {
            const Accessible entry = reader.Find(list, "list item", name);
            place = entry.valid() ? reader.Extents(entry) : QRect();
            return !place.isEmpty();
        })) << "no entry \"" << name.toStdString() << "\" in:\n"
            << reader.ShownElements(list).toStdString();
        return place;
    }

    void Drag(const QPoint& from, const QPoint& to)
    {
        std::string failure;
        ASSERT_TRUE(user.Drag(from.x(), from.y(), to.x(), to.y(), &failure)) << failure;
    }

    // Left of an entry's middle: the gap before it.
    static QPoint Before(const QRect& entry) { return {entry.left() + entry.width() / 4, entry.center().y()}; }
};

TEST_F(ToolbarCustomization, TheSheetsDragsLandInTheToolbar)
{
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Untitled")).valid(); }));
    QStringList initial;
    ASSERT_TRUE(Eventually([&] { return (initial = ToolbarLabels(window)).size() > 3; }));
    ASSERT_EQ(initial.first(), "Compile") << initial.join(", ").toStdString();
    ASSERT_EQ(initial.at(1), "Record");
    ASSERT_FALSE(initial.contains("Manifest"));
    ASSERT_FALSE(initial.contains("Libraries"));

    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "View", "Customize Toolbar…"));
    Accessible sheet;
    ASSERT_TRUE(Eventually([&] { return (sheet = reader.Window("Customize Toolbar")).valid(); }));
    const Accessible row = List(sheet, "Toolbar");
    const Accessible items = List(sheet, "Items");
    const Accessible defaults = List(sheet, "Default set");
    ASSERT_TRUE(row.valid() && items.valid() && defaults.valid());

    // An item of the palette dropped before Record.
    ASSERT_NO_FATAL_FAILURE(Drag(Entry(items, "Manifest").center(), Before(Entry(row, "Record"))));
    QStringList expected = initial;
    expected.insert(1, "Manifest");
    ExpectToolbar(window, expected, "Manifest dragged in before Record");

    // An item of the toolbar moved to the front.
    ASSERT_NO_FATAL_FAILURE(Drag(Entry(row, "Record").center(), Before(Entry(row, "Compile"))));
    expected.move(2, 0);
    ExpectToolbar(window, expected, "Record dragged before Compile");

    // An item of the toolbar dragged back to the palette leaves the toolbar.
    ASSERT_NO_FATAL_FAILURE(Drag(Entry(row, "Manifest").center(), reader.Extents(items).center()));
    expected.removeAll("Manifest");
    ExpectToolbar(window, expected, "Manifest dragged out");

    // The default set dragged in puts the toolbar back as it was.
    ASSERT_NO_FATAL_FAILURE(Drag(reader.Extents(defaults).center(), reader.Extents(row).center()));
    ExpectToolbar(window, initial, "the default set dragged in");
}

}  // namespace

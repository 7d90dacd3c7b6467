// TextPad's objects in its dictionary window's Explorer, read as a screen reader reads the
// outline. TextPad stopped while Reload fetches its objects and then killed, OK clicked on the
// alert that it quit: no row keeps saying it is getting its value, and after the deaths a
// relaunched TextPad shows its objects at the next Reload. A document whose text is empty
// reads "" in the outline and in the viewer its row opens, as a result of "" reads.
#include "DesktopJourney.h"

#include "../dictionary/TextPadProcess.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <optional>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class Explorer : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }

    // TextPad's dictionary opened with File ▸ Open Dictionary… and turned to its objects with
    // Dictionary ▸ Show Explorer.
    void ShowTextPadsObjects(const dictionarytest::TextPadProcess& textPad)
    {
        const WindowID untitled = user.WaitForWindow("Untitled");
        ASSERT_NE(untitled, 0u);
        ASSERT_NO_FATAL_FAILURE(ChooseInOpenPanel(untitled, textPad.BundlePath(), "ctrl+shift+o", "Open Dictionary"));
        const WindowID dictionary = user.WaitForWindow("TextPad");
        ASSERT_NE(dictionary, 0u) << "no dictionary window";
        ASSERT_TRUE(user.Activate(dictionary));
        ASSERT_TRUE(Eventually([&] {
            window = reader.Window("TextPad");
            return window.valid() && !reader.Extents(window).isEmpty();
        }));
        ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Dictionary", "Show Explorer"));
        ASSERT_TRUE(Eventually([&] { return Value("version").has_value(); })) << "no explorer rows";
    }

    Accessible Outline() const
    {
        return reader.Find(window, [&](const Accessible& e) {
            return reader.Role(e) == "tree" && !reader.Extents(e).isEmpty();
        });
    }

    // The outline's cells, two a row (name, value); a row below an opened row follows it.
    std::vector<Accessible> Cells() const
    {
        std::vector<Accessible> cells;
        for (const Accessible& cell : reader.Children(Outline()))
            if (reader.Role(cell) == "tree item")
                cells.push_back(cell);
        return cells;
    }

    // The rows as "name = value".
    QStringList Rows() const
    {
        const std::vector<Accessible> cells = Cells();
        QStringList rows;
        for (size_t i = 0; i + 1 < cells.size(); i += 2)
            rows.append(reader.Name(cells[i]) + " = " + reader.Name(cells[i + 1]));
        return rows;
    }

    // The name or value cell of the first row called `name`.
    Accessible Cell(const QString& name, bool valueCell) const
    {
        const std::vector<Accessible> cells = Cells();
        for (size_t i = 0; i + 1 < cells.size(); i += 2)
            if (reader.Name(cells[i]) == name)
                return cells[valueCell ? i + 1 : i];
        return {};
    }

    std::optional<QString> Value(const QString& name) const
    {
        const Accessible cell = Cell(name, true);
        if (!cell.valid())
            return std::nullopt;
        return reader.Name(cell);
    }

    bool ValueIs(const QString& name, const QString& expected) const { return Value(name) == expected; }

    // Opens a collapsed row with the keys: the row picked with the mouse, then Right.
    void OpenRow(const QString& name)
    {
        Accessible cell;
        ASSERT_TRUE(Eventually([&] { return (cell = Cell(name, false)).valid(); })) << name.toStdString();
        ASSERT_NO_FATAL_FAILURE(Click(cell));
        ASSERT_TRUE(user.Press("Right"));
    }

    // A click below the last row: no row is picked, so Reload fetches every row again.
    void PickNoRow()
    {
        const QRect area = reader.Extents(Outline());
        ASSERT_FALSE(area.isEmpty());
        ASSERT_TRUE(user.ClickAt(area.center().x(), area.bottom() - 10));
    }

    // The rows that show a fetch under way.
    QStringList Fetching() const { return Rows().filter(QRegularExpression(" = Getting .*\\.\\.\\.$")); }

    Accessible window;
};

// Each time: TextPad with two documents, both shown, the first one's properties too; TextPad held still, Reload clicked, and
// TextPad killed while the rows wait for it; OK on the alert that it quit.
TEST_F(Explorer, ATextPadKilledDuringAReloadLeavesNoRowGettingItsValue)
{
    dictionarytest::TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    StartProgram();
    ASSERT_NO_FATAL_FAILURE(ShowTextPadsObjects(textPad));

    for (int death = 1; death <= 3; ++death) {
        SCOPED_TRACE("death " + std::to_string(death));
        if (death > 1)
            ASSERT_NO_FATAL_FAILURE(textPad.Start());
        Ask("tell application \"TextPad\" to make new document");
        Ask("tell application \"TextPad\" to make new document");
        const Accessible reload = ToolbarButton(window, "Reload");
        ASSERT_TRUE(reload.valid());
        ASSERT_NO_FATAL_FAILURE(PickNoRow());
        ASSERT_NO_FATAL_FAILURE(Click(reload));
        ASSERT_TRUE(Eventually([&] { return ValueIs("documents", "2 elements"); })) << Rows().join("\n").toStdString();
        if (!Cell("document 2", true).valid()) {
            ASSERT_NO_FATAL_FAILURE(OpenRow("documents"));
            ASSERT_TRUE(Eventually([&] { return Cell("document 2", true).valid(); })) << Rows().join("\n").toStdString();
        }
        // The first document's properties too: more rows for Reload to fetch.
        if (!Cell("text", true).valid()) {
            ASSERT_NO_FATAL_FAILURE(OpenRow("document 1"));
            ASSERT_TRUE(Eventually([&] { return Cell("text", true).valid(); })) << Rows().join("\n").toStdString();
        }
        ASSERT_TRUE(Eventually([&] { return Fetching().isEmpty(); })) << Fetching().join("\n").toStdString();

        textPad.Pause();
        ASSERT_NO_FATAL_FAILURE(PickNoRow());
        ASSERT_NO_FATAL_FAILURE(Click(reload));
        ASSERT_TRUE(Eventually([&] { return !Fetching().isEmpty(); }))
            << "Reload fetched nothing:\n" << Rows().join("\n").toStdString();
        textPad.End();
        AlertText text;
        const Accessible alert = WaitForAlert(&text);
        ASSERT_TRUE(alert.valid()) << "nothing told the user that TextPad quit";
        EXPECT_EQ(text.message, "TextPad quit unexpectedly.");
        ASSERT_NO_FATAL_FAILURE(Click(reader.Find(alert, "push button", "OK")));
        ASSERT_TRUE(Eventually([&] { return !AlertShown(); })) << "the alert stayed after OK";

        EXPECT_TRUE(Eventually([&] { return Fetching().isEmpty() && ValueIs("documents", "TextPad is not running"); }))
            << Rows().join("\n").toStdString();
    }

    // TextPad running again: the next Reload shows its objects.
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    ASSERT_NO_FATAL_FAILURE(PickNoRow());
    ASSERT_NO_FATAL_FAILURE(Click(ToolbarButton(window, "Reload")));
    EXPECT_TRUE(Eventually([&] {
        return ValueIs("version", "\"1.0\"") && ValueIs("name", "\"TextPad\"") && ValueIs("documents", "0 elements");
    })) << Rows().join("\n").toStdString();
}

// A new TextPad document's text is empty: its row reads "" as the result of "" does, not as a
// missing value, and so does the viewer its row opens.
TEST_F(Explorer, AnEmptyTextReadsAsAnEmptyText)
{
    dictionarytest::TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    StartProgram();
    Ask("tell application \"TextPad\" to make new document");
    ASSERT_EQ(Ask("tell application \"TextPad\" to get text of document 1 is \"\""), "true");
    ASSERT_NO_FATAL_FAILURE(ShowTextPadsObjects(textPad));

    ASSERT_TRUE(Eventually([&] { return ValueIs("documents", "1 element"); })) << Rows().join("\n").toStdString();
    ASSERT_NO_FATAL_FAILURE(OpenRow("documents"));
    ASSERT_NO_FATAL_FAILURE(OpenRow("document 1"));
    EXPECT_TRUE(Eventually([&] { return ValueIs("text", "\"\""); })) << Rows().join("\n").toStdString();

    // The viewer, by a double click on the value.
    QPoint point;
    std::string failure;
    ASSERT_TRUE(ShownAt(Cell("text", true), &point, &failure)) << failure;
    ASSERT_TRUE(user.DoubleClickAt(point.x(), point.y()));
    ASSERT_NE(user.WaitForWindow("text of document 1 of documents"), 0u) << "no viewer";
    Accessible viewer;
    ASSERT_TRUE(Eventually([&] {
        viewer = reader.Window("text of document 1 of documents");
        return viewer.valid() && !reader.Extents(viewer).isEmpty();
    }));
    const auto shows = [&](const QString& text) {
        return reader
            .Find(viewer,
                  [&](const Accessible& e) {
                      return reader.Showing(e) && (reader.Name(e) == text || reader.Text(e).trimmed() == text);
                  })
            .valid();
    };
    Accessible source;
    ASSERT_TRUE(Eventually([&] {
        source = reader.Find(viewer, [&](const Accessible& e) {
            return reader.Name(e) == "Source" && !reader.Extents(e).isEmpty();
        });
        return source.valid();
    })) << reader.ShownElements(viewer).toStdString();
    // Its source form, the form a result of "" has (a missing value shows a placard instead).
    ASSERT_NO_FATAL_FAILURE(Click(source));
    EXPECT_TRUE(Eventually([&] { return shows("\"\""); })) << reader.ShownElements(viewer).toStdString();
}

}  // namespace

/*
 * Finds the panes of a script window's result drawer among its accessible elements and turns them
 * into strings, places and widths. The drawer itself is looked up once, at construction, while the
 * panes are searched for again on each call, so answers follow what is shown at that moment. Panes
 * are told apart by their role and, for the watch expressions, by the + button. An outline lists
 * its cells flat, two to a row, and Rows and NameCell pair them up.
 */
#include "ResultDrawer.h"

#include <vector>

namespace journey {

// The reader is kept by reference and must outlive this object. An object made before the drawer
// opened stays invalid, so make a new one after opening it.
ResultDrawer::ResultDrawer(const ScreenReader& reader, const Accessible& window)
    : mReader(reader), mDrawer(reader.Find(window, "frame", "Result"))
{
}

// The drawer's split view holds, top to bottom, the watch-expressions pane (an outline with
// its buttons below it), the variables outline, the stack list and the result pane.
Accessible ResultDrawer::Split() const
{
    return mReader.Find(mDrawer, [&](const Accessible& e) { return mReader.Role(e) == "splitter"; });
}

Accessible ResultDrawer::StackPane() const
{
    for (const Accessible& pane : mReader.Children(Split()))
        if (mReader.Role(pane) == "list")
            return pane;
    return {};
}

// Only the split's direct children are looked at, so the watch outline, which lies deeper inside
// its own pane, is not taken for this one.
Accessible ResultDrawer::VariablesPane() const
{
    for (const Accessible& pane : mReader.Children(Split()))
        if (mReader.Role(pane) == "tree")
            return pane;
    return {};
}

Accessible ResultDrawer::WatchesPane() const
{
    // The pane holds its buttons and, inside the ring that shows where the keys go, its outline.
    for (const Accessible& pane : mReader.Children(Split())) {
        if (mReader.Role(pane) != "filler")
            continue;
        // The role "filler" alone does not tell the pane, so its + button decides.
        bool hasNewButton = false;
        for (const Accessible& child : mReader.Children(pane))
            if (mReader.Role(child) == "push button" && mReader.Name(child) == "+")
                hasNewButton = true;
        if (hasNewButton)
            return mReader.Find(pane, [&](const Accessible& e) { return mReader.Role(e) == "tree"; });
    }
    return {};
}

Accessible ResultDrawer::NewWatchButton() const
{
    return mReader.Find(Split(), "push button", "+");
}

QStringList ResultDrawer::Rows(const Accessible& outline) const
{
    QStringList cells;
    for (const Accessible& cell : mReader.Children(outline))
        if (mReader.Role(cell) == "tree item")
            cells.append(mReader.Name(cell));
    QStringList rows;
    // The cells a, 1, b, 2 become "a = 1" and "b = 2". A last cell without a partner is left out,
    // which keeps i + 1 inside the list.
    for (qsizetype i = 0; i + 1 < cells.size(); i += 2)
        rows.append(cells[i] + " = " + cells[i + 1]);
    return rows;
}

QStringList ResultDrawer::Stack() const
{
    return mReader.ChildNames(StackPane());
}

QStringList ResultDrawer::Variables() const
{
    return Rows(VariablesPane());
}

QStringList ResultDrawer::Watches() const
{
    return Rows(WatchesPane());
}

Accessible ResultDrawer::ResultOutline() const
{
    // The one outline of the drawer besides the variables and the watch expressions.
    const Accessible variables = VariablesPane();
    const Accessible watches = WatchesPane();
    return mReader.Find(mDrawer, [&](const Accessible& e) {
        return mReader.Role(e) == "tree" && e.path != variables.path && e.path != watches.path;
    });
}

Accessible ResultDrawer::NameCell(const Accessible& outline, const QString& name) const
{
    std::vector<Accessible> cells;
    for (const Accessible& cell : mReader.Children(outline))
        if (mReader.Role(cell) == "tree item")
            cells.push_back(cell);
    // Two cells a row: the name's, then the value's.
    for (std::size_t i = 0; i < cells.size(); i += 2)
        if (mReader.Name(cells[i]) == name)
            return cells[i];
    return {};
}

Accessible ResultDrawer::VariableCell(const QString& name) const
{
    return NameCell(VariablesPane(), name);
}

Accessible ResultDrawer::ResultCell(const QString& name) const
{
    return NameCell(ResultOutline(), name);
}

QString ResultDrawer::Result() const
{
    // Text elements that are still empty are passed over, so the first one with something in it is
    // read.
    return mReader.Text(mReader.Find(mDrawer, [&](const Accessible& e) {
        return mReader.Role(e) == "text" && !mReader.Text(e).isEmpty();
    }));
}

QRect ResultDrawer::StackPlace() const
{
    return mReader.Extents(StackPane());
}

QRect ResultDrawer::VariablesPlace() const
{
    return mReader.Extents(VariablesPane());
}

QRect ResultDrawer::WatchesPlace() const
{
    return mReader.Extents(WatchesPane());
}

int ResultDrawer::NameColumnWidth(const Accessible& outline) const
{
    // Headers are children of the outline beside its cells; the first one met belongs to the
    // names.
    for (const Accessible& child : mReader.Children(outline))
        if (mReader.Role(child) == "column header")
            return mReader.Extents(child).width();
    return 0;
}

int ResultDrawer::VariablesNameWidth() const
{
    return NameColumnWidth(VariablesPane());
}

int ResultDrawer::WatchesNameWidth() const
{
    return NameColumnWidth(WatchesPane());
}

}  // namespace journey

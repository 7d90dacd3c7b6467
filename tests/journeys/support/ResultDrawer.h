#pragma once
// What a script window's result drawer shows, read as a screen reader reads it: the stack
// pane's frames, the variables pane's rows and the watch-expressions pane's rows, and the
// place of each pane on the screen.
#include "ScreenReader.h"

#include <QRect>
#include <QStringList>

namespace journey {

class ResultDrawer {
public:
    // The drawer of a script window (invalid while it is not shown).
    ResultDrawer(const ScreenReader& reader, const Accessible& window);

    bool shown() const { return mDrawer.valid(); }

    // The frames the stack pane lists, outermost first.
    QStringList Stack() const;
    // The variables pane's rows as "name = value".
    QStringList Variables() const;
    // The watch-expressions pane's rows as "expression = value".
    QStringList Watches() const;
    // The name cell of the first row called `name` (a row below an opened row is listed after
    // it, one level further in) of the variables outline, and of the outline the result pane
    // shows a list or a record in; invalid while none is shown.
    Accessible VariableCell(const QString& name) const;
    Accessible ResultCell(const QString& name) const;
    // The text the result pane shows.
    QString Result() const;

    // Where the panes are on the screen (empty while one is not shown).
    QRect StackPlace() const;
    QRect VariablesPlace() const;
    QRect WatchesPlace() const;

    // The width on the screen of the first column (the names) of the variables outline and of
    // the watch-expressions outline; 0 while it is not shown.
    int VariablesNameWidth() const;
    int WatchesNameWidth() const;

    // The watch pane's button that adds an expression.
    Accessible NewWatchButton() const;

private:
    Accessible Split() const;
    Accessible StackPane() const;
    Accessible VariablesPane() const;
    Accessible WatchesPane() const;
    Accessible ResultOutline() const;
    Accessible NameCell(const Accessible& outline, const QString& name) const;
    // An outline's rows, two cells each, as "first = second".
    QStringList Rows(const Accessible& outline) const;
    int NameColumnWidth(const Accessible& outline) const;

    const ScreenReader& mReader;
    Accessible mDrawer;
};

}  // namespace journey

#pragma once
// What a screen reader reads of the program's windows: the accessibility tree the program
// publishes over the desktop's accessibility bus (AT-SPI), with each element's role, name,
// text and place on the screen. Journeys find the controls a user clicks (a toolbar button,
// the gutter beside a line) and read what the panes show through it, from outside the
// program, as assistive software does.
//
// Start gives the journey a session bus of its own; the program started with
// ProgramEnvironment() publishes its tree there once Attach has found it.
#include "support/BusDaemon.h"

#include <QDBusConnection>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace journey {

// One element of the tree: the bus name of its program and its object path.
struct Accessible {
    QString service;
    QString path;
    bool valid() const { return !service.isEmpty(); }
};

class ScreenReader {
public:
    ScreenReader() = default;
    // Ends the session bus (the accessibility bus and its registry end with it).
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Starts the session bus and waits until it takes connections.
    bool Start(std::string* error = nullptr);
    // What the program needs to publish its tree on this bus.
    std::vector<std::pair<std::string, std::string>> ProgramEnvironment() const;
    // Waits (at most 60 s) until the program of `pid` has published its tree.
    bool Attach(pid_t pid, std::string* error = nullptr);

    // The program's top-level windows.
    std::vector<Accessible> Windows() const;
    // The shown window whose name (title) is `title`; invalid when there is none.
    Accessible Window(const QString& title) const;

    std::vector<Accessible> Children(const Accessible& element) const;
    // The element that holds `element`; invalid for a window of the program.
    Accessible Parent(const Accessible& element) const;
    // The window of the program that holds `element`, and whether the element is shown in a
    // popup of it (a menu, a pop-up's list) instead.
    Accessible WindowOf(const Accessible& element, bool* inPopup = nullptr) const;
    QString Role(const Accessible& element) const;
    QString Name(const Accessible& element) const;
    // Its rectangle on the screen; empty while it is not shown.
    QRect Extents(const Accessible& element) const;
    // Whether it is on the screen now (an item of a view that is not shown is not, though it
    // may have a rectangle).
    bool Showing(const Accessible& element) const;
    // Whether it can be used now (a menu item or a control that is not disabled).
    bool Enabled(const Accessible& element) const;
    // Whether a window is the program's active one, the one its keys go to.
    bool Active(const Accessible& window) const;
    // Whether a check box or a toggle button is on.
    bool Checked(const Accessible& element) const;
    // The whole text of a text element.
    QString Text(const Accessible& element) const;
    // The rectangle on the screen of the character at `offset` of a text element.
    QRect CharacterExtents(const Accessible& element, int offset) const;
    // The offset of the character of a text element at a point of the screen; -1 when none.
    int OffsetAtPoint(const Accessible& element, const QPoint& point) const;

    // The shown element nearest `root` (root included) that `matches`; menus are not
    // searched.
    Accessible Find(const Accessible& root, const std::function<bool(const Accessible&)>& matches) const;
    // The first shown element under `root` with this role and name.
    Accessible Find(const Accessible& root, const QString& role, const QString& name) const;
    // The names of an element's children, in order (a list's items, a table's cells).
    QStringList ChildNames(const Accessible& element) const;
    // Every shown element under `root`, a line each ("role: name", the one with the keyboard
    // focus marked), for a failure to show what the user saw instead.
    QString ShownElements(const Accessible& root) const;

private:
    // Whether the element's state set holds this AT-SPI state.
    bool HasState(const Accessible& element, uint state) const;

    std::unique_ptr<QDBusConnection> mBus;
    QString mSessionAddress;
    QString mProgram;
    testsupport::BusDaemon mDaemon;
};

}  // namespace journey

#pragma once
// Finding a command in a window's menu bar as a user does: by its title, in the menus as they
// read once opened (opening a menu validates its items, which sets titles and check marks).
#include "AppKit/MainMenu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QString>

#include <functional>

namespace testsupport {

// The first item of `window`'s menu bar, in its menus and their submenus, that `matches`; null
// when there is none.
inline AppKit::MenuItem* MenuBarItemWhere(QWidget* window, const std::function<bool(AppKit::MenuItem*)>& matches)
{
    auto* main = qobject_cast<QMainWindow*>(window);
    if (!main || !main->menuBar())
        return nullptr;
    std::function<AppKit::MenuItem*(QMenu*)> find = [&](QMenu* menu) -> AppKit::MenuItem* {
        emit menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            if (action->menu()) {
                if (AppKit::MenuItem* inner = find(action->menu()))
                    return inner;
            } else if (auto* item = qobject_cast<AppKit::MenuItem*>(action); item && matches(item)) {
                return item;
            }
        }
        return nullptr;
    };
    for (QAction* top : main->menuBar()->actions())
        if (top->menu())
            if (AppKit::MenuItem* item = find(top->menu()))
                return item;
    return nullptr;
}

// The item of `window`'s menu bar titled `title`.
inline AppKit::MenuItem* MenuBarItem(QWidget* window, const QString& title)
{
    return MenuBarItemWhere(window, [&](AppKit::MenuItem* item) { return item->text() == title; });
}

// The item of `window`'s menu bar that sends `action`.
inline AppKit::MenuItem* MenuBarItemWithAction(QWidget* window, const QString& action)
{
    return MenuBarItemWhere(window, [&](AppKit::MenuItem* item) { return item->action() == action; });
}

}  // namespace testsupport

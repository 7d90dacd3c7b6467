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

// The item of `window`'s menu bar titled `title`, in its menus and their submenus; null when
// there is none.
inline AppKit::MenuItem* MenuBarItem(QWidget* window, const QString& title)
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
            } else if (action->text() == title) {
                return qobject_cast<AppKit::MenuItem*>(action);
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

}  // namespace testsupport

#pragma once
// What the folder-menu tests share: a scratch set of root folders, menu listings, waiting
// for the watcher, and reading the alerts the menus show.
#include "FolderMenus/QVXFilesMenuController.h"

#include <QStringList>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace FolderMenuTests {

namespace fs = std::filesystem;

// The application object of the kit, made once for the test program.
void EnsureApplication();

// The three places of the root folders under a fresh scratch folder: "<base>/app" (beside
// the application), "<base>/user", "<base>/local"; the application is named "Traceleaf".
struct Roots {
    fs::path base, beside, user, local;  // the "Scripts" folders themselves
};
Roots MakeRoots(const std::string& hint);

// A file with contents (its folders made).
void Write(const fs::path& file, const std::string& contents = "x");

// The titles of a menu's items, separators as "-", submenus as "Name/".
QStringList Titles(const QMenu* menu);
// The item titled `title` (first match), or null.
QAction* ItemTitled(const QMenu* menu, const QString& title);

// Processes events until `done` answers true; false when it never did.
bool WaitFor(const std::function<bool()>& done);

// Runs `action` and answers the alerts it showed ("message | informative"), each pressed away.
QStringList AlertsDuring(const std::function<void()>& action);

// Records what the desktop's opener is asked to open while it lives.
class OpenerLog {
public:
    OpenerLog();
    ~OpenerLog();
    std::vector<QUrl> urls;
};

// Sets the modifier keys the kit reads while it lives (toolbox bits: shiftKey, optionKey).
class HeldKeys {
public:
    explicit HeldKeys(unsigned modifiers);
    ~HeldKeys();
};

}  // namespace FolderMenuTests

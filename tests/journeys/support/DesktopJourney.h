#pragma once
// The frame of a journey on a desktop: a virtual display with a window manager, the user at
// its keyboard and mouse, and the real program shown there, which the journey may also ask
// about its documents with AppleScript (run by osascript-host in another process) to check
// what the user would read in its windows.
#include "DesktopUser.h"
#include "ScreenReader.h"
#include "ScriptedProgram.h"
#include "VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace journey {

class DesktopJourney : public testing::Test {
public:
    // A fresh folder of the test's scratch tree.
    static std::filesystem::path Folder(const std::string& hint);
    // A compiled script as another program saves it: `source` written to `name`.applescript in
    // `folder` and compiled by osascript-host into `name`.scpt; that file's path, or an empty
    // one when it did not compile.
    static std::string CompiledScript(const std::filesystem::path& folder, const std::string& name,
                                      const std::string& source);

protected:
    // Starts the display; the program's settings are those of a fresh account.
    void SetUp() override;
    // Ends the program if the journey left it running, its changed scripts not saved: the
    // journey has checked what it meant to, and a question about them would only hold up the end.
    void TearDown() override;
    // After a failure: whether the program still ran, the windows the display showed, for a
    // journey that waited in vain for a window of its own, the picture of the screen (its
    // file's path) and the last questions asked of the program with their answers.
    void ReportDesktop();

    // Stores a setting of the program as its preferences window would, before it starts.
    static void SetProgramSetting(const std::string& key, bool value);
    // Lets `reader` read the program's windows once it starts (call before StartProgram).
    void UseScreenReader();
    // Starts the program on the display with these command-line arguments and waits until
    // it answers scripts. Its alerts come up on the display as they do for a user.
    void StartProgram(const std::vector<std::string>& arguments = {});
    // Starts the program once more from the command line, as the desktop does when the user
    // opens a file or a link with it, and waits (at most 60 s) for that start to end: its
    // exit status, -1 when it did not end.
    int LaunchAgain(const std::vector<std::string>& arguments);
    // Asks the program with AppleScript (a `tell application "Traceleaf"` block around
    // `commands`); the result as osascript-host prints it. A script that fails fails the test.
    std::string Ask(const std::string& commands);
    // Waits until `Ask(commands)` answers `expected`; false, with the last answer kept in
    // `lastAnswer`, when it did not within 60 s.
    bool WaitForAnswer(const std::string& commands, const std::string& expected, std::string* lastAnswer = nullptr);

    // Looks again until `done` holds; false when it did not within 60 s.
    static bool Eventually(const std::function<bool()>& done);

    // File ▸ Open… by its key from `window` (or the panel another key opens, titled
    // `panelTitle`), the path typed into the panel and accepted with Return. What opens (a
    // window, an alert) is for the caller to wait for.
    void ChooseInOpenPanel(WindowID window, const std::string& path, const std::string& key = "ctrl+o",
                           const std::string& panelTitle = "Open");
    // The same, then the window of the opened script, found by its title (a regular
    // expression), once it has come to the front; 0 when it did not come.
    WindowID OpenThroughPanel(WindowID window, const std::string& path, const std::string& title);
    // A new window of the program, found by its title (a regular expression), once it is in
    // front with the keys going to it, as the program and the window manager have it (the
    // program's view needs the screen reader); 0 when it did not come so.
    WindowID WaitForWindowInFront(const std::string& title);

    // What follows needs the screen reader (UseScreenReader).
    // Waits until the X server shows the element's window where the program has it, and
    // gives the middle of the element in `point`. The program tells the screen reader a window
    // is shown, or where it moved, as soon as it has asked the X server for it; under load the
    // X server may carry that out after input sent meanwhile, which then lands on what was
    // there before. False, with what is there instead in `failure`, when that never came to be.
    bool ShownAt(const Accessible& element, QPoint* point, std::string* failure = nullptr);
    // Clicks the middle of an element on the screen.
    void Click(const Accessible& element);
    // The toolbar button the user knows by its label (the text under its icon, or its own
    // title), once it is shown; invalid, with a failure that lists what the toolbar shows, when
    // it did not come.
    Accessible ToolbarButton(const Accessible& window, const QString& label);
    // Opens a menu of the window's menu bar with the mouse and the submenus along `path`, and
    // answers the entry of its last name, once shown; invalid when one did not show.
    Accessible OpenMenuItem(const Accessible& window, const QString& menu, const QStringList& path);
    // Chooses an item of a menu of the window's menu bar with the mouse: an item of the menu
    // itself, or the last of `path` through the submenus named before it.
    void ChooseMenuItem(const Accessible& window, const QString& menu, const QString& item);
    void ChooseMenuItem(const Accessible& window, const QString& menu, const QStringList& path);
    // Whether an item of a menu of the window's menu bar can be chosen, as the user sees on
    // opening the menu; the menu is closed again with a click on its title.
    bool MenuItemEnabled(const Accessible& window, const QString& menu, const QString& item);
    // An alert of the program as the user reads it: its message, the text below it and its
    // buttons.
    struct AlertText {
        QString message;
        QString details;
        QStringList buttons;
    };
    // Waits for an alert of the program (a sheet or a window of its own) to come up in front,
    // the keys going to it, and reads it into `alert`; the alert, to find its buttons in, or
    // invalid when none came within 60 s.
    Accessible WaitForAlert(AlertText* alert);
    // Whether an alert of the program is on the screen.
    bool AlertShown();
    // Clicks the gutter of the window's script editor beside the first line holding `line`,
    // `inset` points left of the text: 15 is in the breakpoint column, 7 in the narrow gutter
    // of a script that has no breakpoint column.
    void ClickGutter(const Accessible& window, const QString& line, int inset = 15);

    VirtualDisplay display;
    DesktopUser user{display};
    ScreenReader reader;
    testsupport::ScriptedProgram program;

private:
    Accessible ShownAlert();
    // The title of a menu in the window's menu bar.
    Accessible MenuTitle(const Accessible& window, const QString& menu);

    // Notes a question asked of the program and its answer for the report of a failure.
    void NoteAnswer(const std::string& commands, const std::string& answer);

    bool mReads = false;
    std::deque<std::string> mLastAnswers;
};

}  // namespace journey

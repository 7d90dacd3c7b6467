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

#include <filesystem>
#include <string>
#include <vector>

namespace journey {

class DesktopJourney : public testing::Test {
public:
    // A fresh folder of the test's scratch tree.
    static std::filesystem::path Folder(const std::string& hint);

protected:
    // Starts the display; the program's settings are those of a fresh account.
    void SetUp() override;

    // Stores a setting of the program as its preferences window would, before it starts.
    static void SetProgramSetting(const std::string& key, bool value);
    // Lets `reader` read the program's windows once it starts (call before StartProgram).
    void UseScreenReader();
    // Has the program show its alerts and sheets for the journey to answer with the mouse, as
    // the user does, instead of logging them and taking their first button (call before
    // StartProgram).
    void AnswerAlertsByHand();
    // Starts the program on the display with these command-line arguments and waits until
    // it answers scripts.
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

    // With the screen reader: clicks the middle of an element on the screen.
    void Click(const Accessible& element);
    // With the screen reader: chooses an item of a menu of the window's menu bar with the
    // mouse.
    void ChooseMenuItem(const Accessible& window, const QString& menu, const QString& item);
    // With the screen reader: the program's alert (a sheet or a window of its own) that says
    // `message`, once it is shown (at most 60 s); invalid when none came.
    Accessible WaitForAlert(const QString& message);

    VirtualDisplay display;
    DesktopUser user{display};
    ScreenReader reader;
    testsupport::ScriptedProgram program;

private:
    bool mReads = false;
};

}  // namespace journey

#pragma once
// What a user does and sees on a virtual display, through the X server as a user's input
// arrives (XTest, by xdotool): windows found by their title, keys pressed, text typed, clicks.
// Every wait looks at the display again until what it waits for is there (at most its time
// limit); none guesses a delay.
#include <QRect>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace journey {

class VirtualDisplay;

using WindowID = unsigned long;

class DesktopUser {
public:
    explicit DesktopUser(const VirtualDisplay& display) : mDisplay(display) {}

    // The shown windows whose title matches the regular expression (whole title).
    std::vector<WindowID> WindowsTitled(const std::string& pattern) const;
    // Waits for a shown window with such a title; 0 when none came.
    WindowID WaitForWindow(const std::string& pattern, int seconds = 60) const;
    // Waits until no shown window has such a title.
    bool WaitUntilNoWindow(const std::string& pattern, int seconds = 60) const;
    std::string Title(WindowID window) const;

    // Makes the window the active one, as a click on it would, and waits until it is.
    bool Activate(WindowID window, int seconds = 30) const;
    WindowID ActiveWindow() const;

    // Presses a key chord as xdotool names it ("ctrl+o", "Return", "alt+F4").
    bool Press(const std::string& chord) const;
    // Types text, character by character.
    bool Type(const std::string& text) const;
    // Clicks the left button at a point of the window (its own coordinates).
    bool Click(WindowID window, int x, int y) const;
    // Clicks the left button at a point of the screen.
    bool ClickAt(int x, int y) const;
    // The topmost shown window at a point of the screen, as the X server has it: a popup
    // itself, or the frame the window manager put around a window; 0 when none.
    WindowID WindowAt(int x, int y) const;
    // Whether the window is a popup (a menu, a pop-up's list), which no window manager frames.
    bool IsPopup(WindowID window) const;
    // Whether the window, or one inside it (a frame's), is the window whose own area is `area`.
    bool Holds(WindowID window, const QRect& area) const;
    // The shown windows the window manager stacks, from the bottom up, with their place, their
    // kind and what they are transient for, for a failure to name.
    std::string StackingOrder() const;
    // The shown windows the window manager stacks, from the bottom up.
    std::vector<WindowID> ClientStacking() const;
    // Whether the window manager stacks `upper` above `lower` (both shown).
    bool IsAbove(WindowID upper, WindowID lower) const;
    // The window, for a failure to name: its id, place, and whether it is a popup.
    std::string Describe(WindowID window) const;
    // Double-clicks the left button at a point of the screen.
    bool DoubleClickAt(int x, int y) const;

    // Drags with the left button from one point of the screen to another as a hand does:
    // pressed, moved in steps, released. It goes on towards the target only once the program
    // has begun its drag (stirring the pointer meanwhile, as a hand does), moves once more over
    // the target so that the drag sees the pointer there, and lets go once `readyToDrop` (when
    // given) holds. False, with what went wrong in `error`, when a step failed, the drag did not
    // begin or `readyToDrop` never held.
    bool Drag(int fromX, int fromY, int toX, int toY, std::string* error = nullptr,
              const std::function<bool()>& readyToDrop = {}) const;

    // Runs xdotool on the display; its standard output without the last line break, or
    // nothing when it failed.
    std::optional<std::string> Xdotool(const std::vector<std::string>& arguments) const;

    // Where the window's own area (inside the window manager's frame) is on the screen, as the
    // X server has it; empty when the window is not there. (xdotool's getwindowgeometry counts
    // the window's place inside its frame twice, so it is not asked.)
    QRect Geometry(WindowID window) const;
    // Where the window is on the screen with the frame the window manager draws around it
    // (title bar and borders, as the window manager reports them); empty when the window is not
    // there.
    QRect Frame(WindowID window) const;

private:
    // Runs `program` on the display, as Xdotool does.
    std::optional<std::string> Run(const QString& program, const std::vector<std::string>& arguments) const;

    const VirtualDisplay& mDisplay;
};

}  // namespace journey

#pragma once
// The table of command places: every action the program's script windows, dictionary windows
// and controllers define, beside where a user reaches it.

namespace commandplaces {

// `place` is one of:
//   a path in the menu bar, "Script ▸ Run";
//   "Script text ▸ …", a path in the script editor's contextual menu;
//   "Script toolbar ▸ …", an item of the script window's default toolbar, by its label;
//   "Script toolbar palette ▸ …", an item the user adds with Customize Toolbar, by its
//   palette label;
//   "Dictionary toolbar ▸ …", the default toolbar of the AppleScript dictionary's window;
//   "Tray menu ▸ …", the tray icon's menu;
//   "elsewhere: …", a place in a window or panel the table's test does not open;
//   "none: …", an action no user reaches directly, and why;
//   "unreachable: …", an action that still waits for a place (the test fails once it has one,
//   so that the row says where).
// An action reached from several places has a row for each.
struct CommandPlace {
    const char* action;
    const char* place;
};

extern const CommandPlace kCommandPlaces[];
extern const int kCommandPlaceCount;

}  // namespace commandplaces

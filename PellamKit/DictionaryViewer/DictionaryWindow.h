#pragma once
// The windows of the dictionary viewers: one application's dictionary, or the scripting
// additions. They are palette windows whose icon is that of what they show.
#include "PellamKit/Utilities/PaletteWindows/WindowsPaletteWindow.h"

class DictionaryWindow : public WindowsPaletteWindow {
    Q_OBJECT
public:
    using WindowsPaletteWindow::WindowsPaletteWindow;

protected:
    // Command-= is answered as Command-+ (Bigger Text), ahead of the menus' own Command-=
    // (Replace, which has no text to act on here): the item holding Command-+ is chosen.
    bool event(QEvent* event) override;
};

class ApplicationWindow : public DictionaryWindow {
    Q_OBJECT
public:
    using DictionaryWindow::DictionaryWindow;

    // The icon of the application (or dictionary file) whose dictionary the window shows.
    QImage paletteIcon() const override;
};

class ScriptingAdditionsWindow : public DictionaryWindow {
    Q_OBJECT
public:
    using DictionaryWindow::DictionaryWindow;

    // The icon of scripting additions.
    QImage paletteIcon() const override;
};

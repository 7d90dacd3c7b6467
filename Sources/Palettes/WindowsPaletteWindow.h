#pragma once
// The script document's window, a palette window like every document window of the program
// (the base class lives with the kit's value classes, below the value viewers, the event log
// and the dictionary viewer).
#include "PellamKit/Utilities/PaletteWindows/WindowsPaletteWindow.h"

class ScriptDocumentBase;

// The script document of a palette window, or null.
ScriptDocumentBase* ScriptDocumentOf(const WindowsPaletteWindow* window);

// A script document's window. Besides the palette's questions it announces first-responder
// changes to the focus-ring scroll views (QVXFocusRectScrollViewResponderChanged, object: the
// responder asked for, user info {"oldResponder": the previous one}).
class ScriptWindow : public WindowsPaletteWindow {
    Q_OBJECT
public:
    explicit ScriptWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    bool makeFirstResponder(QWidget* responder) override;
};

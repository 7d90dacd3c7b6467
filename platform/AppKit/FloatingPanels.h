#pragma once
// Panels (palettes, inspectors, the find panel) float above the program's document windows: a
// document window the user activates or clicks into is raised by the window manager, and the
// shown panels are raised back over it, without taking the keyboard. Windows of other programs
// are left where they are.
class QObject;

namespace AppKit {

// Keeps the shown panels above the document windows (installed once by the application object).
void KeepPanelsAboveDocumentWindows(QObject* application);

}  // namespace AppKit

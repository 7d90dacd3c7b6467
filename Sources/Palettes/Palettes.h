#pragma once
// The program's palettes in the inspector window, and the Window menu's command that shows
// them.
class QMenu;
class QVXInspectorWindow;

// Adds "Show Palettes" to `windowMenu`; the inspector window and its panels are made when it
// is first chosen.
void InstallPalettesMenuItem(QMenu* windowMenu);
// The inspector window with the program's panels (made on first use).
QVXInspectorWindow* ProgramInspector();

#pragma once
// The program's inspector panels over its files menus: the Scripts inspector and the
// Clippings inspector, put in the inspector window at start-up, and the Window menu's command
// that shows and hides them.
class QMenu;
class QObject;

// Makes the inspectors once (they live for the process), puts them in the inspector window and
// adds "Show Inspectors" to `windowMenu`, its target living as long as `owner`.
void InstallInspectors(QObject* owner, QMenu* windowMenu);

#pragma once
// The program's Scripts menu: it mirrors the "Scripts" folders (beside the application, in
// the user's data folder and in the local one) and runs the scripts chosen from it.
class QObject;

// Adds the Scripts menu to the main menu and fills it; the controller lives as long as `owner`.
void BuildScriptsMenu(QObject* owner);

#pragma once
// The program's answer to a script that asks the person at the machine (display dialog,
// display alert and the choose commands of the standard additions): the question comes up as
// a window of the program, on the main thread, while the asking script waits for the answer.

// Installs the program's interaction handler for the standard additions.
void InstallScriptInteraction();

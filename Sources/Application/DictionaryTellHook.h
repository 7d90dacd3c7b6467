#pragma once
// The program's part of writing dictionary text into scripts: the dictionary windows find the
// frontmost script document (or a new one) through the hook installed here.

// Fills DictionaryViewer's script-target provider with the main controller's
// findTopScript/createNewScript.
void InstallDictionaryTellHook();

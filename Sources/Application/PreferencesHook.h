#pragma once
// Connects the program's "Preferences…" command to the framework's preferences window.

// Installs the showPreferences hook of the main controller.
void InstallPreferencesHook();

#pragma once
// The program's part of the user's key equivalents: at launch the keys the user gave the
// menu commands replace the ones the menus were built with.

// Fills the main controller's applyUserMenuKeys hook.
void InstallMenuKeysHooks();

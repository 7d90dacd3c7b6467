#pragma once
// The program's update check and crash reports: the crash handler is installed, and the main
// controller's launch steps and "Check for Updates…" are given the update controller and the
// crash reporter.

// Call once the Qt application and the program's bundle exist, before the controller is made.
void InstallSoftwareUpdateHooks();

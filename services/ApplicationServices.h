#pragma once
// Start-up of the application services.

// Makes the scripting lock and installs the scripting component's type names. The program
// calls it on the main thread during start-up, before any other thread exists; calling it
// again is harmless.
void InitApplicationServices();

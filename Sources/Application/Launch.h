#pragma once
// Starting the program: the Qt application, the program's bundle, the application object, the
// document controller and an application controller, then the event loop until Quit.
#include <functional>
#include <memory>

class MainController;

using MainControllerFactory = std::function<std::unique_ptr<MainController>()>;

// Runs the program with the controller `makeController` makes (after the Qt application
// exists); answers the exit status.
int RunApplication(int& argc, char** argv, const MainControllerFactory& makeController);

// Opens the program's Apple-event receive port and registers the process under the main
// bundle's identifier, name and signature; a failure is logged and the program goes on.
void OpenReceivePort();

// Runs `run`, logging whatever escapes it; 1 when something did.
int RunLoggingEscapes(const std::function<int()>& run);


#pragma once
// The Apple events TextPad answers: the standard commands on its objects (get, set, count,
// exists, make, delete, close) and the application's own (open, open application, reopen,
// quit).

#include "TextPadModel.h"

namespace TextPad {

// Installs the handlers in the application's table; the model must outlive them. The quit
// event only marks the model (Model::QuitRequested); the main loop ends the process.
void InstallCommands(Model& model);

}  // namespace TextPad

#pragma once
// The Apple events TextPad answers: the standard commands on its objects (get, set, count,
// exists, make, delete, close) and the application's own (open, open application, reopen,
// quit).

#include "TextPadModel.h"

#include <string>

namespace TextPad {

// Installs the handlers in the application's table; the model must outlive them. The quit
// event only marks the model (Model::QuitRequested); the main loop ends the process.
void InstallCommands(Model& model);

// Answers 'ascr'/'gdte' (the scripting component asking for terms) with the text of the
// scripting definition in the bundle's Resources folder. Without a bundle there is none to
// give, and the event is not handled.
void InstallTerminologyHandler(const std::string& bundlePath);

}  // namespace TextPad

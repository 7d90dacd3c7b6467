#pragma once
// The local variables of a running call as a debugger shows them: every variable that holds
// a value, under the name as the script first spells it.

#include "engine/Interpreter.h"

#include <string>
#include <utility>
#include <vector>

namespace AppleScript {

std::vector<std::pair<std::u16string, VariablePtr>> FrameLocals(const Interpreter::CallFrame& frame);

// The local of that name (any case); null when the frame has none that holds a value.
VariablePtr FrameLocal(const Interpreter::CallFrame& frame, std::u16string_view name);

// The frame's name on the call stack: its handler's name, "run" for a script's statements.
std::u16string FrameName(const Interpreter::CallFrame& frame);

}  // namespace AppleScript

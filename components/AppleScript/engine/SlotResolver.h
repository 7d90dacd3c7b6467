#pragma once
// Numbers the local variables of every handler and script body of a tree, so that the
// interpreter keeps a frame's locals in an array and finds each by its number: a variable's
// name is looked up once, when the tree is made, rather than on every read and write.

#include "engine/Ast.h"

namespace AppleScript {

// Gives every body in the tree its ScopeLayout and every variable its slot. Called on each
// program the parser or the storage reader makes; a tree without layouts still runs, with
// its locals found by name.
void ResolveSlots(Program& program);

}  // namespace AppleScript

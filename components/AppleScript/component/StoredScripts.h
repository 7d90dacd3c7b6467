#pragma once
// The component's own bytes of a stored script (what OSAStore hands out before the OSA layer
// adds its trailer): the engine's compiled-script format, with or without the source.

#include "engine/Interpreter.h"

#include <cstdint>
#include <span>
#include <vector>

namespace AppleScript {

// runOnly leaves the source out; sourcePrinted marks a kept source as the program's printing.
// errOSACorruptData when the script cannot be stored.
OSErr StoreScriptBytes(const ScriptPtr& script, bool runOnly, std::vector<uint8_t>& bytes, bool sourcePrinted = false);

// A script object of the interpreter from stored bytes; hasSource tells whether its source
// came along, sourcePrinted (when given) whether that source is the program's printing as
// stored. errOSACorruptData, errOSADataFormatTooNew and the like for bytes it refuses.
OSErr LoadScriptBytes(Interpreter& interpreter, std::span<const uint8_t> bytes, ScriptPtr& script, bool& hasSource,
                      bool* sourcePrinted = nullptr);

}  // namespace AppleScript

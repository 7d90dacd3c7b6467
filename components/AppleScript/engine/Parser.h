#pragma once
// Builds the tree of a script from its tokens. Syntax errors are thrown as ScriptError with
// the range of the offending token and the language's wording ("Expected end of line but
// found identifier.").

#include "engine/Ast.h"

#include <memory>
#include <string_view>

namespace AppleScript {

class ApplicationBridge;

// Compiles source text into a program (lexing and parsing); throws ScriptError. With a bridge,
// applications' and scripting additions' terms are known; without one, only the language's.
std::shared_ptr<Program> CompileSource(std::u16string_view source, ApplicationBridge* bridge = nullptr);
class Terminology;
// The same for a script with a dictionary of its own (a bundle library's): its commands and
// constants are known, and handlers may be written for its commands.
std::shared_ptr<Program> CompileSource(std::u16string_view source, ApplicationBridge* bridge,
    std::shared_ptr<const Terminology> ownTerms);

}  // namespace AppleScript

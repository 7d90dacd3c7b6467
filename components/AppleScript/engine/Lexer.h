#pragma once
// Turns source text into tokens. Line ends are CR, LF, CRLF (one line end), U+2028 and
// U+2029; "¬" joins a line to the next; comments are "--" and "#" to the end of the line and
// nested "(* … *)"; strings take backslash escapes; |bars| quote identifiers; «…» is a raw
// form; keywords are matched later, without regard to case.

#include "engine/Token.h"

#include <string_view>

namespace AppleScript {

// Throws ScriptError (a syntax error with its source range) on malformed input.
TokenStream Tokenize(std::u16string_view source);

}  // namespace AppleScript

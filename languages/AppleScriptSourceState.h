#pragma once
// The source state of a position in AppleScript source: code, string literal or comment, and
// the range of the token that holds it. Bracket balancing, the automatic closing of brackets
// and double-click selection ask it. It reads only the line that holds the position, starting
// from the stored record of the line before.

#include "languages/ScriptSourceModel.h"

namespace AppleScriptSource {

// kSourceStateCode, kSourceStateString or kSourceStateComment (COSALanguage.h). When `range`
// is given it receives the token's range: for a string or a comment the token itself (a line
// comment and a block comment left open take the line end too); for code, from the start of
// the last string, comment or barred identifier before it on the line (or the line's start)
// to just after the token holding the position.
long GetSourceState(const ScriptSourceModel& model, SInt32 position, NSRange* range);

}  // namespace AppleScriptSource


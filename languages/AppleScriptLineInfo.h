#pragma once
// Line information of AppleScript source: the per-line parse and its incremental update after
// an edit. The editor calls ParseText on every keystroke, so it parses the edited lines and
// then follows the change downward only as far as it reaches: it stops at the first line
// whose state at its end came out as it was before the edit, since every later line then
// starts, and so ends, as before.

#include "languages/ScriptSourceModel.h"

namespace AppleScriptSource {

// Parses the line starting at `lineStart`. On entry `info` holds the record of the line before
// (all zero for the first line); on return the record of this line.
void ParseLine(SourceText text, SInt32 lineStart, LineInfo* info);

// The rest of a line after its first token: continuations, strings, barred identifiers,
// comments (with their markers) and block comments that open here.
void ScanLineRest(SourceText text, SInt32 end, SInt32* pos, LineInfo* info);

// The part of a line inside a block comment: stops at the line end, or where the comment
// closes (its depth back at 0).
void ScanBlockCommentLine(SourceText text, SInt32 end, SInt32* pos, LineInfo* info);

// Updates the records after the text in `editedRange` (location and length in the new text)
// changed the text's length by `lengthChange`. Nothing happens when both are 0.
void ParseText(ScriptSourceModel& model, NSRange editedRange, SInt32 lengthChange);

// Re-parses from `firstParagraph` on, `current` being the new record of the line before it,
// until a line's new record carries the same state to the next line as its stored one did.
void PropagateLineInfo(ScriptSourceModel& model, SInt32 firstParagraph, LineInfo current);

}  // namespace AppleScriptSource

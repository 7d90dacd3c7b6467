#pragma once
// The tell statements enclosing a place in AppleScript source, found by reading the source
// text: the scan starts at the nearest handler that begins with "on" before the place (or at
// the start of the text), follows the blocks down to the end of the place's line, and keeps
// the tell statements still open there, outermost first.

#include "languages/ScriptSourceModel.h"

#include <vector>

// One enclosing tell statement.
struct TellContextRec {
    SInt32 start = 0;        // the word "tell"
    // Just past the header: past the line end of a tell block's first logical line; at the
    // line end of a tell whose "to" ends its line; after "to" and the blanks and comments
    // after it in a one-line tell.
    SInt32 headerEnd = 0;
    bool isAppTarget = false;   // the target is written "application" or "app"
    // The word "to" of a tell written with it; -1 for a tell block. The text before it is the
    // tell's target as a block header would name it.
    SInt32 toStart = -1;
};

namespace AppleScriptSource {

std::vector<TellContextRec> ParseTellContexts(const ScriptSourceModel& model, SInt32 position);

// Reads statements from *pos up to `end`, pushing a record for every tell statement it enters
// and popping it when the statement ends before `end`; returns at an "end" line (which closes
// the caller's block) or at `end`.
void ParseTellBlocks(SourceText text, SInt32 end, SInt32* pos, std::vector<TellContextRec>& records);

}  // namespace AppleScriptSource

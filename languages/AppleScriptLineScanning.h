#pragma once
// Steps of the line parser that stay inside one line: the rest of a string literal or of a
// barred identifier. Unlike the scanning functions, an escape here never takes a line end
// with it, so a line's record always describes that line alone.

#include "languages/AppleScriptCharacters.h"
#include "languages/UTF16Scan.h"

namespace AppleScriptSource {

// Moves past the closing quote (true), or to the line end or `end` (false).
bool ScanStringOnLine(SourceText text, SInt32 end, SInt32* pos);

// Moves past the closing bar (true), or to the line end or `end` (false).
bool ScanBarredIdentifierOnLine(SourceText text, SInt32 end, SInt32* pos);

// Moves to the line end or `end`.
inline void ScanToLineEnd(SourceText text, SInt32 end, SInt32* pos)
{
    SInt32 i = *pos;
    while (i < end) {
        i = SInt32(UTF16Scan::FindLineBreakCandidate(text.data(), i, end));
        if (i >= end || IsLineEnd(text[i]))
            break;
        ++i;
    }
    *pos = i;
}

}  // namespace AppleScriptSource

#pragma once
// Splitting text into lines or pieces, and joining lines back.

#include "MacToolboxLib/TCLString.h"

#include <vector>

// Appends the pieces of `text` between any of the `delimiters` units to `pieces` (which is
// not cleared). A CR followed by LF counts as one delimiter when CR is among the delimiters.
// The piece after the last delimiter is always appended, also when it is empty, so the empty
// text gives one empty piece.
void SplitString(const TCLString& text, const TCLString& delimiters,
                 std::vector<TCLString>& pieces);

// SplitString at LF, CR (CR LF being one break) and PARAGRAPH SEPARATOR.
void SplitLines(const TCLString& text, std::vector<TCLString>& lines);

// The lines with `separator` between them; no lines give the empty text.
TCLString JoinLines(const std::vector<TCLString>& lines, UniChar separator);

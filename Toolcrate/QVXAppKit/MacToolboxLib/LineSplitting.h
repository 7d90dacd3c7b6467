#pragma once
// Splitting text into lines or pieces, and joining lines back.

#include "MacToolboxLib/TCLString.h"

#include <cstddef>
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

// The line end most of a text's line ends are, CR LF pairs counted as one: 0 for CR, 1 for LF,
// 2 for CR LF (of ends used equally often, the one that comes first); -1 when it has none.
// `Unit` is any code unit in which CR and LF are themselves (UTF-8 bytes, UTF-16 units).
template <class Unit>
int PrevailingLineEndKind(const Unit* text, std::size_t length)
{
    std::size_t counts[3] = {};
    int first = -1;
    for (std::size_t i = 0; text && i < length; ++i) {
        int kind;
        if (text[i] == Unit('\r')) {
            kind = i + 1 < length && text[i + 1] == Unit('\n') ? 2 : 0;
            i += kind == 2 ? 1 : 0;
        } else if (text[i] == Unit('\n')) {
            kind = 1;
        } else {
            continue;
        }
        if (first < 0)
            first = kind;
        ++counts[kind];
    }
    int most = first;
    for (int kind = 0; first >= 0 && kind < 3; ++kind)
        if (counts[kind] > counts[most])
            most = kind;
    return most;
}

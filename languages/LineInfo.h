#pragma once
// LineInfo: what the editor keeps for every paragraph (line) of AppleScript source, computed
// by the language while the user types: the kind of line and the lexical state at its end.
// The gutter allows breakpoints on statement lines only; the table of contents looks for
// marker comments; the source-state queries start from the record of the line before.

#include "CarbonCore/MacTypes.h"

struct LineInfo {
    SInt32 kind = 0;
    UInt16 flags = 0;
    SInt16 commentDepth = 0;   // block comments open at the end of the line

    // The flags and the depth as the one 32-bit word they are compared by.
    UInt32 StateWord() const { return (UInt32(flags) << 16) | UInt16(commentDepth); }
    bool operator==(const LineInfo&) const = default;
};

// Kinds of line.
enum : SInt32 {
    kLineKindNone = 0,            // not parsed yet
    kLineKindLastBlank = 1,       // a blank last line with no line end after it
    kLineKindNoStatement = 2,     // continues a statement, is blank or a comment, or starts
                                  // with a structural keyword
    kLineKindStatement = 3,       // starts a statement: the only kind a breakpoint can go on
};

// State flags at the end of a line.
enum : UInt16 {
    kLineContinued = 0x0001,          // ends with "¬": the next line continues the statement
    kLineInString = 0x0004,           // ends inside an unclosed string literal
    kLineInBarredIdentifier = 0x0008, // ends inside an unclosed barred identifier
    kLineHasMarker = 0x1000,          // holds a marker comment (">>" or "»")
};

// The flags a line hands on to the next one; the marker flag belongs to its own line only.
inline constexpr UInt16 kLineCarriedFlags = kLineContinued | kLineInString | kLineInBarredIdentifier;


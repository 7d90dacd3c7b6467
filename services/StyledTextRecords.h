#pragma once
// Classic styled text: a text handle of bytes in a classic encoding ('TEXT') beside a style
// handle ('styl'): a signed 16-bit run count followed by one 20-byte record per style run,
// in text order. Every field is big-endian, in memory as in files and Apple events, so
// the handles pass between the platform, the scripting component and the program as they
// are. A run covers the bytes from its start up to the next run's start (the last run: up
// to the end of the text).
//
// Style data reaches the program from files and Apple events, so it is checked before use:
// the size must fit the count, the first run must start at 0, and starts must rise (or
// stay) and lie within the text. Records sit at offset 2, unaligned and big-endian: they are
// always read and written field by field through StyleRecords, never addressed in place.

#include "CarbonCore/MacTypes.h"
#include "MacToolboxLib/ToolboxValueTypes.h"

// One run record (the layout of the platform's ScrpSTElement).
struct ScrpSTElement {
    SInt32 scrpStartChar;
    SInt16 scrpHeight;  // ascent + descent + leading
    SInt16 scrpAscent;
    SInt16 scrpFont;    // font family number
    UInt8 scrpFace;     // bold 0x01, italic 0x02, underline 0x04, outline 0x08, shadow 0x10,
                        // condense 0x20, extend 0x40
    UInt8 filler;
    SInt16 scrpSize;
    RGBColor scrpColor;
};
static_assert(sizeof(ScrpSTElement) == 20);

// The style argument of the stream's styled operations.
struct TextStyle {
    SInt16 tsFont;
    UInt8 tsFace;
    UInt8 filler;
    SInt16 tsSize;
    RGBColor tsColor;
};

// Same font, face, size and colour.
bool SameTextStyle(const TextStyle& a, const TextStyle& b);
bool SameTextStyle(const ScrpSTElement& run, const TextStyle& style);

namespace StyleRecords {

constexpr long kHeaderSize = 2;
constexpr long kRecordSize = 20;
constexpr long kLargestStatedCount = 32766;

// The stored run count (0 for a handle shorter than 2 bytes).
SInt16 StoredCount(Handle styles);
void SetStoredCount(Handle styles, SInt16 count);
// The number of records the handle really holds: the smaller of the stored count and what
// its size allows; 0 for a null handle.
long UsableCount(Handle styles);
ScrpSTElement Read(Handle styles, long index);
void Write(Handle styles, long index, const ScrpSTElement& record);
SInt32 StartOf(Handle styles, long index);
void SetStart(Handle styles, long index, SInt32 start);

// noErr when the style handle is sound for a text of textSize bytes; paramErr otherwise
// (size not 2 + 20 × n, a stored count of at most 32766 that differs from n, a first run not
// at 0, a start that falls, or one beyond the text).
OSErr Validate(Handle styles, long textSize);

}  // namespace StyleRecords

// The index of the last run whose start is not above `offset`, searching from run `first`;
// -1 for an offset before the first run or an empty table.
long FindStyleRun(long first, long offset, Handle styles);

// Removes the bytes [start, end) from the text and fixes the runs (styles may be null). The
// range is clamped to the text.
void DeleteStyledText(Handle text, Handle styles, long start, long end);

// The metrics of a font (the platform's FetchFontInfo), from the classic family, size and face.
struct FontInfo {
    SInt16 ascent;
    SInt16 descent;
    SInt16 widMax;
    SInt16 leading;
};
FontInfo FetchFontInfo(SInt16 font, SInt16 size, UInt8 face);

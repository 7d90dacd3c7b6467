#pragma once
// Classic styled text ('TEXT' + 'styl', or a styled-text descriptor) to and from the
// program's AttributedString.
//
// Offset maps: attToStylesMap maps a character offset (UTF-16 units) in the attributed
// string to the byte offset in the classic text, stylesToAttMap the other way. A conversion
// resets both to { 0 → 0 } and adds one entry to each at the end of every run whose byte
// length differs from its length in characters; between entries both offsets advance
// together.

#include "services/AttributedString.h"
#include "services/StyledTextRecords.h"

#include "AppleEvents/AEDataModel.h"

#include <map>

using OffsetMap = std::map<SInt32, SInt32>;

// A source-style table: a handle of 18-byte entries (count, line height, ascent, font, face,
// filler, size, red, green, blue). When one is given, the size field of each run holds 10 +
// the index of the run's style in the table; only the entry's size is read.
using STHandle = Handle;

// The attributes of one classic style: the font (bold and italic applied), the colour and,
// for face bit 0x04, underlining. Cached (up to a few thousand styles, then started afresh).
QVariantMap GetQDStyleAttributes(SInt16 font, UInt8 face, SInt16 size, const RGBColor* colour);

// The text encoding classic text in a font family uses (the script range of its number).
TextEncoding FontFamilyTextEncoding(SInt16 family);

// Converts; sizes above maxSize are capped at it. Unsound style data throws paramErr. A run
// whose style index lies outside the table gets no token attribute and keeps its own size.
AttributedString ToAttributedString(Handle* text, Handle* styles, OffsetMap& attToStylesMap,
                                    OffsetMap& stylesToAttMap, STHandle table, SInt16 maxSize);
AttributedString StyledTextToAttributedString(Handle* text, Handle* styles, STHandle table, SInt16 maxSize);

// A 'STXT' descriptor through its 'ktxt' and 'ksty' parts; any other descriptor as its text
// without attributes. Statuses are thrown as `long`.
AttributedString ConvertStyledTextDesc(const AEDesc* desc, OffsetMap& attToStylesMap,
                                       OffsetMap& stylesToAttMap, STHandle table, SInt16 maxSize);
AttributedString StyledDescToAttributedString(const AEDesc* desc, STHandle table, SInt16 maxSize);

// Writes the attributed string as classic styled text in the system encoding (characters it
// cannot hold become "?", LF becomes CR) and replaces the caller's handles with the new ones
// (disposing, or releasing as resources, the previous ones). Empty text gives a null style
// handle. On failure the caller's handles stay as they were.
void FromAttributedString(const AttributedString& string, Handle* text, Handle* styles);

#pragma once
// The toolbox's text type and its conversions to and from every other text form the lower
// layers meet: platform strings (QString; a null QString means "no string"), file-system
// names, integers, four-character codes and byte strings in a named encoding.
//
// Failures are thrown as `long` statuses: kTextMalformedInputErr (-8739) when text cannot be
// made from the input, paramErr when a null buffer comes with a nonzero length.

#include "CarbonCore/MacTypes.h"

#include <QString>
#include <cstddef>
#include <string>

// UTF-16 code units in the machine's byte order, unnormalised; surrogate pairs are two units.
using TCLString = std::u16string;

// A file-system name: a length and up to 255 UTF-16 units (Files/Files.h).
struct HFSUniStr255;

// One shared empty string, for functions that must return a reference to an empty text.
extern const TCLString gEmptyString;

// --- To the UTF-16 string --------------------------------------------------------------

// A null QString gives the empty string.
TCLString ToTCLString(const QString& string);
// The same into `out`; `encoding` is kept for callers' sake and not used.
void FromCFString(const QString& string, TCLString& out, TextEncoding encoding = 0x0100);
TCLString ToTCLString(const HFSUniStr255& name);
// Bytes in a text encoding; a byte-order mark of a Unicode encoding is honoured. ASCII
// (0x0600) is widened byte by byte without a converter, so it never fails.
TCLString ToTCLString(const void* bytes, std::size_t length, TextEncoding encoding);
// Decimal text of the number.
TCLString ToTCLString(long number);
// The code's four characters, first character first, read as Mac OS Roman.
TCLString OSTypeToTCLString(OSType code);
// The code as it goes into a settings key: its four characters, as above, when none is a
// control character; otherwise (the code 0 among them) "0x" and eight hex digits, which any
// stored form can hold.
TCLString OSTypeToKeyText(OSType code);

// --- From the UTF-16 string ------------------------------------------------------------

// A new (non-null) platform string of the units; `units` may be null when `length` is 0.
QString ToCFString(const UniChar* units, std::size_t length);
QString ToCFMutableString(const UniChar* units, std::size_t length);

// The first 255 units at most.
void FromTCLString(const TCLString& text, HFSUniStr255& out);
// The text in `encoding`, '?' for characters the encoding cannot hold; throws
// coreFoundationUnknownErr (-4960) when nothing could be converted.
void FromTCLString(const TCLString& text, std::string& out, TextEncoding encoding);

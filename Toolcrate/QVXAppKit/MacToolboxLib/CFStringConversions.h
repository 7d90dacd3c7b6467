#pragma once
// Conversions between platform strings (QString; null means "no string") and the byte-level
// text forms: byte strings in an encoding, file-system names, Pascal strings and data.
//
// Failures are thrown as `long` statuses: kTextMalformedInputErr (-8739) when a string cannot
// be made from the input, coreFoundationUnknownErr (-4960) when text cannot be turned into
// bytes, paramErr when a null buffer comes with a nonzero length.

#include "MacToolboxLib/TCLString.h"

#include <QByteArray>
#include <QString>
#include <string>

// The text in `encoding`, '?' for characters the encoding cannot hold, no byte-order mark.
// A null or empty string gives no bytes.
void FromCFString(const QString& string, std::string& out, TextEncoding encoding);
// The first 255 units at most; a null string gives length 0.
void FromCFString(const QString& string, HFSUniStr255& out);
// The text as a Pascal string; -4960 when it needs more than 255 bytes or holds a character
// the encoding cannot hold (`out` is then the empty Pascal string). Null gives the empty one.
void FromCFString(const QString& string, Str255& out, TextEncoding encoding);
void FromCFData(const QByteArray& data, std::string& out);

// A Pascal string in the system encoding.
QString ToCFString(ConstStr255Param pascal);
// Bytes in `encoding`; a byte-order mark of a Unicode encoding is honoured.
QString ToCFString(const void* bytes, std::size_t length, TextEncoding encoding);
QString ToCFString(const HFSUniStr255& name);

QString ToCFMutableString(const HFSUniStr255& name);
QString ToCFMutableString(ConstStr255Param pascal);
QString ToCFMutableString(const void* bytes, std::size_t length, TextEncoding encoding);

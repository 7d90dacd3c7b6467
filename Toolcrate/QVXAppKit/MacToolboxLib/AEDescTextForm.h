#pragma once
// A text form of descriptor trees, written and read back:
//
//   list          [item, item]            "[]" when empty
//   record        {0x6b657931:value, 0x6b657932:value}
//   Apple event   clss/evid{parameters, 0x61646472$attribute}   (class and ID as raw characters)
//   other         0x6c6f6e67(0x0000002a)  the type code, then the data bytes in hexadecimal
//
// Codes are "0x" and eight lower-case hexadecimal digits, most significant byte first. Data
// bytes keep the order they have in memory, so the text of numbers is machine-specific.

#include "CarbonCore/MacTypes.h"

class CAEDesc;
class CAEDescReader;

// A new handle, owned by the caller, with exactly the text form and no terminator.
// Failures are thrown as `long`.
Handle FlattenAEDesc(const CAEDescReader& desc);

// Reads one value from the start of the text into `result`; text after it is ignored. Blanks
// (spaces and tabs) may stand before any token and any hexadecimal digit. Text where no
// value begins (nothing at all, or a typed value without its "(") leaves `result` unchanged.
// An item of a list or a field of a record that is not well formed throws -1700; what was
// added to `result` before stays there. When `addToRecord` is true and the text is a record,
// its fields are added to `result` if that already is a record or an Apple event (the braces
// part of an event's text fills an existing event this way).
void InflateAEDesc(const char* text, long length, CAEDesc& result, bool addToRecord);
// The same over the handle's whole size; the handle's state is kept.
void InflateAEDesc(Handle text, CAEDesc& result, bool addToRecord);

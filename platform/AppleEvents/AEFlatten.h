#pragma once
// A descriptor as a flat run of bytes, for pasteboards and for other processes, and back.
//
// The flattened form (every count, length and code big-endian):
//
//   offset 0   4 bytes   magic "AEfl"
//   offset 4   4 bytes   format version, 1
//   offset 8   4 bytes   descriptor type
//   offset 12  4 bytes   data length n (0: no data)
//   offset 16  n bytes   data
//
// A descriptor's data is copied as it lies in memory: numbers and UTF-16 text keep the
// machine's byte order. Lists, records and Apple events hold their items in container form,
// which is also how their data look in memory (AEGetDescData):
//
//   list          "\xAElst", item count, items
//   record        "\xAErec", field count, fields
//   Apple event   "\xAEevt", attribute count, attributes, parameter count, parameters,
//                 then one byte per parameter: 1 when it has been read, otherwise 0
//   item          keyword (4 bytes; '****' in a list), type (4 bytes), data length n
//                 (4 bytes), n bytes of data
//
// Counts and lengths are 32-bit. Containers nest at most kAEMaximumNestingDepth deep.
//
// AEUnflattenDesc takes untrusted bytes: it checks the magic, the version, every count and
// length against the bytes that are really there (no allocation is sized from a count
// alone), the nesting depth, the read marks, and that no bytes are left over, before it makes
// anything. Bad bytes give errAECorruptData (-1702), a later format version
// errAENewerVersion (-1706); the result is then empty.

#include "AppleEvents/AEDataModel.h"

constexpr int kAEMaximumNestingDepth = 128;

// The number of bytes AEFlattenDesc writes for the descriptor.
Size AESizeOfFlattenedDesc(const AEDesc* theAEDesc);

// Writes the flattened form into the buffer. *actualSize (when not null) is the size of the
// flattened form; when it exceeds bufferSize nothing is written and the result is
// errAEBufferTooSmall (-1741).
OSStatus AEFlattenDesc(const AEDesc* theAEDesc, Ptr buffer, Size bufferSize, Size* actualSize);

// Reads a flattened descriptor of exactly bufferSize bytes into a new descriptor.
OSStatus AEUnflattenDesc(const void* buffer, Size bufferSize, AEDesc* result);

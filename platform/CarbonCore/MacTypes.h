#pragma once
// The basic value types every platform service and the layers above it share: status codes,
// four-character codes, Booleans, handles and Pascal strings, with the widths the stored
// formats (resource maps, descriptors, compiled scripts) rely on.

#include <cstddef>
#include <cstdint>

using UInt8 = std::uint8_t;
using SInt8 = std::int8_t;
using UInt16 = std::uint16_t;
using SInt16 = std::int16_t;
using UInt32 = std::uint32_t;
using SInt32 = std::int32_t;
using UInt64 = std::uint64_t;
using SInt64 = std::int64_t;

using OSErr = SInt16;       // a status as older services return it
using OSStatus = SInt32;    // a status as newer services return it
using Boolean = unsigned char;
using Byte = UInt8;
using Size = long;          // a block size; signed so that -1 can mean "unknown"
using UniChar = char16_t;   // one UTF-16 code unit
using UniCharCount = unsigned long;

// A four-character code: 32 bits, its first character in the most significant byte.
using FourCharCode = UInt32;
using OSType = FourCharCode;
using ResType = FourCharCode;
using DescType = FourCharCode;
using AEKeyword = FourCharCode;

// Memory Manager blocks: a pointer block, and a relocatable block reached through its
// master pointer (a handle).
using Ptr = char*;
using Handle = char**;

// Pascal strings: a length byte followed by at most 255 bytes.
using Str255 = unsigned char[256];
using Str63 = unsigned char[64];
using Str31 = unsigned char[32];
using StringPtr = unsigned char*;
using ConstStringPtr = const unsigned char*;
using ConstStr255Param = const unsigned char*;

using TextEncoding = UInt32;

constexpr OSStatus noErr = 0;

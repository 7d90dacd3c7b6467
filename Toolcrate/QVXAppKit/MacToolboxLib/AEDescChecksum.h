#pragma once
// CRC-32/MPEG-2 checksums (polynomial 0x04C11DB7, most significant bit first, no reflection,
// no final inversion) over bytes, handles and descriptor trees. The program uses the
// descriptor checksum to notice changed values and as a cache key; checksums are compared
// only within one process (4-byte codes are hashed in the machine's byte order).

#include "CarbonCore/MacTypes.h"

class CAEDescReader;

// The CRC of `length` bytes continued from `start`; a length of 0 or less gives `start`.
UInt32 CalculateChecksumP(const void* bytes, long length, UInt32 start);
// The same over all bytes of the handle; a null handle gives `start`.
UInt32 CalculateChecksumH(Handle handle, UInt32 start);
// The CRC of the handle's bytes started at 0xFFFFFFFF.
UInt32 CalculateChecksum(Handle handle);

// A descriptor without data gives `start`. Any other gives the checksum of its tree (the
// type codes, keys or indices and data of every leaf, list and record items in order)
// continued from `start`, plus 1. Pass a previous result as `start` to checksum several
// values together.
UInt32 CalculateAEDescChecksum(const CAEDescReader& desc, UInt32 start);

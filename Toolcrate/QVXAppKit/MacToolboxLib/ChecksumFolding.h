#pragma once
// The carry-less-multiplication path of the CRC-32/MPEG-2 byte loop, for processors that have
// such an instruction. Private to the checksum code.

#include "CarbonCore/MacTypes.h"

#include <cstddef>

namespace ChecksumFolding {

// True when this processor can run Fold.
bool Available();

// Folds `blocks` 16-byte blocks (at least 1), starting from the running value `crc`, into a
// 16-byte remainder-equivalent: the CRC of those 16 bytes from 0 is the CRC of the blocks from
// `crc`.
void Fold(const UInt8* bytes, std::size_t blocks, UInt32 crc, UInt8 remainder[16]);

}  // namespace ChecksumFolding

#pragma once
// A reference to an existing file or folder: opaque fixed-size bytes that callers copy,
// store (in 'fsrf' descriptors, alias records) and compare bytewise. What the bytes mean is
// private to the File Manager (see FSRefCodec.h); every call re-checks the item they name.

#include "CarbonCore/MacTypes.h"

constexpr std::size_t kFSRefSize = 80;

struct FSRef {
    UInt8 hidden[kFSRefSize];
};
using FSRefPtr = FSRef*;

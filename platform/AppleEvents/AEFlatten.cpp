// Flattening descriptors into the byte form of AEFlatten.h and reading that form back.

#include "AppleEvents/AEFlatten.h"

#include "AppleEvents/AEContainerFormat.h"
#include "CarbonCore/FourCharCode.h"

#include <cstring>

using namespace AEInternal;

namespace {

constexpr UInt32 kFlatMagic = FOUR_CHAR_CODE("AEfl");
constexpr UInt32 kFlatVersion = 1;
constexpr Size kFlatHeaderSize = 16;  // magic, version, type, data length

}  // namespace

// Only adds the 16 header bytes to the data size, without validating the content, so AEFlattenDesc
// may still refuse a descriptor that has a size here.
Size AESizeOfFlattenedDesc(const AEDesc* theAEDesc)
{
    return kFlatHeaderSize + AEGetDescDataSize(theAEDesc);
}

OSStatus AEFlattenDesc(const AEDesc* theAEDesc, Ptr buffer, Size bufferSize, Size* actualSize)
{
    // Cleared first, so a refusal before the size is known reports 0.
    if (actualSize)
        *actualSize = 0;
    if (!theAEDesc || bufferSize < 0 || (bufferSize > 0 && !buffer))
        return paramErr;
    // Only well-formed containers leave the process: the reader would refuse anything else.
    std::string_view data = DataOf(theAEDesc);
    if (OSErr err = ValidateData(theAEDesc->descriptorType, data, kAEMaximumNestingDepth))
        return err;
    const Size needed = kFlatHeaderSize + Size(data.size());
    // Stored before the capacity check, so a caller can ask for the size with a null buffer and
    // bufferSize 0: 10 bytes of data give 26 along with errAEBufferTooSmall.
    if (actualSize)
        *actualSize = needed;
    if (bufferSize < needed)
        return errAEBufferTooSmall;
    CarbonCore::StoreBigEndian32(kFlatMagic, buffer);
    CarbonCore::StoreBigEndian32(kFlatVersion, buffer + 4);
    CarbonCore::StoreBigEndian32(theAEDesc->descriptorType, buffer + 8);
    CarbonCore::StoreBigEndian32(UInt32(data.size()), buffer + 12);
    if (!data.empty())
        std::memcpy(buffer + kFlatHeaderSize, data.data(), data.size());
    return noErr;
}

OSStatus AEUnflattenDesc(const void* buffer, Size bufferSize, AEDesc* result)
{
    if (!result)
        return paramErr;
    // Emptied ahead of the checks, so that each refusal below leaves the caller an empty
    // descriptor.
    AEInitializeDesc(result);
    if (bufferSize < 0 || (bufferSize > 0 && !buffer))
        return paramErr;
    if (bufferSize < kFlatHeaderSize)
        return errAECorruptData;
    const char* bytes = static_cast<const char*>(buffer);
    if (CarbonCore::LoadBigEndian32(bytes) != kFlatMagic)
        return errAECorruptData;
    const UInt32 version = CarbonCore::LoadBigEndian32(bytes + 4);
    // A version above 1 is reported as newer; 0 falls through to the next test and counts as
    // corrupt.
    if (version > kFlatVersion)
        return errAENewerVersion;
    if (version != kFlatVersion)
        return errAECorruptData;
    const DescType type = CarbonCore::LoadBigEndian32(bytes + 8);
    const Size length = CarbonCore::LoadBigEndian32(bytes + 12);
    // The subtraction cannot go negative after the size check above. Equality refuses both
    // truncated data and leftover bytes: a 26-byte buffer must state a length of exactly 10.
    if (bufferSize - kFlatHeaderSize != length)
        return errAECorruptData;
    std::string_view data(bytes + kFlatHeaderSize, std::size_t(length));
    if (OSErr err = ValidateData(type, data, kAEMaximumNestingDepth))
        return err;
    return NewDesc(type, data.data(), length, result);
}

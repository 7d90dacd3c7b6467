// Making, copying and disposing of descriptors, and reading their data.

#include "AppleEvents/AEContainerFormat.h"
#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEFlatten.h"
#include "CarbonCore/MacMemory.h"

#include <algorithm>
#include <cstring>

using namespace AEInternal;

// Makes descriptors from raw bytes and copies their data back out, each descriptor holding its
// bytes in a handle of its own. Creation checks the bytes against their type before NewDesc builds
// the handle, while duplication passes on the bytes of an existing descriptor without checking
// them again. Disposal ends in the same null state that initialization gives, so a second disposal
// of the same variable finds no handle and does nothing.
void AEInitializeDesc(AEDesc* desc)
{
    if (!desc)
        return;
    desc->descriptorType = typeNull;
    desc->dataHandle = nullptr;
}

OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result)
{
    if (!result)
        return paramErr;
    AEInitializeDesc(result);
    // A negative size has to be refused here, as the cast to size_t below would turn it into a
    // huge length. A null pointer is accepted only with size 0.
    if (dataSize < 0 || (dataSize > 0 && !dataPtr))
        return paramErr;
    std::string_view bytes(static_cast<const char*>(dataPtr), std::size_t(dataSize));
    if (OSErr err = ValidateData(typeCode, bytes, kAEMaximumNestingDepth))
        return err;
    return NewDesc(typeCode, dataPtr, dataSize, result);
}

OSErr AEDisposeDesc(AEDesc* theAEDesc)
{
    if (!theAEDesc)
        return noErr;
    if (theAEDesc->dataHandle) {
        // This takes the address of the data block, so it must run while the handle still exists.
        ForgetPositions(*theAEDesc->dataHandle);
        DisposeHandle(theAEDesc->dataHandle);
    }
    AEInitializeDesc(theAEDesc);
    return noErr;
}

OSErr AEDuplicateDesc(const AEDesc* theAEDesc, AEDesc* result)
{
    if (!theAEDesc || !result)
        return paramErr;
    if (theAEDesc == result)
        return noErr;
    std::string_view data = DataOf(theAEDesc);
    return NewDesc(theAEDesc->descriptorType, data.data(), Size(data.size()), result);
}

Size AEGetDescDataSize(const AEDesc* theAEDesc)
{
    return Size(DataOf(theAEDesc).size());
}

OSErr AEGetDescData(const AEDesc* theAEDesc, void* dataPtr, Size maximumSize)
{
    if (!theAEDesc || maximumSize < 0 || (maximumSize > 0 && !dataPtr))
        return paramErr;
    std::string_view data = DataOf(theAEDesc);
    // Data longer than the buffer is cut off without an error: 10 bytes read with a maximumSize of
    // 4 copy 4 and still return noErr.
    const std::size_t count = std::min(data.size(), std::size_t(maximumSize));
    if (count)
        std::memcpy(dataPtr, data.data(), count);
    return noErr;
}

OSErr AEReplaceDescData(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* theAEDesc)
{
    if (!theAEDesc)
        return paramErr;
    AEDesc fresh;
    // Building the new descriptor first leaves the old one untouched on failure, and lets dataPtr
    // point into the data being replaced.
    if (OSErr err = AECreateDesc(typeCode, dataPtr, dataSize, &fresh))
        return err;
    AEDisposeDesc(theAEDesc);
    *theAEDesc = fresh;
    return noErr;
}

Boolean AECheckIsRecord(const AEDesc* theDesc)
{
    // The verdict comes from the layout of the data, not from descriptorType, so a record that
    // carries another type code still counts.
    return ValidateBody(DataOf(theDesc), kRecordTag, kAEMaximumNestingDepth) == noErr;
}

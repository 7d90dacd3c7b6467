// The trailer of stored scripts.

#include "OSA/OSAStoredScript.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"
#include "OSA/OSA.h"

#include <memory>

namespace OSA {

// The view borrows the handle's memory: it holds only while the descriptor is neither changed nor
// disposed of.
std::string_view DescBytes(const AEDesc& data)
{
    // A descriptor is a plain struct whose handle holds its data (AEDataModel.h).
    if (!data.dataHandle || !*data.dataHandle)
        return {};
    return {*data.dataHandle, std::size_t(GetHandleSize(data.dataHandle))};
}

// Checks the marker in the trailer's second word before setting either output, so both keep their
// old values on false. Nothing is copied; `componentBytes` points into `data`.
bool StoredScriptParts(const AEDesc& data, std::string_view& componentBytes, OSType& storedBy)
{
    const std::string_view bytes = DescBytes(data);
    // Also keeps the subtraction below from going before the start of the data.
    if (bytes.size() < kStoredScriptTrailerSize)
        return false;
    const char* trailer = bytes.data() + bytes.size() - kStoredScriptTrailerSize;
    if (CarbonCore::LoadBigEndian32(trailer + 4) != kOSAStoredScriptTrailer)
        return false;
    storedBy = CarbonCore::LoadBigEndian32(trailer);
    componentBytes = bytes.substr(0, bytes.size() - kStoredScriptTrailerSize);
    return true;
}

// For callers that need the bytes to outlive the descriptor: the same split, but copied into a
// string.
bool SplitStoredScript(const AEDesc& data, std::string& componentBytes, OSType& storedBy)
{
    std::string_view bytes;
    if (!StoredScriptParts(data, bytes, storedBy))
        return false;
    componentBytes.assign(bytes);
    return true;
}

// Builds data and trailer in one buffer and replaces the descriptor's contents only at the end, so
// a failed read leaves `data` as it was. With 100 bytes of script, the subtype goes at offset 100
// and the marker at 104, both big-endian.
OSErr AppendStoredScriptTrailer(AEDesc& data, OSType storedBy)
{
    const Size size = AEGetDescDataSize(&data);
    // Every byte is written below: a large script's megabytes are not cleared first.
    const auto bytes = std::make_unique_for_overwrite<char[]>(std::size_t(size) + kStoredScriptTrailerSize);
    if (size > 0) {
        if (OSErr status = AEGetDescData(&data, bytes.get(), size); status != noErr)
            return status;
    }
    CarbonCore::StoreBigEndian32(storedBy, bytes.get() + size);
    CarbonCore::StoreBigEndian32(kOSAStoredScriptTrailer, bytes.get() + size + 4);
    return AEReplaceDescData(typeOSAGenericStorage, bytes.get(), size + Size(kStoredScriptTrailerSize), &data);
}

}  // namespace OSA

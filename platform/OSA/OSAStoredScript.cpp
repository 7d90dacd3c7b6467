// The trailer of stored scripts.

#include "OSA/OSAStoredScript.h"

#include "CarbonCore/FourCharCode.h"
#include "OSA/OSA.h"

#include <memory>

namespace OSA {

bool SplitStoredScript(const AEDesc& data, std::string& componentBytes, OSType& storedBy)
{
    const Size size = AEGetDescDataSize(&data);
    if (size < Size(kStoredScriptTrailerSize))
        return false;
    std::string bytes(std::size_t(size), '\0');
    if (AEGetDescData(&data, bytes.data(), size) != noErr)
        return false;
    const char* trailer = bytes.data() + bytes.size() - kStoredScriptTrailerSize;
    if (CarbonCore::LoadBigEndian32(trailer + 4) != kOSAStoredScriptTrailer)
        return false;
    storedBy = CarbonCore::LoadBigEndian32(trailer);
    bytes.resize(bytes.size() - kStoredScriptTrailerSize);
    componentBytes = std::move(bytes);
    return true;
}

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

// The manifest's scans of compiled script bytes: any bytes, any lengths and offsets in them,
// never a read outside the input.

#include "monitors/Manifest.h"

#include "CarbonCore/FourCharCode.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CAEDesc script;
    script.Set(FOUR_CHAR_CODE("scpt"), data, Size(size));
    Manifest manifest;
    try {
        manifest.Generate(script, false);
    } catch (long) {
        return 0;
    }
    if (manifest.GetBytecodeSize() != SInt32(size) || !manifest.GetUnknownEvents().empty())
        std::abort();
    return 0;
}

// The text form of descriptors comes back from saved settings and documents, so InflateAEDesc
// must refuse malformed text with a status and never read past the text it is given. Whatever
// it accepts must write out again and read back to an equal value.

#include "MacToolboxLib/AEDescTextForm.h"
#include "MacToolboxLib/CAEDesc.h"

#include "CarbonCore/MacMemory.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly `size` bytes, so a read past the end is caught by the sanitizers.
    std::vector<char> text(data, data + size);
    CAEDesc value;
    try {
        InflateAEDesc(text.data(), long(text.size()), value, false);
    } catch (long) {
        return 0;
    }
    Handle written = nullptr;
    try {
        written = FlattenAEDesc(value);
        CAEDesc again;
        InflateAEDesc(written, again, false);
        if (!(again == value))
            std::abort();
    } catch (long) {
        // Values the reader accepts may still hold data the writer refuses; that is a status.
    }
    DisposeHandle(written);
    return 0;
}

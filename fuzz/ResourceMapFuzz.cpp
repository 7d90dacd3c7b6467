// Resource forks from anywhere (AppleDouble sidecars of other systems, data-fork resource
// files): parsing must never crash or read out of bounds, and whatever parses must write in
// the canonical layout (when the layout can hold it) and parse back equal.

#include "CarbonCore/MacErrors.h"
#include "Files/ResourceMap.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view fork(reinterpret_cast<const char*>(data), size);
    Files::ResourceMapContents contents;
    const OSErr err = Files::ParseResourceMap(fork, contents);
    if (err != noErr) {
        if (err != mapReadErr && err != eofErr)
            std::abort();
        return 0;
    }
    // A map can share one name among many resources, or keep a large block last; written
    // out canonically such a map may exceed the 16-bit name offsets or 24-bit data offsets,
    // which the writer refuses. Anything it writes must read back the same.
    std::string written;
    const OSErr writeErr = Files::WriteResourceMap(contents, written);
    if (writeErr == addResFailed)
        return 0;
    if (writeErr != noErr)
        std::abort();
    Files::ResourceMapContents again;
    if (Files::ParseResourceMap(written, again) != noErr || !(again == contents))
        std::abort();
    return 0;
}

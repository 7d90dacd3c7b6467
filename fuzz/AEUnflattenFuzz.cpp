// Untrusted flattened descriptors, as they arrive on the pasteboard and from other processes:
// AEUnflattenDesc must refuse bad bytes with a status, and whatever it accepts must print,
// walk and flatten again to the very same bytes.

#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEFlatten.h"
#include "AppleEvents/AEPrinting.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Reads every item the way a caller walking an unknown value would.
void Walk(const AEDesc& desc, int depth)
{
    long count = 0;
    if (depth > kAEMaximumNestingDepth + 1 || AECountItems(&desc, &count) != noErr)
        return;
    for (long i = 1; i <= count; ++i) {
        AEDesc item;
        AEKeyword keyword = 0;
        if (AEGetNthDesc(&desc, i, typeWildCard, &keyword, &item) == noErr) {
            AEDesc text;
            if (AECoerceDesc(&item, typeUnicodeText, &text) == noErr)
                AEDisposeDesc(&text);
            Walk(item, depth + 1);
            AEDisposeDesc(&item);
        }
    }
    if (desc.descriptorType == typeAppleEvent)
        AECheckRequiredParameters(&desc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AEDesc desc;
    if (AEUnflattenDesc(data, Size(size), &desc) != noErr)
        return 0;
    std::string again(std::size_t(AESizeOfFlattenedDesc(&desc)), '\0');
    Size written = 0;
    if (AEFlattenDesc(&desc, again.data(), Size(again.size()), &written) != noErr
        || again != std::string(reinterpret_cast<const char*>(data), size))
        std::abort();  // accepted bytes must round-trip exactly

    std::string text;
    AEPrintDescToString(&desc, text);
    Walk(desc, 1);  // after the round trip: reading parameters marks them as read
    AEDisposeDesc(&desc);
    return 0;
}

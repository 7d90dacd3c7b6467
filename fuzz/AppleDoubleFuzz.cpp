// The AppleDouble sidecar parser on raw bytes: never reads outside the input, and whatever it
// accepts it writes back in a form that reads the same.

#include "Files/AppleDouble.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Files::AppleDouble;
    AppleDouble file;
    if (AppleDouble::Parse(std::string_view(reinterpret_cast<const char*>(data), size), file) != 0)
        return 0;

    AppleDouble again;
    if (AppleDouble::Parse(file.Serialize(), again) != 0 || again.FinderInfo() != file.FinderInfo()
        || again.ResourceFork() != file.ResourceFork() || again.Entries().size() != file.Entries().size())
        std::abort();

    // The changes a File Manager write makes keep everything else.
    std::array<UInt8, Files::kFinderInfoBytes> info = file.FinderInfo();
    info[8] ^= 0x40;
    again.SetFinderInfo(info);
    again.SetResourceFork("fork");
    AppleDouble changed;
    if (AppleDouble::Parse(again.Serialize(), changed) != 0 || changed.FinderInfo() != info
        || changed.ResourceFork() != "fork" || changed.Entries().size() < file.Entries().size())
        std::abort();
    return 0;
}

#pragma once
// Small helpers for the tests of file references, aliases and folder walks: references of
// scratch paths, catalog names and the status a call throws.

#include "MacToolboxLib/CFileSpec.h"

#include "CarbonCore/MacErrors.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace filespecs {

inline CFileSpec SpecOf(const std::filesystem::path& path)
{
    CFileSpec spec;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr) != noErr)
        throw long(fnfErr);
    return spec;
}

inline bool SameItem(const FSRef& a, const FSRef& b)
{
    return FSCompareFSRefs(&a, &b) == noErr;
}

inline HFSUniStr255 UniName(std::u16string_view units)
{
    HFSUniStr255 name{};
    name.length = UInt16(units.size());
    std::copy(units.begin(), units.end(), name.unicode);
    return name;
}

// Runs `call` and answers the status it threw as `long`, or 0.
template <class Call>
long Thrown(Call call)
{
    try {
        call();
    } catch (long status) {
        return status;
    }
    return 0;
}

}  // namespace filespecs

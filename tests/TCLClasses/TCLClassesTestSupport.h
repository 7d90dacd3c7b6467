#pragma once
// Small helpers the file-object tests share.

#include "support/ScratchFolder.h"

#include "Files/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tclclassestest {

namespace fs = std::filesystem;

// The status an operation throws as `long`; 0 when it throws nothing.
template <class Operation>
long ThrownStatus(Operation&& operation)
{
    try {
        operation();
    } catch (long status) {
        return status;
    }
    return 0;
}

inline FSRef RefFor(const fs::path& path)
{
    FSRef ref{};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr)
        << path;
    return ref;
}

inline HFSUniStr255 Name(std::u16string_view text)
{
    HFSUniStr255 name{};
    name.length = UInt16(text.size());
    std::copy(text.begin(), text.end(), name.unicode);
    return name;
}

inline bool SameItem(const FSRef& a, const FSRef& b)
{
    return FSCompareFSRefs(&a, &b) == noErr;
}

// A Pascal string of the text (up to 255 bytes).
inline std::basic_string<unsigned char> PString(std::string_view text)
{
    std::basic_string<unsigned char> pascal(1, static_cast<unsigned char>(text.size()));
    pascal.append(text.begin(), text.end());
    return pascal;
}

}  // namespace tclclassestest

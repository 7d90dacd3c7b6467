/*
 * Connects std::filesystem paths and C++ strings with the File Manager's C-style calls, so that a
 * test can lay out items on disk and then act on them by reference. Paths become references on the
 * way in, and references become paths or names again for comparison. No state is kept between
 * calls. The lookups record a failure or return an empty string and let the test go on, while the
 * creating helpers return their status for the caller to check.
 */
#pragma once
// Small helpers the File Manager tests share: references from scratch paths, names as
// HFSUniStr255, and the sidecar beside an item.

#include "Files/Files.h"
#include "support/ScratchFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace filestest {

namespace fs = std::filesystem;

inline FSRef RefFor(const fs::path& path)
{
    FSRef ref{};
    const OSStatus status = FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr);
    // A fatal assertion cannot be used in a function that returns a value, so a failure is
    // recorded and the test continues with the reference as it is.
    EXPECT_EQ(status, noErr) << path;
    return ref;
}

// The reference of a symbolic link itself, not of its target.
inline FSRef LinkRefFor(const fs::path& path)
{
    FSRef ref{};
    EXPECT_EQ(FSPathMakeRefWithOptions(reinterpret_cast<const UInt8*>(path.c_str()),
                                       kFSPathMakeRefDoNotFollowLeafSymlink, &ref, nullptr),
              noErr)
        << path;
    return ref;
}

inline std::string PathOf(const FSRef& ref)
{
    UInt8 buffer[4096];
    // An empty string equals no real path, so a failed lookup shows up in the caller's comparison.
    if (FSRefMakePath(&ref, buffer, sizeof buffer) != noErr)
        return {};
    return reinterpret_cast<const char*>(buffer);
}

inline HFSUniStr255 Name(std::u16string_view text)
{
    // The text must fit the 255 units of the name. The length is stored apart, as no terminator is
    // relied on.
    HFSUniStr255 name{};
    name.length = UInt16(text.size());
    std::copy(text.begin(), text.end(), name.unicode);
    return name;
}

inline std::u16string NameOf(const FSRef& ref)
{
    HFSUniStr255 name{};
    if (FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &name, nullptr, nullptr) != noErr)
        return {};
    return std::u16string(name.unicode, name.length);
}

inline OSErr CreateFile(const FSRef& parent, std::u16string_view name, FSRef* made = nullptr)
{
    // The length is passed along, so the view need not end in a zero.
    return FSCreateFileUnicode(&parent, name.size(), reinterpret_cast<const UniChar*>(name.data()),
                               kFSCatInfoNone, nullptr, made, nullptr);
}

inline OSErr CreateFolder(const FSRef& parent, std::u16string_view name, FSRef* made = nullptr)
{
    return FSCreateDirectoryUnicode(&parent, name.size(), reinterpret_cast<const UniChar*>(name.data()),
                                    kFSCatInfoNone, nullptr, made, nullptr, nullptr);
}

inline fs::path SidecarOf(const fs::path& item)
{
    // For example, "a.txt" gives "._a.txt" in the same folder.
    return item.parent_path() / ("._" + item.filename().string());
}

inline void WriteFile(const fs::path& path, const std::string& bytes)
{
    testsupport::WriteFileBytes(path, bytes);
}

inline std::string ReadFile(const fs::path& path)
{
    return testsupport::ReadFileBytes(path);
}

}  // namespace filestest

#pragma once
// The AppleDouble (version 2) header file that holds an item's resource fork and Finder
// information beside it as "._name":
//   magic 0x00051607, version 0x00020000, 16 filler bytes, entry count (16 bits),
//   entries {id, offset, length} (32 bits each), then the entries' bytes.
// Entry 9 is the Finder information: 32 bytes, possibly followed by an extended-attribute
// block that other systems write and that is kept as it is. Entry 2 is the resource fork.
// Entries this system does not use are kept too.

#include "CarbonCore/MacTypes.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Files {

enum : UInt32 {
    kAppleDoubleResourceForkEntry = 2,
    kAppleDoubleFinderInfoEntry = 9,
};

constexpr UInt32 kAppleDoubleMagic = 0x00051607;
constexpr UInt32 kAppleDoubleVersion2 = 0x00020000;
constexpr std::size_t kFinderInfoBytes = 32;

struct AppleDoubleEntry {
    UInt32 id = 0;
    std::string bytes;
};

// Where one entry's bytes lie in the file.
struct AppleDoubleEntryRange {
    UInt32 id = 0;
    UInt64 offset = 0;
    UInt64 length = 0;
};

class AppleDouble {
public:
    // The 32 bytes of Finder information (zero when there is no entry).
    std::array<UInt8, kFinderInfoBytes> FinderInfo() const;
    // Replaces the first 32 bytes of the Finder information entry, keeping what follows them.
    void SetFinderInfo(const std::array<UInt8, kFinderInfoBytes>& info);

    // The resource fork (empty when there is none) and whether the entry exists.
    std::string_view ResourceFork() const;
    bool HasResourceFork() const;
    void SetResourceFork(std::string_view bytes);
    void RemoveResourceFork();

    // True when the file would say nothing: zero Finder information with nothing after it,
    // no resource fork bytes and no other entries. Such a sidecar need not be kept.
    bool IsEmpty() const;

    const std::vector<AppleDoubleEntry>& Entries() const { return mEntries; }

    // Reads the file's bytes; ioErr for anything that is not a well-formed version-2 file
    // (bad magic or version, entries outside the file, duplicate entries, a Finder
    // information entry shorter than 32 bytes). On failure `file` is left unchanged.
    static OSStatus Parse(std::string_view bytes, AppleDouble& file);

    // The entry table alone, for readers that want one entry without loading the others.
    // TableBytes: how many bytes from the start hold the header and the table, given at
    // least the header's 26 bytes (0 when these are not a version-2 header).
    static std::size_t TableBytes(std::string_view header);
    // The entries' ranges from the file's first TableBytes bytes, with the checks Parse
    // makes against a file of `fileSize` bytes; ioErr where Parse would fail.
    static OSStatus ReadTable(std::string_view head, UInt64 fileSize, std::vector<AppleDoubleEntryRange>& ranges);

    // The file's bytes: the entries laid out one after the other in their order (so that a
    // file read and written again keeps its entries' offsets), the resource fork last when
    // it is new.
    std::string Serialize() const;
    // The same bytes as pieces to be written one after another, none of them copied: the header
    // and entry table (made in `head`), then each entry's bytes. A `resourceFork` given stands
    // in for the fork entry's bytes (an entry added last when there is none), so that a fork of
    // megabytes need not be copied into the entry first.
    std::vector<std::string_view> Pieces(std::string& head,
                                         std::optional<std::string_view> resourceFork = std::nullopt) const;

private:
    AppleDoubleEntry* Find(UInt32 id);
    const AppleDoubleEntry* Find(UInt32 id) const;

    std::array<UInt8, 16> mFiller{};
    std::vector<AppleDoubleEntry> mEntries;
};

}  // namespace Files

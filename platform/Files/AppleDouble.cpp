/*
 * Holds an AppleDouble file in memory as a list of entries, each an id with its bytes, and
 * converts it from and to the file's layout of header, descriptor table and data. Parse takes the
 * checked table from ReadTable and copies out each range; Serialize joins the pieces that Pieces
 * lays out. Entries with ids this code has no use for are kept and written back in their order.
 * Offsets aren't stored but worked out anew on each write.
 */
#include "Files/AppleDouble.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"

#include <algorithm>

namespace Files {

namespace {

// The header is 4 bytes of magic, 4 of version, 16 of filler and a 2-byte entry count; a
// descriptor is a 4-byte id, offset and length.
constexpr std::size_t kHeaderBytes = 26;
constexpr std::size_t kEntryDescriptorBytes = 12;

}  // namespace

// The pointer leads into mEntries, so adding or removing an entry can leave it dangling.
AppleDoubleEntry* AppleDouble::Find(UInt32 id)
{
    for (auto& entry : mEntries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

const AppleDoubleEntry* AppleDouble::Find(UInt32 id) const
{
    return const_cast<AppleDouble*>(this)->Find(id);
}

std::array<UInt8, kFinderInfoBytes> AppleDouble::FinderInfo() const
{
    std::array<UInt8, kFinderInfoBytes> info{};
    if (const auto* entry = Find(kAppleDoubleFinderInfoEntry))
        std::copy_n(entry->bytes.begin(), std::min(entry->bytes.size(), kFinderInfoBytes), info.begin());
    return info;
}

void AppleDouble::SetFinderInfo(const std::array<UInt8, kFinderInfoBytes>& info)
{
    auto* entry = Find(kAppleDoubleFinderInfoEntry);
    if (!entry) {
        // Finder information goes before the resource fork, as other systems write it.
        const auto fork = std::find_if(mEntries.begin(), mEntries.end(),
                                       [](const auto& e) { return e.id == kAppleDoubleResourceForkEntry; });
        entry = &*mEntries.insert(fork, AppleDoubleEntry{kAppleDoubleFinderInfoEntry, {}});
    }
    // The entry only ever grows: one longer than kFinderInfoBytes keeps its extra bytes.
    if (entry->bytes.size() < kFinderInfoBytes)
        entry->bytes.resize(kFinderInfoBytes, '\0');
    std::copy(info.begin(), info.end(), entry->bytes.begin());
}

std::string_view AppleDouble::ResourceFork() const
{
    // The view holds only until the entry is changed or removed. A missing fork and an empty one
    // look alike here; HasResourceFork tells them apart.
    const auto* entry = Find(kAppleDoubleResourceForkEntry);
    return entry ? std::string_view(entry->bytes) : std::string_view();
}

bool AppleDouble::HasResourceFork() const
{
    return Find(kAppleDoubleResourceForkEntry) != nullptr;
}

void AppleDouble::SetResourceFork(std::string_view bytes)
{
    auto* entry = Find(kAppleDoubleResourceForkEntry);
    if (!entry)
        entry = &mEntries.emplace_back(AppleDoubleEntry{kAppleDoubleResourceForkEntry, {}});
    entry->bytes.assign(bytes);
}

void AppleDouble::RemoveResourceFork()
{
    std::erase_if(mEntries, [](const auto& e) { return e.id == kAppleDoubleResourceForkEntry; });
}

// A zero-length resource fork and all-zero Finder information count as nothing, but an entry with
// another id counts as content even when it has no bytes.
bool AppleDouble::IsEmpty() const
{
    for (const auto& entry : mEntries) {
        if (entry.id == kAppleDoubleResourceForkEntry) {
            if (!entry.bytes.empty())
                return false;
        } else if (entry.id == kAppleDoubleFinderInfoEntry) {
            if (entry.bytes.size() > kFinderInfoBytes)
                return false;
            if (std::any_of(entry.bytes.begin(), entry.bytes.end(), [](char c) { return c != 0; }))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Returns 0 for a header that is too short or has another magic or version. The result can exceed
// header.size(): for 2 entries it is 26 + 2 * 12 = 50 even when just 26 bytes were passed.
std::size_t AppleDouble::TableBytes(std::string_view header)
{
    using CarbonCore::LoadBigEndian16;
    using CarbonCore::LoadBigEndian32;
    if (header.size() < kHeaderBytes)
        return 0;
    const char* data = header.data();
    if (LoadBigEndian32(data) != kAppleDoubleMagic || LoadBigEndian32(data + 4) != kAppleDoubleVersion2)
        return 0;
    return kHeaderBytes + std::size_t(LoadBigEndian16(data + 24)) * kEntryDescriptorBytes;
}

OSStatus AppleDouble::ReadTable(std::string_view head, UInt64 fileSize, std::vector<AppleDoubleEntryRange>& ranges)
{
    using CarbonCore::LoadBigEndian32;
    const std::size_t tableBytes = TableBytes(head);
    // head may be just the start of the file but must hold the whole table; fileSize is the length
    // of the full file.
    if (tableBytes == 0 || tableBytes > head.size() || tableBytes > fileSize)
        return ioErr;
    std::vector<AppleDoubleEntryRange> read;
    for (std::size_t at = kHeaderBytes; at < tableBytes; at += kEntryDescriptorBytes) {
        const char* descriptor = head.data() + at;
        const AppleDoubleEntryRange range{LoadBigEndian32(descriptor), LoadBigEndian32(descriptor + 4),
                                          LoadBigEndian32(descriptor + 8)};
        // Find returns the first match, so a second entry with the same id could never be reached.
        const bool duplicate = std::any_of(read.begin(), read.end(), [&](const auto& other) { return other.id == range.id; });
        if (range.id == 0 || range.offset + range.length > fileSize || duplicate)
            return ioErr;
        if (range.id == kAppleDoubleFinderInfoEntry && range.length < kFinderInfoBytes)
            return ioErr;
        read.push_back(range);
    }
    ranges = std::move(read);
    return noErr;
}

OSStatus AppleDouble::Parse(std::string_view bytes, AppleDouble& file)
{
    std::vector<AppleDoubleEntryRange> ranges;
    if (const OSStatus status = ReadTable(bytes, bytes.size(), ranges))
        return status;
    AppleDouble parsed;
    // ReadTable has succeeded, so the 26 header bytes are there. The filler is kept so that Pieces
    // can write it back.
    std::copy_n(reinterpret_cast<const UInt8*>(bytes.data() + 8), 16, parsed.mFiller.begin());
    for (const AppleDoubleEntryRange& range : ranges)
        parsed.mEntries.push_back({range.id, std::string(bytes.substr(range.offset, range.length))});
    file = std::move(parsed);
    return noErr;
}

std::string AppleDouble::Serialize() const
{
    std::string head;
    const std::vector<std::string_view> pieces = Pieces(head);
    // The whole file at once: a resource fork of megabytes is copied in once.
    std::size_t total = 0;
    for (const std::string_view piece : pieces)
        total += piece.size();
    std::string out;
    out.reserve(total);
    for (const std::string_view piece : pieces)
        out += piece;
    return out;
}

// Lays the file out without copying entry data or changing mEntries; a given resourceFork stands
// in for the stored one, or goes last if there is none. The views lead into head, the entries and
// the caller's fork, which must all stay alive and unchanged while they are used.
std::vector<std::string_view> AppleDouble::Pieces(std::string& head,
                                                  std::optional<std::string_view> resourceFork) const
{
    using CarbonCore::StoreBigEndian16;
    using CarbonCore::StoreBigEndian32;
    // The empty view holds slot 0 for the header, whose length is known only once the entries are
    // counted; entry i is therefore at pieces[i + 1].
    std::vector<std::string_view> pieces{std::string_view()};
    pieces.reserve(mEntries.size() + 2);
    std::vector<UInt32> ids;
    for (const auto& entry : mEntries) {
        const bool replaced = resourceFork && entry.id == kAppleDoubleResourceForkEntry;
        pieces.push_back(replaced ? *resourceFork : std::string_view(entry.bytes));
        ids.push_back(entry.id);
    }
    if (resourceFork && !HasResourceFork()) {
        pieces.push_back(*resourceFork);
        ids.push_back(kAppleDoubleResourceForkEntry);
    }

    head.assign(kHeaderBytes + ids.size() * kEntryDescriptorBytes, '\0');
    StoreBigEndian32(kAppleDoubleMagic, head.data());
    StoreBigEndian32(kAppleDoubleVersion2, head.data() + 4);
    std::copy(mFiller.begin(), mFiller.end(), head.begin() + 8);
    StoreBigEndian16(UInt16(ids.size()), head.data() + 24);
    // Data starts right after the table. Entries of 32 and 100 bytes give a head of 50 bytes,
    // offsets 50 and 82, and a file of 182 bytes.
    std::size_t offset = head.size();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        char* descriptor = head.data() + kHeaderBytes + i * kEntryDescriptorBytes;
        StoreBigEndian32(ids[i], descriptor);
        StoreBigEndian32(UInt32(offset), descriptor + 4);
        StoreBigEndian32(UInt32(pieces[i + 1].size()), descriptor + 8);
        offset += pieces[i + 1].size();
    }
    pieces.front() = head;
    return pieces;
}

}  // namespace Files

/*
 * Turns the flat bytes of a resource fork into typed, numbered resources and back. Parsing follows
 * the offsets from the header to the map, the type list, the reference lists, and the names and
 * data they point to; data are copied only once their blocks are known to lie apart. Writing
 * checks the limits, places the data blocks, builds the type list, references and names side by
 * side, and joins them behind the data. Both directions fill a local result and move it to the
 * caller at the end, so a failure leaves the caller's object as it was.
 */
#include "Files/ResourceMap.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "Files/TerminologyByteOrder.h"

#include <algorithm>
#include <set>

namespace Files {

namespace {

// Terminology is the one kind of resource whose numbers the map turns into the machine's order
// (TerminologyByteOrder.h).
bool IsTerminology(ResType type)
{
    return type == FOUR_CHAR_CODE("aete") || type == FOUR_CHAR_CODE("aeut");
}

using CarbonCore::LoadBigEndian16;
using CarbonCore::LoadBigEndian32;
using CarbonCore::StoreBigEndian16;
using CarbonCore::StoreBigEndian32;

constexpr UInt64 kForkHeaderSize = 16;
constexpr UInt64 kCanonicalDataOffset = 256;
// Header copy (16), next-map handle (4), file reference (2), file attributes (2),
// type-list offset (2), name-list offset (2).
constexpr UInt64 kMapHeaderSize = 28;
constexpr UInt64 kTypeEntrySize = 8;     // type, count - 1, reference-list offset
constexpr UInt64 kReferenceSize = 12;    // ID, name offset, attributes + data offset, handle
constexpr UInt64 kDataLengthSize = 4;
constexpr UInt16 kNoName = 0xFFFF;
constexpr UInt64 kMaxDataOffset = 0xFFFFFF;  // three bytes
constexpr UInt64 kMaxMapOffset = 0xFFFF;

// A half-open byte range [begin, end).
struct Span {
    UInt64 begin;
    UInt64 end;
};

// True when no two non-empty ranges share a byte.
bool Disjoint(std::vector<Span> spans)
{
    // An empty range covers no byte but would still fail the test below: {5, 5} inside {0, 10}
    // begins before 10.
    std::erase_if(spans, [](const Span& s) { return s.begin == s.end; });
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.begin < b.begin; });
    // Once sorted by start, neighbours are enough: if each range begins at or after the end of the
    // one before, it lies past the earlier ones too. Touching ranges such as {0, 16} and {16, 20}
    // pass.
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].begin < spans[i - 1].end)
            return false;
    return true;
}

// Bytes of the map; every read is preceded by a bounds check of the caller.
struct Bytes {
    std::string_view text;

    UInt8 U8(UInt64 at) const { return UInt8(text[at]); }
    UInt16 U16(UInt64 at) const { return LoadBigEndian16(text.data() + at); }
    UInt32 U24(UInt64 at) const { return (UInt32(U8(at)) << 16) | U16(at + 1); }
    UInt32 U32(UInt64 at) const { return LoadBigEndian32(text.data() + at); }
    bool Holds(UInt64 begin, UInt64 length) const
    {
        // Comparing the length with what remains after begin avoids forming begin + length, and
        // the first test keeps the subtraction from wrapping.
        return begin <= text.size() && length <= text.size() - begin;
    }
};

// A reference whose data is located but not yet copied: copying waits until every data
// block is known to lie apart, so a map cannot make the parser copy one block many times.
struct PendingData {
    std::size_t typeIndex;
    std::size_t resourceIndex;
    Span span;
};

OSErr ParseReferences(const Bytes& map, UInt64 typeListOffset, UInt64 nameListOffset,
                      const Bytes& data, ResourceMapContents& result)
{
    // The map stores the count less one: 2 means three types. The sum is wider than 16 bits, so
    // 0xFFFF becomes 0x10000 and the mask brings it to 0.
    const UInt64 typeCount = (map.U16(typeListOffset) + 1) & 0xFFFF;  // 0xFFFF: no types
    if (!map.Holds(typeListOffset + 2, typeCount * kTypeEntrySize))
        return mapReadErr;

    // The fixed parts of the map must not share bytes: otherwise a few bytes could claim
    // millions of references.
    std::vector<Span> mapParts{{0, kMapHeaderSize},
                               {typeListOffset, typeListOffset + 2 + typeCount * kTypeEntrySize}};
    std::vector<UInt64> listOffsets;
    std::vector<UInt64> listCounts;
    std::set<ResType> seenTypes;
    for (UInt64 t = 0; t < typeCount; ++t) {
        const UInt64 entry = typeListOffset + 2 + t * kTypeEntrySize;
        const ResType type = map.U32(entry);
        const UInt64 count = UInt64(map.U16(entry + 4)) + 1;
        // List offsets count from the start of the type list, its two count bytes included, so the
        // only list of a one-type map can start at 10 at the earliest.
        const UInt64 listOffset = typeListOffset + map.U16(entry + 6);
        if (!seenTypes.insert(type).second || !map.Holds(listOffset, count * kReferenceSize))
            return mapReadErr;
        mapParts.push_back({listOffset, listOffset + count * kReferenceSize});
        listOffsets.push_back(listOffset);
        listCounts.push_back(count);
    }
    // Past this point the lists share no bytes, so there is at most one reference per 12 bytes of
    // map, which bounds the resizes below.
    if (!Disjoint(mapParts))
        return mapReadErr;

    std::vector<PendingData> pending;
    result.types.resize(typeCount);
    for (UInt64 t = 0; t < typeCount; ++t) {
        ResourceMapType& type = result.types[t];
        type.type = map.U32(typeListOffset + 2 + t * kTypeEntrySize);
        type.resources.resize(listCounts[t]);
        std::set<SInt16> seenIDs;
        for (UInt64 r = 0; r < listCounts[t]; ++r) {
            const UInt64 at = listOffsets[t] + r * kReferenceSize;
            ResourceMapEntry& resource = type.resources[r];
            // IDs are signed: a stored 0xFFFF is -1.
            resource.id = SInt16(map.U16(at));
            if (!seenIDs.insert(resource.id).second)
                return mapReadErr;
            const UInt16 nameOffset = map.U16(at + 2);
            // The offset leads to a length byte followed by the characters, and the length byte
            // must be in range before the second check can use it. A length of 0 gives an empty
            // name, which the writer stores as no name.
            if (nameOffset != kNoName) {
                const UInt64 nameAt = nameListOffset + nameOffset;
                if (!map.Holds(nameAt, 1) || !map.Holds(nameAt + 1, map.U8(nameAt)))
                    return mapReadErr;
                resource.name.assign(map.text.substr(nameAt + 1, map.U8(nameAt)));
            }
            resource.attributes = map.U8(at + 4);
            const UInt64 dataAt = map.U24(at + 5);
            if (!data.Holds(dataAt, kDataLengthSize)
                || !data.Holds(dataAt + kDataLengthSize, data.U32(dataAt)))
                return mapReadErr;
            // The range includes the length field: 5 bytes of data at offset 0 take {0, 9}. A
            // block without data still covers 4 bytes, so two references to one block are refused
            // whatever its length.
            pending.push_back({std::size_t(t), std::size_t(r),
                               {dataAt, dataAt + kDataLengthSize + data.U32(dataAt)}});
        }
    }

    std::vector<Span> blocks;
    blocks.reserve(pending.size());
    for (const PendingData& p : pending)
        blocks.push_back(p.span);
    if (!Disjoint(blocks))
        return mapReadErr;
    for (const PendingData& p : pending) {
        const UInt64 begin = p.span.begin + kDataLengthSize;
        ResourceMapEntry& resource = result.types[p.typeIndex].resources[p.resourceIndex];
        resource.data.assign(data.text.substr(begin, p.span.end - begin));
        if (IsTerminology(result.types[p.typeIndex].type))
            TerminologyToHostOrder(resource.data);
    }
    return noErr;
}

void Append16(std::string& out, UInt16 value)
{
    char bytes[2];
    StoreBigEndian16(value, bytes);
    out.append(bytes, 2);
}

void Append32(std::string& out, UInt32 value)
{
    char bytes[4];
    StoreBigEndian32(value, bytes);
    out.append(bytes, 4);
}

// The format's limits and rules, checked before anything is written.
bool Writable(const ResourceMapContents& contents)
{
    std::set<ResType> types;
    for (const ResourceMapType& type : contents.types) {
        // Skipped before the duplicate test, as such a type is not written; it may repeat a type
        // that has resources.
        if (type.resources.empty())
            continue;
        // The count is stored less one in 16 bits, so the most a type can have is 0x10000
        // resources, stored as 0xFFFF.
        if (!types.insert(type.type).second || type.resources.size() > 0x10000)
            return false;
        std::set<SInt16> ids;
        for (const ResourceMapEntry& resource : type.resources)
            if (!ids.insert(resource.id).second || resource.name.size() > 255
                || resource.data.size() > 0xFFFFFFFFu)
                return false;
    }
    return types.size() < 0xFFFF;  // 0xFFFF as count - 1 means "no types"
}

}  // namespace

OSErr ParseResourceMap(std::string_view fork, ResourceMapContents& contents)
{
    if (fork.empty())
        return eofErr;
    const Bytes whole{fork};
    if (!whole.Holds(0, kForkHeaderSize))
        return mapReadErr;
    const UInt64 dataOffset = whole.U32(0);
    const UInt64 mapOffset = whole.U32(4);
    const UInt64 dataLength = whole.U32(8);
    const UInt64 mapLength = whole.U32(12);
    // The map must hold its header and the two count bytes of a type list, so the fixed offsets
    // read below are in range. The ends are sums of 32-bit values in 64 bits and cannot wrap.
    if (!whole.Holds(dataOffset, dataLength) || !whole.Holds(mapOffset, mapLength)
        || mapLength < kMapHeaderSize + 2
        || !Disjoint({{0, kForkHeaderSize},
                      {dataOffset, dataOffset + dataLength},
                      {mapOffset, mapOffset + mapLength}}))
        return mapReadErr;

    const Bytes map{fork.substr(mapOffset, mapLength)};
    const Bytes data{fork.substr(dataOffset, dataLength)};
    const UInt64 typeListOffset = map.U16(24);
    const UInt64 nameListOffset = map.U16(26);
    // The name list may start exactly at the map's end, which is what the writer produces when no
    // resource has a name.
    if (!map.Holds(typeListOffset, 2) || nameListOffset > mapLength)
        return mapReadErr;

    ResourceMapContents result;
    result.fileAttributes = map.U16(22);
    if (const OSErr err = ParseReferences(map, typeListOffset, nameListOffset, data, result))
        return err;
    contents = std::move(result);
    return noErr;
}

OSErr WriteResourceMap(const ResourceMapContents& contents, std::string& fork)
{
    if (!Writable(contents))
        return addResFailed;

    std::vector<const ResourceMapType*> types;
    UInt64 referenceCount = 0;
    for (const ResourceMapType& type : contents.types) {
        if (!type.resources.empty()) {
            types.push_back(&type);
            referenceCount += type.resources.size();
        }
    }

    // Where each data block starts, in map order, and the data's whole size: the blocks are
    // then copied once, straight to their place in the fork.
    std::vector<UInt32> dataOffsets;
    dataOffsets.reserve(std::size_t(referenceCount));
    UInt64 dataSize = 0;
    for (const ResourceMapType* type : types) {
        for (const ResourceMapEntry& resource : type->resources) {
            // Only a block's start has to fit in three bytes. One resource of 20 MB is accepted
            // because it starts at 0, but another after it is refused.
            if (dataSize > kMaxDataOffset)
                return addResFailed;
            dataOffsets.push_back(UInt32(dataSize));
            dataSize += 4 + resource.data.size();
        }
    }

    const UInt64 typeListSize = 2 + types.size() * kTypeEntrySize;
    const UInt64 nameListOffset = kMapHeaderSize + typeListSize + referenceCount * kReferenceSize;
    // The type-list and reference-list offsets are smaller than this one, so the test also covers
    // the 16-bit casts made for them below.
    if (nameListOffset > kMaxMapOffset)
        return addResFailed;

    std::string typeList;
    std::string references;
    std::string names;
    // With no types the subtraction wraps and the cast leaves 0xFFFF, which the parser reads as no
    // types.
    Append16(typeList, UInt16(types.size() - 1));
    std::size_t dataIndex = 0;
    for (const ResourceMapType* type : types) {
        Append32(typeList, type->type);
        Append16(typeList, UInt16(type->resources.size() - 1));
        // The references gathered so far belong to the earlier types, so their size places this
        // list. With two types, the first having three resources, the second list is at 18 + 36 =
        // 54.
        Append16(typeList, UInt16(typeListSize + references.size()));
        for (const ResourceMapEntry& resource : type->resources) {
            UInt16 nameOffset = kNoName;
            if (!resource.name.empty()) {
                // A name may not start at 0xFFFF, since that offset means no name.
                if (names.size() >= kNoName)
                    return addResFailed;
                nameOffset = UInt16(names.size());
                names += char(resource.name.size());
                names += resource.name;
            }
            Append16(references, UInt16(resource.id));
            Append16(references, nameOffset);
            // Attributes take the top byte and the offset the lower three: 0x20 and 0x104 give
            // 0x20000104. The index relies on this loop visiting the resources in the same order
            // as the one that filled dataOffsets.
            Append32(references, (UInt32(resource.attributes) << 24) | dataOffsets[dataIndex++]);
            Append32(references, 0);  // handle: meaningful only in memory
        }
    }

    const UInt64 mapLength = nameListOffset + names.size();
    const UInt64 mapOffset = kCanonicalDataOffset + dataSize;
    // The header's offsets and lengths are 32 bits wide, and bounding the end of the map bounds
    // them all.
    if (mapOffset + mapLength > 0xFFFFFFFFu)
        return addResFailed;

    std::string header;
    Append32(header, UInt32(kCanonicalDataOffset));
    Append32(header, UInt32(mapOffset));
    Append32(header, UInt32(dataSize));
    Append32(header, UInt32(mapLength));

    std::string out;
    out.reserve(mapOffset + mapLength);
    out += header;
    out.resize(kCanonicalDataOffset, '\0');
    for (const ResourceMapType* type : types) {
        for (const ResourceMapEntry& resource : type->resources) {
            Append32(out, UInt32(resource.data.size()));
            if (IsTerminology(type->type)) {
                // The contents are const, so the turn is made on a copy. The length is already
                // written from the original, so the turn must keep the size.
                std::string stored = resource.data;
                TerminologyToStoredOrder(stored);
                out += stored;
            } else {
                out += resource.data;
            }
        }
    }
    out += header;                        // the map begins with a copy of the header
    Append32(out, 0);                     // next-map handle
    Append16(out, 0);                     // file reference
    Append16(out, contents.fileAttributes);
    Append16(out, UInt16(kMapHeaderSize));
    Append16(out, UInt16(nameListOffset));
    out += typeList;
    out += references;
    out += names;
    fork = std::move(out);
    return noErr;
}

}  // namespace Files

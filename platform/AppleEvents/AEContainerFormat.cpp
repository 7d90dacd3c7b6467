#include "AppleEvents/AEContainerFormat.h"

#include "AppleEvents/AEFlatten.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace AEInternal {
namespace {

inline UInt32 Load32(std::string_view bytes, Size offset)
{
    return CarbonCore::LoadBigEndian32(bytes.data() + offset);
}

// How a container check ended. Too deep is kept apart from malformed because data that only
// looks like a record is left alone, while a real record nested too deeply is refused.
enum class Check { Ok, Corrupt, TooDeep };

Check CheckBody(std::string_view bytes, UInt32 tag, int depthLeft);

// A record-shaped value of another type counts towards the depth when its data are a
// well-formed record; data that are not are opaque bytes.
Check CheckItemData(DescType type, std::string_view data, int depthLeft)
{
    if (data.empty())
        return Check::Ok;
    if (UInt32 tag = ContainerTagOf(type))
        return CheckBody(data, tag, depthLeft);
    if (data.size() >= 8 && Load32(data, 0) == kRecordTag) {
        Check check = CheckBody(data, kRecordTag, depthLeft);
        return check == Check::TooDeep ? Check::TooDeep : Check::Ok;
    }
    return Check::Ok;
}

// Walks `count` items from `offset`, checking each against the end of the bytes.
Check CheckItems(std::string_view bytes, Size& offset, UInt32 count, int depthLeft)
{
    const Size size = Size(bytes.size());
    for (UInt32 i = 0; i < count; ++i) {
        if (size - offset < kItemHeaderSize)
            return Check::Corrupt;
        const DescType type = Load32(bytes, offset + 4);
        const Size length = Load32(bytes, offset + 8);
        offset += kItemHeaderSize;
        if (size - offset < length)
            return Check::Corrupt;
        Check check = CheckItemData(type, bytes.substr(offset, length), depthLeft - 1);
        if (check != Check::Ok)
            return check;
        offset += length;
    }
    return Check::Ok;
}

Check CheckBody(std::string_view bytes, UInt32 tag, int depthLeft)
{
    if (depthLeft <= 0)
        return Check::TooDeep;
    const Size size = Size(bytes.size());
    if (size < 8 || Load32(bytes, 0) != tag)
        return Check::Corrupt;
    Size offset = 8;
    Check check = CheckItems(bytes, offset, Load32(bytes, 4), depthLeft);
    if (check != Check::Ok)
        return check;
    if (tag != kEventTag)
        return offset == size ? Check::Ok : Check::Corrupt;

    if (size - offset < 4)
        return Check::Corrupt;
    const UInt32 parameterCount = Load32(bytes, offset);
    offset += 4;
    check = CheckItems(bytes, offset, parameterCount, depthLeft);
    if (check != Check::Ok)
        return check;
    if (size - offset != Size(parameterCount))
        return Check::Corrupt;
    for (; offset < size; ++offset)
        if (UInt8(bytes[offset]) > 1)
            return Check::Corrupt;
    return Check::Ok;
}

// Steps over one item at `offset`, which must lie within `limit`. Every lookup walks items
// with it, so it is kept inline.
inline OSErr ReadItem(const Body& body, Size& offset, Size limit, Item& item)
{
    if (limit - offset < kItemHeaderSize)
        return errAECorruptData;
    item.headerOffset = offset;
    item.keyword = Load32(body.bytes, offset);
    item.type = Load32(body.bytes, offset + 4);
    const Size length = Load32(body.bytes, offset + 8);
    offset += kItemHeaderSize;
    if (limit - offset < length)
        return errAECorruptData;
    item.data = body.bytes.substr(offset, length);
    offset += length;
    return noErr;
}

// Steps over one item without reading it, checked as ReadItem checks it.
inline bool SkipItem(std::string_view bytes, Size& offset, Size limit)
{
    if (limit - offset < kItemHeaderSize)
        return false;
    const Size length = Load32(bytes, offset + 8);
    offset += kItemHeaderSize;
    if (limit - offset < length)
        return false;
    offset += length;
    return true;
}

// Parameters of an event must end before the read marks.
Size LimitOf(const Body& body, Section section, const SectionInfo& info)
{
    const Size size = Size(body.bytes.size());
    if (body.tag == kEventTag && section == Section::Items)
        return size - Size(info.count);
    return size;
}

// Reaching the n-th item means stepping over the ones before it. Callers walk items in order,
// so the last positions found are remembered and the next walk starts from there, which
// makes an in-order walk linear instead of quadratic. A position belongs to one block of
// data: every change of a container's data and every disposal forgets the block's positions.
struct Position {
    const char* data = nullptr;
    Size size = 0;
    Size sectionStart = 0;
    long index = 0;
    Size offset = 0;  // the header of item `index`
};

struct Positions {
    std::mutex mutex;
    std::array<Position, 8> slots;
    std::size_t next = 0;
    // The blocks the slots name, readable without the mutex: every descriptor that is made,
    // changed or disposed of asks whether its block is remembered, and nearly always it is
    // not. (A block is only ever remembered by a reader of that very block, which cannot run
    // while its owner changes or frees it.)
    std::array<std::atomic<const char*>, 8> blocks{};
    // How many slots name a block: nearly always none, and then nothing needs to be read.
    std::atomic<int> used{0};
};

Positions& RememberedPositions()
{
    static Positions positions;
    return positions;
}

// The remembered position nearest before `index` in this section, if any.
bool Recall(const Body& body, const SectionInfo& info, long index, Position& found)
{
    Positions& positions = RememberedPositions();
    std::lock_guard lock(positions.mutex);
    bool any = false;
    for (const Position& p : positions.slots) {
        if (p.data == body.bytes.data() && p.size == Size(body.bytes.size())
            && p.sectionStart == info.start && p.index <= index && (!any || p.index > found.index)) {
            found = p;
            any = true;
        }
    }
    return any;
}

void Remember(const Body& body, const SectionInfo& info, long index, Size offset)
{
    Positions& positions = RememberedPositions();
    std::lock_guard lock(positions.mutex);
    for (Position& p : positions.slots) {
        if (p.data == body.bytes.data() && p.sectionStart == info.start) {
            p = {body.bytes.data(), Size(body.bytes.size()), info.start, index, offset};
            return;
        }
    }
    const std::size_t slot = positions.next;
    positions.slots[slot] = {body.bytes.data(), Size(body.bytes.size()), info.start, index, offset};
    if (!positions.blocks[slot].load(std::memory_order_relaxed))
        positions.used.fetch_add(1, std::memory_order_release);
    positions.blocks[slot].store(body.bytes.data(), std::memory_order_release);
    positions.next = (slot + 1) % positions.slots.size();
}

}  // namespace

std::string_view DataOf(const AEDesc* desc)
{
    if (!desc || !desc->dataHandle || !*desc->dataHandle)
        return {};
    return {*desc->dataHandle, std::size_t(GetHandleSize(desc->dataHandle))};
}

OSErr NewDesc(DescType type, const void* data, Size size, AEDesc* result)
{
    if (size < 0 || (size > 0 && !data)) {
        result->descriptorType = typeNull;
        result->dataHandle = nullptr;
        return paramErr;
    }
    char* bytes = nullptr;
    if (OSErr err = NewDescToFill(type, size, result, bytes))
        return err;
    if (size > 0)
        std::memcpy(bytes, data, std::size_t(size));
    return noErr;
}

OSErr NewDescToFill(DescType type, Size size, AEDesc* result, char*& bytes)
{
    result->descriptorType = typeNull;
    result->dataHandle = nullptr;
    bytes = nullptr;
    if (size < 0)
        return paramErr;
    if (size > kMaximumDataSize)
        return memFullErr;
    if (size > 0) {
        Handle h = NewHandle(size);
        if (!h)
            return memFullErr;
        ForgetPositions(*h);
        result->dataHandle = h;
        bytes = *h;
    }
    result->descriptorType = type;
    return noErr;
}

OSErr BodyOf(const AEDesc* desc, Body& body)
{
    body.bytes = DataOf(desc);
    if (body.bytes.size() < 4)
        return errAENotAEDesc;
    body.tag = Load32(body.bytes, 0);
    if (body.tag != kListTag && body.tag != kRecordTag && body.tag != kEventTag)
        return errAENotAEDesc;
    const std::size_t minimum = body.tag == kEventTag ? 12 : 8;
    return body.bytes.size() < minimum ? errAECorruptData : noErr;
}

OSErr LocateSection(const Body& body, Section section, SectionInfo& info)
{
    const Size size = Size(body.bytes.size());
    if (section == Section::Attributes && body.tag != kEventTag)
        return errAENotAppleEvent;
    info.countOffset = 4;
    if (section == Section::Items && body.tag == kEventTag) {
        SectionInfo attributes;
        OSErr err = LocateSection(body, Section::Attributes, attributes);
        if (err == noErr)
            err = SectionEnd(body, Section::Attributes, attributes, info.countOffset);
        if (err != noErr)
            return err;
        if (size - info.countOffset < 4)
            return errAECorruptData;
    }
    info.count = Load32(body.bytes, info.countOffset);
    info.start = info.countOffset + 4;
    // Every item takes at least a header, so a count the bytes can't hold is damage.
    if (Size(info.count) > (size - info.start) / kItemHeaderSize)
        return errAECorruptData;
    return noErr;
}

OSErr SectionEnd(const Body& body, Section section, const SectionInfo& info, Size& end)
{
    const Size limit = LimitOf(body, section, info);
    if (section == Section::Items) {
        // The items are the tail of a well-formed body (before the read marks of an event).
        end = limit;
        return noErr;
    }
    end = info.start;
    for (UInt32 i = 0; i < info.count; ++i)
        if (!SkipItem(body.bytes, end, limit))
            return errAECorruptData;
    return noErr;
}

OSErr NthItem(const Body& body, Section section, long index, Item& item)
{
    SectionInfo info;
    if (OSErr err = LocateSection(body, section, info))
        return err;
    if (index < 1 || index > long(info.count))
        return errAEIllegalIndex;
    const Size limit = LimitOf(body, section, info);
    long i = 1;
    Size offset = info.start;
    Position known;
    if (Recall(body, info, index, known) && known.offset >= info.start && known.offset < limit) {
        i = known.index;
        offset = known.offset;
    }
    for (; i <= index; ++i) {
        if (OSErr err = ReadItem(body, offset, limit, item))
            return err;
    }
    Remember(body, info, index, item.headerOffset);
    item.index = index;
    item.sectionCount = info.count;
    return noErr;
}

OSErr FindItem(const Body& body, Section section, AEKeyword keyword, Item& item)
{
    Lookup lookup;
    lookup.keyword = keyword;
    FindItems(body, section, {&lookup, 1});
    item = lookup.item;
    return lookup.result;
}

void FindItems(const Body& body, Section section, std::span<Lookup> lookups, Walk* walk)
{
    for (Lookup& lookup : lookups)
        lookup.result = errAEDescNotFound;
    SectionInfo info;
    if (OSErr err = LocateSection(body, section, info)) {
        for (Lookup& lookup : lookups)
            lookup.result = err;
        return;
    }
    const Size limit = LimitOf(body, section, info);
    std::size_t missing = lookups.size();
    Size offset = info.start;
    Item item;
    for (UInt32 i = 1; i <= info.count && missing > 0; ++i) {
        if (OSErr err = ReadItem(body, offset, limit, item)) {
            for (Lookup& lookup : lookups)
                if (lookup.result == errAEDescNotFound)
                    lookup.result = err;
            return;
        }
        for (Lookup& lookup : lookups) {
            if (lookup.result == errAEDescNotFound && lookup.keyword == item.keyword) {
                lookup.item = item;
                lookup.item.index = long(i);
                lookup.item.sectionCount = info.count;
                lookup.result = noErr;
                --missing;
            }
        }
    }
    if (walk) {
        walk->info = info;
        // The items of a section are the tail of a well-formed body, as SectionEnd has it.
        walk->end = missing == 0 ? -1 : section == Section::Items ? limit : offset;
    }
}

OSErr MarkOffset(const Body& body, const Item& parameter, Size& offset)
{
    if (body.tag != kEventTag || parameter.index < 1 || parameter.index > long(parameter.sectionCount))
        return errAEIllegalIndex;
    offset = Size(body.bytes.size()) - Size(parameter.sectionCount) + (parameter.index - 1);
    return noErr;
}

OSErr ValidateBody(std::string_view bytes, UInt32 tag, int depthLeft)
{
    return CheckBody(bytes, tag, depthLeft) == Check::Ok ? noErr : errAECorruptData;
}

OSErr ValidateData(DescType type, std::string_view data, int depthLeft)
{
    return CheckItemData(type, data, depthLeft) == Check::Ok ? noErr : errAECorruptData;
}

std::string EmptyBody(UInt32 tag)
{
    std::string body(tag == kEventTag ? 12 : 8, '\0');
    CarbonCore::StoreBigEndian32(tag, body.data());
    return body;
}

void StoreItemHeader(char* header, AEKeyword keyword, DescType type, Size length)
{
    CarbonCore::StoreBigEndian32(keyword, header);
    CarbonCore::StoreBigEndian32(type, header + 4);
    CarbonCore::StoreBigEndian32(UInt32(length), header + 8);
}

void AppendItem(std::string& body, AEKeyword keyword, DescType type, std::string_view data)
{
    char header[kItemHeaderSize];
    StoreItemHeader(header, keyword, type, Size(data.size()));
    body.append(header, sizeof header);
    body.append(data);
}

OSErr Splice(AEDesc* desc, Size offset, Size length, std::string_view bytes)
{
    Handle h = desc->dataHandle;
    const Size oldSize = GetHandleSize(h);
    if (!h || offset < 0 || length < 0 || offset > oldSize || oldSize - offset < length)
        return errAECorruptData;
    const Size insert = Size(bytes.size());
    const Size tail = oldSize - offset - length;
    const Size newSize = oldSize - length + insert;
    if (newSize > kMaximumDataSize)
        return memFullErr;
    ForgetPositions(*h);
    if (newSize > oldSize) {
        SetHandleSize(h, newSize);
        if (OSErr err = MemError())
            return err;
    }
    std::memmove(*h + offset + insert, *h + offset + length, std::size_t(tail));
    if (insert)
        std::memcpy(*h + offset, bytes.data(), bytes.size());
    if (newSize < oldSize)
        SetHandleSize(h, newSize);  // shrinking never fails
    return noErr;
}

OSErr InsertBytes(AEDesc* desc, Size offset, std::span<const std::string_view> parts,
                  Size zeros)
{
    Handle h = desc->dataHandle;
    const Size oldSize = GetHandleSize(h);
    if (!h || offset < 0 || offset > oldSize || zeros < 0)
        return errAECorruptData;
    Size insert = 0;
    for (std::string_view part : parts)
        insert += Size(part.size());
    if (insert + zeros > kMaximumDataSize - oldSize)
        return memFullErr;
    const Size newSize = oldSize + insert + zeros;
    ForgetPositions(*h);
    SetHandleSize(h, newSize);
    if (OSErr err = MemError())
        return err;
    std::memmove(*h + offset + insert, *h + offset, std::size_t(oldSize - offset));
    char* to = *h + offset;
    for (std::string_view part : parts) {
        if (!part.empty())
            std::memcpy(to, part.data(), part.size());
        to += part.size();
    }
    if (zeros)
        std::memset(*h + newSize - zeros, 0, std::size_t(zeros));
    return noErr;
}

void ForgetPositions(const char* data)
{
    Positions& positions = RememberedPositions();
    if (!data || positions.used.load(std::memory_order_acquire) == 0)
        return;
    bool remembered = false;
    for (const auto& block : positions.blocks)
        remembered = remembered || block.load(std::memory_order_acquire) == data;
    if (!remembered)
        return;
    std::lock_guard lock(positions.mutex);
    for (std::size_t i = 0; i < positions.slots.size(); ++i) {
        if (positions.slots[i].data == data) {
            positions.slots[i] = Position{};
            positions.blocks[i].store(nullptr, std::memory_order_release);
            positions.used.fetch_sub(1, std::memory_order_release);
        }
    }
}

void StoreCount(AEDesc* desc, Size offset, UInt32 count)
{
    CarbonCore::StoreBigEndian32(count, *desc->dataHandle + offset);
}

}  // namespace AEInternal

/*
 * Reads, adds, replaces and removes items directly in the bytes that lists, records and Apple
 * events keep as their data. A changing call resolves the container to a body and a section, finds
 * the item or the section's end, then splices bytes in or out and corrects the stored count.
 * Whatever was found describes the bytes before the change, so positions behind a splice must be
 * adjusted or looked up again. For the parameters of an Apple event the read marks behind the
 * items have to change in step, one mark per parameter. Values are validated before the container
 * is touched.
 */
#include "AppleEvents/AEItemAccess.h"

#include "AppleEvents/AEFlatten.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>

namespace AEInternal {
namespace {

// Builds the whole item, header and data, in a string of its own, so the bytes stay valid while
// the container they may have come from is being changed.
std::string ItemBytes(AEKeyword keyword, DescType type, std::string_view data)
{
    std::string bytes;
    bytes.reserve(kItemHeaderSize + data.size());
    AppendItem(bytes, keyword, type, data);
    return bytes;
}

// A value put into a container becomes one level deeper than it was.
OSErr CheckInsertable(DescType type, std::string_view data)
{
    // The header is subtracted from the limit rather than added to the data size, which keeps the
    // comparison free of overflow.
    if (Size(data.size()) > kMaximumDataSize - kItemHeaderSize)
        return memFullErr;
    // The enclosing container uses up one of the 128 levels, which leaves 127 for the value.
    return ValidateData(type, data, kAEMaximumNestingDepth - 1);
}

// Swaps an item's bytes in place, so the item count stays as it is. A replaced event parameter
// counts as unread again.
OSErr ReplaceItem(AEDesc* container, const Body& body, Section section, const Item& item,
                  const std::string& bytes)
{
    const Size oldLength = kItemHeaderSize + Size(item.data.size());
    Size markOffset = 0;
    const bool marked = body.tag == kEventTag && section == Section::Items;
    if (marked) {
        // The mark is located while body and item still describe the container's bytes; after the
        // splice they no longer do.
        if (OSErr err = MarkOffset(body, item, markOffset))
            return err;
    }
    if (OSErr err = Splice(container, item.headerOffset, oldLength, bytes))
        return err;
    // The marks lie behind the items, so this one has moved by the difference in item size: a mark
    // at offset 200 is at 206 once a 20-byte item has become 26 bytes.
    if (marked)
        (*container->dataHandle)[markOffset + Size(bytes.size()) - oldLength] = 0;
    return noErr;
}

// Adds `count` items (their headers and data in `parts`) at the end of the section, which a
// walk over it found.
OSErr AppendToSection(AEDesc* container, const Body& body, Section section, const Walk& walk,
                      std::span<const std::string_view> parts, UInt32 count = 1)
{
    // A new parameter starts unread: its mark goes after the marks already there.
    const bool marked = body.tag == kEventTag && section == Section::Items;
    // An event parameter needs one mark for each added item; attributes, list items and record
    // fields have none, hence 0.
    if (OSErr err = InsertBytes(container, walk.end, parts, marked ? Size(count) : 0))
        return err;
    // The count lies in front of the items, so its offset still holds after the insertion. It is
    // raised only once the bytes are in, and a failed insertion leaves it alone.
    StoreCount(container, walk.info.countOffset, walk.info.count + count);
    return noErr;
}

// The section's place and end, for an append that did not walk it already.
OSErr WalkSection(const Body& body, Section section, Walk& walk)
{
    if (OSErr err = LocateSection(body, section, walk.info))
        return err;
    return SectionEnd(body, section, walk.info, walk.end);
}

// Whether bytes lie inside the descriptor's data (which moves when the data grow).
bool LiesInside(const AEDesc* desc, std::string_view bytes)
{
    const std::string_view data = DataOf(desc);
    // Comparing pointers into unrelated memory with plain operators has no specified result, while
    // std::less gives a total order. Testing where the bytes start is enough, and an empty value
    // never needs the copy.
    return !bytes.empty() && !data.empty() && std::less_equal<>()(data.data(), bytes.data()) &&
           std::less<>()(bytes.data(), data.data() + data.size());
}

// Adds one item at the end of the section. The value may lie inside the container itself:
// it is copied first when it does, as the container's data move when they grow.
OSErr AppendOneToSection(AEDesc* container, const Body& body, Section section, const Walk& walk,
                         AEKeyword keyword, DescType type, std::string_view data)
{
    // Declared outside the branch because data may view it until the append at the end has
    // finished.
    std::string copy;
    if (LiesInside(container, data)) {
        copy.assign(data);
        data = copy;
    }
    char header[kItemHeaderSize];
    StoreItemHeader(header, keyword, type, Size(data.size()));
    const std::string_view parts[] = {{header, sizeof header}, data};
    // The header and the value are handed over as two separate pieces, so a value from outside the
    // container is not first joined into a temporary string.
    return AppendToSection(container, body, section, walk, parts);
}

OSErr RemoveItem(AEDesc* container, const Body& body, Section section, const Item& item)
{
    SectionInfo info;
    Size markOffset = 0;
    if (OSErr err = LocateSection(body, section, info))
        return err;
    const bool marked = body.tag == kEventTag && section == Section::Items;
    if (marked) {
        // Found before either splice, while the item's position among the parameters can still be
        // read from the body.
        if (OSErr err = MarkOffset(body, item, markOffset))
            return err;
    }
    const Size length = kItemHeaderSize + Size(item.data.size());
    if (marked) {
        // The mark lies after the item, so it goes first and the item's offset stays right.
        if (OSErr err = Splice(container, markOffset, 1, {}))
            return err;
    }
    if (OSErr err = Splice(container, item.headerOffset, length, {}))
        return err;
    // Uses the count read before the splices. Its offset lies ahead of everything removed, so it
    // is still right.
    StoreCount(container, info.countOffset, info.count - 1);
    return noErr;
}

}  // namespace

// Decides which section a call may work on, or why it may not. Indexed access takes each kind of
// container, keyed access refuses lists, and attribute access refuses lists with
// errAENotAppleEvent.
OSErr ResolveSection(const AEDesc* desc, Access access, Body& body, Section& section)
{
    if (!desc)
        return paramErr;
    OSErr err = BodyOf(desc, body);
    // An attribute call reports a descriptor that is no container as not being an Apple event; the
    // other kinds of access pass the status on unchanged.
    if (err == errAENotAEDesc && access == Access::Attribute)
        return errAENotAppleEvent;
    if (err)
        return err;
    section = Section::Items;
    switch (access) {
    case Access::Indexed:
        return noErr;
    case Access::Keyed:
        return body.tag == kListTag ? errAEWrongDataType : noErr;
    case Access::Attribute:
        if (body.tag == kListTag)
            return errAENotAppleEvent;
        // In a record the section stays Items, so attribute calls reach its ordinary fields.
        if (body.tag == kEventTag)
            section = Section::Attributes;
        return noErr;
    }
    return paramErr;
}

OSErr ItemToDesc(const Item& item, DescType desiredType, AEDesc* result)
{
    if (!result)
        return paramErr;
    // With the wildcard or the item's own type there is nothing to convert, so the coercion
    // machinery is bypassed.
    if (desiredType == typeWildCard || desiredType == item.type)
        return NewDesc(item.type, item.data.data(), Size(item.data.size()), result);
    return AECoercePtr(item.type, item.data.data(), Size(item.data.size()), desiredType, result);
}

OSErr ItemToPtr(const Item& item, DescType desiredType, DescType* typeCode, void* dataPtr,
                Size maximumSize, Size* actualSize)
{
    if (maximumSize < 0 || (maximumSize > 0 && !dataPtr))
        return paramErr;
    std::string_view data = item.data;
    DescType type = item.type;
    // Starts as a null descriptor so that the disposal at the end can run whether or not a
    // coercion took place.
    AEDesc coerced{typeNull, nullptr};
    if (desiredType != typeWildCard && desiredType != item.type) {
        if (OSErr err = ItemToDesc(item, desiredType, &coerced))
            return err;
        data = DataOf(&coerced);
        type = coerced.descriptorType;
    }
    if (typeCode)
        *typeCode = type;
    // This is the full size, even when less fits: 10 bytes read into a 4-byte buffer copy 4,
    // report 10 and still return noErr. Callers detect truncation by comparing the two.
    if (actualSize)
        *actualSize = Size(data.size());
    const std::size_t count = std::min(data.size(), std::size_t(maximumSize));
    // A null dataPtr is allowed when maximumSize is 0, and memcpy must not be given one.
    if (count)
        std::memcpy(dataPtr, data.data(), count);
    // Disposed of only after the copy, since data may point into the coerced descriptor.
    AEDisposeDesc(&coerced);
    return noErr;
}

OSErr PutKeyed(AEDesc* container, Access access, AEKeyword keyword, DescType type,
               std::string_view data)
{
    Body body;
    Section section;
    if (OSErr err = ResolveSection(container, access, body, section))
        return err;
    if (OSErr err = CheckInsertable(type, data))
        return err;
    Lookup found;
    found.keyword = keyword;
    Walk walk;
    // One pass yields both the item, if present, and the end of the section, so an append needs no
    // second walk.
    FindItems(body, section, {&found, 1}, &walk);
    // The value may lie inside the container itself: the replacement is a copy.
    if (found.result == noErr)
        return ReplaceItem(container, body, section, found.item, ItemBytes(keyword, type, data));
    // Only a missing keyword leads on to an append; another failure is returned with the container
    // unchanged.
    if (found.result != errAEDescNotFound)
        return found.result;
    return AppendOneToSection(container, body, section, walk, keyword, type, data);
}

OSErr PutKeyedItems(AEDesc* container, Access access, std::initializer_list<KeyedValue> values)
{
    Body body;
    Section section;
    if (OSErr err = ResolveSection(container, access, body, section))
        return err;
    constexpr std::size_t kMostValues = 8;
    // The lookups, headers and pieces below are fixed arrays of this size, so a longer list has to
    // be refused before they are filled.
    if (values.size() > kMostValues)
        return paramErr;
    std::array<Lookup, kMostValues> lookups;
    std::size_t n = 0;
    for (const KeyedValue& value : values) {
        // All values are checked before the first change, so an unacceptable one cannot leave the
        // others half applied.
        if (OSErr err = CheckInsertable(value.type, value.data))
            return err;
        lookups[n++].keyword = value.keyword;
    }
    Walk walk;
    FindItems(body, section, {lookups.data(), n}, &walk);
    bool anyFound = false;
    for (std::size_t i = 0; i < n; ++i) {
        // Lookup failures are likewise sorted out ahead of the first replacement.
        if (lookups[i].result != noErr && lookups[i].result != errAEDescNotFound)
            return lookups[i].result;
        anyFound = anyFound || lookups[i].result == noErr;
    }

    // The added items go in as their headers and data side by side, without a copy.
    char headers[kMostValues][kItemHeaderSize];
    // Two slots per added value, header then data: the third added value uses slots 4 and 5. The
    // slots only view headers and the caller's bytes, which must last until the append.
    std::array<std::string_view, 2 * kMostValues> added;
    UInt32 addedCount = 0;
    std::size_t i = 0;
    for (const KeyedValue& value : values) {
        if (lookups[i++].result != noErr) {
            char* header = headers[addedCount];
            StoreItemHeader(header, value.keyword, value.type, Size(value.data.size()));
            added[2 * addedCount] = {header, kItemHeaderSize};
            added[2 * addedCount + 1] = value.data;
            ++addedCount;
            continue;
        }
        // Each replacement moves the items after it: the item is looked up again.
        if (OSErr err = ResolveSection(container, access, body, section))
            return err;
        Item item;
        if (OSErr err = FindItem(body, section, value.keyword, item))
            return err;
        if (OSErr err = ReplaceItem(container, body, section, item,
                                    ItemBytes(value.keyword, value.type, value.data)))
            return err;
    }
    if (addedCount == 0)
        return noErr;
    // A replacement may have moved the section's end, so the earlier walk is out of date. When
    // nothing was replaced it still holds and is used as it is.
    if (anyFound) {
        if (OSErr err = ResolveSection(container, access, body, section))
            return err;
        if (OSErr err = WalkSection(body, section, walk))
            return err;
    }
    return AppendToSection(container, body, section, walk, {added.data(), 2 * addedCount},
                           addedCount);
}

OSErr DeleteKeyed(AEDesc* container, Access access, AEKeyword keyword)
{
    Body body;
    Section section;
    Item item;
    if (OSErr err = ResolveSection(container, access, body, section))
        return err;
    if (OSErr err = FindItem(body, section, keyword, item))
        return err;
    return RemoveItem(container, body, section, item);
}

OSErr PutIndexed(AEDesc* list, long index, DescType type, std::string_view data)
{
    Body body;
    Section section;
    SectionInfo info;
    if (OSErr err = ResolveSection(list, Access::Indexed, body, section))
        return err;
    // Indexed access also admits records and events, but an item put by position carries no
    // keyword, so only lists are accepted.
    if (body.tag != kListTag)
        return errAEWrongDataType;
    if (OSErr err = LocateSection(body, section, info))
        return err;
    // With 3 items, 0 and 4 append, 1 to 3 replace, and -1 or 5 is refused.
    if (index < 0 || index > long(info.count) + 1)
        return errAEIllegalIndex;
    if (OSErr err = CheckInsertable(type, data))
        return err;
    if (index == 0 || index == long(info.count) + 1) {
        Walk walk;
        if (OSErr err = WalkSection(body, section, walk))
            return err;
        return AppendOneToSection(list, body, section, walk, typeWildCard, type, data);
    }
    // A copy of its own, as the value may lie inside the list that is about to be spliced.
    const std::string bytes = ItemBytes(typeWildCard, type, data);
    Item item;
    if (OSErr err = NthItem(body, section, index, item))
        return err;
    return ReplaceItem(list, body, section, item, bytes);
}

// Unlike PutIndexed this also works on record fields and event parameters; for the latter
// RemoveItem takes the read mark out too. The index is left for NthItem to judge.
OSErr DeleteIndexed(AEDesc* container, long index)
{
    Body body;
    Section section;
    Item item;
    if (OSErr err = ResolveSection(container, Access::Indexed, body, section))
        return err;
    if (OSErr err = NthItem(body, section, index, item))
        return err;
    return RemoveItem(container, body, section, item);
}

void MarkRead(const AEDesc* container, const Body& body, Section section, const Item& item)
{
    Size offset = 0;
    // A mark that cannot be located is silently skipped, as the function has no status to report.
    if (body.tag != kEventTag || section != Section::Items || MarkOffset(body, item, offset))
        return;
    // Reading is const and may happen on several threads at once; the mark is one byte.
    std::atomic_ref<char>((*container->dataHandle)[offset]).store(1, std::memory_order_relaxed);
}

}  // namespace AEInternal

#include "AppleEvents/AEItemAccess.h"

#include "AppleEvents/AEFlatten.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace AEInternal {
namespace {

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
    if (Size(data.size()) > kMaximumDataSize - kItemHeaderSize)
        return memFullErr;
    return ValidateData(type, data, kAEMaximumNestingDepth - 1);
}

OSErr ReplaceItem(AEDesc* container, const Body& body, Section section, const Item& item,
                  const std::string& bytes)
{
    const Size oldLength = kItemHeaderSize + Size(item.data.size());
    Size markOffset = 0;
    const bool marked = body.tag == kEventTag && section == Section::Items;
    if (marked) {
        if (OSErr err = MarkOffset(body, item.index, markOffset))
            return err;
    }
    if (OSErr err = Splice(container, item.headerOffset, oldLength, bytes))
        return err;
    if (marked)
        (*container->dataHandle)[markOffset + Size(bytes.size()) - oldLength] = 0;
    return noErr;
}

// Adds `count` items (their headers and data in `bytes`) at the end of the section.
OSErr AppendToSection(AEDesc* container, const Body& body, Section section,
                      const std::string& bytes, UInt32 count = 1)
{
    SectionInfo info;
    Size end = 0;
    if (OSErr err = LocateSection(body, section, info))
        return err;
    if (OSErr err = SectionEnd(body, section, info, end))
        return err;
    if (OSErr err = Splice(container, end, 0, bytes))
        return err;
    if (body.tag == kEventTag && section == Section::Items) {
        // A new parameter starts unread: its mark goes after the marks already there.
        const Size size = Size(body.bytes.size()) + Size(bytes.size());
        if (OSErr err = Splice(container, size, 0, std::string(count, '\0'))) {
            Splice(container, end, Size(bytes.size()), {});
            return err;
        }
    }
    StoreCount(container, info.countOffset, info.count + count);
    return noErr;
}

OSErr RemoveItem(AEDesc* container, const Body& body, Section section, const Item& item)
{
    SectionInfo info;
    Size markOffset = 0;
    if (OSErr err = LocateSection(body, section, info))
        return err;
    const bool marked = body.tag == kEventTag && section == Section::Items;
    if (marked) {
        if (OSErr err = MarkOffset(body, item.index, markOffset))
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
    StoreCount(container, info.countOffset, info.count - 1);
    return noErr;
}

}  // namespace

OSErr ResolveSection(const AEDesc* desc, Access access, Body& body, Section& section)
{
    if (!desc)
        return paramErr;
    OSErr err = BodyOf(desc, body);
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
    AEDesc coerced{typeNull, nullptr};
    if (desiredType != typeWildCard && desiredType != item.type) {
        if (OSErr err = ItemToDesc(item, desiredType, &coerced))
            return err;
        data = DataOf(&coerced);
        type = coerced.descriptorType;
    }
    if (typeCode)
        *typeCode = type;
    if (actualSize)
        *actualSize = Size(data.size());
    const std::size_t count = std::min(data.size(), std::size_t(maximumSize));
    if (count)
        std::memcpy(dataPtr, data.data(), count);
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
    // The value may lie inside the container itself: copy it before the container moves.
    const std::string bytes = ItemBytes(keyword, type, data);
    Item item;
    OSErr err = FindItem(body, section, keyword, item);
    if (err == noErr)
        return ReplaceItem(container, body, section, item, bytes);
    if (err != errAEDescNotFound)
        return err;
    return AppendToSection(container, body, section, bytes);
}

OSErr PutKeyedItems(AEDesc* container, Access access, std::initializer_list<KeyedValue> values)
{
    std::string added;
    UInt32 addedCount = 0;
    for (const KeyedValue& value : values) {
        Body body;
        Section section;
        if (OSErr err = ResolveSection(container, access, body, section))
            return err;
        if (OSErr err = CheckInsertable(value.type, value.data))
            return err;
        Item item;
        OSErr err = FindItem(body, section, value.keyword, item);
        if (err == noErr) {
            err = ReplaceItem(container, body, section, item,
                              ItemBytes(value.keyword, value.type, value.data));
            if (err != noErr)
                return err;
            continue;
        }
        if (err != errAEDescNotFound)
            return err;
        AppendItem(added, value.keyword, value.type, value.data);
        ++addedCount;
    }
    if (addedCount == 0)
        return noErr;
    Body body;
    Section section;
    if (OSErr err = ResolveSection(container, access, body, section))
        return err;
    return AppendToSection(container, body, section, added, addedCount);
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
    if (body.tag != kListTag)
        return errAEWrongDataType;
    if (OSErr err = LocateSection(body, section, info))
        return err;
    if (index < 0 || index > long(info.count) + 1)
        return errAEIllegalIndex;
    if (OSErr err = CheckInsertable(type, data))
        return err;
    const std::string bytes = ItemBytes(typeWildCard, type, data);
    if (index == 0 || index == long(info.count) + 1)
        return AppendToSection(list, body, section, bytes);
    Item item;
    if (OSErr err = NthItem(body, section, index, item))
        return err;
    return ReplaceItem(list, body, section, item, bytes);
}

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

void MarkRead(const AEDesc* container, const Body& body, Section section, long index)
{
    Size offset = 0;
    if (body.tag != kEventTag || section != Section::Items || MarkOffset(body, index, offset))
        return;
    // Reading is const and may happen on several threads at once; the mark is one byte.
    std::atomic_ref<char>((*container->dataHandle)[offset]).store(1, std::memory_order_relaxed);
}

}  // namespace AEInternal

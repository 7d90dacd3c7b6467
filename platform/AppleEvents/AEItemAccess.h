#pragma once
// Private to the descriptor layer: reading and writing the items of containers, shared by the
// list, record and Apple-event calls.

#include "AppleEvents/AEContainerFormat.h"

#include <initializer_list>
#include <string_view>

namespace AEInternal {

// The bytes a caller passes as a pointer and a size.
inline std::string_view BytesOf(const void* dataPtr, Size dataSize)
{
    return {static_cast<const char*>(dataPtr), std::size_t(dataSize)};
}

// A negative size, or a size without bytes to read.
inline bool BadBytes(const void* dataPtr, Size dataSize)
{
    return dataSize < 0 || (dataSize > 0 && !dataPtr);
}

// How a call reaches a container's items.
enum class Access {
    Indexed,    // by position: list items, record fields, event parameters
    Keyed,      // by keyword: record fields, event parameters
    Attribute,  // event attributes; the fields of a record
};

// The body and the section a call works on, or the status the call reports.
OSErr ResolveSection(const AEDesc* desc, Access access, Body& body, Section& section);

// The item as a new descriptor or as bytes, coerced to desiredType ('****': as it is).
OSErr ItemToDesc(const Item& item, DescType desiredType, AEDesc* result);
OSErr ItemToPtr(const Item& item, DescType desiredType, DescType* typeCode, void* dataPtr,
                Size maximumSize, Size* actualSize);

// Puts a value under a keyword: an item with the keyword is replaced where it stands,
// otherwise the value is added at the end of the section.
OSErr PutKeyed(AEDesc* container, Access access, AEKeyword keyword, DescType type,
               std::string_view data);
OSErr DeleteKeyed(AEDesc* container, Access access, AEKeyword keyword);

// Several values at once, as PutKeyed one after the other would put them, with the added ones
// joining the section in one step. The keywords differ, no value lies inside the container, and
// there are at most eight values (more are refused with paramErr).
struct KeyedValue {
    AEKeyword keyword;
    DescType type;
    std::string_view data;
};
OSErr PutKeyedItems(AEDesc* container, Access access, std::initializer_list<KeyedValue> values);

// Puts a value by position in a list: 0 or count + 1 appends, an existing index replaces.
OSErr PutIndexed(AEDesc* list, long index, DescType type, std::string_view data);
OSErr DeleteIndexed(AEDesc* container, long index);

// Marks an event parameter as read (nothing for other containers).
void MarkRead(const AEDesc* container, const Body& body, Section section, const Item& item);

}  // namespace AEInternal

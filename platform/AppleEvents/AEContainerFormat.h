#pragma once
// Private to the descriptor layer: the container form in which lists, records and Apple events
// keep their items (laid out in AEFlatten.h), and the few descriptor primitives the calls
// share. Every read here checks each count and length against the bytes that are really
// there, so a damaged or hand-made container gives errAECorruptData instead of a stray read.

#include "AppleEvents/AEDataModel.h"

#include <span>
#include <string_view>

namespace AEInternal {

constexpr UInt32 kListTag = 0xAE6C7374;    // "\xAElst"
constexpr UInt32 kRecordTag = 0xAE726563;  // "\xAErec"
constexpr UInt32 kEventTag = 0xAE657674;   // "\xAEevt"
constexpr Size kItemHeaderSize = 12;       // keyword, type, length
constexpr Size kMaximumDataSize = 0x7FFFFFF0;  // what a 32-bit length field can carry safely

// The data of a descriptor as bytes; empty for a descriptor without data.
std::string_view DataOf(const AEDesc* desc);

// A new descriptor with a copy of the bytes; zero bytes make a descriptor without data.
// Nothing is checked: callers pass bytes that are already known to be well formed.
OSErr NewDesc(DescType type, const void* data, Size size, AEDesc* result);
// A new descriptor with `size` bytes that the caller fills in through `bytes` (null for zero
// bytes, which make a descriptor without data).
OSErr NewDescToFill(DescType type, Size size, AEDesc* result, char*& bytes);

// Where the items of a container live. An Apple event has two sections: its attributes and
// its parameters; lists and records have one.
enum class Section { Attributes, Items };

struct Body {
    std::string_view bytes;
    UInt32 tag = 0;
};

// The body of a container descriptor (its data when it begins with a container tag and has
// the room for its counts), or errAENotAEDesc when the descriptor holds no items.
OSErr BodyOf(const AEDesc* desc, Body& body);

struct Item {
    AEKeyword keyword = 0;
    DescType type = 0;
    std::string_view data;
    Size headerOffset = 0;  // where the item's 12-byte header begins in the body
    long index = 0;         // 1-based position in its section
    UInt32 sectionCount = 0;  // how many items its section holds
};

struct SectionInfo {
    Size countOffset = 0;  // offset of the 32-bit count
    UInt32 count = 0;
    Size start = 0;        // offset of the first item
};

OSErr LocateSection(const Body& body, Section section, SectionInfo& info);
// The end of a section: the offset just after its last item.
OSErr SectionEnd(const Body& body, Section section, const SectionInfo& info, Size& end);

OSErr NthItem(const Body& body, Section section, long index, Item& item);
// errAEDescNotFound when no item has the keyword.
OSErr FindItem(const Body& body, Section section, AEKeyword keyword, Item& item);

// One keyword of a FindItems call, and what FindItem would have answered for it alone.
struct Lookup {
    AEKeyword keyword = 0;
    Item item;
    OSErr result = errAEDescNotFound;
};

// What a walk over a whole section learnt: where the section is and where its items end.
// `end` is -1 when the walk stopped before the last item.
struct Walk {
    SectionInfo info;
    Size end = -1;
};

// Looks several keywords up in one walk over the section: each lookup ends as FindItem would
// have left it (the first item with the keyword, or the error met before reaching one).
void FindItems(const Body& body, Section section, std::span<Lookup> lookups, Walk* walk = nullptr);

// The read mark of an event parameter found in the body, at the end of the body.
OSErr MarkOffset(const Body& body, const Item& parameter, Size& offset);

// Checks that the bytes are a well-formed container of the tag, all the way down (every item
// of type 'list', 'reco' or 'aevt' is checked as one), within the remaining depth.
OSErr ValidateBody(std::string_view bytes, UInt32 tag, int depthLeft);
// The same for a descriptor's data by its type: 'list', 'reco' and 'aevt' must be valid
// containers (or have no data); other data are not looked into.
OSErr ValidateData(DescType type, std::string_view data, int depthLeft);
// The container tag a type's data must carry, 0 for types that are not containers.
inline UInt32 ContainerTagOf(DescType type)
{
    switch (type) {
    case typeAEList: return kListTag;
    case typeAERecord: return kRecordTag;
    case typeAppleEvent: return kEventTag;
    default: return 0;
    }
}

// An empty body of the tag (a list, a record, or an event without attributes or parameters).
std::string EmptyBody(UInt32 tag);
// Writes an item's 12-byte header: keyword, type and data length.
void StoreItemHeader(char* header, AEKeyword keyword, DescType type, Size length);
// Appends an item's header and data to a body under construction.
void AppendItem(std::string& body, AEKeyword keyword, DescType type, std::string_view data);

// Replaces `length` bytes at `offset` in the descriptor's data with `bytes`.
OSErr Splice(AEDesc* desc, Size offset, Size length, std::string_view bytes);
// Inserts the parts one after the other at `offset` and adds `zeros` zero bytes at the end of
// the data, growing the data once. No part may lie inside the descriptor's own data.
OSErr InsertBytes(AEDesc* desc, Size offset, std::span<const std::string_view> parts,
                  Size zeros = 0);
// Item lookups remember where they found items in a block of data; a block that changes or
// is freed must be forgotten (Splice and AEDisposeDesc do it).
void ForgetPositions(const char* data);
// Rewrites a 32-bit big-endian count inside the descriptor's data.
void StoreCount(AEDesc* desc, Size offset, UInt32 count);

}  // namespace AEInternal

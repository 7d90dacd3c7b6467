#pragma once
// The classic resource-fork format, byte for byte: a 16-byte header (data offset, map offset,
// data length, map length), the resource data (each block a 4-byte length and its bytes) and
// the resource map (a copy of the header, next-map handle, file reference, file attributes,
// type-list and name-list offsets, the type list, one reference list per type and the name
// list of Pascal strings). All numbers are big-endian. Terminology resources ('aete', 'aeut')
// are the one kind whose own numbers are turned: the parser gives them in the machine's byte
// order and the writer stores them big-endian again (TerminologyByteOrder.h).
//
// Forks come from real files and other systems, so the parser trusts nothing: every offset,
// length and count is checked against the fork before it is used, and a map that does not
// hold together fails as a whole with mapReadErr.

#include "CarbonCore/MacTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace Files {

struct ResourceMapEntry {
    SInt16 id = 0;
    std::string name;  // empty: the resource has no name
    UInt8 attributes = 0;  // resource attributes (Resources.h)
    std::string data;

    bool operator==(const ResourceMapEntry&) const = default;
};

struct ResourceMapType {
    ResType type = 0;
    std::vector<ResourceMapEntry> resources;  // in map order

    bool operator==(const ResourceMapType&) const = default;
};

// A resource fork's contents. Types and resources keep the order of the map; within the map
// no type occurs twice and no ID occurs twice for a type.
struct ResourceMapContents {
    UInt16 fileAttributes = 0;  // resource-file attributes (Resources.h)
    std::vector<ResourceMapType> types;

    bool operator==(const ResourceMapContents&) const = default;
};

// Reads a whole resource fork. eofErr for an empty fork (no resource map at all);
// mapReadErr for anything that is not a sound resource map. `contents` is only changed on
// success.
OSErr ParseResourceMap(std::string_view fork, ResourceMapContents& contents);

// Writes the canonical layout: data at 256, the map right after the data, types, resources
// and names in the order of `contents`. A type without resources is left out. Fails with
// addResFailed when the contents exceed what the format can address (24-bit data offsets,
// 16-bit map offsets, 255-byte names) or break its rules (a type or an ID twice).
OSErr WriteResourceMap(const ResourceMapContents& contents, std::string& fork);

}  // namespace Files

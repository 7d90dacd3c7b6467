#pragma once
// The bytes of an alias record. Big-endian throughout:
//   0  userType            4 bytes, the caller's code
//   4  aliasSize           2 bytes, the whole record's length
//   6  signature 'tlAl'    4 bytes
//  10  format version      2 bytes (1)
//  12  flags               2 bytes (bit 0: the target is a folder)
//  14  file type, creator  4 + 4 bytes (the target's Finder codes when it was recorded)
//  22  device, inode       8 + 8 bytes
//  38  creation time       4 + 4 bytes (seconds, nanoseconds; zero when not known)
//  46  absolute path, path relative to the anchor's folder, name: each a 2-byte length and
//      that many bytes of UTF-8; the record ends right after the name.

#include "Files/FSRefCodec.h"

#include <string>
#include <string_view>

namespace Files {

constexpr std::size_t kAliasFixedBytes = 46;

struct AliasContents {
    OSType userType = 0;
    bool isFolder = false;
    OSType fileType = 0;
    OSType fileCreator = 0;
    ItemIdentity identity;
    std::string absolutePath;
    std::string relativePath;   // empty when the record has no anchor
    std::string name;
};

// paramErr when a field does not fit (the record is limited to 65535 bytes).
OSStatus EncodeAlias(const AliasContents& contents, std::string& bytes);

// Reads a record from the first bytes of `bytes` (a handle may be larger than its record).
// paramErr for anything malformed: a wrong signature, a size that disagrees with the fields,
// a version this code does not know, a relative absolute path or a name with "/" in it.
OSStatus DecodeAlias(std::string_view bytes, AliasContents& contents);

}  // namespace Files

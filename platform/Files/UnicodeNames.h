#pragma once
// Item names between the catalog's UTF-16 form and this machine's UTF-8 file names, and the
// small path helpers every File Manager call shares. Paths here are absolute and normalised:
// "/" or "/a/b" with no trailing slash.

#include "Files/Files.h"

#include <string>
#include <string_view>

namespace Files {

// Checks a catalog name and converts it to a file name. bdNamErr for an empty name, ".",
// "..", a name holding "/" or NUL, or broken UTF-16; errFSNameTooLong beyond 255 UTF-16 units
// or 255 bytes of UTF-8.
OSErr CatalogNameToFileName(const UniChar* name, UniCharCount length, std::string& fileName);

// A file name as a catalog name. Bytes that are not UTF-8 become U+FFFD; names longer than
// 255 units are cut (this system never makes such names).
void FileNameToCatalogName(std::string_view fileName, HFSUniStr255& name);

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Names beginning with "._" are AppleDouble sidecars: never listed, never created as items.
bool IsSidecarName(std::string_view fileName);

std::string JoinPath(const std::string& folder, std::string_view name);
std::string ParentPath(const std::string& path);   // "/" for "/a" and for "/"
std::string LeafName(const std::string& path);     // "" for "/"

// The status for a failed system call's errno.
OSErr StatusFromErrno(int error);

}  // namespace Files

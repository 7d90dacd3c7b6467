#pragma once
// HFS-style paths: colon-separated, starting with the volume name ("Macintosh HD:Users:me").
// This machine is one volume whose root is "/"; its name is configurable. A colon inside a
// POSIX name appears as "/" in the HFS form and back.

#include "CarbonCore/MacTypes.h"

#include <string>
#include <string_view>

namespace Files {

// The root volume's name (UTF-8); "Macintosh HD" unless set.
std::string RootVolumeName();
void SetRootVolumeName(std::string_view name);

// "/a/b" -> "<volume>:a:b"; "/" -> "<volume>:". The POSIX path must be absolute (a trailing
// slash is dropped). paramErr for a relative or empty path.
OSStatus PosixPathToHFSPath(std::string_view posixPath, std::string& hfsPath);

// "<volume>:a:b" (a trailing colon allowed) -> "/a/b"; "<volume>" or "<volume>:" -> "/".
// nsvErr when the path starts with another volume name; bdNamErr for a relative path
// (leading colon), an empty path or an empty component.
OSStatus HFSPathToPosixPath(std::string_view hfsPath, std::string& posixPath);

}  // namespace Files

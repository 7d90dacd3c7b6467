#pragma once
// What a file descriptor names, and file descriptors of an item or a place: the reading and
// making behind the file coercions (FileCoercions.h). Not for use outside platform/Files.
//
// The data of each file type:
//   'fsrf'                 the 80 bytes of an FSRef
//   'alis'                 an alias record (Aliases.h)
//   'fss '                 an FSSpec (read only: see FileCoercions.h)
//   'furl', 'file', 'psxf' the UTF-8 bytes of a file URL ("file:///Users/me/a%20b.txt"), with
//                          everything a URL may not hold percent-escaped, a folder's URL
//                          ending in "/", no terminator

#include "AppleEvents/AEDataModel.h"
#include "Files/Files.h"

#include <string>
#include <string_view>

namespace Files {

// A place in the file system, which may or may not hold an item.
struct FileLocation {
    std::string posixPath;  // absolute, UTF-8; no trailing "/" except for the root itself
    bool isFolder = false;
};

// The existing item a descriptor of a file type names. fnfErr when it is gone (an alias
// whose target cannot be found, a URL of nothing); errAECoercionFail for data that is not
// of the type's form.
OSErr ItemOfFileDesc(const AEDesc& desc, FSRef& item);

// The place a descriptor of a file type names. A URL type is read as it stands, so its item
// need not exist; the other types name an existing item, as ItemOfFileDesc.
OSErr LocationOfFileDesc(const AEDesc& desc, FileLocation& location);

// The place that text names: a file URL string, a POSIX path ("/Users/me") or an absolute
// HFS-style path ("Macintosh HD:Users:me"). A place that holds a folder counts as a folder
// whether or not the text ends in a separator. errAECoercionFail for any other text.
OSErr LocationOfText(const AEDesc& text, FileLocation& location);

// The place of a file URL's bytes; false when they are not a URL of a local file.
bool LocationOfFileURL(std::string_view bytes, FileLocation& location);

// A descriptor of the given URL type ('furl', 'file' or 'psxf') holding the place's URL.
OSErr MakeFileURLDesc(const FileLocation& location, DescType urlType, AEDesc* result);

// A 'utxt' descriptor of the place's HFS-style path; a folder's path ends in ":".
OSErr MakeHFSPathDesc(const FileLocation& location, AEDesc* result);

}  // namespace Files

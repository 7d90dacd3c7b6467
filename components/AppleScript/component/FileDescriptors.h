#pragma once
// Alias, file and POSIX-file values as descriptors and back. The language keeps a file's
// path as it was written (an HFS-style path "Macintosh HD:Users:me:a.txt" or a POSIX path
// "/Users/me/a.txt"); descriptors name the item by an alias record or a file URL.

#include "AppleEvents/AEDataModel.h"
#include "engine/Value.h"

namespace AppleScript {

// An alias becomes an 'alis' record of its item, or a 'furl' when the item does not exist;
// a file or POSIX file becomes a 'furl'. errAECoercionFail for a path that is neither an
// absolute POSIX path nor an HFS-style path of this machine's volume.
OSErr FileValueToDescriptor(const Value& value, AEDesc* result);

// 'alis' and 'fsrf' become aliases, 'furl' and 'file' files; the path is HFS-style. fnfErr
// when an alias or reference names an item that is gone, errAECorruptData for data that is
// not of its type's form.
OSErr FileDescriptorToValue(const AEDesc& desc, Value& result);

// Whether the type is one that FileDescriptorToValue reads.
bool IsFileDescriptorType(DescType type);

}  // namespace AppleScript

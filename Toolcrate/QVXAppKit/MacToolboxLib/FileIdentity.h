#pragma once
// What tells one file-system item from every other: the order file references and alias
// records sort by. The catalog's node ID alone is not enough: node numbers are unique only
// within one file system, and the 32-bit node ID is a cut-down inode number.

#include "Files/Files.h"

#include <compare>

struct FileIdentity {
    FSVolumeRefNum volume = 0;
    UInt64 device = 0;
    UInt32 nodeID = 0;
    UInt64 inode = 0;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the item; throws the File Manager's status when it cannot be looked up.
FileIdentity IdentityOf(const FSRef& item);

#pragma once
// Pieces the File Manager calls share: catalog information of an item at a path, dates,
// node IDs, the lock rule and which forks are open. Not for use outside platform/Files.

#include "Files/FSRefCodec.h"
#include "Files/Files.h"

#include <string>

namespace Files {

// Seconds since 1904 and the Unix epoch.
constexpr SInt64 kSecondsFrom1904To1970 = 2082844800;
UTCDateTime UTCDateTimeFromUnix(SInt64 seconds, SInt64 nanoseconds);
void UnixFromUTCDateTime(const UTCDateTime& date, SInt64& seconds, SInt64& nanoseconds);

// The catalog node ID of the item at the path (the root's is fsRtDirID).
UInt32 NodeIDOf(const std::string& path, const ItemStat& stat);

// An item is locked when its owner may not write it (the Finder's lock, set and cleared
// through the locked node flag). Symbolic links are never locked.
bool IsLocked(const ItemStat& stat);

// Fills the fields of whichInfo; the status of reading the sidecar when Finder information
// or resource-fork sizes were asked for and it cannot be read.
OSErr FillCatalogInfo(const std::string& path, const ItemStat& stat, FSCatalogInfoBitmap whichInfo,
                      FSCatalogInfo& info);

// Writes the settable fields of whichInfo to the item.
OSErr ApplyCatalogInfo(const std::string& path, const ItemStat& stat, FSCatalogInfoBitmap whichInfo,
                       const FSCatalogInfo& info);

// The classic specification of the item (and remembers its parent folder so that
// FSpMakeFSRef can find it again).
void MakeFSSpec(const std::string& path, const ItemStat& stat, FSSpec& spec);

// The catalog name of the item at the path (the volume name for the root).
void CatalogNameOf(const std::string& path, HFSUniStr255& name);

// kFSNodeDataOpenMask, kFSNodeResOpenMask and kFSNodeForkOpenMask as the item's forks are
// open in this process.
UInt16 OpenForkFlags(const ItemIdentity& item);

// The item at the child path of a folder reference; errFSNotAFolder when the parent is not a
// folder. Does not check that the child exists.
OSErr ChildPath(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name, std::string& path);

}  // namespace Files

namespace Files {

// Moves or renames the item at `from` to `to` (which must not exist: dupFNErr) with its
// sidecar, keeping references to it and to everything inside it good. Across file systems
// the item is copied and the original deleted.
OSErr MoveItem(const std::string& from, const std::string& to);

// Copies the item at `from` (a folder with its contents down to maxLevels levels, 0 for no
// limit) to `to`, which must not exist, with the sidecars. whichInfo selects the dates and
// permissions copied. Symbolic links are copied as links unless followLinks.
OSErr CopyItemTree(const std::string& from, const std::string& to, ItemCount maxLevels,
                   FSCatalogInfoBitmap whichInfo, bool followLinks);

// Deletes the item at the path (a folder with everything inside it) with the sidecars.
OSErr DeleteItemTree(const std::string& path);

// Deletes one item (a file, a link or an empty folder) and its sidecar; fBsyErr for a folder
// that still holds items. Stray sidecars left in an otherwise empty folder go with it.
OSErr DeleteOneItem(const std::string& path, const ItemStat& stat);

}  // namespace Files

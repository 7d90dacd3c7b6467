#pragma once
// Everyday operations built on the File Manager calls: Finder information of an item, its
// parent and volume, whether a reference is still good, the lock check, Finder flags,
// deleting a folder tree, bumping a date, copying forks and whole items.

#include "Files/Files.h"

// The item's Finder information (file or folder form as the item is) and whether it is a
// folder; each output may be null.
OSErr FSGetFinderInfo(const FSRef* ref, FinderInfo* info, ExtendedFinderInfo* extendedInfo,
                      Boolean* isDirectory);
// Writes Finder information; either input may be null to leave that half alone.
OSErr FSSetFinderInfo(const FSRef* ref, const FinderInfo* info, const ExtendedFinderInfo* extendedInfo);
// Sets (setBits true) or clears the given Finder flags.
OSErr FSChangeFinderFlags(const FSRef* ref, Boolean setBits, UInt16 flagBits);
OSErr FSSetInvisible(const FSRef* ref);
OSErr FSClearInvisible(const FSRef* ref);

// The folder holding the item; an all-zero reference (and noErr) for the volume root.
OSErr FSGetParentRef(const FSRef* ref, FSRef* parentRef);
// The item's volume reference number.
OSErr FSGetVRefNum(const FSRef* ref, FSVolumeRefNum* vRefNum);
// The item's catalog node ID and whether it is a folder.
OSErr FSGetNodeID(const FSRef* ref, long* nodeID, Boolean* isDirectory);

// Whether the reference names an existing item.
Boolean FSRefValid(const FSRef* ref);

// noErr when the item may be changed; fLckdErr for a locked item, wPrErr when its volume is
// read-only.
OSErr FSCheckLock(const FSRef* ref);

// Deletes a folder with everything inside it (or a single item).
OSErr FSDeleteContainer(const FSRef* container);
// Deletes everything inside a folder, keeping the folder.
OSErr FSDeleteContainerContents(const FSRef* container);

// Sets the content-modification date to now.
OSErr FSBumpDate(const FSRef* ref);

// A classic (Mac OS Roman or the hinted encoding) Pascal name as Unicode.
OSErr HFSNameGetUnicodeName(ConstStringPtr hfsName, TextEncoding textEncodingHint,
                            HFSUniStr255* unicodeName);

// A transfer buffer of up to buffReqSize bytes (possibly smaller; null when none can be had).
// Release it with DisposePtr.
Ptr GetTempBuffer(ByteCount buffReqSize, ByteCount* buffActSize);
// Copies one open fork into another from the start; the destination ends exactly as long as
// the source.
OSErr FSCopyFork(FSIORefNum srcRefNum, FSIORefNum dstRefNum, void* copyBufferPtr, ByteCount copyBufferSize);

// What FSCopyObject does when the destination folder already holds an item of that name.
enum DupeAction : UInt32 {
    kDupeActionStandard = 0,  // fail with dupFNErr
    kDupeActionReplace = 1,   // delete the existing item first
    kDupeActionRename = 2,    // copy under a free name ("name copy", "name copy 2", ...)
};

// Copies an item with all its forks and Finder information (and, for a folder, its contents
// down to maxLevels levels; 0 for no limit) into destDir, under newObjectName when it is not
// null. whichInfo selects the catalog information copied besides the forks (dates and
// permissions; Finder information is always copied). Symbolic links are copied as links
// unless followSymlinks. newObject (may be null) names the copy.
OSErr FSCopyObject(const FSRef* source, const FSRef* destDir, ItemCount maxLevels,
                   FSCatalogInfoBitmap whichInfo, DupeAction dupeAction,
                   const HFSUniStr255* newObjectName, Boolean followSymlinks, FSRef* newObject);

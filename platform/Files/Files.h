#pragma once
// The File Manager: references to existing items (FSRef), catalog information, creating,
// deleting, renaming and moving items, the data and resource forks, folder iteration and the
// standard folders. Items are ordinary files and folders of this machine; each item's
// resource fork and Finder information live in an AppleDouble sidecar "._name" beside it,
// which every call here keeps in step with the item.
//
// The whole machine is one volume (reference number kFSRootVolumeRefNum) whose root is "/";
// its name, as HFS-style paths and the root's catalog name show it, is set with
// SetRootVolumeName (HFSPaths.h).

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacTypes.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/FSRef.h"
#include "Files/FinderInfo.h"

using ByteCount = unsigned long;
using ItemCount = unsigned long;
using FSVolumeRefNum = SInt16;
using FSIORefNum = SInt16;
using FSCatalogInfoBitmap = UInt32;
using FSIteratorFlags = UInt32;

// A name of up to 255 UTF-16 code units.
struct HFSUniStr255 {
    UInt16 length;
    UniChar unicode[255];
};
using ConstHFSUniStr255Param = const HFSUniStr255*;

// A date: seconds since 1 January 1904 UTC split into 16 high and 32 low bits, and a
// 1/65536-second fraction.
struct UTCDateTime {
    UInt16 highSeconds;
    UInt32 lowSeconds;
    UInt16 fraction;
};

// The classic specification of an item: volume, parent folder ID and Pascal name.
struct FSSpec {
    FSVolumeRefNum vRefNum;
    SInt32 parID;
    Str63 name;
};

// The single volume and the catalog IDs of its root.
constexpr FSVolumeRefNum kFSRootVolumeRefNum = -100;
constexpr UInt32 fsRtParID = 1;
constexpr UInt32 fsRtDirID = 2;

// Which fields of FSCatalogInfo a call reads or writes.
enum : FSCatalogInfoBitmap {
    kFSCatInfoNone = 0x00000000,
    kFSCatInfoTextEncoding = 0x00000001,
    kFSCatInfoNodeFlags = 0x00000002,
    kFSCatInfoVolume = 0x00000004,
    kFSCatInfoParentDirID = 0x00000008,
    kFSCatInfoNodeID = 0x00000010,
    kFSCatInfoCreateDate = 0x00000020,
    kFSCatInfoContentMod = 0x00000040,
    kFSCatInfoAttrMod = 0x00000080,
    kFSCatInfoAccessDate = 0x00000100,
    kFSCatInfoBackupDate = 0x00000200,
    kFSCatInfoPermissions = 0x00000400,
    kFSCatInfoFinderInfo = 0x00000800,
    kFSCatInfoFinderXInfo = 0x00001000,
    kFSCatInfoValence = 0x00002000,
    kFSCatInfoDataSizes = 0x00004000,
    kFSCatInfoRsrcSizes = 0x00008000,
    kFSCatInfoSharingFlags = 0x00010000,
    kFSCatInfoUserPrivs = 0x00020000,
    kFSCatInfoUserAccess = 0x00080000,
    kFSCatInfoAllDates = 0x000003E0,
    kFSCatInfoGettableInfo = 0x0003FFFF,
    kFSCatInfoSettableInfo = 0x00001FE3,
};

// Node flags.
enum : UInt16 {
    kFSNodeLockedBit = 0,
    kFSNodeLockedMask = 0x0001,
    kFSNodeResOpenBit = 2,
    kFSNodeResOpenMask = 0x0004,
    kFSNodeDataOpenBit = 3,
    kFSNodeDataOpenMask = 0x0008,
    kFSNodeIsDirectoryBit = 4,
    kFSNodeIsDirectoryMask = 0x0010,
    kFSNodeForkOpenBit = 7,
    kFSNodeForkOpenMask = 0x0080,
};

// The owner, group and POSIX mode of an item, as the 16 bytes of FSCatalogInfo.permissions.
struct FSPermissionInfo {
    UInt32 userID;
    UInt32 groupID;
    UInt8 reserved1;
    UInt8 userAccess;
    UInt16 mode;
    UInt32 reserved2;
};
static_assert(sizeof(FSPermissionInfo) == 16);

// Catalog information of an item; which fields are meaningful is given by the bitmap of the
// call. Finder information is in the machine's byte order, in the file or folder form that
// the item's kind calls for.
struct FSCatalogInfo {
    UInt16 nodeFlags;
    FSVolumeRefNum volume;
    UInt32 parentDirID;
    UInt32 nodeID;
    UInt8 sharingFlags;
    UInt8 userPrivileges;
    UInt8 reserved1;
    UInt8 reserved2;
    UTCDateTime createDate;
    UTCDateTime contentModDate;
    UTCDateTime attributeModDate;
    UTCDateTime accessDate;
    UTCDateTime backupDate;
    FSPermissionInfo permissions;
    UInt8 finderInfo[16];
    UInt8 extFinderInfo[16];
    UInt64 dataLogicalSize;
    UInt64 dataPhysicalSize;
    UInt64 rsrcLogicalSize;
    UInt64 rsrcPhysicalSize;
    UInt32 valence;
    TextEncoding textEncodingHint;
};

// ---- References and catalog information --------------------------------------------------

// A reference to the existing item at a POSIX path (UTF-8). Symbolic links along the path,
// the last one included, are followed. isDirectory may be null.
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
// The same with options: kFSPathMakeRefDoNotFollowLeafSymlink names a symbolic link in the
// last component itself rather than its target.
using OptionBits = UInt32;
enum : OptionBits {
    kFSPathMakeRefDefaultOptions = 0,
    kFSPathMakeRefDoNotFollowLeafSymlink = 0x01,
};
OSStatus FSPathMakeRefWithOptions(const UInt8* path, OptionBits options, FSRef* ref, Boolean* isDirectory);

// The item's absolute POSIX path (UTF-8, NUL-terminated) in a buffer of maxPathSize bytes;
// pathTooLongErr when it does not fit.
OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);

// A reference to the child of a folder with the given name (the encoding hint is unused:
// names are Unicode). fnfErr when there is no such child.
OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                         TextEncoding textEncodingHint, FSRef* newRef);

// noErr when both name the same item, errFSRefsDifferent when they name different items,
// the failure of either reference otherwise.
OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2);

// Catalog information selected by whichInfo, the name, the classic specification and the
// parent folder; each output may be null.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef);

// Writes the settable fields selected by whichInfo: Finder information (into the sidecar),
// the locked node flag, permissions (mode only) and the content-modification and access
// dates. A creation or backup date cannot be kept on this system and is ignored.
OSErr FSSetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo);

// A reference to the item that a classic specification names (one made by FSGetCatalogInfo
// in this process, or one whose parent is the root).
OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef);

// ---- Creating, deleting, renaming, moving ------------------------------------------------

// Create a file or a folder in parentRef; catalogInfo (settable fields only) may be null.
// dupFNErr when an item of that name exists. newRef, newSpec and newDirID may be null.
OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                          FSRef* newRef, FSSpec* newSpec);
OSErr FSCreateDirectoryUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                               FSRef* newRef, FSSpec* newSpec, UInt32* newDirID);

// Delete a file or an empty folder with its sidecar. fBsyErr for a folder that is not
// empty, fLckdErr for a locked item.
OSErr FSDeleteObject(const FSRef* ref);

// Rename an item within its folder; newRef (may be null) names it afterwards.
OSErr FSRenameUnicode(const FSRef* ref, UniCharCount nameLength, const UniChar* name,
                      TextEncoding textEncodingHint, FSRef* newRef);

// Move an item into another folder, keeping its name.
OSErr FSMoveObject(const FSRef* ref, const FSRef* destDirectory, FSRef* newRef);

// ---- Forks -------------------------------------------------------------------------------

// Open permissions.
enum : SInt8 {
    fsCurPerm = 0,
    fsRdPerm = 1,
    fsWrPerm = 2,
    fsRdWrPerm = 3,
    fsRdWrShPerm = 4,
};

// Position modes (the low two bits of positionMode; cache hints above them are ignored).
enum : UInt16 {
    fsAtMark = 0,
    fsFromStart = 1,
    fsFromLEOF = 2,
    fsFromMark = 3,
};

// The data fork's name (empty) and the resource fork's name ("RESOURCE_FORK").
OSErr FSGetDataForkName(HFSUniStr255* dataForkName);
OSErr FSGetResourceForkName(HFSUniStr255* resourceForkName);

// Open a fork of a file for reading or writing; errFSForkNotFound for an unknown fork name,
// opWrErr when another path holds the fork open for exclusive writing.
OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName,
                 SInt8 permissions, FSIORefNum* forkRefNum);
// Create an empty fork; errFSForkExists when it exists (a data fork always does; a resource
// fork does once it holds bytes, an empty one being the same as none).
OSErr FSCreateFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName);
// Empty the data fork, or remove the resource fork.
OSErr FSDeleteFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName);

// Read or write at the position (mode and offset), moving the mark past the bytes moved.
// A read that reaches the end answers eofErr with the bytes that were there.
OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                 ByteCount requestCount, void* buffer, ByteCount* actualCount);
OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                  ByteCount requestCount, const void* buffer, ByteCount* actualCount);

OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64* position);
OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64* forkSize);
OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
// Writes what the fork holds in memory to disk.
OSErr FSFlushFork(FSIORefNum forkRefNum);
OSErr FSCloseFork(FSIORefNum forkRefNum);

// ---- Folder iteration --------------------------------------------------------------------

struct OpaqueFSIterator;
using FSIterator = OpaqueFSIterator*;

enum : FSIteratorFlags {
    kFSIterateFlat = 0,
    kFSIterateSubtree = 1,
    kFSIterateDelete = 2,
};

// A flat iterator over a folder's items; sidecars "._name" are never listed.
OSErr FSOpenIterator(const FSRef* container, FSIteratorFlags iteratorFlags, FSIterator* iterator);
OSErr FSCloseIterator(FSIterator iterator);
// The next items, up to maximumObjects of them, with the information asked for (every output
// array may be null). errFSNoMoreItems when fewer than maximumObjects were left (those few
// are still returned), so a caller asking one at a time gets every item before it.
OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maximumObjects, ItemCount* actualObjects,
                           Boolean* containerChanged, FSCatalogInfoBitmap whichInfo,
                           FSCatalogInfo* catalogInfos, FSRef* refs, FSSpec* specs, HFSUniStr255* names);

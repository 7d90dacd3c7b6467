#pragma once
// Finder information: the 16 + 16 bytes the Finder keeps for every file and folder (type and
// creator codes, Finder flags, icon location, window bounds). Stored big-endian in the
// AppleDouble sidecar beside the item; in memory the fields are in the machine's order.

#include "CarbonCore/MacTypes.h"

// The Finder's coordinates. Same layout as QuickDraw's Point and Rect (vertical first); kept
// apart here so that this header stands on the base types alone.
struct FinderPoint {
    SInt16 v;
    SInt16 h;
};

struct FinderRect {
    SInt16 top;
    SInt16 left;
    SInt16 bottom;
    SInt16 right;
};

// Finder flags (the 16-bit word in both file and folder information).
enum : UInt16 {
    kIsOnDesk = 0x0001,
    kColor = 0x000E,
    kIsShared = 0x0040,
    kHasNoINITs = 0x0080,
    kHasBeenInited = 0x0100,
    kHasCustomIcon = 0x0400,
    kIsStationery = 0x0800,
    kNameLocked = 0x1000,
    kHasBundle = 0x2000,
    kIsInvisible = 0x4000,
    kIsAlias = 0x8000,
};

// Finder information of a file.
struct FileInfo {
    OSType fileType;
    OSType fileCreator;
    UInt16 finderFlags;
    FinderPoint location;
    UInt16 reservedField;
};

// Finder information of a folder.
struct FolderInfo {
    FinderRect windowBounds;
    UInt16 finderFlags;
    FinderPoint location;
    UInt16 reservedField;
};

struct ExtendedFileInfo {
    SInt16 reserved1[4];
    UInt16 extendedFinderFlags;
    SInt16 reserved2;
    SInt32 putAwayFolderID;
};

struct ExtendedFolderInfo {
    FinderPoint scrollPosition;
    SInt32 reserved1;
    UInt16 extendedFinderFlags;
    SInt16 reserved2;
    SInt32 putAwayFolderID;
};

// Either form, as the item's kind decides.
union FinderInfo {
    FileInfo file;
    FolderInfo folder;
};

union ExtendedFinderInfo {
    ExtendedFileInfo file;
    ExtendedFolderInfo folder;
};

// The classic names of the file forms.
struct FInfo {
    OSType fdType;
    OSType fdCreator;
    UInt16 fdFlags;
    FinderPoint fdLocation;
    SInt16 fdFldr;
};

struct FXInfo {
    SInt16 fdIconID;
    SInt16 fdReserved[3];
    SInt8 fdScript;
    SInt8 fdXFlags;
    SInt16 fdComment;
    SInt32 fdPutAway;
};

static_assert(sizeof(FileInfo) == 16 && sizeof(FolderInfo) == 16 && sizeof(FInfo) == 16);
static_assert(sizeof(ExtendedFileInfo) == 16 && sizeof(ExtendedFolderInfo) == 16);
static_assert(sizeof(FinderInfo) == 16 && sizeof(ExtendedFinderInfo) == 16);
static_assert(sizeof(FXInfo) == 16);

namespace Files {

// Stored Finder information is big-endian; the records hold the machine's order. Which
// fields are 32-bit words differs between the file and the folder form, so every
// conversion needs to know the item's kind.
FinderInfo FinderInfoFromBytes(const UInt8 bytes[16], bool isFolder);
void FinderInfoToBytes(const FinderInfo& info, bool isFolder, UInt8 bytes[16]);
ExtendedFinderInfo ExtendedFinderInfoFromBytes(const UInt8 bytes[16], bool isFolder);
void ExtendedFinderInfoToBytes(const ExtendedFinderInfo& info, bool isFolder, UInt8 bytes[16]);

}  // namespace Files

#pragma once
// The Alias Manager: persistent references that survive renames and moves.
//
// An alias record starts with the caller's four-character userType and the record's total
// size (16 bits, at offset 4); the rest is this system's own versioned body (AliasRecord.h):
// the target's absolute path, its path relative to an anchor item, its name, its device,
// inode and creation time, and whether it is a folder. Records are big-endian and checked
// before use; a malformed record gives paramErr.
//
// Resolution tries, in order: the recorded path when the item there is still the recorded
// one (device, inode, creation time); the path relative to the anchor (fromFile); the
// absolute path; the recorded item moved within a few levels below its recorded folder's
// parent, on its own volume (the search stops when that folder has gone). wasChanged reports that the record no longer describes the item found (the
// record itself is updated by FSUpdateAlias). fnfErr when the target is gone.
//
// An alias file is a file whose Finder flags have kIsAlias and whose data fork holds an alias
// record, or a symbolic link.

#include "Files/Files.h"

#include <string>

struct AliasRecord {
    OSType userType;
    UInt16 aliasSize;
};
using AliasPtr = AliasRecord*;
using AliasHandle = AliasRecord**;

// Resolution options. Nothing here ever asks the user or mounts a volume, so these only
// exist to be passed through.
enum : unsigned long {
    kResolveAliasFileNoUI = 0x00000001,
    kResolveAliasTryFileIDFirst = 0x00000002,
};

// Matching rules for FSMatchAlias.
enum : unsigned long {
    kARMMountVol = 0x00000001,
    kARMNoUI = 0x00000002,
    kARMMultVols = 0x00000008,
    kARMSearch = 0x00000100,
    kARMSearchMore = 0x00000200,
    kARMSearchRelFirst = 0x00000400,
    kARMTryFileIDFirst = 0x00000800,
};

// A record for target, relative to fromFile when it is not null.
OSErr FSNewAlias(const FSRef* fromFile, const FSRef* target, AliasHandle* inAlias);
// A record with no anchor.
OSErr FSNewAliasMinimal(const FSRef* target, AliasHandle* inAlias);
// Rewrites the record (in place, resizing the handle) to name target; wasChanged says
// whether its bytes changed.
OSErr FSUpdateAlias(const FSRef* fromFile, const FSRef* target, AliasHandle alias, Boolean* wasChanged);

OSErr FSResolveAlias(const FSRef* fromFile, AliasHandle alias, FSRef* target, Boolean* wasChanged);
OSErr FSResolveAliasWithMountFlags(const FSRef* fromFile, AliasHandle inAlias, FSRef* target,
                                   Boolean* wasChanged, unsigned long mountFlags);
// Resolution as above, reporting candidates: at most *aliasCount (in), the number found
// (out, 0 or 1). filterProc must be null (no candidate filtering is offered).
OSErr FSMatchAlias(const FSRef* fromFile, unsigned long rulesMask, AliasHandle inAlias,
                   short* aliasCount, FSRef* aliasList, Boolean* needsUpdate, void* filterProc,
                   void* yourDataPtr);
// The record of an alias file, resolved relative to that file (fromFile).
OSErr FSFollowFinderAlias(FSRef* fromFile, AliasHandle alias, Boolean logon, FSRef* target,
                          Boolean* wasChanged);

// What a record says about its target, without resolving it.
using FSAliasInfoBitmap = UInt32;
enum : FSAliasInfoBitmap {
    kFSAliasInfoNone = 0x00000000,
    kFSAliasInfoIsDirectory = 0x00000004,
    kFSAliasInfoFinderInfo = 0x00000008,
};
struct FSAliasInfo {
    Boolean isDirectory;
    OSType fileType;
    OSType fileCreator;
};
// Any output may be null. posixPath receives the recorded absolute path (UTF-8).
OSErr FSCopyAliasInfo(AliasHandle inAlias, HFSUniStr255* targetName, HFSUniStr255* volumeName,
                      std::string* posixPath, FSAliasInfoBitmap* whichInfo, FSAliasInfo* info);

// The record's size as its header says (0 for a null handle).
Size GetAliasSize(AliasHandle alias);
OSType GetAliasUserType(AliasHandle alias);
void SetAliasUserType(AliasHandle alias, OSType userType);

// Replaces theRef by the target of the alias file it names (following chains of alias files
// and symbolic links when resolveAliasChains is true). A reference that is no alias file is
// left as it is with wasAliased false. A cycle or an over-long chain gives fnfErr.
OSErr FSResolveAliasFile(FSRef* theRef, Boolean resolveAliasChains, Boolean* targetIsFolder,
                         Boolean* wasAliased);
OSErr FSResolveAliasFileWithMountFlags(FSRef* theRef, Boolean resolveAliasChains,
                                       Boolean* targetIsFolder, Boolean* wasAliased,
                                       unsigned long mountFlags);
// Whether the item is an alias file, and whether it is a folder.
OSErr FSIsAliasFile(const FSRef* fileRef, Boolean* aliasFileFlag, Boolean* folderFlag);

#pragma once
// The Resource Manager: resource files (a resource map in a file's resource fork, or in any
// other fork) opened into one process-wide chain with a current file, and typed, numbered,
// optionally named resources read from and written to them through handles.
//
// An open file keeps its whole map and data in memory; changes reach the disk when the file
// is updated or closed, as one atomic replacement of the fork, so a failed write leaves the
// file as it was. Reference number 0 stands for the system file at the bottom of the chain,
// which holds no resources here and cannot be closed.
//
// A resource's handle (HSetRBit set) belongs to its file until it is detached, removed or
// released; closing the file disposes of the handles it still owns. Calls given a handle that
// is no longer a resource never look into it: they fail with resNotFound. Each call leaves
// its status for ResError on the calling thread.

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacTypes.h"
#include "Files/Files.h"
#include "Files/Sidecars.h"

using ResFileRefNum = SInt16;
using ResID = SInt16;
using ResAttributes = SInt16;
using ResFileAttributes = SInt16;
using ResourceCount = SInt16;
using ResourceIndex = SInt16;

// Resource attributes.
enum : ResAttributes {
    resSysHeap = 64,
    resPurgeable = 32,
    resLocked = 16,
    resProtected = 8,
    resPreload = 4,
    resChanged = 2,
};

// Resource-file attributes.
enum : ResFileAttributes {
    mapReadOnly = 128,
    mapCompact = 64,
    mapChanged = 32,
};

constexpr ResFileRefNum kResFileNotOpened = -1;
constexpr ResFileRefNum kSystemResFile = 0;

// ---- Resource files ----------------------------------------------------------------------

// Opens the map in the file's resource fork and makes it the current file: its reference
// number, or kResFileNotOpened (ResError: fnfErr, eofErr for an empty fork, mapReadErr).
// With fsRdPerm the file is a snapshot that can't be changed; another permission opens it for
// changes, and opening a fork that is already open for changes gives that file again.
ResFileRefNum FSOpenResFile(const FSRef* ref, SInt8 permission);

// The same for the fork with the given name: the resource fork ("RESOURCE_FORK") or the data
// fork (the empty name). errFSForkNotFound for any other fork.
OSErr FSOpenResourceFile(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName,
                         SInt8 permissions, ResFileRefNum* refNum);

// Creates a file in the folder with an empty resource map in its resource fork (ResError:
// dupFNErr when the name is taken). newRef and newSpec may be null.
void FSCreateResFile(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                     FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                     FSRef* newRef, FSSpec* newSpec);

// Writes an empty resource map into the named fork of an existing file; errFSForkExists when
// that fork already holds bytes.
OSErr FSCreateResourceFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName,
                           UInt32 flags);

// Writes the file's changes (when it was opened for changes), disposes of the resource
// handles it still owns and takes it out of the chain. When it was current, the file opened
// before it becomes current. A failed write is left in ResError; the disk keeps the old fork.
void CloseResFile(ResFileRefNum refNum);

// Writes the file's changes now.
void UpdateResFile(ResFileRefNum refNum);

void UseResFile(ResFileRefNum refNum);
ResFileRefNum CurResFile();

// Whether the calls that return resources read their data (process-wide; on by default).
// With loading off they return an empty handle that LoadResource fills.
void SetResLoad(Boolean load);

// ---- Finding resources -------------------------------------------------------------------

// In the current file only.
Handle Get1Resource(ResType type, ResID id);
Handle Get1NamedResource(ResType type, ConstStr255Param name);  // name: letter case ignored
Handle Get1IndResource(ResType type, ResourceIndex index);      // index from 1, map order
ResourceCount Count1Resources(ResType type);
ResourceCount Count1Types();
void Get1IndType(ResType* type, ResourceIndex index);           // 0 when out of range
ResID Unique1ID(ResType type);                                  // from 128 up

// In the current file, then in the files opened before it.
Handle GetResource(ResType type, ResID id);

// ---- One resource ------------------------------------------------------------------------

// Any of the outputs may be null; name is a Str255.
void GetResInfo(Handle resource, ResID* id, ResType* type, StringPtr name);
// A null name keeps the name. resAttrErr for a protected resource or an ID already in use.
void SetResInfo(Handle resource, ResID id, ConstStr255Param name);
ResAttributes GetResAttrs(Handle resource);
void SetResAttrs(Handle resource, ResAttributes attributes);
ResFileRefNum HomeResFile(Handle resource);
long GetResourceSizeOnDisk(Handle resource);

// Makes a handle of the caller a new resource of the current file, which owns it from then
// on. addResFailed for a handle that already is a resource, an ID already used for the type,
// or a file opened without changes allowed.
void AddResource(Handle data, ResType type, ResID id, ConstStr255Param name);
// Takes the resource out of its file; the handle becomes the caller's. rmvResFailed for a
// protected resource or a file opened without changes allowed.
void RemoveResource(Handle resource);
// Marks the handle's data to be written (resAttrErr for a protected resource).
void ChangedResource(Handle resource);
// Takes a changed resource's data into the file now (the disk follows on update or close).
void WriteResource(Handle resource);
void LoadResource(Handle resource);
// Gives the handle to the caller (DetachResource) or disposes of it (ReleaseResource); the
// resource stays in the file. A resource changed or added and not yet written is kept, as
// its data would be lost: resAttrErr.
void DetachResource(Handle resource);
void ReleaseResource(Handle resource);

OSErr ResError();

// ---- One load's reads of resource forks ----------------------------------------------------

namespace Files {

// While one lives on a thread, the maps that thread opens read-only from resource forks are
// read and parsed once: opening the same fork read-only again, with no sidecar changed by
// this process since, takes a copy of the map parsed the first time instead of reading the
// fork again. A load that opens a file several times (the kind probes, then the reader) sees
// one picture of it; what other processes write meanwhile is seen once the last scope ends.
// Forks open for writing through FSOpenFork, data-fork maps and maps opened for changes are
// always read afresh. The Finder information and fork lengths read from sidecars are kept
// the same way (see SidecarSummaryScope). Scopes nest.
class ResourceMapReadScope {
public:
    ResourceMapReadScope();
    ~ResourceMapReadScope();
    ResourceMapReadScope(const ResourceMapReadScope&) = delete;
    ResourceMapReadScope& operator=(const ResourceMapReadScope&) = delete;

private:
    SidecarSummaryScope mSummaries;
};

}  // namespace Files

// The Resource Manager's file calls: opening, creating, updating and closing resource files,
// and the current file of the chain.

#include "Files/BundleFiles.h"
#include "Files/CatalogInternals.h"
#include "Files/OpenForks.h"
#include "Files/ResourceChain.h"
#include "Files/Resources.h"
#include "Files/Sidecars.h"

#include <string_view>
#include <vector>

using Files::ResourceChain;
using Files::ResourceFile;
using Files::SetResError;

namespace {

// Which fork a fork name names: the empty name is the data fork.
OSErr ForkNamed(UniCharCount length, const UniChar* name, ForkKind& fork)
{
    if (length == 0) {
        fork = ForkKind::Data;
        return noErr;
    }
    if (!name)
        return paramErr;
    if (std::u16string_view(name, length) == u"RESOURCE_FORK") {
        fork = ForkKind::Resource;
        return noErr;
    }
    return errFSForkNotFound;
}

// The maps read under this thread's ResourceMapReadScopes, while any is alive.
struct ReadMaps {
    struct Map {
        // Both: two hard links are one item with two sidecars.
        Files::ItemIdentity item;
        std::string path;
        unsigned sidecarChanges = 0;  // the count when the fork was read
        Files::ResourceMapContents contents;
    };
    int scopes = 0;
    std::vector<Map> maps;
};
// One load opens a few files; beyond this many the oldest map is read again when needed.
constexpr std::size_t kMostReadMaps = 8;

ReadMaps& ThreadReadMaps()
{
    thread_local ReadMaps maps;
    return maps;
}

// The bytes of a fork that should hold a resource map. A map kept in the data fork is read
// only from a regular file no larger than any map can be, so that looking for one in a huge
// file, a FIFO or a device neither reads it whole nor waits; such a fork holds no map.
OSErr ReadForkForMap(const FSRef& ref, ForkKind fork, std::string& bytes)
{
    if (fork != ForkKind::Data)
        return ReadWholeFork(ref, fork, bytes);
    std::string path;
    Files::ItemStat stat;
    if (const OSErr status = Files::ResolveRef(&ref, path, &stat))
        return status;
    if (stat.IsFolder())
        return notAFileErr;
    const OSErr status = Files::ReadRegularFile(path, Files::BundleFileLimits::kResourceMap, bytes);
    return status == notAFileErr || status == fsDataTooBigErr ? mapReadErr : status;
}

// The fork's map for a read-only open: from this thread's read maps when a scope is alive and
// the fork is unchanged since, else read and parsed (and kept for the scope).
OSErr ReadResourceMap(const FSRef& ref, ForkKind fork, bool changesAllowed,
                      Files::ResourceMapContents& contents)
{
    ReadMaps& read = ThreadReadMaps();
    Files::ItemIdentity item;
    std::string path;
    unsigned changes = 0;
    bool keep = false;
    if (read.scopes > 0 && !changesAllowed && fork == ForkKind::Resource) {
        Files::ItemStat stat;
        // Sampled before the fork is read: a change made meanwhile makes the kept map stale.
        changes = Files::SidecarChangeCount();
        if (Files::ResolveRef(&ref, path, &stat) == noErr && !stat.IsFolder()
            && !Files::IsForkOpenForWriting(stat.identity, fork)) {
            item = stat.identity;
            keep = true;
            std::erase_if(read.maps, [changes](const ReadMaps::Map& map) { return map.sidecarChanges != changes; });
            for (const ReadMaps::Map& map : read.maps) {
                if (map.item == item && map.path == path) {
                    contents = map.contents;
                    return noErr;
                }
            }
        }
    }
    std::string bytes;
    if (OSErr err = ReadForkForMap(ref, fork, bytes))
        return err;
    if (OSErr err = Files::ParseResourceMap(bytes, contents))
        return err;
    if (keep) {
        if (read.maps.size() >= kMostReadMaps)
            read.maps.erase(read.maps.begin());
        read.maps.push_back(ReadMaps::Map{item, path, changes, contents});
    }
    return noErr;
}

OSErr OpenResourceMap(const FSRef* ref, ForkKind fork, SInt8 permission, ResFileRefNum& refNum)
{
    if (!ref)
        return paramErr;
    const bool changesAllowed = permission != fsRdPerm;
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    // One fork has one changeable map: a second writer would overwrite the first one's work.
    if (changesAllowed) {
        if (ResourceFile* open = chain.FindOpenForChanges(*ref, fork)) {
            chain.SetCurrent(open->RefNum());
            refNum = open->RefNum();
            return noErr;
        }
    }
    Files::ResourceMapContents contents;
    if (OSErr err = ReadResourceMap(*ref, fork, changesAllowed, contents))
        return err;
    refNum = chain.Open(*ref, fork, changesAllowed, std::move(contents)).RefNum();
    return noErr;
}

OSErr WriteEmptyMap(const FSRef& ref, ForkKind fork)
{
    std::string bytes;
    if (OSErr err = Files::WriteResourceMap({}, bytes))
        return err;
    return WriteWholeFork(ref, fork, bytes);
}

}  // namespace

ResFileRefNum FSOpenResFile(const FSRef* ref, SInt8 permission)
{
    ResFileRefNum refNum = kResFileNotOpened;
    const OSErr err = OpenResourceMap(ref, ForkKind::Resource, permission, refNum);
    SetResError(err);
    return err ? kResFileNotOpened : refNum;
}

OSErr FSOpenResourceFile(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName,
                         SInt8 permissions, ResFileRefNum* refNum)
{
    ForkKind fork;
    ResFileRefNum opened = kResFileNotOpened;
    OSErr err = ForkNamed(forkNameLength, forkName, fork);
    if (!err)
        err = OpenResourceMap(ref, fork, permissions, opened);
    if (refNum)
        *refNum = opened;
    SetResError(err);
    return err;
}

void FSCreateResFile(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                     FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                     FSRef* newRef, FSSpec* newSpec)
{
    FSRef ref;
    OSErr err = FSCreateFileUnicode(parentRef, nameLength, name, whichInfo, catalogInfo, &ref,
                                    newSpec);
    if (!err) {
        err = WriteEmptyMap(ref, ForkKind::Resource);
        // A file without its map is not what was asked for: take it away again.
        if (err)
            FSDeleteObject(&ref);
        else if (newRef)
            *newRef = ref;
    }
    SetResError(err);
}

OSErr FSCreateResourceFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName,
                           UInt32 /*flags*/)
{
    ForkKind fork;
    OSErr err = ref ? ForkNamed(forkNameLength, forkName, fork) : OSErr(paramErr);
    SInt64 size = 0;
    if (!err)
        err = GetWholeForkSize(*ref, fork, size);
    if (!err && size > 0)
        err = errFSForkExists;
    if (!err)
        err = WriteEmptyMap(*ref, fork);
    SetResError(err);
    return err;
}

void CloseResFile(ResFileRefNum refNum)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    if (refNum == kSystemResFile) {
        SetResError(noErr);
        return;
    }
    ResourceFile* file = chain.Find(refNum);
    if (!file) {
        SetResError(resFNotFound);
        return;
    }
    const OSErr err = file->NeedsWrite() ? OSErr(file->Write()) : OSErr(noErr);
    chain.Close(*file);
    SetResError(err);
}

void UpdateResFile(ResFileRefNum refNum)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    ResourceFile* file = chain.Find(refNum);
    if (!file) {
        SetResError(refNum == kSystemResFile ? noErr : resFNotFound);
        return;
    }
    SetResError(file->NeedsWrite() ? OSErr(file->Write()) : OSErr(noErr));
}

void UseResFile(ResFileRefNum refNum)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    if (refNum != kSystemResFile && !chain.Find(refNum)) {
        SetResError(resFNotFound);
        return;
    }
    chain.SetCurrent(refNum);
    SetResError(noErr);
}

ResFileRefNum CurResFile()
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    SetResError(noErr);
    return chain.Current();
}

void SetResLoad(Boolean load)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    chain.SetLoadEnabled(load != 0);
    SetResError(noErr);
}

namespace Files {

ResourceMapReadScope::ResourceMapReadScope()
{
    ++ThreadReadMaps().scopes;
}

ResourceMapReadScope::~ResourceMapReadScope()
{
    ReadMaps& read = ThreadReadMaps();
    if (--read.scopes == 0)
        read.maps.clear();
}

}  // namespace Files

// Alias files: symbolic links, and files flagged kIsAlias whose data fork holds an alias
// record. Resolving follows them to the item they stand for.

#include "Files/AliasResolution.h"

#include "Files/BundleFiles.h"
#include "Files/CatalogInternals.h"
#include "Files/FileHelpers.h"
#include "Files/UnicodeNames.h"

#include <cerrno>
#include <climits>
#include <unistd.h>
#include <vector>

namespace Files {

namespace {

// The longest chain followed; a longer one is treated like a cycle.
constexpr int kMaxAliasChain = 32;

enum class AliasKind { None, SymbolicLink, AliasRecordFile };

// A folder is never taken for an alias, whatever its flags say, and an item whose Finder
// information can't be read counts as no alias, so a chain ends there with success.
AliasKind KindOf(const FSRef* ref, const ItemStat& stat)
{
    if (stat.IsSymbolicLink())
        return AliasKind::SymbolicLink;
    if (stat.IsFolder())
        return AliasKind::None;
    FinderInfo info;
    if (FSGetFinderInfo(ref, &info, nullptr, nullptr) != noErr)
        return AliasKind::None;
    return (info.file.finderFlags & kIsAlias) ? AliasKind::AliasRecordFile : AliasKind::None;
}

// One step: the item the alias file at `path` stands for.
OSErr FollowOnce(const FSRef& aliasFile, const std::string& path, AliasKind kind, FSRef& next)
{
    if (kind == AliasKind::SymbolicLink) {
        char target[PATH_MAX];
        // readlink adds no terminator, so one byte of the buffer is kept back for it.
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        if (length < 0)
            return StatusFromErrno(errno);
        target[length] = '\0';
        std::string targetPath = target;
        if (targetPath.empty())
            return fnfErr;
        // A relative link counts from the folder holding it: ../c in /a/b/link becomes /a/b joined
        // with ../c.
        if (targetPath[0] != '/')
            targetPath = JoinPath(ParentPath(path), targetPath);
        // The last component stays unfollowed, so a target that is itself a link comes back to the
        // caller's loop as a hop of its own, under its cycle and length checks.
        return FSPathMakeRefWithOptions(reinterpret_cast<const UInt8*>(targetPath.c_str()),
                                        kFSPathMakeRefDoNotFollowLeafSymlink, &next, nullptr);
    }
    std::string bytes;
    if (const OSErr status = ReadRegularFile(path, BundleFileLimits::kAliasFile, bytes))
        return status;
    AliasContents contents;
    if (const OSStatus status = DecodeAlias(bytes, contents))
        return OSErr(status);
    bool changed = false;
    // The alias file is the anchor, so the record's relative path starts at that file's folder.
    // The changed result is dropped; the record isn't rewritten here.
    return ResolveAliasContents(&aliasFile, contents, next, changed);
}

}  // namespace

}  // namespace Files

using namespace Files;

OSErr FSIsAliasFile(const FSRef* fileRef, Boolean* aliasFileFlag, Boolean* folderFlag)
{
    if (aliasFileFlag == nullptr || folderFlag == nullptr)
        return paramErr;
    std::string path;
    ItemStat stat;
    if (const OSErr status = ResolveRef(fileRef, path, &stat))
        return status;
    const AliasKind kind = KindOf(fileRef, stat);
    *aliasFileFlag = kind != AliasKind::None;
    *folderFlag = stat.IsFolder();
    // The folder flag describes the target, not the link, hence the second stat; if that fails the
    // flag is false and the call still returns noErr.
    if (kind == AliasKind::SymbolicLink) {
        ItemStat target;
        *folderFlag = StatPath(path, true, target) == 0 && target.IsFolder();
    } else if (kind == AliasKind::AliasRecordFile) {
        // The recorded flag answers here without a search for the target, so it can be out of
        // date; an unreadable or malformed record gives false.
        std::string bytes;
        AliasContents contents;
        *folderFlag = ReadRegularFile(path, BundleFileLimits::kAliasFile, bytes) == noErr && DecodeAlias(bytes, contents) == noErr
            && contents.isFolder;
    }
    return noErr;
}

OSErr FSResolveAliasFileWithMountFlags(FSRef* theRef, Boolean resolveAliasChains, Boolean* targetIsFolder,
                                       Boolean* wasAliased, unsigned long /*mountFlags*/)
{
    if (theRef == nullptr || targetIsFolder == nullptr || wasAliased == nullptr)
        return paramErr;
    // The work is done on a copy, so a failure leaves theRef and both flags untouched.
    FSRef current = *theRef;
    std::vector<ItemIdentity> visited;
    for (int hops = 0;; ++hops) {
        std::string path;
        ItemStat stat;
        if (const OSErr status = ResolveRef(&current, path, &stat))
            return status;
        const AliasKind kind = KindOf(&current, stat);
        // Take alias A to alias B to file F. With chains off, hop 0 follows A and hop 1 stops at
        // B; with chains on, hop 2 stops at F. Both set wasAliased.
        if (kind == AliasKind::None || (hops > 0 && !resolveAliasChains)) {
            *theRef = current;
            *targetIsFolder = stat.IsFolder();
            *wasAliased = hops > 0;
            return noErr;
        }
        for (const auto& seen : visited)
            if (seen == stat.identity)
                return fnfErr;   // a cycle: no item at its end
        // At most 32 steps are followed; the 33rd alias in a row, met when hops is 32, fails.
        if (hops >= kMaxAliasChain)
            return fnfErr;
        visited.push_back(stat.identity);
        FSRef next;
        if (const OSErr status = FollowOnce(current, path, kind, next))
            return status;
        current = next;
    }
}

OSErr FSResolveAliasFile(FSRef* theRef, Boolean resolveAliasChains, Boolean* targetIsFolder, Boolean* wasAliased)
{
    return FSResolveAliasFileWithMountFlags(theRef, resolveAliasChains, targetIsFolder, wasAliased, 0);
}

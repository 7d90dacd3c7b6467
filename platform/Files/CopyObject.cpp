// Copying and deleting whole items: files with both forks and their Finder information,
// folders with everything inside them.

#include "Files/FileHelpers.h"

#include "Files/CatalogInternals.h"
#include "Files/Sidecars.h"
#include "Files/UnicodeNames.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Files {

namespace {

// Reads all names and closes the folder before returning, so callers can recurse or delete entries
// without holding a descriptor open for each level. error receives 0 or the errno value of
// opendir.
std::vector<std::string> FolderEntries(const std::string& folder, int& error)
{
    std::vector<std::string> names;
    error = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        error = errno;
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Creates the destination exclusively and copies the data in blocks of up to 65536 bytes. After a
// failure the partial file stays; CopyItemTree removes it.
OSErr CopyFileBytes(const std::string& from, const std::string& to, mode_t mode)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return StatusFromErrno(errno);
    // Owner write permission is added even if the source lacks it, so 0444 is requested as 0644.
    // CopyAttributes restores the exact bits only when whichInfo asks for permissions or node
    // flags.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode | S_IWUSR);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return StatusFromErrno(error);
    }
    int error = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (got == 0)
            break;
        // write may accept less than it was given. If 65536 bytes were read and 40000 written, the
        // next call starts at offset 40000 with the remaining 25536.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, std::size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                break;
            }
            done += put;
        }
        if (error)
            break;
    }
    ::close(in);
    // Some write errors surface only at close, so its result counts, but it does not displace an
    // earlier error.
    if (::close(out) != 0 && error == 0)
        error = errno;
    return StatusFromErrno(error);
}

// Dates and permission bits of the copy, as asked, once its contents are in place.
OSErr CopyAttributes(const std::string& to, const ItemStat& source, FSCatalogInfoBitmap whichInfo)
{
    // chmod follows symbolic links and would change the target instead of the copied link.
    if (source.IsSymbolicLink())
        return noErr;
    if (whichInfo & (kFSCatInfoContentMod | kFSCatInfoAccessDate)) {
        // UTIME_OMIT leaves a timestamp as it is, so a date that was not asked for is untouched.
        struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
        if (whichInfo & kFSCatInfoAccessDate)
            times[0] = {time_t(source.accessSeconds), long(source.accessNanoseconds)};
        if (whichInfo & kFSCatInfoContentMod)
            times[1] = {time_t(source.modifySeconds), long(source.modifyNanoseconds)};
        if (::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            return StatusFromErrno(errno);
    }
    if ((whichInfo & (kFSCatInfoPermissions | kFSCatInfoNodeFlags)) && ::chmod(to.c_str(), source.mode & 07777) != 0)
        return StatusFromErrno(errno);
    return noErr;
}

// Copies one item and recurses into folders, then adds the sidecar and the attributes. enclosing
// holds the identities of the folders on the way down to this item, not of every folder visited,
// so a folder reached through two separate links is copied twice rather than refused.
OSErr CopyLevel(const std::string& from, const std::string& to, ItemCount maxLevels, ItemCount level,
                FSCatalogInfoBitmap whichInfo, bool followLinks, std::vector<ItemIdentity>& enclosing)
{
    ItemStat stat;
    if (const int error = StatPath(from, followLinks, stat))
        return StatusFromErrno(error);
    // Followed links can lead back into a folder being copied: that copy would never end.
    for (const auto& folder : enclosing)
        if (folder == stat.identity)
            return badMovErr;
    OSErr status = noErr;
    if (stat.IsSymbolicLink()) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(from.c_str(), target, sizeof target - 1);
        if (length < 0)
            return StatusFromErrno(errno);
        // readlink does not terminate the string; the buffer was offered one byte short to leave
        // room for this.
        target[length] = '\0';
        if (::symlink(target, to.c_str()) != 0)
            return StatusFromErrno(errno);
    } else if (stat.IsFolder()) {
        // The owner needs full access while the contents are added, even if the source folder is
        // read-only. The source's bits are set after the loop.
        if (::mkdir(to.c_str(), 0700) != 0)
            return StatusFromErrno(errno);
        // The item first passed in is level 1. With maxLevels 1 a folder is created empty; with 2
        // its direct children are copied too, and subfolders among them stay empty.
        if (maxLevels == 0 || level < maxLevels) {
            enclosing.push_back(stat.identity);
            int error = 0;
            const std::vector<std::string> names = FolderEntries(from, error);
            if (error)
                status = StatusFromErrno(error);
            for (const std::string& name : names) {
                if (status != noErr)
                    break;
                // Sidecars travel with their items; a stray one is not copied.
                if (IsSidecarName(name))
                    continue;
                status = CopyLevel(JoinPath(from, name), JoinPath(to, name), maxLevels, level + 1, whichInfo,
                                   followLinks, enclosing);
            }
            enclosing.pop_back();
        }
        // Folders take the source's permission bits so the copy can be entered as the original.
        if (status == noErr && ::chmod(to.c_str(), stat.mode & 07777) != 0)
            status = StatusFromErrno(errno);
    } else if (S_ISREG(stat.mode)) {
        status = CopyFileBytes(from, to, stat.mode & 0777);
    } else {
        return paramErr;   // devices, sockets and pipes are not copied
    }
    if (status == noErr)
        status = CopySidecar(from, to);
    // Attributes come last because adding children changes a folder's modification date.
    if (status == noErr)
        status = CopyAttributes(to, stat, whichInfo);
    return status;
}

// "name copy", "name copy 2", ... with a file's extension kept at the end.
std::string CopyName(const std::string& name, bool isFolder, int number)
{
    // A leading dot does not start an extension: ".profile" becomes ".profile copy", while "a.txt"
    // with number 2 becomes "a copy 2.txt". Folder names are never split.
    std::string stem = name, extension;
    const auto dot = name.rfind('.');
    if (!isFolder && dot != std::string::npos && dot > 0) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    return stem + (number == 1 ? " copy" : " copy " + std::to_string(number)) + extension;
}

}  // namespace

OSErr CopyItemTree(const std::string& from, const std::string& to, ItemCount maxLevels,
                   FSCatalogInfoBitmap whichInfo, bool followLinks)
{
    std::vector<ItemIdentity> enclosing;
    const OSErr status = CopyLevel(from, to, maxLevels, 1, whichInfo, followLinks, enclosing);
    if (status != noErr) {
        ItemStat partial;
        if (StatPath(to, false, partial) == 0)
            DeleteItemTree(to);
    }
    return status;
}

// Works depth first: the contents go before the folder, and DeleteOneItem removes each item with
// its sidecar. The first failure stops the work, and what was deleted by then stays deleted.
OSErr DeleteItemTree(const std::string& path)
{
    ItemStat stat;
    if (const int error = StatPath(path, false, stat))
        return StatusFromErrno(error);
    // A folder without owner write permission would refuse to have its entries removed, so the
    // lock is lifted before descending.
    if (IsLocked(stat) && ::chmod(path.c_str(), (stat.mode & 07777) | S_IWUSR) != 0)
        return StatusFromErrno(errno);
    if (stat.IsFolder()) {
        int error = 0;
        const std::vector<std::string> names = FolderEntries(path, error);
        if (error)
            return StatusFromErrno(error);
        // The full set of names is needed because a sidecar may be listed before or after its
        // item.
        const std::set<std::string> present(names.begin(), names.end());
        for (const std::string& name : names) {
            if (IsSidecarName(name) && present.count(name.substr(2)))
                continue;   // goes with its item
            const std::string child = JoinPath(path, name);
            if (IsSidecarName(name)) {
                // A stray has no item whose deletion would take it along, so it is unlinked here.
                // One that has already gone is no error.
                if (::unlink(child.c_str()) != 0 && errno != ENOENT)
                    return StatusFromErrno(errno);
                continue;
            }
            if (const OSErr status = DeleteItemTree(child))
                return status;
        }
        stat.mode |= S_IWUSR;
    }
    return DeleteOneItem(path, stat);
}

}  // namespace Files

using namespace Files;

OSErr FSCopyObject(const FSRef* source, const FSRef* destDir, ItemCount maxLevels, FSCatalogInfoBitmap whichInfo,
                   DupeAction dupeAction, const HFSUniStr255* newObjectName, Boolean followSymlinks,
                   FSRef* newObject)
{
    std::string from, folder;
    ItemStat stat, folderStat;
    if (const OSErr status = ResolveRef(source, from, &stat))
        return status;
    if (const OSErr status = ResolveRef(destDir, folder, &folderStat))
        return status;
    if (!folderStat.IsFolder())
        return errFSNotAFolder;
    if (from == "/")
        return paramErr;
    // The prefix test includes the slash, so copying "/x" into "/x/y" is refused but into "/xy" is
    // not. Only a folder can contain the destination, hence the first condition.
    if (stat.IsFolder() && (folder == from || folder.compare(0, from.size() + 1, from + "/") == 0))
        return badMovErr;   // a folder copied into itself would never end

    std::string name = LeafName(from);
    if (newObjectName) {
        if (const OSErr status = CatalogNameToFileName(newObjectName->unicode, newObjectName->length, name))
            return status;
        if (IsSidecarName(name))
            return bdNamErr;
    }
    std::string to = JoinPath(folder, name);
    ItemStat existing;
    const bool occupied = StatPath(to, false, existing) == 0;
    if (occupied && dupeAction == kDupeActionStandard)
        return dupFNErr;
    if (occupied && dupeAction == kDupeActionRename) {
        // The first pass finds the original name occupied and tries "copy", then "copy 2" and so
        // on, up to "copy 9999". The free name is used by the ordinary copy in the last branch.
        for (int n = 1; StatPath(to, false, existing) == 0; ++n) {
            if (n > 9999)
                return dupFNErr;
            to = JoinPath(folder, CopyName(name, stat.IsFolder(), n));
        }
    }
    if (occupied && dupeAction == kDupeActionReplace) {
        if (existing.identity == stat.identity)
            return newObject ? MakeRefForPath(to, *newObject) : noErr;   // copying an item onto itself
        // The copy is made under a temporary name first, so that a failed copy leaves the item
        // it was to replace.
        std::string staging;
        // The empty string forces a first pass, which tries suffix 0. The staging name lies in the
        // destination folder, so the final move is a rename beside the old item.
        for (int n = 0; staging.empty() || StatPath(staging, false, existing) == 0; ++n) {
            if (n > 9999)
                return dupFNErr;
            staging = JoinPath(folder, ".tl-copy-" + std::to_string(::getpid()) + "-" + std::to_string(n));
        }
        if (const OSErr status = CopyItemTree(from, staging, maxLevels, whichInfo, followSymlinks))
            return status;
        // The old item must go before the move, because MoveItem does not replace an existing one.
        // If it cannot be deleted, the staged copy is discarded.
        if (const OSErr status = DeleteItemTree(to)) {
            DeleteItemTree(staging);
            return status;
        }
        if (const OSErr status = MoveItem(staging, to)) {
            DeleteItemTree(staging);
            return status;
        }
    } else if (const OSErr status = CopyItemTree(from, to, maxLevels, whichInfo, followSymlinks)) {
        return status;
    }
    return newObject ? MakeRefForPath(to, *newObject) : noErr;
}

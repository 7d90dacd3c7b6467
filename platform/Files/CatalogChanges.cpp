// Creating, deleting, renaming and moving items, each together with its sidecar.

#include "Files/CatalogInternals.h"
#include "Files/Sidecars.h"
#include "Files/UnicodeNames.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Files {

namespace {

// Returns 0 or an errno value rather than an OSErr, so that MoveItem can pick out EXDEV before
// translating the rest.
int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace form: check first (not race-free, the best there is).
    struct stat existing {};
    // lstat looks at the name itself, so a symbolic link whose target is gone still counts as
    // occupying it.
    if (::lstat(to.c_str(), &existing) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The folder's entries are all sidecars of items that are not there.
bool HoldsOnlyStraySidecars(const std::string& folder, std::vector<std::string>& strays)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool onlyStrays = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Dropping the first two characters of a sidecar's name gives its item's name, looked up
        // relative to the open folder. One ordinary entry, or one sidecar whose item is present,
        // settles the answer; strays may then be partly filled and is meaningful only after a true
        // result.
        if (!IsSidecarName(name) || ::faccessat(::dirfd(dir), name.substr(2).c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
            onlyStrays = false;
            break;
        }
        strays.push_back(JoinPath(folder, name));
    }
    ::closedir(dir);
    return onlyStrays;
}

using CreateStep = int (*)(const std::string& path);

// Lets create make the bare item, then clears any old sidecar, makes the reference and applies the
// settable information. create must return 0 or an errno value and must fail when the name is
// taken, because the cleanup below removes whatever is at the path.
OSErr CreateItem(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                 FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, CreateStep create,
                 FSRef* newRef, FSSpec* newSpec, UInt32* newDirID)
{
    if (whichInfo != kFSCatInfoNone && catalogInfo == nullptr)
        return paramErr;
    // Bits outside the settable set are refused before anything is created, so there is nothing to
    // undo.
    if (whichInfo & ~FSCatalogInfoBitmap(kFSCatInfoSettableInfo))
        return errFSBadInfoBitmap;
    std::string path;
    if (const OSErr status = ChildPath(parentRef, nameLength, name, path))
        return status;
    if (IsSidecarName(LeafName(path)))
        return bdNamErr;
    if (const int error = create(path))
        return StatusFromErrno(error);
    // A sidecar left by an earlier item of this name must not lend the new one its forks.
    OSErr status = DeleteSidecar(path);
    ItemStat stat;
    FSRef made;
    if (status == noErr)
        status = MakeRefForPath(path, made, &stat);
    if (status == noErr && whichInfo != kFSCatInfoNone)
        status = ApplyCatalogInfo(path, stat, whichInfo, *catalogInfo);
    // The first failure is what the caller sees, whatever the cleanup returns. The optional
    // outputs are written only once every step has succeeded.
    if (status != noErr) {
        DeleteSidecar(path);
        ::remove(path.c_str());
        return status;
    }
    if (newRef)
        *newRef = made;
    if (newSpec)
        MakeFSSpec(path, stat, *newSpec);
    if (newDirID)
        *newDirID = NodeIDOf(path, stat);
    return noErr;
}

}  // namespace

// A rename does the work within one file system; only EXDEV leads to copying and then deleting.
// Both ways end by telling the reference bookkeeping about the new path, which must wait until the
// move has succeeded.
OSErr MoveItem(const std::string& from, const std::string& to)
{
    if (const int error = RenameNoReplace(from, to)) {
        if (error != EXDEV)
            return StatusFromErrno(error);
        // The identity has to be read while the original still exists: it is needed after the
        // deletion, to tie old references to the copy's new identity.
        ItemStat original;
        if (const int statError = StatPath(from, false, original))
            return StatusFromErrno(statError);
        if (const OSErr status = CopyItemTree(from, to, 0, kFSCatInfoAllDates | kFSCatInfoPermissions, false))
            return status;
        // A failed deletion leaves both (never neither): the status says the move is not whole.
        if (const OSErr status = DeleteItemTree(from))
            return status;
        // The copy stands for the original now: references to the original name the copy.
        NoteItemMoved(from, to);
        ItemStat copied;
        if (StatPath(to, false, copied) == 0)
            NoteItemReplaced(original.identity, copied.identity);
        return noErr;
    }
    // The item already has its new name here, so a sidecar that cannot follow sends the item back
    // to its old one.
    if (const OSErr status = MoveSidecar(from, to)) {
        ::rename(to.c_str(), from.c_str());
        return status;
    }
    NoteItemMoved(from, to);
    return noErr;
}

OSErr DeleteOneItem(const std::string& path, const ItemStat& stat)
{
    if (path == "/")
        return fBsyErr;
    if (stat.IsFolder()) {
        // rmdir itself tests for emptiness, and stray sidecars make it fail too. Only the two
        // codes for a folder with contents earn a second look; errno is saved first because later
        // calls may change it.
        if (::rmdir(path.c_str()) != 0) {
            const int error = errno;
            std::vector<std::string> strays;
            if (error != ENOTEMPTY && error != EEXIST)
                return StatusFromErrno(error);
            if (!HoldsOnlyStraySidecars(path, strays))
                return fBsyErr;
            // Results are not checked here: a stray that stays, or an entry added meanwhile, makes
            // the second rmdir fail, and ENOTEMPTY is then reported as fBsyErr.
            for (const auto& stray : strays)
                ::unlink(stray.c_str());
            if (::rmdir(path.c_str()) != 0)
                return errno == ENOTEMPTY ? OSErr(fBsyErr) : StatusFromErrno(errno);
        }
    } else if (::unlink(path.c_str()) != 0) {
        return StatusFromErrno(errno);
    }
    return DeleteSidecar(path);
}

}  // namespace Files

using namespace Files;

OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                          FSRef* newRef, FSSpec* newSpec)
{
    return CreateItem(parentRef, nameLength, name, whichInfo, catalogInfo,
                      [](const std::string& path) {
                          // O_EXCL makes an existing name an error instead of opening that file,
                          // which the cleanup in CreateItem depends on.
                          const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
                          if (fd < 0)
                              return errno;
                          ::close(fd);
                          return 0;
                      },
                      newRef, newSpec, nullptr);
}

OSErr FSCreateDirectoryUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                               FSRef* newRef, FSSpec* newSpec, UInt32* newDirID)
{
    return CreateItem(parentRef, nameLength, name, whichInfo, catalogInfo,
                      [](const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; },
                      newRef, newSpec, newDirID);
}

OSErr FSDeleteObject(const FSRef* ref)
{
    std::string path;
    ItemStat stat;
    if (const OSErr status = ResolveRef(ref, path, &stat))
        return status;
    if (IsLocked(stat))
        return fLckdErr;
    // Deletion is refused while a fork is open. Contents are not deleted either: a folder that
    // still holds items gets fBsyErr from DeleteOneItem.
    if (OpenForkFlags(stat.identity) != 0)
        return fBsyErr;
    return DeleteOneItem(path, stat);
}

OSErr FSRenameUnicode(const FSRef* ref, UniCharCount nameLength, const UniChar* name,
                      TextEncoding /*textEncodingHint*/, FSRef* newRef)
{
    std::string path;
    ItemStat stat;
    if (const OSErr status = ResolveRef(ref, path, &stat))
        return status;
    if (path == "/")
        return paramErr;
    std::string fileName;
    if (const OSErr status = CatalogNameToFileName(name, nameLength, fileName))
        return status;
    if (IsSidecarName(fileName))
        return bdNamErr;
    if (IsLocked(stat))
        return fLckdErr;
    const std::string newPath = JoinPath(ParentPath(path), fileName);
    // Renaming an item to its present name succeeds without a move; MoveItem would find the name
    // taken, by the item itself.
    if (newPath != path) {
        if (const OSErr status = MoveItem(path, newPath))
            return status;
    }
    return newRef ? MakeRefForPath(newPath, *newRef) : noErr;
}

OSErr FSMoveObject(const FSRef* ref, const FSRef* destDirectory, FSRef* newRef)
{
    std::string path, folder;
    ItemStat stat, folderStat;
    if (const OSErr status = ResolveRef(ref, path, &stat))
        return status;
    if (const OSErr status = ResolveRef(destDirectory, folder, &folderStat))
        return status;
    if (!folderStat.IsFolder())
        return errFSNotAFolder;
    // The slash added to the prefix keeps siblings apart. With path "/a/b" the first 5 characters
    // of the folder are compared with "/a/b/": "/a/b/c" matches and is refused, while "/a/bc" does
    // not and is allowed.
    if (path == "/" || folder == path || folder.compare(0, path.size() + 1, path + "/") == 0)
        return badMovErr;
    if (IsLocked(stat))
        return fLckdErr;
    const std::string newPath = JoinPath(folder, LeafName(path));
    if (newPath != path) {
        if (const OSErr status = MoveItem(path, newPath))
            return status;
    }
    return newRef ? MakeRefForPath(newPath, *newRef) : noErr;
}

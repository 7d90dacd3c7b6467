#include "storage/SafeReplace.h"

#include "CarbonCore/MacErrors.h"
#include "Files/AtomicWrite.h"
#include "Files/Sidecars.h"
#include "Files/UnicodeNames.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ScriptStorage {

namespace {

bool Exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

[[noreturn]] void ThrowErrno(int error)
{
    throw long(Files::StatusFromErrno(error));
}

int Exchange(const std::string& a, const std::string& b)
{
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int Move(const std::string& from, const std::string& to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// After the two items changed places: their sidecars change places too. 0 or the errno.
int SwapSidecars(const std::string& first, const std::string& second)
{
    const std::string a = Files::SidecarPath(first);
    const std::string b = Files::SidecarPath(second);
    const bool hasA = Exists(a);
    const bool hasB = Exists(b);
    if (hasA && hasB)
        return Exchange(a, b);
    if (hasA)
        return Move(a, b);
    if (hasB)
        return Move(b, a);
    return 0;
}

}  // namespace

std::string TemporarySiblingPath(const std::string& targetPath)
{
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path target(targetPath);
    return (target.parent_path() /
            ("." + target.filename().string() + ".saving-" + std::to_string(::getpid()) + "-" +
             std::to_string(counter.fetch_add(1))))
        .string();
}

namespace {

// CommitReplacement's moves, without the flush.
void PutInPlace(const std::string& newPath, const std::string& targetPath)
{
    if (!Exists(targetPath)) {
        // A sidecar left at the target by an item that is gone is no longer anyone's.
        const std::string stale = Files::SidecarPath(targetPath);
        if (Exists(stale))
            ::unlink(stale.c_str());
        if (const int error = SwapSidecars(newPath, targetPath))
            ThrowErrno(error);
        if (const int error = Move(newPath, targetPath)) {
            SwapSidecars(targetPath, newPath);
            ThrowErrno(error);
        }
        return;
    }
    // A folder is replaced only when it is a package: any other folder is the user's, and
    // stays with everything in it.
    struct stat target {};
    std::error_code unreadable;
    if (::lstat(targetPath.c_str(), &target) == 0 && S_ISDIR(target.st_mode) &&
        !std::filesystem::is_directory(targetPath + "/Contents", unreadable))
        throw long(dupFNErr);
    if (const int error = Exchange(newPath, targetPath)) {
        if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
            ThrowErrno(error);
        // A file system without exchanges: the old item steps aside under a hidden name
        // first and comes back when the new one cannot take its place.
        const std::string aside = TemporarySiblingPath(targetPath);
        if (const int moved = Move(targetPath, aside))
            ThrowErrno(moved);
        SwapSidecars(targetPath, aside);
        if (const int placed = Move(newPath, targetPath)) {
            Move(aside, targetPath);
            SwapSidecars(aside, targetPath);
            ThrowErrno(placed);
        }
        SwapSidecars(newPath, targetPath);
        RemoveItemQuietly(aside);
        return;
    }
    if (const int error = SwapSidecars(newPath, targetPath)) {
        Exchange(newPath, targetPath);
        ThrowErrno(error);
    }
    RemoveItemQuietly(newPath);
}

}  // namespace

void CommitReplacement(const std::string& newPath, const std::string& targetPath)
{
    PutInPlace(newPath, targetPath);
    // One flush of the folder makes the exchange, and the old item's removal, last.
    if (const OSErr status = Files::SyncFolderOf(targetPath))
        throw long(status);
}

void RemoveItemQuietly(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    const std::string sidecar = Files::SidecarPath(path);
    if (!sidecar.empty())
        ::unlink(sidecar.c_str());
}

}  // namespace ScriptStorage

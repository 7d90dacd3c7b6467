#include "storage/SafeReplace.h"

#include "CarbonCore/MacErrors.h"
#include "Files/AtomicWrite.h"
#include "Files/Sidecars.h"
#include "Files/UnicodeNames.h"

#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <random>
#include <stdio.h>
#include <sys/random.h>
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

// Sixteen hex digits from the system's random source.
std::string RandomSuffix()
{
    unsigned char bytes[8];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        std::random_device device;
        for (unsigned char& byte : bytes)
            byte = static_cast<unsigned char>(device());
    }
    static const char digits[] = "0123456789abcdef";
    std::string suffix;
    for (const unsigned char byte : bytes) {
        suffix += digits[byte >> 4];
        suffix += digits[byte & 0xF];
    }
    return suffix;
}

}  // namespace

ReplacementFolder::ReplacementFolder(const std::string& targetPath)
{
    const std::filesystem::path target(targetPath);
    const std::string name = target.filename().string();
    // The folder's name says whose it is; a long name is cut (at a character's start) so that
    // the folder's fits where the target's does.
    std::string shown = name.substr(0, 128);
    while (shown.size() < name.size() && !shown.empty() && (static_cast<unsigned char>(name[shown.size()]) & 0xC0) == 0x80)
        shown.pop_back();
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string folder = (target.parent_path() / ("." + shown + ".saving-" + RandomSuffix())).string();
        if (::mkdir(folder.c_str(), 0700) == 0) {
            m_folder = folder;
            m_item = (std::filesystem::path(folder) / name).string();
            return;
        }
        if (errno != EEXIST)
            ThrowErrno(errno);
    }
    ThrowErrno(EEXIST);
}

ReplacementFolder::~ReplacementFolder()
{
    RemoveItemQuietly(m_folder);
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
        // A file system without exchanges: the old item steps aside into a folder of its own
        // first and comes back when the new one cannot take its place.
        const ReplacementFolder asideFolder(targetPath);
        const std::string& aside = asideFolder.itemPath();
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

#include "Files/AtomicWrite.h"

#include "Files/Sidecars.h"
#include "Files/UnicodeNames.h"

#include <algorithm>
#include <utility>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Files {

namespace {

bool WriteAll(int fd, std::span<const std::string_view> pieces)
{
    for (std::string_view bytes : pieces) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            bytes.remove_prefix(std::size_t(written));
        }
    }
    return true;
}

// The item whose syncing waits for SyncItem on this thread; empty for none.
thread_local std::string deferredItem;

// Closes the file when it goes.
struct OpenFile {
    int fd = -1;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

OSErr OpenToSync(const std::string& path, OpenFile& file)
{
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return file.fd < 0 ? StatusFromErrno(errno) : OSErr(noErr);
}

OSErr Sync(const OpenFile& file)
{
    return ::fsync(file.fd) != 0 ? StatusFromErrno(errno) : OSErr(noErr);
}

}  // namespace

SyncDeferral::SyncDeferral(const std::string& itemPath) : previous_(std::move(deferredItem))
{
    deferredItem = itemPath;
}

SyncDeferral::~SyncDeferral()
{
    deferredItem = std::move(previous_);
}

bool DeferringSyncs()
{
    return !deferredItem.empty();
}

bool SyncDeferredFor(const std::string& path)
{
    return !deferredItem.empty() && (path == deferredItem || path == SidecarPath(deferredItem));
}

bool FolderSyncDeferredFor(const std::string& path)
{
    if (deferredItem.empty())
        return false;
    const std::string inside = deferredItem + "/";
    return ParentPath(path) == ParentPath(deferredItem) || path.compare(0, inside.size(), inside) == 0;
}

bool TakePermissions(const std::string& newPath, const std::string& targetPath)
{
    struct stat old {};
    struct stat fresh {};
    if (::stat(targetPath.c_str(), &old) != 0 || ::lstat(newPath.c_str(), &fresh) != 0 ||
        (old.st_mode & S_IFMT) != (fresh.st_mode & S_IFMT) || !(S_ISREG(old.st_mode) || S_ISDIR(old.st_mode)))
        return false;
    // The group first: a change of group takes the set-group bit away again.
    if (fresh.st_gid != old.st_gid)
        ::lchown(newPath.c_str(), uid_t(-1), old.st_gid);
    ::chmod(newPath.c_str(), old.st_mode & 07777);
    const std::string sidecar = SidecarPath(newPath);
    if (!sidecar.empty() && ::lstat(sidecar.c_str(), &fresh) == 0 && S_ISREG(fresh.st_mode)) {
        if (fresh.st_gid != old.st_gid)
            ::lchown(sidecar.c_str(), uid_t(-1), old.st_gid);
        ::chmod(sidecar.c_str(), old.st_mode & 0666);
    }
    return true;
}

OSErr SyncFolderOf(const std::string& path)
{
    OpenFile folder;
    folder.fd = ::open(ParentPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0)
        return noErr;
    if (::fsync(folder.fd) != 0 && errno != EINVAL)
        return StatusFromErrno(errno);
    return noErr;
}

void StartWriteback(int fd)
{
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

OSErr SyncItem(const std::string& itemPath)
{
    OpenFile item;
    if (const OSErr status = OpenToSync(itemPath, item))
        return status;
    // A package's own files were synced as they were written (only the item and its sidecar
    // wait), and its entries go to the disk with the folder it is put in.
    struct stat info {};
    if (::fstat(item.fd, &info) == 0 && S_ISDIR(info.st_mode))
        ::close(std::exchange(item.fd, -1));
    OpenFile sidecar;
    const std::string sidecarPath = SidecarPath(itemPath);
    if (!sidecarPath.empty() && ::lstat(sidecarPath.c_str(), &info) == 0) {
        if (const OSErr status = OpenToSync(sidecarPath, sidecar))
            return status;
    }
    // Both files go to the disk together; each is then waited for.
    for (const OpenFile* file : {&item, &sidecar})
        if (file->fd >= 0)
            StartWriteback(file->fd);
    for (const OpenFile* file : {&item, &sidecar}) {
        if (file->fd < 0)
            continue;
        if (const OSErr status = Sync(*file))
            return status;
    }
    return noErr;
}

namespace {

// A file of the item a save builds, written over where it is: the item is not in place yet and
// is given up whole when a step fails, so a temporary file renamed over it for each of its
// several writes would only cost a new file each time. Answers false, having written nothing,
// when the path is anything but a file of its own (a symbolic link, a second name of another
// file, a folder, a pipe): that is replaced as any other file is.
bool WriteDeferredFile(const std::string& path, std::span<const std::string_view> pieces, unsigned mode,
                       OSErr& status)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0 && (errno == ELOOP || errno == EISDIR || errno == ENXIO))
        return false;
    if (fd < 0) {
        status = StatusFromErrno(errno);
        return true;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        ::close(fd);
        return false;
    }
    int error = 0;
    if (::ftruncate(fd, 0) != 0)
        error = errno;
    else if (!WriteAll(fd, pieces) || ::fchmod(fd, mode) != 0)
        error = errno;
    else
        StartWriteback(fd);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    status = error != 0 ? StatusFromErrno(error) : OSErr(noErr);
    return true;
}

}  // namespace

OSErr WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned newFileMode)
{
    return WriteFileAtomically(path, std::span<const std::string_view>(&bytes, 1), newFileMode);
}

OSErr WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces, unsigned newFileMode)
{
    const bool deferred = SyncDeferredFor(path);
    if (deferred) {
        // Written where it is: the file keeps its own permissions.
        unsigned mode = newFileMode;
        struct stat existing {};
        if (::stat(path.c_str(), &existing) == 0)
            mode = existing.st_mode & 07777;
        if (OSErr status = noErr; WriteDeferredFile(path, pieces, mode, status))
            return status;
    }

    std::string temporary = JoinPath(ParentPath(path), ".tl-save-XXXXXX");
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return StatusFromErrno(errno);
    // The permissions are set while the file is still empty and only its owner's, so that no one
    // opens it meanwhile who may not read the bytes it is to hold.
    int error = 0;
    if (!TakePermissions(temporary, path) && ::fchmod(fd, newFileMode) != 0)
        error = errno;
    else if (!WriteAll(fd, pieces) || (!deferred && ::fsync(fd) != 0))
        error = errno;
    else if (deferred)
        StartWriteback(fd);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return StatusFromErrno(error);
    }
    return FolderSyncDeferredFor(path) ? OSErr(noErr) : SyncFolderOf(path);
}

}  // namespace Files

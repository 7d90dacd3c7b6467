#include "Files/AtomicWrite.h"

#include "Files/Sidecars.h"
#include "Files/UnicodeNames.h"

#include <algorithm>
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

void StartWriteback(int fd)
{
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

OSErr SyncItem(const std::string& itemPath)
{
    OpenFile item;
    if (const OSErr status = OpenToSync(itemPath, item))
        return status;
    OpenFile sidecar;
    const std::string sidecarPath = SidecarPath(itemPath);
    struct stat info {};
    if (!sidecarPath.empty() && ::lstat(sidecarPath.c_str(), &info) == 0) {
        if (const OSErr status = OpenToSync(sidecarPath, sidecar))
            return status;
    }
    // Both files go to the disk together; each is then waited for.
    StartWriteback(item.fd);
    if (sidecar.fd >= 0)
        StartWriteback(sidecar.fd);
    if (const OSErr status = Sync(item))
        return status;
    return sidecar.fd >= 0 ? Sync(sidecar) : OSErr(noErr);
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
    unsigned mode = newFileMode;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0)
        mode = existing.st_mode & 07777;
    const bool deferred = SyncDeferredFor(path);
    if (OSErr status = noErr; deferred && WriteDeferredFile(path, pieces, mode, status))
        return status;

    std::string temporary = JoinPath(ParentPath(path), ".tl-save-XXXXXX");
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return StatusFromErrno(errno);
    int error = 0;
    if (!WriteAll(fd, pieces) || (!deferred && ::fsync(fd) != 0) || ::fchmod(fd, mode) != 0)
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
    return noErr;
}

OSErr ReadWholeFile(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return StatusFromErrno(errno);
    // Read straight into room for the size the file has now, one more byte to see its end;
    // a file that grows meanwhile gets more room as it comes. Growing the bytes piece by piece
    // would copy a large file several times over, into fresh pages each time.
    struct stat info {};
    std::size_t room = 65536;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0)
        room = std::size_t(info.st_size) + 1;
    std::string data;
    std::size_t size = 0;
    for (;;) {
        if (size == data.size())
            data.resize(std::max(room, data.size() * 2));
        const ssize_t got = ::read(fd, data.data() + size, data.size() - size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return StatusFromErrno(error);
        }
        if (got == 0)
            break;
        size += std::size_t(got);
    }
    ::close(fd);
    data.resize(size);
    bytes = std::move(data);
    return noErr;
}

}  // namespace Files

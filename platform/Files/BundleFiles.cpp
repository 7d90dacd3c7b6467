#include "Files/BundleFiles.h"

#include "CarbonCore/MacErrors.h"
#include "Files/UnicodeNames.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Files {

RegularFile::~RegularFile()
{
    if (fd >= 0)
        ::close(fd);
}

OSErr OpenRegularFile(const std::string& path, std::uint64_t limit, bool noFollow, RegularFile& file)
{
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
    file.fd = ::open(path.c_str(), flags);
    if (file.fd < 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
            return fnfErr;
        case ELOOP:
            return permErr;
        case ENXIO:  // a socket, or a device without its driver
        case EWOULDBLOCK:
            return notAFileErr;
        default:
            return StatusFromErrno(errno);
        }
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return StatusFromErrno(errno);
    if (!S_ISREG(info.st_mode))
        return notAFileErr;
    if (info.st_size < 0 || std::uint64_t(info.st_size) > limit)
        return fsDataTooBigErr;
    file.size = std::uint64_t(info.st_size);
    // Reads of a regular file never block; the flag only mattered for the open.
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    return noErr;
}

namespace {

OSErr ReadOpenFile(const RegularFile& file, std::string& bytes)
{
    // No more than the size seen at the check: a file that grows meanwhile is read only so far.
    std::string data(std::size_t(file.size), '\0');
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t got = ::read(file.fd, data.data() + done, data.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return StatusFromErrno(errno);
        if (got == 0)
            break;  // the file shrank meanwhile: keep what is there
        done += std::size_t(got);
    }
    data.resize(done);
    bytes = std::move(data);
    return noErr;
}

// The resolved path of a file of the bundle at `root`, or why there is none.
OSErr ResolveInside(const std::string& root, const std::string& path, std::string& resolved)
{
    // The item first: most lookups are for items that are not there.
    resolved = ResolvedPath(path);
    if (resolved.empty())
        return fnfErr;
    const std::string resolvedRoot = ResolvedPath(root);
    if (resolvedRoot.empty())
        return fnfErr;
    if (resolved == resolvedRoot || !IsInsideFolder(resolved, resolvedRoot))
        return permErr;
    return noErr;
}

}  // namespace

std::string ResolvedPath(const std::string& path)
{
    if (path.empty())
        return {};
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool IsInsideFolder(const std::string& resolvedPath, const std::string& resolvedFolder)
{
    std::string folder = resolvedFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty() || resolvedPath.empty())
        return false;
    if (resolvedPath == folder)
        return true;
    if (folder == "/")
        return resolvedPath.front() == '/';
    return resolvedPath.size() > folder.size() && resolvedPath.compare(0, folder.size(), folder) == 0
        && resolvedPath[folder.size()] == '/';
}

bool LiesInsideBundle(const std::string& root, const std::string& path)
{
    std::string resolved;
    return ResolveInside(root, path, resolved) == noErr;
}

OSErr ReadRegularFile(const std::string& path, std::uint64_t limit, std::string& bytes)
{
    RegularFile file;
    if (const OSErr status = OpenRegularFile(path, limit, false, file))
        return status;
    return ReadOpenFile(file, bytes);
}

OSErr CheckBundleFile(const std::string& root, const std::string& path, std::uint64_t limit)
{
    std::string resolved;
    if (const OSErr status = ResolveInside(root, path, resolved))
        return status;
    RegularFile file;
    return OpenRegularFile(resolved, limit, true, file);
}

OSErr ReadBundleFile(const std::string& root, const std::string& path, std::uint64_t limit, std::string& bytes)
{
    std::string resolved;
    if (const OSErr status = ResolveInside(root, path, resolved))
        return status;
    RegularFile file;
    if (const OSErr status = OpenRegularFile(resolved, limit, true, file))
        return status;
    return ReadOpenFile(file, bytes);
}

}  // namespace Files

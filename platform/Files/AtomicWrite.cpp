#include "Files/AtomicWrite.h"

#include "Files/UnicodeNames.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Files {

namespace {

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

}  // namespace

OSErr WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned newFileMode)
{
    unsigned mode = newFileMode;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0)
        mode = existing.st_mode & 07777;

    std::string temporary = JoinPath(ParentPath(path), ".tl-save-XXXXXX");
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return StatusFromErrno(errno);
    int error = 0;
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0 || ::fchmod(fd, mode) != 0)
        error = errno;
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
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return StatusFromErrno(error);
        }
        if (got == 0)
            break;
        data.append(buffer, std::size_t(got));
    }
    ::close(fd);
    bytes = std::move(data);
    return noErr;
}

}  // namespace Files

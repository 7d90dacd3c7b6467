// Frames and the private socket folder of the Apple-event transport.

#include "AppleEvents/AEFlatten.h"
#include "AppleEvents/AETransport.h"
#include "Processes/ProcessRegistry.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace AETransport {

namespace {

void PutBigEndian32(std::string& out, std::size_t offset, std::uint32_t value)
{
    out[offset] = char(value >> 24);
    out[offset + 1] = char(value >> 16);
    out[offset + 2] = char(value >> 8);
    out[offset + 3] = char(value);
}

// Makes `folder` (mode 0700) when it is missing; an existing folder of ours that others can
// open is closed to them; anything else is refused.
OSStatus MakePrivateFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return ioErr;
    struct stat info;
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return permErr;
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return permErr;
    return IsPrivateFolder(folder) ? OSStatus(noErr) : OSStatus(permErr);
}

}  // namespace

void PendingReply::Finish(AppleEvent* newReply, OSStatus newStatus)
{
    {
        std::lock_guard lock(mutex);
        if (done) {
            if (newReply)
                AEDisposeDesc(newReply);
            return;
        }
        done = true;
        finished = true;
        status = newStatus;
        if (newReply) {
            reply = *newReply;
            AEInitializeDesc(newReply);
        }
    }
    arrived.notify_all();
}

OSStatus EncodeFrame(const AEDesc* desc, std::uint32_t flags, std::string& frame)
{
    Size flatSize = AESizeOfFlattenedDesc(desc);
    if (flatSize <= 0 || std::uint64_t(flatSize) + 4 > kMaximumFrameSize)
        return errAEBufferTooSmall;
    frame.assign(std::size_t(flatSize) + 8, '\0');
    PutBigEndian32(frame, 0, std::uint32_t(flatSize + 4));
    PutBigEndian32(frame, 4, flags);
    Size written = 0;
    return AEFlattenDesc(desc, frame.data() + 8, flatSize, &written);
}

bool IsPrivateFolder(const std::string& folder)
{
    struct stat info;
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

OSStatus SocketFolder(std::string& path)
{
    // Socket paths are short (about 100 bytes): a runtime folder too deep for them, or none,
    // gives way to the user's private fallback folder (never a shared one such as /tmp, where
    // another user could make the folder first).
    constexpr std::size_t kLongestFolder = 80;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') {
        std::string folder = std::string(runtime) + "/traceleaf-ae";
        if (folder.size() <= kLongestFolder && MakePrivateFolder(folder) == noErr) {
            path = folder;
            return noErr;
        }
    }
    const QString fallback = Processes::Registry::PrivateFallbackFolder();
    if (fallback.isEmpty())
        return permErr;
    const std::string privateFolder = QFile::encodeName(fallback).toStdString();
    std::string folder = privateFolder + "/traceleaf-ae";
    if (folder.size() <= kLongestFolder) {
        if (OSStatus status = MakePrivateFolder(folder); status != noErr)
            return status;
        path = folder;
        return noErr;
    }
    // Too deep for socket paths: a folder of a name nobody can know beforehand, made in the
    // temporary folder by this user alone (mkdtemp makes it 0700 or fails), and noted in the
    // private folder so that this user's processes share it while it stays private. Senders
    // find each socket through the process registry and check its folder themselves.
    const std::string note = privateFolder + "/socket-folder";
    if (FILE* file = std::fopen(note.c_str(), "re")) {
        char noted[128] = {};
        const std::size_t length = std::fread(noted, 1, sizeof noted - 1, file);
        std::fclose(file);
        const std::string candidate(noted, length);
        if (!candidate.empty() && candidate.size() <= kLongestFolder && candidate.rfind("/tmp/", 0) == 0 &&
            IsPrivateFolder(candidate)) {
            path = candidate;
            return noErr;
        }
    }
    char made[] = "/tmp/traceleaf-ae-XXXXXX";
    if (!::mkdtemp(made) || !IsPrivateFolder(made))
        return permErr;
    const std::string notedAside = note + ".new";
    if (FILE* file = std::fopen(notedAside.c_str(), "we")) {
        const bool written = std::fputs(made, file) >= 0;
        if (std::fclose(file) == 0 && written)
            std::rename(notedAside.c_str(), note.c_str());
        else
            std::remove(notedAside.c_str());
    }
    path = made;
    return noErr;
}

}  // namespace AETransport

#include "Files/Sidecars.h"

#include "CarbonCore/MacErrors.h"
#include "Files/AtomicWrite.h"
#include "Files/UnicodeNames.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <unistd.h>

namespace Files {

std::string SidecarPath(const std::string& itemPath)
{
    const std::string leaf = LeafName(itemPath);
    if (leaf.empty())
        return {};
    return JoinPath(ParentPath(itemPath), "._" + leaf);
}

OSErr ReadSidecar(const std::string& itemPath, AppleDouble& sidecar)
{
    const std::string path = SidecarPath(itemPath);
    if (path.empty()) {
        sidecar = AppleDouble{};
        return noErr;
    }
    std::string bytes;
    const OSErr status = ReadWholeFile(path, bytes);
    if (status == fnfErr) {
        sidecar = AppleDouble{};
        return noErr;
    }
    if (status != noErr)
        return status;
    return OSErr(AppleDouble::Parse(bytes, sidecar));
}

OSErr WriteSidecar(const std::string& itemPath, const AppleDouble& sidecar)
{
    const std::string path = SidecarPath(itemPath);
    if (path.empty())
        return wPrErr;   // the volume root keeps no Finder information or forks
    if (LeafName(path).size() > 255)
        return errFSNameTooLong;
    if (sidecar.IsEmpty()) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return StatusFromErrno(errno);
        return noErr;
    }
    return WriteFileAtomically(path, sidecar.Serialize());
}

OSErr ReadFinderInfoBytes(const std::string& itemPath, std::array<UInt8, kFinderInfoBytes>& info)
{
    AppleDouble sidecar;
    if (const OSErr status = ReadSidecar(itemPath, sidecar))
        return status;
    info = sidecar.FinderInfo();
    return noErr;
}

OSErr WriteFinderInfoBytes(const std::string& itemPath, const std::array<UInt8, kFinderInfoBytes>& info)
{
    AppleDouble sidecar;
    if (const OSErr status = ReadSidecar(itemPath, sidecar))
        return status;
    if (sidecar.FinderInfo() == info && !sidecar.Entries().empty())
        return noErr;
    sidecar.SetFinderInfo(info);
    return WriteSidecar(itemPath, sidecar);
}

OSErr ReadResourceForkBytes(const std::string& itemPath, std::string& bytes)
{
    AppleDouble sidecar;
    if (const OSErr status = ReadSidecar(itemPath, sidecar))
        return status;
    bytes.assign(sidecar.ResourceFork());
    return noErr;
}

OSErr WriteResourceForkBytes(const std::string& itemPath, std::string_view bytes)
{
    // Entry lengths are 32-bit; keep well inside them with the header in front.
    if (bytes.size() > std::numeric_limits<UInt32>::max() / 2)
        return dskFulErr;
    AppleDouble sidecar;
    if (const OSErr status = ReadSidecar(itemPath, sidecar))
        return status;
    sidecar.SetResourceFork(bytes);
    return WriteSidecar(itemPath, sidecar);
}

OSErr RemoveResourceFork(const std::string& itemPath)
{
    AppleDouble sidecar;
    if (const OSErr status = ReadSidecar(itemPath, sidecar))
        return status;
    if (!sidecar.HasResourceFork())
        return noErr;
    sidecar.RemoveResourceFork();
    return WriteSidecar(itemPath, sidecar);
}

OSErr ResourceForkLength(const std::string& itemPath, UInt64& length, bool* exists)
{
    AppleDouble sidecar;
    if (const OSErr status = ReadSidecar(itemPath, sidecar))
        return status;
    length = sidecar.ResourceFork().size();
    if (exists)
        *exists = sidecar.HasResourceFork();
    return noErr;
}

OSErr MoveSidecar(const std::string& oldItemPath, const std::string& newItemPath)
{
    const std::string from = SidecarPath(oldItemPath);
    const std::string to = SidecarPath(newItemPath);
    if (from.empty() || to.empty() || from == to)
        return noErr;
    if (::access(from.c_str(), F_OK) != 0) {
        // No sidecar: nothing may stay behind at the new place to be taken for one.
        if (::unlink(to.c_str()) != 0 && errno != ENOENT)
            return StatusFromErrno(errno);
        return noErr;
    }
    if (LeafName(to).size() > 255)
        return errFSNameTooLong;
    if (::rename(from.c_str(), to.c_str()) != 0)
        return StatusFromErrno(errno);
    return noErr;
}

OSErr CopySidecar(const std::string& sourceItemPath, const std::string& destItemPath)
{
    const std::string from = SidecarPath(sourceItemPath);
    const std::string to = SidecarPath(destItemPath);
    if (from.empty() || to.empty())
        return noErr;
    std::string bytes;
    const OSErr status = ReadWholeFile(from, bytes);
    if (status == fnfErr) {
        if (::unlink(to.c_str()) != 0 && errno != ENOENT)
            return StatusFromErrno(errno);
        return noErr;
    }
    if (status != noErr)
        return status;
    return WriteFileAtomically(to, bytes);
}

OSErr DeleteSidecar(const std::string& itemPath)
{
    const std::string path = SidecarPath(itemPath);
    if (path.empty())
        return noErr;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return StatusFromErrno(errno);
    return noErr;
}

}  // namespace Files

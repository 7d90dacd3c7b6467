#include "Files/Sidecars.h"

#include "CarbonCore/MacErrors.h"
#include "Files/AtomicWrite.h"
#include "Files/BundleFiles.h"
#include "Files/UnicodeNames.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <cstdio>
#include <limits>
#include <unistd.h>
#include <vector>

namespace Files {

namespace {

// The largest sidecar read or written: far above any real resource fork (whose map cannot
// address more than 16 MB of data), far below what would exhaust memory.
constexpr std::size_t kMaxSidecarBytes = std::size_t(256) << 20;

std::atomic<unsigned> gSidecarChanges{0};

// Every change to a sidecar counts, made or only tried (a failed write may still have
// removed or renamed something).
struct CountChange {
    ~CountChange() { gSidecarChanges.fetch_add(1, std::memory_order_relaxed); }
};

// The summaries read under this thread's SidecarSummaryScopes, while any is alive.
struct KeptSummaries {
    struct Entry {
        std::string itemPath;
        unsigned sidecarChanges = 0;  // the count when the sidecar was read
        SidecarSummary summary;
    };
    int scopes = 0;
    std::vector<Entry> entries;
};
// A load looks at a few items; beyond this many the oldest summary is read again when needed.
constexpr std::size_t kMostKeptSummaries = 16;

KeptSummaries& ThreadKeptSummaries()
{
    thread_local KeptSummaries kept;
    return kept;
}

// An open sidecar, closed when it goes.
// Opens the sidecar at `path`; fnfErr when there is none. Whatever else stands there is not
// a sidecar and is neither read nor, later, overwritten (ioErr, as for a sidecar that cannot
// be parsed): a link is not followed (it could lead to a device or to another user's file),
// and a FIFO or device is opened without blocking and refused. A sidecar above the size
// limit is refused with fsDataTooBigErr.
OSErr OpenSidecarFile(const std::string& path, RegularFile& file)
{
    const OSErr status = OpenRegularFile(path, kMaxSidecarBytes, true, file);
    return status == permErr || status == notAFileErr ? ioErr : status;
}

// `count` bytes at `offset`; ioErr when the file ends before them.
OSErr ReadAt(int fd, UInt64 offset, std::size_t count, std::string& bytes)
{
    bytes.resize(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, bytes.data() + done, count - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return StatusFromErrno(errno);
        if (got == 0)
            return ioErr;
        done += std::size_t(got);
    }
    return noErr;
}

// The bytes of the sidecar at `path` (see OpenSidecarFile for what is refused).
OSErr ReadSidecarFile(const std::string& path, std::string& bytes)
{
    RegularFile file;
    if (const OSErr status = OpenSidecarFile(path, file))
        return status;
    std::string data;
    try {
        data.reserve(std::size_t(file.size));
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return StatusFromErrno(errno);
        }
        if (got == 0)
            break;
        if (data.size() + std::size_t(got) > kMaxSidecarBytes)
            return fsDataTooBigErr;  // it grew while being read
        data.append(buffer, std::size_t(got));
    }
    bytes = std::move(data);
    return noErr;
}

// The summary of the sidecar at `path` (see ReadSidecarSummary).
OSErr ReadSidecarSummaryFromDisk(const std::string& path, SidecarSummary& summary)
{
    RegularFile file;
    const OSErr opened = OpenSidecarFile(path, file);
    if (opened == fnfErr)
        return noErr;
    if (opened != noErr)
        return opened;
    std::string head;
    constexpr std::size_t kHeaderBytes = 26;
    if (file.size < kHeaderBytes || ReadAt(file.fd, 0, kHeaderBytes, head) != noErr)
        return ioErr;
    const std::size_t tableBytes = AppleDouble::TableBytes(head);
    if (tableBytes == 0 || tableBytes > file.size || ReadAt(file.fd, 0, tableBytes, head) != noErr)
        return ioErr;
    std::vector<AppleDoubleEntryRange> ranges;
    if (const OSStatus status = AppleDouble::ReadTable(head, file.size, ranges))
        return OSErr(status);
    for (const AppleDoubleEntryRange& range : ranges) {
        if (range.id == kAppleDoubleResourceForkEntry) {
            summary.hasResourceFork = true;
            summary.resourceForkLength = range.length;
        } else if (range.id == kAppleDoubleFinderInfoEntry) {
            std::string info;
            if (const OSErr status = ReadAt(file.fd, range.offset, kFinderInfoBytes, info))
                return status;
            std::copy_n(reinterpret_cast<const UInt8*>(info.data()), kFinderInfoBytes, summary.finderInfo.begin());
        }
    }
    return noErr;
}

}  // namespace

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
    const OSErr status = ReadSidecarFile(path, bytes);
    if (status == fnfErr) {
        sidecar = AppleDouble{};
        return noErr;
    }
    if (status != noErr)
        return status;
    return OSErr(AppleDouble::Parse(bytes, sidecar));
}

OSErr ReadSidecarSummary(const std::string& itemPath, SidecarSummary& summary)
{
    summary = SidecarSummary{};
    const std::string path = SidecarPath(itemPath);
    if (path.empty())
        return noErr;
    KeptSummaries& kept = ThreadKeptSummaries();
    // Sampled before the sidecar is read: a change made meanwhile makes the kept summary stale.
    const unsigned changes = SidecarChangeCount();
    if (kept.scopes > 0) {
        std::erase_if(kept.entries, [changes](const KeptSummaries::Entry& entry) {
            return entry.sidecarChanges != changes;
        });
        for (const KeptSummaries::Entry& entry : kept.entries) {
            if (entry.itemPath == itemPath) {
                summary = entry.summary;
                return noErr;
            }
        }
    }
    const OSErr status = ReadSidecarSummaryFromDisk(path, summary);
    // Only what was read whole is kept: a refused sidecar is refused again, from the disk.
    if (status == noErr && kept.scopes > 0) {
        if (kept.entries.size() >= kMostKeptSummaries)
            kept.entries.erase(kept.entries.begin());
        kept.entries.push_back(KeptSummaries::Entry{itemPath, changes, summary});
    }
    return status;
}

SidecarSummaryScope::SidecarSummaryScope()
{
    ++ThreadKeptSummaries().scopes;
}

SidecarSummaryScope::~SidecarSummaryScope()
{
    KeptSummaries& kept = ThreadKeptSummaries();
    if (--kept.scopes == 0)
        kept.entries.clear();
}

namespace {

// Writes the item's sidecar, laid out by `layOut` as AppleDouble::Pieces lays it out, or
// removes it when it would say nothing.
template <typename LayOut>
OSErr WriteSidecarBytes(const std::string& itemPath, bool saysNothing, LayOut layOut)
{
    const CountChange counted;
    const std::string path = SidecarPath(itemPath);
    if (path.empty())
        return wPrErr;   // the volume root keeps no Finder information or forks
    if (LeafName(path).size() > 255)
        return errFSNameTooLong;
    if (saysNothing) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return StatusFromErrno(errno);
        return noErr;
    }
    std::string head;
    const std::vector<std::string_view> pieces = layOut(head);
    std::size_t size = 0;
    for (const std::string_view piece : pieces)
        size += piece.size();
    if (size > kMaxSidecarBytes)
        return fsDataTooBigErr;
    return WriteFileAtomically(path, pieces);
}

}  // namespace

OSErr WriteSidecar(const std::string& itemPath, const AppleDouble& sidecar)
{
    return WriteSidecarBytes(itemPath, sidecar.IsEmpty(),
                             [&sidecar](std::string& head) { return sidecar.Pieces(head); });
}

OSErr ReadFinderInfoBytes(const std::string& itemPath, std::array<UInt8, kFinderInfoBytes>& info)
{
    SidecarSummary summary;
    if (const OSErr status = ReadSidecarSummary(itemPath, summary))
        return status;
    info = summary.finderInfo;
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
    // The sidecar's bytes become the fork's: the fork is moved to their front where it lies,
    // rather than copied out with every other entry and then copied again.
    std::string data;
    if (const std::string path = SidecarPath(itemPath); !path.empty()) {
        const OSErr status = ReadSidecarFile(path, data);
        if (status != noErr && status != fnfErr)
            return status;
        std::vector<AppleDoubleEntryRange> ranges;
        if (status == noErr) {
            // The checks a whole sidecar's reading makes.
            if (const OSStatus parsed = AppleDouble::ReadTable(data, data.size(), ranges))
                return OSErr(parsed);
        }
        const auto fork = std::find_if(ranges.begin(), ranges.end(), [](const AppleDoubleEntryRange& range) {
            return range.id == kAppleDoubleResourceForkEntry;
        });
        if (fork == ranges.end()) {
            data.clear();
        } else {
            data.erase(0, std::size_t(fork->offset));
            data.resize(std::size_t(fork->length));
        }
    }
    bytes = std::move(data);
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
    // The fork is written from `bytes` as they are, not copied into the entry and then into
    // the file's bytes; the entry, left empty, holds its place.
    sidecar.SetResourceFork({});
    return WriteSidecarBytes(itemPath, bytes.empty() && sidecar.IsEmpty(),
                             [&](std::string& head) { return sidecar.Pieces(head, bytes); });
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
    SidecarSummary summary;
    if (const OSErr status = ReadSidecarSummary(itemPath, summary))
        return status;
    length = summary.resourceForkLength;
    if (exists)
        *exists = summary.hasResourceFork;
    return noErr;
}

OSErr MoveSidecar(const std::string& oldItemPath, const std::string& newItemPath)
{
    const CountChange counted;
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
    const CountChange counted;
    const std::string from = SidecarPath(sourceItemPath);
    const std::string to = SidecarPath(destItemPath);
    if (from.empty() || to.empty())
        return noErr;
    std::string bytes;
    const OSErr status = ReadSidecarFile(from, bytes);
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
    const CountChange counted;
    const std::string path = SidecarPath(itemPath);
    if (path.empty())
        return noErr;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return StatusFromErrno(errno);
    return noErr;
}

unsigned SidecarChangeCount()
{
    return gSidecarChanges.load(std::memory_order_relaxed);
}

}  // namespace Files

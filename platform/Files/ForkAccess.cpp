// Open forks: the data fork through a file descriptor, the resource fork as bytes in memory
// shared by every path open on it and written back to the sidecar when flushed or closed.

#include "Files/AtomicWrite.h"
#include "Files/CatalogInternals.h"
#include "Files/OpenForks.h"
#include "Files/Sidecars.h"
#include "Files/UnicodeNames.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace Files {

namespace {

constexpr char16_t kResourceForkName[] = u"RESOURCE_FORK";
// Counts the 13 letters without the terminating zero, as names are passed with a length.
constexpr UniCharCount kResourceForkNameLength = 13;

// One object per open resource fork, shared by its paths. While dirty is set, the bytes differ
// from the sidecar; a flush through any of the paths clears it for all.
struct ResourceForkBytes {
    std::string bytes;
    bool dirty = false;
};

// One access path. Mark and write permission belong to the path alone, while resource bytes are
// shared. A data fork has an fd and a null resource; a resource fork has a resource and an fd of
// -1.
struct OpenFork {
    FSRef ref{};
    ItemIdentity identity;
    ForkKind kind = ForkKind::Data;
    bool canWrite = false;
    bool exclusiveWrite = false;
    SInt64 mark = 0;
    int fd = -1;
    // A data fork written or resized since it was last made durable: only then does a flush
    // (and so every close) have to wait for the disk.
    bool dataUnsynced = false;
    std::shared_ptr<ResourceForkBytes> resource;
};

using ForkKey = std::tuple<UInt64, UInt64, UInt32, UInt32, int>;

// Inode numbers can be reused after a file is deleted; the birth time tells the new file from the
// old one.
ForkKey KeyOf(const ItemIdentity& item, ForkKind kind)
{
    return {item.device, item.inode, item.birthSeconds, item.birthNanoseconds, int(kind)};
}

// The one lock guards both maps, the last number and the contents of the shared resource bytes.
// Find and FreeRefNum expect the caller to hold it. The resource map has only weak pointers: the
// open paths own the bytes.
struct ForkTable {
    std::mutex lock;
    std::map<FSIORefNum, OpenFork> forks;
    std::map<ForkKey, std::weak_ptr<ResourceForkBytes>> resourceForks;
    FSIORefNum lastRefNum = 0;

    OpenFork* Find(FSIORefNum refNum)
    {
        const auto found = forks.find(refNum);
        return found == forks.end() ? nullptr : &found->second;
    }

    // Numbers rise to 32767 and then start again at 1, so a number just closed is not handed out
    // at once. The loop tries each number once; 0 means that all are in use.
    FSIORefNum FreeRefNum()
    {
        for (int tries = 0; tries < 32767; ++tries) {
            lastRefNum = lastRefNum >= 32767 ? 1 : FSIORefNum(lastRefNum + 1);
            if (!forks.count(lastRefNum))
                return lastRefNum;
        }
        return 0;
    }
};

ForkTable& Table()
{
    static ForkTable table;
    return table;
}

// For a resource fork this includes changes not yet flushed. For a data fork the file is asked
// each time, so growth through another descriptor is seen; a failed fstat counts as size 0.
SInt64 ForkSize(const OpenFork& fork)
{
    if (fork.kind == ForkKind::Resource)
        return SInt64(fork.resource->bytes.size());
    struct stat st {};
    return ::fstat(fork.fd, &st) == 0 ? SInt64(st.st_size) : 0;
}

// The absolute position a mode and offset name; posErr before the start of the fork.
OSErr PositionFor(const OpenFork& fork, UInt16 positionMode, SInt64 offset, SInt64& position)
{
    // Only the low two bits choose the base; higher bits are ignored. With the mark at 10,
    // fsFromMark and -4 give 6, while -11 gives posErr. fsAtMark ignores the offset. A position
    // past the end passes, and each caller decides what it means.
    switch (positionMode & 0x3) {
    case fsAtMark: position = fork.mark; break;
    case fsFromStart: position = offset; break;
    case fsFromLEOF: position = ForkSize(fork) + offset; break;
    case fsFromMark: position = fork.mark + offset; break;
    }
    return position < 0 ? posErr : noErr;
}

// The caller holds the table lock. A failed flush leaves the unsynced or dirty flag set, so a
// later one tries again.
OSErr FlushLocked(OpenFork& fork)
{
    if (fork.kind == ForkKind::Data) {
        if (!fork.canWrite || !fork.dataUnsynced)
            return noErr;
        // dataUnsynced stays true on this way out, so a flush after the deferral still syncs. If
        // the ref cannot be resolved, the ordinary fdatasync runs instead.
        if (std::string path; DeferringSyncs() && ResolveRef(&fork.ref, path) == noErr && SyncDeferredFor(path)) {
            StartWriteback(fork.fd);
            return noErr;  // the writer syncs the finished item (AtomicWrite.h)
        }
        if (::fdatasync(fork.fd) != 0)
            return StatusFromErrno(errno);
        fork.dataUnsynced = false;
        return noErr;
    }
    // The flag is shared, so even a read-only path writes back what another path changed.
    if (!fork.resource->dirty)
        return noErr;
    // The path is not kept in OpenFork; it is resolved from the ref anew for each write.
    std::string path;
    if (const OSErr status = ResolveRef(&fork.ref, path))
        return status;
    if (const OSErr status = WriteResourceForkBytes(path, fork.resource->bytes))
        return status;
    fork.resource->dirty = false;
    return noErr;
}

}  // namespace

// A zero length means the data fork, even with a null name. The length is compared before the
// bytes, so memcmp stays within both names; the match is case-sensitive.
OSErr ForkKindFromName(UniCharCount length, const UniChar* name, ForkKind& fork)
{
    if (length == 0) {
        fork = ForkKind::Data;
        return noErr;
    }
    if (name && length == kResourceForkNameLength
        && std::memcmp(name, kResourceForkName, length * sizeof(UniChar)) == 0) {
        fork = ForkKind::Resource;
        return noErr;
    }
    return errFSForkNotFound;
}

// Hands out a copy, including changes not yet flushed. False means that no path has the fork open,
// so the memory holds nothing newer than the sidecar.
bool OpenResourceForkBytes(const ItemIdentity& item, std::string& bytes)
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    const auto found = table.resourceForks.find(KeyOf(item, ForkKind::Resource));
    if (found == table.resourceForks.end())
        return false;
    // An entry may hold an expired or empty pointer, for instance after a failed load in
    // FSOpenFork, so finding the key is not enough.
    const auto shared = found->second.lock();
    if (!shared)
        return false;
    bytes = shared->bytes;
    return true;
}

void ReplaceOpenResourceFork(const ItemIdentity& item, std::string_view bytes)
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    const auto found = table.resourceForks.find(KeyOf(item, ForkKind::Resource));
    if (found == table.resourceForks.end())
        return;
    if (const auto shared = found->second.lock()) {
        // The bytes are replaced inside the shared object, so every open path sees them. Pending
        // changes are dropped, and clearing dirty keeps a later flush from writing. Marks stay as
        // they are and may now lie past the end.
        shared->bytes.assign(bytes);
        shared->dirty = false;
    }
}

bool IsForkOpenForWriting(const ItemIdentity& item, ForkKind kind)
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    for (const auto& [refNum, fork] : table.forks)
        if (fork.canWrite && fork.kind == kind && fork.identity == item)
            return true;
    return false;
}

// Combines the flags of all paths on the item, read-only ones included; 0 means none is open. It
// takes the table lock, which is not recursive, so it must not be called with that lock held.
UInt16 OpenForkFlags(const ItemIdentity& item)
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    UInt16 flags = 0;
    for (const auto& [refNum, fork] : table.forks) {
        if (fork.identity == item)
            flags |= kFSNodeForkOpenMask | (fork.kind == ForkKind::Data ? kFSNodeDataOpenMask : kFSNodeResOpenMask);
    }
    return flags;
}

}  // namespace Files

using namespace Files;

OSErr FSGetDataForkName(HFSUniStr255* dataForkName)
{
    if (dataForkName == nullptr)
        return paramErr;
    // The empty name is what ForkKindFromName reads as the data fork.
    dataForkName->length = 0;
    return noErr;
}

OSErr FSGetResourceForkName(HFSUniStr255* resourceForkName)
{
    if (resourceForkName == nullptr)
        return paramErr;
    resourceForkName->length = UInt16(kResourceForkNameLength);
    // No terminating zero is copied; the length alone marks the end.
    std::memcpy(resourceForkName->unicode, kResourceForkName, kResourceForkNameLength * sizeof(UniChar));
    return noErr;
}

OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName,
                 SInt8 permissions, FSIORefNum* forkRefNum)
{
    if (forkRefNum == nullptr || permissions < fsCurPerm || permissions > fsRdWrShPerm)
        return paramErr;
    ForkKind kind;
    if (const OSErr status = ForkKindFromName(forkNameLength, forkName, kind))
        return status;
    std::string path;
    ItemStat stat;
    if (const OSErr status = ResolveRef(ref, path, &stat))
        return status;
    if (stat.IsFolder())
        return notAFileErr;

    const bool locked = IsLocked(stat);
    bool wantWrite = permissions != fsRdPerm;
    if (wantWrite && locked) {
        // fsCurPerm asks for whatever is allowed, so a locked item opens read-only; an explicit
        // wish to write fails.
        if (permissions != fsCurPerm)
            return permErr;
        wantWrite = false;
    }
    // Every writer is exclusive unless it asked for fsRdWrShPerm.
    const bool exclusive = wantWrite && permissions != fsRdWrShPerm;

    OpenFork fork;
    fork.ref = *ref;
    fork.identity = stat.identity;
    fork.kind = kind;
    fork.canWrite = wantWrite;
    fork.exclusiveWrite = exclusive;

    auto& table = Table();
    // The lock is held from the conflict check until the fork is in the table; otherwise two
    // threads could both pass the check and both become exclusive writers.
    std::lock_guard guard(table.lock);
    for (const auto& [refNum, other] : table.forks) {
        // Only a would-be writer can conflict; readers always pass. Two shared writers may
        // coexist, but an exclusive one is refused beside any writer, and any writer beside an
        // exclusive one.
        if (other.identity == stat.identity && other.kind == kind && wantWrite
            && (other.exclusiveWrite || (exclusive && other.canWrite)))
            return opWrErr;
    }
    if (kind == ForkKind::Data) {
        fork.fd = ::open(path.c_str(), (wantWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        // The item was not marked locked, yet the system refuses writing. fsCurPerm falls back to
        // reading, and clearing both flags keeps this path from blocking later writers.
        if (fork.fd < 0 && permissions == fsCurPerm && (errno == EACCES || errno == EROFS)) {
            fork.canWrite = fork.exclusiveWrite = false;
            fork.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (fork.fd < 0)
            return errno == EACCES ? OSErr(permErr) : StatusFromErrno(errno);
    } else {
        // The lookup inserts an empty pointer for a new key, so a new fork and one whose bytes are
        // gone both lead to a load.
        auto& shared = table.resourceForks[KeyOf(stat.identity, kind)];
        fork.resource = shared.lock();
        if (!fork.resource) {
            auto loaded = std::make_shared<ResourceForkBytes>();
            if (const OSErr status = ReadResourceForkBytes(path, loaded->bytes))
                return status;
            // Published only after the load succeeded, so no other path can pick up incomplete
            // bytes.
            shared = loaded;
            fork.resource = loaded;
        }
    }
    const FSIORefNum refNum = table.FreeRefNum();
    if (refNum == 0) {
        // OpenFork does not close its descriptor itself, so it must be closed here; the shared
        // pointer releases the resource bytes.
        if (fork.fd >= 0)
            ::close(fork.fd);
        return tmfoErr;
    }
    table.forks.emplace(refNum, std::move(fork));
    *forkRefNum = refNum;
    return noErr;
}

OSErr FSCreateFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName)
{
    ForkKind kind;
    if (const OSErr status = ForkKindFromName(forkNameLength, forkName, kind))
        return status;
    std::string path;
    ItemStat stat;
    if (const OSErr status = ResolveRef(ref, path, &stat))
        return status;
    if (stat.IsFolder())
        return notAFileErr;
    // Every file has a data fork, even an empty one.
    if (kind == ForkKind::Data)
        return errFSForkExists;
    // An empty resource fork is no different from none, so there is nothing to write.
    UInt64 length = 0;
    if (const OSErr status = ResourceForkLength(path, length))
        return status;
    return length > 0 ? OSErr(errFSForkExists) : noErr;
}

OSErr FSDeleteFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName)
{
    ForkKind kind;
    if (const OSErr status = ForkKindFromName(forkNameLength, forkName, kind))
        return status;
    std::string path;
    ItemStat stat;
    if (const OSErr status = ResolveRef(ref, path, &stat))
        return status;
    if (stat.IsFolder())
        return notAFileErr;
    if (IsLocked(stat))
        return fLckdErr;
    // Open resource bytes could be written back by a later flush and bring the deleted fork back,
    // so an open fork is refused.
    if (OpenForkFlags(stat.identity) & (kind == ForkKind::Data ? kFSNodeDataOpenMask : kFSNodeResOpenMask))
        return fBsyErr;
    if (kind == ForkKind::Resource)
        return RemoveResourceFork(path);
    // A data fork cannot go without its file, so it is cut to zero length and the file stays.
    return ::truncate(path.c_str(), 0) == 0 ? noErr : StatusFromErrno(errno);
}

OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                 ByteCount requestCount, void* buffer, ByteCount* actualCount)
{
    // Cleared first, so that every early error return leaves a defined count.
    if (actualCount)
        *actualCount = 0;
    auto& table = Table();
    std::lock_guard guard(table.lock);
    OpenFork* fork = table.Find(forkRefNum);
    if (!fork)
        return rfNumErr;
    if (buffer == nullptr && requestCount > 0)
        return paramErr;
    SInt64 start = 0;
    if (const OSErr status = PositionFor(*fork, positionMode, positionOffset, start))
        return status;
    ByteCount done = 0;
    if (fork->kind == ForkKind::Resource) {
        const std::string& bytes = fork->resource->bytes;
        // Starting at or past the end copies nothing. With 100 bytes, start 90 and a request of
        // 20, done becomes 10 and the result is eofErr.
        if (UInt64(start) < bytes.size()) {
            done = std::min<ByteCount>(requestCount, bytes.size() - std::size_t(start));
            std::memcpy(buffer, bytes.data() + start, done);
        }
    } else {
        // pread may return less than asked, so it repeats until the request is met or 0 marks the
        // end of the file. Passing the position explicitly leaves the descriptor's own offset out
        // of play.
        while (done < requestCount) {
            const ssize_t got = ::pread(fork->fd, static_cast<char*>(buffer) + done, requestCount - done,
                                        off_t(start + SInt64(done)));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return StatusFromErrno(errno);
            }
            if (got == 0)
                break;
            done += ByteCount(got);
        }
    }
    // The mark moves past what was read even when the result is eofErr; after a pread error it
    // stays where it was.
    fork->mark = start + SInt64(done);
    if (actualCount)
        *actualCount = done;
    return done < requestCount ? eofErr : noErr;
}

OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                  ByteCount requestCount, const void* buffer, ByteCount* actualCount)
{
    if (actualCount)
        *actualCount = 0;
    auto& table = Table();
    std::lock_guard guard(table.lock);
    OpenFork* fork = table.Find(forkRefNum);
    if (!fork)
        return rfNumErr;
    if (!fork->canWrite)
        return wrPermErr;
    if (buffer == nullptr && requestCount > 0)
        return paramErr;
    SInt64 start = 0;
    if (const OSErr status = PositionFor(*fork, positionMode, positionOffset, start))
        return status;
    ByteCount done = 0;
    if (fork->kind == ForkKind::Resource) {
        std::string& bytes = fork->resource->bytes;
        // A resource fork may grow to 2^31 bytes at most; the check comes before the resize, so a
        // refused write changes nothing.
        if (UInt64(start) + requestCount > (UInt64(1) << 31))
            return dskFulErr;
        // A write past the end fills the gap with zeros: size 10, start 15 and 5 bytes give size
        // 20, with bytes 10 to 14 zero.
        if (bytes.size() < std::size_t(start) + requestCount)
            bytes.resize(std::size_t(start) + requestCount, '\0');
        std::memcpy(bytes.data() + start, buffer, requestCount);
        fork->resource->dirty = true;
        done = requestCount;
    } else {
        // Set before the loop, so that a write failing halfway still leaves its finished part to
        // be synced.
        if (requestCount > 0)
            fork->dataUnsynced = true;
        while (done < requestCount) {
            const ssize_t put = ::pwrite(fork->fd, static_cast<const char*>(buffer) + done, requestCount - done,
                                         off_t(start + SInt64(done)));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                // What was written before the error stays in the file, so mark and count report it
                // along with the error.
                fork->mark = start + SInt64(done);
                if (actualCount)
                    *actualCount = done;
                return StatusFromErrno(errno);
            }
            done += ByteCount(put);
        }
    }
    fork->mark = start + SInt64(done);
    if (actualCount)
        *actualCount = done;
    return noErr;
}

OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64* position)
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    OpenFork* fork = table.Find(forkRefNum);
    if (!fork)
        return rfNumErr;
    if (position == nullptr)
        return paramErr;
    *position = fork->mark;
    return noErr;
}

OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset)
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    OpenFork* fork = table.Find(forkRefNum);
    if (!fork)
        return rfNumErr;
    SInt64 position = 0;
    if (const OSErr status = PositionFor(*fork, positionMode, positionOffset, position))
        return status;
    const SInt64 size = ForkSize(*fork);
    // A position past the end pins the mark to the end: size 100 and position 120 give mark 100
    // and eofErr. Exactly 100 is allowed.
    if (position > size) {
        fork->mark = size;
        return eofErr;
    }
    fork->mark = position;
    return noErr;
}

OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64* forkSize)
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    OpenFork* fork = table.Find(forkRefNum);
    if (!fork)
        return rfNumErr;
    if (forkSize == nullptr)
        return paramErr;
    *forkSize = ForkSize(*fork);
    return noErr;
}

OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset)
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    OpenFork* fork = table.Find(forkRefNum);
    if (!fork)
        return rfNumErr;
    if (!fork->canWrite)
        return wrPermErr;
    // The new size is named like a position: fsFromLEOF with -10 cuts a fork of 100 bytes to 90.
    SInt64 size = 0;
    if (const OSErr status = PositionFor(*fork, positionMode, positionOffset, size))
        return status;
    if (fork->kind == ForkKind::Resource) {
        if (size > (SInt64(1) << 31))
            return dskFulErr;
        // Growth is filled with zeros, as ftruncate does for a data fork.
        fork->resource->bytes.resize(std::size_t(size), '\0');
        fork->resource->dirty = true;
    } else {
        fork->dataUnsynced = true;
        if (::ftruncate(fork->fd, off_t(size)) != 0)
            return StatusFromErrno(errno);
    }
    // Only this path's mark is pulled back to the new end; other paths on the fork keep theirs.
    fork->mark = std::min(fork->mark, size);
    return noErr;
}

OSErr FSFlushFork(FSIORefNum forkRefNum)
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    OpenFork* fork = table.Find(forkRefNum);
    if (!fork)
        return rfNumErr;
    return FlushLocked(*fork);
}

OSErr FSCloseFork(FSIORefNum forkRefNum)
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    OpenFork* fork = table.Find(forkRefNum);
    if (!fork)
        return rfNumErr;
    // The close goes through even when the flush fails: the number becomes invalid, and the caller
    // learns of the failure only from the returned status.
    const OSErr status = FlushLocked(*fork);
    if (fork->fd >= 0)
        ::close(fork->fd);
    // A count of 1 means that this path is the last owner, so the map entry goes with it; with
    // other paths open, the bytes and their dirty flag live on.
    if (fork->resource && fork->resource.use_count() == 1)
        table.resourceForks.erase(KeyOf(fork->identity, fork->kind));
    table.forks.erase(forkRefNum);
    return status;
}

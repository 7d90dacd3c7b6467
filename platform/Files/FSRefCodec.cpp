#include "Files/FSRefCodec.h"
#include "Files/UnicodeNames.h"

#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace Files {

namespace {

constexpr UInt8 kSignature[4] = {'T', 'L', 'f', 'r'};
constexpr UInt8 kVersion = 1;
constexpr UInt8 kFlagPathInBytes = 0x01;
constexpr std::size_t kHintOffset = 32;
constexpr std::size_t kHintCapacity = kFSRefSize - kHintOffset;

// Forward chains from replaced items are short; the bound keeps a bad table from looping.
constexpr int kMaxForwardSteps = 16;

struct IdentityHash {
    std::size_t operator()(const ItemIdentity& id) const
    {
        return std::hash<UInt64>()(id.inode * 1000003u ^ id.device) ^ id.birthNanoseconds;
    }
};

struct RefTables {
    std::mutex lock;
    std::unordered_map<ItemIdentity, std::string, IdentityHash> lastKnownPath;
    std::unordered_map<ItemIdentity, ItemIdentity, IdentityHash> replacedBy;
    // The items last seen at each path of lastKnownPath. When an unrelated item turns up at a
    // path, the items seen there before can never be found through it again and are
    // forgotten: a file deleted and made again under the same name, over and over, must not
    // grow the tables for as long as the process runs.
    std::unordered_map<std::string, std::vector<ItemIdentity>> seenAt;
};

RefTables& Tables()
{
    static RefTables tables;
    return tables;
}

// Whether `found` is `wanted` or took its place through our own replacements; the caller
// holds the tables' lock.
bool SameItemLocked(const RefTables& tables, const ItemIdentity& wanted, const ItemIdentity& found)
{
    if (wanted == found)
        return true;
    ItemIdentity step = wanted;
    for (int i = 0; i < kMaxForwardSteps; ++i) {
        const auto next = tables.replacedBy.find(step);
        if (next == tables.replacedBy.end())
            return false;
        step = next->second;
        if (step == found)
            return true;
    }
    return false;
}

// Takes `identity` out of the list of items seen at `path`; the caller holds the lock.
void UnlistLocked(RefTables& tables, const ItemIdentity& identity, const std::string& path)
{
    const auto listed = tables.seenAt.find(path);
    if (listed == tables.seenAt.end())
        return;
    std::erase(listed->second, identity);
    if (listed->second.empty())
        tables.seenAt.erase(listed);
}

void Remember(const ItemIdentity& identity, const std::string& path)
{
    auto& tables = Tables();
    std::lock_guard guard(tables.lock);
    const auto known = tables.lastKnownPath.find(identity);
    if (known != tables.lastKnownPath.end()) {
        if (known->second == path)
            return;
        UnlistLocked(tables, identity, known->second);
        known->second = path;
    } else {
        tables.lastKnownPath.emplace(identity, path);
    }
    std::vector<ItemIdentity>& here = tables.seenAt[path];
    // Items this one replaced stay: references to them name this one. Any other item once
    // seen here is gone from here, and its last known path leads nowhere.
    std::erase_if(here, [&](const ItemIdentity& earlier) {
        if (SameItemLocked(tables, earlier, identity))
            return false;
        tables.lastKnownPath.erase(earlier);
        return true;
    });
    here.push_back(identity);
}

bool SameItem(const ItemIdentity& wanted, const ItemIdentity& found)
{
    auto& tables = Tables();
    std::lock_guard guard(tables.lock);
    return SameItemLocked(tables, wanted, found);
}

struct DecodedRef {
    ItemIdentity identity;
    std::string pathInBytes;
};

OSErr Decode(const FSRef& ref, DecodedRef& decoded)
{
    if (IsNullRef(ref))
        return nsvErr;
    const UInt8* bytes = ref.hidden;
    if (std::memcmp(bytes, kSignature, 4) != 0 || bytes[4] != kVersion)
        return errFSBadFSRef;
    UInt16 hintLength = 0;
    std::memcpy(&hintLength, bytes + 6, 2);
    if (hintLength > kHintCapacity)
        return errFSBadFSRef;
    std::memcpy(&decoded.identity.device, bytes + 8, 8);
    std::memcpy(&decoded.identity.inode, bytes + 16, 8);
    std::memcpy(&decoded.identity.birthSeconds, bytes + 24, 4);
    std::memcpy(&decoded.identity.birthNanoseconds, bytes + 28, 4);
    if (bytes[5] & kFlagPathInBytes)
        decoded.pathInBytes.assign(reinterpret_cast<const char*>(bytes + kHintOffset), hintLength);
    return noErr;
}

}  // namespace

bool ItemStat::IsFolder() const
{
    return S_ISDIR(mode);
}

bool ItemStat::IsSymbolicLink() const
{
    return S_ISLNK(mode);
}

int StatPath(const std::string& path, bool followLink, ItemStat& stat)
{
    struct statx sx {};
    const int flags = followLink ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return errno;
    stat = ItemStat{};
    stat.identity.device = (UInt64(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    stat.identity.inode = sx.stx_ino;
    stat.hasBirthTime = (sx.stx_mask & STATX_BTIME) != 0;
    if (stat.hasBirthTime) {
        stat.identity.birthSeconds = UInt32(sx.stx_btime.tv_sec);
        stat.identity.birthNanoseconds = sx.stx_btime.tv_nsec;
        stat.birthSeconds = sx.stx_btime.tv_sec;
        stat.birthNanoseconds = sx.stx_btime.tv_nsec;
    } else {
        stat.birthSeconds = sx.stx_mtime.tv_sec;
        stat.birthNanoseconds = sx.stx_mtime.tv_nsec;
    }
    stat.mode = sx.stx_mode;
    stat.userID = sx.stx_uid;
    stat.groupID = sx.stx_gid;
    stat.size = sx.stx_size;
    stat.blocks = sx.stx_blocks;
    stat.accessSeconds = sx.stx_atime.tv_sec;
    stat.accessNanoseconds = sx.stx_atime.tv_nsec;
    stat.modifySeconds = sx.stx_mtime.tv_sec;
    stat.modifyNanoseconds = sx.stx_mtime.tv_nsec;
    stat.changeSeconds = sx.stx_ctime.tv_sec;
    stat.changeNanoseconds = sx.stx_ctime.tv_nsec;
    return 0;
}

bool IsNullRef(const FSRef& ref)
{
    for (UInt8 b : ref.hidden)
        if (b != 0)
            return false;
    return true;
}

OSErr MakeRefForPath(const std::string& path, FSRef& ref, ItemStat* statOut)
{
    ItemStat stat;
    if (path.empty() || path[0] != '/')
        return paramErr;
    if (const int error = StatPath(path, false, stat))
        return StatusFromErrno(error);
    FSRef made{};
    UInt8* bytes = made.hidden;
    std::memcpy(bytes, kSignature, 4);
    bytes[4] = kVersion;
    std::memcpy(bytes + 8, &stat.identity.device, 8);
    std::memcpy(bytes + 16, &stat.identity.inode, 8);
    std::memcpy(bytes + 24, &stat.identity.birthSeconds, 4);
    std::memcpy(bytes + 28, &stat.identity.birthNanoseconds, 4);
    if (path.size() <= kHintCapacity) {
        bytes[5] = kFlagPathInBytes;
        const UInt16 length = UInt16(path.size());
        std::memcpy(bytes + 6, &length, 2);
        std::memcpy(bytes + kHintOffset, path.data(), path.size());
    }
    Remember(stat.identity, path);
    ref = made;
    if (statOut)
        *statOut = stat;
    return noErr;
}

OSErr ResolveRef(const FSRef* ref, std::string& path, ItemStat* statOut)
{
    if (ref == nullptr)
        return paramErr;
    DecodedRef decoded;
    if (const OSErr status = Decode(*ref, decoded))
        return status;

    std::string candidates[2];
    {
        auto& tables = Tables();
        std::lock_guard guard(tables.lock);
        const auto known = tables.lastKnownPath.find(decoded.identity);
        if (known != tables.lastKnownPath.end())
            candidates[0] = known->second;
    }
    candidates[1] = decoded.pathInBytes;

    for (const std::string& candidate : candidates) {
        if (candidate.empty())
            continue;
        ItemStat stat;
        if (StatPath(candidate, false, stat) != 0)
            continue;
        if (!SameItem(decoded.identity, stat.identity))
            continue;
        path = candidate;
        if (statOut)
            *statOut = stat;
        return noErr;
    }
    return fnfErr;
}

bool LookUpKnownPath(const ItemIdentity& item, std::string& path)
{
    auto& tables = Tables();
    std::lock_guard guard(tables.lock);
    const auto known = tables.lastKnownPath.find(item);
    if (known == tables.lastKnownPath.end())
        return false;
    path = known->second;
    return true;
}

bool LastKnownPathOfRef(const FSRef& ref, std::string& path)
{
    DecodedRef decoded;
    if (Decode(ref, decoded) != noErr)
        return false;
    if (LookUpKnownPath(decoded.identity, path))
        return true;
    if (decoded.pathInBytes.empty())
        return false;
    path = decoded.pathInBytes;
    return true;
}

void NoteItemMoved(const std::string& oldPath, const std::string& newPath)
{
    auto& tables = Tables();
    std::lock_guard guard(tables.lock);
    const std::string oldPrefix = oldPath == "/" ? "/" : oldPath + "/";
    for (auto& [identity, path] : tables.lastKnownPath) {
        std::string moved;
        if (path == oldPath)
            moved = newPath;
        else if (path.compare(0, oldPrefix.size(), oldPrefix) == 0)
            moved = JoinPath(newPath, std::string_view(path).substr(oldPrefix.size()));
        else
            continue;
        UnlistLocked(tables, identity, path);
        path = std::move(moved);
        tables.seenAt[path].push_back(identity);
    }
}

std::size_t KnownItemCount()
{
    auto& tables = Tables();
    std::lock_guard guard(tables.lock);
    return tables.lastKnownPath.size();
}

void NoteItemReplaced(const ItemIdentity& oldItem, const ItemIdentity& newItem)
{
    if (oldItem == newItem)
        return;
    auto& tables = Tables();
    std::lock_guard guard(tables.lock);
    // Never let a chain come back to where it started.
    ItemIdentity step = newItem;
    for (int i = 0; i < kMaxForwardSteps; ++i) {
        const auto next = tables.replacedBy.find(step);
        if (next == tables.replacedBy.end())
            break;
        if (next->second == oldItem)
            return;
        step = next->second;
    }
    tables.replacedBy[oldItem] = newItem;
}

}  // namespace Files

// References and catalog information: making references from paths and names, comparing
// them, and reading and writing an item's catalog information.

#include "Files/CatalogInternals.h"
#include "Files/HFSPaths.h"
#include "Files/Sidecars.h"
#include "Files/UnicodeNames.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/TextEncodings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>
#include <unistd.h>

namespace Files {

namespace {

// Parent folder IDs of the specifications handed out, so that FSpMakeFSRef finds them.
struct SpecFolders {
    // Held around each access to the map in MakeFSSpec and FSpMakeFSRef, so that threads making
    // and using specifications at once don't disturb it.
    std::mutex lock;
    std::unordered_map<UInt32, std::string> pathOfFolderID;
};

// The table is built on the first call and shared by the whole process; the language makes that
// first construction safe between threads, but the map itself still needs the lock.
SpecFolders& SpecFolderTable()
{
    static SpecFolders table;
    return table;
}

// Counts the entries for the valence. A folder that cannot be opened counts as empty rather than
// as an error, so FillCatalogInfo still succeeds for it.
UInt32 CountVisibleChildren(const std::string& path)
{
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return 0;
    UInt32 count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // Sidecars are part of the item they lie beside, so a folder holding "a" and the sidecar
        // "._a" counts one child.
        if (name != "." && name != ".." && !IsSidecarName(name))
            ++count;
    }
    ::closedir(dir);
    return count;
}

// Symbolic links carry the Finder's type and creator for links when nothing else is set.
constexpr OSType kSymbolicLinkFileType = FOUR_CHAR_CODE("slnk");
constexpr OSType kSymbolicLinkCreator = FOUR_CHAR_CODE("rhap");

// Normalises an absolute path lexically: no ".", no empty components, no trailing slash.
std::string NormalisePath(std::string_view path)
{
    // Built as "/part/part" with no trailing slash. For "/a/./b//c/.." it grows through "/a",
    // "/a/b" and "/a/b/c", and the ".." takes it back to "/a/b".
    std::string out;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/')
            ++i;
        std::size_t end = path.find('/', i);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(i, end - i);
        if (part == "..") {
            out = ParentPath(out.empty() ? "/" : out);
            // The root is kept as an empty string while building, or the next part would give
            // "//part". It also means that ".." at the root stays at the root.
            if (out == "/")
                out.clear();
        } else if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        i = end;
    }
    // Nothing left, as for "/", "//" or "/a/..", means the root.
    return out.empty() ? "/" : out;
}

// Shared by FSPathMakeRef and FSPathMakeRefWithOptions; `followLeaf` decides whether a link in the
// last component is replaced by what it points to. `isDirectory` may be null, and it is set only
// on success.
OSErr MakeRefFromPosixPath(const UInt8* path, FSRef* ref, Boolean* isDirectory, bool followLeaf)
{
    if (path == nullptr || ref == nullptr)
        return paramErr;
    std::string given(reinterpret_cast<const char*>(path));
    if (given.empty())
        return fnfErr;
    if (given[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return StatusFromErrno(errno);
        // A relative path is taken from the current folder at the time of the call; the reference
        // made from it doesn't depend on later changes of that folder.
        given = JoinPath(cwd, given);
    }
    std::string resolved;
    const std::string normal = NormalisePath(given);
    const std::string leaf = LeafName(normal);
    // With no last component to preserve, as for the root, there is no link to leave alone and the
    // whole path can be resolved. Resolving also proves that the item exists, since realpath fails
    // otherwise.
    if (followLeaf || leaf.empty()) {
        char buffer[PATH_MAX];
        if (!::realpath(given.c_str(), buffer))
            return StatusFromErrno(errno);
        resolved = buffer;
    } else {
        // The folders on the way are resolved; the last component is taken as it is.
        char buffer[PATH_MAX];
        if (!::realpath(ParentPath(normal).c_str(), buffer))
            return StatusFromErrno(errno);
        // Only the parent is known to exist at this point; the leaf itself is first looked up by
        // MakeRefForPath below, whose status reports a missing one.
        resolved = JoinPath(buffer, leaf);
    }
    ItemStat stat;
    if (const OSErr status = MakeRefForPath(resolved, *ref, &stat))
        return status;
    if (isDirectory)
        *isDirectory = stat.IsFolder();
    return noErr;
}

}  // namespace

// Turns Unix time into 48-bit seconds since 1904 and a fraction in 1/65536 second.
// UnixFromUTCDateTime is the reverse.
UTCDateTime UTCDateTimeFromUnix(SInt64 seconds, SInt64 nanoseconds)
{
    // The target has no sign, so a moment before 1904 becomes zero instead of wrapping to a date
    // far in the future.
    const SInt64 since1904 = std::max<SInt64>(0, seconds + kSecondsFrom1904To1970);
    UTCDateTime date{};
    // The upper 16 of the 48 bits go here and the lower 32 into lowSeconds: 4294967296 seconds
    // gives 1 and 0.
    date.highSeconds = UInt16((UInt64(since1904) >> 32) & 0xFFFF);
    date.lowSeconds = UInt32(UInt64(since1904) & 0xFFFFFFFFu);
    // Half a second, 500000000 ns, gives 32768. The product is taken in 64 bits, as it would
    // overflow 32, and the division rounds down.
    date.fraction = UInt16((UInt64(nanoseconds) * 65536u) / 1000000000u);
    return date;
}

void UnixFromUTCDateTime(const UTCDateTime& date, SInt64& seconds, SInt64& nanoseconds)
{
    const SInt64 since1904 = (SInt64(date.highSeconds) << 32) | date.lowSeconds;
    seconds = since1904 - kSecondsFrom1904To1970;
    // 32768 gives back 500000000 ns, but a time is exact only to 1/65536 second: 1000000 ns is
    // stored as 65 and comes back as 991821.
    nanoseconds = (SInt64(date.fraction) * 1000000000) / 65536;
}

// The root gets the fixed ID that FSpMakeFSRef recognises without its table. Any other item gets
// the low 32 bits of its inode number, so inode 0x100000123 becomes 0x123.
UInt32 NodeIDOf(const std::string& path, const ItemStat& stat)
{
    if (path == "/")
        return fsRtDirID;
    return UInt32(stat.identity.inode & 0xFFFFFFFFu);
}

// Locked means that the owner may not write. A symbolic link never counts as locked, in keeping
// with ApplyCatalogInfo, which leaves the mode of links alone.
bool IsLocked(const ItemStat& stat)
{
    return !stat.IsSymbolicLink() && (stat.mode & S_IWUSR) == 0;
}

// The root has no leaf of its own in the path, so it goes by the volume's name.
void CatalogNameOf(const std::string& path, HFSUniStr255& name)
{
    FileNameToCatalogName(path == "/" ? RootVolumeName() : LeafName(path), name);
}

// Fills only the fields named in `whichInfo` and leaves the others as the caller had them. The
// sidecar step is the only one that can fail, and the fields before it are already filled by then.
OSErr FillCatalogInfo(const std::string& path, const ItemStat& stat, FSCatalogInfoBitmap whichInfo,
                      FSCatalogInfo& info)
{
    const bool isFolder = stat.IsFolder();
    if (whichInfo & kFSCatInfoNodeFlags) {
        info.nodeFlags = OpenForkFlags(stat.identity);
        if (isFolder)
            info.nodeFlags |= kFSNodeIsDirectoryMask;
        if (IsLocked(stat))
            info.nodeFlags |= kFSNodeLockedMask;
    }
    if (whichInfo & kFSCatInfoVolume)
        info.volume = kFSRootVolumeRefNum;
    if (whichInfo & kFSCatInfoParentDirID) {
        if (path == "/") {
            info.parentDirID = fsRtParID;
        } else {
            const std::string parent = ParentPath(path);
            ItemStat parentStat;
            // A parent that cannot be examined gives 0 instead of failing the whole request.
            info.parentDirID = StatPath(parent, false, parentStat) == 0 ? NodeIDOf(parent, parentStat) : 0;
        }
    }
    if (whichInfo & kFSCatInfoNodeID)
        info.nodeID = NodeIDOf(path, stat);
    if (whichInfo & kFSCatInfoSharingFlags)
        info.sharingFlags = 0;
    if (whichInfo & kFSCatInfoUserPrivs)
        info.userPrivileges = 0;
    if (whichInfo & kFSCatInfoCreateDate)
        info.createDate = UTCDateTimeFromUnix(stat.birthSeconds, stat.birthNanoseconds);
    if (whichInfo & kFSCatInfoContentMod)
        info.contentModDate = UTCDateTimeFromUnix(stat.modifySeconds, stat.modifyNanoseconds);
    if (whichInfo & kFSCatInfoAttrMod)
        info.attributeModDate = UTCDateTimeFromUnix(stat.changeSeconds, stat.changeNanoseconds);
    if (whichInfo & kFSCatInfoAccessDate)
        info.accessDate = UTCDateTimeFromUnix(stat.accessSeconds, stat.accessNanoseconds);
    if (whichInfo & kFSCatInfoBackupDate)
        info.backupDate = UTCDateTime{};
    if (whichInfo & kFSCatInfoPermissions) {
        info.permissions = FSPermissionInfo{};
        info.permissions.userID = stat.userID;
        info.permissions.groupID = stat.groupID;
        info.permissions.mode = UInt16(stat.mode & 0xFFFF);
    }
    // Finder information and resource fork size both come from the sidecar, so one read serves all
    // three bits, and none is made when no such bit is set.
    if (whichInfo & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo | kFSCatInfoRsrcSizes)) {
        SidecarSummary sidecar;
        if (const OSErr status = ReadSidecarSummary(path, sidecar))
            return status;
        std::array<UInt8, kFinderInfoBytes> bytes = sidecar.finderInfo;
        // Only the first eight bytes, type and creator, decide: a link that has either one set
        // keeps both as they are. The defaults go into this local copy and are not written to the
        // sidecar.
        if (stat.IsSymbolicLink() && std::all_of(bytes.begin(), bytes.begin() + 8, [](UInt8 b) { return b == 0; })) {
            CarbonCore::StoreBigEndian32(kSymbolicLinkFileType, bytes.data());
            CarbonCore::StoreBigEndian32(kSymbolicLinkCreator, bytes.data() + 4);
        }
        if (whichInfo & kFSCatInfoFinderInfo) {
            const FinderInfo finder = FinderInfoFromBytes(bytes.data(), isFolder);
            // The catalog field is 16 raw bytes that hold a file's or a folder's structure, so the
            // structure is copied in as bytes.
            std::memcpy(info.finderInfo, &finder, 16);
        }
        if (whichInfo & kFSCatInfoFinderXInfo) {
            const ExtendedFinderInfo extended = ExtendedFinderInfoFromBytes(bytes.data() + 16, isFolder);
            std::memcpy(info.extFinderInfo, &extended, 16);
        }
        if (whichInfo & kFSCatInfoRsrcSizes) {
            info.rsrcLogicalSize = sidecar.resourceForkLength;
            // Rounded up to whole 512-byte blocks: 0 stays 0, 1 gives 512 and 513 gives 1024.
            info.rsrcPhysicalSize = (info.rsrcLogicalSize + 511) / 512 * 512;
        }
    }
    if (whichInfo & kFSCatInfoDataSizes) {
        info.dataLogicalSize = isFolder ? 0 : stat.size;
        info.dataPhysicalSize = isFolder ? 0 : stat.blocks * 512;
    }
    if (whichInfo & kFSCatInfoValence)
        info.valence = isFolder ? CountVisibleChildren(path) : 0;
    if (whichInfo & kFSCatInfoTextEncoding)
        info.textEncodingHint = kTextEncodingMacRoman;
    return noErr;
}

// Writes the Finder information, then the dates, then the mode. The steps are not undone: when one
// fails, those before it have already taken effect.
OSErr ApplyCatalogInfo(const std::string& path, const ItemStat& stat, FSCatalogInfoBitmap whichInfo,
                       const FSCatalogInfo& info)
{
    // Checked before anything is written, so a request naming a field that cannot be set changes
    // nothing.
    if (whichInfo & ~FSCatalogInfoBitmap(kFSCatInfoSettableInfo))
        return errFSBadInfoBitmap;
    const bool isFolder = stat.IsFolder();
    const bool isLink = stat.IsSymbolicLink();

    if (whichInfo & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo)) {
        std::array<UInt8, kFinderInfoBytes> bytes{};
        // The present bytes are read first because either half may be set alone; the other 16
        // bytes are then written back unchanged.
        if (const OSErr status = ReadFinderInfoBytes(path, bytes))
            return status;
        if (whichInfo & kFSCatInfoFinderInfo) {
            FinderInfo finder;
            std::memcpy(&finder, info.finderInfo, 16);
            FinderInfoToBytes(finder, isFolder, bytes.data());
        }
        if (whichInfo & kFSCatInfoFinderXInfo) {
            ExtendedFinderInfo extended;
            std::memcpy(&extended, info.extFinderInfo, 16);
            ExtendedFinderInfoToBytes(extended, isFolder, bytes.data() + 16);
        }
        if (const OSErr status = WriteFinderInfoBytes(path, bytes))
            return status;
    }
    if (whichInfo & (kFSCatInfoContentMod | kFSCatInfoAccessDate)) {
        // UTIME_OMIT tells utimensat to leave that time alone, so setting one date does not
        // disturb the other. Index 0 is access, 1 is modification.
        struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
        SInt64 seconds = 0, nanoseconds = 0;
        if (whichInfo & kFSCatInfoAccessDate) {
            UnixFromUTCDateTime(info.accessDate, seconds, nanoseconds);
            times[0] = {time_t(seconds), long(nanoseconds)};
        }
        if (whichInfo & kFSCatInfoContentMod) {
            UnixFromUTCDateTime(info.contentModDate, seconds, nanoseconds);
            times[1] = {time_t(seconds), long(nanoseconds)};
        }
        // Without the flag, the dates of a link would land on the item it points to.
        if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            return StatusFromErrno(errno);
    }
    // chmod follows links, so for a link it would change the target's permissions; permission and
    // lock requests for links are passed over without an error.
    if (!isLink) {
        mode_t mode = stat.mode & 07777;
        if (whichInfo & kFSCatInfoPermissions)
            mode = info.permissions.mode & 07777;
        // Applied after the permissions, so the lock flag has the last word when both are given.
        // Locking turns 0664 into 0444; unlocking 0444 gives 0644, as only the owner's write bit
        // is added. An item the owner can already write keeps its mode.
        if (whichInfo & kFSCatInfoNodeFlags) {
            if (info.nodeFlags & kFSNodeLockedMask)
                mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
            else if ((mode & S_IWUSR) == 0)
                mode |= S_IWUSR;
        }
        // The call is skipped when the mode would not change, so a request for Finder information
        // or dates alone needs no right to change permissions.
        if (mode != (stat.mode & 07777) && ::chmod(path.c_str(), mode) != 0)
            return StatusFromErrno(errno);
    }
    return noErr;
}

// Besides filling `spec`, this records the parent folder's path under its ID. A specification
// holds only that number, and FSpMakeFSRef can turn it back into a folder only through this
// record.
void MakeFSSpec(const std::string& path, const ItemStat& stat, FSSpec& spec)
{
    spec = FSSpec{};
    spec.vRefNum = kFSRootVolumeRefNum;
    std::string name;
    if (path == "/") {
        spec.parID = SInt32(fsRtParID);
        name = RootVolumeName();
    } else {
        const std::string parent = ParentPath(path);
        ItemStat parentStat;
        const UInt32 parentID = StatPath(parent, false, parentStat) == 0 ? NodeIDOf(parent, parentStat) : 0;
        spec.parID = SInt32(parentID);
        name = LeafName(path);
        auto& table = SpecFolderTable();
        std::lock_guard guard(table.lock);
        // Recording the same ID again replaces the path, so the latest one handed out is used.
        table.pathOfFolderID[parentID] = parent;
    }
    (void)stat;
    std::string roman;
    CarbonCore::EncodeText(Utf8ToUtf16(name), kTextEncodingMacRoman, roman,
                           CarbonCore::Unmappable::SubstituteLossByte);
    // The name is a Pascal string, a length byte and at most 63 characters, so 70 Mac Roman bytes
    // are cut to the first 63.
    const std::size_t length = std::min<std::size_t>(roman.size(), 63);
    spec.name[0] = UInt8(length);
    std::memcpy(spec.name + 1, roman.data(), length);
}

// Joins a catalog name to the folder `parentRef` stands for. It does not check that the child
// exists, and `path` is set only on success.
OSErr ChildPath(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name, std::string& path)
{
    std::string parent;
    ItemStat parentStat;
    if (const OSErr status = ResolveRef(parentRef, parent, &parentStat))
        return status;
    if (!parentStat.IsFolder())
        return errFSNotAFolder;
    std::string fileName;
    if (const OSErr status = CatalogNameToFileName(name, nameLength, fileName))
        return status;
    path = JoinPath(parent, fileName);
    return noErr;
}

}  // namespace Files

using namespace Files;

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory)
{
    return MakeRefFromPosixPath(path, ref, isDirectory, true);
}

OSStatus FSPathMakeRefWithOptions(const UInt8* path, OptionBits options, FSRef* ref, Boolean* isDirectory)
{
    // Unknown option bits are refused rather than ignored.
    if (options & ~OptionBits(kFSPathMakeRefDoNotFollowLeafSymlink))
        return paramErr;
    return MakeRefFromPosixPath(path, ref, isDirectory, !(options & kFSPathMakeRefDoNotFollowLeafSymlink));
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize)
{
    if (path == nullptr || maxPathSize == 0)
        return paramErr;
    std::string found;
    if (const OSErr status = ResolveRef(ref, found))
        return status;
    // The terminating zero needs room too: a path of 10 bytes fits only when `maxPathSize` is at
    // least 11. Nothing is copied when it does not fit.
    if (found.size() + 1 > maxPathSize)
        return pathTooLongErr;
    std::memcpy(path, found.c_str(), found.size() + 1);
    return noErr;
}

OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                         TextEncoding /*textEncodingHint*/, FSRef* newRef)
{
    if (newRef == nullptr)
        return paramErr;
    std::string path;
    if (const OSErr status = ChildPath(parentRef, nameLength, name, path))
        return status;
    // A sidecar is reported as not there, just as CountVisibleChildren leaves it out of the count.
    if (IsSidecarName(LeafName(path)))
        return fnfErr;
    return MakeRefForPath(path, *newRef);
}

OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2)
{
    std::string path1, path2;
    ItemStat stat1, stat2;
    if (const OSErr status = ResolveRef(ref1, path1, &stat1))
        return status;
    if (const OSErr status = ResolveRef(ref2, path2, &stat2))
        return status;
    // The items are compared, not their paths, so two paths that lead to the same item by identity
    // count as equal.
    return stat1.identity == stat2.identity ? noErr : errFSRefsDifferent;
}

// Each output is optional, and a null pointer skips it. They are filled in order, so after a
// failure some may already be set.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef)
{
    std::string path;
    ItemStat stat;
    if (const OSErr status = ResolveRef(ref, path, &stat))
        return status;
    if (catalogInfo && whichInfo != kFSCatInfoNone) {
        if (const OSErr status = FillCatalogInfo(path, stat, whichInfo, *catalogInfo))
            return status;
    }
    if (outName)
        CatalogNameOf(path, *outName);
    if (fsSpec)
        MakeFSSpec(path, stat, *fsSpec);
    if (parentRef) {
        if (path == "/")
            *parentRef = FSRef{};
        else if (const OSErr status = MakeRefForPath(ParentPath(path), *parentRef))
            return status;
    }
    return noErr;
}

OSErr FSSetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo)
{
    if (catalogInfo == nullptr)
        return paramErr;
    std::string path;
    ItemStat stat;
    if (const OSErr status = ResolveRef(ref, path, &stat))
        return status;
    return ApplyCatalogInfo(path, stat, whichInfo, *catalogInfo);
}

// Finds the folder by parent ID, then the item by name. Apart from the root's two fixed IDs, the
// parent must have been recorded by MakeFSSpec in this process; otherwise the answer is dirNFErr.
OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef)
{
    if (source == nullptr || newRef == nullptr)
        return paramErr;
    // 0 is taken to mean the default volume, which here is the only one.
    if (source->vRefNum != kFSRootVolumeRefNum && source->vRefNum != 0)
        return nsvErr;
    std::u16string name;
    const std::string_view roman(reinterpret_cast<const char*>(source->name + 1), source->name[0]);
    if (CarbonCore::DecodeText(roman, kTextEncodingMacRoman, name) != noErr)
        return bdNamErr;
    const std::string fileName = Utf16ToUtf8(name);
    std::string folder;
    if (UInt32(source->parID) == fsRtParID) {
        // The root's parent contains just the root, so the name is not looked at.
        return MakeRefForPath("/", *newRef);
    } else if (UInt32(source->parID) == fsRtDirID) {
        folder = "/";
    } else {
        auto& table = SpecFolderTable();
        std::lock_guard guard(table.lock);
        const auto found = table.pathOfFolderID.find(UInt32(source->parID));
        if (found == table.pathOfFolderID.end())
            return dirNFErr;
        // Copied while the lock is held, since another thread may replace the entry afterwards.
        folder = found->second;
    }
    // An empty name stands for the folder itself.
    if (fileName.empty())
        return MakeRefForPath(folder, *newRef);
    // A slash would make the name reach into other folders instead of naming one item in this one.
    if (fileName.find('/') != std::string::npos)
        return bdNamErr;
    return MakeRefForPath(JoinPath(folder, fileName), *newRef);
}

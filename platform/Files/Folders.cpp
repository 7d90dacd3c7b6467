// The standard folders: platform folder types and domains mapped onto the XDG folders, the
// platform root and the XDG Trash.

#include "Files/Folders.h"

#include "Files/CatalogInternals.h"
#include "Files/UnicodeNames.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Files {

namespace {

// An environment variable that holds an absolute path, else empty (the XDG rule: relative
// values are ignored).
std::string AbsoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    std::string path = value;
    // Trailing slashes go so that joined paths stay uniform, but a lone slash survives: "/data//"
    // becomes "/data" and "//" becomes "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// An absolute HOME wins, then the password database entry of the real user id. "/" is the last
// resort, so callers never get an empty string.
std::string HomeFolder()
{
    std::string home = AbsoluteFromEnvironment("HOME");
    if (home.empty()) {
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
            home = entry->pw_dir;
    }
    return home.empty() ? "/" : home;
}

// An unset, empty or relative variable selects the fallback: with HOME=/home/user and
// XDG_CONFIG_HOME=conf, ".config" gives /home/user/.config.
std::string XdgFolder(const char* variable, const char* fallbackUnderHome)
{
    std::string path = AbsoluteFromEnvironment(variable);
    return path.empty() ? JoinPath(HomeFolder(), fallbackUnderHome) : path;
}

std::string DataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string CacheHome() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }

// The private temporary folder: one per user inside the system's temporary folder.
std::string UserTemporaryFolder()
{
    std::string base = AbsoluteFromEnvironment("TMPDIR");
    if (base.empty())
        base = "/tmp";
    // The user id keeps users apart in a shared folder: id 1000 gets /tmp/traceleaf-1000. Another
    // user could have taken that name first, so FSFindFolder checks the owner through
    // EnsurePrivateFolder.
    return JoinPath(base, "traceleaf-" + std::to_string(::getuid()));
}


// None covers the network and classic domains as well as unknown volume numbers; FSFindFolder
// looks at the number again to tell them apart.
enum class Domain { User, Local, System, None };

// Consulted only when the caller passed a volume number instead of a domain. Types not listed here
// go to the system domain.
bool IsUserFolderType(OSType type)
{
    switch (type) {
    case kApplicationSupportFolderType:
    case kPreferencesFolderType:
    case kCachedDataFolderType:
    case kTemporaryFolderType:
    case kUserTemporaryFolderType:
    case kCurrentUserFolderType:
    case kTrashFolderType:
    case kAutosaveInformationFolderType:
        return true;
    default:
        return false;
    }
}

Domain DomainFor(FSVolumeRefNum vRefNum, OSType type)
{
    switch (vRefNum) {
    case kUserDomain: return Domain::User;
    case kLocalDomain: return Domain::Local;
    case kSystemDomain: return Domain::System;
    case kNetworkDomain:
    case kClassicDomain: return Domain::None;
    case kOnSystemDisk:
    case kOnAppropriateDisk:
    case kFSRootVolumeRefNum:
    // These numbers name no domain, so the type decides: kPreferencesFolderType gives User,
    // kFrameworksFolderType gives System.
    case 0: return IsUserFolderType(type) ? Domain::User : Domain::System;
    default: return Domain::None;
    }
}

// An empty result means that the domain has no such folder, which FSFindFolder reports as fnfErr.
// LocalFolder and SystemFolder keep the same convention.
std::string UserFolder(OSType type)
{
    switch (type) {
    case kApplicationSupportFolderType: return DataHome();
    case kDomainLibraryFolderType: return DataHome();
    case kPreferencesFolderType: return ConfigHome();
    case kCachedDataFolderType: return CacheHome();
    case kTemporaryFolderType:
    case kUserTemporaryFolderType: return UserTemporaryFolder();
    case kCurrentUserFolderType: return HomeFolder();
    // MoveToTrash finds the "info" folder as a sibling of this one, so "files" must stay the last
    // component.
    case kTrashFolderType: return JoinPath(DataHome(), "Trash/files");
    case kComponentsFolderType: return JoinPath(DataHome(), "Components");
    case kScriptingAdditionsFolderType: return JoinPath(DataHome(), "ScriptingAdditions");
    case kFrameworksFolderType: return JoinPath(DataHome(), "Frameworks");
    case kAutosaveInformationFolderType: return JoinPath(DataHome(), "Autosave Information");
    case kApplicationsFolderType: return JoinPath(HomeFolder(), "Applications");
    default: return {};
    }
}

std::string LocalFolder(OSType type)
{
    const std::string root = PlatformRoot();
    switch (type) {
    case kDomainLibraryFolderType: return JoinPath(root, "Library");
    case kApplicationSupportFolderType: return JoinPath(root, "Library/Application Support");
    case kPreferencesFolderType: return JoinPath(root, "Library/Preferences");
    case kCachedDataFolderType: return JoinPath(root, "Library/Caches");
    case kComponentsFolderType: return JoinPath(root, "Library/Components");
    case kScriptingAdditionsFolderType: return JoinPath(root, "Library/ScriptingAdditions");
    case kFrameworksFolderType: return JoinPath(root, "Library/Frameworks");
    case kApplicationsFolderType: return JoinPath(root, "Applications");
    default: return {};
    }
}

// The system domain knows fewer types than the local one: application support, caches and
// applications have no case here and give an empty path.
std::string SystemFolder(OSType type)
{
    const std::string root = PlatformRoot();
    switch (type) {
    case kSystemFolderType: return JoinPath(root, "System");
    case kDomainLibraryFolderType: return JoinPath(root, "System/Library");
    case kPreferencesFolderType: return JoinPath(root, "System/Library/Preferences");
    case kComponentsFolderType: return JoinPath(root, "System/Library/Components");
    case kScriptingAdditionsFolderType: return JoinPath(root, "System/Library/ScriptingAdditions");
    case kFrameworksFolderType: return JoinPath(root, "System/Library/Frameworks");
    default: return {};
    }
}

// "Path=" of a .trashinfo record: the path with every byte outside the URI's unreserved set
// (and "/") percent-encoded.
std::string EncodeTrashPath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: a negative value would be invalid for isalnum and would index
    // outside the hex table.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            // High four bits first, then the low four: a space (0x20) becomes %20 and the byte
            // 0xC3 becomes %C3.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

OSErr EnsurePrivateFolder(const std::string& path, bool create)
{
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link is seen as a link and refused below, not
    // followed to its target.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT || !create)
            return StatusFromErrno(errno);
        // EEXIST is no failure, since another process may have made the folder just now. The
        // second lstat then fetches what is really there, and the checks below judge it.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return StatusFromErrno(errno);
        if (::lstat(path.c_str(), &st) != 0)
            return StatusFromErrno(errno);
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return afpAccessDenied;
    // 077 selects the group and other bits: 0755 leaves 055 and is narrowed, 0700 leaves 0 and is
    // kept. The owner was checked first, so only this user's folder is changed.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return afpAccessDenied;
    return noErr;
}

// The variable is read on each call, so a change takes effect at the next lookup. A relative value
// counts as unset.
std::string PlatformRoot()
{
    std::string root = AbsoluteFromEnvironment("TRACELEAF_PLATFORM_ROOT");
    if (!root.empty())
        return root;
#ifdef TRACELEAF_DEFAULT_PLATFORM_ROOT
    return TRACELEAF_DEFAULT_PLATFORM_ROOT;
#else
    return "/usr/share/traceleaf/platform-root";
#endif
}

std::string FolderPathForType(FSVolumeRefNum vRefNum, OSType folderType)
{
    // The volume root is answered before the switch because none of the three folder tables has a
    // case for it.
    if (folderType == kVolumeRootFolderType)
        return DomainFor(vRefNum, folderType) == Domain::None ? std::string() : std::string("/");
    switch (DomainFor(vRefNum, folderType)) {
    case Domain::User: return UserFolder(folderType);
    case Domain::Local: return LocalFolder(folderType);
    case Domain::System: return SystemFolder(folderType);
    case Domain::None: break;
    }
    return {};
}

// Each candidate name is reserved by its record before the item moves, and a failure after that
// removes the record again, so the name becomes free.
OSErr MoveToTrash(const FSRef* ref, FSRef* newRef)
{
    std::string path;
    ItemStat stat;
    if (const OSErr status = ResolveRef(ref, path, &stat))
        return status;
    if (path == "/")
        return paramErr;
    if (IsLocked(stat))
        return fLckdErr;
    FSRef trashRef;
    // Called for its side effect of making both Trash/files and Trash/info; the ref itself is not
    // used afterwards.
    if (const OSErr status = FSFindFolder(kUserDomain, kTrashFolderType, kCreateFolder, &trashRef))
        return status;
    const std::string files = UserFolder(kTrashFolderType);
    const std::string info = JoinPath(ParentPath(files), "info");

    // Reserve a name by creating its .trashinfo record first, as the XDG rules ask.
    const std::string leaf = LeafName(path);
    std::string name, record;
    for (int n = 1; n < 10000; ++n) {
        // The bare name is tried first, then "Report.txt 2", "Report.txt 3" and so on; the number
        // follows the extension.
        name = n == 1 ? leaf : leaf + " " + std::to_string(n);
        record = JoinPath(info, name + ".trashinfo");
        struct stat existing {};
        // An item may sit in Trash/files without a record, so the record alone does not prove a
        // name free. lstat also counts a dangling link as taken.
        if (::lstat(JoinPath(files, name).c_str(), &existing) == 0)
            continue;
        // O_EXCL makes the reservation atomic: when two processes pick the same name, one gets
        // EEXIST and goes on to the next number.
        const int fd = ::open(record.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return StatusFromErrno(errno);
        }
        char date[32];
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        // Local time without a zone; the 19 characters and the terminating zero fit the buffer.
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
        const std::string text = "[Trash Info]\nPath=" + EncodeTrashPath(path) + "\nDeletionDate=" + date + "\n";
        const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd);
        // A short write counts as failure too, so no cut-off record stays behind.
        if (!written) {
            ::unlink(record.c_str());
            return ioErr;
        }
        const std::string destination = JoinPath(files, name);
        if (const OSErr status = MoveItem(path, destination)) {
            ::unlink(record.c_str());
            return status;
        }
        // The item has already moved here, so an error from MakeRefForPath does not mean that it
        // is still at its old place.
        return newRef ? MakeRefForPath(destination, *newRef) : noErr;
    }
    // Reached only when all 9999 candidate names were taken.
    return dupFNErr;
}

}  // namespace Files

using namespace Files;

OSErr FSFindFolder(FSVolumeRefNum vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef)
{
    if (foundRef == nullptr)
        return paramErr;
    // An unknown volume number ends here with nsvErr. The network and classic domains pass on, get
    // an empty path and end as fnfErr.
    if (DomainFor(vRefNum, folderType) == Domain::None && vRefNum != kNetworkDomain && vRefNum != kClassicDomain)
        return nsvErr;
    const std::string path = FolderPathForType(vRefNum, folderType);
    if (path.empty())
        return fnfErr;
    // The user's temporary folder and the folder of autosaved copies hold what may be secret
    // (scripts often hold passwords): nobody else may enter them.
    const bool isPrivate = DomainFor(vRefNum, folderType) == Domain::User
        && (folderType == kTemporaryFolderType || folderType == kUserTemporaryFolderType
            || folderType == kAutosaveInformationFolderType);
    if (isPrivate) {
        if (createFolder) {
            std::error_code error;
            // Only the parents are made here, because the last folder must get mode 0700 from
            // EnsurePrivateFolder. An error is not examined: if the parent is still missing, the
            // mkdir there fails and reports it.
            std::filesystem::create_directories(ParentPath(path), error);
        }
        // This runs without createFolder too, so an existing folder is checked and narrowed on
        // every lookup.
        if (const OSErr status = EnsurePrivateFolder(path, createFolder))
            return status;
    } else if (createFolder) {
        std::error_code error;
        std::filesystem::create_directories(path, error);
        if (error)
            return StatusFromErrno(error.value());
        // Trash records live beside the items, so "info" is made together with "files";
        // MoveToTrash relies on both.
        if (folderType == kTrashFolderType && DomainFor(vRefNum, folderType) == Domain::User) {
            std::filesystem::create_directories(JoinPath(ParentPath(path), "info"), error);
            if (error)
                return StatusFromErrno(error.value());
        }
    }
    // The folder may be reached through a symbolic link (a home folder often is).
    return FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), foundRef, nullptr);
}

#pragma once
// The standard folders of the platform, mapped onto this machine's folders:
//   user domain   -> the XDG folders ($XDG_DATA_HOME for Application Support,
//                    $XDG_CONFIG_HOME for Preferences, $XDG_CACHE_HOME for Caches, folders
//                    under $XDG_DATA_HOME for Components, Scripting Additions and Autosave
//                    Information, the XDG Trash, the home folder, a private temporary folder)
//   local domain  -> <platform root>/Library/...
//   system domain -> <platform root>/System/Library/...
// The platform root is $TRACELEAF_PLATFORM_ROOT, or the folder the build made.

#include "Files/Files.h"

#include <string>

// Domains, and the "volume" forms that pick the usual domain for the folder type.
enum : FSVolumeRefNum {
    kOnSystemDisk = -32768,
    kOnAppropriateDisk = -32767,
    kSystemDomain = -32766,
    kLocalDomain = -32765,
    kNetworkDomain = -32764,
    kUserDomain = -32763,
    kClassicDomain = -32762,
};

constexpr Boolean kCreateFolder = true;
constexpr Boolean kDontCreateFolder = false;

// The folder types this system knows.
enum : OSType {
    kSystemFolderType = 0x6D616373,              // 'macs'
    kApplicationSupportFolderType = 0x61737570,  // 'asup'
    kPreferencesFolderType = 0x70726566,         // 'pref'
    kCachedDataFolderType = 0x63616368,          // 'cach'
    kTemporaryFolderType = 0x74656D70,           // 'temp'
    kUserTemporaryFolderType = 0x75746D70,       // 'utmp'
    kCurrentUserFolderType = 0x63757372,         // 'cusr'
    kTrashFolderType = 0x74727368,               // 'trsh'
    kComponentsFolderType = 0x636D7064,          // 'cmpd'
    kScriptingAdditionsFolderType = 0x24736372,  // '$scr'
    kFrameworksFolderType = 0x6672616D,          // 'fram'
    kAutosaveInformationFolderType = 0x61736176, // 'asav'
    kApplicationsFolderType = 0x61707073,        // 'apps'
    kDomainLibraryFolderType = 0x646C6962,       // 'dlib'
    kVolumeRootFolderType = 0x726F6F74,          // 'root'
};

// The folder of that type in the domain (or the usual domain for a volume number), created
// with its parents when createFolder is true. fnfErr when the domain has no such folder or
// it is missing and not to be created.
OSErr FSFindFolder(FSVolumeRefNum vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef);

namespace Files {

// The platform root folder (no trailing slash).
std::string PlatformRoot();

// The POSIX path FSFindFolder maps the type to, whether or not it exists; empty when the
// domain has no such folder.
std::string FolderPathForType(FSVolumeRefNum vRefNum, OSType folderType);

// Makes the folder at `path` one that nobody but this user can enter: made with mode 0700 when
// it is missing and `create` is true (its parent must exist), its mode narrowed to 0700 when
// it is wider. afpAccessDenied when it is no real folder of this user (a link, a file,
// another user's folder). FSFindFolder keeps the user's temporary folder and the folder of
// autosaved copies so.
OSErr EnsurePrivateFolder(const std::string& path, bool create);

// Moves an item (with its sidecar) into the XDG Trash: the item goes to Trash/files under a
// free name and Trash/info gets its ".trashinfo" record. newRef (may be null) names it there.
OSErr MoveToTrash(const FSRef* ref, FSRef* newRef);

}  // namespace Files

#pragma once
// Reading a file whole: the one rule every whole-file read of the program goes through, the
// files of bundles, packages and sidecars among them. Any such file may be outside input: a
// script, an alias or a settings file that the user merely chose or looks at, or a bundle (a
// file manager previews and indexes any folder a user merely looks at, and a script names
// any application it likes). So a file is read only when
//   - it is a regular file: a FIFO or a device is opened without blocking and refused, so
//     nothing waits for a writer or reads an endless stream;
//   - it is no larger than what its kind ever needs: a larger one is refused before a byte of
//     it is read;
//   - for a file of a bundle, its path, every link resolved, lies inside the bundle's own
//     resolved folder: a link (or a linked folder such as "Contents/Resources" or "en.lproj")
//     never pulls another file of the user into a preview, the index or a script's terms.

#include "CarbonCore/MacTypes.h"

#include <cstdint>
#include <string>

namespace Files {

// The largest file of each kind that is read, in a bundle or on its own.
namespace BundleFileLimits {
// "Contents/PkgInfo": a type and a creator, eight bytes (a line end or two may follow).
inline constexpr std::uint64_t kPackageInfo = 64;
// "Info.plist" and the other property lists and strings tables a bundle describes itself
// with: a few kilobytes in practice.
inline constexpr std::uint64_t kPropertyList = 8u << 20;
// A scripting definition (sdef) or other terminology; the largest real ones are a few MiB.
inline constexpr std::uint64_t kScriptingDefinition = 16u << 20;
// A resource map, in a data fork or a bundle's ".rsrc" file. The map format addresses its
// resource data with 24-bit offsets, so no real map comes near this.
inline constexpr std::uint64_t kResourceMap = 32u << 20;
// A script and what a script document keeps: a compiled script (a file of its own or in a
// bundle), script text, recovery text or a description.
inline constexpr std::uint64_t kDocument = 64u << 20;
// An alias file: an alias record of a few hundred bytes, with its path names.
inline constexpr std::uint64_t kAliasFile = 1u << 20;
// A settings file of the desktop (a list of default applications, a desktop entry).
inline constexpr std::uint64_t kSettingsFile = 4u << 20;
// A picture or style sheet a dictionary page's stylesheet bundle ships.
inline constexpr std::uint64_t kPageResource = 16u << 20;
}  // namespace BundleFileLimits

// The path with every link and "." and ".." resolved; empty when it does not exist.
std::string ResolvedPath(const std::string& path);

// Whether `resolvedPath` is `resolvedFolder` or lies under it, both already resolved (a
// folder given with a trailing separator is the same folder).
bool IsInsideFolder(const std::string& resolvedPath, const std::string& resolvedFolder);

// Whether the item at `path` exists and, links resolved, lies strictly inside the folder
// `root` (links resolved too).
bool LiesInsideBundle(const std::string& root, const std::string& path);

// A regular file open for reading, closed when it goes.
struct RegularFile {
    int fd = -1;
    std::uint64_t size = 0;
    RegularFile() = default;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();
};

// Opens `path` when it is a regular file of at most `limit` bytes. The open does not block, so
// a FIFO without a writer is seen for what it is instead of waited on; with `noFollow` a link
// in the last step is refused (permErr). Otherwise the codes of ReadRegularFile.
OSErr OpenRegularFile(const std::string& path, std::uint64_t limit, bool noFollow, RegularFile& file);

// Reads a regular file whole, opened without blocking and without waiting on a FIFO: every
// whole-file read of the program comes here, with the limit of the file's kind.
//   fnfErr          nothing there
//   notAFileErr     a folder, FIFO, device or socket
//   fsDataTooBigErr larger than `limit` bytes (nothing read)
// or the status of a failed read.
OSErr ReadRegularFile(const std::string& path, std::uint64_t limit, std::string& bytes);

// The same for a file of the bundle at `root`; permErr when the file, links resolved, lies
// outside the bundle.
OSErr ReadBundleFile(const std::string& root, const std::string& path, std::uint64_t limit, std::string& bytes);

// Whether ReadBundleFile would read the file: the same checks, without reading it.
OSErr CheckBundleFile(const std::string& root, const std::string& path, std::uint64_t limit);

}  // namespace Files

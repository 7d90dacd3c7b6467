#pragma once
// Replacing a file's bytes so that a failure at any point leaves the old file as it was:
// the new bytes go to a temporary file in the same folder, are flushed to disk, the
// temporary file is renamed over the old one, and the folder is flushed so that the rename
// survives a power loss.

#include "CarbonCore/MacTypes.h"

#include <span>
#include <string>
#include <string_view>

namespace Files {

// Writes `bytes` to `path` atomically. The new file takes the old one's permissions
// (TakePermissions), or `newFileMode` when there was none. Returns the status of the failed step.
OSErr WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned newFileMode = 0644);
// The same, the bytes given as pieces written one after another (not joined first).
OSErr WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces,
                          unsigned newFileMode = 0644);

// Gives the new file or folder at `newPath` the permission bits and group of the item of the
// same sort at `targetPath` (a link there is followed) that it is to replace, and its sidecar
// their read and write bits: a script kept private stays private, one shared with a group stays
// shared, and one that runs as a command keeps running. Nothing changes when nothing of the same
// sort lies at `targetPath`, so a new file keeps the permissions it was made with; a group the
// user is no member of is not given. Answers whether the item took them.
bool TakePermissions(const std::string& newPath, const std::string& targetPath);

// Flushes the folder holding `path` to disk, so that an item renamed into it stays there after
// a power loss. A file system that cannot flush a folder, or a folder this user cannot open,
// is not an error.
OSErr SyncFolderOf(const std::string& path);

// ---- An item built before it is put in place, synced once --------------------------------
// A save builds its new file beside the old one and writes it, and its sidecar, several times
// over before exchanging it with the old one. While a SyncDeferral for that new item lives on
// this thread, atomic writes of the item or its sidecar write the file where it is, and they
// and flushes of its data fork leave their bytes to the page cache; the saver calls SyncItem
// once the item is complete, before it puts the item in place (and gives it up whole when a
// step fails). Writes to every other path are synced as always, and a failure at
// any step still leaves every old file as it was. Atomic writes in the item's folder or inside
// the item (a package) leave that folder's flush to the saver too: putting the item in place
// flushes the folder once, for them all.
class SyncDeferral {
public:
    explicit SyncDeferral(const std::string& itemPath);
    ~SyncDeferral();
    SyncDeferral(const SyncDeferral&) = delete;
    SyncDeferral& operator=(const SyncDeferral&) = delete;

private:
    std::string previous_;
};

// Whether a SyncDeferral lives on this thread, and whether writes of `path` wait for SyncItem.
bool DeferringSyncs();
bool SyncDeferredFor(const std::string& path);
// Whether the folder an atomic write of `path` renames into is flushed by the saver instead.
bool FolderSyncDeferredFor(const std::string& path);

// Starts writing an open file's cached bytes to disk without waiting for them: the writes
// that SyncItem waits for later are under way by then. Only a head start, never a sync.
void StartWriteback(int fd);

// Flushes a file and its sidecar (when it has one) to disk, both written at once; of a package
// only its sidecar, its files being synced as they are written. Returns the status of the
// failed step.
OSErr SyncItem(const std::string& itemPath);

}  // namespace Files

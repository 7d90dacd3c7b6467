#pragma once
// Replacing a file or package by a new one built beside it, so that a failure at any step
// leaves one of the two complete at the target. The new item is exchanged with the old one
// in a single step (renameat2 with RENAME_EXCHANGE), the AppleDouble sidecars follow their
// items, and only then is the old item deleted. Links are never followed.
#include <string>

namespace ScriptStorage {

// A hidden name for a new item in the folder of `targetPath` ("." + name + a unique suffix).
std::string TemporarySiblingPath(const std::string& targetPath);

// Puts the finished item at `newPath` (in the same folder) at `targetPath`, whatever lies
// there now (nothing, a file or a package; any other folder is refused with dupFNErr), deletes
// the old item and flushes the folder, so that the new item is still there after a power loss.
// Throws the status as a `long`; the target is then as it was and the new item still at
// `newPath`, except when only the flush failed: the new item is then in place, but may not
// outlast a power loss. The saver gives the new item the old one's permissions first
// (Files::TakePermissions).
void CommitReplacement(const std::string& newPath, const std::string& targetPath);

// Deletes the item (a folder with everything in it, a link as a link) and its sidecar;
// errors are ignored.
void RemoveItemQuietly(const std::string& path);

}  // namespace ScriptStorage

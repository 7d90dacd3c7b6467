#pragma once
// Replacing a file or package by a new one built beside it, so that a failure at any step
// leaves one of the two complete at the target. The new item is exchanged with the old one
// in a single step (renameat2 with RENAME_EXCHANGE), the AppleDouble sidecars follow their
// items, and only then is the old item deleted. Links are never followed.
#include <string>

namespace ScriptStorage {

// A hidden folder beside a target that only this user may enter, named so that nobody can
// guess it ("." + the target's name + ".saving-" + random digits) and made exclusively: a name
// that is taken, whoever took it, is left alone and another is tried. The new item for the
// target is built inside it under the target's own name, so nothing another user puts in the
// target's folder can stand in for it or be removed with it. The folder goes, with whatever
// is still in it, when the object does.
class ReplacementFolder {
public:
    // Throws the status as a `long` when no folder can be made.
    explicit ReplacementFolder(const std::string& targetPath);
    ~ReplacementFolder();
    ReplacementFolder(const ReplacementFolder&) = delete;
    ReplacementFolder& operator=(const ReplacementFolder&) = delete;

    const std::string& folderPath() const { return m_folder; }
    // Where the new item is built: the target's name inside the folder.
    const std::string& itemPath() const { return m_item; }

private:
    std::string m_folder;
    std::string m_item;
};

// Puts the finished item at `newPath` (in a folder of the same file system, such as a
// ReplacementFolder) at `targetPath`, whatever lies there now (nothing, a file or a package;
// any other folder is refused with dupFNErr), deletes the old item and flushes the folder, so
// that the new item is still there after a power loss. Throws the status as a `long`; the
// target is then as it was and the new item still at `newPath`, except when only the flush
// failed: the new item is then in place, but may not outlast a power loss. The saver gives
// the new item the old one's permissions first (Files::TakePermissions).
void CommitReplacement(const std::string& newPath, const std::string& targetPath);

// Deletes the item (a folder with everything in it, a link as a link) and its sidecar;
// errors are ignored.
void RemoveItemQuietly(const std::string& path);

}  // namespace ScriptStorage

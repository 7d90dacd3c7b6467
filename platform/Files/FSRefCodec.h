#pragma once
// What the 80 bytes of an FSRef hold, and how a reference finds its item again.
//
// Bytes: a signature, the item's identity (device, inode and creation time, so that a new
// item that reuses a deleted item's inode is not taken for it) and, when the absolute path
// fits in 48 bytes, the path itself. A process-wide table remembers the last known path of
// every item a reference was made for, so long paths work too and our own renames and moves
// (which update the table, the paths of everything inside a moved folder included) keep
// older references good.
//
// Every use re-checks: the remembered path, then the path in the bytes, must hold an item
// with the reference's identity; otherwise fnfErr. An item moved by someone else is therefore
// not followed (a reference from another process works when its path fits in the bytes).
// An all-zero reference names nothing: nsvErr. Bytes without the signature: errFSBadFSRef.

#include "Files/Files.h"

#include <string>

namespace Files {

struct ItemIdentity {
    UInt64 device = 0;
    UInt64 inode = 0;
    UInt32 birthSeconds = 0;      // 0 with birthNanoseconds 0 when the system keeps none
    UInt32 birthNanoseconds = 0;
    friend bool operator==(const ItemIdentity&, const ItemIdentity&) = default;
};

// What the system says about an item, symbolic links not followed unless asked.
struct ItemStat {
    ItemIdentity identity;
    bool hasBirthTime = false;
    UInt32 mode = 0;          // st_mode
    UInt32 userID = 0;
    UInt32 groupID = 0;
    UInt64 size = 0;
    UInt64 blocks = 0;        // 512-byte blocks
    SInt64 accessSeconds = 0, accessNanoseconds = 0;
    SInt64 modifySeconds = 0, modifyNanoseconds = 0;
    SInt64 changeSeconds = 0, changeNanoseconds = 0;
    SInt64 birthSeconds = 0, birthNanoseconds = 0;
    bool IsFolder() const;
    bool IsSymbolicLink() const;
};

// 0 on success, else errno.
int StatPath(const std::string& path, bool followLink, ItemStat& stat);

// Makes the reference of the item at an absolute normalised path (not following a symbolic
// link in the last component); the status of the failed lookup otherwise.
OSErr MakeRefForPath(const std::string& path, FSRef& ref, ItemStat* stat = nullptr);

// Finds the item a reference names: its current path and what the system says about it.
OSErr ResolveRef(const FSRef* ref, std::string& path, ItemStat* stat = nullptr);

// True when the bytes are all zero.
bool IsNullRef(const FSRef& ref);

// The last path this process saw the item at (not checked); false when it never saw it.
bool LookUpKnownPath(const ItemIdentity& item, std::string& path);

// Where the item a reference names was last seen (not checked): the path this process last
// saw it at, else the path in the bytes. False when the reference tells neither, as a long
// path of an item this process never saw does not.
bool LastKnownPathOfRef(const FSRef& ref, std::string& path);

// Our own rename or move: everything remembered at or under oldPath is now under newPath.
void NoteItemMoved(const std::string& oldPath, const std::string& newPath);

// How many items the process knows a last path of (those an unrelated item has since taken
// the place of are forgotten).
std::size_t KnownItemCount();

// Our own replacement of a file by a new one (an atomic save): references to the old item
// go on naming the new one at the same path.
void NoteItemReplaced(const ItemIdentity& oldItem, const ItemIdentity& newItem);

}  // namespace Files

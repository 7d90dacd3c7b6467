#pragma once
// One open resource file of the Resource Manager: the fork it came from, its resources in map
// order and the handles it has handed out. Internal to the Resource Manager, which keeps the
// files in its chain and serialises every call to them.

#include "CarbonCore/MacTypes.h"
#include "Files/FSRef.h"
#include "Files/Forks.h"
#include "Files/ResourceMap.h"
#include "Files/Resources.h"

#include <memory>
#include <string>
#include <vector>

namespace Files {

class ResourceFile;

struct OpenResource {
    ResourceFile* file = nullptr;
    ResType type = 0;
    SInt16 id = 0;
    std::string name;
    UInt8 attributes = 0;
    std::string stored;      // the bytes the fork holds (or will hold after the next write)
    bool inFork = false;     // false for a resource added since the last write
    Handle handle = nullptr; // the resource's handle while the file owns one
    bool loaded = false;     // whether the handle holds the data

    // Whether the handle holds data the fork has not got: a new resource always does,
    // whatever its attributes say.
    bool Unwritten() const { return (attributes & resChanged) || !inFork; }
};

class ResourceFile {
public:
    ResourceFile(SInt16 refNum, const FSRef& ref, ForkKind fork, bool changesAllowed,
                 ResourceMapContents contents);

    SInt16 RefNum() const { return mRefNum; }
    const FSRef& Ref() const { return mRef; }
    ForkKind Fork() const { return mFork; }
    bool ChangesAllowed() const { return mChangesAllowed; }

    OpenResource* Find(ResType type, SInt16 id);
    OpenResource* FindNamed(ResType type, std::string_view name);  // letter case ignored
    OpenResource* FindIndexed(ResType type, std::size_t index);    // index from 0
    std::size_t CountResources(ResType type) const;
    std::size_t CountTypes() const { return mTypes.size(); }
    ResType TypeAt(std::size_t index) const { return mTypes[index].type; }

    OpenResource& Add(ResType type, SInt16 id, std::string name, Handle handle);
    // Takes the resource out; its handle is left to the caller.
    void Remove(OpenResource& resource);

    // Something to write on the next update.
    void MarkChanged() { mChanged = true; }
    bool NeedsWrite() const { return mChanged && mChangesAllowed; }
    // Writes the whole fork; on success the resources' written data become their stored data.
    OSStatus Write();

    // Every resource handle the file still owns (for closing).
    std::vector<Handle> OwnedHandles() const;

private:
    struct TypeEntry {
        ResType type;
        std::vector<std::unique_ptr<OpenResource>> resources;
    };

    TypeEntry* FindType(ResType type);
    const TypeEntry* FindType(ResType type) const;
    // Whether the map written takes the resource's bytes from its handle (else from those the
    // fork has).
    static bool WritesFromHandle(const OpenResource& resource);
    // After a write that failed: the bytes lent to `contents` go back to their resources.
    void GiveBackLent(ResourceMapContents& contents);

    SInt16 mRefNum;
    FSRef mRef;
    ForkKind mFork;
    bool mChangesAllowed;
    UInt16 mFileAttributes;
    std::vector<TypeEntry> mTypes;
    bool mChanged = false;
};

}  // namespace Files

#pragma once
// The Resource Manager's process-wide state: the chain of open resource files (oldest first),
// the current file, the resource-loading switch and the table of resource handles. Every
// Resource Manager call holds the chain's lock while it works; ResError is kept per thread.

#include "Files/ResourceFile.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Files {

class ResourceChain {
public:
    static ResourceChain& Shared();

    std::unique_lock<std::mutex> Lock() { return std::unique_lock(mMutex); }

    // Puts a new file on top of the chain and makes it current.
    ResourceFile& Open(const FSRef& ref, ForkKind fork, bool changesAllowed,
                       ResourceMapContents contents);
    // A file of the chain open for changes on the same fork of the same item, or null.
    ResourceFile* FindOpenForChanges(const FSRef& ref, ForkKind fork);
    // Null for 0 (the system file) and for numbers that name no open file.
    ResourceFile* Find(SInt16 refNum);
    // Takes the file out of the chain and disposes of the handles it still owns.
    void Close(ResourceFile& file);

    SInt16 Current() const { return mCurrent; }
    void SetCurrent(SInt16 refNum) { mCurrent = refNum; }
    ResourceFile* CurrentFile() { return Find(mCurrent); }
    // The current file and the files opened before it, current first.
    std::vector<ResourceFile*> SearchOrder();

    bool LoadEnabled() const { return mLoad; }
    void SetLoadEnabled(bool load) { mLoad = load; }

    // The resource a handle belongs to; null for any handle that is no resource of an open
    // file (such a handle is never looked into).
    OpenResource* ResourceOf(Handle handle);
    // Gives the resource a handle (loaded when asked), creating one when it has none.
    // Null when memory runs out.
    Handle HandleFor(OpenResource& resource, bool load);
    // Fills a resource's empty handle with its data; false when memory runs out.
    bool Load(OpenResource& resource);
    void Register(OpenResource& resource, Handle handle);
    // The resource lets go of its handle, which is no longer a resource handle.
    void Unregister(OpenResource& resource);

private:
    SInt16 NextRefNum();

    std::mutex mMutex;
    std::vector<std::unique_ptr<ResourceFile>> mFiles;  // oldest first
    std::unordered_map<Handle, OpenResource*> mHandles;
    SInt16 mCurrent = 0;
    SInt16 mLastRefNum = 1;
    bool mLoad = true;
};

// The status of the last Resource Manager call on this thread.
void SetResError(OSErr err);

}  // namespace Files

/*
 * Keeps the open resource files in opening order and ties each resource to the handle given out
 * for it. HandleFor creates and registers a handle, and Load copies the stored bytes into it;
 * ResourceOf goes back from handle to resource. Nothing here takes the mutex, so callers hold
 * Lock() around their calls and for as long as they use the pointers returned. The error status is
 * apart from this, one per thread.
 */
#include "Files/ResourceChain.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Files.h"
#include "Files/Resources.h"

#include <algorithm>
#include <cstring>

namespace Files {

namespace {

thread_local OSErr tResError = noErr;

}  // namespace

void SetResError(OSErr err) { tResError = err; }

}  // namespace Files

OSErr ResError() { return Files::tResError; }

namespace Files {

ResourceChain& ResourceChain::Shared()
{
    static ResourceChain chain;
    return chain;
}

SInt16 ResourceChain::NextRefNum()
{
    // Numbers above 1 (0 is the system file); one still in use is skipped.
    do {
        // The first number is 2, and after 32767 the count starts again at 2, so it never turns
        // negative.
        mLastRefNum = mLastRefNum >= 0x7FFF ? 2 : SInt16(mLastRefNum + 1);
    } while (Find(mLastRefNum));
    return mLastRefNum;
}

ResourceFile& ResourceChain::Open(const FSRef& ref, ForkKind fork, bool changesAllowed,
                                  ResourceMapContents contents)
{
    auto file = std::make_unique<ResourceFile>(NextRefNum(), ref, fork, changesAllowed,
                                                std::move(contents));
    mCurrent = file->RefNum();
    // Files are held by pointer, so this reference stays good while the vector grows, until Close.
    return *mFiles.emplace_back(std::move(file));
}

// Read-only files are passed over, so one fork can be in the chain several times for reading.
ResourceFile* ResourceChain::FindOpenForChanges(const FSRef& ref, ForkKind fork)
{
    for (auto& file : mFiles)
        if (file->ChangesAllowed() && file->Fork() == fork
            && FSCompareFSRefs(&file->Ref(), &ref) == noErr)
            return file.get();
    return nullptr;
}

ResourceFile* ResourceChain::Find(SInt16 refNum)
{
    for (auto& file : mFiles)
        if (file->RefNum() == refNum)
            return file.get();
    return nullptr;
}

std::vector<ResourceFile*> ResourceChain::SearchOrder()
{
    std::vector<ResourceFile*> order;
    auto it = std::find_if(mFiles.begin(), mFiles.end(),
                           [this](const auto& file) { return file->RefNum() == mCurrent; });
    if (it == mFiles.end())
        return order;
    // The reverse iterator made from it + 1 starts at the current file itself. With files 2, 3 and
    // 4 open and 3 current, the order is 3, 2.
    for (auto at = std::make_reverse_iterator(it + 1); at != mFiles.rend(); ++at)
        order.push_back(at->get());
    return order;
}

// Writes nothing: changes must be written before this call, as CloseResFile does. The file is
// destroyed here, so the caller's reference is dead afterwards.
void ResourceChain::Close(ResourceFile& file)
{
    for (Handle handle : file.OwnedHandles()) {
        mHandles.erase(handle);
        DisposeHandle(handle);
    }
    auto it = std::find_if(mFiles.begin(), mFiles.end(),
                           [&](const auto& f) { return f.get() == &file; });
    if (it == mFiles.end())
        return;
    // Done before the erase, while the neighbour can still be reached. Closing current file 3 of
    // 2, 3, 4 makes 2 current; closing the oldest leaves 0.
    if (mCurrent == file.RefNum())
        mCurrent = it == mFiles.begin() ? 0 : (*(it - 1))->RefNum();
    mFiles.erase(it);
}

OpenResource* ResourceChain::ResourceOf(Handle handle)
{
    auto it = mHandles.find(handle);
    return it == mHandles.end() ? nullptr : it->second;
}

void ResourceChain::Register(OpenResource& resource, Handle handle)
{
    resource.handle = handle;
    mHandles[handle] = &resource;
    HSetRBit(handle);
}

// The handle is not disposed of and passes to the caller. With loaded cleared, a later HandleFor
// makes a new handle from the stored bytes.
void ResourceChain::Unregister(OpenResource& resource)
{
    if (!resource.handle)
        return;
    mHandles.erase(resource.handle);
    HClrRBit(resource.handle);
    resource.handle = nullptr;
    resource.loaded = false;
}

// Needs a resource that already has a handle. A loaded one is left alone, so changes made in
// memory are not overwritten by the stored bytes.
bool ResourceChain::Load(OpenResource& resource)
{
    if (resource.loaded)
        return true;
    SetHandleSize(resource.handle, Size(resource.stored.size()));
    if (MemError() != noErr)
        return false;
    if (!resource.stored.empty())
        std::memcpy(*resource.handle, resource.stored.data(), resource.stored.size());
    resource.loaded = true;
    return true;
}

// Without load, a new handle stays empty, and a later call with load fills that same handle. If
// filling fails, the handle stays registered for another try.
Handle ResourceChain::HandleFor(OpenResource& resource, bool load)
{
    if (!resource.handle) {
        Handle handle = NewHandle(0);
        if (!handle)
            return nullptr;
        Register(resource, handle);
        resource.loaded = false;
    }
    if (load && !Load(resource))
        return nullptr;
    return resource.handle;
}

}  // namespace Files

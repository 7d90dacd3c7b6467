// The Resource Manager's resource calls: finding resources in the current file or the chain,
// and reading and changing one resource through its handle.

#include "Files/Resources.h"

#include "CarbonCore/MacMemory.h"
#include "CarbonCore/PascalStrings.h"
#include "Files/ResourceChain.h"

using Files::OpenResource;
using Files::ResourceChain;
using Files::ResourceFile;
using Files::SetResError;

namespace {

// The handle of a found resource, loaded when loading is on; null with the status left for
// ResError otherwise.
Handle Hand(ResourceChain& chain, OpenResource* resource)
{
    if (!resource) {
        SetResError(resNotFound);
        return nullptr;
    }
    // With loading off the handle comes back empty but not null, so only a null one counts as a
    // failure.
    Handle handle = chain.HandleFor(*resource, chain.LoadEnabled());
    SetResError(handle ? noErr : memFullErr);
    return handle;
}

// A live handle of the caller's that is no resource (of this or any other file) yet.
bool IsPlainHandle(ResourceChain& chain, Handle handle)
{
    if (!handle || chain.ResourceOf(handle))
        return false;
    // MemError tells whether HGetState accepted the handle, so it is read before any other Memory
    // Manager call. A handle that carries the resource bit is refused even when this chain does
    // not know it.
    const SInt8 state = HGetState(handle);
    return MemError() == noErr && !(state & kHandleIsResourceMask);
}

// The resource behind a handle; null (with `failure` for ResError) for anything else.
OpenResource* ResourceOrFail(ResourceChain& chain, Handle handle, OSErr failure = resNotFound)
{
    OpenResource* resource = chain.ResourceOf(handle);
    // The status is settled here, success included, so a caller that fails later must set its own
    // error after this call.
    SetResError(resource ? noErr : failure);
    return resource;
}

}  // namespace

Handle Get1Resource(ResType type, ResID id)
{
    ResourceChain& chain = ResourceChain::Shared();
    // The lock lives until the call returns, so the search and the handle made from its result
    // fall under one lock. The other calls here do the same.
    auto lock = chain.Lock();
    ResourceFile* file = chain.CurrentFile();
    return Hand(chain, file ? file->Find(type, id) : nullptr);
}

Handle Get1NamedResource(ResType type, ConstStr255Param name)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    ResourceFile* file = chain.CurrentFile();
    return Hand(chain, file ? file->FindNamed(type, CarbonCore::PascalStringView(name)) : nullptr);
}

Handle Get1IndResource(ResType type, ResourceIndex index)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    ResourceFile* file = chain.CurrentFile();
    // The range test comes before the cast: an index of 0 or less would turn into a huge
    // std::size_t.
    return Hand(chain, file && index >= 1 ? file->FindIndexed(type, std::size_t(index - 1)) : nullptr);
}

Handle GetResource(ResType type, ResID id)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    // The first match wins, so a resource in the current file hides one of the same type and ID in
    // a file opened before it.
    for (ResourceFile* file : chain.SearchOrder())
        if (OpenResource* resource = file->Find(type, id))
            return Hand(chain, resource);
    return Hand(chain, nullptr);
}

ResourceCount Count1Resources(ResType type)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    ResourceFile* file = chain.CurrentFile();
    // Having no current file is no error here: the count is 0 with noErr.
    SetResError(noErr);
    return file ? ResourceCount(file->CountResources(type)) : 0;
}

ResourceCount Count1Types()
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    ResourceFile* file = chain.CurrentFile();
    SetResError(noErr);
    return file ? ResourceCount(file->CountTypes()) : 0;
}

void Get1IndType(ResType* type, ResourceIndex index)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    ResourceFile* file = chain.CurrentFile();
    const bool inRange = file && index >= 1 && std::size_t(index) <= file->CountTypes();
    // The output is written on failure too, so a caller walking the types gets 0 past the end.
    if (type)
        *type = inRange ? file->TypeAt(std::size_t(index - 1)) : 0;
    SetResError(inRange ? noErr : resNotFound);
}

// Tries the IDs upward and returns the first that the current file lacks for the type: with 128
// and 129 taken it gives 130. Other files in the chain are not asked, and with no current file the
// answer is 128. The counter is wider than ResID because a 16-bit one could not pass 0x7FFF to end
// the loop.
ResID Unique1ID(ResType type)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    ResourceFile* file = chain.CurrentFile();
    SetResError(noErr);
    // IDs below 128 are reserved for the system's own resources.
    for (SInt32 id = 128; id <= 0x7FFF; ++id)
        if (!file || !file->Find(type, ResID(id)))
            return ResID(id);
    SetResError(addResFailed);
    return 0;
}

void GetResInfo(Handle handle, ResID* id, ResType* type, StringPtr name)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    OpenResource* resource = ResourceOrFail(chain, handle);
    if (!resource)
        return;
    // The outputs are reached only for a live resource; on failure they keep their old values, so
    // callers check ResError first.
    if (id)
        *id = resource->id;
    if (type)
        *type = resource->type;
    if (name)
        CarbonCore::SetPascalString(name, resource->name);
}

void SetResInfo(Handle handle, ResID id, ConstStr255Param name)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    OpenResource* resource = ResourceOrFail(chain, handle);
    if (!resource)
        return;
    ResourceFile& file = *resource->file;
    // The holder of the ID may be the resource itself, which lets a call that only changes the
    // name pass the test below.
    OpenResource* holder = file.Find(resource->type, id);
    if ((resource->attributes & resProtected) || (holder && holder != resource)) {
        SetResError(resAttrErr);
        return;
    }
    if (!file.ChangesAllowed()) {
        SetResError(wrPermErr);
        return;
    }
    resource->id = id;
    if (name)
        resource->name = CarbonCore::PascalStringView(name);
    file.MarkChanged();
}

ResAttributes GetResAttrs(Handle handle)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    OpenResource* resource = ResourceOrFail(chain, handle);
    // A resource without attributes gives 0 as well; ResError tells the two apart.
    return resource ? ResAttributes(resource->attributes) : 0;
}

void SetResAttrs(Handle handle, ResAttributes attributes)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    if (OpenResource* resource = ResourceOrFail(chain, handle)) {
        // The map stores attributes in one byte, so the upper byte is dropped. resProtected is not
        // consulted, which lets this call clear it again.
        resource->attributes = UInt8(attributes);
        resource->file->MarkChanged();
    }
}

ResFileRefNum HomeResFile(Handle handle)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    OpenResource* resource = ResourceOrFail(chain, handle);
    return resource ? resource->file->RefNum() : kResFileNotOpened;
}

long GetResourceSizeOnDisk(Handle handle)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    OpenResource* resource = ResourceOrFail(chain, handle);
    if (!resource)
        return -1;
    // A resource added since the last write will take its handle's size.
    if (!resource->inFork && resource->loaded)
        return long(GetHandleSize(resource->handle));
    // These are the data last taken into the file, so resizing the handle alone does not change
    // the answer.
    return long(resource->stored.size());
}

void AddResource(Handle data, ResType type, ResID id, ConstStr255Param name)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    ResourceFile* file = chain.CurrentFile();
    // The refusals come before anything is added, so the caller keeps the handle. Only the current
    // file is searched for the ID; its use in another file is no obstacle.
    if (!IsPlainHandle(chain, data) || !file || !file->ChangesAllowed() || file->Find(type, id)) {
        SetResError(addResFailed);
        return;
    }
    OpenResource& resource
        = file->Add(type, id, std::string(CarbonCore::PascalStringView(name)), data);
    chain.Register(resource, data);
    SetResError(noErr);
}

void RemoveResource(Handle handle)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    OpenResource* resource = ResourceOrFail(chain, handle, rmvResFailed);
    if (!resource)
        return;
    if ((resource->attributes & resProtected) || !resource->file->ChangesAllowed()) {
        SetResError(rmvResFailed);
        return;
    }
    // Unregistering comes first, while the resource is still in its file. Unwritten changes do not
    // stop the call, unlike in DetachResource, since the resource itself goes and the caller keeps
    // the handle.
    chain.Unregister(*resource);
    resource->file->Remove(*resource);
}

void ChangedResource(Handle handle)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    OpenResource* resource = ResourceOrFail(chain, handle);
    if (!resource)
        return;
    if (resource->attributes & resProtected) {
        SetResError(resAttrErr);
        return;
    }
    if (!resource->file->ChangesAllowed()) {
        SetResError(wrPermErr);
        return;
    }
    // This only sets marks: no bytes are copied here, so the caller may go on editing the handle
    // until the data are taken into the file.
    resource->attributes |= resChanged;
    resource->file->MarkChanged();
}

void WriteResource(Handle handle)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    OpenResource* resource = ResourceOrFail(chain, handle);
    // A resource with nothing unwritten is left alone, and the status stays noErr.
    if (!resource || !resource->Unwritten())
        return;
    if (!resource->file->ChangesAllowed()) {
        SetResError(wrPermErr);
        return;
    }
    // An empty handle (never loaded) has nothing to write: the stored data stay.
    if (resource->loaded && resource->handle) {
        // The handle's present size counts, so data that grew or shrank since loading are stored
        // at their new length.
        resource->stored.assign(*handle, std::size_t(GetHandleSize(handle)));
        resource->inFork = true;
    }
    resource->attributes &= UInt8(~resChanged);
    resource->file->MarkChanged();
}

void LoadResource(Handle handle)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    // ResourceOrFail has already left noErr, so only a failed load has to replace the status.
    if (OpenResource* resource = ResourceOrFail(chain, handle))
        if (!chain.Load(*resource))
            SetResError(memFullErr);
}

namespace {

// What Detach and Release share: a changed resource whose data were not written would lose
// them, so it stays with its file.
OpenResource* LettableGo(ResourceChain& chain, Handle handle)
{
    OpenResource* resource = ResourceOrFail(chain, handle);
    // Callers act only on a non-null result; both ways to null have set ResError by then.
    if (resource && resource->Unwritten()) {
        SetResError(resAttrErr);
        return nullptr;
    }
    return resource;
}

}  // namespace

void DetachResource(Handle handle)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    // Only the tie between handle and resource is cut; the file keeps the resource, so it can be
    // found again later.
    if (OpenResource* resource = LettableGo(chain, handle))
        chain.Unregister(*resource);
}

void ReleaseResource(Handle handle)
{
    ResourceChain& chain = ResourceChain::Shared();
    auto lock = chain.Lock();
    if (OpenResource* resource = LettableGo(chain, handle)) {
        // The tie is cut before the handle is disposed of, so the chain is not left referring to a
        // freed handle.
        chain.Unregister(*resource);
        DisposeHandle(handle);
    }
}

/*
 * Holds one fork's resources in memory and writes them back as a whole map. The constructor moves
 * the parsed map into OpenResource objects; Add and Remove change the list and mark the file
 * changed, and Write gathers everything into a new map. Each resource may have its bytes in two
 * places, stored and the handle, and WritesFromHandle decides which copy is written. Handles are
 * neither created nor disposed of here: the chain and the callers do that.
 */
#include "Files/ResourceFile.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Resources.h"

#include <algorithm>

namespace Files {

namespace {

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Only ASCII letters are folded; other bytes must match exactly. Names of different lengths are
// never equal.
bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace

// A map marked read-only wins over the caller's request for changes.
ResourceFile::ResourceFile(SInt16 refNum, const FSRef& ref, ForkKind fork, bool changesAllowed,
                           ResourceMapContents contents)
    : mRefNum(refNum)
    , mRef(ref)
    , mFork(fork)
    , mChangesAllowed(changesAllowed && !(contents.fileAttributes & mapReadOnly))
    , mFileAttributes(contents.fileAttributes)
{
    for (ResourceMapType& type : contents.types) {
        TypeEntry& entry = mTypes.emplace_back(TypeEntry{type.type, {}});
        for (ResourceMapEntry& resource : type.resources) {
            // Allocated one by one so that its address stays fixed: the chain's handle table
            // points at these objects.
            auto open = std::make_unique<OpenResource>();
            open->file = this;
            open->type = type.type;
            open->id = resource.id;
            open->name = std::move(resource.name);
            open->attributes = resource.attributes;
            open->stored = std::move(resource.data);
            open->inFork = true;
            entry.resources.push_back(std::move(open));
        }
    }
}

// The pointer is into mTypes, so it holds only until a type is added or removed.
ResourceFile::TypeEntry* ResourceFile::FindType(ResType type)
{
    auto it = std::find_if(mTypes.begin(), mTypes.end(),
                           [type](const TypeEntry& entry) { return entry.type == type; });
    return it == mTypes.end() ? nullptr : &*it;
}

const ResourceFile::TypeEntry* ResourceFile::FindType(ResType type) const
{
    return const_cast<ResourceFile*>(this)->FindType(type);
}

OpenResource* ResourceFile::Find(ResType type, SInt16 id)
{
    if (TypeEntry* entry = FindType(type))
        for (auto& resource : entry->resources)
            if (resource->id == id)
                return resource.get();
    return nullptr;
}

// Resources without a name are skipped, so an empty name finds nothing. Among equal names the
// first in map order wins.
OpenResource* ResourceFile::FindNamed(ResType type, std::string_view name)
{
    if (TypeEntry* entry = FindType(type))
        for (auto& resource : entry->resources)
            if (!resource->name.empty() && EqualIgnoringCase(resource->name, name))
                return resource.get();
    return nullptr;
}

OpenResource* ResourceFile::FindIndexed(ResType type, std::size_t index)
{
    TypeEntry* entry = FindType(type);
    return entry && index < entry->resources.size() ? entry->resources[index].get() : nullptr;
}

std::size_t ResourceFile::CountResources(ResType type) const
{
    const TypeEntry* entry = FindType(type);
    return entry ? entry->resources.size() : 0;
}

// Takes a handle that already holds the data, hence loaded is set while stored stays empty until
// the first write. No check is made for an id already in use, and entering the handle in the
// chain's table is left to the caller.
OpenResource& ResourceFile::Add(ResType type, SInt16 id, std::string name, Handle handle)
{
    TypeEntry* entry = FindType(type);
    if (!entry)
        entry = &mTypes.emplace_back(TypeEntry{type, {}});
    auto open = std::make_unique<OpenResource>();
    open->file = this;
    open->type = type;
    open->id = id;
    open->name = std::move(name);
    open->attributes = resChanged;
    open->handle = handle;
    open->loaded = true;
    mChanged = true;
    return *entry->resources.emplace_back(std::move(open));
}

// Destroys the resource, so a handle still registered for it must be unregistered first, or the
// chain's table would point at freed memory.
void ResourceFile::Remove(OpenResource& resource)
{
    TypeEntry* entry = FindType(resource.type);
    if (!entry)
        return;
    std::erase_if(entry->resources, [&](const auto& r) { return r.get() == &resource; });
    // An emptied type goes too, so CountTypes and TypeAt no longer show it.
    if (entry->resources.empty())
        std::erase_if(mTypes, [&](const TypeEntry& t) { return &t == entry; });
    mChanged = true;
}

bool ResourceFile::WritesFromHandle(const OpenResource& resource)
{
    // Unchanged data stays as the fork has it, whatever happened to the handle in memory.
    return resource.Unwritten() && resource.handle && resource.loaded;
}

// Relies on contents having the same types and resources in the same order as mTypes.
// WritesFromHandle must also answer as it did when the map was built, so flags and handles may not
// change before this runs. Resources written from their handles lent nothing and keep their old
// stored bytes.
void ResourceFile::GiveBackLent(ResourceMapContents& contents)
{
    for (std::size_t t = 0; t < mTypes.size(); ++t)
        for (std::size_t r = 0; r < mTypes[t].resources.size(); ++r)
            if (OpenResource& resource = *mTypes[t].resources[r]; !WritesFromHandle(resource))
                resource.stored = std::move(contents.types[t].resources[r].data);
}

// Writes whether or not anything changed; callers ask NeedsWrite first. After a failure the
// changed flags stay set, so a later update tries again.
OSStatus ResourceFile::Write()
{
    // The bytes the fork already has are lent to the map that is written, not copied (a
    // script's resources can be megabytes); they go back whatever happens.
    ResourceMapContents contents;
    contents.fileAttributes = mFileAttributes & ~UInt16(mapChanged);
    for (const TypeEntry& entry : mTypes) {
        ResourceMapType& type = contents.types.emplace_back();
        type.type = entry.type;
        for (const auto& resource : entry.resources) {
            // Say a changed, loaded resource has 10 bytes in its handle and 4 in stored: the 10
            // are copied into the map and the 4 stay put. An unchanged one has its stored bytes
            // moved out and is empty until they come back.
            std::string data = WritesFromHandle(*resource)
                                   ? std::string(*resource->handle, std::size_t(GetHandleSize(resource->handle)))
                                   : std::move(resource->stored);
            type.resources.push_back({resource->id, resource->name,
                                      UInt8(resource->attributes & ~resChanged), std::move(data)});
        }
    }
    std::string fork;
    OSStatus err = noErr;
    try {
        err = WriteResourceMap(contents, fork);
        // Reached only with a complete map, so a map that cannot be built leaves the fork
        // untouched.
        if (err == noErr)
            err = WriteWholeFork(mRef, mFork, fork);
    } catch (...) {
        GiveBackLent(contents);
        throw;
    }
    if (err != noErr) {
        GiveBackLent(contents);
        return err;
    }

    // The fork now holds these bytes, so they become the stored data, including those copied from
    // handles. Clearing resChanged and setting inFork make the next write use stored unless the
    // resource is changed again.
    for (std::size_t t = 0; t < mTypes.size(); ++t) {
        for (std::size_t r = 0; r < mTypes[t].resources.size(); ++r) {
            OpenResource& resource = *mTypes[t].resources[r];
            resource.stored = std::move(contents.types[t].resources[r].data);
            resource.inFork = true;
            resource.attributes &= UInt8(~resChanged);
        }
    }
    mChanged = false;
    return noErr;
}

// A resource that was unregistered has no handle here, so a handle detached from its file outlives
// the close.
std::vector<Handle> ResourceFile::OwnedHandles() const
{
    std::vector<Handle> handles;
    for (const TypeEntry& entry : mTypes)
        for (const auto& resource : entry.resources)
            if (resource->handle)
                handles.push_back(resource->handle);
    return handles;
}

}  // namespace Files

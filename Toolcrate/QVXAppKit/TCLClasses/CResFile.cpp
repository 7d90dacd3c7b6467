// CResFile: opening a resource map, and storing, retrieving and deleting resources in it.

#include "TCLClasses/CResFile.h"

#include "TCLClasses/BundleResourceMap.h"

#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/SHandle.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "Foundation/Bundle.h"

#include <algorithm>
#include <cstring>

namespace {

// The Resource Manager's status after a call, thrown when it is a failure.
void FailResError()
{
    FailOSErr(ResError());
}

// After a lookup that found nothing: not-found (or no status) means "none", anything else
// is thrown.
void FailUnlessNotFound()
{
    const OSErr status = ResError();
    if (status != noErr && status != resNotFound)
        throw long(status);
}

// After a lookup that must find something: the Resource Manager's status, or resNotFound
// when it reports none.
[[noreturn]] void ThrowMissing()
{
    const OSErr status = ResError();
    throw long(status != noErr ? long(status) : long(resNotFound));
}

ResType TypeCode(unsigned long type)
{
    return ResType(type);
}

}  // namespace

// For the duration of one resource operation: this map is current (through the MakeCurrent
// slot), and optionally resource loading is off. The previously current file comes back and
// loading is on again however the operation ends.
class CResFile::ResourceScope {
public:
    ResourceScope(CResFile& file, bool loadingOff) : mSaved(CurResFile())
    {
        try {
            file.MakeCurrent();
        } catch (...) {
            UseResFile(mSaved);
            throw;
        }
        if (loadingOff) {
            SetResLoad(false);
            mLoadingOff = true;
        }
    }
    ~ResourceScope()
    {
        if (mLoadingOff)
            SetResLoad(true);
        UseResFile(mSaved);
    }
    ResourceScope(const ResourceScope&) = delete;
    ResourceScope& operator=(const ResourceScope&) = delete;

    // For the steps that need the data of what they find.
    void LoadingOn()
    {
        SetResLoad(true);
        mLoadingOff = false;
    }

private:
    ResFileRefNum mSaved;
    bool mLoadingOff = false;
};

CResFile::CResFile() = default;

CResFile::~CResFile()
{
    CResFile::Close();
}

// --- Opening and closing --------------------------------------------------------------------

void CResFile::Open(signed char permission)
{
    Close();
    bool isFile = false;
    try {
        ResolveFileAlias();
        isFile = true;
    } catch (long) {
        // An alias that leads nowhere, or a folder: the item itself may still have a map (a
        // bundle's), so go on with it.
    }
    const FSRef item = ItemRef();

    ResFileRefNum refNum = FSOpenResFile(&item, permission);
    if (refNum <= 0) {
        // A map kept in the data fork is only ever read.
        ResFileRefNum dataForkMap = kResFileNotOpened;
        if (FSOpenResourceFile(&item, 0, nullptr, fsRdPerm, &dataForkMap) == noErr && dataForkMap > 0)
            refNum = dataForkMap;
    }
    // Only a folder (a package) keeps its map in its bundle: an item resolved as a file has
    // none, and looking for one would only build its URL to find that out.
    if (refNum <= 0 && isFile)
        throw long(fnfErr);
    if (refNum <= 0) {
        std::shared_ptr<Foundation::Bundle> bundle;
        try {
            bundle = CFileSpec(item).GetBundle();
        } catch (long) {
            bundle = nullptr;
        }
        if (!bundle)
            throw long(fnfErr);
        refNum = OpenBundleResourceMap(*bundle);
        if (refNum <= 0)
            throw long(fnfErr);
        if (const OSErr pending = ResError(); pending != noErr) {
            CloseBundleResourceMap(*bundle, refNum);
            throw long(pending);
        }
        mBundle = std::move(bundle);
    }
    mRefNum = refNum;
}

void CResFile::Close()
{
    if (mRefNum <= 0)
        return;
    if (mBundle) {
        CloseBundleResourceMap(*mBundle, mRefNum);
        mRefNum = 0;
        mBundle.reset();
        return;
    }
    CloseResFile(mRefNum);
    mRefNum = 0;
}

bool CResFile::IsOpen() const
{
    return mRefNum != 0;
}

bool CResFile::IsBundleResourceFile() const
{
    return CResFile::IsOpen() && mBundle != nullptr;
}

void CResFile::MakeCurrent()
{
    UseResFile(mRefNum);
    FailResError();
}

// --- The file and its forks ------------------------------------------------------------------

void CResFile::CreateMapInFork(unsigned long creator, unsigned long type, bool inDataFork)
{
    if (!ExistsOnDisk())
        CFile::CreateNew(creator, type);
    const FSRef item = ItemRef();
    HFSUniStr255 forkName{};
    if (!inDataFork)
        FSGetResourceForkName(&forkName);
    FailOSErr(FSCreateResourceFork(&item, forkName.length, forkName.unicode, 0));
}

void CResFile::CreateNew(unsigned long creator, unsigned long type)
{
    CreateMapInFork(creator, type, false);
}

void CResFile::CreateNewDataFork(unsigned long creator, unsigned long type)
{
    CreateMapInFork(creator, type, true);
}

bool CResFile::BundleHasResourceMap() const
{
    std::shared_ptr<Foundation::Bundle> bundle;
    try {
        bundle = CFileSpec(ItemRef()).GetBundle();
    } catch (long) {
        return false;
    }
    if (!bundle)
        return false;
    const ResFileRefNum refNum = OpenBundleResourceMap(*bundle);
    if (refNum <= 0)
        return false;
    CloseBundleResourceMap(*bundle, refNum);
    return true;
}

bool CResFile::HasResFork()
{
    if (IsOpen())
        return true;
    if (!ExistsOnDisk())
        return false;
    const FSRef item = ItemRef();
    FSCatalogInfo info{};
    const OSErr status = FSGetCatalogInfo(&item, kFSCatInfoRsrcSizes, &info, nullptr, nullptr, nullptr);
    if (status == fnfErr)
        return BundleHasResourceMap();
    FailOSErr(status);
    return info.rsrcLogicalSize != 0;
}

void CResFile::Update()
{
    // The map replaces the fork on disk as a whole, so once it is written there is nothing
    // left to flush.
    UpdateResFile(mRefNum);
    FailResError();
}

// --- Storing ---------------------------------------------------------------------------------

void CResFile::StoreData(unsigned long type, short id, const char* bytes, long size,
                         const unsigned char* name, long attributes)
{
    if (size < 0 || (bytes == nullptr && size > 0))
        throw long(paramErr);
    SHandle data(NewHandle(Size(size)));
    if (data.IsNull()) {
        const OSErr status = MemError();
        throw long(status != noErr ? long(status) : long(memFullErr));
    }
    if (size > 0)
        std::memcpy(*data.Get(), bytes, std::size_t(size));
    StoreResource(type, id, data.Get(), name, attributes);
}

void CResFile::StoreResource(unsigned long type, short id, Handle data, const unsigned char* name,
                             long attributes)
{
    if (data == nullptr)
        throw long(nilHandleErr);
    ResourceScope scope(*this, true);

    // Away with the resource this one replaces, protected or not. The map is not written
    // here: the fork keeps the old resource until the map is next written, with the new one
    // in its place (writing it now would rewrite the whole fork once more per resource, and
    // leave it for a while with neither).
    if (Handle old = Get1Resource(TypeCode(type), id)) {
        bool removed = false;
        try {
            SetResAttrs(old, 0);
            FailResError();
            RemoveResource(old);
            FailResError();
            removed = true;
            DisposeHandle(old);
        } catch (...) {
            if (!removed)
                ReleaseResource(old);
            throw;
        }
    } else {
        FailUnlessNotFound();
    }

    scope.LoadingOn();
    static const Str255 kEmptyName = {0};
    AddResource(data, TypeCode(type), id, name != nullptr ? name : kEmptyName);
    FailResError();
    try {
        if (attributes != 0) {
            SetResAttrs(data, ResAttributes(attributes | resChanged));
            FailResError();
        }
        WriteResource(data);
        FailResError();
        // The map keeps the written bytes; the handle goes back to the caller.
        DetachResource(data);
        FailResError();
    } catch (...) {
        // The handle must not stay with the map: the caller disposes of it.
        SetResAttrs(data, 0);
        RemoveResource(data);
        throw;
    }
}

short CResFile::GetUniqueResourceID(unsigned long type)
{
    ResourceScope scope(*this, false);
    const ResID id = Unique1ID(TypeCode(type));
    FailResError();
    return id;
}

void CResFile::DeleteResource(unsigned long type, short id)
{
    ResourceScope scope(*this, true);
    Handle resource = Get1Resource(TypeCode(type), id);
    if (resource == nullptr) {
        FailUnlessNotFound();
        return;
    }
    SetResAttrs(resource, ResAttributes(GetResAttrs(resource) & ~resProtected));
    RemoveResource(resource);
    FailResError();
    DisposeHandle(resource);
    Update();
}

// --- Looking up and retrieving ----------------------------------------------------------------

bool CResFile::ResourceExists(unsigned long type, short id)
{
    ResourceScope scope(*this, true);
    Handle resource = Get1Resource(TypeCode(type), id);
    if (resource == nullptr) {
        FailUnlessNotFound();
        return false;
    }
    ReleaseResource(resource);
    return true;
}

bool CResFile::ResourceExists(unsigned long type, const unsigned char* name)
{
    if (name == nullptr)
        throw long(paramErr);
    ResourceScope scope(*this, true);
    Handle resource = Get1NamedResource(TypeCode(type), name);
    if (resource == nullptr) {
        FailUnlessNotFound();
        return false;
    }
    ReleaseResource(resource);
    return true;
}

namespace {

// Copies what fits of the resource's bytes into the caller's buffer: never more than
// `size` bytes and never more than the resource holds.
void CopyResourceBytes(Handle resource, char* buffer, long size)
{
    if (size <= 0)
        return;
    const Size available = GetHandleSize(resource);
    const Size count = std::min<Size>(Size(size), std::max<Size>(available, 0));
    if (count > 0)
        std::memcpy(buffer, *resource, std::size_t(count));
}

// Releases a retrieved resource however the copying ends.
class ReleaseWhenDone {
public:
    explicit ReleaseWhenDone(Handle resource) : mResource(resource) {}
    ~ReleaseWhenDone() { ReleaseResource(mResource); }
    ReleaseWhenDone(const ReleaseWhenDone&) = delete;
    ReleaseWhenDone& operator=(const ReleaseWhenDone&) = delete;

private:
    Handle mResource;
};

}  // namespace

void CResFile::RetrieveData(unsigned long type, const unsigned char* name, char* buffer, long size,
                            short* id, long* attributes)
{
    if (name == nullptr || (buffer == nullptr && size > 0))
        throw long(paramErr);
    ResourceScope scope(*this, false);
    Handle resource = Get1NamedResource(TypeCode(type), name);
    if (resource == nullptr)
        ThrowMissing();
    ReleaseWhenDone release(resource);
    if (attributes != nullptr)
        *attributes = GetResAttrs(resource);
    if (id != nullptr)
        GetResInfo(resource, id, nullptr, nullptr);
    CopyResourceBytes(resource, buffer, size);
}

void CResFile::RetrieveData(unsigned long type, short id, char* buffer, long size,
                            unsigned char* name, long* attributes)
{
    if (buffer == nullptr && size > 0)
        throw long(paramErr);
    ResourceScope scope(*this, false);
    Handle resource = Get1Resource(TypeCode(type), id);
    if (resource == nullptr)
        ThrowMissing();
    ReleaseWhenDone release(resource);
    if (attributes != nullptr)
        *attributes = GetResAttrs(resource);
    if (name != nullptr)
        GetResInfo(resource, nullptr, nullptr, name);
    CopyResourceBytes(resource, buffer, size);
}

Handle CResFile::RetrieveResource(unsigned long type, short id, unsigned char* name,
                                  short* attributes)
{
    ResourceScope scope(*this, false);
    Handle resource = Get1Resource(TypeCode(type), id);
    if (resource == nullptr) {
        FailUnlessNotFound();
        return nullptr;
    }
    if (name != nullptr)
        GetResInfo(resource, nullptr, nullptr, name);
    if (attributes != nullptr)
        *attributes = GetResAttrs(resource);
    DetachResource(resource);
    FailResError();
    return resource;
}

Handle CResFile::RetrieveResource(unsigned long type, const unsigned char* name, short* id,
                                  short* attributes)
{
    if (name == nullptr)
        throw long(paramErr);
    ResourceScope scope(*this, false);
    Handle resource = Get1NamedResource(TypeCode(type), name);
    if (resource == nullptr) {
        FailUnlessNotFound();
        return nullptr;
    }
    if (id != nullptr)
        GetResInfo(resource, id, nullptr, nullptr);
    if (attributes != nullptr)
        *attributes = GetResAttrs(resource);
    DetachResource(resource);
    FailResError();
    return resource;
}

Handle CResFile::RetrieveEmptyResource(unsigned long type, short id)
{
    ResourceScope scope(*this, true);
    Handle resource = Get1Resource(TypeCode(type), id);
    if (resource == nullptr)
        FailUnlessNotFound();
    return resource;
}

Handle CResFile::RetrieveEmptyResource(unsigned long type, const unsigned char* name)
{
    if (name == nullptr)
        throw long(paramErr);
    ResourceScope scope(*this, true);
    Handle resource = Get1NamedResource(TypeCode(type), name);
    if (resource == nullptr)
        FailUnlessNotFound();
    return resource;
}

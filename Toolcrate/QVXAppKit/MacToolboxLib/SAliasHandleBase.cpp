// SAliasHandleBase: making, resolving, naming and comparing alias records.

#include "MacToolboxLib/SAliasHandleBase.h"

#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/FileIdentity.h"

#include "CarbonCore/MacMemory.h"

#include <cstring>
#include <variant>

SAliasHandleBase::~SAliasHandleBase() = default;

// --- Making and updating ---------------------------------------------------------------------

void SAliasHandleBase::Make(const CFileSpec& target)
{
    FreeAliasHandle();
    FailOSErr(FSNewAlias(nullptr, &target, &GetAliasHandle()));
}

void SAliasHandleBase::Make(const CFileSpec& fromFile, const CFileSpec& target)
{
    FreeAliasHandle();
    FailOSErr(FSNewAlias(&fromFile, &target, &GetAliasHandle()));
}

void SAliasHandleBase::Make(const void* bytes, long length)
{
    if (length < 0 || (length > 0 && bytes == nullptr))
        throw long(paramErr);
    FreeAliasHandle();
    Handle record = NewHandleClear(Size(length));
    if (record == nullptr)
        throw long(memFullErr);
    if (length > 0)
        std::memcpy(*record, bytes, std::size_t(length));
    GetAliasHandle() = reinterpret_cast<AliasHandle>(record);
}

void SAliasHandleBase::Update(const CFileSpec& target)
{
    Boolean wasChanged = false;
    FailOSErr(FSUpdateAlias(nullptr, &target, GetAliasHandle(), &wasChanged));
}

void SAliasHandleBase::Update(const CFileSpec& fromFile, const CFileSpec& target)
{
    Boolean wasChanged = false;
    FailOSErr(FSUpdateAlias(&fromFile, &target, GetAliasHandle(), &wasChanged));
}

// --- Resolving -------------------------------------------------------------------------------

namespace {

// Writes the outputs of a successful resolution.
OSErr Deliver(OSErr status, const CFileSpec& found, Boolean changed, CFileSpec& target, bool* wasChanged)
{
    if (status != noErr)
        return status;
    target = found;
    if (wasChanged != nullptr)
        *wasChanged = changed;
    return noErr;
}

}  // namespace

OSErr SAliasHandleBase::ResolveNoThrow(CFileSpec& target, bool* wasChanged) const
{
    CFileSpec found;
    Boolean changed = false;
    const OSErr status = FSResolveAlias(nullptr, GetAliasHandle(), &found, &changed);
    return Deliver(status, found, changed, target, wasChanged);
}

OSErr SAliasHandleBase::ResolveNoThrow(const CFileSpec& fromFile, CFileSpec& target, bool* wasChanged) const
{
    CFileSpec found;
    Boolean changed = false;
    const OSErr status = FSResolveAlias(&fromFile, GetAliasHandle(), &found, &changed);
    return Deliver(status, found, changed, target, wasChanged);
}

void SAliasHandleBase::Resolve(CFileSpec& target, bool* wasChanged) const
{
    FailOSErr(ResolveNoThrow(target, wasChanged));
}

void SAliasHandleBase::Resolve(const CFileSpec& fromFile, CFileSpec& target, bool* wasChanged) const
{
    FailOSErr(ResolveNoThrow(fromFile, target, wasChanged));
}

OSErr SAliasHandleBase::ResolveFastNoThrow(CFileSpec& target, bool* needsUpdate)
{
    CFileSpec found;
    short count = 1;
    Boolean update = false;
    const OSErr status = FSMatchAlias(nullptr, kARMSearch | kARMNoUI, GetAliasHandle(), &count, &found,
                                      &update, nullptr, nullptr);
    if (status == noErr && count < 1)
        return fnfErr;
    return Deliver(status, found, update, target, needsUpdate);
}

void SAliasHandleBase::ResolveFast(CFileSpec& target, bool* needsUpdate)
{
    FailOSErr(ResolveFastNoThrow(target, needsUpdate));
}

OSErr SAliasHandleBase::FollowFinderAliasNoThrow(CFileSpec& target, bool logOn, bool* wasChanged) const
{
    CFileSpec found;
    Boolean changed = false;
    const OSErr status = FSFollowFinderAlias(nullptr, GetAliasHandle(), logOn, &found, &changed);
    return Deliver(status, found, changed, target, wasChanged);
}

void SAliasHandleBase::FollowFinderAlias(CFileSpec& target, bool logOn, bool* wasChanged) const
{
    FailOSErr(FollowFinderAliasNoThrow(target, logOn, wasChanged));
}

CFileSpec SAliasHandleBase::GetFileSpec() const
{
    CFileSpec item;
    Resolve(item, nullptr);
    return item;
}

// --- Names -----------------------------------------------------------------------------------

TCLString SAliasHandleBase::GetAliasName() const
{
    HFSUniStr255 name{};
    FailOSErr(FSCopyAliasInfo(GetAliasHandle(), &name, nullptr, nullptr, nullptr, nullptr));
    return ToTCLString(name);
}

TCLString SAliasHandleBase::GetResolvedName() const
{
    TCLString name;
    GetFileSpec().GetName(name);
    return name;
}

TCLString SAliasHandleBase::GetName() const
{
    try {
        return GetResolvedName();
    } catch (...) {
        return GetAliasName();
    }
}

// --- Comparison ------------------------------------------------------------------------------

bool SAliasHandleBase::operator==(const CFileSpec& item) const
{
    try {
        const CFileSpec resolved = GetFileSpec();
        return FSCompareFSRefs(&resolved, &item) == noErr;
    } catch (...) {
        return false;
    }
}

namespace {

// What a record sorts by, worked out from that record alone so that the order is a strict
// weak ordering: the identity of the item it resolves to, or else its stored name. Resolved
// records (the index 0 alternative) come first.
using AliasSortKey = std::variant<FileIdentity, TCLString>;

AliasSortKey SortKeyOf(const SAliasHandleBase& alias)
{
    try {
        return IdentityOf(alias.GetFileSpec());
    } catch (...) {
        return alias.GetAliasName();
    }
}

}  // namespace

bool SAliasHandleBase::operator==(const SAliasHandleBase& other) const
{
    return SortKeyOf(*this) == SortKeyOf(other);
}

bool SAliasHandleBase::operator<(const SAliasHandleBase& other) const
{
    return SortKeyOf(*this) < SortKeyOf(other);
}

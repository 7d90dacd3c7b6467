// CFileSpec: names, paths, catalog information, children and ordering.

#include "MacToolboxLib/CFileSpec.h"

#include "MacToolboxLib/CFStringConversions.h"
#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/FileIdentity.h"
#include "MacToolboxLib/FileURLReferences.h"

#include "Files/FSRefCodec.h"
#include "Files/FileHelpers.h"
#include "Files/Folders.h"

#include <array>

namespace {

constexpr UInt32 kPathBufferSize = 3000;
constexpr SInt64 kSecondsFrom1904To1970 = 2082844800;

SInt64 WholeSeconds(const UTCDateTime& date)
{
    return (SInt64(date.highSeconds) << 32) | SInt64(date.lowSeconds);
}

QDateTime PointInTime(const UTCDateTime& date)
{
    const SInt64 milliseconds = (WholeSeconds(date) - kSecondsFrom1904To1970) * 1000
        + (SInt64(date.fraction) * 1000) / 65536;
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

}  // namespace

CFileSpec::CFileSpec(const QUrl& url) : FSRef{}
{
    if (url.isEmpty())
        return;
    FSRef item{};
    FailOSErr(FSRefOfFileURL(url, &item));
    static_cast<FSRef&>(*this) = item;
}

FSCatalogInfo CFileSpec::CatalogInfo(FSCatalogInfoBitmap which) const
{
    FSCatalogInfo info{};
    FailOSErr(FSGetCatalogInfo(this, which, &info, nullptr, nullptr, nullptr));
    return info;
}

// --- Names, paths, URLs ----------------------------------------------------------------------

void CFileSpec::GetName(HFSUniStr255& name) const
{
    FailOSErr(FSGetCatalogInfo(this, kFSCatInfoNone, nullptr, &name, nullptr, nullptr));
}

void CFileSpec::GetName(TCLString& name) const
{
    HFSUniStr255 catalogName;
    GetName(catalogName);
    name = ToTCLString(catalogName);
}

void CFileSpec::GetName(QString& name) const
{
    HFSUniStr255 catalogName;
    GetName(catalogName);
    name = ToCFString(catalogName);
}

std::string CFileSpec::GetPath() const
{
    std::array<UInt8, kPathBufferSize> path{};
    FailOSErr(FSRefMakePath(this, path.data(), kPathBufferSize));
    return reinterpret_cast<const char*>(path.data());
}

std::string CFileSpec::GetLastKnownPath() const
{
    std::string path;
    if (!Files::LastKnownPathOfRef(*this, path))
        return {};
    return path;
}

QUrl CFileSpec::GetURL() const
{
    QUrl url;
    if (FileURLOfFSRef(this, url) != noErr)
        return {};
    return url;
}

// --- Catalog ---------------------------------------------------------------------------------

FSVolumeRefNum CFileSpec::GetVolume() const
{
    FSVolumeRefNum volume = 0;
    FailOSErr(FSGetVRefNum(this, &volume));
    return volume;
}

UInt32 CFileSpec::GetNodeID() const
{
    return CatalogInfo(kFSCatInfoNodeID).nodeID;
}

CFileSpec CFileSpec::GetParent() const
{
    CFileSpec parent;
    FailOSErr(FSGetParentRef(this, &parent));
    return parent;
}

SInt64 CFileSpec::GetCreationDate() const
{
    return WholeSeconds(CatalogInfo(kFSCatInfoCreateDate).createDate);
}

SInt64 CFileSpec::GetModificationDate() const
{
    return WholeSeconds(CatalogInfo(kFSCatInfoContentMod).contentModDate);
}

QDateTime CFileSpec::GetCreationNSDate() const
{
    return PointInTime(CatalogInfo(kFSCatInfoCreateDate).createDate);
}

QDateTime CFileSpec::GetModificationNSDate() const
{
    return PointInTime(CatalogInfo(kFSCatInfoContentMod).contentModDate);
}

FinderInfo CFileSpec::GetFinderInfo() const
{
    FinderInfo info{};
    FailOSErr(FSGetFinderInfo(this, &info, nullptr, nullptr));
    return info;
}

void CFileSpec::SetFinderInfo(const FinderInfo& info) const
{
    FailOSErr(FSSetFinderInfo(this, &info, nullptr));
}

ExtendedFinderInfo CFileSpec::GetFinderXInfo() const
{
    ExtendedFinderInfo info{};
    FailOSErr(FSGetFinderInfo(this, nullptr, &info, nullptr));
    return info;
}

void CFileSpec::SetFinderXInfo(const ExtendedFinderInfo& info) const
{
    FailOSErr(FSSetFinderInfo(this, nullptr, &info));
}

UInt16 CFileSpec::GetPermissions() const
{
    return CatalogInfo(kFSCatInfoPermissions).permissions.mode;
}

void CFileSpec::SetPermissions(UInt16 mode) const
{
    FSCatalogInfo info = CatalogInfo(kFSCatInfoPermissions);
    info.permissions.mode = mode;
    FailOSErr(FSSetCatalogInfo(this, kFSCatInfoPermissions, &info));
}

// --- Kinds -----------------------------------------------------------------------------------

bool CFileSpec::IsFolder() const
{
    FSCatalogInfo info{};
    if (FSGetCatalogInfo(this, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) != noErr)
        return false;
    return (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;
}

bool CFileSpec::IsInTrash() const
{
    const FSVolumeRefNum volume = GetVolume();
    CFileSpec trash;
    if (FSFindFolder(volume, kTrashFolderType, kDontCreateFolder, &trash) != noErr)
        return false;
    // The item itself is not compared: the Trash folder is not in the Trash.
    CFileSpec current = *this;
    for (;;) {
        CFileSpec parent;
        if (FSGetParentRef(&current, &parent) != noErr || Files::IsNullRef(parent))
            return false;
        if (FSCompareFSRefs(&parent, &trash) == noErr)
            return true;
        current = parent;
    }
}

bool CFileSpec::IsStationaryPad() const
{
    return (GetFinderInfo().file.finderFlags & kIsStationery) != 0;
}

// --- Children --------------------------------------------------------------------------------

CFileSpec CFileSpec::Make(const TCLString& name) const
{
    CFileSpec child;
    FailOSErr(FSMakeFSRefUnicode(this, name.size(), reinterpret_cast<const UniChar*>(name.data()),
                                 kTextEncodingMacRoman, &child));
    return child;
}

CFileSpec CFileSpec::Make(const char* utf8Name) const
{
    if (utf8Name == nullptr)
        throw long(paramErr);
    return Make(QString::fromUtf8(utf8Name).toStdU16String());
}

bool CFileSpec::Exists(const TCLString& name) const
{
    try {
        Make(name);
        return true;
    } catch (...) {
        return false;
    }
}

// --- Ordering --------------------------------------------------------------------------------

FileIdentity IdentityOf(const FSRef& item)
{
    const CFileSpec spec(item);
    FileIdentity identity;
    identity.volume = spec.GetVolume();
    identity.nodeID = spec.GetNodeID();
    std::string path;
    Files::ItemStat stat;
    FailOSErr(Files::ResolveRef(&item, path, &stat));
    identity.device = stat.identity.device;
    identity.inode = stat.identity.inode;
    return identity;
}

bool CFileSpec::operator<(const CFileSpec& other) const
{
    const FileIdentity mine = IdentityOf(*this);
    return mine < IdentityOf(other);
}

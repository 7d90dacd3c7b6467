// CFile: specifying a file, resolving aliases, and the questions and changes that need no
// open fork.

#include "TCLClasses/CFile.h"

#include "TCLClasses/FileDescConversions.h"

#include "MacToolboxLib/CFStringConversions.h"
#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/TempFileName.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/FileHelpers.h"
#include "Files/Folders.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

CFile::CFile() = default;

CFile::~CFile() = default;

// --- Specifying ---------------------------------------------------------------------------------

void CFile::Specify(const CFile* other, bool asURL)
{
    if (other == nullptr)
        throw long(paramErr);
    CAEDesc desc;
    other->GetFileSpec(desc, asURL);
    // The cast selects the descriptor overload, which takes a copy, so this object doesn't depend
    // on `other` afterwards.
    Specify(static_cast<const CAEDescReader&>(desc), true);
}

void CFile::Specify(const CFileSpec& item, bool /*allowInteraction*/)
{
    const FSRef& ref = item;
    // A new target has to be resolved anew; with the old mark left set, ResolveFileAlias would
    // return without looking at it.
    mResolved = false;
    mFileDesc.Set(typeFSRef, &ref, Size(sizeof(FSRef)));
    mAllowInteraction = true;
}

void CFile::Specify(const std::string& posixPath, bool allowInteraction)
{
    FSRef item;
    // An FSRef can only refer to an existing item, so a path that leads nowhere fails here. A file
    // yet to be created must be specified by folder and name.
    FailOSErr(FSPathMakeRef(reinterpret_cast<const UInt8*>(posixPath.c_str()), &item, nullptr));
    Specify(CFileSpec(item), allowInteraction);
}

void CFile::Specify(const CFileSpec& folder, const QString& name, bool allowInteraction)
{
    HFSUniStr255 catalogName;
    FromCFString(name, catalogName);
    Specify(folder, catalogName, allowInteraction);
}

void CFile::Specify(const CFileSpec& folder, const HFSUniStr255& name, bool allowInteraction)
{
    mResolved = false;
    // Keeps the folder and the name instead of a reference to the item, so the file need not exist
    // yet; CreateNew builds on this. The other overloads that take a name convert it and end up
    // here.
    mFileDesc.SetCFURL(&folder, &name);
    mAllowInteraction = allowInteraction;
}

void CFile::Specify(const CFileSpec& folder, const TCLString& name, bool allowInteraction)
{
    HFSUniStr255 catalogName;
    FromTCLString(name, catalogName);
    Specify(folder, catalogName, allowInteraction);
}

void CFile::Specify(const CAEDescReader& desc, bool /*allowInteraction*/)
{
    // Reset before the test below, so that even specifying the object's own descriptor again makes
    // the next Open resolve the alias anew.
    mResolved = false;
    mAllowInteraction = true;
    // Our own descriptor, or a view of its data: copying would free what it is copied from.
    if (&desc == &mFileDesc
        || (desc.dataHandle != nullptr && desc.dataHandle == mFileDesc.dataHandle))
        return;
    mFileDesc.Copy(&desc);
}

namespace {

FSRef KnownFolder(short vRefNum, unsigned long folderType)
{
    FSRef folder;
    // kCreateFolder makes the folder if it is missing, so what fails here is a folder that can
    // neither be found nor made.
    FailOSErr(FSFindFolder(vRefNum, OSType(folderType), kCreateFolder, &folder));
    return folder;
}

}  // namespace

void CFile::SpecifyInKnownFolder(short vRefNum, unsigned long folderType, const TCLString& name,
                                 bool allowInteraction)
{
    Specify(CFileSpec(KnownFolder(vRefNum, folderType)), name, allowInteraction);
}

void CFile::SpecifyInKnownFolder(short vRefNum, unsigned long folderType, const HFSUniStr255& name,
                                 bool allowInteraction)
{
    Specify(CFileSpec(KnownFolder(vRefNum, folderType)), name, allowInteraction);
}

void CFile::SpecifyInKnownFolder(short vRefNum, unsigned long folderType, const QString& name,
                                 bool allowInteraction)
{
    Specify(CFileSpec(KnownFolder(vRefNum, folderType)), name, allowInteraction);
}

void CFile::SpecifyTempFile(short vRefNum, const TCLString& name)
{
    // Only this overload makes up a name when given an empty one; the other two use the name as it
    // comes.
    if (!name.empty()) {
        SpecifyInKnownFolder(vRefNum, kTemporaryFolderType, name, true);
        return;
    }
    SpecifyInKnownFolder(vRefNum, kTemporaryFolderType, MakeTempFileName(), true);
}

void CFile::SpecifyTempFile(short vRefNum, const HFSUniStr255& name)
{
    SpecifyInKnownFolder(vRefNum, kTemporaryFolderType, name, true);
}

void CFile::SpecifyTempFile(short vRefNum, const QString& name)
{
    SpecifyInKnownFolder(vRefNum, kTemporaryFolderType, name, true);
}

// --- Alias resolution --------------------------------------------------------------------------

void CFile::ResolveFileAlias()
{
    // Uses the choice remembered by the last Specify. Open takes this route.
    ResolveFileAlias(mAllowInteraction);
}

void CFile::ResolveFileAlias(bool allowInteraction)
{
    // Once per Specify: after a success, later calls return here without touching the disk.
    if (mResolved)
        return;
    FSRef item = ItemRef();
    Boolean isFolder = false;
    Boolean wasAliased = false;
    unsigned long mountFlags = 0;
    // Keeps the system from showing a dialog, for example when the target's volume has to be
    // mounted.
    if (!allowInteraction)
        mountFlags = kResolveAliasFileNoUI;
    // `true` follows a chain of aliases to its end. `item` is changed in place and holds the
    // target afterwards.
    FailOSErr(FSResolveAliasFileWithMountFlags(&item, true, &isFolder, &wasAliased, mountFlags));
    // From now on the object stands for the target, so GetName, ChangeName and ThrowOut act on
    // that file and no longer on the alias.
    if (wasAliased)
        mFileDesc.Set(typeFSRef, &item, Size(sizeof(FSRef)));
    // A file object never opens a folder.
    if (isFolder)
        throw long(paramErr);
    // Set only after everything has succeeded; for a folder the mark stays clear, so a second call
    // fails again instead of passing.
    mResolved = true;
}

// --- Opening -----------------------------------------------------------------------------------

void CFile::Open(signed char /*permission*/) {}

// There is no fork to close at this level. The call is virtual, so the Close in CreateNew and
// ThrowOut reaches the fork of a derived class such as CDataFile.
void CFile::Close() {}

bool CFile::IsOpen() const
{
    return false;
}

// --- Querying ----------------------------------------------------------------------------------

FSRef CFile::ItemRef() const
{
    // Converted from mFileDesc at each call and never cached, so a change of the descriptor takes
    // effect at once.
    FSRef item;
    FileDescConversions::ItemOfDesc(mFileDesc, item);
    return item;
}

void CFile::FolderAndName(FSRef& folder, HFSUniStr255& name) const
{
    mFileDesc.GetFileSpec(&folder, &name);
}

bool CFile::IsLocked() const
{
    const FSRef item = ItemRef();
    // Any status but noErr counts as locked, a failed lookup included.
    return FSCheckLock(&item) != noErr;
}

bool CFile::IsStationaryPad() const
{
    return CFileSpec(ItemRef()).IsStationaryPad();
}

bool CFile::ExistsOnDisk() const
{
    try {
        const FSRef item = ItemRef();
        // No catalog fields are requested, so only the status matters. An item that can't be
        // converted throws in ItemRef and counts as absent too.
        return FSGetCatalogInfo(&item, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr) == noErr;
    } catch (...) {
        return false;
    }
}

bool CFile::IsFileInTrash() const
{
    // Answers false for an item that is gone, where ItemRef might otherwise throw.
    if (!ExistsOnDisk())
        return false;
    return CFileSpec(ItemRef()).IsInTrash();
}

void CFile::GetName(TCLString& name) const
{
    FSRef folder;
    HFSUniStr255 catalogName;
    FolderAndName(folder, catalogName);
    name = ToTCLString(catalogName);
}

void CFile::GetName(QString& name) const
{
    FSRef folder;
    HFSUniStr255 catalogName;
    FolderAndName(folder, catalogName);
    name = ToCFString(catalogName);
}

void CFile::GetName(HFSUniStr255& name) const
{
    FSRef folder;
    FolderAndName(folder, name);
}

void CFile::GetMacFileInfo(FInfo& info) const
{
    const FSRef item = ItemRef();
    FinderInfo finderInfo{};
    FailOSErr(FSGetFinderInfo(&item, &finderInfo, nullptr, nullptr));
    // The fields are copied one by one below; this only guards the assumption that both layouts
    // have the same size.
    static_assert(sizeof(FInfo) == sizeof(FileInfo));
    info.fdType = finderInfo.file.fileType;
    info.fdCreator = finderInfo.file.fileCreator;
    info.fdFlags = finderInfo.file.finderFlags;
    info.fdLocation = finderInfo.file.location;
    info.fdFldr = SInt16(finderInfo.file.reservedField);
}

void CFile::SetMacFileInfo(FInfo& info) const
{
    const FSRef item = ItemRef();
    FinderInfo finderInfo{};
    finderInfo.file.fileType = info.fdType;
    finderInfo.file.fileCreator = info.fdCreator;
    finderInfo.file.finderFlags = info.fdFlags;
    finderInfo.file.location = info.fdLocation;
    finderInfo.file.reservedField = UInt16(info.fdFldr);
    // All five fields of the basic record are replaced, so a caller who wants to change one should
    // start from GetMacFileInfo. The null pointer leaves the extended Finder information alone.
    FailOSErr(FSSetFinderInfo(&item, &finderInfo, nullptr));
}

CFileSpec CFile::GetFileSpec() const
{
    return CFileSpec(ItemRef());
}

OSType CFile::GetFileType() const
{
    const FSRef item = ItemRef();
    OSType type = 0;
    GetFileTypeAndCreator(&item, &type, nullptr);
    return type;
}

OSType CFile::GetCreator() const
{
    const FSRef item = ItemRef();
    OSType creator = 0;
    GetFileTypeAndCreator(&item, nullptr, &creator);
    return creator;
}

short CFile::GetVolumeNumber() const
{
    const FSRef item = ItemRef();
    FSVolumeRefNum volume = 0;
    FailOSErr(FSGetVRefNum(&item, &volume));
    return volume;
}

AliasHandle CFile::GetAlias() const
{
    const FSRef item = ItemRef();
    AliasHandle alias = nullptr;
    // Without a starting file the alias isn't relative to anything. The caller owns the handle and
    // must dispose of it.
    FailOSErr(FSNewAlias(nullptr, &item, &alias));
    return alias;
}

void CFile::GetFileSpec(FSRef& item) const
{
    item = ItemRef();
}

void CFile::GetFileSpec(FSRef* item) const
{
    if (item == nullptr)
        throw long(paramErr);
    *item = ItemRef();
}

void CFile::GetFileSpec(FSRef& folder, HFSUniStr255& name) const
{
    FolderAndName(folder, name);
}

void CFile::GetFileSpec(FSRef* folder, HFSUniStr255* name) const
{
    if (folder == nullptr || name == nullptr)
        throw long(paramErr);
    FolderAndName(*folder, *name);
}

void CFile::GetFileSpec(CAEDesc& desc, bool asURL) const
{
    // Copying the descriptor onto itself would free the data it is copied from.
    if (&desc == &mFileDesc)
        return;
    if (asURL)
        FileDescConversions::CopyAsFileURL(mFileDesc, desc);
    else
        desc.Copy(&mFileDesc);
}

CFileSpec CFile::GetParent() const
{
    FSRef folder;
    HFSUniStr255 name;
    FolderAndName(folder, name);
    return CFileSpec(folder);
}

short CFile::GetAccessRights() const
{
    constexpr short kWriteRefused = 4;
    const std::string path = CFileSpec(ItemRef()).GetPath();
    // Gives 4 only when the system denies write permission; any other failure, such as a missing
    // file, gives 0 like success.
    if (::access(path.c_str(), W_OK) != 0 && errno == EACCES)
        return kWriteRefused;
    return 0;
}

unsigned short CFile::GetPermissions() const
{
    return CFileSpec(ItemRef()).GetPermissions();
}

void CFile::SetPermissions(unsigned short mode)
{
    CFileSpec(ItemRef()).SetPermissions(mode);
}

SInt64 CFile::GetModificationDate() const
{
    return CFileSpec(ItemRef()).GetModificationDate();
}

SInt64 CFile::GetCreationDate() const
{
    return CFileSpec(ItemRef()).GetCreationDate();
}

// --- Changing the item -------------------------------------------------------------------------

void CFile::CreateNew(unsigned long creator, unsigned long type)
{
    Close();
    FSRef folder;
    HFSUniStr255 name;
    // Asks for folder and name rather than ItemRef, because the item doesn't exist yet and has no
    // FSRef.
    FolderAndName(folder, name);
    FSCatalogInfo info{};
    FileInfo finderInfo{};
    finderInfo.fileType = OSType(type);
    finderInfo.fileCreator = OSType(creator);
    static_assert(sizeof(finderInfo) == sizeof(info.finderInfo));
    // The catalog record keeps the Finder information as raw bytes, hence the copy and the size
    // check before it.
    std::memcpy(info.finderInfo, &finderInfo, sizeof(finderInfo));
    // Only the Finder information is taken from `info`; its other fields are zero and ignored. A
    // name already in use in the folder makes the call fail, so an existing file isn't
    // overwritten.
    FailOSErr(FSCreateFileUnicode(&folder, name.length, name.unicode, kFSCatInfoFinderInfo, &info,
                                  nullptr, nullptr));
}

void CFile::ThrowOut()
{
    // The object's own open fork would make the file busy, so it is closed before the deletion.
    Close();
    const FSRef item = ItemRef();
    const OSErr status = FSDeleteObject(&item);
    // The File Manager also reports this status for a folder that isn't empty. The folder is then
    // deleted with everything in it, at once and not by way of the Trash.
    if (status == fBsyErr) {
        FailOSErr(FSDeleteContainer(&item));
        return;
    }
    FailOSErr(status);
}

void CFile::ChangeName(unsigned char* name)
{
    if (name == nullptr)
        throw long(paramErr);
    const FSRef item = ItemRef();
    HFSUniStr255 newName;
    // `name` is a Pascal string, its length in the first byte, read in the system's text encoding.
    FailOSErr(HFSNameGetUnicodeName(name, CarbonCore::SystemTextEncoding(), &newName));
    FSRef renamed;
    FailOSErr(FSRenameUnicode(&item, newName.length, newName.unicode, kTextEncodingUnicodeDefault,
                              &renamed));
    // Without this a descriptor made of folder and name would go on naming the old file, which no
    // longer exists.
    mFileDesc.Set(typeFSRef, &renamed, Size(sizeof(FSRef)));
}

void CFile::MakeInvisible()
{
    const FSRef item = ItemRef();
    // Changes just the invisible flag; type, creator and the other Finder flags keep their values,
    // as they do in MakeVisible.
    FailOSErr(FSSetInvisible(&item));
}

void CFile::MakeVisible()
{
    const FSRef item = ItemRef();
    FailOSErr(FSClearInvisible(&item));
}

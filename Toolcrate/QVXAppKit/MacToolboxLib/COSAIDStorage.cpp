// Storing the script a COSAIDReader names: into a descriptor, into a file's data fork, or as
// the resource 'scpt' 128 of its resource fork. The file is named by itself, by its folder and
// name, or by a file URL; the last two forms create a missing file (type 'osas').
//
// Neither form can leave a file worse than it was: the data fork is replaced as a whole (a
// temporary file swapped in), and the resource fork keeps its old 'scpt' 128 until the new
// map has been written, which the Resource Manager also does by swapping in a new fork.

#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/ToolboxCodes.h"

#include "MacToolboxLib/FileURLReferences.h"
#include "MacToolboxLib/SCurResFile.h"

#include "CarbonCore/MacMemory.h"
#include "Files/Forks.h"
#include "Files/Resources.h"

#include <cstring>

using namespace ToolboxCodes;

namespace {

// Names are Unicode: the encoding hint of a new reference is not used.
constexpr TextEncoding kNameEncodingHint = 0;

// Catalog information of a new script file: type 'osas', the creator, no Finder flags, the
// icon at (0, 0).
FSCatalogInfo NewScriptFileInfo(OSType creator)
{
    FSCatalogInfo info{};
    FileInfo finder{};
    finder.fileType = kOSAFileType;
    finder.fileCreator = creator;
    std::memcpy(info.finderInfo, &finder, sizeof finder);
    return info;
}

// The folder and the name of the item a file URL (UTF-16 text) names; the item need not
// exist. -108 for text that is no URL, a URL without a last component or one whose folder
// cannot be found, -43 when no folder URL can be made.
void ResolveURL(unsigned short length, const unsigned short* units, FSRef& folder,
                HFSUniStr255& name)
{
    if (units == nullptr && length > 0)
        throw long(memFullErr);
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(units), qsizetype(length));
    const QUrl url = QUrl(text, QUrl::StrictMode).adjusted(QUrl::StripTrailingSlash);
    if (text.isEmpty() || !url.isValid())
        throw long(memFullErr);
    const QUrl parent = url.adjusted(QUrl::RemoveFilename);
    if (!parent.isValid() || parent == url)
        throw long(fnfErr);
    const QString last = url.fileName(QUrl::FullyDecoded);
    if (last.isEmpty())
        throw long(memFullErr);
    if (last.size() > qsizetype(std::size(name.unicode)))
        throw long(bdNamErr);
    if (FSRefOfFileURL(parent, &folder) != noErr)
        throw long(memFullErr);
    name.length = UInt16(last.size());
    std::memcpy(name.unicode, last.utf16(), std::size_t(last.size()) * sizeof(UniChar));
}

void ThrowResError(OSErr fallback)
{
    const OSErr status = ResError();
    throw long(status != noErr ? status : fallback);
}

// The resource fork of the named file opened for changes; a missing file is made with an
// empty resource map, and so is a missing resource fork of an existing file. A fork that holds
// something other than a resource map is never replaced.
ResFileRefNum OpenResourceForkForChanges(const FSRef* folder, const HFSUniStr255* name,
                                          OSType creator)
{
    if (folder == nullptr || name == nullptr)
        throw long(paramErr);
    FSRef file;
    if (FSMakeFSRefUnicode(folder, name->length, name->unicode, kNameEncodingHint, &file) ==
        noErr) {
        const ResFileRefNum refNum = FSOpenResFile(&file, fsRdWrPerm);
        if (refNum != kResFileNotOpened)
            return refNum;
        HFSUniStr255 forkName;
        FSGetResourceForkName(&forkName);
        // Refused (errFSForkExists) when the fork holds anything at all.
        FSCreateResourceFork(&file, forkName.length, forkName.unicode, 0);
    } else {
        const FSCatalogInfo info = NewScriptFileInfo(creator);
        FSCreateResFile(folder, name->length, name->unicode, kFSCatInfoFinderInfo, &info, nullptr,
                        nullptr);
        if (FSMakeFSRefUnicode(folder, name->length, name->unicode, kNameEncodingHint,
                               &file) != noErr)
            ThrowResError(fnfErr);
    }
    const ResFileRefNum refNum = FSOpenResFile(&file, fsRdWrPerm);
    if (refNum == kResFileNotOpened)
        ThrowResError(resFNotFound);
    return refNum;
}

// Puts `bytes` into the open file as 'scpt' 128 in place of the old one, then closes the file,
// which writes it. Every step is checked; a failure puts the old resource back before the file
// is closed, so the disk keeps it.
void ReplaceScriptResource(ResFileRefNum refNum, const std::string& bytes)
{
    Handle old = nullptr;
    Str255 oldName = {0};
    try {
        UseResFile(refNum);
        old = Get1Resource(typeOSAGenericStorage, kScriptResourceID);
        if (old == nullptr && ResError() != noErr && ResError() != resNotFound)
            ThrowResError(resNotFound);
        if (old != nullptr) {
            GetResInfo(old, nullptr, nullptr, oldName);
            RemoveResource(old);
            if (ResError() != noErr) {
                old = nullptr;  // still the file's
                ThrowResError(rmvResFailed);
            }
        }
        Handle fresh = NewHandle(Size(bytes.size()));
        if (fresh == nullptr)
            throw long(memFullErr);
        std::memcpy(*fresh, bytes.data(), bytes.size());
        static const Str255 kNoName = {0};
        AddResource(fresh, typeOSAGenericStorage, kScriptResourceID, kNoName);
        if (const OSErr status = ResError(); status != noErr) {
            DisposeHandle(fresh);
            throw long(status);
        }
    } catch (...) {
        if (old != nullptr) {
            AddResource(old, typeOSAGenericStorage, kScriptResourceID, oldName);
            if (ResError() != noErr)
                DisposeHandle(old);
        }
        CloseResFile(refNum);
        throw;
    }
    if (old != nullptr)
        DisposeHandle(old);
    CloseResFile(refNum);
    // A write that failed left the old fork on disk.
    if (const OSErr status = ResError(); status != noErr)
        throw long(status);
}

}  // namespace

std::string COSAIDReader::StoredBytes(bool keepSource) const
{
    CAEDesc data;
    Store(data, keepSource);
    std::string bytes(std::size_t(data.GetDataSize()), '\0');
    if (!bytes.empty())
        data.GetData(bytes.data(), Size(bytes.size()));
    return bytes;
}

void COSAIDReader::Store(AEDesc* data, bool keepSource) const
{
    if (data == nullptr)
        throw long(paramErr);
    FailOSErr(OSAStore(mComponent, mScript, typeOSAGenericStorage,
                       keepSource ? kOSAModeNull : kOSAModePreventGetSource, data));
}

void COSAIDReader::Store(CAEDesc& data, bool keepSource) const
{
    data.Free();
    Store(static_cast<AEDesc*>(&data), keepSource);
}

// --- Data fork ---------------------------------------------------------------------------------

void COSAIDReader::StoreDF(const FSRef* file, bool keepSource) const
{
    if (file == nullptr)
        throw long(paramErr);
    const std::string bytes = StoredBytes(keepSource);
    // The whole fork at once, through a temporary file: a failure leaves the old script.
    FailOSErr(WriteWholeFork(*file, ForkKind::Data, bytes));
}

void COSAIDReader::StoreDF(const FSRef* folder, const HFSUniStr255* name, OSType creator,
                           bool keepSource) const
{
    if (folder == nullptr || name == nullptr)
        throw long(paramErr);
    const std::string bytes = StoredBytes(keepSource);
    FSRef file;
    OSErr status = FSMakeFSRefUnicode(folder, name->length, name->unicode, kNameEncodingHint, &file);
    if (status == fnfErr) {
        const FSCatalogInfo info = NewScriptFileInfo(creator);
        status = FSCreateFileUnicode(folder, name->length, name->unicode, kFSCatInfoFinderInfo,
                                     &info, &file, nullptr);
    }
    FailOSErr(status);
    FailOSErr(WriteWholeFork(file, ForkKind::Data, bytes));
}

void COSAIDReader::StoreDF(unsigned short length, const unsigned short* url, OSType creator,
                           bool keepSource) const
{
    FSRef folder;
    HFSUniStr255 name;
    ResolveURL(length, url, folder, name);
    StoreDF(&folder, &name, creator, keepSource);
}

// --- Resource fork -----------------------------------------------------------------------------

void COSAIDReader::Store(const FSRef* file, bool keepSource) const
{
    if (file == nullptr)
        throw long(paramErr);
    const std::string bytes = StoredBytes(keepSource);
    SCurResFile keeper;
    const ResFileRefNum refNum = FSOpenResFile(file, fsRdWrPerm);
    if (refNum == kResFileNotOpened)
        ThrowResError(resFNotFound);
    ReplaceScriptResource(refNum, bytes);
}

void COSAIDReader::Store(const FSRef* folder, const HFSUniStr255* name, OSType creator,
                         bool keepSource) const
{
    const std::string bytes = StoredBytes(keepSource);
    SCurResFile keeper;
    ReplaceScriptResource(OpenResourceForkForChanges(folder, name, creator), bytes);
}

void COSAIDReader::Store(unsigned short length, const unsigned short* url, OSType creator,
                         bool keepSource) const
{
    FSRef folder;
    HFSUniStr255 name;
    ResolveURL(length, url, folder, name);
    Store(&folder, &name, creator, keepSource);
}

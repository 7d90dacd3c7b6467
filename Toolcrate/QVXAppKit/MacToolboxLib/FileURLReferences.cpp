// File URLs of items named by file references and alias records, and the URL of an item
// named by its folder and name.

#include "MacToolboxLib/FileURLReferences.h"

#include "MacToolboxLib/FileURLDesc.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Aliases.h"
#include "Files/Files.h"

#include <QString>
#include <new>
#include <vector>

namespace {

// Holds an alias record copied out of a descriptor, locked while it is resolved.
class SLockedAlias {
public:
    ~SLockedAlias()
    {
        if (mHandle != nullptr) {
            HUnlock(mHandle);
            DisposeHandle(mHandle);
        }
    }
    OSErr CopyFrom(const AEDesc& desc)
    {
        const Size size = AEGetDescDataSize(&desc);
        mHandle = NewHandle(size);
        if (mHandle == nullptr)
            return MemError() != noErr ? MemError() : OSErr(memFullErr);
        HLock(mHandle);
        return size > 0 ? AEGetDescData(&desc, *mHandle, size) : noErr;
    }
    AliasHandle Get() const { return reinterpret_cast<AliasHandle>(mHandle); }

private:
    Handle mHandle = nullptr;
};

OSErr DescOfItem(const FSRef& item, AEDesc* result)
{
    QUrl url;
    if (FileURLOfFSRef(&item, url) != noErr)
        return errAECoercionFail;
    return OSErr(FURLCreateDescFromCFURL(url, result));
}

}  // namespace

OSStatus FileURLOfFSRef(const FSRef* ref, QUrl& url)
{
    url = QUrl();
    if (ref == nullptr)
        return paramErr;
    FSCatalogInfo info{};
    OSStatus status = FSGetCatalogInfo(ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr);
    if (status != noErr)
        return status;
    // Paths have no fixed limit here: grow the buffer until the path fits.
    std::vector<UInt8> path(4096);
    for (;;) {
        status = FSRefMakePath(ref, path.data(), UInt32(path.size()));
        if (status == noErr)
            break;
        if (path.size() >= (1u << 20))
            return status;
        path.resize(path.size() * 4);
    }
    QString posixPath = QString::fromUtf8(reinterpret_cast<const char*>(path.data()));
    if ((info.nodeFlags & kFSNodeIsDirectoryMask) != 0 && !posixPath.endsWith(u'/'))
        posixPath += u'/';
    url = QUrl::fromLocalFile(posixPath);
    return url.isEmpty() ? OSStatus(coreFoundationUnknownErr) : OSStatus(noErr);
}

OSStatus FSRefOfFileURL(const QUrl& url, FSRef* ref)
{
    if (ref == nullptr || !url.isLocalFile())
        return paramErr;
    const QByteArray path = url.toLocalFile().toUtf8();
    if (path.isEmpty())
        return paramErr;
    return FSPathMakeRef(reinterpret_cast<const UInt8*>(path.constData()), ref, nullptr);
}

OSErr CoerceFileReferenceToFURL(const AEDesc& desc, AEDesc* result)
{
    FSRef item{};
    if (desc.descriptorType == typeAlias) {
        SLockedAlias alias;
        OSErr status = alias.CopyFrom(desc);
        if (status != noErr)
            return status;
        Boolean wasChanged = false;
        status = FSResolveAlias(nullptr, alias.Get(), &item, &wasChanged);
        if (status != noErr)
            return status;
        return DescOfItem(item, result);
    }
    const OSErr status = AEGetDescData(&desc, &item, Size(sizeof(item)));
    if (status != noErr)
        return status;
    return DescOfItem(item, result);
}

OSStatus FURLCreateFromParentAndName(const FSRef* folder, const HFSUniStr255* name, QUrl& url)
{
    url = QUrl();
    if (name == nullptr || name->length > 255)
        return paramErr;
    try {
        QUrl folderURL;
        if (FileURLOfFSRef(folder, folderURL) != noErr)
            return coreFoundationUnknownErr;
        const QString component(reinterpret_cast<const QChar*>(name->unicode), name->length);
        // One path component: a name that would climb or split the path is no name.
        if (component.isEmpty() || component == u"." || component == u".."
            || component.contains(u'/') || component.contains(QChar(0)))
            return coreFoundationUnknownErr;
        QString path = folderURL.path(QUrl::FullyDecoded);
        if (!path.endsWith(u'/'))
            path += u'/';
        url = QUrl::fromLocalFile(path + component);
    } catch (const std::bad_alloc&) {
        url = QUrl();
        return memFullErr;
    }
    return url.isEmpty() ? OSStatus(coreFoundationUnknownErr) : OSStatus(noErr);
}

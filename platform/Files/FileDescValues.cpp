// What file descriptors name, and file descriptors made from places.

#include "Files/FileDescValues.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Aliases.h"
#include "Files/HFSPaths.h"

#include <QString>
#include <QUrl>

#include <cstring>
#include <vector>

namespace Files {
namespace {

constexpr UniChar kByteOrderMark = 0xFEFF;
constexpr UInt32 kLongestPath = 1u << 20;

OSErr ReadData(const AEDesc& desc, std::string& bytes)
{
    bytes.assign(std::size_t(AEGetDescDataSize(&desc)), '\0');
    if (bytes.empty())
        return noErr;
    return AEGetDescData(&desc, bytes.data(), Size(bytes.size()));
}

// An absolute path as a place; false for a relative path or one with a NUL inside (which
// would name another item once it reaches the system).
bool LocationOfPosixPath(std::string path, FileLocation& location)
{
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return false;
    location.isFolder = path.size() == 1 || path.back() == '/';
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    location.posixPath = std::move(path);
    return true;
}

OSErr ItemAtPath(const std::string& path, FSRef& item, Boolean* isFolder = nullptr)
{
    return OSErr(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &item, isFolder));
}

OSErr ItemOfAlias(const std::string& record, FSRef& item)
{
    if (record.empty())
        return errAECoercionFail;
    Handle handle = NewHandle(Size(record.size()));
    if (handle == nullptr)
        return MemError() != noErr ? MemError() : OSErr(memFullErr);
    std::memcpy(*handle, record.data(), record.size());
    Boolean wasChanged = false;
    const OSErr status = FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(handle), &item, &wasChanged);
    DisposeHandle(handle);
    return status;
}

OSErr ItemOfFSSpec(const std::string& bytes, FSRef& item)
{
    FSSpec spec;
    if (bytes.size() != sizeof spec)
        return errAECoercionFail;
    std::memcpy(&spec, bytes.data(), sizeof spec);
    if (spec.name[0] >= sizeof spec.name)  // a name longer than the field holds
        return errAECoercionFail;
    return FSpMakeFSRef(&spec, &item);
}

OSErr LocationOfItem(const FSRef& item, FileLocation& location)
{
    FSCatalogInfo info{};
    OSErr status = FSGetCatalogInfo(&item, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr);
    if (status != noErr)
        return status;
    // Paths have no fixed limit: grow the buffer until the path fits.
    std::vector<UInt8> path(4096);
    for (;;) {
        status = OSErr(FSRefMakePath(&item, path.data(), UInt32(path.size())));
        if (status == noErr)
            break;
        if (status != pathTooLongErr || path.size() >= kLongestPath)
            return status;
        path.resize(path.size() * 4);
    }
    if (!LocationOfPosixPath(reinterpret_cast<const char*>(path.data()), location))
        return errAECoercionFail;
    location.isFolder = (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;
    return noErr;
}

bool IsFileURLType(DescType type)
{
    return type == typeFileURL || type == typeFile || type == typePOSIXFile;
}

}  // namespace

bool LocationOfFileURL(std::string_view bytes, FileLocation& location)
{
    const QUrl url(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(u"file", Qt::CaseInsensitive) != 0)
        return false;
    // Only this machine's files: no host, or the name every machine has for itself.
    if (!url.host().isEmpty() && url.host().compare(u"localhost", Qt::CaseInsensitive) != 0)
        return false;
    return LocationOfPosixPath(url.path(QUrl::FullyDecoded).toStdString(), location);
}

OSErr ItemOfFileDesc(const AEDesc& desc, FSRef& item)
{
    std::string bytes;
    if (const OSErr status = ReadData(desc, bytes))
        return status;
    switch (desc.descriptorType) {
    case typeFSRef:
        if (bytes.size() != sizeof item)
            return errAECoercionFail;
        std::memcpy(&item, bytes.data(), sizeof item);
        return noErr;
    case typeAlias:
        return ItemOfAlias(bytes, item);
    case typeFSS:
        return ItemOfFSSpec(bytes, item);
    case typeFileURL:
    case typeFile:
    case typePOSIXFile: {
        FileLocation location;
        if (!LocationOfFileURL(bytes, location))
            return errAECoercionFail;
        return ItemAtPath(location.posixPath, item);
    }
    default:
        return errAECoercionFail;
    }
}

OSErr LocationOfFileDesc(const AEDesc& desc, FileLocation& location)
{
    if (IsFileURLType(desc.descriptorType)) {
        std::string bytes;
        if (const OSErr status = ReadData(desc, bytes))
            return status;
        return LocationOfFileURL(bytes, location) ? noErr : OSErr(errAECoercionFail);
    }
    FSRef item;
    if (const OSErr status = ItemOfFileDesc(desc, item))
        return status;
    return LocationOfItem(item, location);
}

OSErr LocationOfText(const AEDesc& text, FileLocation& location)
{
    std::string bytes;
    {
        struct SDisposingDesc : AEDesc {
            SDisposingDesc() : AEDesc{typeNull, nullptr} {}
            ~SDisposingDesc() { AEDisposeDesc(this); }
        } unicode;
        OSErr status = AECoerceDesc(&text, typeUnicodeText, &unicode);
        if (status == noErr)
            status = ReadData(unicode, bytes);
        if (status != noErr)
            return status;
    }
    QString string(reinterpret_cast<const QChar*>(bytes.data()), qsizetype(bytes.size() / sizeof(UniChar)));
    if (string.startsWith(QChar(kByteOrderMark)))
        string.remove(0, 1);
    if (string.isEmpty() || string.contains(QChar(0)))
        return errAECoercionFail;

    const std::string utf8 = string.toStdString();
    bool understood = false;
    if (string.startsWith(u"file:", Qt::CaseInsensitive)) {
        understood = LocationOfFileURL(utf8, location);
    } else if (string.startsWith(u'/')) {
        understood = LocationOfPosixPath(utf8, location);
    } else {
        std::string posixPath;
        understood = HFSPathToPosixPath(utf8, posixPath) == noErr
            && LocationOfPosixPath(posixPath, location);
        location.isFolder = location.isFolder || string.endsWith(u':');
    }
    if (!understood)
        return errAECoercionFail;

    // Text rarely says whether it names a folder; the disk does.
    FSRef item;
    Boolean isFolder = false;
    if (ItemAtPath(location.posixPath, item, &isFolder) == noErr && isFolder)
        location.isFolder = true;
    return noErr;
}

OSErr MakeFileURLDesc(const FileLocation& location, DescType urlType, AEDesc* result)
{
    QString path = QString::fromStdString(location.posixPath);
    if (location.isFolder && !path.endsWith(u'/'))
        path += u'/';
    // The fully encoded form escapes whitespace and everything else a URL string may not hold.
    const QByteArray bytes = QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded);
    if (bytes.isEmpty())
        return errAECoercionFail;
    return AECreateDesc(urlType, bytes.constData(), Size(bytes.size()), result);
}

OSErr MakeHFSPathDesc(const FileLocation& location, AEDesc* result)
{
    std::string hfsPath;
    if (PosixPathToHFSPath(location.posixPath, hfsPath) != noErr || hfsPath.empty())
        return errAECoercionFail;
    if (location.isFolder && hfsPath.back() != ':')
        hfsPath += ':';
    const QString units = QString::fromStdString(hfsPath);
    return AECreateDesc(typeUnicodeText, units.utf16(), Size(units.size() * sizeof(UniChar)), result);
}

}  // namespace Files

// The getters of CAEDescReader that find an item of the file system: from a file reference,
// from a POSIX or HFS-style path in text, from a URL, or through the platform's coercions.

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CAEDescReading.h"

#include "MacToolboxLib/FileURLDesc.h"
#include "MacToolboxLib/FileURLReferences.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/Files.h"
#include "Files/HFSPaths.h"
#include "Processes/LaunchServices.h"
#include "Processes/Processes.h"

#include <algorithm>
#include <string>

using namespace AEDescReading;

namespace {

constexpr qsizetype kMaximumPathLength = 1023;

// The existing item at the POSIX path: noErr, or the status of the step that failed.
OSStatus FindItemAtPosixPath(const QString& path, FSRef* item)
{
    const QUrl url = QUrl::fromLocalFile(path);
    if (url.isEmpty() || FSRefOfFileURL(url, item) != noErr)
        return coreFoundationUnknownErr;
    return FSGetCatalogInfo(item, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr);
}

OSStatus FindItemAtHFSPath(const QString& path, FSRef* item)
{
    std::string posixPath;
    if (Files::HFSPathToPosixPath(path.toStdString(), posixPath) != noErr)
        return coreFoundationUnknownErr;
    return FindItemAtPosixPath(QString::fromStdString(posixPath), item);
}

// The item a path names: a POSIX path first, then an absolute HFS-style path. Everything
// that does not lead to an existing item ends in -1700.
void FindItemAtPath(const CAEDescReader& desc, FSRef* item)
{
    QString path;
    desc.GetString(path);
    if (path.isEmpty() || path.size() > kMaximumPathLength)
        ThrowCoercionFail();
    OSStatus status = fnfErr;
    try {
        if (path.startsWith(u'/'))
            status = FindItemAtPosixPath(path, item);
    } catch (...) {
        ThrowCoercionFail();
    }
    if (status == noErr)
        return;
    if (path.startsWith(u':'))
        ThrowCoercionFail();
    try {
        status = FindItemAtHFSPath(path, item);
    } catch (...) {
        ThrowCoercionFail();
    }
    if (status != noErr)
        ThrowCoercionFail();
}

void ReadFileReference(const CAEDescReader& desc, FSRef* item)
{
    *item = FSRef{};
    desc.GetData(item, Size(sizeof(FSRef)));
}

}  // namespace

QUrl CAEDescReader::GetCFURL() const
{
    QUrl url;
    switch (descriptorType) {
    case typeFileURL:
    case typeChar:
    case typeStyledText:
    case typeUnicodeText:
        FailOSErr(FURLCreateFromAEDesc(this, url));
        return url;
    case typeNull:
        ThrowCoercionFail();
    default: {
        CAEDesc fileURL;
        FailOSErr(FURLCoerceDescToFURL(this, typeFileURL, nullptr, &fileURL));
        FailOSErr(FURLCreateFromAEDesc(&fileURL, url));
        return url;
    }
    }
}

void CAEDescReader::GetFileSpec(FSRef* item) const
{
    if (item == nullptr)
        throw long(paramErr);
    switch (descriptorType) {
    case typeFSRef:
        ReadFileReference(*this, item);
        return;
    case typeChar:
    case typeUnicodeText:
    case typeUTF8Text:
    case typeStyledText:
    case typeIntlText:
        FindItemAtPath(*this, item);
        return;
    case typeApplicationURL:
        GetAppFileSpec(item);
        return;
    case typeApplicationBundleID: {
        QString identifier;
        GetString(identifier);
        FailOSErr(LSFindApplicationForInfo(kLSUnknownCreator, identifier, QString(), item, nullptr));
        return;
    }
    case typeApplSignature:
        FailOSErr(LSFindApplicationForInfo(GetSignature(), QString(), QString(), item, nullptr));
        return;
    case typeProcessSerialNumber: {
        const ProcessSerialNumber process = GetPSN();
        FailOSErr(GetProcessBundleLocation(&process, item));
        return;
    }
    case typeKernelProcessID: {
        // A running process named by its process ID, as the scripting component addresses
        // the applications it talks to: its application's bundle.
        if (GetDataSize() != Size(sizeof(SInt32)))
            ThrowCoercionFail();
        SInt32 pid = 0;
        GetData(&pid, Size(sizeof pid));
        ProcessSerialNumber process{};
        FailOSErr(OSErr(GetProcessForPID(pid_t(pid), &process)));
        FailOSErr(GetProcessBundleLocation(&process, item));
        return;
    }
    case typeNull:
        ThrowCoercionFail();
    default: {
        CAEDesc reference;
        CoerceTo(typeFSRef, reference);
        if (reference.GetType() != typeFSRef)
            ThrowCoercionFail();
        ReadFileReference(reference, item);
        return;
    }
    }
}

void CAEDescReader::GetFileSpec(FSRef* folder, HFSUniStr255* name) const
{
    if (folder == nullptr || name == nullptr)
        throw long(paramErr);
    if (descriptorType == typeFSRef) {
        FSRef item;
        GetFileSpec(&item);
        FailOSErr(FSGetCatalogInfo(&item, kFSCatInfoNone, nullptr, name, nullptr, folder));
        return;
    }
    const QUrl url = GetCFURL().adjusted(QUrl::StripTrailingSlash);
    const QUrl folderURL = url.adjusted(QUrl::RemoveFilename);
    const QString lastComponent = url.fileName(QUrl::FullyDecoded);
    if (folderURL.isEmpty() || folderURL == url || lastComponent.isEmpty())
        throw long(memFullErr);  // the URL has no folder or no last component
    if (lastComponent.size() > 255)
        throw long(errFSNameTooLong);
    if (FSRefOfFileURL(folderURL, folder) != noErr)
        throw long(fnfErr);
    name->length = UInt16(lastComponent.size());
    std::copy_n(reinterpret_cast<const UniChar*>(lastComponent.utf16()), lastComponent.size(),
                name->unicode);
}

void CAEDescReader::GetAppFileSpec(FSRef* item) const
{
    if (item == nullptr)
        throw long(paramErr);
    if (descriptorType != typeApplicationURL) {
        GetFileSpec(item);
        return;
    }
    try {
        CAEDesc reference;
        CoerceTo(typeFSRef, reference);
        reference.GetFileSpec(item);
        return;
    } catch (long status) {
        if (status != errAECoercionFail)
            throw;
    }
    // No coercion knows the application URL: read it as a URL string in the system encoding.
    std::string bytes;
    GetString(bytes);
    std::u16string units;
    if (CarbonCore::DecodeText(bytes, CarbonCore::SystemTextEncoding(), units) != noErr)
        throw long(fnfErr);
    const QUrl url(QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size())),
                   QUrl::StrictMode);
    if (!url.isValid() || FSRefOfFileURL(url, item) != noErr)
        throw long(fnfErr);
}

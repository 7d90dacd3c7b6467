// The application's standard places and the lookups across them.

#include "MacToolboxLib/Folders.h"

#include "Foundation/CaughtFailure.h"
#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/ExtensionVisitor.h"
#include "MacToolboxLib/FailOSErr.h"

#include "Files/Folders.h"
#include "Processes/Processes.h"

#include <QDir>
#include <QStandardPaths>

#include <optional>

namespace {

const TCLString kContentsFolderName = u"Contents";
const TCLString kResourcesFolderName = u"Resources";

CFileSpec FindFolder(OSType folderType)
{
    CFileSpec folder;
    FailOSErr(FSFindFolder(kUserDomain, folderType, kCreateFolder, &folder));
    return folder;
}

// The child folder `name` of `parent`, made when missing.
CFileSpec MakeFolder(const CFileSpec& parent, const TCLString& name)
{
    CFileSpec folder;
    const auto* units = reinterpret_cast<const UniChar*>(name.data());
    OSErr status = FSMakeFSRefUnicode(&parent, name.size(), units, kTextEncodingMacRoman, &folder);
    if (status == fnfErr) {
        status = FSCreateDirectoryUnicode(&parent, name.size(), units, kFSCatInfoNone, nullptr, &folder,
                                          nullptr, nullptr);
        if (status == dupFNErr)  // made by someone else in the meantime
            status = FSMakeFSRefUnicode(&parent, name.size(), units, kTextEncodingMacRoman, &folder);
    }
    FailOSErr(status);
    return folder;
}

// Place 1, when it exists (the Application Support folder itself is made when missing).
std::optional<CFileSpec> UserSupportPlace()
{
    try {
        return FindFolder(kApplicationSupportFolderType).Make(GetApplicationName());
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<CFileSpec> BundleFolderPlace(const CFileSpec& bundle)
{
    try {
        const CFileSpec parent = bundle.GetParent();
        if (!parent.IsFolder())
            return std::nullopt;
        return parent;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<CFileSpec> Child(const std::optional<CFileSpec>& folder, const TCLString& name)
{
    if (!folder)
        return std::nullopt;
    try {
        return folder->Make(name);
    } catch (...) {
        return std::nullopt;
    }
}

// Walks each place (or its subfolder `folderName`) that exists, earliest first.
std::vector<CFileSpec> CollectFolders(const TCLString& extension, const std::optional<TCLString>& folderName)
{
    const CFileSpec bundle = GetApplicationFileSpec();
    ExtensionVisitor::FileMap found;
    ExtensionVisitor visitor(extension, true, found);
    const CFileSpec contents = bundle.Make(kContentsFolderName);
    const std::optional<CFileSpec> places[] = {
        UserSupportPlace(),
        BundleFolderPlace(bundle),
        contents,
        Child(contents, kResourcesFolderName),
    };
    for (const std::optional<CFileSpec>& place : places) {
        const std::optional<CFileSpec> folder = folderName ? Child(place, *folderName) : place;
        if (!folder)
            continue;
        try {
            visitor.ScanFolder(*folder);
        } catch (...) {
            // A place that cannot be walked holds nothing for us.
            Foundation::LogCaughtFailure(QStringLiteral("A folder of support items could not be walked; it adds nothing"));
        }
    }
    std::vector<CFileSpec> result;
    result.reserve(found.size());
    for (const auto& [name, item] : found)
        result.push_back(item);
    return result;
}

}  // namespace

CFileSpec GetApplicationFileSpec()
{
    const ProcessSerialNumber current{0, kCurrentProcess};
    CFileSpec bundle;
    FailOSErr(GetProcessBundleLocation(&current, &bundle));
    return bundle;
}

CFileSpec MakeInSupportFolder(const TCLString& name)
{
    const CFileSpec applicationFolder = MakeFolder(FindFolder(kApplicationSupportFolderType), GetApplicationName());
    return MakeFolder(applicationFolder, name);
}

CFileSpec GetCacheFolder()
{
    return MakeFolder(FindFolder(kCachedDataFolderType), GetApplicationName());
}

CFileSpec GetTempFolder()
{
    return FindFolder(kUserTemporaryFolderType);
}

CFileSpec GetHomeFolder()
{
    return FindFolder(kCurrentUserFolderType);
}

CFileSpec GetDesktopFolder()
{
    // The XDG desktop folder ("XDG_DESKTOP_DIR" of the user's user-dirs.dirs), else ~/Desktop.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (path.isEmpty() || !QDir().mkpath(path))
        throw long(fnfErr);
    const QByteArray utf8 = path.toUtf8();
    CFileSpec folder;
    FailOSErr(FSPathMakeRef(reinterpret_cast<const UInt8*>(utf8.constData()), &folder, nullptr));
    return folder;
}

CFileSpec FindInSupportFolder(const TCLString& name)
{
    if (const auto item = Child(UserSupportPlace(), name))
        return *item;
    const CFileSpec bundle = GetApplicationFileSpec();
    if (const auto item = Child(BundleFolderPlace(bundle), name))
        return *item;
    const CFileSpec contents = bundle.Make(kContentsFolderName);
    if (const auto item = Child(contents, name))
        return *item;
    return contents.Make(kResourcesFolderName).Make(name);
}

std::vector<CFileSpec> FindInSupportFolderOfType(const TCLString& extension, const TCLString& folderName)
{
    return CollectFolders(extension, folderName);
}

std::vector<CFileSpec> FindInSupportFolderOfType(const TCLString& extension)
{
    return CollectFolders(extension, std::nullopt);
}

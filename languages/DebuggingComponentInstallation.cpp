#include "languages/DebuggingComponentInstallation.h"

#include "Foundation/CaughtFailure.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/TempFileName.h"

#include "CarbonCore/Gestalt.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/FileHelpers.h"
#include "Files/Folders.h"
#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"

#include <optional>

namespace {

const TCLString kComponentFileName = u"Traceleaf 4.5.component";
// An older debugging component that no longer belongs on the system.
const TCLString kOldComponentFileName = u"Traceleaf.component";

// A bundle's "CFBundleVersion"; nothing when it has none.
std::optional<QString> BundleVersion(const Foundation::Bundle& bundle)
{
    const QVariant version = bundle.InfoValue(QStringLiteral("CFBundleVersion"));
    if (version.typeId() != QMetaType::QString)
        return std::nullopt;
    return version.toString();
}

FSRef ComponentsFolder(FSVolumeRefNum domain)
{
    FSRef folder;
    FailOSErr(FSFindFolder(domain, kComponentsFolderType, kCreateFolder, &folder));
    return folder;
}

void DeleteIfPresent(const CFileSpec& folder, const TCLString& name)
{
    try {
        if (folder.Exists(name)) {
            const CFileSpec item = folder.Make(name);
            FSDeleteContainer(&item);
        }
    } catch (long) {
        // Not removed: it is only in the way, and the installation goes on.
    }
}

OSErr Rename(const FSRef& item, const TCLString& name, FSRef* renamed)
{
    return FSRenameUnicode(&item, name.size(), reinterpret_cast<const UniChar*>(name.data()), kTextEncodingMacRoman,
                           renamed);
}

// Copies the bundle copy into `folder` under `name`: first under a temporary name, then the
// old item (if any) is moved aside, the copy renamed into place and the old item deleted. Any
// failure leaves the old item where it was.
void CopyIntoPlace(const FSRef& source, const CFileSpec& folder, const TCLString& name)
{
    HFSUniStr255 stagingName;
    FromTCLString(MakeTempFileName(), stagingName);
    FSRef staged;
    if (FSCopyObject(&source, &folder, 0, kFSCatInfoNone, kDupeActionStandard, &stagingName, false, &staged) != noErr) {
        if (folder.Exists(ToTCLString(stagingName)))
            DeleteIfPresent(folder, ToTCLString(stagingName));
        return;
    }

    std::optional<FSRef> setAside;
    if (folder.Exists(name)) {
        FSRef old = folder.Make(name);
        FSRef moved;
        if (Rename(old, MakeTempFileName(), &moved) != noErr) {
            FSDeleteContainer(&staged);
            return;
        }
        setAside = moved;
    }
    if (Rename(staged, name, nullptr) != noErr) {
        FSDeleteContainer(&staged);
        if (setAside)
            Rename(*setAside, name, nullptr);
        return;
    }
    if (setAside)
        FSDeleteContainer(&*setAside);
}

void Install()
{
    const auto mainBundle = Foundation::Bundle::MainBundle();
    if (!mainBundle)
        throw long(memFullErr);

    // Remember the application's version, but only where it was remembered before.
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    const QString applicationVersion = mainBundle->Version();
    const QVariant lastVersion = defaults.objectForKey(QStringLiteral("PrefLastTLVersion"));
    if (lastVersion.isValid() && lastVersion.toString() != applicationVersion)
        defaults.setString(QStringLiteral("PrefLastTLVersion"), applicationVersion);

    const QString copyPath = mainBundle->PathForResource(QStringLiteral("Traceleaf 4.5"), QStringLiteral("component"));
    if (copyPath.isEmpty())
        throw long(memFullErr);
    FSRef bundleCopy;
    const QByteArray copyPathBytes = copyPath.toUtf8();
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(copyPathBytes.constData()), &bundleCopy, nullptr) != noErr)
        throw long(fnfErr);
    const auto copyBundle = Foundation::Bundle::BundleWithPath(copyPath);
    if (!copyBundle)
        throw long(memFullErr);
    const std::optional<QString> copyVersion = BundleVersion(*copyBundle);

    const CFileSpec userFolder = ComponentsFolder(kUserDomain);
    const CFileSpec localFolder = ComponentsFolder(kLocalDomain);

    SInt32 systemVersion = 0;
    if (Gestalt(gestaltSystemVersion, &systemVersion) == noErr && systemVersion >= 0x1050) {
        DeleteIfPresent(userFolder, kOldComponentFileName);
        DeleteIfPresent(localFolder, kOldComponentFileName);
    }

    std::optional<CFileSpec> installed;
    if (userFolder.Exists(kComponentFileName))
        installed = userFolder.Make(kComponentFileName);
    else if (localFolder.Exists(kComponentFileName))
        installed = localFolder.Make(kComponentFileName);

    if (installed) {
        const QUrl url = installed->GetURL();
        if (url.isEmpty())
            throw long(memFullErr);
        const auto installedBundle = Foundation::Bundle::BundleWithPath(url.toLocalFile());
        if (installedBundle && BundleVersion(*installedBundle) == copyVersion)
            return;
    }
    CopyIntoPlace(bundleCopy, userFolder, kComponentFileName);
}

}  // namespace

void InstallDebuggingComponent()
{
    try {
        Install();
    } catch (...) {
        // Silent by design: the component scan registers the bundle copy or tells the user.
        Foundation::LogCaughtFailure(QStringLiteral("The debugging component was not installed"));
    }
}

#include "CarbonCore/MacErrors.h"
#include "Files/Folders.h"
#include "Foundation/Bundle.h"
#include "Processes/LaunchServices.h"
#include "Processes/LaunchServicesBindings.h"
#include "Processes/LaunchServicesInternal.h"
#include "Processes/ProcessesInternal.h"
#include "Processes/UniformTypes.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace Processes {

QStringList ApplicationFolders()
{
    QStringList folders;
    folders.append(QString::fromStdString(Files::PlatformRoot()) + QStringLiteral("/Applications"));
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    folders.append(dataHome + QStringLiteral("/Applications"));
    folders.append(QDir::homePath() + QStringLiteral("/Applications"));
    return folders;
}

}  // namespace Processes

namespace Processes::Internal {

QStringList InstalledApplications()
{
    QStringList applications;
    const QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
    for (const QString& folder : ApplicationFolders()) {
        const QDir dir(folder);
        for (const QFileInfo& item : dir.entryInfoList(filters, QDir::Name)) {
            if (IsApplicationBundle(item.filePath())) {
                applications.append(item.filePath());
                continue;
            }
            if (item.suffix().isEmpty()) {
                // A plain folder of applications, as "Utilities" is.
                for (const QFileInfo& inner : QDir(item.filePath()).entryInfoList(filters, QDir::Name)) {
                    if (IsApplicationBundle(inner.filePath()))
                        applications.append(inner.filePath());
                }
            }
        }
    }
    return applications;
}

}  // namespace Processes::Internal

namespace {

using Processes::Internal::InstalledApplications;

struct Criteria {
    OSType creator;
    QString bundleID;
    QString name;
};

bool NameMatches(const QString& bundlePath, const QString& name)
{
    const QString fileName = QFileInfo(bundlePath).fileName();
    return fileName.compare(name, Qt::CaseInsensitive) == 0
        || fileName.chopped(4).compare(name, Qt::CaseInsensitive) == 0;
}

bool ApplicationMatches(const QString& bundlePath, OSType signature, const QString& bundleID,
                        const Criteria& criteria)
{
    if (criteria.creator != kLSUnknownCreator && signature != criteria.creator)
        return false;
    if (!criteria.bundleID.isEmpty() && bundleID.compare(criteria.bundleID, Qt::CaseInsensitive) != 0)
        return false;
    if (!criteria.name.isEmpty() && !NameMatches(bundlePath, criteria.name))
        return false;
    return true;
}

OSStatus ReportApplication(const QString& path, FSRef* outAppRef, QUrl* outAppURL)
{
    FSRef ref;
    if (const OSStatus status = Processes::Internal::RefOfPath(path, &ref); status != noErr)
        return status;
    if (outAppRef)
        *outAppRef = ref;
    if (outAppURL)
        *outAppURL = QUrl::fromLocalFile(path);
    return noErr;
}

// Whether one entry of "CFBundleDocumentTypes" claims the kind in one of the roles.
bool DocumentTypeClaims(const QVariantMap& documentType, OSType type, const QString& extension,
                        const QString& contentType, LSRolesMask roles)
{
    const QString role = documentType.value(QStringLiteral("CFBundleTypeRole"), QStringLiteral("Editor")).toString();
    LSRolesMask roleBit = kLSRolesEditor;
    if (role == QLatin1String("Viewer"))
        roleBit = kLSRolesViewer;
    else if (role == QLatin1String("Shell"))
        roleBit = kLSRolesShell;
    else if (role == QLatin1String("None"))
        roleBit = kLSRolesNone;
    if ((roles & roleBit) == 0)
        return false;
    if (type != kLSUnknownType) {
        const QString typeText = UTCreateStringForOSType(type);
        for (const QVariant& value : documentType.value(QStringLiteral("CFBundleTypeOSTypes")).toList()) {
            const QString declared = value.toString();
            if (declared == typeText || declared == QLatin1String("****"))
                return true;
        }
    }
    if (!extension.isEmpty()) {
        for (const QVariant& value : documentType.value(QStringLiteral("CFBundleTypeExtensions")).toList()) {
            const QString declared = value.toString();
            if (declared.compare(extension, Qt::CaseInsensitive) == 0 || declared == QLatin1String("*"))
                return true;
        }
    }
    if (!contentType.isEmpty()) {
        for (const QVariant& value : documentType.value(QStringLiteral("LSItemContentTypes")).toList()) {
            if (UTTypeConformsTo(contentType, value.toString()))
                return true;
        }
    }
    return false;
}

}  // namespace

OSStatus LSFindApplicationForInfo(OSType inCreator, const QString& inBundleID, const QString& inName,
                                  FSRef* outAppRef, QUrl* outAppURL)
{
    const Criteria criteria{inCreator, inBundleID, inName};
    if (inCreator == kLSUnknownCreator && inBundleID.isEmpty() && inName.isEmpty())
        return paramErr;
    // A running copy first: it is the one the user works with.
    for (const Processes::ProcessEntry& process : Processes::RunningProcesses()) {
        if (!process.bundlePath.isEmpty()
            && ApplicationMatches(process.bundlePath, process.signature, process.bundleIdentifier, criteria)
            && ReportApplication(process.bundlePath, outAppRef, outAppURL) == noErr)
            return noErr;
    }
    for (const QString& path : InstalledApplications()) {
        const auto bundle = Foundation::Bundle::BundleWithPath(path);
        if (!bundle)
            continue;
        OSType type = 0;
        OSType creator = 0;
        bundle->GetPackageInfo(type, creator);
        if (ApplicationMatches(path, creator, bundle->Identifier(), criteria))
            return ReportApplication(path, outAppRef, outAppURL);
    }
    return kLSApplicationNotFoundErr;
}

OSStatus LSGetApplicationForInfo(OSType inType, OSType inCreator, const QString& inExtension,
                                 LSRolesMask inRoleMask, FSRef* outAppRef, QUrl* outAppURL)
{
    if (inCreator != kLSUnknownCreator && inCreator != 0x3F3F3F3F
        && LSFindApplicationForInfo(inCreator, QString(), QString(), outAppRef, outAppURL) == noErr)
        return noErr;
    // The user's own choice comes before what the applications claim.
    if (const QString bound = Processes::BoundApplication(inType, inCreator, inExtension, inRoleMask); !bound.isEmpty())
        return ReportApplication(bound, outAppRef, outAppURL);
    QString contentType;
    if (!inExtension.isEmpty())
        contentType = UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, inExtension);
    else if (inType != kLSUnknownType)
        contentType = UTTypeCreatePreferredIdentifierForTag(kUTTagClassOSType, UTCreateStringForOSType(inType));
    for (const QString& path : InstalledApplications()) {
        const auto bundle = Foundation::Bundle::BundleWithPath(path);
        if (!bundle)
            continue;
        for (const QVariant& documentType : bundle->InfoValue(QStringLiteral("CFBundleDocumentTypes")).toList()) {
            if (DocumentTypeClaims(documentType.toMap(), inType, inExtension, contentType, inRoleMask))
                return ReportApplication(path, outAppRef, outAppURL);
        }
    }
    return kLSApplicationNotFoundErr;
}

OSStatus LSGetApplicationForItem(const FSRef* inItemRef, LSRolesMask inRoleMask, FSRef* outAppRef,
                                 QUrl* outAppURL)
{
    const QString path = Processes::Internal::PathOfRef(inItemRef);
    if (path.isEmpty())
        return fnfErr;
    if (Processes::Internal::IsApplicationBundle(path))
        return ReportApplication(path, outAppRef, outAppURL);
    LSItemInfoRecord info;
    if (const OSStatus status = LSCopyItemInfoForRef(inItemRef, kLSRequestAllInfo, &info); status != noErr)
        return status;
    if (info.flags & kLSItemInfoIsContainer)
        return kLSApplicationNotFoundErr;
    return LSGetApplicationForInfo(info.filetype, info.creator, info.extension, inRoleMask, outAppRef, outAppURL);
}

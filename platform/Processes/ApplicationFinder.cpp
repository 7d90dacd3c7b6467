#include "CarbonCore/MacErrors.h"
#include "Files/Folders.h"
#include "Foundation/Bundle.h"
#include "Processes/LaunchServices.h"
#include "Processes/LaunchServicesBindings.h"
#include "Processes/LaunchServicesInternal.h"
#include "Processes/ProcessesInternal.h"
#include "Processes/UniformTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/stat.h>
#include <utility>
#include <vector>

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

// --- The index of installed applications ------------------------------------------------------
//
// Finding an application by its signature or identifier would otherwise list the application
// folders and read every application's Info.plist on each call. The index keeps what the
// search needs of each application, and with it the state of every item its contents came
// from: the application folders and the plain folders in them (an application added, removed
// or renamed changes their modification time) and, for each "Name.app", its folder, its
// Contents folder, Info.plist and PkgInfo (edited in place or replaced). When any of them differs from what was
// recorded, the index is read again. A time within a few seconds of the reading is not trusted,
// since a change in the same tick of the file system's clock leaves the time as it was.

struct ItemState {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;  // ns since the epoch
    friend bool operator==(const ItemState&, const ItemState&) = default;
};

ItemState StateOf(const QByteArray& nativePath)
{
    ItemState state;
    struct stat info {};
    if (::stat(nativePath.constData(), &info) != 0)
        return state;
    state.exists = true;
    state.device = info.st_dev;
    state.inode = info.st_ino;
    state.size = info.st_size;
    state.modified = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return state;
}

std::int64_t NowNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

constexpr std::int64_t kUntrustedNanoseconds = std::int64_t(3) * 1000000000;

struct IndexedApplication {
    QString path;
    OSType creator = 0;
    QString identifier;
};

struct ApplicationIndex {
    QStringList folders;  // the application folders it was read from (they follow the environment)
    // Native paths: every search checks them all.
    std::vector<std::pair<QByteArray, ItemState>> sources;
    std::vector<IndexedApplication> applications;
    std::int64_t readAt = 0;

    void Watch(const QString& path)
    {
        QByteArray nativePath = QFile::encodeName(path);
        const ItemState state = StateOf(nativePath);
        sources.emplace_back(std::move(nativePath), state);
    }

    bool Current() const
    {
        if (folders != Processes::ApplicationFolders())
            return false;
        for (const auto& [path, state] : sources) {
            if (state.exists && readAt - state.modified <= kUntrustedNanoseconds)
                return false;
            if (!(StateOf(path) == state))
                return false;
        }
        return true;
    }
};

// Watches what decides whether the folder at `path` is an application and what it says of
// itself, and adds it to the index when it is one.
void IndexCandidate(ApplicationIndex& index, const QFileInfo& item)
{
    const QString path = item.filePath();
    if (!path.endsWith(QLatin1String(".app"), Qt::CaseInsensitive))
        return;
    // A bundle keeps its Info.plist in Contents, or (a flat bundle) in its own folder.
    index.Watch(path);
    index.Watch(path + QStringLiteral("/Info.plist"));
    const QString contents = path + QStringLiteral("/Contents");
    index.Watch(contents);
    index.Watch(contents + QStringLiteral("/Info.plist"));
    index.Watch(contents + QStringLiteral("/PkgInfo"));
    if (!Processes::Internal::IsApplicationBundle(path))
        return;
    const auto bundle = Foundation::Bundle::BundleWithPath(path);
    if (!bundle)
        return;
    OSType type = 0;
    IndexedApplication application;
    application.path = path;
    bundle->GetPackageInfo(type, application.creator);
    application.identifier = bundle->Identifier();
    index.applications.push_back(std::move(application));
}

// The installed applications in the order InstalledApplications() lists them.
std::vector<IndexedApplication> InstalledApplicationIndex()
{
    static std::mutex sMutex;
    static auto* sIndex = new ApplicationIndex;  // never destroyed: used until exit
    std::lock_guard lock(sMutex);
    if (sIndex->readAt != 0 && sIndex->Current())
        return sIndex->applications;
    ApplicationIndex index;
    index.readAt = NowNanoseconds();
    index.folders = Processes::ApplicationFolders();
    const QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
    for (const QString& folder : index.folders) {
        index.Watch(folder);
        for (const QFileInfo& item : QDir(folder).entryInfoList(filters, QDir::Name)) {
            IndexCandidate(index, item);
            if (item.suffix().isEmpty()) {
                // A plain folder of applications, as "Utilities" is.
                index.Watch(item.filePath());
                for (const QFileInfo& inner : QDir(item.filePath()).entryInfoList(filters, QDir::Name))
                    IndexCandidate(index, inner);
            }
        }
    }
    *sIndex = std::move(index);
    return sIndex->applications;
}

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
    for (const IndexedApplication& application : InstalledApplicationIndex()) {
        if (ApplicationMatches(application.path, application.creator, application.identifier, criteria))
            return ReportApplication(application.path, outAppRef, outAppURL);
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

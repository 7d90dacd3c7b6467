// The applications that open URLs: bundles that declare URL schemes, else the desktop's
// default handler of the scheme.

#include "CarbonCore/MacErrors.h"
#include "Files/BundleFiles.h"
#include "Foundation/Bundle.h"
#include "Processes/LaunchServices.h"
#include "Processes/LaunchServicesInternal.h"
#include "Processes/ProcessesInternal.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// RFC 3986 scheme syntax: only such a scheme is ever put into the handler query.
bool IsPlainScheme(const QString& scheme)
{
    static const QRegularExpression kScheme(QStringLiteral("^[a-z][a-z0-9+.-]{0,63}$"));
    return kScheme.match(scheme).hasMatch();
}

bool RoleMatches(const QVariantMap& urlType, LSRolesMask roles)
{
    const QString role = urlType.value(QStringLiteral("CFBundleTypeRole"), QStringLiteral("Viewer")).toString();
    LSRolesMask bit = kLSRolesViewer;
    if (role == QLatin1String("Editor"))
        bit = kLSRolesEditor;
    else if (role == QLatin1String("Shell"))
        bit = kLSRolesShell;
    else if (role == QLatin1String("None"))
        bit = kLSRolesNone;
    return (roles & bit) != 0;
}

// The bundle that declares the scheme, or an empty path.
QString BundleForScheme(const QString& scheme, LSRolesMask roles)
{
    for (const QString& path : Processes::Internal::InstalledApplications()) {
        const auto bundle = Foundation::Bundle::BundleWithPath(path);
        if (!bundle)
            continue;
        for (const QVariant& entry : bundle->InfoValue(QStringLiteral("CFBundleURLTypes")).toList()) {
            const QVariantMap urlType = entry.toMap();
            if (!RoleMatches(urlType, roles))
                continue;
            for (const QVariant& declared : urlType.value(QStringLiteral("CFBundleURLSchemes")).toList())
                if (declared.toString().compare(scheme, Qt::CaseInsensitive) == 0)
                    return path;
        }
    }
    return {};
}

// The desktop entry file of the scheme's default handler, or an empty path.
QString DesktopHandlerForScheme(const QString& scheme)
{
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return {};
    QProcess process;
    process.setProgram(query);
    process.setArguments({QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    const QString entry = QString::fromUtf8(process.readAllStandardOutput().left(1024)).trimmed();
    // A bare file name only: nothing that could lead out of the applications folders.
    static const QRegularExpression kEntry(QStringLiteral("^[A-Za-z0-9_.+-]+\\.desktop$"));
    if (!kEntry.match(entry).hasMatch())
        return {};
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry);
}

}  // namespace

namespace Processes::Internal {

QString DesktopEntryName(const QString& path)
{
    std::string bytes;
    if (Files::ReadRegularFile(QFile::encodeName(path).toStdString(), Files::BundleFileLimits::kSettingsFile, bytes) != noErr)
        return {};
    bool inEntry = false;
    for (const QByteArray& raw : QByteArray::fromStdString(bytes).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QLatin1String("Name="))) {
            const QString name = line.mid(5).trimmed();
            if (!name.isEmpty())
                return name;
        }
    }
    return {};
}

}  // namespace Processes::Internal

OSStatus LSGetApplicationForURL(const QUrl& inURL, LSRolesMask inRoleMask, FSRef* outAppRef, QUrl* outAppURL)
{
    if (!inURL.isValid() || inURL.scheme().isEmpty())
        return paramErr;
    const QString scheme = inURL.scheme().toLower();
    QString path;
    if (scheme == QLatin1String("file")) {
        FSRef item;
        if (const OSStatus status = Processes::Internal::RefOfPath(inURL.toLocalFile(), &item); status != noErr)
            return status;
        return LSGetApplicationForItem(&item, inRoleMask, outAppRef, outAppURL);
    }
    if (!IsPlainScheme(scheme))
        return paramErr;
    path = BundleForScheme(scheme, inRoleMask);
    if (path.isEmpty())
        path = DesktopHandlerForScheme(scheme);
    if (path.isEmpty())
        return kLSApplicationNotFoundErr;
    FSRef application;
    if (const OSStatus status = Processes::Internal::RefOfPath(path, &application); status != noErr)
        return status;
    if (outAppRef)
        *outAppRef = application;
    if (outAppURL)
        *outAppURL = QUrl::fromLocalFile(path);
    return noErr;
}

OSStatus LSOpenCFURLRef(const QUrl& inURL, QUrl* outLaunchedURL)
{
    if (!inURL.isValid() || inURL.scheme().isEmpty())
        return paramErr;
    const QString scheme = inURL.scheme().toLower();
    if (scheme == QLatin1String("file")) {
        FSRef item;
        if (const OSStatus status = Processes::Internal::RefOfPath(inURL.toLocalFile(), &item); status != noErr)
            return status;
        FSRef launched;
        const OSStatus status = LSOpenFSRef(&item, &launched);
        if (status == noErr && outLaunchedURL)
            *outLaunchedURL = QUrl::fromLocalFile(Processes::Internal::PathOfRef(&launched));
        return status;
    }
    if (!IsPlainScheme(scheme))
        return paramErr;
    if (const QString bundle = BundleForScheme(scheme, kLSRolesAll); !bundle.isEmpty()) {
        const OSStatus status = Processes::Internal::LaunchApplicationAt(
            bundle, {}, {inURL.toString(QUrl::FullyEncoded)}, kLSLaunchDefaults, 0, 0, {}, nullptr);
        if (status == noErr && outLaunchedURL)
            *outLaunchedURL = QUrl::fromLocalFile(bundle);
        return status;
    }
    return Processes::OpenWithSystemOpener(inURL);
}

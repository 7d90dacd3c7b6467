#include "CarbonCore/MacErrors.h"
#include "Foundation/Bundle.h"
#include "Processes/LaunchServices.h"
#include "Processes/LaunchServicesInternal.h"
#include "Processes/ProcessRegistry.h"
#include "Processes/ProcessesInternal.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <unistd.h>

namespace {

constexpr qsizetype kMaxLaunchEventSize = 64 * 1024;  // it travels in the environment

std::atomic<Processes::RunningApplicationDelivery> gRunningDelivery{nullptr};

QString CanonicalPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// What the registry will say of the application at `path`, and its executable.
OSStatus DescribeApplication(const QString& path, Processes::ProcessEntry& entry, QString& executable)
{
    const QFileInfo info(path);
    if (!info.exists())
        return fnfErr;
    entry.bundlePath = CanonicalPath(path);
    if (info.isDir()) {
        if (!Processes::Internal::IsApplicationBundle(path))
            return kLSNotAnApplicationErr;
        const auto bundle = Foundation::Bundle::BundleWithPath(path);
        executable = bundle->ExecutablePath();
        entry.bundleIdentifier = bundle->Identifier();
        entry.name = bundle->InfoString(QStringLiteral("CFBundleName"));
        if (entry.name.isEmpty())
            entry.name = info.completeBaseName();
        bundle->GetPackageInfo(entry.type, entry.signature);
        entry.backgroundOnly = bundle->InfoValue(QStringLiteral("LSBackgroundOnly")).toBool();
    } else {
        // A bare executable file is an application without a bundle.
        executable = path;
        entry.name = info.fileName();
        entry.type = 0x4150504C;       // 'APPL'
        entry.signature = 0x3F3F3F3F;  // '????'
    }
    const QFileInfo executableInfo(executable);
    if (!executableInfo.isFile() || !executableInfo.isExecutable())
        return kLSNoExecutableErr;
    return noErr;
}

void BringForward(const Processes::ProcessEntry& entry, LSLaunchFlags flags)
{
    if (!(flags & kLSLaunchDontSwitch) && !entry.backgroundOnly)
        Processes::Registry::SetFront(entry.pid);
}

}  // namespace

namespace Processes::Internal {

OSStatus LaunchApplicationAt(const QString& path, const QStringList& arguments, const QStringList& documents,
                             LSLaunchFlags flags, UInt32 eventClass, UInt32 eventID, const QByteArray& event,
                             ProcessSerialNumber* outPSN)
{
    ProcessEntry entry;
    QString executable;
    if (const OSStatus status = DescribeApplication(path, entry, executable); status != noErr)
        return status;
    if (event.size() > kMaxLaunchEventSize)
        return paramErr;

    if (!(flags & kLSLaunchNewInstance)) {
        for (const ProcessEntry& running : RunningProcesses()) {
            if (running.bundlePath.isEmpty() || CanonicalPath(running.bundlePath) != entry.bundlePath)
                continue;
            BringForward(running, flags);
            if (outPSN)
                *outPSN = running.PSN();
            // The documents a launch would have passed as arguments go to the running copy.
            if (documents.isEmpty())
                return noErr;
            const Processes::RunningApplicationDelivery deliver = gRunningDelivery.load();
            return deliver ? deliver(running.pid, documents) : OSStatus(kLSUnknownErr);
        }
    }

    QStringList argv{executable};
    argv += arguments;
    argv += documents;
    QStringList environment;
    if (eventClass != 0) {
        environment.append(QStringLiteral("%1=%2:%3:%4")
                               .arg(QLatin1String(kLaunchParametersVariable))
                               .arg(eventClass, 8, 16, QLatin1Char('0'))
                               .arg(eventID, 8, 16, QLatin1Char('0'))
                               .arg(QString::fromLatin1(event.toBase64())));
    }
    pid_t pid = 0;
    if (const OSStatus status = Spawn(executable, argv, environment, &pid); status != noErr)
        return status;

    // The new process is known at once; it adds its event socket when it registers itself,
    // which may already have happened: its own entry is never replaced.
    entry.pid = pid;
    entry.launcherPid = ::getpid();
    Registry::WriteIfAbsent(entry);
    BringForward(entry, flags);
    if (outPSN)
        *outPSN = entry.PSN();
    return noErr;
}

}  // namespace Processes::Internal

void Processes::SetRunningApplicationDelivery(RunningApplicationDelivery delivery)
{
    gRunningDelivery.store(delivery);
}

OSErr LaunchApplication(LaunchPBPtr launchParams)
{
    if (!launchParams || launchParams->launchBlockID != extendedBlock
        || launchParams->launchEPBLength < extendedBlockLen || !launchParams->launchAppSpec)
        return paramErr;
    FSRef ref;
    if (const OSErr status = FSpMakeFSRef(launchParams->launchAppSpec, &ref); status != noErr)
        return status;
    const QString path = Processes::Internal::PathOfRef(&ref);

    UInt32 eventClass = 0;
    UInt32 eventID = 0;
    QByteArray event;
    if (const AppParameters* parameters = launchParams->launchAppParameters) {
        if (parameters->messageLength > kMaxLaunchEventSize)
            return paramErr;
        eventClass = parameters->eventClass;
        eventID = parameters->eventID;
        event = QByteArray(reinterpret_cast<const char*>(parameters->messageBuffer), parameters->messageLength);
    }
    const LSLaunchFlags flags =
        (launchParams->launchControlFlags & launchDontSwitch) ? LSLaunchFlags(kLSLaunchDontSwitch) : LSLaunchFlags(0);
    const OSStatus status = Processes::Internal::LaunchApplicationAt(path, {}, {}, flags, eventClass, eventID,
                                                                     event, &launchParams->launchProcessSN);
    return OSErr(status);
}

OSStatus LSOpenApplication(const LSApplicationParameters* appParams, ProcessSerialNumber* outPSN)
{
    if (!appParams || appParams->version != 0 || !appParams->application)
        return paramErr;
    const QString path = Processes::Internal::PathOfRef(appParams->application);
    if (path.isEmpty())
        return fnfErr;
    return Processes::Internal::LaunchApplicationAt(path, appParams->argv, {}, appParams->flags,
                                                    appParams->initialEventClass, appParams->initialEventID,
                                                    appParams->initialEvent, outPSN);
}

OSStatus LSOpenFromRefSpec(const LSLaunchFSRefSpec* inLaunchSpec, FSRef* outLaunchedRef)
{
    if (!inLaunchSpec || inLaunchSpec->passThruParams || (inLaunchSpec->numDocs > 0 && !inLaunchSpec->itemRefs))
        return paramErr;
    if (!inLaunchSpec->appRef && inLaunchSpec->numDocs == 0)
        return paramErr;
    QStringList documents;
    for (ItemCount i = 0; i < inLaunchSpec->numDocs; ++i) {
        const QString document = Processes::Internal::PathOfRef(&inLaunchSpec->itemRefs[i]);
        if (document.isEmpty())
            return fnfErr;
        documents.append(document);
    }
    const LSLaunchFlags flags = inLaunchSpec->launchFlags;

    if (inLaunchSpec->appRef) {
        const QString application = Processes::Internal::PathOfRef(inLaunchSpec->appRef);
        if (application.isEmpty())
            return fnfErr;
        const OSStatus status =
            Processes::Internal::LaunchApplicationAt(application, {}, documents, flags, 0, 0, {}, nullptr);
        if (status == noErr && outLaunchedRef)
            *outLaunchedRef = *inLaunchSpec->appRef;
        return status;
    }

    // Each item in its own application; an item nobody here claims goes to the desktop.
    for (ItemCount i = 0; i < inLaunchSpec->numDocs; ++i) {
        const FSRef* item = &inLaunchSpec->itemRefs[i];
        OSStatus status = noErr;
        FSRef application;
        if (Processes::Internal::IsApplicationBundle(documents[int(i)])) {
            status = Processes::Internal::LaunchApplicationAt(documents[int(i)], {}, {}, flags, 0, 0, {}, nullptr);
            application = *item;
        } else if (LSGetApplicationForItem(item, kLSRolesViewer | kLSRolesEditor, &application, nullptr) == noErr) {
            status = Processes::Internal::LaunchApplicationAt(Processes::Internal::PathOfRef(&application), {},
                                                              {documents[int(i)]}, flags, 0, 0, {}, nullptr);
        } else {
            status = Processes::OpenWithSystemOpener(QUrl::fromLocalFile(documents[int(i)]));
            if (status != noErr)
                return status;
            continue;
        }
        if (status != noErr)
            return status;
        if (outLaunchedRef)
            *outLaunchedRef = application;
    }
    return noErr;
}

OSStatus LSOpenFSRef(const FSRef* inRef, FSRef* outLaunchedRef)
{
    if (!inRef)
        return paramErr;
    const LSLaunchFSRefSpec spec{nullptr, 1, inRef, nullptr, kLSLaunchDefaults, nullptr};
    return LSOpenFromRefSpec(&spec, outLaunchedRef);
}

#include "FakeApplications.h"

#include "Files/Folders.h"
#include "Foundation/PropertyList.h"
#include "support/ScratchFolder.h"

#include <QFile>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fakeapps {

fs::path MakeApplication(const fs::path& folder, const Spec& spec)
{
    const fs::path bundle = folder / (spec.name.toStdString() + ".app");
    const fs::path contents = bundle / "Contents";
    fs::create_directories(contents / "MacOS");
    QVariantMap info = spec.extraInfo;
    info.insert("CFBundleExecutable", spec.name);
    info.insert("CFBundleName", spec.name);
    if (!spec.bundleIdentifier.isEmpty())
        info.insert("CFBundleIdentifier", spec.bundleIdentifier);
    if (!spec.signature.isEmpty()) {
        info.insert("CFBundleSignature", spec.signature);
        info.insert("CFBundlePackageType", "APPL");
    }
    if (spec.backgroundOnly)
        info.insert("LSBackgroundOnly", true);
    Foundation::WritePropertyListFile(QString::fromStdString((contents / "Info.plist").string()), info);
    if (!spec.pkgInfo.isEmpty())
        testsupport::WriteFileBytes(contents / "PkgInfo", spec.pkgInfo.toStdString());
    const fs::path executable = contents / "MacOS" / spec.name.toStdString();
    testsupport::WriteFileBytes(executable,
                                "#!/bin/sh\n"
                                "printf '%s\\n' \"$@\" > \"$0.args\"\n"
                                "printf '%s' \"$TRACELEAF_LAUNCH_PARAMETERS\" > \"$0.params\"\n"
                                ": > \"$0.started\"\n"
                                "exec sleep 30\n");
    fs::permissions(executable, fs::perms::owner_all);
    return bundle;
}

fs::path ApplicationsFolder()
{
    const fs::path folder = fs::path(Files::PlatformRoot()) / "Applications";
    fs::create_directories(folder);
    return folder;
}

FSRef RefOf(const fs::path& path)
{
    FSRef ref{};
    FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr);
    return ref;
}

bool WaitUntilStarted(const fs::path& bundle)
{
    const fs::path marker = bundle / "Contents" / "MacOS" / (bundle.stem().string() + ".started");
    for (int i = 0; i < 100 && !fs::exists(marker); ++i)
        QThread::msleep(50);
    return fs::exists(marker);
}

QString LaunchParametersSeenBy(const fs::path& bundle)
{
    WaitUntilStarted(bundle);
    const std::string name = bundle.stem().string();
    return QString::fromStdString(testsupport::ReadFileBytes(bundle / "Contents" / "MacOS" / (name + ".params")));
}

QString ArgumentsSeenBy(const fs::path& bundle)
{
    WaitUntilStarted(bundle);
    const std::string name = bundle.stem().string();
    return QString::fromStdString(testsupport::ReadFileBytes(bundle / "Contents" / "MacOS" / (name + ".args")));
}

// Whether `pid` names a process that still runs (a zombie has ended: it only waits to be reaped).
static bool StillRuns(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype afterName = line.lastIndexOf(')');
    return afterName >= 0 && line.size() > afterName + 2 && line.at(afterName + 2) != 'Z';
}

void KillLaunchedProcesses()
{
    std::vector<pid_t> killed;
    for (const Processes::ProcessEntry& entry : Processes::RunningProcesses()) {
        if (entry.pid != ::getpid()) {
            const ProcessSerialNumber psn = entry.PSN();
            if (KillProcess(&psn) == noErr)
                killed.push_back(entry.pid);
        }
    }
    // A process keeps running for a moment after it is sent the signal; the next test may
    // remove the folder it was launched from.
    for (const pid_t pid : killed)
        for (int i = 0; i < 200 && StillRuns(pid); ++i)
            QThread::msleep(10);
}

}  // namespace fakeapps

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
                                "printf '%s' \"$TRACELEAF_LAUNCH_PARAMETERS\" > \"$0.params.tmp\"\n"
                                "mv \"$0.params.tmp\" \"$0.params\"\n"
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

QString LaunchParametersSeenBy(const fs::path& bundle)
{
    const std::string name = bundle.stem().string();
    const fs::path file = bundle / "Contents" / "MacOS" / (name + ".params");
    for (int i = 0; i < 100 && !fs::exists(file); ++i)
        QThread::msleep(50);
    return QString::fromStdString(testsupport::ReadFileBytes(file));
}

QString ArgumentsSeenBy(const fs::path& bundle)
{
    LaunchParametersSeenBy(bundle);
    const std::string name = bundle.stem().string();
    return QString::fromStdString(testsupport::ReadFileBytes(bundle / "Contents" / "MacOS" / (name + ".args")));
}

void KillLaunchedProcesses()
{
    for (const Processes::ProcessEntry& entry : Processes::RunningProcesses()) {
        if (entry.pid != ::getpid()) {
            const ProcessSerialNumber psn = entry.PSN();
            KillProcess(&psn);
        }
    }
}

}  // namespace fakeapps

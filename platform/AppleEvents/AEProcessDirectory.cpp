// The process registry seen from the Apple-event layer. The registry speaks Qt; this file is
// the only place in the layer that does.

#include "AppleEvents/AEProcessDirectory.h"
#include "CarbonCore/MacErrors.h"
#include "Processes/Processes.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace AEInternal {

namespace {

// The registered processes in the order they registered, the current process among them at
// its own place: the first registration of a signature or identifier keeps it, and a later
// process registering the same one (the current process included) does not take the events
// meant for the first. Then the current process unregistered, as its main bundle describes it.
template <class Matches>
OSStatus FindFirst(Matches matches, RunningProcess& process)
{
    for (const Processes::ProcessEntry& entry : Processes::RunningProcesses()) {
        if (matches(entry)) {
            process = {entry.pid, entry.eventSocketPath.toStdString()};
            return noErr;
        }
    }
    Processes::ProcessEntry self;
    if (Processes::LookupProcess({0, kCurrentProcess}, self) == noErr && matches(self)) {
        process = {::getpid(), self.eventSocketPath.toStdString()};
        return noErr;
    }
    return procNotFound;
}

QString Canonical(const QString& path)
{
    QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

}  // namespace

OSStatus FindProcessByPID(pid_t pid, RunningProcess& process)
{
    Processes::ProcessEntry entry;
    if (pid <= 0 || Processes::LookupProcess({1, UInt32(pid)}, entry) != noErr)
        return procNotFound;
    process = {entry.pid, entry.eventSocketPath.toStdString()};
    return noErr;
}

OSStatus FindProcessBySignature(OSType signature, RunningProcess& process)
{
    return FindFirst([signature](const Processes::ProcessEntry& entry) {
        return entry.signature == signature;
    }, process);
}

OSStatus FindProcessByBundleIdentifier(const std::string& identifier, RunningProcess& process)
{
    const QString wanted = QString::fromStdString(identifier);
    return FindFirst([&wanted](const Processes::ProcessEntry& entry) {
        return !entry.bundleIdentifier.isEmpty() &&
               entry.bundleIdentifier.compare(wanted, Qt::CaseInsensitive) == 0;
    }, process);
}

OSStatus FindProcessByBundlePath(const std::string& bundlePath, RunningProcess& process)
{
    const QString wanted = Canonical(QString::fromStdString(bundlePath));
    return FindFirst([&wanted](const Processes::ProcessEntry& entry) {
        return !entry.bundlePath.isEmpty() && Canonical(entry.bundlePath) == wanted;
    }, process);
}

OSStatus RegisterWithEventSocket(const AEReceivePortInfo& info, const std::string& socketPath)
{
    Processes::Registration registration;
    registration.bundleIdentifier = QString::fromStdString(info.bundleIdentifier);
    registration.name = QString::fromStdString(info.name);
    registration.signature = info.signature;
    registration.bundlePath = QString::fromStdString(info.bundlePath);
    registration.eventSocketPath = QString::fromStdString(socketPath);
    return Processes::RegisterCurrentProcess(registration);
}

void UnregisterCurrentProcess()
{
    Processes::UnregisterCurrentProcess();
}

}  // namespace AEInternal

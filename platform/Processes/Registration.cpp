#include "Processes/Processes.h"

#include "CarbonCore/MacErrors.h"
#include "Processes/ProcessRegistry.h"
#include "Processes/ProcessesInternal.h"

#include <QList>

#include <unistd.h>

namespace Processes {

OSStatus RegisterCurrentProcess(const Registration& registration)
{
    ProcessEntry entry = Internal::CurrentProcessEntry();
    if (!registration.bundleIdentifier.isEmpty())
        entry.bundleIdentifier = registration.bundleIdentifier;
    if (!registration.name.isEmpty())
        entry.name = registration.name;
    if (registration.signature)
        entry.signature = registration.signature;
    if (registration.type)
        entry.type = registration.type;
    if (!registration.bundlePath.isEmpty())
        entry.bundlePath = registration.bundlePath;
    entry.backgroundOnly = entry.backgroundOnly || registration.backgroundOnly;
    entry.eventSocketPath = registration.eventSocketPath;
    entry.checkedIn = true;
    // Keep the launcher that the launching process wrote down.
    if (auto old = Registry::Read(entry.pid))
        entry.launcherPid = old->launcherPid;
    return Registry::Write(entry);
}

OSStatus RegisterCurrentProcess(const QString& eventSocketPath)
{
    Registration registration;
    registration.eventSocketPath = eventSocketPath;
    return RegisterCurrentProcess(registration);
}

void UnregisterCurrentProcess()
{
    Registry::Remove(::getpid());
}

bool GetLaunchParameters(UInt32& eventClass, UInt32& eventID, QByteArray& message)
{
    // "<class>:<id>:<message>": eight hex digits each, then the event's bytes in base 64.
    const QByteArray value = qgetenv(Internal::kLaunchParametersVariable);
    const QList<QByteArray> parts = value.split(':');
    if (parts.size() != 3 || parts[0].size() != 8 || parts[1].size() != 8)
        return false;
    bool classOk = false;
    bool idOk = false;
    const UInt32 readClass = parts[0].toUInt(&classOk, 16);
    const UInt32 readID = parts[1].toUInt(&idOk, 16);
    const auto decoded = QByteArray::fromBase64Encoding(parts[2], QByteArray::AbortOnBase64DecodingErrors);
    if (!classOk || !idOk || !decoded)
        return false;
    eventClass = readClass;
    eventID = readID;
    message = *decoded;
    return true;
}

}  // namespace Processes

#pragma once
// Private to the Apple-event layer: the few questions it asks the process registry, in plain
// standard-library types.

#include "AppleEvents/AEReceive.h"
#include "CarbonCore/MacTypes.h"

#include <string>
#include <sys/types.h>

namespace AEInternal {

struct RunningProcess {
    pid_t pid = 0;
    std::string eventSocketPath;
};

// procNotFound when no registered process that still runs matches.
OSStatus FindProcessByPID(pid_t pid, RunningProcess& process);
OSStatus FindProcessBySignature(OSType signature, RunningProcess& process);
OSStatus FindProcessByBundleIdentifier(const std::string& identifier, RunningProcess& process);
// `bundlePath` is compared after both sides are made canonical.
OSStatus FindProcessByBundlePath(const std::string& bundlePath, RunningProcess& process);

// Enters the current process in the registry with its event socket.
OSStatus RegisterWithEventSocket(const AEReceivePortInfo& info, const std::string& socketPath);
void UnregisterCurrentProcess();

}  // namespace AEInternal

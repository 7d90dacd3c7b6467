#pragma once
// Addresses of Apple events: which process an event's 'addr' attribute names.
//
//   'null'   no target: the current process
//   'psn '   a process serial number, 8 bytes {high, low}: {0, 2} is the current process,
//            {1, pid} a running process
//   'kpid'   a process id, 4 bytes
//   'sign'   an application signature (creator code), 4 bytes
//   'bund'   a bundle identifier, UTF-8 text
//   'aprl'   an application file URL ("file:///.../Name.app"), UTF-8 text
//
// The running processes come from the process registry; a process that has not registered
// can be reached only as the current process.

#include "AppleEvents/AEDataModel.h"

#include <string>
#include <sys/types.h>

// The process an address names.
struct AEResolvedTarget {
    bool isSelf = false;      // the current process: dispatch in-process
    pid_t pid = 0;
    std::string socketPath;   // where it receives Apple events (empty when it has no socket)
};

// procNotFound (-600) when the named process does not run, errAEUnknownAddressType (-1716)
// for a type above not listed, errAECorruptData (-1702) for data of the wrong size.
OSStatus AEResolveAddress(const AEAddressDesc* address, AEResolvedTarget* target);

// True when the address names the current process; false for anything else or on failure.
bool AEAddressIsSelf(const AEAddressDesc* address);

// The address of the current process: 'psn ' {0, 2}.
OSErr AECreateSelfAddress(AEAddressDesc* result);

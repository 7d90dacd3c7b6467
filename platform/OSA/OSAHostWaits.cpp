// The per-thread record of host waits that are announced and of component locks kept
// through host procedures.

#include "OSA/OSAHostWaits.h"

// Read at every statement of a run (OSAHostWaits.h).
constinit thread_local OSAHostWaitsThreadState gOSAHostWaitsThreadState __attribute__((tls_model("initial-exec")));

OSAAnnouncedHostWaits::OSAAnnouncedHostWaits()
{
    ++gOSAHostWaitsThreadState.announcing;
}

OSAAnnouncedHostWaits::~OSAAnnouncedHostWaits()
{
    --gOSAHostWaitsThreadState.announcing;
}

void OSAHostWillWait()
{
    // The innermost first: a registration made inside another one on the same lock takes
    // every level the thread holds, and the outer one finds nothing left to let go.
    for (OSAHeldForHostCall* held = gOSAHostWaitsThreadState.innermost; held; held = held->outer_)
        if (!held->letGone_)
            held->letGone_ = held->letGo_(held->context_);
}

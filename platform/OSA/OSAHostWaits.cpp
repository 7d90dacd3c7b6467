// The per-thread record of host waits that are announced and of component locks kept
// through host procedures.

#include "OSA/OSAHostWaits.h"

namespace {

struct ThreadState {
    int announcing = 0;                       // nested OSAAnnouncedHostWaits scopes
    OSAHeldForHostCall* innermost = nullptr;  // the latest registration
};

// Read at every statement of a run: the initial-exec model makes that a plain load where the
// general one calls into the dynamic loader. The program links this library itself, so it
// is loaded at start-up and its state has a place in the static thread-local block.
thread_local ThreadState tState __attribute__((tls_model("initial-exec")));

}  // namespace

OSAAnnouncedHostWaits::OSAAnnouncedHostWaits()
{
    ++tState.announcing;
}

OSAAnnouncedHostWaits::~OSAAnnouncedHostWaits()
{
    --tState.announcing;
}

OSAHeldForHostCall::OSAHeldForHostCall(LetGo letGo, void* context) : letGo_(letGo), context_(context)
{
    ThreadState& state = tState;
    if (state.announcing == 0)
        return;
    outer_ = state.innermost;
    state.innermost = this;
    registered_ = true;
}

OSAHeldForHostCall::~OSAHeldForHostCall()
{
    if (registered_)
        tState.innermost = outer_;
}

void OSAHostWillWait()
{
    // The innermost first: a registration made inside another one on the same lock takes
    // every level the thread holds, and the outer one finds nothing left to let go.
    for (OSAHeldForHostCall* held = tState.innermost; held; held = held->outer_)
        if (!held->letGone_)
            held->letGone_ = held->letGo_(held->context_);
}

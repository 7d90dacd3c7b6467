#pragma once
// Host procedures and the component's own lock.
//
// A scripting component calls its host's procedures (the active procedure above all, which
// runs between any two statements) while it holds a lock of its own on the instance. A
// procedure that waits for another thread which may call into the same instance (a host that
// hands its own lock over for a moment, say) must not wait with that lock held. Unless told
// otherwise a component therefore lets its lock go around every such call, which costs two
// lock operations at every statement of a run.
//
// A host whose procedures on one thread wait for other threads only after announcing it says
// so for that thread with an OSAAnnouncedHostWaits scope. On such a thread a component may
// keep its lock through the call and register an OSAHeldForHostCall for its length instead;
// OSAHostWillWait, called by the host before it waits, lets every registered lock of the
// calling thread go, the innermost first, and each is taken back when the component's call of
// the procedure returns (the host's procedure has come back by then).
//
// All of this is per thread: nothing here is shared between threads.

// Marks the calling thread, for the scope's length, as one whose host procedures announce
// their waits with OSAHostWillWait. Scopes nest.
class OSAAnnouncedHostWaits {
public:
    OSAAnnouncedHostWaits();
    ~OSAAnnouncedHostWaits();
    OSAAnnouncedHostWaits(const OSAAnnouncedHostWaits&) = delete;
    OSAAnnouncedHostWaits& operator=(const OSAAnnouncedHostWaits&) = delete;
};

class OSAHeldForHostCall;

// The calling thread's record behind OSAAnnouncedHostWaits and OSAHeldForHostCall; only they
// use it. Registration is made at every statement of a run, so the record is read inline, in
// the initial-exec model: the library holding it is linked by every host and loaded at
// start-up, and the record then sits in the static thread-local block, a plain load away
// from any module. It is constant-initialised (constinit), so that no module calls an
// initialisation function to reach it.
struct OSAHostWaitsThreadState {
    int announcing = 0;                       // nested OSAAnnouncedHostWaits scopes
    OSAHeldForHostCall* innermost = nullptr;  // the latest registration
};
extern constinit thread_local OSAHostWaitsThreadState gOSAHostWaitsThreadState __attribute__((tls_model("initial-exec")));

// A component's lock kept through one call of a host procedure. On a thread that announces
// its waits the object registers itself; `letGo(context)` is then called at most once per
// announcement while it is registered and answers whether it let a lock go (false when the
// thread no longer held it: a later registration let it go, say). Once it did, later
// announcements skip it. On other threads it registers nothing and the component must let
// its lock go around the call itself.
class OSAHeldForHostCall {
public:
    using LetGo = bool (*)(void* context);
    OSAHeldForHostCall(LetGo letGo, void* context) : letGo_(letGo), context_(context)
    {
        OSAHostWaitsThreadState& state = gOSAHostWaitsThreadState;
        if (state.announcing == 0)
            return;
        outer_ = state.innermost;
        state.innermost = this;
        registered_ = true;
    }
    ~OSAHeldForHostCall()
    {
        if (registered_)
            gOSAHostWaitsThreadState.innermost = outer_;
    }
    OSAHeldForHostCall(const OSAHeldForHostCall&) = delete;
    OSAHeldForHostCall& operator=(const OSAHeldForHostCall&) = delete;

    // Whether the calling thread announces its waits, so that the object was registered.
    bool registered() const { return registered_; }
    // For a registration that outlives one call of a host procedure (a component's hold for a
    // whole run): the lock it let go has been taken back, so that a later announcement lets it
    // go again.
    void takenBack() { letGone_ = false; }

private:
    friend void OSAHostWillWait();
    LetGo letGo_;
    void* context_;
    OSAHeldForHostCall* outer_ = nullptr;
    bool registered_ = false;
    bool letGone_ = false;
};

// Called by a host before it waits for another thread: lets go of every lock registered on
// the calling thread that is still held. Does nothing when none is registered.
void OSAHostWillWait();

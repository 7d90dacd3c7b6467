#pragma once
// The component's bridge between scripts and applications: while a script compiles, the terms
// of the applications it tells (from the bundle's files: the scripting definition its
// Info.plist names, else the 'aete' resource of its resource map; else the running
// application's answer to 'ascr'/'gdte') and of the installed scripting additions; while it
// runs, its commands as Apple events, sent through the host's send procedure, with the replies
// and errors unpacked.
//
// Applications are found through the process registry and Launch Services and started
// (behind the others) when a command needs them. Within one run, an application keeps the
// process it was found as while that process runs. When it quits, a command finds the
// application again: it reaches the new process when the application was started again, and
// fails with -609 (connection invalid) while it does not run, rather than starting it again.
//
// Reading terms starts no application unless the thread is inside a StartingForTerms scope: a
// run, a request for an application's terminology, or a compile the host allowed to start
// applications. Outside one, an application whose terms only its running program can tell
// and that does not run fails with errAEEventWouldRequireUserConsent (-1744), the application
// being the error's offending object: starting a program is for the user to allow.

#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AESend.h"
#include "component/ValueDescriptors.h"
#include "engine/ApplicationBridge.h"
#include "engine/ScriptError.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sys/types.h>

namespace AppleScript {

class ApplicationEvents final : public ApplicationBridge {
public:
    struct Hooks {
        // Sends one event as AESend would (the host's send procedure when it installed one).
        std::function<OSErr(const AppleEvent& event, AppleEvent& reply, AESendMode mode, SInt32 timeout,
            AEIdleUPP idle)>
            send;
        // The host's active procedure; called while a reply is awaited. Non-zero ends the wait.
        std::function<OSErr()> active;
        ScriptDescriptorCodec* codec = nullptr;
    };

    explicit ApplicationEvents(Hooks hooks);

    Value send(const EventRequest& request) override;
    TerminologyPtr applicationTerms(const ApplicationSpec& spec, ResolvedApplication& resolved) override;
    std::vector<TerminologyPtr> additionTerms() override;

    // A run begins: applications are looked for afresh.
    void forgetProcesses();

    // The application an address names ('psn ', 'kpid', 'sign', 'bund', 'aprl', a file
    // reference to the bundle; 'null' and the current-process serial number for the current
    // one); Nothing when none.
    static Value ApplicationForAddress(const AEDesc& address);
    // Roots for values that cross to the host with `application` (or none) as the default.
    static ObjectRoots RootsFor(const Value& application);

    // Installs the resolver through which the engine shows applications' objects in their
    // terms (once per process).
    static void InstallTerminologyResolver();

    // While one lives on a thread, reading an application's terms there may start it.
    class StartingForTerms {
    public:
        StartingForTerms();
        ~StartingForTerms();
        StartingForTerms(const StartingForTerms&) = delete;
        StartingForTerms& operator=(const StartingForTerms&) = delete;
    };

private:
    struct Target {
        bool self = false;
        pid_t pid = 0;
    };
    OSStatus findTarget(const Value& application, bool launch, Target& target);
    // Properties of an application answered without an event; nothing when it must be asked.
    std::optional<Value> answerLocally(const EventRequest& request, const Value& target);
    OSErr sendEvent(const EventRequest& request, const Target& target, AppleEvent& reply);
    ScriptError errorFrom(const EventRequest& request, OSStatus status, const AppleEvent* reply);
    TerminologyPtr askForTerms(const ApplicationSpec& spec, pid_t pid, const std::string& name);

    Hooks hooks_;
    std::mutex mutex_;
    struct KnownProcess {
        pid_t pid = 0;
        long long startTime = 0;  // tells the process from a later one given the same number
    };
    std::map<ApplicationSpec, KnownProcess> processes_;
};

}  // namespace AppleScript

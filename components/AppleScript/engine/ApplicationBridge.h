#pragma once
// What the engine asks of its host to talk to applications: terms while it compiles, and the
// sending of Apple events while it runs. The scripting component provides both over the
// platform's processes and Apple events; tests provide their own.

#include "engine/ApplicationObjects.h"
#include "engine/SourceRange.h"
#include "engine/TextRules.h"
#include "engine/Value.h"

#include <memory>
#include <vector>

namespace AppleScript {

// Time-outs in ticks (1/60 s), as the platform counts them.
constexpr int32_t kDefaultTimeoutTicks = -1;
constexpr int32_t kNoTimeoutTicks = -2;

struct EventParameter {
    FourCharCode keyword = 0;  // '----' for the direct parameter
    Value value;
};

// One command as an Apple event.
struct EventRequest {
    Value target;  // an application (the current application for commands outside any tell)
    FourCharCode eventClass = 0;
    FourCharCode eventID = 0;
    std::vector<EventParameter> parameters;
    int32_t timeoutTicks = kDefaultTimeoutTicks;
    bool wantsReply = true;   // false inside "ignoring application responses"
    Considerations considerations;
    int32_t transactionID = 0;
    // A scripting addition's command: when the target does not handle it, the current
    // application does.
    bool scriptingAddition = false;
    // How the script asked to interact: 0x10 never, 0x20 can, 0x30 always (the send modes).
    int32_t interaction = 0x20;
    // The object of the application the event is for, when it is not the application itself
    // (the tell target of a subroutine call): the event's subject attribute.
    Value subject;
};

struct ResolvedApplication {
    std::u16string bundlePath;
    std::u16string bundleIdentifier;
    FourCharCode signature = 0;
};

class ApplicationBridge {
public:
    virtual ~ApplicationBridge() = default;

    // Sends the event through the host's send procedure and answers the reply's direct
    // parameter (Nothing when it has none). An error reply or a failed send is thrown as a
    // ScriptError with the application's number, message and offending object.
    virtual Value send(const EventRequest& request) = 0;

    // Terms while compiling. Throws ScriptError when there is no such application.
    virtual TerminologyPtr applicationTerms(const ApplicationSpec& spec, ResolvedApplication& resolved) = 0;
    // The terms of the installed scripting additions.
    virtual std::vector<TerminologyPtr> additionTerms() = 0;
};

}  // namespace AppleScript

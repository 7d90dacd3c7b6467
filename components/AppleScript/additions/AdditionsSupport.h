#pragma once
// What the handlers of the standard additions share: reading their parameters in the types
// they need, answering, failing with a message, and the interaction rule.

#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEHandlers.h"
#include "CarbonCore/FourCharCode.h"

#include <cstdint>
#include <optional>
#include <initializer_list>
#include <string>
#include <vector>

namespace StandardAdditions {

// A descriptor owned for the length of a scope.
struct OwnedDesc {
    AEDesc desc;
    OwnedDesc() { AEInitializeDesc(&desc); }
    ~OwnedDesc() { AEDisposeDesc(&desc); }
    OwnedDesc(const OwnedDesc&) = delete;
    OwnedDesc& operator=(const OwnedDesc&) = delete;
};

constexpr AEKeyword keyDirect = 0x2D2D2D2D;  // '----'
// Parameters that commands of more than one group take.
constexpr AEKeyword keyAs = FOUR_CHAR_CODE("rtyp");
constexpr AEKeyword keyFrom = FOUR_CHAR_CODE("from");
constexpr AEKeyword keyInBundle = FOUR_CHAR_CODE("in B");
constexpr AEKeyword keyInvisibles = FOUR_CHAR_CODE("lfiv");
constexpr AEKeyword keyTitle = FOUR_CHAR_CODE("appr");

// Dates are seconds since 1904; the system's clock counts from 1970.
constexpr int64_t kSecondsFrom1904To1970 = 2082844800;

bool HasParameter(const AppleEvent* event, AEKeyword key);
// Each reads the parameter coerced to its type; errAEDescNotFound when it is missing,
// errAECoercionFail when it will not be of that type.
OSErr TextParameter(const AppleEvent* event, AEKeyword key, std::u16string& text);
OSErr IntegerParameter(const AppleEvent* event, AEKeyword key, SInt32& value);
OSErr RealParameter(const AppleEvent* event, AEKeyword key, double& value);
OSErr BooleanParameter(const AppleEvent* event, AEKeyword key, bool& value);
OSErr CodeParameter(const AppleEvent* event, AEKeyword key, FourCharCode& code);  // a type or a constant
OSErr TextListParameter(const AppleEvent* event, AEKeyword key, std::vector<std::u16string>& items);
// A file named by an alias, a file reference, a file URL, or text (POSIX or HFS-style path):
// its POSIX path. The item need not exist.
OSErr PathParameter(const AppleEvent* event, AEKeyword key, std::string& path);

// The text of a descriptor (coerced to Unicode text).
OSErr TextOf(const AEDesc& desc, std::u16string& text);

OSErr ReplyText(AppleEvent* reply, const std::u16string& text);
OSErr ReplyInteger(AppleEvent* reply, SInt32 value);
OSErr ReplyReal(AppleEvent* reply, double value);
OSErr ReplyBoolean(AppleEvent* reply, bool value);
OSErr ReplyDescriptor(AppleEvent* reply, const AEDesc& value);
// The item at the path as an alias ('alis').
OSErr AliasOf(const std::string& path, OwnedDesc& alias);
OSErr ReplyAlias(AppleEvent* reply, const std::string& path);

// Puts the message into the reply and answers the status, for `return Fail(...)`.
OSErr Fail(AppleEvent* reply, OSErr status, const std::u16string& message);

// Whether the event may ask the person at the machine: its interaction level is not "never".
bool InteractionAllowed(const AppleEvent* event);

// Whether this thread's stop check (StopCheckScope) says the script is to stop; false without one.
bool StopRequested();
// How often a wait asks.
constexpr int kStopCheckMilliseconds = 50;

std::u16string FromUtf8(const std::string& text);
// A path in curly quotes, as messages show it.
std::u16string Quoted(const std::string& path);
std::string ToUtf8(const std::u16string& text);

// Each group of commands installs its handlers.
OSErr InstallInteractionCommands();
OSErr InstallFileCommands();
OSErr InstallValueCommands();
OSErr InstallScriptCommands();

// A handler for the event named by class and ID ("sysodlog").
struct SystemHandler {
    const char (&code)[9];
    AEEventHandlerUPP handler;
};
// Installs the handlers in the system table; the first failure stops and is answered.
OSErr InstallSystemHandlers(std::initializer_list<SystemHandler> handlers);

}  // namespace StandardAdditions

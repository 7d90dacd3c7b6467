/*
 * Carries out a script's commands as AppleEvents and turns the replies into values or script
 * errors; it also finds the terms of applications and scripting additions. A send first tries to
 * answer from bundle and process data, then resolves the target to this process or a pid, builds
 * the event, waits for the reply and converts it. Pids are remembered per application under
 * mutex_, and parsed definitions per path under gTermsMutex. The state of a wait is thread-local,
 * because the idle procedure receives no context. Terms are looked for in the bundle's files
 * first, and then by asking the running application through the same sending path.
 */
#include "component/ApplicationEvents.h"
#include "component/DescriptorHelpers.h"

#include "component/AeteReader.h"

#include "AppleEvents/AEAddress.h"
#include "CarbonCore/MacErrors.h"
#include "Files/Files.h"
#include "component/ApplicationLocator.h"
#include "component/DescriptorText.h"
#include "engine/Display.h"
#include "engine/ErrorNumbers.h"
#include "engine/TerminologySdef.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <map>
#include <mutex>

namespace AppleScript {

namespace {

constexpr AEKeyword keyErrorObject = FOUR_CHAR_CODE("erob");
constexpr AEKeyword keyErrorExpectedType = FOUR_CHAR_CODE("errt");
constexpr AEKeyword keyErrorPartialResult = FOUR_CHAR_CODE("ptlr");
constexpr AEKeyword keyConsiderations = FOUR_CHAR_CODE("cons");
constexpr AEKeyword keyConsidsAndIgnores = FOUR_CHAR_CODE("csig");
constexpr DescType typeProcessSerialNumber = FOUR_CHAR_CODE("psn ");

// The bits of the 'csig' attribute: considered attributes low, ignored ones 16 bits higher.
enum : UInt32 {
    kCaseMask = 0x0001,
    kDiacriticalsMask = 0x0002,
    kWhiteSpaceMask = 0x0004,
    kHyphensMask = 0x0008,
    kExpansionMask = 0x0010,
    kPunctuationMask = 0x0020,
    kRepliesMask = 0x1000,
    kNumericStringsMask = 0x2000,
};

// The send under way on this thread, for the idle procedure (which has no reference value).
thread_local ApplicationEvents* tWaiting = nullptr;
// Holds a function for the length of one hooks_.send call. sendEvent installs it and puts back the
// previous one, so an event sent from within a wait on the same thread does not end or lose the
// outer wait.
thread_local std::function<bool()> tKeepWaiting;

// How many StartingForTerms scopes live on this thread.
thread_local int tStartingForTerms = 0;

// ---- the terms of files, read once while the file stays as it was

struct CachedTerms {
    // The modification time the file had when it was read. The entry is used while the file still
    // reports an equal time; a different one, even an older one, causes a new read.
    std::filesystem::file_time_type time;
    TerminologyPtr terms;
};

// Guards gTermsByPath but is not held while a file is parsed. Two threads may therefore parse the
// same file at once; both get usable terms and the later store stays in the map.
std::mutex gTermsMutex;
std::map<std::string, CachedTerms> gTermsByPath;

// Returns null when the file cannot be read as a definition, and stores nothing in that case, so
// the next call tries again. The title goes into newly parsed terms; a cache hit returns the terms
// with the title they were first read under.
TerminologyPtr TermsOfFile(const std::string& path, const std::string& title)
{
    std::error_code error;
    // The time is taken before parsing. If the file changes during the read, the stored time is
    // the older one and the next call reads the file again; taken afterwards, it could mark stale
    // terms as current.
    const auto time = std::filesystem::last_write_time(path, error);
    {
        std::lock_guard lock(gTermsMutex);
        auto it = gTermsByPath.find(path);
        // When the time could not be read, the comparison means nothing, so the cached entry is
        // passed over and the file is parsed.
        if (it != gTermsByPath.end() && !error && it->second.time == time)
            return it->second.terms;
    }
    auto terms = std::make_shared<Terminology>(FromUtf8(title));
    if (!ReadSdefTerminologyFile(path, *terms))
        return nullptr;
    std::lock_guard lock(gTermsMutex);
    gTermsByPath[path] = {time, terms};
    return terms;
}

// The terms of a bundle's own files: its scripting definition, else its 'aete' resource.
TerminologyPtr TermsOfBundle(const LocatedApplication& located)
{
    if (located.bundlePath.empty())
        return nullptr;
    const std::string sdef = ScriptingDefinitionOf(located.bundlePath);
    // A scripting definition settles the matter: if it exists but does not parse, the result is
    // null and the 'aete' resource is not tried.
    if (!sdef.empty())
        return TermsOfFile(sdef, located.name);
    const std::string aete = TerminologyResourceOf(located.bundlePath);
    // Terms from a resource do not go through gTermsByPath, so they are read again on each call.
    return aete.empty() ? nullptr : ReadAeteTerminology(aete, FromUtf8(located.name));
}

// Prefers the name over the bundle identifier, since the resulting application value is also what
// gets displayed. With neither there is no spec, and each caller chooses its own fallback.
std::optional<ApplicationSpec> SpecOf(const LocatedApplication& located)
{
    if (!located.name.empty())
        return ApplicationSpec{AppCodes::ByName, FromUtf8(located.name)};
    if (!located.bundleIdentifier.empty())
        return ApplicationSpec{AppCodes::ByBundleID, FromUtf8(located.bundleIdentifier)};
    return std::nullopt;
}

// Finds the name a command is shown under in error messages. The first terminology that knows the
// class and ID wins: the application's own, then the additions', then the built-in terms. A
// command unknown to them all is shown by its raw codes, so class 'abcd' with ID 'efgh' gives
// «event abcdefgh».
std::u16string CommandName(const EventRequest& request, const ApplicationSpec* spec, ApplicationEvents& events)
{
    std::vector<TerminologyPtr> all;
    if (spec && spec->by != AppCodes::Current)
        all.push_back(TerminologyFor(*spec));
    // Additions are consulted when the command is marked as one of theirs or no other application
    // is addressed. Otherwise an addition's name could be shown for a command the application
    // received under the same codes.
    if (request.scriptingAddition || !spec || spec->by == AppCodes::Current)
        for (auto& terms : events.additionTerms())
            all.push_back(terms);
    all.push_back(BuiltInApplicationTerms());
    for (const auto& terms : all)
        if (const TermCommand* command = terms->commandFor(request.eventClass, request.eventID))
            return command->name;
    return u"«event " + RawCodeText(request.eventClass) + RawCodeText(request.eventID) + u"»";
}

std::u16string Shown(const Value& value)
{
    return IsApplicationObject(value) ? DisplayApplicationObject(value, false) : DisplayValue(value);
}

// Returns the first parameter with this keyword, or null. The pointer refers into the request, so
// it must not outlive the request or a change to its parameter list.
const Value* Parameter(const EventRequest& request, FourCharCode keyword)
{
    for (const auto& parameter : request.parameters)
        if (parameter.keyword == keyword)
            return &parameter.value;
    return nullptr;
}

// Builds the text for an error whose reply carried none. The offending object is optional, and
// each wording has a form without it. With errAENotModifiable, an object shown as X and data shown
// as 5, the result is “Can’t set X to 5. Access not allowed.”
std::u16string DefaultMessage(OSStatus number, const EventRequest& request, const Value& offending,
    const std::u16string& command)
{
    const std::u16string object = offending.isNothing() ? std::u16string() : Shown(offending);
    switch (number) {
    case errAENoSuchObject:
    case errAEAccessorNotFound:
    case errAENotAnObjSpec:
        return object.empty() ? u"Can’t get object." : u"Can’t get " + object + u".";
    case errAEIllegalIndex:
        return (object.empty() ? std::u16string(u"Can’t get object") : u"Can’t get " + object) + u". Invalid index.";
    case errAEWriteDenied:
    case errAENotModifiable: {
        const Value* data = Parameter(request, kData);
        std::u16string text = u"Can’t set " + (object.empty() ? std::u16string(u"object") : object)
            + (data ? u" to " + Shown(*data) : std::u16string()) + u".";
        return number == errAENotModifiable ? text + u" Access not allowed." : text;
    }
    case errAEEventNotHandled:
        return (object.empty() ? std::u16string(u"It") : object) + u" doesn’t understand the “" + command + u"” message.";
    case errAETimeout:
        return u"AppleEvent timed out.";
    case connectionInvalid:
        return u"Connection is invalid.";
    case procNotFound:
        return u"Application isn’t running.";
    case errAENoUserInteraction:
        return u"No user interaction allowed.";
    case userCanceledErr:
        return u"User canceled.";
    case errAECoercionFail:
        return u"Can’t make some data into the expected type.";
    case errAEDescNotFound:
    case errAEParamMissed:
        return u"Some parameter is missing for " + command + u".";
    case errAEEventFailed:
        return u"AppleEvent handler failed.";
    case errAEWaitCanceled:
        return u"AppleEvent was canceled.";
    default:
        return u"An error of type " + FormatInteger(number) + u" has occurred.";
    }
}

// Returning true asks for the wait to end. sendEvent then replaces the resulting errAEWaitCanceled
// with the status that the active procedure gave. With no function installed the wait goes on.
Boolean IdleProc(SInt32*)
{
    // The script's active procedure runs while the reply is awaited; its status ends the wait.
    return tKeepWaiting && !tKeepWaiting();
}

}  // namespace

ApplicationEvents::ApplicationEvents(Hooks hooks) : hooks_(std::move(hooks))
{
    InstallTerminologyResolver();
}

// The resolver is shared by the whole process, so it is set once however many instances are made.
// Its function captures no instance and so stays valid after the first one is destroyed. It reads
// bundle files and neither launches nor asks an application.
void ApplicationEvents::InstallTerminologyResolver()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SetTerminologyResolver([](const ApplicationSpec& spec) -> TerminologyPtr {
            auto located = FindApplication(spec);
            return located ? TermsOfBundle(*located) : nullptr;
        });
    });
}

// While such a scope lives, applicationTerms may launch an application to read its terms. A count
// rather than a flag lets scopes nest. The count is per thread, so a scope must end on the thread
// it began on, and it grants nothing to other threads.
ApplicationEvents::StartingForTerms::StartingForTerms()
{
    ++tStartingForTerms;
}

ApplicationEvents::StartingForTerms::~StartingForTerms()
{
    --tStartingForTerms;
}

// After this, an application that has ended counts as never talked to: findTarget may launch it
// again instead of reporting connectionInvalid.
void ApplicationEvents::forgetProcesses()
{
    std::lock_guard lock(mutex_);
    processes_.clear();
}

// Turns an address descriptor into an application value. An unknown type, data of the wrong size
// or a process that cannot be identified gives an empty value instead of an error. The fixed-size
// cases compare the size before copying, so short data is never read past its end.
Value ApplicationEvents::ApplicationForAddress(const AEDesc& address)
{
    std::vector<uint8_t> bytes(std::size_t(AEGetDescDataSize(&address)));
    if (!bytes.empty())
        AEGetDescData(&address, bytes.data(), Size(bytes.size()));
    auto fromProcess = [](pid_t pid) -> Value {
        // A process named by its number is the application it runs, this one included: a
        // host that names itself so (exploring its own objects) has them written in its
        // application's terms. Only a host that runs from no application bundle, or the
        // current-process serial number, is the current application.
        auto located = ApplicationOfProcess(pid);
        const bool self = pid == ::getpid();
        auto spec = located && (!self || !located->bundlePath.empty()) ? SpecOf(*located) : std::nullopt;
        if (spec)
            return MakeApplication(*spec);
        return self ? CurrentApplication() : Value();
    };
    auto fromPath = [](const std::string& path) -> Value {
        auto located = FindApplication({AppCodes::ByName, FromUtf8(path)});
        auto spec = located ? SpecOf(*located) : std::nullopt;
        // A path where no application is found is kept as the name, so the value still tells what
        // was addressed.
        return spec ? MakeApplication(*spec) : MakeApplication({AppCodes::ByName, FromUtf8(path)});
    };
    switch (address.descriptorType) {
    case typeNull:
        return Value();
    case typeProcessSerialNumber: {
        UInt32 psn[2] = {0, 0};
        if (bytes.size() != sizeof psn)
            return Value();
        std::memcpy(psn, bytes.data(), sizeof psn);
        // These are the two forms sendEvent writes: {0, 2} is the current process, and {1, pid}
        // names a process by its number. {1, 512} thus looks up process 512, while any other first
        // number gives an empty value.
        if (psn[0] == 0 && psn[1] == 2)
            return CurrentApplication();
        return psn[0] == 1 ? fromProcess(pid_t(psn[1])) : Value();
    }
    case typeKernelProcessID: {
        SInt32 pid = 0;
        if (bytes.size() != sizeof pid)
            return Value();
        std::memcpy(&pid, bytes.data(), sizeof pid);
        return fromProcess(pid);
    }
    case FOUR_CHAR_CODE("sign"): {
        FourCharCode code = 0;
        if (bytes.size() != sizeof code)
            return Value();
        std::memcpy(&code, bytes.data(), sizeof code);
        return MakeApplication({AppCodes::BySignature, RawCodeText(code)});
    }
    case FOUR_CHAR_CODE("bund"):
        return MakeApplication({AppCodes::ByBundleID, FromUtf8(std::string(bytes.begin(), bytes.end()))});
    case FOUR_CHAR_CODE("aprl"): {
        std::string url(bytes.begin(), bytes.end());
        // Dropping seven characters removes the scheme and leaves the slash that begins an
        // absolute path. Text without the prefix is taken as a path already.
        if (url.rfind("file://", 0) == 0)
            url.erase(0, 7);
        return fromPath(url);
    }
    case FOUR_CHAR_CODE("fsrf"): {
        if (bytes.size() != sizeof(FSRef))
            return Value();
        FSRef ref;
        std::memcpy(&ref, bytes.data(), sizeof ref);
        char path[4096];
        if (FSRefMakePath(&ref, reinterpret_cast<UInt8*>(path), sizeof path) != noErr)
            return Value();
        return fromPath(path);
    }
    default:
        return Value();
    }
}

// Gives the conversions between values and descriptors their application, and a way to read
// application addresses met inside a descriptor. The callback captures nothing, so the roots do
// not depend on an instance staying alive.
ObjectRoots ApplicationEvents::RootsFor(const Value& application)
{
    ObjectRoots roots;
    roots.application = application;
    roots.applicationForAddress = [](const AEDesc& address) -> std::optional<ApplicationSpec> {
        return ApplicationSpecOf(ApplicationForAddress(address));
    };
    return roots;
}

// Resolves an application to this process or to a pid. It tries the process used before, then a
// fresh search, then a launch if that is allowed. The target is filled in only when noErr is
// returned.
OSStatus ApplicationEvents::findTarget(const Value& application, bool launch, Target& target)
{
    auto spec = ApplicationSpecOf(application);
    if (!spec || spec->by == AppCodes::Current) {
        target.self = true;
        return noErr;
    }
    bool talkedTo = false;
    {
        // The lock covers just this lookup. The search and the launch below run without it,
        // because a launch can take long and calls the active procedure while waiting.
        std::lock_guard lock(mutex_);
        // A stored start time of 0 counts as unknown, and a live pid is then enough. Otherwise
        // both must match: if pid 400 was stored with start time 1000 and now reports 2000, the
        // number has passed to another process and the search starts over.
        if (auto it = processes_.find(*spec); it != processes_.end()) {
            // The process this run has been talking to, while it still runs as that process
            // (its number alone may have passed to another one).
            if (TakesAppleEvents(it->second.pid)
                && (it->second.startTime == 0 || ProcessStartTime(it->second.pid) == it->second.startTime)) {
                target.pid = it->second.pid;
                return noErr;
            }
            // It has ended: the application is looked for again, and reached in the process
            // it runs as now when it was started again.
            talkedTo = true;
        }
    }
    auto located = FindApplication(*spec);
    // The same failed search means two things: a lost connection if this application was reached
    // before, or no such application if it never was.
    if (!located)
        return talkedTo ? OSStatus(connectionInvalid) : OSStatus(errAENoSuchObject);
    pid_t pid = located->pid;
    // This process is not entered in processes_; it is marked as self, so that sendEvent addresses
    // it by serial number instead of pid.
    if (pid == ::getpid()) {
        target.self = true;
        return noErr;
    }
    if (pid == 0 || !TakesAppleEvents(pid)) {
        // One that quit while this run talked to it is not started again behind the user's
        // back (in this run): the connection to it has become invalid.
        if (talkedTo)
            return connectionInvalid;
        // Without a bundle path there is nothing to start, even when launching is allowed.
        if (!launch || located->bundlePath.empty())
            return procNotFound;
        // Lets the script's active procedure end the wait for a launch, just as it ends the wait
        // for a reply. With no procedure set, the wait is left to LaunchApplication.
        std::function<bool()> keepWaiting = [this] { return !hooks_.active || hooks_.active() == noErr; };
        if (OSStatus status = LaunchApplication(*located, keepWaiting, pid))
            return status;
    }
    std::lock_guard lock(mutex_);
    // Also overwrites the entry of a process that has ended. The start time is what later tells
    // this process from another one given the same pid.
    processes_[*spec] = {pid, ProcessStartTime(pid)};
    target.pid = pid;
    return noErr;
}

// Builds the event, sends it and, if asked, waits for the reply. A failure to create the event or
// to add a parameter or the subject returns at once, before anything is sent. An error the
// application reports inside the reply is not looked at here; send does that.
OSErr ApplicationEvents::sendEvent(const EventRequest& request, const Target& target, AppleEvent& reply)
{
    DescHolder address, event;
    if (target.self) {
        // The host named as an application is addressed by its process number, which reads
        // back as that application; the current application by the current-process number.
        const auto spec = ApplicationSpecOf(request.target);
        const bool named = spec && spec->by != AppCodes::Current;
        // With pid 512 a host named as an application gets {1, 512}, and the current application
        // gets {0, 2}. ApplicationForAddress tells the two apart by these pairs, so both places
        // must change together.
        const UInt32 psn[2] = {named ? 1u : 0u, named ? UInt32(::getpid()) : 2u};
        AECreateDesc(typeProcessSerialNumber, psn, sizeof psn, &address.desc);
    } else {
        const SInt32 pid = target.pid;
        AECreateDesc(typeKernelProcessID, &pid, sizeof pid, &address.desc);
    }
    if (OSErr status = AECreateAppleEvent(request.eventClass, request.eventID, &address.desc, kAutoGenerateReturnID,
            request.transactionID ? request.transactionID : kAnyTransactionID, &event.desc))
        return status;
    const ObjectRoots roots = RootsFor(target.self ? CurrentApplication() : request.target);
    for (const auto& parameter : request.parameters) {
        DescHolder value;
        // A parameter without a value is left out of the event, so the receiver sees it as absent.
        if (parameter.value.isNothing())
            continue;
        if (OSErr status = ValueToDescriptor(parameter.value, hooks_.codec, &value.desc, roots))
            return status;
        if (OSErr status = AEPutParamDesc(&event.desc, parameter.keyword, &value.desc))
            return status;
    }
    if (!request.subject.isNothing()) {
        DescHolder subject;
        if (OSErr status = ValueToDescriptor(request.subject, hooks_.codec, &subject.desc, roots))
            return status;
        if (OSErr status = AEPutAttributeDesc(&event.desc, keySubjectAttr, &subject.desc))
            return status;
    }
    // What the script considers and ignores travels with the event, for the application's
    // comparisons.
    const Considerations& c = request.considerations;
    UInt32 considered = 0;
    // Each attribute sets exactly one of its two bits. With case considered and the other seven
    // ignored, the low half is 0x0001 and the high half is 0x303E, giving 0x303E0001.
    auto note = [&](bool consider, UInt32 mask) { considered |= consider ? mask : mask << 16; };
    note(c.caseSensitive, kCaseMask);
    note(c.diacriticals, kDiacriticalsMask);
    note(c.whiteSpace, kWhiteSpaceMask);
    note(c.hyphens, kHyphensMask);
    note(c.expansion, kExpansionMask);
    note(c.punctuation, kPunctuationMask);
    note(c.applicationResponses, kRepliesMask);
    note(c.numericStrings, kNumericStringsMask);
    AEPutAttributePtr(&event.desc, keyConsidsAndIgnores, typeUInt32, &considered, sizeof considered);
    {
        DescHolder list;
        AECreateList(nullptr, 0, false, &list.desc);
        // The same choices again as a list of codes, which names what is considered and omits what
        // is ignored. Application responses and numeric strings appear only in the bit form above.
        // Index 0 in AEPutPtr appends to the list.
        const std::pair<bool, FourCharCode> named[] = {{c.caseSensitive, Codes::Case},
            {c.diacriticals, Codes::Diacriticals}, {c.whiteSpace, Codes::WhiteSpace}, {c.hyphens, Codes::Hyphens},
            {c.expansion, Codes::Expansion}, {c.punctuation, Codes::Punctuation}};
        for (const auto& [on, code] : named)
            if (on)
                AEPutPtr(&list.desc, 0, typeEnumerated, &code, sizeof code);
        AEPutAttributeDesc(&event.desc, keyConsiderations, &list.desc);
    }
    // The mask keeps just the interaction bits, since the value is also merged into the send mode
    // below, where stray bits would change other options.
    const SInt32 interaction = request.interaction & kAEAlwaysInteract;
    AEPutAttributePtr(&event.desc, keyInteractLevelAttr, typeSInt32, &interaction, sizeof interaction);

    const AESendMode mode = (request.wantsReply ? kAEWaitReply : kAENoReply) | interaction;
    ApplicationEvents* savedWaiting = tWaiting;
    std::function<bool()> savedKeep = std::move(tKeepWaiting);
    tWaiting = this;
    // This wait's own: the instance is let go while the event is out, and a run on another
    // thread may wait for a reply of its own meanwhile.
    OSErr waitStatus = noErr;
    // Refers to the local waitStatus, so it must not stay installed after this call returns; the
    // restore below takes it out.
    tKeepWaiting = [this, &waitStatus] {
        if (!hooks_.active)
            return true;
        waitStatus = hooks_.active();
        return waitStatus == noErr;
    };
    OSErr status = hooks_.send(event.desc, reply, mode, request.timeoutTicks, &IdleProc);
    tWaiting = savedWaiting;
    tKeepWaiting = std::move(savedKeep);
    // Reports why the wait was ended instead of merely that it was: if the active procedure
    // returned userCanceledErr, the script gets that number and not errAEWaitCanceled.
    if (status == errAEWaitCanceled && waitStatus != noErr)
        status = waitStatus;
    // The process was found running a moment ago: gone now, it has ended while this run
    // talked to it, which is a connection that has become invalid.
    if (status == procNotFound && !target.self)
        status = connectionInvalid;
    return status;
}

// Builds the script error for a failed command. What the reply says takes precedence, and gaps are
// filled from the status and the request. A null reply is passed when the failure did not come
// from the reply, as with a target that could not be reached.
ScriptError ApplicationEvents::errorFrom(const EventRequest& request, OSStatus status, const AppleEvent* reply)
{
    auto spec = ApplicationSpecOf(request.target);
    const bool current = !spec || spec->by == AppCodes::Current;
    const ObjectRoots roots = RootsFor(current ? CurrentApplication() : request.target);
    ScriptError e;
    e.number = status;
    std::u16string message;
    if (reply && reply->descriptorType != typeNull) {
        SInt32 number = 0;
        // A missing or zero number in the reply leaves the status given by the caller in place.
        if (AEGetParamPtr(reply, keyErrorNumber, typeSInt32, nullptr, &number, sizeof number, nullptr) == noErr && number)
            e.number = number;
        DescHolder text;
        if (AEGetParamDesc(reply, keyErrorString, typeWildCard, &text.desc) == noErr)
            TextFromDescriptor(text.desc, message);
        // These details are optional: a parameter the reply lacks leaves its field empty, and a
        // failed conversion does not replace the error being reported.
        auto read = [&](AEKeyword keyword, Value& into) {
            DescHolder desc;
            if (AEGetParamDesc(reply, keyword, typeWildCard, &desc.desc) == noErr)
                DescriptorToValue(desc.desc, hooks_.codec, into, roots);
        };
        read(keyErrorObject, e.offendingObject);
        read(keyErrorExpectedType, e.expectedType);
        read(keyErrorPartialResult, e.partialResult);
    }
    // Must come before the default message is made, because that text names the offending object.
    if (e.offendingObject.isNothing()) {
        // The object the command was about stands in for the offending one.
        if (const Value* direct = Parameter(request, kDirect); direct && IsApplicationObject(*direct))
            e.offendingObject = *direct;
        else if (e.number == errAEEventNotHandled && !current)
            e.offendingObject = request.target;
    }
    if (message.empty() && e.number == errAEEventNotHandled && request.eventClass == FOUR_CHAR_CODE("ascr")
        && request.eventID == FOUR_CHAR_CODE("psbr")) {
        // A handler call the application has no handler for.
        const Value* name = Parameter(request, FOUR_CHAR_CODE("snam"));
        // For a handler named foo this reads “Can’t continue foo.” A name that is absent or not
        // text is left out.
        message = u"Can’t continue " + (name && name->kind() == ValueKind::Text ? name->text() : std::u16string()) + u".";
    }
    if (message.empty())
        message = DefaultMessage(e.number, request, e.offendingObject, CommandName(request, spec ? &*spec : nullptr, *this));
    // An error from another application is prefixed with its name and records it as the source.
    // One from the current application keeps the bare message and leaves the application field
    // unset.
    if (!current) {
        e.message = ApplicationDisplayName(*spec) + u" got an error: " + message;
        e.application = request.target;
    } else {
        e.message = message;
    }
    return e;
}

// An empty result means that the event has to be sent; it is not an error. Just a get of a
// property directly on an application qualifies, so the name of a document inside the application
// goes to the application itself.
std::optional<Value> ApplicationEvents::answerLocally(const EventRequest& request, const Value& target)
{
    // The name, id, version and running of an application come from its bundle and the
    // process registry: asking them neither launches the application nor waits for it.
    if (request.eventClass != FOUR_CHAR_CODE("core") || request.eventID != FOUR_CHAR_CODE("getd"))
        return std::nullopt;
    const Value* direct = Parameter(request, kDirect);
    if (!direct || direct->kind() != ValueKind::Reference)
        return std::nullopt;
    const ReferenceData& ref = *direct->reference();
    if (ref.form != KeyForm::Property || !IsApplication(ref.container))
        return std::nullopt;
    auto code = PropertyCodeOf(ref.key);
    auto spec = ApplicationSpecOf(target);
    if (!code || !spec || spec->by == AppCodes::Current)
        return std::nullopt;
    if (*code != FOUR_CHAR_CODE("pnam") && *code != FOUR_CHAR_CODE("ID  ") && *code != FOUR_CHAR_CODE("vers")
        && *code != FOUR_CHAR_CODE("prun") && *code != FOUR_CHAR_CODE("pisf"))
        return std::nullopt;
    auto located = FindApplication(*spec);
    // Answered before the check for a missing application: asking whether an unknown application
    // is running gives false, whereas its other properties raise an error.
    if (*code == FOUR_CHAR_CODE("prun"))
        return Value::Boolean(located && located->pid != 0 && TakesAppleEvents(located->pid));
    if (!located) {
        auto e = ScriptError::Make(errAENoSuchObject, u"Can’t get " + DisplayApplicationObject(target) + u".");
        e.offendingObject = target;
        throw e;
    }
    switch (*code) {
    case FOUR_CHAR_CODE("pisf"):
        // An application that is not running cannot be in front, so the answer is false and
        // nothing is started to find out.
        if (located->pid == 0 || !TakesAppleEvents(located->pid))
            return Value::Boolean(false);
        return Value::Boolean(IsFrontProcess(located->pid));
    case FOUR_CHAR_CODE("pnam"):
        // Here and in the cases below, a detail the bundle does not supply falls back to sending
        // the event, which may launch the application.
        if (located->name.empty())
            return std::nullopt;
        return Value::Text(FromUtf8(located->name));
    case FOUR_CHAR_CODE("ID  "):
        if (located->bundleIdentifier.empty())
            return std::nullopt;
        return Value::Text(FromUtf8(located->bundleIdentifier));
    default: {
        if (located->bundlePath.empty())
            return std::nullopt;
        // The short version string is preferred, and the bundle version stands in when it is
        // empty.
        auto version = BundleInfoString(located->bundlePath, "CFBundleShortVersionString");
        if (version.empty())
            version = BundleInfoString(located->bundlePath, "CFBundleVersion");
        if (version.empty())
            return std::nullopt;
        return Value::Text(FromUtf8(version));
    }
    }
}

// Runs one command from start to end and returns its result, or throws a ScriptError. A reply
// without a direct object gives an empty value.
Value ApplicationEvents::send(const EventRequest& request)
{
    const Value target = request.target.isNothing() ? CurrentApplication() : request.target;
    // Has to precede findTarget, which would otherwise launch the application just to learn, say,
    // whether it is running.
    if (auto answer = answerLocally(request, target))
        return *answer;
    Target resolved;
    // A copy with the target filled in, so that errors and conversions refer to the application
    // really addressed. It can also be redirected below without touching the caller's request.
    EventRequest effective = request;
    effective.target = target;
    if (OSStatus status = findTarget(target, true, resolved)) {
        // The application itself is what could not be found, so the message is made here and not
        // in errorFrom, which would write it as an error reported by that application.
        if (status == errAENoSuchObject) {
            auto spec = ApplicationSpecOf(target);
            auto e = ScriptError::Make(errAENoSuchObject,
                u"Can’t get " + (spec ? DisplayApplicationObject(target) : std::u16string(u"application")) + u".");
            e.offendingObject = target;
            throw e;
        }
        throw errorFrom(effective, status, nullptr);
    }
    // launch: the application runs, and nothing more is asked of it.
    if (request.eventClass == FOUR_CHAR_CODE("ascr") && request.eventID == FOUR_CHAR_CODE("noop"))
        return {};

    DescHolder reply;
    OSErr status = sendEvent(effective, resolved, reply.desc);
    if (status == errAEEventNotHandled && request.scriptingAddition && !resolved.self) {
        // An addition's command the application does not handle runs here.
        AEDisposeDesc(&reply.desc);
        // From here on, errors and object references in the reply belong to the current
        // application, not to the one that declined the command.
        effective.target = CurrentApplication();
        resolved = Target{true, 0};
        status = sendEvent(effective, resolved, reply.desc);
    }
    SInt32 number = 0;
    // An error number that is present but zero counts as success.
    const bool errorReply = AEGetParamPtr(&reply.desc, keyErrorNumber, typeSInt32, nullptr, &number, sizeof number,
                                nullptr) == noErr && number != noErr;
    // Has to come before the errors are thrown, or activating an application without a handler for
    // it would fail instead of bringing it forward.
    if (status == errAEEventNotHandled && request.eventClass == FOUR_CHAR_CODE("misc")
        && request.eventID == FOUR_CHAR_CODE("actv") && !resolved.self) {
        // An application that does not activate itself is brought forward.
        BringToFront(resolved.pid);
        return {};
    }
    // Checked before the send status, since the number in the reply is the more specific one.
    if (errorReply)
        throw errorFrom(effective, number, &reply.desc);
    if (status != noErr)
        throw errorFrom(effective, status, &reply.desc);
    DescHolder result;
    if (AEGetParamDesc(&reply.desc, kDirect, typeWildCard, &result.desc) != noErr)
        return {};
    Value value;
    // The reply reported no error, so it is not handed on; the conversion status alone describes
    // the failure.
    if (OSErr convert = DescriptorToValue(result.desc, hooks_.codec, value, RootsFor(effective.target)))
        throw errorFrom(effective, convert, nullptr);
    return value;
}

// Returns null on any failure, whether in sending, in reading the reply as text or in parsing it,
// so the caller needs no separate error handling. The process must already be running, since the
// pid is used as given.
TerminologyPtr ApplicationEvents::askForTerms(const ApplicationSpec& spec, pid_t pid, const std::string& name)
{
    // The running application's own answer: its scripting definition as text.
    EventRequest request;
    request.target = MakeApplication(spec);
    request.eventClass = FOUR_CHAR_CODE("ascr");
    request.eventID = FOUR_CHAR_CODE("gdte");
    request.parameters.push_back({kDirect, Value::Integer(0)});
    // Timeouts count ticks of a sixtieth of a second, so 60 * 30 = 1800 ticks allow 30 seconds.
    request.timeoutTicks = 60 * 30;
    DescHolder reply, result;
    if (sendEvent(request, Target{false, pid}, reply.desc) != noErr
        || AEGetParamDesc(&reply.desc, kDirect, typeWildCard, &result.desc) != noErr)
        return nullptr;
    std::u16string text;
    if (TextFromDescriptor(result.desc, text) != noErr)
        return nullptr;
    auto terms = std::make_shared<Terminology>(FromUtf8(name));
    return ReadSdefTerminology(ToUtf8(text), *terms) ? terms : nullptr;
}

// Null is returned for the current application alone. An application that cannot be found, or that
// would have to be started without consent, raises an error. One that is reached but supplies no
// terms gets an empty terminology under its name.
TerminologyPtr ApplicationEvents::applicationTerms(const ApplicationSpec& spec, ResolvedApplication& resolved)
{
    if (spec.by == AppCodes::Current)
        return nullptr;
    auto located = FindApplication(spec);
    if (!located) {
        auto e = ScriptError::Make(errAENoSuchObject, u"Can’t get " + DisplayApplicationObject(MakeApplication(spec)) + u".");
        e.offendingObject = MakeApplication(spec);
        throw e;
    }
    // Filled in before the terms are looked for, so the caller has these details even if the
    // consent error is thrown below.
    resolved.bundlePath = FromUtf8(located->bundlePath);
    resolved.bundleIdentifier = FromUtf8(located->bundleIdentifier);
    resolved.signature = located->signature;
    if (auto terms = TermsOfBundle(*located))
        return terms;
    // No terms in the bundle's files: the running application is asked. One that does not
    // run is started for it only where the user has allowed it; otherwise nothing of its
    // program runs, and the terms are missing.
    const bool running = located->pid != 0 && TakesAppleEvents(located->pid);
    // An application without a bundle path passes this test because it cannot be launched anyway:
    // findTarget gives procNotFound for it and the empty terminology is returned.
    if (!running && !located->bundlePath.empty() && tStartingForTerms == 0) {
        const Value application = MakeApplication(spec);
        auto e = ScriptError::Make(errAEEventWouldRequireUserConsent,
            u"Can’t get the terms of " + DisplayApplicationObject(application)
                + u": it isn’t running, and it is not started to read them without your consent.");
        e.offendingObject = application;
        throw e;
    }
    Target target;
    // Launching is allowed here because the test above has already stopped an application that
    // would need consent. This process is excluded: it is not sent a request for its own terms.
    if (findTarget(MakeApplication(spec), true, target) == noErr && !target.self)
        if (auto terms = askForTerms(spec, target.pid, located->name))
            return terms;
    return std::make_shared<Terminology>(FromUtf8(located->name));
}

// Definitions that cannot be read are skipped, so one bad file does not hide the others. Each is
// titled by its file name without the extension: Foo Tools.sdef becomes Foo Tools. Unchanged files
// come from the cache, but every call, including one made while wording an error, sets the display
// terms again.
std::vector<TerminologyPtr> ApplicationEvents::additionTerms()
{
    std::vector<TerminologyPtr> all;
    for (const auto& path : ScriptingAdditionDefinitions())
        if (auto terms = TermsOfFile(path, std::filesystem::path(path).stem().string()))
            all.push_back(std::move(terms));
    // Values show the additions' records in their terms.
    SetDisplayTerms(all);
    return all;
}

}  // namespace AppleScript

// Compiling, running, events, contexts and the procedures of an instance.

#include "component/AppleScriptInstance.h"

#include "additions/StandardAdditions.h"

#include "component/DescriptorText.h"
#include "component/PrintedSource.h"
#include "component/SourceStyles.h"
#include "engine/ApplicationObjects.h"
#include "engine/ErrorNumbers.h"
#include "engine/Parser.h"
#include "engine/ScriptObject.h"
#include "engine/UnicodeText.h"

#include "CarbonCore/TryOr.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

namespace AppleScript {

namespace {

constexpr AEKeyword keyASSubroutineName = FOUR_CHAR_CODE("snam");
constexpr AEEventID kASSubroutineEvent = FOUR_CHAR_CODE("psbr");

// Whether the script or one of its parents defines the handler.
bool DefinesHandler(const ScriptPtr& script, std::u16string_view name)
{
    int guard = 0;
    for (ScriptPtr s = script; s && guard < 1000; ++guard) {
        if (s->ownHandler(name))
            return true;
        s = s->parent.kind() == ValueKind::Script ? s->parent.script() : nullptr;
    }
    return false;
}

// The explicit run handler that a run event sent to the script runs, if any.
const Node* RunHandlerOf(const ScriptPtr& script)
{
    return RunHandlerOwner(script)->ownHandler(u"run");
}

// The handler a script (or a parent) defines for an application's event, written in that
// application's terms.
const Node* EventHandlerFor(const ScriptPtr& script, AEEventClass eventClass, AEEventID eventID)
{
    int guard = 0;
    for (ScriptPtr s = script; s && guard < 1000; ++guard) {
        for (const auto& [name, definition] : s->handlers())
            if ((definition->flags & NodeFlags::EventHandler) && definition->code == eventClass
                && uint32_t(definition->integer) == eventID)
                return definition;
        s = s->parent.kind() == ValueKind::Script ? s->parent.script() : nullptr;
    }
    return nullptr;
}

}  // namespace

AppleScriptInstance::AppleScriptInstance()
    : applications_(ApplicationEvents::Hooks{
          [this](const AppleEvent& event, AppleEvent& reply, AESendMode mode, SInt32 timeout, AEIdleUPP idle) {
              return sendThroughHost(event, reply, mode, timeout, idle);
          },
          [this]() -> OSErr { return callActiveProc(); }, this})
{
    AEInitializeDesc(&defaultTarget_);
    interpreter_.setApplicationBridge(&applications_);
    // The standard additions answer the events this instance sends its own process.
    StandardAdditions::Install();
    // The host's active procedure runs between statements; its status stops the script.
    interpreter_.setActiveProc(&ActiveProcBetweenStatements, this);
    interpreter_.setLogProc(
        [this](Interpreter::LogRequest request, const Value& value) { sendLogEvent(request, value); });
}

OSStatus AppleScriptInstance::ActiveProcBetweenStatements(void* self, const Node&)
{
    return static_cast<AppleScriptInstance*>(self)->callActiveProc();
}

AppleScriptInstance::~AppleScriptInstance()
{
    AEDisposeDesc(&defaultTarget_);
}

OSAError AppleScriptInstance::fail(const AppleScript::ScriptError& error)
{
    lastError_.set(error);
    return errOSAScriptError;
}

inline OSErr AppleScriptInstance::callActiveProc()
{
    if (!hasActiveProc_.load(std::memory_order_acquire))
        return noErr;
    const std::thread::id self = std::this_thread::get_id();
    if (!mutex_.heldBy(self))
        return callActiveProcUnheld();
    // Between statements of a run: SetActiveProc waits for the instance lock, so the pair
    // cannot change under us, and this call (made at every statement) takes no other lock.
    const OSAActiveUPP proc = activeProc_;
    const SRefCon refCon = activeRefCon_;
    if (!proc)
        return noErr;
    // A run whose host announces its waits registered its hold on the lock when it began.
    if (RunHold* run = runHold_; run && run->thread_ == self) [[likely]]
        return run->callActiveProc(proc, refCon);
    return callActiveProcKeepingLock(proc, refCon);
}

OSErr AppleScriptInstance::callActiveProcKeepingLock(OSAActiveUPP proc, SRefCon refCon)
{
    // Letting the lock go and taking it back at every statement costs more than a simple
    // statement; a host that announces its waits has it let go only when it does wait.
    LockKeptForHost kept(*this);
    if (!kept.registered()) [[unlikely]]
        return callActiveProcLettingGo(proc, refCon);
    return proc(refCon);
}

OSErr AppleScriptInstance::callActiveProcUnheld()
{
    OSAActiveUPP proc = nullptr;
    SRefCon refCon = nullptr;
    {
        std::lock_guard guard(procsMutex_);
        proc = activeProc_;
        refCon = activeRefCon_;
    }
    if (!proc)
        return noErr;
    return callActiveProcLettingGo(proc, refCon);
}

OSErr AppleScriptInstance::callActiveProcLettingGo(OSAActiveUPP proc, SRefCon refCon)
{
    return callHost([&] { return proc(refCon); });
}

bool AppleScriptInstance::LockKeptForHost::LetGo(void* self)
{
    auto& kept = *static_cast<LockKeptForHost*>(self);
    InstanceLock& lock = kept.instance_.mutex_;
    if (!lock.heldByThisThread())
        return false;
    kept.released_.emplace(lock, &WhileWaitingForLaterCalls, &kept.instance_);
    return true;
}

AppleScriptInstance::RunHold::RunHold(AppleScriptInstance& instance)
    : instance_(instance), held_(&LetGo, this)
{
    // Only a run that holds the lock may stand as the instance's innermost.
    if (!held_.registered() || !instance_.mutex_.heldByThisThread())
        return;
    thread_ = std::this_thread::get_id();
    outer_ = std::exchange(instance_.runHold_, this);
}

AppleScriptInstance::RunHold::~RunHold()
{
    if (thread_ != std::thread::id())
        instance_.runHold_ = outer_;
}

bool AppleScriptInstance::RunHold::LetGo(void* self)
{
    auto& hold = *static_cast<RunHold*>(self);
    // Outside a call of the active procedure the run's other calls into the host have let
    // the lock go themselves (callHost), or the run is not at a statement at all.
    InstanceLock& lock = hold.instance_.mutex_;
    if (hold.activeProcCalls_ == 0 || hold.released_ || !lock.heldByThisThread())
        return false;
    hold.released_.emplace(lock, &WhileWaitingForLaterCalls, &hold.instance_);
    return true;
}

void AppleScriptInstance::RunHold::takeBack()
{
    released_.reset();
    held_.takenBack();
}

void AppleScriptInstance::WhileWaitingForLaterCalls(void* self)
{
    auto& instance = *static_cast<AppleScriptInstance*>(self);
    OSAActiveUPP proc = nullptr;
    SRefCon refCon = nullptr;
    {
        std::lock_guard guard(instance.procsMutex_);
        proc = instance.activeProc_;
        refCon = instance.activeRefCon_;
    }
    // Its answer waits for the next statement: the later call has to finish first anyway.
    if (proc)
        proc(refCon);
}

AppleScript::ScriptError AppleScriptInstance::shownError(AppleScript::ScriptError error, const Program* program)
{
    if (!error.range || !program)
        return error;
    // Out of memory pairing the trees: the range as the tree has it.
    error.range = TryOr(error.range, [&] { return ShownRanges(*program, &applications_).shown(*error.range); });
    return error;
}

OSAError AppleScriptInstance::runGuarded(const std::function<void()>& body, const Program* program)
{
    RunHold hold(*this);
    try {
        body();
        return noErr;
    } catch (const AppleScript::ScriptError& error) {
        return fail(program ? shownError(error, program) : error);
    } catch (const std::bad_alloc&) {
        lastError_.setStatus(memFullErr, u"Out of memory.");
        return memFullErr;
    } catch (...) {
        lastError_.setStatus(errOSASystemError, u"An internal error occurred.");
        return errOSASystemError;
    }
}

ScriptPtr AppleScriptInstance::scriptOf(OSAID id)
{
    ScriptEntry* entry = ids_.find(id);
    return entry && entry->isScript() ? entry->value.script() : nullptr;
}

namespace {

// The applications a script names, then those of what it inherits from: a context it runs in,
// and the script that context stands in for (a watched expression sees the applications of
// the script it watches). Cycles and very long chains end the walk.
std::vector<NamedApplication> ApplicationsNamedBy(const ScriptPtr& script)
{
    std::vector<NamedApplication> named;
    constexpr int kMaxParents = 64;
    const ScriptObject* object = script.get();
    for (int depth = 0; object && depth < kMaxParents; ++depth) {
        if (const auto& program = object->program())
            for (const auto& application : program->applications)
                if (std::find(named.begin(), named.end(), application) == named.end())
                    named.push_back(application);
        object = object->parent.kind() == ValueKind::Script ? object->parent.script().get() : nullptr;
    }
    return named;
}

}  // namespace

UInt32 AppleScriptInstance::addValue(Value value, const ScriptPtr& from)
{
    ScriptEntry entry;
    entry.kind = ScriptEntry::Kind::Value;
    entry.value = std::move(value);
    if (from) {
        // A property of a script that has not run here yet (one just loaded) reads in the
        // terms of the script that holds it.
        auto named = ApplicationsNamedBy(from);
        if (!named.empty())
            entry.applications = std::make_shared<const std::vector<NamedApplication>>(std::move(named));
    }
    if (!entry.applications)
        entry.applications = runApplications_;
    return ids_.add(std::move(entry));
}

void AppleScriptInstance::noteRunApplications(const ScriptPtr& script)
{
    auto named = ApplicationsNamedBy(script);
    if (!runApplications_ || *runApplications_ != named)
        runApplications_ = std::make_shared<const std::vector<NamedApplication>>(std::move(named));
}

OSAError AppleScriptInstance::compileText(const std::u16string& source, ScriptEntry& entry)
{
    return runGuarded([&] {
        // Errors of text that does not compile refer to that text; a script that compiles
        // takes its ranges from the source it will be shown as (PrintedSource.h).
        // The compile prints the program to find its canonical form: that printing is the
        // script's source until the script is another, and is kept for the first request for
        // that source.
        std::optional<StyledSource> printed;
        std::shared_ptr<const Program> program =
            CanonicalProgram(CompileSource(source, &applications_), &applications_, &printed);
        entry.kind = ScriptEntry::Kind::CompiledScript;
        entry.value = Value::Script(interpreter_.load(program));
        entry.runOnly = false;
        entry.modified = false;
        entry.printedProgram = printed ? program : nullptr;
        entry.sourcePrinted = printed && printed->text == program->source;
        if (printed) {
            // Kept until its source is asked for: a printing that is the program's source
            // keeps no second copy of that text (see ScriptEntry), and what was printed piece
            // by piece keeps no room to spare.
            if (entry.sourcePrinted)
                std::u16string().swap(printed->text);
            else
                printed->text.shrink_to_fit();
            printed->runs.shrink_to_fit();
        }
        entry.printed = printed ? std::make_shared<const StyledSource>(std::move(*printed)) : nullptr;
    });
}

OSAError AppleScriptInstance::Compile(const AEDesc* sourceData, SInt32 modeFlags, OSAID* previousAndResultingScriptID)
{
    std::lock_guard lock(mutex_);
    std::u16string source;
    if (TextFromDescriptor(*sourceData, source) != noErr)
        return errAECoercionFail;
    const OSAID into = *previousAndResultingScriptID;
    if (into != kOSANullScript && !ids_.peek(into))
        return errOSAInvalidID;
    ScriptEntry entry;
    {
        std::optional<ApplicationEvents::StartingForTerms> allowed;
        if (modeFlags & kASModeStartApplicationsForTerms)
            allowed.emplace();
        if (OSAError status = compileText(source, entry))
            return status;
    }
    // Compiling may have asked applications for their terms through the host, which may
    // have disposed of the ID meanwhile: it is looked up again.
    ScriptEntry* previous = into != kOSANullScript ? ids_.find(into) : nullptr;
    if (into != kOSANullScript && !previous)
        return errOSAInvalidID;
    if (previous && (modeFlags & kOSAModeCompileIntoContext) && previous->isScript()) {
        // Compiled into a context: the context's properties, handlers and parent are what
        // the new script's names resolve to, and the context itself lives on inside it.
        entry.value.script()->parent = previous->value;
    }
    if (previous)
        ids_.replace(into, std::move(entry));
    else
        *previousAndResultingScriptID = ids_.add(std::move(entry));
    return noErr;
}

OSAError AppleScriptInstance::Execute(OSAID compiledScriptID, OSAID contextID, SInt32 modeFlags,
                                     OSAID* resultingScriptValueID)
{
    std::lock_guard lock(mutex_);
    ScriptPtr script = scriptOf(compiledScriptID);
    if (!script)
        return errOSAInvalidID;
    // Each run finds its applications afresh, and interacts as the host asks.
    applications_.forgetProcesses();
    interpreter_.setInteraction((modeFlags & kOSAModeAlwaysInteract) ? (modeFlags & kOSAModeAlwaysInteract) : kOSAModeCanInteract);
    ScriptPtr context;
    if (contextID != kOSANullScript && !(context = scriptOf(contextID)))
        return errOSAInvalidID;
    ScriptIDTable::Pin pinScript(ids_, compiledScriptID), pinContext(ids_, contextID);
    // In a context, the script's globals and parent resolve there for this run.
    const bool inContext = context && context != script;
    Value ownParent;
    bool parentLent = false;
    Value result;
    const ApplicationEvents::StartingForTerms running;
    OSAError status = runGuarded(
        [&] {
            if (inContext) {
                // Initial values that wait for the first run are the script's own, its parent
                // among them: they are made before the context stands in for the parent.
                interpreter_.settleInitialValues(script);
                ownParent = std::exchange(script->parent, Value::Script(context));
                parentLent = true;
            }
            // What the run shows (its errors, its log, its result) reads in its applications' terms.
            noteRunApplications(script);
            const ScopedScriptApplications shown(TermsOfNamedApplications(*runApplications_));
            result = interpreter_.run(script);
        },
        script->program().get());
    if (parentLent)
        script->parent = ownParent;
    if (ScriptEntry* entry = ids_.find(compiledScriptID))
        entry->modified = true;
    if (status != noErr)
        return status;
    *resultingScriptValueID = result.isNothing() ? kOSANullScript : addValue(std::move(result));
    return noErr;
}

OSAError AppleScriptInstance::handleEvent(const AppleEvent& event, const ScriptPtr& script, Value& result)
{
    const ApplicationEvents::StartingForTerms running;
    noteRunApplications(script);
    const ScopedScriptApplications shown(TermsOfNamedApplications(*runApplications_));
    AEEventClass eventClass = 0;
    AEEventID eventID = 0;
    if (AEGetAttributePtr(&event, keyEventClassAttr, typeType, nullptr, &eventClass, sizeof eventClass, nullptr)
        || AEGetAttributePtr(&event, keyEventIDAttr, typeType, nullptr, &eventID, sizeof eventID, nullptr))
        return errAENotAppleEvent;

    std::u16string handler;
    ValueList arguments;
    AEDesc direct;
    const bool hasDirect = AEGetParamDesc(&event, keyDirectObject, typeWildCard, &direct) == noErr;
    Value directValue;
    OSErr status = hasDirect ? DescriptorToValue(direct, this, directValue) : noErr;
    if (hasDirect)
        AEDisposeDesc(&direct);
    if (status != noErr)
        return status;

    if (eventClass == kASAppleScriptSuite && eventID == kASSubroutineEvent) {
        AEDesc name;
        if (AEGetParamDesc(&event, keyASSubroutineName, typeWildCard, &name) != noErr)
            return errAEEventNotHandled;
        status = TextFromDescriptor(name, handler);
        AEDisposeDesc(&name);
        if (status != noErr)
            return errAEEventNotHandled;
        if (directValue.kind() == ValueKind::List)
            arguments = directValue.list()->items;
        else if (hasDirect)
            arguments.push_back(directValue);
    } else if (eventClass == kCoreEventClass) {
        switch (eventID) {
        case kAEOpenApplication: handler = u"run"; break;
        case kAEOpenDocuments: handler = u"open"; break;
        case kAEPrintDocuments: handler = u"print"; break;
        case kAEQuitApplication: handler = u"quit"; break;
        case kAEReopenApplication: handler = u"reopen"; break;
        default: break;
        }
        // The open, print and quit handlers get the direct parameter as it is. A run event's
        // direct parameter (a host's command-line arguments, run script … with parameters)
        // reaches a run handler that takes one ("on run argv"); a run handler without
        // parameters, or the script's top level, runs without it.
        if (hasDirect && eventID != kAEOpenApplication)
            arguments.push_back(directValue);
        if (hasDirect && eventID == kAEOpenApplication) {
            const Node* run = RunHandlerOf(script);
            if (run && ((run->op == 1 && run->labels().size() == 2 && run->labels()[0].empty())
                        || (run->op == 0 && run->labels().size() == 1)))
                arguments.push_back(directValue);
        }
    } else if (eventClass == FOUR_CHAR_CODE("misc") && eventID == FOUR_CHAR_CODE("idle")) {
        // A stay-open script's idle handler.
        handler = u"idle";
    }
    // A handler written in an application's terms, or named by the event's raw codes, takes the
    // event when the script has no handler of the language's own name for it.
    const Node* definition = nullptr;
    if ((handler.empty() || (FoldCase(handler) != u"run" && !DefinesHandler(script, FoldCase(handler))))
        && (definition = EventHandlerFor(script, eventClass, eventID))) {
        // Its parameters by their keywords.
        arguments.clear();
        std::vector<std::u16string> labels;
        for (size_t i = 0; i + 1 < definition->labels().size() && 1 + i / 2 < definition->labels2().size(); i += 2) {
            const std::u16string& code = definition->labels2()[1 + i / 2];  // «class abcd»
            if (code.size() != 12)
                continue;
            AEKeyword keyword = 0;
            for (size_t k = 7; k < 11; ++k)
                keyword = (keyword << 8) | (code[k] & 0xFF);
            Value value;
            if (keyword == keyDirectObject) {
                if (!hasDirect)
                    continue;
                value = directValue;
            } else {
                AEDesc parameter;
                if (AEGetParamDesc(&event, keyword, typeWildCard, &parameter) != noErr)
                    continue;
                status = DescriptorToValue(parameter, this, value);
                AEDisposeDesc(&parameter);
                if (status != noErr)
                    return status;
            }
            labels.push_back(definition->labels()[i]);
            arguments.push_back(std::move(value));
        }
        const std::u16string name = definition->name;
        return runGuarded([&] { result = interpreter_.callLabeled(script, name, labels, std::move(arguments)); },
            script->program().get());
    }
    if (handler.empty() || (FoldCase(handler) != u"run" && !DefinesHandler(script, FoldCase(handler))))
        return errAEEventNotHandled;
    return runGuarded([&] { result = interpreter_.call(script, handler, std::move(arguments)); },
        script->program().get());
}

OSAError AppleScriptInstance::ExecuteEvent(const AppleEvent* event, OSAID contextID, SInt32,
                                           OSAID* resultingScriptValueID)
{
    std::lock_guard lock(mutex_);
    ScriptPtr script = scriptOf(contextID);
    if (!script)
        return errOSAInvalidID;
    ScriptIDTable::Pin pin(ids_, contextID);
    Value result;
    if (OSAError status = handleEvent(*event, script, result))
        return status;
    *resultingScriptValueID = result.isNothing() ? kOSANullScript : addValue(std::move(result));
    return noErr;
}

OSAError AppleScriptInstance::DoEvent(const AppleEvent* event, OSAID contextID, SInt32, AppleEvent* reply)
{
    std::lock_guard lock(mutex_);
    ScriptPtr script = scriptOf(contextID);
    if (!script)
        return errOSAInvalidID;
    ScriptIDTable::Pin pin(ids_, contextID);
    Value result;
    OSAError status = handleEvent(*event, script, result);
    // No reply wanted: the outcome is the status alone.
    if (reply->descriptorType == typeNull)
        return status;
    if (status == errOSAScriptError) {
        const auto& error = lastError_.error();
        SInt32 number = error.number;
        AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &number, sizeof number);
        AEPutParamPtr(reply, keyErrorString, typeUnicodeText, error.message.data(),
                      Size(error.message.size() * sizeof(char16_t)));
        return noErr;
    }
    if (status != noErr)
        return status;
    if (!result.isNothing()) {
        AEDesc value;
        if ((status = ValueToDescriptor(result, this, &value)))
            return status;
        status = AEPutParamDesc(reply, keyAEResult, &value);
        AEDisposeDesc(&value);
    }
    return status;
}

OSAError AppleScriptInstance::MakeContext(const AEDesc* contextName, OSAID parentContext, OSAID* resultingContextID)
{
    std::lock_guard lock(mutex_);
    std::u16string name;
    if (contextName->descriptorType != typeNull && TextFromDescriptor(*contextName, name) != noErr)
        return errAECoercionFail;
    ScriptPtr parent;
    if (parentContext != kOSANullScript && !(parent = scriptOf(parentContext)))
        return errOSAInvalidID;
    ScriptEntry entry;
    OSAError status = runGuarded([&] {
        auto context = interpreter_.load(CompileSource(u""));
        if (parent)
            context->parent = Value::Script(parent);
        entry.kind = ScriptEntry::Kind::Context;
        entry.value = Value::Script(context);
    });
    if (status != noErr)
        return status;
    *resultingContextID = ids_.add(std::move(entry));
    return noErr;
}

OSAError AppleScriptInstance::SetActiveProc(OSAActiveUPP activeProc, SRefCon refCon)
{
    std::lock_guard lock(mutex_);
    std::lock_guard guard(procsMutex_);
    activeProc_ = activeProc;
    activeRefCon_ = refCon;
    hasActiveProc_.store(activeProc != nullptr, std::memory_order_release);
    return noErr;
}

OSAError AppleScriptInstance::GetActiveProc(OSAActiveUPP* activeProc, SRefCon* refCon)
{
    std::lock_guard lock(mutex_);
    *activeProc = activeProc_;
    *refCon = activeRefCon_;
    return noErr;
}

OSAError AppleScriptInstance::SetSendProc(OSASendUPP sendProc, SRefCon refCon)
{
    std::lock_guard lock(mutex_);
    std::lock_guard guard(procsMutex_);
    sendProc_ = sendProc;
    sendRefCon_ = refCon;
    return noErr;
}

OSAError AppleScriptInstance::GetSendProc(OSASendUPP* sendProc, SRefCon* refCon)
{
    std::lock_guard lock(mutex_);
    *sendProc = sendProc_;
    *refCon = sendRefCon_;
    return noErr;
}

OSAError AppleScriptInstance::SetResumeDispatchProc(AEEventHandlerUPP proc, SRefCon refCon)
{
    std::lock_guard lock(mutex_);
    resumeDispatchProc_ = proc;
    resumeDispatchRefCon_ = refCon;
    return noErr;
}

OSAError AppleScriptInstance::GetResumeDispatchProc(AEEventHandlerUPP* proc, SRefCon* refCon)
{
    std::lock_guard lock(mutex_);
    *proc = resumeDispatchProc_;
    *refCon = resumeDispatchRefCon_;
    return noErr;
}

OSAError AppleScriptInstance::SetDefaultTarget(const AEAddressDesc* target)
{
    std::lock_guard lock(mutex_);
    AEDesc copy;
    AEInitializeDesc(&copy);
    if (target) {
        if (OSErr status = AEDuplicateDesc(target, &copy))
            return status;
    }
    AEDisposeDesc(&defaultTarget_);
    defaultTarget_ = copy;
    interpreter_.setDefaultTarget(defaultApplication());
    return noErr;
}

}  // namespace AppleScript

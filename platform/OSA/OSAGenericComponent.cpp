// The generic scripting component (subtype 'scpt'): one ID space over the real scripting
// components. Each generic ID stands for a pair (real instance, real ID). The component opens
// one instance of each real component it needs and closes them when it is closed; instances
// given to OSARealToGenericID stay the caller's.
//
// The state is guarded by a mutex that is never held while a real component runs: the real
// component may call back (active and send procedures) into code that uses this instance.

#include "CarbonCore/FourCharCode.h"
#include "OSA/OSADispatch.h"
#include "OSA/OSAStoredScript.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

// Presents several scripting components as one by handing out its own IDs and translating them on
// every call. A call first resolves its generic ID to a real instance and real ID, then runs the
// matching OSA call there, and any new real ID that comes back is adopted under a generic one.
// Calls without an ID go to the default component, which is opened when first needed. Failures are
// noted per instance so that a later ScriptError asks the component that failed. The ID tables,
// the installed procedures and the opened instances share one mutex, which is not recursive, so
// the helpers that lock it must be called without it.
constexpr OSType kAppleScriptSubtype = FOUR_CHAR_CODE("ascr");
constexpr OSType kPlatformManufacturer = FOUR_CHAR_CODE("tlpf");

// Each open generic instance has its own tables, so a generic ID means nothing to another
// instance. The public overrides mostly pick one of the private helpers: OnReal for a required ID,
// OnContext for an optional one, OnDefault when there is no ID at all.
class GenericScriptingComponent final : public OSAComponentImplementation {
public:
    ~GenericScriptingComponent() override
    {
        // Only instances opened by InstanceFor are in m_opened. One that came in through
        // RealToGenericID is known to the ID tables alone and so is not closed here.
        for (const auto& [subtype, instance] : m_opened)
            CloseComponent(instance);
        AEDisposeDesc(&m_defaultTarget);
    }

    // Compiling and running ----------------------------------------------------------------------

    OSAError Compile(const AEDesc* source, SInt32 mode, OSAID* id) override
    {
        Real real;
        if (*id != kOSANullScript) {
            // Recompiling stays with the instance that holds the script, even if the default
            // component has changed since.
            if (OSAError status = Resolve(*id, real); status != noErr)
                return status;
            // The real component may answer with another real ID, so the old pair is kept to find
            // its entry in m_generic afterwards.
            const Real before = real;
            if (OSAError status = Note(real.instance, OSACompile(real.instance, source, mode, &real.id)); status != noErr)
                return status;
            std::lock_guard lock(m_mutex);
            // The caller's generic ID stays the same while the pair behind it changes. If 5 stood
            // for real ID 12 and compiling gives 14, the entry for 12 goes, 5 now leads to 14, and
            // 14 leads back to 5. Erasing comes first, so that an unchanged real ID is put back by
            // the last line and not lost.
            m_generic.erase(Key(before));
            m_ids[*id] = real;
            m_generic[Key(real)] = *id;
            return noErr;
        }
        if (OSAError status = DefaultInstance(real.instance); status != noErr)
            return status;
        if (OSAError status = Note(real.instance, OSACompile(real.instance, source, mode, &real.id)); status != noErr)
            return status;
        *id = Adopt(real);
        return noErr;
    }

    OSAError Execute(OSAID script, OSAID context, SInt32 mode, OSAID* result) override
    {
        Real real, realContext;
        if (OSAError status = ResolvePair(script, context, real, realContext); status != noErr)
            return status;
        // Starts as null so that a failed run that sets no value gives the caller kOSANullScript:
        // Adopt passes null through without making an entry.
        OSAID value = kOSANullScript;
        const OSAError status = Note(real.instance, OSAExecute(real.instance, real.id, realContext.id, mode, &value));
        *result = Adopt({real.instance, value});
        return status;
    }

    OSAError ExecuteEvent(const AppleEvent* event, OSAID context, SInt32 mode, OSAID* result) override
    {
        Real real;
        // With a null context the event goes to the default component, with a null real ID.
        if (OSAError status = ResolveOrDefault(context, real); status != noErr)
            return status;
        OSAID value = kOSANullScript;
        const OSAError status = Note(real.instance, OSAExecuteEvent(real.instance, event, real.id, mode, &value));
        *result = Adopt({real.instance, value});
        return status;
    }

    OSAError DoEvent(const AppleEvent* event, OSAID context, SInt32 mode, AppleEvent* reply) override
    {
        Real real;
        if (OSAError status = ResolveOrDefault(context, real); status != noErr)
            return status;
        return Note(real.instance, OSADoEvent(real.instance, event, real.id, mode, reply));
    }

    OSAError MakeContext(const AEDesc* name, OSAID parent, OSAID* result) override
    {
        Real real;
        // A new context has to live in the same instance as its parent, so the parent decides
        // which component makes it. Only without a parent does the default component do so.
        if (OSAError status = ResolveOrDefault(parent, real); status != noErr)
            return status;
        OSAID context = kOSANullScript;
        const OSAError status = Note(real.instance, OSAMakeContext(real.instance, name, real.id, &context));
        *result = Adopt({real.instance, context});
        return status;
    }

    OSAError CoerceFromDesc(const AEDesc* data, SInt32 mode, OSAID* result) override
    {
        Real real;
        // A plain descriptor does not say which component it belongs to, so the default one
        // converts it.
        if (OSAError status = DefaultInstance(real.instance); status != noErr)
            return status;
        const OSAError status = Note(real.instance, OSACoerceFromDesc(real.instance, data, mode, &real.id));
        *result = Adopt(real);
        return status;
    }

    // Calls on one script ID ------------------------------------------------------------------------

    OSAError Display(OSAID id, DescType type, SInt32 mode, AEDesc* text) override
    {
        return OnReal(id, [&](const Real& r) { return OSADisplay(r.instance, r.id, type, mode, text); });
    }
    OSAError CopyDisplayString(OSAID id, SInt32 mode, OSAAttributedString* result) override
    {
        return OnReal(id, [&](const Real& r) { return OSACopyDisplayString(r.instance, r.id, mode, result); });
    }
    OSAError GetSource(OSAID id, DescType type, AEDesc* source) override
    {
        return OnReal(id, [&](const Real& r) { return OSAGetSource(r.instance, r.id, type, source); });
    }
    OSAError CopySourceString(OSAID id, SInt32 mode, OSAAttributedString* result) override
    {
        return OnReal(id, [&](const Real& r) { return OSACopySourceString(r.instance, r.id, mode, result); });
    }
    OSAError CoerceToDesc(OSAID id, DescType type, SInt32 mode, AEDesc* result) override
    {
        return OnReal(id, [&](const Real& r) { return OSACoerceToDesc(r.instance, r.id, type, mode, result); });
    }
    OSAError Store(OSAID id, DescType type, SInt32 mode, AEDesc* data) override
    {
        return OnReal(id, [&](const Real& r) { return OSAStore(r.instance, r.id, type, mode, data); });
    }
    OSAError GetScriptInfo(OSAID id, OSType selector, long* result) override
    {
        return OnReal(id, [&](const Real& r) { return OSAGetScriptInfo(r.instance, r.id, selector, result); });
    }
    OSAError SetScriptInfo(OSAID id, OSType selector, long value) override
    {
        return OnReal(id, [&](const Real& r) { return OSASetScriptInfo(r.instance, r.id, selector, value); });
    }
    OSAError StopRecording(OSAID id) override
    {
        return OnReal(id, [&](const Real& r) { return OSAStopRecording(r.instance, r.id); });
    }

    OSAError Dispose(OSAID id) override
    {
        // Null stands for no script, so disposing of it succeeds without asking a component.
        if (id == kOSANullScript)
            return noErr;
        Real real;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_ids.find(id);
            if (it == m_ids.end())
                return errOSAInvalidID;
            real = it->second;
            // Both entries go before the real ID is released. Otherwise the real component could
            // give the same number to a new script, and Adopt would return the old generic ID for
            // it.
            m_ids.erase(it);
            m_generic.erase(Key(real));
        }
        // Called after the lock is released. The status is returned without Note, so a failure
        // here does not change which instance ScriptError asks.
        return OSADispose(real.instance, real.id);
    }

    OSAError CopyID(OSAID from, OSAID* to) override
    {
        Real source, target;
        if (OSAError status = Resolve(from, source); status != noErr)
            return status;
        // A non-null target names an existing script to copy over. It must be in the source's
        // instance, because a real ID has a meaning only there.
        if (*to != kOSANullScript) {
            if (OSAError status = Resolve(*to, target); status != noErr)
                return status;
            if (target.instance != source.instance)
                return errOSAComponentMismatch;
        }
        // Needed for a null target, whose instance is still null; otherwise it is the same value
        // already.
        target.instance = source.instance;
        if (OSAError status = Note(source.instance, OSACopyID(source.instance, source.id, &target.id)); status != noErr)
            return status;
        if (*to == kOSANullScript)
            *to = Adopt(target);
        return noErr;
    }

    OSAError Load(const AEDesc* data, OSType, SInt32 mode, OSAID* result) override
    {
        ScriptingComponentSelector subtype = 0;
        // The subtype found in the data picks the component, not the default setting. If that
        // component cannot be opened, the load fails and the default is not tried instead.
        if (OSAError status = GetScriptingComponentFromStored(data, &subtype); status != noErr)
            return status;
        Real real;
        if (OSAError status = InstanceFor(subtype, real.instance); status != noErr)
            return status;
        if (OSAError status = Note(real.instance, OSALoad(real.instance, data, mode, &real.id)); status != noErr)
            return status;
        *result = Adopt(real);
        return noErr;
    }

    OSAError ScriptError(OSType selector, DescType type, AEDesc* result) override
    {
        ComponentInstance instance = nullptr;
        {
            std::lock_guard lock(m_mutex);
            // Copied out so that the lock is free while the real component builds its answer.
            instance = m_lastError;
        }
        if (!instance) {
            // Nothing has failed yet, so the default component is asked, and opened if need be.
            if (OSAError status = DefaultInstance(instance); status != noErr)
                return status;
        }
        return OSAScriptError(instance, selector, type, result);
    }

    // Properties and handlers ---------------------------------------------------------------------------

    OSAError GetPropertyNames(SInt32 mode, OSAID context, AEDescList* names) override
    {
        return OnContext(context, [&](const Real& r) { return OSAGetPropertyNames(r.instance, mode, r.id, names); });
    }
    OSAError GetHandlerNames(SInt32 mode, OSAID context, AEDescList* names) override
    {
        return OnContext(context, [&](const Real& r) { return OSAGetHandlerNames(r.instance, mode, r.id, names); });
    }
    OSAError GetProperty(SInt32 mode, OSAID context, const AEDesc* name, OSAID* result) override
    {
        // OnContext runs this without the mutex held, which Adopt relies on, as it locks the mutex
        // itself.
        return OnContext(context, [&](const Real& r) {
            OSAID value = kOSANullScript;
            const OSAError status = OSAGetProperty(r.instance, mode, r.id, name, &value);
            *result = Adopt({r.instance, value});
            return status;
        });
    }
    OSAError GetHandler(SInt32 mode, OSAID context, const AEDesc* name, OSAID* result) override
    {
        return OnContext(context, [&](const Real& r) {
            OSAID handler = kOSANullScript;
            const OSAError status = OSAGetHandler(r.instance, mode, r.id, name, &handler);
            *result = Adopt({r.instance, handler});
            return status;
        });
    }
    OSAError SetProperty(SInt32 mode, OSAID context, const AEDesc* name, OSAID value) override
    {
        Real realContext, realValue;
        // The value comes first because it is the required one and its instance does the work. A
        // null context therefore means no context in the value's component, whereas GetProperty
        // with a null context asks the default component.
        if (OSAError status = ResolvePair(value, context, realValue, realContext); status != noErr)
            return status;
        return Note(realValue.instance, OSASetProperty(realValue.instance, mode, realContext.id, name, realValue.id));
    }
    OSAError SetHandler(SInt32 mode, OSAID context, const AEDesc* name, OSAID handler) override
    {
        Real realContext, realHandler;
        // As in SetProperty, the handler must be a known ID and its instance receives the call; a
        // context from another instance gives errOSAComponentMismatch.
        if (OSAError status = ResolvePair(handler, context, realHandler, realContext); status != noErr)
            return status;
        return Note(realHandler.instance,
                    OSASetHandler(realHandler.instance, mode, realContext.id, name, realHandler.id));
    }

    // Procedures and the default target: kept here and given to every real instance -----------------

    OSAError SetActiveProc(OSAActiveUPP proc, SRefCon refCon) override
    {
        { std::lock_guard lock(m_mutex); m_active = {proc, refCon}; }
        // The lock above ends with its own block because ForEachOpened takes it again. Components
        // opened later get the procedure from InstanceFor.
        return ForEachOpened([&](ComponentInstance ci) { return OSASetActiveProc(ci, proc, refCon); });
    }
    OSAError GetActiveProc(OSAActiveUPP* proc, SRefCon* refCon) override
    {
        // Answered from the copy kept here, so asking does not open a component.
        std::lock_guard lock(m_mutex);
        *proc = m_active.proc;
        *refCon = m_active.refCon;
        return noErr;
    }
    OSAError SetSendProc(OSASendUPP proc, SRefCon refCon) override
    {
        { std::lock_guard lock(m_mutex); m_send = {proc, refCon}; }
        return ForEachOpened([&](ComponentInstance ci) { return OSASetSendProc(ci, proc, refCon); });
    }
    OSAError GetSendProc(OSASendUPP* proc, SRefCon* refCon) override
    {
        std::lock_guard lock(m_mutex);
        *proc = m_send.proc;
        *refCon = m_send.refCon;
        return noErr;
    }
    OSAError SetResumeDispatchProc(AEEventHandlerUPP proc, SRefCon refCon) override
    {
        { std::lock_guard lock(m_mutex); m_resume = {proc, refCon}; }
        return ForEachOpened([&](ComponentInstance ci) { return OSASetResumeDispatchProc(ci, proc, refCon); });
    }
    OSAError GetResumeDispatchProc(AEEventHandlerUPP* proc, SRefCon* refCon) override
    {
        std::lock_guard lock(m_mutex);
        *proc = m_resume.proc;
        *refCon = m_resume.refCon;
        return noErr;
    }
    OSAError SetDefaultTarget(const AEAddressDesc* target) override
    {
        {
            std::lock_guard lock(m_mutex);
            // Disposing leaves an empty descriptor, so a null target clears the setting, and
            // InstanceFor then installs none in components it opens later.
            AEDisposeDesc(&m_defaultTarget);
            if (target)
                AEDuplicateDesc(target, &m_defaultTarget);
        }
        return ForEachOpened([&](ComponentInstance ci) { return OSASetDefaultTarget(ci, target); });
    }

    // Calls that go to the default component ---------------------------------------------------------

    OSAError GetAppTerminology(SInt32 mode, FSSpec* spec, SInt16 id, Boolean* launched, AEDesc* list) override
    {
        return OnDefault([&](ComponentInstance ci) { return OSAGetAppTerminology(ci, mode, spec, id, launched, list); });
    }
    OSAError GetSysTerminology(SInt32 mode, SInt16 id, AEDesc* list) override
    {
        return OnDefault([&](ComponentInstance ci) { return OSAGetSysTerminology(ci, mode, id, list); });
    }
    OSAError StartRecording(OSAID* script) override
    {
        Real real;
        // A given script is recorded into by its own component, and null lets the default
        // component start a new one.
        if (OSAError status = ResolveOrDefault(*script, real); status != noErr)
            return status;
        const OSAError status = Note(real.instance, OSAStartRecording(real.instance, &real.id));
        // If the real ID did not change, Adopt finds the pair and returns the generic ID the
        // caller passed. On failure the caller's ID is left as it was.
        if (status == noErr)
            *script = Adopt(real);
        return status;
    }

    // The generic component's own calls ---------------------------------------------------------------

    OSAError RealToGenericID(OSAID* id, ComponentInstance exact) override
    {
        // The subtype is 0 for an instance that is not open, and no ID is handed out for such a
        // one. Converting the same real ID twice gives the same generic ID.
        if (OSA::SubtypeOf(exact) == 0)
            return badComponentInstance;
        *id = Adopt({exact, *id});
        return noErr;
    }

    OSAError GenericToRealID(OSAID* id, ComponentInstance* exact) override
    {
        Real real;
        // The caller receives the real ID without a transfer: the generic ID stays in the tables
        // and still stands for the same script.
        if (OSAError status = Resolve(*id, real); status != noErr)
            return status;
        *id = real.id;
        *exact = real.instance;
        return noErr;
    }

    OSAError GetScriptingComponentFromStored(const AEDesc* data, ScriptingComponentSelector* subtype) override
    {
        std::string_view bytes;
        OSType storedBy = 0;
        // Both tests come before the subtype is written, so the caller's variable is unchanged on
        // failure. The script bytes themselves are not needed here.
        if (data->descriptorType != typeOSAGenericStorage || !OSA::StoredScriptParts(*data, bytes, storedBy))
            return errOSABadStorageType;
        *subtype = storedBy;
        return noErr;
    }

    OSAError SetDefaultScriptingComponent(ScriptingComponentSelector subtype) override
    {
        // The generic component as its own default would only route calls back to another generic
        // one.
        if (subtype == kOSAGenericScriptingComponentSubtype)
            return errOSACantOpenComponent;
        std::lock_guard lock(m_mutex);
        // Only recorded, not opened: a subtype that no component has shows up as an error at the
        // first call that needs the default. Generic IDs already given out keep their instances.
        m_defaultSubtype = subtype;
        return noErr;
    }

    OSAError GetDefaultScriptingComponent(ScriptingComponentSelector* subtype) override
    {
        std::lock_guard lock(m_mutex);
        *subtype = m_defaultSubtype;
        return noErr;
    }

private:
    // The defaults matter: ResolvePair leaves the context's pair untouched when there is none, and
    // its null ID is then passed on as no context.
    struct Real {
        ComponentInstance instance = nullptr;
        OSAID id = kOSANullScript;
    };
    template <typename Proc>
    struct Installed {
        Proc proc = nullptr;
        SRefCon refCon = nullptr;
    };

    using PairKey = std::pair<ComponentInstance, OSAID>;
    // Real IDs of different instances may have the same number, so the instance has to be part of
    // the key.
    static PairKey Key(const Real& real) { return {real.instance, real.id}; }

    // Remembers which instance failed last, for OSAScriptError.
    OSAError Note(ComponentInstance instance, OSAError status)
    {
        // Success does not clear the record, so ScriptError can still be asked after other calls
        // have gone well. The real call has finished by the time this runs, so the lock is not
        // held during it.
        if (status != noErr) {
            std::lock_guard lock(m_mutex);
            m_lastError = instance;
        }
        return status;
    }

    OSAError Resolve(OSAID id, Real& real)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_ids.find(id);
        // Null is refused here too, since numbering starts at 1 and no entry has that ID. Callers
        // that allow null must test for it first.
        if (it == m_ids.end())
            return errOSAInvalidID;
        // A copy, because the entry may be changed or erased by another call once the lock is
        // gone.
        real = it->second;
        return noErr;
    }

    // A context or parent ID, or the default instance with no ID.
    OSAError ResolveOrDefault(OSAID id, Real& real)
    {
        if (id != kOSANullScript)
            return Resolve(id, real);
        real.id = kOSANullScript;
        return DefaultInstance(real.instance);
    }

    // A script and an optional context, which must live in the same instance.
    OSAError ResolvePair(OSAID script, OSAID context, Real& realScript, Real& realContext)
    {
        if (OSAError status = Resolve(script, realScript); status != noErr)
            return status;
        // The context is left as the caller made it, with a null ID, and the script's instance is
        // used.
        if (context == kOSANullScript)
            return noErr;
        if (OSAError status = Resolve(context, realContext); status != noErr)
            return status;
        return realContext.instance == realScript.instance ? noErr : errOSAComponentMismatch;
    }

    // The generic ID of a real pair: the one already given out for it, or a new one.
    OSAID Adopt(const Real& real)
    {
        if (real.id == kOSANullScript)
            return kOSANullScript;
        std::lock_guard lock(m_mutex);
        // Looks up and inserts in one step. With m_nextID at 7, a new pair gets 7 and the counter
        // moves to 8; the same pair later gets 7 again and the counter stays at 8. Numbers of
        // disposed scripts are not handed out again.
        const auto [it, inserted] = m_generic.emplace(Key(real), m_nextID);
        if (inserted)
            m_ids[m_nextID++] = real;
        return it->second;
    }

    template <typename Call>
    OSAError OnReal(OSAID id, Call&& call)
    {
        Real real;
        // An unknown ID is reported without Note, as no real component has failed.
        if (OSAError status = Resolve(id, real); status != noErr)
            return status;
        return Note(real.instance, call(real));
    }

    template <typename Call>
    OSAError OnContext(OSAID context, Call&& call)
    {
        Real real;
        if (OSAError status = ResolveOrDefault(context, real); status != noErr)
            return status;
        return Note(real.instance, call(real));
    }

    template <typename Call>
    OSAError OnDefault(Call&& call)
    {
        ComponentInstance instance = nullptr;
        if (OSAError status = DefaultInstance(instance); status != noErr)
            return status;
        return Note(instance, call(instance));
    }

    template <typename Call>
    OSAError ForEachOpened(Call&& call)
    {
        // The instances are copied so that the calls can run without the lock; a real component
        // may call back into this instance.
        std::vector<ComponentInstance> instances;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [subtype, instance] : m_opened)
                instances.push_back(instance);
        }
        OSAError result = noErr;
        for (ComponentInstance instance : instances) {
            const OSAError status = call(instance);
            // One failure does not stop the rest from being told. A component that lacks the call
            // is passed over, and the first other error is returned: badComponentSelector, then
            // paramErr, then ioErr gives paramErr.
            if (status != noErr && status != badComponentSelector && result == noErr)
                result = status;
        }
        return result;
    }

    OSAError DefaultInstance(ComponentInstance& instance)
    {
        OSType subtype = 0;
        {
            std::lock_guard lock(m_mutex);
            // Read in a block of its own, because InstanceFor locks the mutex again.
            subtype = m_defaultSubtype;
        }
        return InstanceFor(subtype, instance);
    }

    // The instance of the real component of that subtype, opened on first use with the
    // procedures and default target installed here.
    OSAError InstanceFor(OSType subtype, ComponentInstance& instance)
    {
        // Stops the generic component from opening another one of its kind as a real component.
        if (subtype == kOSAGenericScriptingComponentSubtype)
            return errOSACantOpenComponent;
        Installed<OSAActiveUPP> active;
        Installed<OSASendUPP> send;
        Installed<AEEventHandlerUPP> resume;
        AEDesc target;
        AEInitializeDesc(&target);
        {
            std::lock_guard lock(m_mutex);
            // The usual way out once a component is in use. It comes before the target is
            // duplicated, so there is nothing to dispose of.
            if (const auto it = m_opened.find(subtype); it != m_opened.end()) {
                instance = it->second;
                return noErr;
            }
            active = m_active;
            send = m_send;
            resume = m_resume;
            // A private copy, since SetDefaultTarget may dispose of the member while the component
            // is being opened. From here on each way out has to dispose of it.
            AEDuplicateDesc(&m_defaultTarget, &target);
        }
        ComponentInstance opened = nullptr;
        if (OSErr status = OpenADefaultComponent(kOSAComponentType, subtype, &opened); status != noErr) {
            AEDisposeDesc(&target);
            return status;
        }
        // A new instance starts without a procedure, so a null one need not be passed on; the same
        // goes for an empty target below.
        if (active.proc)
            OSASetActiveProc(opened, active.proc, active.refCon);
        if (send.proc)
            OSASetSendProc(opened, send.proc, send.refCon);
        if (resume.proc)
            OSASetResumeDispatchProc(opened, resume.proc, resume.refCon);
        if (target.descriptorType != typeNull)
            OSASetDefaultTarget(opened, &target);
        AEDisposeDesc(&target);

        std::lock_guard lock(m_mutex);
        // The lock was free while opening, so another thread may have added this subtype
        // meanwhile. emplace then keeps the earlier instance, and the caller gets that one, so
        // real IDs of one subtype do not end up spread over two opened instances.
        const auto [it, inserted] = m_opened.emplace(subtype, opened);
        if (!inserted)
            CloseComponent(opened);  // another thread was quicker; CloseComponent takes no lock of ours
        instance = it->second;
        return noErr;
    }

    std::mutex m_mutex;
    // Must change together with m_generic under one lock: each pair here has an entry there that
    // leads back to the same generic ID.
    std::map<OSAID, Real> m_ids;
    std::map<PairKey, OSAID> m_generic;  // the same pairs the other way round
    // Starts at 1 because 0 is kOSANullScript.
    OSAID m_nextID = 1;
    // At most one instance for each subtype, owned by this object.
    std::map<OSType, ComponentInstance> m_opened;
    OSType m_defaultSubtype = kAppleScriptSubtype;
    // Null until a call has failed. It is a plain reference and does not keep the instance open.
    ComponentInstance m_lastError = nullptr;
    Installed<OSAActiveUPP> m_active;
    Installed<OSASendUPP> m_send;
    Installed<AEEventHandlerUPP> m_resume;
    // typeNull means that no target is set.
    AEDesc m_defaultTarget{typeNull, nullptr};
};

ComponentImplementation* OpenGeneric(ComponentInstance, const ComponentDescription*, OSErr* status)
{
    *status = noErr;
    return new GenericScriptingComponent;
}

}  // namespace

namespace OSA {

bool RegisterGenericComponent()
{
    // A local static is initialised once even when several threads arrive together, so repeated
    // calls do not register the component twice.
    static const bool registered = [] {
        ComponentDescription description;
        description.componentType = kOSAComponentType;
        description.componentSubType = kOSAGenericScriptingComponentSubtype;
        description.componentManufacturer = kPlatformManufacturer;
        // These flags describe the generic component as a whole. Whether a given call works still
        // depends on the real component it is routed to, which may answer badComponentSelector.
        description.componentFlags = kOSASupportsCompiling | kOSASupportsGetSource
            | kOSASupportsAECoercion | kOSASupportsAESending | kOSASupportsRecording
            | kOSASupportsConvenience | kOSASupportsEventHandling;
        Components::RegisterBuiltInComponent(description, "Generic Scripting System",
                                             "Routes scripts to the scripting component that made them",
                                             0x01000000, OpenGeneric);
        return true;
    }();
    return registered;
}

}  // namespace OSA

// TestScript: a tiny scripting language for the Component Manager and OSA tests. A script is
// one statement:
//     return <text>         the result is the text
//     error <number> <text> fails with that number and message
//     wait <n>              calls the active procedure n times, then returns "waited"
// Anything else is a syntax error. Scripts have properties (text values by name); an event
// handed to a script gives its direct parameter as the result. Stored data is "TSCR", a flag byte ('S' with source, 'R'
// run-only) and the statement.
//
// The component opened for subtype 'tsnv' does not answer the version call. Private
// selectors: 0x2000 answers the difference of its two arguments (first minus second); 0x2002
// (subtype, ComponentInstance*) opens the default scripting component of that subtype, in the
// host's Component Manager.

#include "OSA/OSAComponent.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// Implements a small scripting component that keeps scripts, contexts and values as items in one
// map, each under a numeric ID. Compile, Load and MakeContext add scripts; Execute, ExecuteEvent,
// CoerceFromDesc and GetProperty add values; the remaining calls look items up by ID, and Dispose
// removes them. One mutex guards the map, the active procedure and the last error, and Execute
// gives it up while it calls the active procedure. Fail records an error that ScriptError reports
// afterwards. The exported entry table leads to Open, which creates the object for the subtype it
// was registered under.
constexpr OSType kNoVersionSubtype = FOUR_CHAR_CODE("tsnv");
// The one selector that SetScriptInfo accepts. GetScriptInfo gives the stored value back
// unchanged.
constexpr OSType kScriptInfoTestSelector = FOUR_CHAR_CODE("tst1");

// Gives an empty string when the descriptor can't be turned into text, so callers can't tell that
// case from text that is really empty.
std::string TextOf(const AEDesc* desc)
{
    AEDesc utf8;
    // Makes the descriptor valid to dispose of even when the coercion fails and leaves it
    // unwritten.
    AEInitializeDesc(&utf8);
    std::string text;
    if (AECoerceDesc(desc, typeUTF8Text, &utf8) == noErr) {
        text.resize(std::size_t(AEGetDescDataSize(&utf8)));
        AEGetDescData(&utf8, text.data(), Size(text.size()));
    }
    AEDisposeDesc(&utf8);
    return text;
}

// Builds the text as UTF-8 and coerces it to the type asked for. A wildcard or 'best' request
// names no concrete type, so UTF-8 is used. On success the caller owns the result.
OSErr MakeText(const std::string& text, DescType type, AEDesc* result)
{
    AEDesc utf8;
    if (OSErr status = AECreateDesc(typeUTF8Text, text.data(), Size(text.size()), &utf8); status != noErr)
        return status;
    const OSErr status = AECoerceDesc(&utf8, type == typeWildCard || type == FOUR_CHAR_CODE("best") ? typeUTF8Text : type, result);
    AEDisposeDesc(&utf8);
    return status;
}

class TestScript final : public OSAComponentImplementation {
public:
    // The subtype changes behaviour in two places: Version refuses to answer for
    // kNoVersionSubtype, and Load accepts only data stored under the same subtype.
    explicit TestScript(OSType subtype) : m_subtype(subtype) {}

    ComponentResult Version() override
    {
        return m_subtype == kNoVersionSubtype ? ComponentResult(badComponentSelector) : 0x01020003;
    }

    ComponentResult Dispatch(const ComponentParameters& params) override
    {
        // Both private selectors take two arguments, so checking the count first makes reading
        // parameters 0 and 1 valid for either.
        if (ComponentParameterCount(params) != 2)
            return badComponentSelector;
        if (params.what == 0x2002) {
            // Parameters arrive as integers, so the second is turned back into the caller's
            // pointer, and the new instance is written through it.
            auto* opened = reinterpret_cast<ComponentInstance*>(ComponentParameterAt(params, 1));
            return OpenADefaultComponent(kOSAComponentType, OSType(ComponentParameterAt(params, 0)), opened);
        }
        if (params.what != 0x2000)
            return badComponentSelector;
        // The order matters: arguments 10 and 3 give 7, while swapped arguments would give -7.
        return ComponentResult(ComponentParameterAt(params, 0) - ComponentParameterAt(params, 1));
    }

    OSAError Compile(const AEDesc* source, SInt32 mode, OSAID* id) override
    {
        std::lock_guard lock(m_mutex);
        const std::string text = TextOf(source);
        // The syntax is checked before the ID is used, so a failed compile leaves the caller's ID
        // and the script under it as they were. The error range spans the whole text.
        if (!IsStatement(text))
            return Fail(OSASyntaxError, "Expected a statement.", 0, long(text.size()));
        if (*id != kOSANullScript && !m_items.count(*id))
            return errOSAInvalidID;
        // Compiling into a context needs an existing ID to be a context already. A null ID passes,
        // since a new item is made for it.
        if (*id != kOSANullScript && (mode & kOSAModeCompileIntoContext) && !m_items[*id].isContext)
            return errOSAInvalidID;
        // A null ID takes the next free number and reports it through id: the first compile in a
        // new instance gets 1, and the next gets 2. A held ID keeps its number.
        Item& item = *id ? m_items[*id] : m_items[(*id = m_nextID++)];
        // The whole item is replaced, so properties and the private info value of an earlier
        // script under this ID are lost.
        item = {Kind::Script, text, true, false, 0, {}};
        return noErr;
    }

    // Works on a copy of the statement taken under the lock and takes the lock again only to
    // record an error or add the result. The active procedure can thus call back into this
    // component, which would deadlock if the mutex, which is not recursive, were still held.
    OSAError Execute(OSAID script, OSAID context, SInt32, OSAID* result) override
    {
        std::string statement;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_items.find(script);
            // Only scripts can run, not values. A context that is given has to exist, but nothing
            // is read from it.
            if (it == m_items.end() || it->second.kind != Kind::Script
                || (context && !m_items.count(context)))
                return errOSAInvalidID;
            statement = it->second.text;
        }
        std::string value;
        if (statement.rfind("return ", 0) == 0) {
            // Skips the 7 characters of "return ", so "return hello" gives "hello".
            value = statement.substr(7);
        } else if (statement.rfind("error ", 0) == 0) {
            // In "error 42 boom" the number starts at index 6 and the next space is at index 8, so
            // the message starts at 9. With no second space the message is empty.
            const long number = std::strtol(statement.c_str() + 6, nullptr, 10);
            const std::size_t space = statement.find(' ', 6);
            // Fail writes the shared error fields and expects its caller to hold the mutex.
            std::lock_guard lock(m_mutex);
            return Fail(OSAError(number), space == std::string::npos ? "" : statement.substr(space + 1), 0,
                        long(statement.size()));
        } else {
            // Compile and Load let in no other kind of statement, so this one is "wait ". Its
            // count starts at index 5, and text without a leading number counts as 0, which gives
            // "waited" at once.
            const int count = std::atoi(statement.c_str() + 5);
            for (int i = 0; i < count; ++i) {
                OSAActiveUPP active = nullptr;
                SRefCon refCon = nullptr;
                {
                    // The procedure and its refCon are read together in each round, so they match,
                    // and a procedure set during the run is used from the next round on.
                    std::lock_guard lock(m_mutex);
                    active = m_active;
                    refCon = m_activeRefCon;
                }
                if (active) {
                    if (OSErr status = active(refCon); status != noErr)
                        return status;
                }
            }
            value = "waited";
        }
        std::lock_guard lock(m_mutex);
        *result = m_nextID++;
        m_items[*result] = {Kind::Value, value, false, false, 0, {}};
        return noErr;
    }

    OSAError MakeContext(const AEDesc*, OSAID parent, OSAID* result) override
    {
        std::lock_guard lock(m_mutex);
        // The parent has to exist if one is given, but the new context inherits nothing from it.
        if (parent && !m_items.count(parent))
            return errOSAInvalidID;
        *result = m_nextID++;
        // The fixed statement is a valid one, so a context can be executed and stored like any
        // other script.
        m_items[*result] = {Kind::Script, "return context", true, true, 0, {}};
        return noErr;
    }

    OSAError Display(OSAID id, DescType type, SInt32 mode, AEDesc* text) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_items.find(id);
        if (it == m_items.end())
            return errOSAInvalidID;
        // A script is shown as a fixed placeholder, so that displaying it does not give away its
        // source.
        if (it->second.kind == Kind::Script)
            return MakeText("«script»", type, text);
        return MakeText((mode & kOSAModeDisplayForHumans) ? it->second.text : '"' + it->second.text + '"', type, text);
    }

    OSAError GetSource(OSAID id, DescType type, AEDesc* source) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_items.find(id);
        if (it == m_items.end())
            return errOSAInvalidID;
        // This covers values, which have no source, as well as scripts loaded from run-only data.
        if (!it->second.hasSource)
            return errOSASourceNotAvailable;
        return MakeText(it->second.text, type, source);
    }

    OSAError CoerceFromDesc(const AEDesc* data, SInt32, OSAID* result) override
    {
        std::lock_guard lock(m_mutex);
        *result = m_nextID++;
        // Data that can't be read as text still makes a value, an empty one, because TextOf
        // reports no failure.
        m_items[*result] = {Kind::Value, TextOf(data), false, false, 0, {}};
        return noErr;
    }

    OSAError CoerceToDesc(OSAID id, DescType type, SInt32, AEDesc* result) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_items.find(id);
        if (it == m_items.end())
            return errOSAInvalidID;
        return MakeText(it->second.text, type, result);
    }

    OSAError Dispose(OSAID id) override
    {
        std::lock_guard lock(m_mutex);
        // Disposing of the null ID is allowed and does nothing. An unknown ID, or one already
        // disposed of, is refused.
        if (id != kOSANullScript && m_items.erase(id) == 0)
            return errOSAInvalidID;
        return noErr;
    }

    OSAError CopyID(OSAID from, OSAID* to) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_items.find(from);
        // A target that is not null is overwritten and so must exist already; a null target gets a
        // new ID.
        if (it == m_items.end() || (*to && !m_items.count(*to)))
            return errOSAInvalidID;
        // Item holds its text and properties by value, so later changes to either script don't
        // reach the other.
        const Item copy = it->second;
        if (*to == kOSANullScript)
            *to = m_nextID++;
        m_items[*to] = copy;
        return noErr;
    }

    OSAError Store(OSAID id, DescType type, SInt32 mode, AEDesc* data) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_items.find(id);
        if (it == m_items.end() || it->second.kind != Kind::Script)
            return errOSAInvalidID;
        if (type != typeOSAGenericStorage)
            return errOSABadStorageType;
        // A script that has lost its source stays run-only whatever mode is asked for. The
        // statement is written in both cases, because Execute needs it; the flag decides only what
        // GetSource answers after loading.
        const bool keepSource = it->second.hasSource && !(mode & kOSAModePreventGetSource);
        const std::string bytes = std::string("TSCR") + (keepSource ? 'S' : 'R') + it->second.text;
        return AECreateDesc(typeOSAGenericStorage, bytes.data(), Size(bytes.size()), data);
    }

    OSAError Load(const AEDesc* data, OSType storedBy, SInt32, OSAID* result) override
    {
        // The subtype of the component that stored the data comes in separately from the data. A
        // mismatch is reported as the wrong storage type, not as damage.
        if (data->descriptorType != typeOSAGenericStorage || storedBy != m_subtype)
            return errOSABadStorageType;
        std::string bytes(std::size_t(AEGetDescDataSize(data)), '\0');
        AEGetDescData(data, bytes.data(), Size(bytes.size()));
        // The length test has to come first: it makes reading byte 4 and taking the text from 5 on
        // valid. Five bytes alone leave an empty statement, which is refused too.
        if (bytes.size() < 5 || bytes.compare(0, 4, "TSCR") != 0 || (bytes[4] != 'S' && bytes[4] != 'R')
            || !IsStatement(bytes.substr(5)))
            return errOSACorruptData;
        std::lock_guard lock(m_mutex);
        *result = m_nextID++;
        m_items[*result] = {Kind::Script, bytes.substr(5), bytes[4] == 'S', false, 0, {}};
        return noErr;
    }

    OSAError GetScriptInfo(OSAID id, OSType selector, long* result) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_items.find(id);
        if (it == m_items.end())
            return errOSAInvalidID;
        const Item& item = it->second;
        switch (selector) {
        // A context is also of kind Script, so it has to be ruled out here for the two type
        // selectors to exclude each other.
        case kOSAScriptIsTypeCompiledScript: *result = item.kind == Kind::Script && !item.isContext; return noErr;
        case kOSAScriptIsTypeScriptContext: *result = item.isContext; return noErr;
        case kOSAScriptBestType: *result = long(item.kind == Kind::Script ? typeOSAGenericStorage : typeUTF8Text); return noErr;
        case kOSACanGetSource: *result = item.hasSource; return noErr;
        case kScriptInfoTestSelector: *result = item.info; return noErr;
        default: return errOSABadSelector;
        }
    }

    OSAError SetScriptInfo(OSAID id, OSType selector, long value) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_items.find(id);
        if (it == m_items.end())
            return errOSAInvalidID;
        if (selector != kScriptInfoTestSelector)
            return errOSABadSelector;
        it->second.info = value;
        return noErr;
    }

    OSAError ScriptError(OSType selector, DescType type, AEDesc* result) override
    {
        // Reads what the last Fail recorded. A later success does not clear it, so the answer
        // means something only right after errOSAScriptError.
        std::lock_guard lock(m_mutex);
        switch (selector) {
        case kOSAErrorNumber:
            // The number is kept as an SInt32 and coerced on request, so a caller may ask for it
            // in another type.
            return AECoercePtr(typeSInt32, &m_errorNumber, sizeof m_errorNumber, type, result);
        case kOSAErrorMessage:
        case kOSAErrorBriefMessage:
            return MakeText(m_errorMessage, type, result);
        case kOSAErrorRange: {
            AEDesc record;
            if (OSErr status = AECreateList(nullptr, 0, true, &record); status != noErr)
                return status;
            AEPutKeyPtr(&record, keyOSASourceStart, typeSInt32, &m_errorStart, sizeof m_errorStart);
            AEPutKeyPtr(&record, keyOSASourceEnd, typeSInt32, &m_errorEnd, sizeof m_errorEnd);
            // The type is changed last, once both keys have been added to the descriptor as an
            // ordinary record. The caller then owns it.
            record.descriptorType = typeOSAErrorRange;
            *result = record;
            return noErr;
        }
        default:
            return errAEDescNotFound;
        }
    }

    OSAError ExecuteEvent(const AppleEvent* event, OSAID context, SInt32, OSAID* result) override
    {
        AEDesc direct;
        // An event without a direct parameter ends here with the lookup's own status, before any
        // item is made.
        if (OSErr status = AEGetParamDesc(event, keyDirectObject, typeWildCard, &direct); status != noErr)
            return status;
        const std::string text = TextOf(&direct);
        AEDisposeDesc(&direct);
        std::lock_guard lock(m_mutex);
        // The context only has to exist. Its statement is not run, and the event leaves no trace
        // in it.
        if (!m_items.count(context))
            return errOSAInvalidID;
        *result = m_nextID++;
        m_items[*result] = {Kind::Value, text, false, false, 0, {}};
        return noErr;
    }

    OSAError GetPropertyNames(SInt32, OSAID context, AEDescList* names) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_items.find(context);
        if (it == m_items.end() || it->second.kind != Kind::Script)
            return errOSAInvalidID;
        if (OSErr status = AECreateList(nullptr, 0, false, names); status != noErr)
            return status;
        // Index 0 appends, so the names come out in the map's sorted order and not in the order
        // they were set.
        for (const auto& [name, value] : it->second.properties)
            AEPutPtr(names, 0, typeUTF8Text, name.data(), Size(name.size()));
        return noErr;
    }

    OSAError GetProperty(SInt32, OSAID context, const AEDesc* name, OSAID* result) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_items.find(context);
        if (it == m_items.end() || it->second.kind != Kind::Script)
            return errOSAInvalidID;
        // Names are compared as UTF-8, so a property set with one text type is found with another.
        const auto property = it->second.properties.find(TextOf(name));
        if (property == it->second.properties.end())
            return OSAUndefinedVariable;
        const std::string value = property->second;
        *result = m_nextID++;
        // Each call makes a new value with its own ID, which the caller has to dispose of;
        // changing or disposing of it leaves the property alone.
        m_items[*result] = {Kind::Value, value, false, false, 0, {}};
        return noErr;
    }

    OSAError SetProperty(SInt32, OSAID context, const AEDesc* name, OSAID value) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_items.find(context);
        const auto valueItem = m_items.find(value);
        if (it == m_items.end() || it->second.kind != Kind::Script || valueItem == m_items.end())
            return errOSAInvalidID;
        // Keeps a copy of the text, so the value's ID may be disposed of afterwards. Setting a
        // name again replaces its text.
        it->second.properties[TextOf(name)] = valueItem->second.text;
        return noErr;
    }

    OSAError SetActiveProc(OSAActiveUPP proc, SRefCon refCon) override
    {
        // Both fields change under one lock, so a script running on another thread never pairs a
        // new procedure with an old refCon.
        std::lock_guard lock(m_mutex);
        m_active = proc;
        m_activeRefCon = refCon;
        return noErr;
    }

    OSAError GetActiveProc(OSAActiveUPP* proc, SRefCon* refCon) override
    {
        std::lock_guard lock(m_mutex);
        *proc = m_active;
        *refCon = m_activeRefCon;
        return noErr;
    }

private:
    enum class Kind { Script, Value };
    // Items are built from brace lists in this field order, so a field added or moved here has to
    // be matched in each of those lists.
    struct Item {
        Kind kind = Kind::Value;
        std::string text;
        bool hasSource = false;
        bool isContext = false;
        long info = 0;
        std::map<std::string, std::string> properties;
    };

    static bool IsStatement(const std::string& text)
    {
        // Only the beginning is checked, including the space: "return" alone is refused, while
        // "wait" followed by a space and no number is accepted.
        return text.rfind("return ", 0) == 0 || text.rfind("error ", 0) == 0 || text.rfind("wait ", 0) == 0;
    }

    // Records the error for OSAScriptError. Caller holds the mutex.
    OSAError Fail(OSAError number, const std::string& message, long start, long end)
    {
        m_errorNumber = number;
        m_errorMessage = message;
        m_errorStart = SInt32(start);
        m_errorEnd = SInt32(end);
        // The status is the same whatever number was recorded, which tells the caller to ask
        // ScriptError for the details.
        return errOSAScriptError;
    }

    // Never changes after construction, so Version and Load read it without the mutex.
    const OSType m_subtype;
    std::mutex m_mutex;
    std::map<OSAID, Item> m_items;
    // Starts at 1 because 0 is the null ID. It only counts up, so the ID of a disposed item is not
    // handed out again and stays invalid.
    OSAID m_nextID = 1;
    OSAActiveUPP m_active = nullptr;
    SRefCon m_activeRefCon = nullptr;
    SInt32 m_errorNumber = 0;
    std::string m_errorMessage;
    SInt32 m_errorStart = 0;
    SInt32 m_errorEnd = 0;
};

ComponentImplementation* Open(ComponentInstance, const ComponentDescription* registered, OSErr* status)
{
    *status = noErr;
    // The subtype comes from the registration, so one library can serve several subtypes with
    // differing behaviour.
    return new TestScript(registered->componentSubType);
}

// The interface version comes first, so a host can tell a table made for another version before it
// relies on the rest.
const ComponentEntryTable kEntry = {kComponentInterfaceVersion, Open, Components::AttachToHost};

}  // namespace

TRACELEAF_COMPONENT_EXPORT const ComponentEntryTable* TraceleafComponentEntry(void)
{
    // The table is a constant with static lifetime, so the pointer stays valid for as long as the
    // library is loaded.
    return &kEntry;
}

// Values of an instance: display, source, coercion to and from descriptors, copies,
// disposal, storing and loading.

#include "component/AppleScriptInstance.h"
#include "component/DescriptorHelpers.h"

#include "OSA/OSAStoredScript.h"
#include "component/DescriptorText.h"
#include "component/EventSource.h"
#include "component/SourceStyleStore.h"
#include "component/SourceStyles.h"
#include "component/StoredScripts.h"
#include "engine/ApplicationObjects.h"
#include "engine/DateTime.h"
#include "engine/Display.h"
#include "engine/Parser.h"

#include "CarbonCore/TryOr.h"

#include <cstring>

namespace AppleScript {

namespace {

// The source's alternative form: applications' terms as raw «…» forms.
constexpr SInt32 kOSAModeAlternativeForm = 0x00000100;

StyledSource RenderedText(const RenderedSource& rendered, bool raw = false)
{
    return rendered.text ? *rendered.text : PrettyPrint(*rendered.program, u"\n", raw);
}

// A printing as its reader takes it: its text and style runs, kept alive by what it holds.
struct Printing {
    std::shared_ptr<const StyledSource> styled;
    // Set when the printing is the program's source word for word: that source is its text.
    std::shared_ptr<const Program> program;

    std::u16string_view text() const { return program ? std::u16string_view(program->source) : std::u16string_view(styled->text); }
    const std::vector<StyleRun>& runs() const { return styled->runs; }
};

// A compiled script's printing: the one kept from the compile that made the script while its
// program is still the one printed, else printed now. The printing goes to the caller, the
// entry keeping only what it knows of it (whether it is the program's source, for storing):
// kept with a script open in an editor, its style runs would take nearly as much room as the
// text again while nothing needs them. The source shown is always the printing of the tree
// that runs, never text stored beside it: a stored script's text and tree are independent,
// and a file may pair harmless text with any tree. The caller holds what it is given while it
// reads it. Asked for the text alone (no runs), a program known to be its own printing answers
// with its source: nothing is printed, and a kept printing stays for a request for its runs.
Printing PrintedProgram(ScriptEntry& entry, const std::shared_ptr<const Program>& program, bool runsWanted = true)
{
    if (!runsWanted && entry.printedProgram == program && entry.sourcePrinted) {
        static const auto noRuns = std::make_shared<const StyledSource>();
        return {noRuns, program};
    }
    std::shared_ptr<const StyledSource> printed;
    if (entry.printedProgram == program)
        printed = std::move(entry.printed);
    entry.printed = nullptr;
    if (!printed) {
        StyledSource made = PrettyPrint(*program);
        entry.printedProgram = program;
        // Compared as bytes: a long script's text compared unit by unit costs several times as much.
        entry.sourcePrinted = made.text.size() == program->source.size()
            && std::memcmp(made.text.data(), program->source.data(), made.text.size() * sizeof(char16_t)) == 0;
        // A printing that is the program's source word for word keeps only its style runs:
        // the text would be a second copy of that source.
        if (entry.sourcePrinted)
            std::u16string().swap(made.text);
        printed = std::make_shared<const StyledSource>(std::move(made));
    }
    if (entry.sourcePrinted && printed->text.empty())
        return {printed, program};
    return {printed, nullptr};
}

// The form a person reads: text without quotes or escapes, a date as its text, a list's
// items (nested lists flattened) and a record's label:value pairs separated by commas.
void AppendHumanText(std::u16string& out, const Value& value, int depth)
{
    constexpr int kMaxHumanDepth = 64;
    switch (value.kind()) {
    case ValueKind::Text:
        out += value.text();
        return;
    case ValueKind::Date:
        out += DateText(value.date());
        return;
    case ValueKind::List:
    case ValueKind::Record:
        if (depth < kMaxHumanDepth) {
            bool first = true;
            auto separate = [&] {
                if (!first)
                    out += u", ";
                first = false;
            };
            if (value.kind() == ValueKind::List) {
                for (const auto& item : value.list()->items) {
                    separate();
                    AppendHumanText(out, item, depth + 1);
                }
            } else {
                for (const auto& field : value.record()->fields) {
                    separate();
                    out += DisplayRecordLabel(field.label) + u":";
                    AppendHumanText(out, field.value, depth + 1);
                }
            }
            return;
        }
        // Deeper, the literal form goes on as far as the display goes and marks the cut.
        out += DisplayValue(value, depth);
        return;
    default:
        break;
    }
    out += DisplayValue(value);
}

std::u16string DisplayText(const Value& value, SInt32 modeFlags)
{
    if (modeFlags & kOSAModeDisplayForHumans) {
        std::u16string text;
        AppendHumanText(text, value, 0);
        return text;
    }
    return DisplayValue(value);
}

// The styled form of a value's literal text, or one run in the values style when the text
// is no literal the compiler reads back («script», «handler …»).
StyledSource StyledDisplay(const std::u16string& text)
{
    const std::optional<StyledSource> styled = TryOr(std::optional<StyledSource>(), [&]() -> std::optional<StyledSource> {
        auto program = CompileSource(text);
        StyledSource printed = PrettyPrint(*program);
        if (printed.text == text)
            return printed;
        return std::nullopt;
    });
    if (styled)
        return *styled;
    StyledSource plain;
    plain.text = text;
    if (!text.empty())
        plain.runs.push_back({0, int32_t(text.size()), SourceStyle::LiteralValue});
    return plain;
}

// Terms a value's entry is shown in: those of the applications of the script it came from.
std::vector<TerminologyPtr> TermsShownIn(const ScriptEntry& entry)
{
    return entry.applications ? TermsOfNamedApplications(*entry.applications) : std::vector<TerminologyPtr>();
}

}  // namespace

std::u16string HumanReadableText(const Value& value)
{
    return DisplayText(value, kOSAModeDisplayForHumans);
}

OSAError AppleScriptInstance::Display(OSAID scriptValueID, DescType desiredType, SInt32 modeFlags,
                                      AEDesc* resultingText)
{
    std::lock_guard lock(mutex_);
    ScriptEntry* entry = ids_.find(scriptValueID);
    if (!entry)
        return errOSAInvalidID;
    if (entry->rendered) {
        StyledSource styled = RenderedText(*entry->rendered);
        return MakeTextDescriptor(styled.text, desiredType == typeBest ? typeStyledText : desiredType, resultingText,
            styled.runs, StyledRunAttributesOf(sourceStyles()));
    }
    const ScopedScriptApplications shown(TermsShownIn(*entry));
    const std::u16string text = DisplayText(entry->value, modeFlags);
    if (desiredType == typeStyledText) {
        StyledSource styled = StyledDisplay(text);
        return MakeTextDescriptor(styled.text, desiredType, resultingText, styled.runs,
                                  StyledRunAttributesOf(sourceStyles()));
    }
    return MakeTextDescriptor(text, desiredType, resultingText);
}

OSAError AppleScriptInstance::CopyDisplayString(OSAID scriptValueID, SInt32 modeFlags, OSAAttributedString* result)
{
    std::lock_guard lock(mutex_);
    ScriptEntry* entry = ids_.find(scriptValueID);
    if (!entry)
        return errOSAInvalidID;
    const ScopedScriptApplications shown(TermsShownIn(*entry));
    *result = AttributedSource(
        entry->rendered ? RenderedText(*entry->rendered) : StyledDisplay(DisplayText(entry->value, modeFlags)),
        sourceStyles());
    return noErr;
}

OSAError AppleScriptInstance::GetSource(OSAID scriptID, DescType desiredType, AEDesc* resultingSourceData)
{
    std::lock_guard lock(mutex_);
    ScriptEntry* entry = ids_.find(scriptID);
    if (!entry)
        return errOSAInvalidID;
    if (desiredType == typeBest)
        desiredType = typeStyledText;
    Printing printing;
    if (entry->rendered) {
        printing.styled = std::make_shared<const StyledSource>(RenderedText(*entry->rendered));
    } else if (entry->kind == ScriptEntry::Kind::Value) {
        // A value's source is its literal.
        const ScopedScriptApplications shown(TermsShownIn(*entry));
        printing.styled = std::make_shared<const StyledSource>(StyledDisplay(DisplayValue(entry->value)));
    } else {
        const auto& program = entry->value.script()->program();
        if (entry->runOnly || !program)
            return errOSASourceNotAvailable;
        printing = PrintedProgram(*entry, program, desiredType == typeStyledText);
    }
    return MakeTextDescriptor(printing.text(), desiredType, resultingSourceData, printing.runs(),
                              StyledRunAttributesOf(sourceStyles()));
}

OSAError AppleScriptInstance::CopySourceString(OSAID scriptID, SInt32 modeFlags, OSAAttributedString* result)
{
    std::lock_guard lock(mutex_);
    ScriptEntry* entry = ids_.find(scriptID);
    if (!entry)
        return errOSAInvalidID;
    // The alternative form writes applications' terms in the raw «…» forms.
    const bool raw = (modeFlags & kOSAModeAlternativeForm) != 0;
    if (entry->rendered) {
        *result = AttributedSource(RenderedText(*entry->rendered, raw), sourceStyles());
        return noErr;
    }
    if (entry->kind == ScriptEntry::Kind::Value) {
        const ScopedScriptApplications shown(TermsShownIn(*entry));
        *result = AttributedSource(StyledDisplay(DisplayValue(entry->value)), sourceStyles());
        return noErr;
    }
    const auto& program = entry->value.script()->program();
    if (entry->runOnly || !program)
        return errOSASourceNotAvailable;
    if (raw) {
        *result = AttributedSource(PrettyPrint(*program, u"\n", raw), sourceStyles());
    } else {
        const Printing printing = PrintedProgram(*entry, program);
        *result = AttributedSource(printing.text(), printing.runs(), sourceStyles());
    }
    return noErr;
}

OSAError AppleScriptInstance::CoerceFromDesc(const AEDesc* scriptData, SInt32, OSAID* resultingScriptID)
{
    std::lock_guard lock(mutex_);
    if (IsRenderedDescriptor(*scriptData)) {
        // An event shows as the command that sends it, a property code as its term.
        auto rendered = std::make_shared<RenderedSource>();
        OSErr status = noErr;
        // What a log comment holds reads as the values of the script last run do.
        const ScopedScriptApplications shown(
            runApplications_ ? TermsOfNamedApplications(*runApplications_) : std::vector<TerminologyPtr>());
        OSAError guarded = runGuarded([&] {
            status = RenderDescriptor(*scriptData, defaultApplication(), applications_, this, *rendered);
        });
        if (guarded != noErr)
            return guarded;
        if (status != noErr)
            return status;
        ScriptEntry entry;
        entry.kind = ScriptEntry::Kind::Value;
        entry.value = Value::Data(scriptData->descriptorType, {});
        entry.rendered = std::move(rendered);
        *resultingScriptID = ids_.add(std::move(entry));
        return noErr;
    }
    Value value;
    // References rooted in nothing belong to the default target.
    if (OSErr status = DescriptorToValue(*scriptData, this, value, ApplicationEvents::RootsFor(defaultApplication())))
        return status;
    *resultingScriptID = addValue(std::move(value));
    return noErr;
}

OSAError AppleScriptInstance::CoerceToDesc(OSAID scriptID, DescType desiredType, SInt32, AEDesc* result)
{
    std::lock_guard lock(mutex_);
    ScriptEntry* entry = ids_.find(scriptID);
    if (!entry)
        return errOSAInvalidID;
    AEDesc made;
    if (OSErr status = ValueToDescriptor(entry->value, this, &made))
        return status;
    if (desiredType == typeWildCard || desiredType == typeBest || desiredType == made.descriptorType) {
        *result = made;
        return noErr;
    }
    OSErr status = AECoerceDesc(&made, desiredType, result);
    AEDisposeDesc(&made);
    return status;
}

OSAError AppleScriptInstance::Dispose(OSAID scriptID)
{
    std::lock_guard lock(mutex_);
    if (scriptID == kOSANullScript)
        return noErr;
    return ids_.remove(scriptID) ? noErr : errOSAInvalidID;
}

OSAError AppleScriptInstance::CopyID(OSAID fromID, OSAID* toID)
{
    std::lock_guard lock(mutex_);
    ScriptEntry* from = ids_.find(fromID);
    if (!from || (*toID != kOSANullScript && !ids_.find(*toID)))
        return errOSAInvalidID;
    ScriptEntry copy = *from;
    OSAError status = runGuarded([&] { copy.value = DeepCopy(from->value); });
    if (status != noErr)
        return status;
    if (*toID == kOSANullScript)
        *toID = ids_.add(std::move(copy));
    else
        ids_.replace(*toID, std::move(copy));
    return noErr;
}

OSAError AppleScriptInstance::storedBytes(const ScriptEntry& entry, bool runOnly, std::vector<uint8_t>& bytes)
{
    if (!entry.isScript())
        return errOSABadStorageType;
    const ScriptPtr& script = entry.value.script();
    return StoreScriptBytes(script, runOnly || entry.runOnly, bytes,
                            entry.sourcePrinted && entry.printedProgram == script->program());
}

bool AppleScriptInstance::storeEntry(const ScriptEntry& entry, std::vector<uint8_t>& bytes)
{
    return storedBytes(entry, false, bytes) == noErr;
}

bool AppleScriptInstance::expandEntry(ScriptEntry& entry, const ScriptEntry::Stored& stored)
{
    ScriptPtr script;
    bool hasSource = false;
    if (LoadScriptBytes(interpreter_, stored.bytes, script, hasSource) != noErr)
        return false;
    // The entry's own knowledge of the script's printing holds for the script made again: its
    // program is the same tree with the same source.
    entry.printedProgram = stored.printedIsProgram ? script->program() : nullptr;
    entry.value = Value::Script(std::move(script));
    return true;
}

OSAError AppleScriptInstance::entryFromStoredBytes(const uint8_t* data, std::size_t size, ScriptEntry& entry)
{
    ScriptPtr script;
    bool hasSource = false;
    if (OSErr status = LoadScriptBytes(interpreter_, std::span<const uint8_t>(data, size), script, hasSource))
        return status;
    // What the data says of its source (that it is the printing of its tree) is not taken on
    // trust: the script's source is printed from its tree when it is first asked for.
    entry.printedProgram = nullptr;
    entry.printed = nullptr;
    entry.sourcePrinted = false;
    entry.kind = ScriptEntry::Kind::CompiledScript;
    entry.value = Value::Script(std::move(script));
    entry.runOnly = !hasSource;
    entry.modified = false;
    return noErr;
}

OSAError AppleScriptInstance::Store(OSAID scriptID, DescType desiredType, SInt32 modeFlags, AEDesc* resultingScriptData)
{
    std::lock_guard lock(mutex_);
    if (desiredType != typeOSAGenericStorage)
        return errOSABadStorageType;
    const bool runOnly = (modeFlags & kOSAModePreventGetSource) != 0;
    // A script at rest is kept as exactly what a store with its source makes: a save after a
    // compile copies those bytes and leaves the script resting.
    if (const ScriptEntry* resting = ids_.peek(scriptID); resting && resting->stored && !runOnly) {
        const std::vector<uint8_t>& stored = resting->stored->bytes;
        return AECreateDesc(typeOSAGenericStorage, stored.data(), Size(stored.size()), resultingScriptData);
    }
    ScriptEntry* entry = ids_.find(scriptID);
    if (!entry)
        return errOSAInvalidID;
    std::vector<uint8_t> bytes;
    if (OSAError status = storedBytes(*entry, runOnly, bytes))
        return status;
    return AECreateDesc(typeOSAGenericStorage, bytes.data(), Size(bytes.size()), resultingScriptData);
}

OSAError AppleScriptInstance::Load(const AEDesc* scriptData, OSType, SInt32, OSAID* resultingScriptID)
{
    std::lock_guard lock(mutex_);
    if (scriptData->descriptorType != typeOSAGenericStorage)
        return errOSABadStorageType;
    // Read where the bytes lie, in the descriptor's handle: a large script is not copied first.
    const std::string_view data = OSA::DescBytes(*scriptData);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    // A script stored with debugging on keeps the debugger's settings (magic 'TLdb', version,
    // records' length, records) ahead of the stored script: they only matter to the debugger,
    // so the script itself runs here as well.
    std::size_t skipped = 0;
    const auto read32 = [&](std::size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    constexpr uint32_t kDebugSettingsMagic = 0x544C6462;  // 'TLdb'
    constexpr std::size_t kDebugSettingsHeaderSize = 12;
    if (bytes.size() >= kDebugSettingsHeaderSize && read32(0) == kDebugSettingsMagic) {
        const uint64_t records = read32(8);
        if (records > bytes.size() - kDebugSettingsHeaderSize)
            return errOSACorruptData;
        skipped = kDebugSettingsHeaderSize + std::size_t(records);
    }
    ScriptEntry entry;
    if (OSAError status = entryFromStoredBytes(bytes.data() + skipped, bytes.size() - skipped, entry))
        return status;
    *resultingScriptID = ids_.add(std::move(entry));
    return noErr;
}

OSErr AppleScriptInstance::storeScript(const ScriptPtr& script, AEDesc* result)
{
    // Script objects inside values carry the stored-script trailer, as OSAStore's data
    // does, so that a host can load what it took out of a value.
    std::vector<uint8_t> bytes;
    if (OSErr status = StoreScriptBytes(script, false, bytes))
        return status;
    OSErr status = AECreateDesc(typeOSAGenericStorage, bytes.data(), Size(bytes.size()), result);
    if (status == noErr)
        status = OSA::AppendStoredScriptTrailer(*result, kAppleScriptSubtype);
    if (status != noErr)
        AEDisposeDesc(result);
    return status;
}

OSErr AppleScriptInstance::loadScript(const AEDesc& scriptData, Value& result)
{
    std::string_view bytes;
    OSType storedBy = 0;
    if (!OSA::StoredScriptParts(scriptData, bytes, storedBy))
        bytes = OSA::DescBytes(scriptData);
    ScriptPtr script;
    bool hasSource = false;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (OSErr status = LoadScriptBytes(interpreter_, std::span<const uint8_t>(data, bytes.size()), script, hasSource))
        return status;
    result = Value::Script(std::move(script));
    return noErr;
}

}  // namespace AppleScript

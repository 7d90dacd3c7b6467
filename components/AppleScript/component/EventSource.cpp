/*
 * Turns an Apple event or a property code into script source. RenderDescriptor settles which
 * application the event is for, answers a few special events with a ready styled line, and for the
 * rest has StatementWriter write a statement that CompileStatement compiles. The statement is
 * first written in the terms of the target; if that does not compile, it is written again with raw
 * codes, and if that fails too, the raw text itself is the result. The outcome is therefore either
 * a compiled program or a styled text in the RenderedSource.
 */
#include "component/EventSource.h"
#include "component/DescriptorHelpers.h"

#include "component/ApplicationEvents.h"
#include "component/DescriptorText.h"
#include "engine/Display.h"
#include "engine/Parser.h"
#include "engine/TypeNames.h"

namespace AppleScript {

namespace {

constexpr DescType typeProperty = FOUR_CHAR_CODE("prop");
constexpr AEKeyword kObjectClass = FOUR_CHAR_CODE("kocl");
constexpr FourCharCode kScriptSuite = FOUR_CHAR_CODE("ascr");

// The order is the precedence, since the lookups take the first set that knows a code: the
// application's own terms, then the scripting additions', then the built-in ones. The current
// application has no set of its own here.
std::vector<TerminologyPtr> TermsFor(const Value& target, ApplicationBridge& bridge)
{
    std::vector<TerminologyPtr> all;
    auto spec = ApplicationSpecOf(target);
    if (spec && spec->by != AppCodes::Current)
        all.push_back(TerminologyFor(*spec));
    for (auto& terms : bridge.additionTerms())
        all.push_back(terms);
    all.push_back(BuiltInApplicationTerms());
    return all;
}

// A value that names no application counts as the current one.
bool IsCurrent(const Value& target)
{
    auto spec = ApplicationSpecOf(target);
    return !spec || spec->by == AppCodes::Current;
}

class StatementWriter {
public:
    StatementWriter(const Value& target, ScriptDescriptorCodec* codec) : target_(target), codec_(codec) {}

    // A value as the statement writes it: the target's own objects without their application.
    std::u16string show(const AEDesc& desc) const
    {
        Value value;
        // A value that cannot be unpacked is shown by its type code alone, without its bytes.
        if (DescriptorToValue(desc, codec_, value, ApplicationEvents::RootsFor(target_)) != noErr)
            return u"«data " + RawCodeText(desc.descriptorType) + u"»";
        auto spec = ApplicationSpecOf(ApplicationOf(value));
        auto targetSpec = ApplicationSpecOf(target_);
        // The target's terms apply while this object lives, so it must stay in scope until the
        // text has been made.
        ScopedDisplayTerms terms(targetSpec && targetSpec->by != AppCodes::Current ? TerminologyFor(*targetSpec) : nullptr);
        // CompileStatement puts the statement in a tell block for the target, so naming the
        // application again would be redundant: document 1 of application "Editor" is written as
        // document 1 when Editor is the target. The application itself has no shorter form and is
        // written in full.
        if (IsApplicationObject(value) && spec && targetSpec && *spec == *targetSpec && !IsApplication(value))
            return DisplayApplicationObject(value, false);
        return DisplayValue(value);
    }

    std::u16string statement(const AppleEvent& event, FourCharCode eventClass, FourCharCode eventID,
        const std::vector<TerminologyPtr>& terms, bool raw) const
    {
        DescHolder direct;
        // A null direct parameter names the application itself: the command is written without one.
        const bool hasDirect = AEGetParamDesc(&event, kDirect, typeWildCard, &direct.desc) == noErr
            && direct.desc.descriptorType != typeNull;
        // In raw form the command stays null. That gives the «event …» spelling and also makes the
        // loop below write the parameters by their codes.
        const TermCommand* command = nullptr;
        if (!raw)
            for (const auto& set : terms)
                if ((command = set->commandFor(eventClass, eventID)))
                    break;
        // The set command is written apart because its value follows the word "to", which the
        // general form below does not produce.
        if (command && eventClass == FOUR_CHAR_CODE("core") && eventID == FOUR_CHAR_CODE("setd") && hasDirect) {
            DescHolder data;
            if (AEGetParamDesc(&event, kData, typeWildCard, &data.desc) == noErr)
                return u"set " + show(direct.desc) + u" to " + show(data.desc);
        }
        std::u16string text = command ? command->name
                                      : u"«event " + RawCodeText(eventClass) + RawCodeText(eventID) + u"»";
        if (hasDirect)
            text += u" " + show(direct.desc);
        // Kept apart because the statement has a fixed order: named parameters as they come, then
        // "with", then "without", and "given" at the end.
        std::u16string given, with, without;
        long count = 0;
        AECountItems(&event, &count);
        // Descriptor items are numbered from 1. The direct parameter is passed over because it has
        // been written already.
        for (long i = 1; i <= count; ++i) {
            AEKeyword keyword = 0;
            DescHolder value;
            if (AEGetNthDesc(&event, i, typeWildCard, &keyword, &value.desc) != noErr || keyword == kDirect)
                continue;
            const TermParameter* parameter = command ? command->parameterByCode(keyword) : nullptr;
            if (command && keyword == kObjectClass && eventID == FOUR_CHAR_CODE("cnte") && hasDirect)
                continue;  // count every paragraph of …: the class is the direct parameter's
            // A parameter without a term goes into the "given" list: the first one adds " given
            // «class abcd»:" and its value, and later ones are joined by a comma.
            if (!parameter) {
                given += (given.empty() ? u" given " : u", ") + (u"«class " + RawCodeText(keyword) + u"»:") + show(value.desc);
                continue;
            }
            // Flags are written by name and not by value: two true parameters named saving and
            // asking become "with saving and asking", and a false one goes after "without".
            if (value.desc.descriptorType == typeBoolean || value.desc.descriptorType == typeTrue
                || value.desc.descriptorType == typeFalse) {
                Value flag;
                DescriptorToValue(value.desc, codec_, flag);
                auto& list = flag.kind() == ValueKind::Boolean && flag.boolean() ? with : without;
                list += (list.empty() ? u"" : u" and ") + parameter->name;
                continue;
            }
            text += u" " + parameter->name + u" " + show(value.desc);
        }
        if (!with.empty())
            text += u" with " + with;
        if (!without.empty())
            text += u" without " + without;
        return text + given;
    }

private:
    Value target_;
    ScriptDescriptorCodec* codec_;
};

// Compiles the statement in its target's terms and keeps the statement alone.
std::shared_ptr<Program> CompileStatement(const std::u16string& statement, const Value& target, ApplicationBridge& bridge)
{
    // The tell block makes the target's terms available to the compiler. A statement for the
    // current application needs none and is compiled as it stands.
    const bool wrapped = !IsCurrent(target);
    std::u16string source = statement;
    if (wrapped)
        source = u"tell " + DisplayApplicationObject(target) + u"\n" + statement + u"\nend tell";
    auto program = CompileSource(source, &bridge);
    if (!wrapped)
        return program;
    // The first child of the root is the tell statement and its second child is the body. Anything
    // but a single statement in the body gives null, which the caller handles like a failed
    // compile.
    Node* tell = program->root->child(0);
    Node* block = tell ? tell->child(1) : nullptr;
    if (!block || block->children.size() != 1)
        return nullptr;
    // The statement's nodes live in the compiled program's pool: the program moves along with
    // them, and only its root is replaced.
    NodePtr kept = std::move(block->children[0]);
    auto only = std::make_shared<Program>(std::move(*program));
    only->root = only->pool.make(NodeKind::Block, SourceRange{0, 0});
    only->root->children.push_back(std::move(kept));
    return only;
}

// Each run's start is the text's length before its part is added: "tell " and "current
// application" give runs at 0 with length 5 and at 5 with length 19.
StyledSource Line(std::initializer_list<std::pair<std::u16string, SourceStyle>> parts)
{
    StyledSource styled;
    for (const auto& [text, style] : parts) {
        styled.runs.push_back({int32_t(styled.text.size()), int32_t(text.size()), style});
        styled.text += text;
    }
    return styled;
}

}  // namespace

bool IsRenderedDescriptor(const AEDesc& desc)
{
    return desc.descriptorType == typeAppleEvent || desc.descriptorType == typeProperty;
}

// The caller must pass a RenderedSource without a program: some paths set only the text, and the
// property path tests whether a program is there. Text that does not compile is no error here;
// error codes are for descriptors that are not well formed.
OSErr RenderDescriptor(const AEDesc& desc, const Value& defaultApplication, ApplicationBridge& bridge,
    ScriptDescriptorCodec* codec, RenderedSource& rendered)
{
    const Value fallback = defaultApplication.isNothing() ? CurrentApplication() : defaultApplication;
    if (desc.descriptorType == typeProperty) {
        FourCharCode code = 0;
        // The data must be exactly one four-byte code.
        if (AEGetDescDataSize(&desc) != Size(sizeof code) || AEGetDescData(&desc, &code, sizeof code) != noErr)
            return errAECorruptData;
        // The first set with a name for the code supplies it.
        std::u16string name;
        for (const auto& terms : TermsFor(fallback, bridge))
            if (name.empty())
                name = terms->propertyName(code);
        // A failed compile of the name is swallowed, because the raw «property …» form below takes
        // over. That form needs no application's terms and is compiled without the bridge.
        try {
            if (!name.empty())
                rendered.program = CompileStatement(name, fallback, bridge);
        } catch (const ScriptError&) {
        }
        if (!rendered.program)
            rendered.program = CompileSource(u"«property " + RawCodeText(code) + u"»");
        return noErr;
    }
    FourCharCode eventClass = 0, eventID = 0;
    if (AEGetAttributePtr(&desc, keyEventClassAttr, typeType, nullptr, &eventClass, sizeof eventClass, nullptr)
        || AEGetAttributePtr(&desc, keyEventIDAttr, typeType, nullptr, &eventID, sizeof eventID, nullptr))
        return errAENotAppleEvent;
    // The event's address replaces the default only when it names an application that can be
    // found; a null or unknown address leaves the default in place.
    Value target = fallback;
    {
        DescHolder address;
        if (AEGetAttributeDesc(&desc, keyAddressAttr, typeWildCard, &address.desc) == noErr
            && address.desc.descriptorType != typeNull) {
            Value addressed = ApplicationEvents::ApplicationForAddress(address.desc);
            if (!addressed.isNothing())
                target = addressed;
        }
    }
    // Neither a tell line nor its end compiles alone, so this event and 'tend' below give styled
    // text and no program.
    if (eventClass == kScriptSuite && eventID == FOUR_CHAR_CODE("tell")) {
        DescHolder address;
        Value application;
        if (AEGetParamDesc(&desc, kDirect, typeWildCard, &address.desc) == noErr)
            application = ApplicationEvents::ApplicationForAddress(address.desc);
        // After this the value is an application in either case, which the unchecked use of spec
        // below relies on.
        if (!IsApplication(application))
            application = CurrentApplication();
        auto spec = ApplicationSpecOf(application);
        if (spec->by == AppCodes::Current)
            rendered.text = Line({{u"tell ", SourceStyle::LanguageKeyword}, {u"current application", SourceStyle::LanguageKeyword}});
        else
            rendered.text = Line({{u"tell ", SourceStyle::LanguageKeyword},
                {spec->by == AppCodes::ByName ? u"application " : u"application id ", SourceStyle::LanguageKeyword},
                {QuoteText(spec->text), SourceStyle::LiteralValue}});
        return noErr;
    }
    if (eventClass == kScriptSuite && eventID == FOUR_CHAR_CODE("tend")) {
        rendered.text = Line({{u"end tell", SourceStyle::LanguageKeyword}});
        return noErr;
    }
    if (eventClass == FOUR_CHAR_CODE("ToyS") && (eventID == FOUR_CHAR_CODE("log1") || eventID == FOUR_CHAR_CODE("log0"))) {
        rendered.text = Line({{eventID == FOUR_CHAR_CODE("log1") ? u"start log" : u"stop log", SourceStyle::LanguageKeyword}});
        return noErr;
    }
    // A missing or unreadable parameter still gives a comment, with nothing between its marks.
    if (eventClass == kScriptSuite && eventID == FOUR_CHAR_CODE("cmnt")) {
        DescHolder comment;
        std::u16string text;
        if (AEGetParamDesc(&desc, kDirect, typeWildCard, &comment.desc) == noErr) {
            Value value;
            if (DescriptorToValue(comment.desc, codec, value) == noErr)
                text = HumanReadableText(value);
        }
        rendered.text = Line({{u"(*" + text + u"*)", SourceStyle::Comment}});
        return noErr;
    }
    StatementWriter writer(target, codec);
    // The terms are gathered once and serve both attempts.
    const auto terms = TermsFor(target, bridge);
    try {
        rendered.program = CompileStatement(writer.statement(desc, eventClass, eventID, terms, false), target, bridge);
    } catch (const ScriptError&) {
        // An error and a null result from CompileStatement are treated alike: both lead to the raw
        // form.
        rendered.program = nullptr;
    }
    if (!rendered.program) {
        // Terms that do not read back: the raw form always does.
        const std::u16string raw = writer.statement(desc, eventClass, eventID, terms, true);
        try {
            rendered.program = CompileStatement(raw, target, bridge);
        } catch (const ScriptError&) {
            // The last resort keeps the statement readable as text when even its raw form does not
            // compile.
            rendered.text = Line({{raw, SourceStyle::ApplicationKeyword}});
        }
    }
    return noErr;
}

}  // namespace AppleScript

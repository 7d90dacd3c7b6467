// Where commands go that no application's tell block takes: commands of a used application's
// terms go to that application, a script library's commands to the library, and a command
// told to a script object runs the object's handler for that event. Elements and properties
// of a used application's terms, written alone outside any tell block, belong to it too.

#include "engine/ApplicationObjects.h"
#include "engine/ErrorNumbers.h"
#include "engine/Interpreter.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

#include <functional>

namespace AppleScript {

namespace {

// The keyword of a parameter label written «class abcd».
FourCharCode KeywordOfLabel(const std::u16string& label)
{
    auto code = PropertyCodeOf(Value::Text(label));
    return code ? *code : 0;
}

ScriptPtr RootScript(ScriptPtr script)
{
    for (int guard = 0; script && script->enclosing() && guard < 1000; ++guard)
        script = script->enclosing();
    return script;
}

}  // namespace

Interpreter::HandlerMatch Interpreter::findEventHandler(const ScriptPtr& script, FourCharCode eventClass,
    FourCharCode eventID) const
{
    int guard = 0;
    for (const ScriptPtr* s = &script; *s && guard < 1000; ++guard) {
        for (const auto& [name, definition] : (*s)->handlers())
            if ((definition->flags & NodeFlags::EventHandler) && definition->code == eventClass
                && FourCharCode(definition->integer) == eventID)
                return {definition, *s};
        const Value& parent = (*s)->parent;
        if (parent.kind() != ValueKind::Script)
            break;
        s = &parent.script();
    }
    return {};
}

bool Interpreter::sendToScript(const ScriptPtr& script, FourCharCode eventClass, FourCharCode eventID,
    const std::vector<EventParameter>& parameters, SourceRange at, Value& result)
{
    HandlerMatch handler = findEventHandler(script, eventClass, eventID);
    if (!handler.definition)
        return false;
    // The handler's parameters by their keywords: labels pair a spelling with a variable, and
    // labels2[1 + pair] holds the pair's keyword.
    const Node& definition = *handler.definition;
    std::vector<std::u16string> labels;
    ValueList arguments;
    for (size_t i = 0; i + 1 < definition.labels().size() && 1 + i / 2 < definition.labels2().size(); i += 2) {
        const FourCharCode keyword = KeywordOfLabel(definition.labels2()[1 + i / 2]);
        for (const auto& parameter : parameters) {
            if (parameter.keyword == keyword) {
                labels.push_back(definition.labels()[i]);
                arguments.push_back(parameter.value);
                break;
            }
        }
    }
    result = invoke(std::move(handler), Value::Script(script), labels, arguments, at);
    return true;
}

namespace {

// The application of the top-level script's first "use application" statement whose terms
// `knows` accepts; else its first used application; Nothing when it uses none.
Value UsedApplication(const ScriptPtr& script, const std::function<bool(const Terminology&)>& knows)
{
    ScriptPtr root = RootScript(script);
    Value first;
    if (!root || !root->body())
        return first;
    for (const auto& statement : root->body()->children) {
        if (statement->kind != NodeKind::UseStatement || UseKind(statement->op) != UseKind::Application)
            continue;
        const Node* reference = statement->child(0);
        const Node* argument = reference ? reference->child(0) : nullptr;
        if (!argument || reference->kind != NodeKind::ApplicationRef || argument->kind != NodeKind::StringLiteral)
            continue;
        const ApplicationSpec spec = ApplicationSpecNamed(argument->text, reference->op == 1);
        Value application = MakeApplication(spec);
        if (knows(*TerminologyFor(spec)))
            return application;
        if (first.isNothing())
            first = std::move(application);
    }
    return first;
}

}  // namespace

Value Interpreter::useTarget(const Node& command, Frame& frame)
{
    if (!command.text.empty())
        return Value::Script(libraryFor(frame.script, command.text, {}));
    if (!frame.tellTargets.empty() && IsApplicationObject(frame.tellTargets.back()))
        return {};
    // The used application whose terms have the command; else the script's own handler for
    // it (a command of its own dictionary); else the first used application.
    const FourCharCode eventID = FourCharCode(command.integer);
    bool known = false;
    Value application = UsedApplication(frame.script,
        [&](const Terminology& terms) { return known = terms.commandFor(command.code, eventID) != nullptr; });
    if (known)
        return application;
    ScriptPtr root = RootScript(frame.script);
    if (root && findEventHandler(root, command.code, eventID).definition)
        return Value::Script(root);
    return application;
}

Value Interpreter::usedApplicationForElement(const Node& element, const Frame& frame) const
{
    if (!frame.tellTargets.empty())
        return {};
    const Node* container = nullptr;
    switch (element.kind) {
    case NodeKind::ElementIndex: container = element.child(1); break;
    case NodeKind::ElementRange: container = element.child(2); break;
    case NodeKind::ElementEvery:
    case NodeKind::ElementOrdinal: container = element.child(0); break;
    default: return {};
    }
    if (container)
        return {};
    const FourCharCode code = element.code;
    bool known = false;
    Value application = UsedApplication(frame.script, [&](const Terminology& terms) {
        return known = terms.classFor(code) != nullptr;
    });
    return known ? application : Value();
}

Value Interpreter::libraryForObject(const Node& specifier, Frame& frame)
{
    if (!(specifier.flags & NodeFlags::UseTarget) || specifier.text.empty() || specifier.children.empty()
        || specifier.children.back())
        return {};
    // Inside a tell block to an object of the language (a script, a list), that object's.
    if (!frame.tellTargets.empty() && !IsApplicationObject(frame.tellTargets.back()))
        return {};
    if (!specifier.name.empty() && specifier.kind == NodeKind::AppProperty && definesName(frame, specifier.name))
        return {};
    return Value::Script(libraryFor(frame.script, specifier.text, {}));
}

bool Interpreter::namesClass(const Node& property, const Frame& frame) const
{
    if (property.child(0) || !frame.tellTargets.empty() || property.name.empty())
        return false;
    auto classCode = ClassCodeForName(FoldCase(property.name));
    return classCode && *classCode == property.code;
}

bool Interpreter::ownsVariable(const Node& property, Frame& frame) const
{
    if (property.child(0) || !frame.tellTargets.empty() || property.name.empty())
        return false;
    const std::u16string_view name = property.name;
    return (frame.layout && frame.layout->slotOf(name) >= 0) || findLocal(frame, name, -1) || isGlobalIn(frame, name);
}

bool Interpreter::definesName(Frame& frame, std::u16string_view name) const
{
    if ((frame.layout && frame.layout->slotOf(name) >= 0) || findLocal(frame, name, -1) || isGlobalIn(frame, name)
        || globals_.count(name))
        return true;
    int guard = 0;
    for (ScriptPtr s = frame.script; s && guard < 1000; s = s->enclosing(), ++guard)
        if (findProperty(s, name))
            return true;
    return false;
}

Value Interpreter::usedApplicationForProperty(const Node& property, Frame& frame) const
{
    if (property.child(0) || !frame.tellTargets.empty())
        return {};
    const FourCharCode code = property.code;
    bool known = false;
    Value application = UsedApplication(frame.script, [&](const Terminology& terms) {
        return known = !terms.propertyName(code).empty() && !terms.classFor(code);
    });
    // A variable or property of the script's own keeps the name.
    if (!known || (!property.name.empty() && definesName(frame, property.name)))
        return {};
    return application;
}

}  // namespace AppleScript

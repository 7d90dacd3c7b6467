#include "engine/ScriptObject.h"

#include "engine/UnicodeText.h"

#include <atomic>

namespace AppleScript {

bool HasRunStatements(const Node& body)
{
    bool found = false;
    ForEachOwnStatement(body, [&found](const Node& statement) {
        switch (statement.kind) {
        case NodeKind::HandlerDefinition:
        case NodeKind::Property:
        case NodeKind::ScriptDefinition:
        case NodeKind::Global:
        case NodeKind::Local:  // a local of the run handler, which it does not make by itself
        case NodeKind::CommentLine:
        case NodeKind::UseStatement:
            break;
        default:
            found = true;
        }
    });
    return found;
}

ScriptPtr RunHandlerOwner(const ScriptPtr& script)
{
    int guard = 0;
    for (const ScriptPtr* s = &script; *s && guard < 1000; ++guard) {
        if ((*s)->hasImplicitRun() || (*s)->ownHandler(u"run"))
            return *s;
        const Value& parent = (*s)->parent;
        if (parent.kind() != ValueKind::Script)
            break;
        s = &parent.script();
    }
    return script;
}

uint64_t ScriptObject::NextStamp()
{
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

VariablePtr ScriptObject::ownProperty(std::u16string_view name) const
{
    auto it = propertyIndex_.find(name);
    return it == propertyIndex_.end() ? nullptr : it->second;
}

VariablePtr ScriptObject::addProperty(const std::u16string& name, Value value)
{
    auto folded = FoldCase(name);
    auto variable = std::make_shared<Variable>();
    variable->value = std::move(value);
    variable->defined = true;
    if (auto it = propertyIndex_.find(folded); it != propertyIndex_.end()) {
        *it->second = *variable;
        return it->second;
    }
    properties_.emplace_back(name, variable);
    propertyIndex_[folded] = variable;
    return variable;
}

const Node* ScriptObject::ownHandler(std::u16string_view name) const
{
    auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : it->second;
}

std::u16string HandlerKey(std::u16string_view name)
{
    return HandlerNameLess::IsRaw(name) ? std::u16string(name) : FoldCase(name);
}

void ScriptObject::addHandler(const std::u16string& name, const Node* definition)
{
    // A raw event handler goes under the name its codes make, as written: a name that came
    // folded (a script stored before codes kept their case) still reaches the handler.
    const bool raw = definition && (definition->flags & NodeFlags::RawTerm) && (definition->flags & NodeFlags::EventHandler)
        && HandlerNameLess::IsRaw(definition->name);
    handlers_[raw ? definition->name.str() : HandlerKey(name)] = definition;
    handlersStamp_ = NextStamp();
}

void ScriptObject::addHandler(const std::u16string& name, const Node* definition, std::shared_ptr<const Program> program)
{
    addHandler(name, definition);
    if (program && program != program_)
        foreignPrograms_[definition] = std::move(program);
}

const std::shared_ptr<const Program>& ScriptObject::handlerProgram(const Node* definition) const
{
    auto it = foreignPrograms_.find(definition);
    return it == foreignPrograms_.end() ? program_ : it->second;
}

void ScriptObject::clear()
{
    properties_.clear();
    propertyIndex_.clear();
    handlers_.clear();
    foreignPrograms_.clear();
    handlersStamp_ = NextStamp();
    runVariables.clear();
    parent = Value();
    libraries.clear();
    waitingInitialValues.clear();
    initialValuesWait = false;
}

const Node* ScriptObject::propertyStatement(std::u16string_view name) const
{
    const Node* found = nullptr;
    if (body_)
        ForEachOwnStatement(*body_, [&](const Node& statement) {
            if (!found && statement.kind == NodeKind::Property && EqualFolded(statement.name, name))
                found = &statement;
        });
    return found;
}

}  // namespace AppleScript

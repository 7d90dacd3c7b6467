#include "engine/ScriptObject.h"

#include "engine/UnicodeText.h"

namespace AppleScript {

VariablePtr ScriptObject::ownProperty(std::u16string_view name) const
{
    auto it = propertyIndex_.find(FoldCase(name));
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
    auto it = handlers_.find(FoldCase(name));
    return it == handlers_.end() ? nullptr : it->second;
}

void ScriptObject::addHandler(const std::u16string& name, const Node* definition)
{
    handlers_[FoldCase(name)] = definition;
}

void ScriptObject::clear()
{
    properties_.clear();
    propertyIndex_.clear();
    handlers_.clear();
    runVariables.clear();
    parent = Value();
}

}  // namespace AppleScript

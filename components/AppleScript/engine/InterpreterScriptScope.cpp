// A script object made by a script statement inside a handler evaluates its property
// initialisers when the statement runs, in the handler's scope: they may use the handler's
// parameters and local variables.

#include "engine/Interpreter.h"
#include "engine/UnicodeText.h"

namespace AppleScript {

void Interpreter::lendLocals(Frame& from, Frame& to, const Node& scriptBody)
{
    // The object's own properties and script objects are not shadowed by the handler's names.
    std::set<std::u16string, FoldedLess> own;
    for (const auto& statement : scriptBody.children)
        if (statement->kind == NodeKind::Property || statement->kind == NodeKind::ScriptDefinition)
            own.insert(statement->name);
    auto lend = [&](std::u16string_view name, const VariablePtr& variable) {
        if (!variable || own.count(name))
            return;
        const int32_t slot = to.layout ? to.layout->slotOf(name) : -1;
        if (slot >= 0 && size_t(slot) < to.localSlots.size()) {
            if (!to.localSlots[size_t(slot)])
                to.localSlots[size_t(slot)].hold(variable);
        } else {
            to.namedLocals().emplace(FoldCase(name), variable);
        }
    };
    // The same variables, shared: an initialiser reads their values as they are now.
    if (from.layout)
        for (size_t i = 0; i < from.layout->names.size() && i < from.localSlots.size(); ++i)
            if (from.localSlots[i])
                lend(from.layout->names[i], shareLocal(from, from.localSlots[i]));
    if (from.locals)
        for (const auto& [name, variable] : *from.locals)
            lend(name, variable);
}

}  // namespace AppleScript

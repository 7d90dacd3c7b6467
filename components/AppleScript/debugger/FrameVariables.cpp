/*
 * Reads the variables of a call frame for display and leaves the frame as it is. FrameLocals
 * gathers the variables kept by slot, then those kept by name, and takes their spelling from a
 * walk over the syntax tree of the handler or script. FrameLocal looks up a single name in the
 * same order, slots first, so both give the same value when a name stands in both places.
 */
#include "debugger/FrameVariables.h"

#include "engine/UnicodeText.h"

#include <map>

namespace AppleScript {

namespace {

using Spellings = std::map<std::u16string, std::u16string, FoldedLess>;

// The map compares folded names, so "myCount" and "MYCOUNT" share one entry.
void Note(Spellings& spellings, const std::u16string& name)
{
    if (!name.empty())
        spellings.emplace(name, name);  // the first spelling stays
}

// The names the statements of one body give their variables; nested handlers and script
// objects have variables of their own and are left out.
void CollectSpellings(const Node& node, Spellings& spellings)
{
    switch (node.kind) {
    case NodeKind::HandlerDefinition:
    case NodeKind::ScriptDefinition:
        return;
    case NodeKind::Variable:
    case NodeKind::RepeatFromTo:
    case NodeKind::RepeatIn:
        Note(spellings, node.name);
        break;
    case NodeKind::Local:
    case NodeKind::Try:
        for (const auto& label : node.labels())
            Note(spellings, label);
        break;
    default:
        break;
    }
    // The loop and try nodes noted above come here too, since their bodies can name further
    // variables.
    for (const auto& child : node.children)
        if (child)
            CollectSpellings(*child, spellings);
}

Spellings SpellingsOf(const Interpreter::CallFrame& frame)
{
    Spellings spellings;
    if (const Node* definition = frame.definition) {
        // CollectSpellings returns at once on a handler definition, so the definition's own labels
        // and children are visited from here. The labels go first, so their spelling wins over one
        // in the body.
        for (const auto& label : definition->labels())
            Note(spellings, label);
        for (const auto& child : definition->children)
            if (child)
                CollectSpellings(*child, spellings);
    } else if (frame.script && frame.script->body()) {
        for (const auto& statement : frame.script->body()->children)
            if (statement)
                CollectSpellings(*statement, spellings);
    }
    return spellings;
}

bool Holds(const VariablePtr& variable)
{
    return variable && variable->defined;
}

// The variable of a local kept by slot: its shared variable, or for a local held in place a
// copy of its value to read (the frame is left as it is).
VariablePtr SlotVariable(const LocalSlot& local)
{
    if (local.shared() || !local)
        return local.shared();
    return std::make_shared<Variable>(*local.get());
}

}  // namespace

std::vector<std::pair<std::u16string, VariablePtr>> FrameLocals(const Interpreter::CallFrame& frame)
{
    std::map<std::u16string, VariablePtr, FoldedLess> found;
    std::vector<std::u16string> order;
    // The first variable to claim a name keeps it, so a slot hides an entry of the same name in
    // frame.locals. order remembers the sequence, which the sorted map would lose.
    auto add = [&](const std::u16string& name, const VariablePtr& variable) {
        if (Holds(variable) && found.emplace(name, variable).second)
            order.push_back(name);
    };
    // Both sizes are checked: a name without a slot in this frame is skipped.
    if (frame.layout)
        for (size_t i = 0; i < frame.layout->names.size() && i < frame.localSlots.size(); ++i)
            add(FoldCase(frame.layout->names[i]), SlotVariable(frame.localSlots[i]));
    if (frame.locals)
        for (const auto& [name, variable] : *frame.locals)
            add(name, variable);

    const Spellings spellings = SpellingsOf(frame);
    std::vector<std::pair<std::u16string, VariablePtr>> locals;
    for (const auto& name : order) {
        // A folded slot name "mycount" is given back as "myCount" when the script spells it so
        // first; a name the walk did not meet stays as it was added.
        auto spelled = spellings.find(name);
        locals.emplace_back(spelled != spellings.end() ? spelled->second : name, found[name]);
    }
    return locals;
}

VariablePtr FrameLocal(const Interpreter::CallFrame& frame, std::u16string_view name)
{
    if (frame.layout) {
        // A negative slot means the layout lacks the name. A slot that holds no value does not end
        // the search; frame.locals is tried next.
        const int32_t slot = frame.layout->slotOf(name);
        if (slot >= 0 && size_t(slot) < frame.localSlots.size())
            if (VariablePtr variable = SlotVariable(frame.localSlots[size_t(slot)]); Holds(variable))
                return variable;
    }
    if (frame.locals) {
        auto it = frame.locals->find(name);
        if (it != frame.locals->end() && Holds(it->second))
            return it->second;
    }
    return nullptr;
}

std::u16string FrameName(const Interpreter::CallFrame& frame)
{
    if (frame.definition && !frame.definition->name.empty())
        return frame.definition->name;
    return u"run";
}

}  // namespace AppleScript

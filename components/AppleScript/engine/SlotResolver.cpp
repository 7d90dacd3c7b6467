#include "engine/SlotResolver.h"

#include "engine/FoldedNameTable.h"
#include "engine/UnicodeText.h"

#include <algorithm>

namespace AppleScript {

int32_t ScopeLayout::slotOf(std::u16string_view name) const
{
    for (size_t i = 0; i < names.size(); ++i)
        if (EqualFolded(names[i], name))
            return int32_t(i);
    return -1;
}

namespace {

// Names as the tree spells them, compared without regard to case: the index of a scope looks
// a name up without making a folded copy of it first. Keys are views of the names in the
// tree, which outlives the resolver.
using ScopeIndex = FoldedNameTable<int32_t>;

class Resolver {
public:
    explicit Resolver(Program& program) : program_(program) {}

    // A script's body, or a handler's body with the handler's parameters.
    void resolveBody(Node& body, const Node* handler)
    {
        auto layout = std::make_unique<ScopeLayout>();
        // Hashed: a script may hold tens of thousands of names, and ordered lookups among
        // names that differ only in their last digits cost far more.
        ScopeIndex index;
        Scope scope{layout.get(), index};
        if (handler) {
            for (size_t i = 0; i < handler->labels().size(); ++i) {
                // Positional: every label names a parameter (or holds a pattern's text, whose
                // variables are in children[1+i]). Labeled: labels and names alternate.
                const bool isName = handler->op == 0 ? !handler->child(1 + i) || handler->child(1 + i)->kind == NodeKind::Variable
                                                     : i % 2 == 1 && (!handler->child(1 + i / 2) || handler->child(1 + i / 2)->kind == NodeKind::Variable);
                layout->parameterSlots.push_back(isName ? scope.slotFor(handler->labels()[i]) : -1);
            }
            layout->plainParameters = handler->op == 0
                && std::all_of(layout->parameterSlots.begin(), layout->parameterSlots.end(), [](int32_t slot) { return slot >= 0; });
            for (size_t i = 1; i < handler->children.size(); ++i)
                if (Node* pattern = handler->children[i].get())
                    walk(*pattern, scope);
        }
        walk(body, scope);
        body.slotScope = layout.get();
        program_.layouts.push_back(std::move(layout));
    }

private:
    Program& program_;

    struct Scope {
        ScopeLayout* layout;
        ScopeIndex& index;

        int32_t slotFor(const std::u16string& name)
        {
            const auto found = index.insert(name, int32_t(layout->names.size()));
            if (found.added)
                layout->names.push_back(name);
            return found.item.value;
        }
        void place(Node& node)
        {
            node.slot = slotFor(node.name);
            node.slotScope = layout;
        }
    };

    void walk(Node& node, Scope& scope)
    {
        switch (node.kind) {
        case NodeKind::Variable:
            scope.place(node);
            break;
        case NodeKind::RepeatFromTo:
        case NodeKind::RepeatIn:
            scope.place(node);
            break;
        case NodeKind::Local:
        case NodeKind::Try:
            for (const auto& name : node.labels())
                if (!name.empty())
                    scope.slotFor(name);
            break;
        case NodeKind::HandlerDefinition:
            if (Node* body = node.child(0))
                resolveBody(*body, &node);
            return;
        case NodeKind::ScriptDefinition:
            if (Node* body = node.child(0))
                resolveBody(*body, nullptr);
            return;
        case NodeKind::ApplicationRef:
            // The pass over every node a program has, compiled or loaded, also notes the
            // applications it names.
            if (const Node* name = node.child(0); name && name->kind == NodeKind::StringLiteral) {
                NamedApplication application{name->text, node.op == 1};
                auto& named = program_.applications;
                if (std::find(named.begin(), named.end(), application) == named.end())
                    named.push_back(std::move(application));
            }
            break;
        default:
            break;
        }
        for (auto& child : node.children)
            if (child)
                walk(*child, scope);
    }
};

}  // namespace

void ResolveSlots(Program& program)
{
    if (program.root)
        Resolver(program).resolveBody(*program.root, nullptr);
}

}  // namespace AppleScript

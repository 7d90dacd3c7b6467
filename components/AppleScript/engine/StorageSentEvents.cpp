// Which nodes of a tree send get, set and count to an application, for the marks of stored
// scripts (StoragePatterns.h). The interpreter decides this as it runs; the compiled data can
// only tell it from where a node stands: in a tell block of an application, or in a reference
// whose root is an application.

#include "engine/StoragePatterns.h"

#include "CarbonCore/FourCharCode.h"

namespace AppleScript {

namespace {

constexpr uint32_t kSentGetData = FOUR_CHAR_CODE("getd");
constexpr uint32_t kSentSetData = FOUR_CHAR_CODE("setd");
constexpr uint32_t kSentCountElements = FOUR_CHAR_CODE("cnte");

// The container of a reference node, or null for a node that is no reference (`isReference`
// tells the two apart when the container is absent).
const Node* StoredContainerOf(const Node& node, bool& isReference)
{
    isReference = true;
    switch (node.kind) {
    case NodeKind::PropertyRef:
    case NodeKind::AppProperty:
    case NodeKind::ElementEvery:
    case NodeKind::ElementOrdinal:
    case NodeKind::Insertion:
    case NodeKind::Filter:
    case NodeKind::RelativeElement:
        return node.child(0);
    case NodeKind::ElementIndex:
        return node.child(1);
    case NodeKind::ElementRange:
        return node.child(2);
    default:
        isReference = false;
        return nullptr;
    }
}

bool IsStoredReference(const Node& node)
{
    bool isReference = false;
    StoredContainerOf(node, isReference);
    return isReference;
}

// Whether a reference names an application's object: its root is an application, or, in a
// tell block of one, it has no root or its root is `it`.
bool NamesApplicationObject(const Node* node, bool inApplication)
{
    if (!node || !IsStoredReference(*node))
        return false;
    for (;;) {
        bool isReference = false;
        const Node* container = StoredContainerOf(*node, isReference);
        if (!isReference)
            break;
        if (!container)
            return inApplication;
        node = container;
    }
    return node->kind == NodeKind::ApplicationRef || (node->kind == NodeKind::It && inApplication);
}

struct SentVisit {
    const Node* node;
    bool inApplication;
    bool takenAsReference;  // the parent uses it as a reference, not as its value
};

}  // namespace

SentEvents CoreEventsSentToApplications(const Node& root)
{
    SentEvents sent;
    std::vector<SentVisit> stack{{&root, false, false}};
    while (!stack.empty()) {
        const SentVisit visit = stack.back();
        stack.pop_back();
        const Node& node = *visit.node;
        const bool inApplication = visit.inApplication;
        auto push = [&](const Node* child, bool childInApplication, bool asReference) {
            if (child)
                stack.push_back({child, childInApplication, asReference});
        };

        switch (node.kind) {
        case NodeKind::Command:
            if (NamesApplicationObject(node.child(0), inApplication)) {
                if (node.name == u"count")
                    sent.emplace(&node, kSentCountElements);
                else if (node.name == u"get")
                    sent.emplace(&node, kSentGetData);
            }
            push(node.child(0), inApplication, true);
            for (size_t i = 1; i < node.children.size(); ++i)
                push(node.child(i), inApplication, false);
            continue;
        case NodeKind::Set:
        case NodeKind::Copy: {
            const size_t target = node.kind == NodeKind::Set ? 0 : 1;
            if (NamesApplicationObject(node.child(target), inApplication))
                sent.emplace(&node, kSentSetData);
            for (size_t i = 0; i < node.children.size(); ++i)
                push(node.child(i), inApplication, i == target);
            continue;
        }
        case NodeKind::AppCommand:
        case NodeKind::ReferenceTo:
            for (const auto& child : node.children)
                push(child.get(), inApplication, true);
            continue;
        case NodeKind::Tell: {
            const Node* target = node.child(0);
            const bool tellsApplication = target
                && (target->kind == NodeKind::ApplicationRef || NamesApplicationObject(target, inApplication));
            push(target, inApplication, true);
            push(node.child(1), tellsApplication, false);
            continue;
        }
        case NodeKind::HandlerDefinition:
        case NodeKind::ScriptDefinition:
            for (const auto& child : node.children)
                push(child.get(), false, false);
            continue;
        default:
            break;
        }

        if (!IsStoredReference(node)) {
            for (const auto& child : node.children)
                push(child.get(), inApplication, false);
            continue;
        }
        // A reference used for its value is got from the application; the references it is
        // made of are not got on their own. A whose clause is tested by the application.
        if (!visit.takenAsReference && NamesApplicationObject(&node, inApplication))
            sent.emplace(&node, kSentGetData);
        bool isReference = false;
        const Node* container = StoredContainerOf(node, isReference);
        for (size_t i = 0; i < node.children.size(); ++i) {
            const Node* child = node.child(i);
            if (node.kind == NodeKind::Filter && i == 1)
                push(child, false, true);
            else
                push(child, inApplication, child == container);
        }
    }
    return sent;
}

}  // namespace AppleScript

#include "engine/Ast.h"

#include <vector>

namespace AppleScript {

void EndTree(Node* root) noexcept
{
    // Each node's children are taken from it before it ends, so that its end ends nothing else.
    std::vector<Node*> pending{root};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        for (NodePtr& child : node->children)
            if (child)
                pending.push_back(child.release());
        EndChildlessNode(node);
    }
}

}  // namespace AppleScript

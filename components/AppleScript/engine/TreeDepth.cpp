/*
 * Looks for an over-deep node by walking the tree with an explicit stack of nodes and their
 * depths.
 */
#include "engine/TreeDepth.h"

#include <utility>
#include <vector>

namespace AppleScript {

const Node* FirstNodeTooDeep(const Node& root)
{
    std::vector<std::pair<const Node*, int>> stack{{&root, 1}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > kMaxTreeDepth)
            return node;
        // Pushed last to first, so the first child is popped first; null children are skipped.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            if (*it)
                stack.emplace_back(it->get(), depth + 1);
    }
    return nullptr;
}

}  // namespace AppleScript

#pragma once
// How deep a script's tree may be nested. The passes that follow a tree's nesting (printing,
// running, the debugger's line table) take stack for each level: the compiler refuses a deeper
// tree, and storing and loading refuse one too, so that a tree any of them accepts is one every
// other pass handles on the smallest stack a script runs on.

#include "engine/Ast.h"

namespace AppleScript {

// The root is at depth 1.
constexpr int kMaxTreeDepth = 1000;

// The first node, parents first, that lies deeper than kMaxTreeDepth, or null. Walks without
// recursion, so that a tree of any depth can be measured.
const Node* FirstNodeTooDeep(const Node& root);

}  // namespace AppleScript

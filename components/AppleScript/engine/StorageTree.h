#pragma once
// Compiled trees in stored scripts. Every node is stored the same way, whatever its kind:
// a stored kind number, the fields that differ from their defaults, the source range and the
// child slots in order (an absent optional child is a 0 kind). A new node kind needs only a
// line in the kind table of StorageTree.cpp: its stored number and the shape the interpreter
// and printer rely on (the compiler's switch warning points at the table until it has one).
//
// Loading checks each node against its kind's shape (children present where they are
// dereferenced, blocks where blocks are run, operator numbers in range, ranges inside the
// source), so a loaded tree is one the compiler could have made.

#include "engine/Ast.h"
#include "engine/StorageBytes.h"
#include "engine/TreeDepth.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace AppleScript {

// A stored program, and the nodes that script objects and handlers name: a node is named by
// its index among all the program's nodes in the order they were written, and only script
// bodies (blocks) and handler definitions are kept for it, in that order, rather than every
// node of the tree.
struct StoredProgram {
    struct Named {
        size_t index;
        const Node* node;
    };
    std::shared_ptr<Program> program;
    bool hasSource = false;
    size_t nodeCount = 0;
    std::vector<Named> named;

    // The node of that index, or null when it is no block or handler definition.
    const Node* namedNode(size_t index) const;
};

// Throws StorageFailure when the tree is not one loading would accept: errOSADataBlockTooLarge
// when it is nested deeper than kMaxTreeDepth, errOSACorruptData when a node breaks its kind's
// shape. Answers whether the program's source can be kept: it covers every range in the tree.
// A program loaded without its source has ranges beyond its (empty) source and is always
// written without it.
bool CheckStorableTree(const Program& program);

// Writes the program, with its source when `withSource`, and answers the index of every block
// and handler definition: the nodes script objects and handlers name.
void WriteProgram(StorageWriter& out, const Program& program, bool withSource,
    std::unordered_map<const Node*, size_t>& indexOfNode);

StoredProgram ReadProgram(StorageReader& in);

}  // namespace AppleScript

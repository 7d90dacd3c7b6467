#pragma once
// The state of a stored script as an object table: the programs its script objects and
// handlers come from, then every list, record, script object, variable, reference, handler
// and date reachable from the top-level script, each stored once and named by its index, so
// that shared and cyclic structure comes back as it was and nothing is written recursively.
//
// Layout (numbers as in StorageBytes.h):
//   program count, programs (StorageTree.h)
//   object count, then for each object its kind and what making it needs (a script object's
//   name, program, body node, enclosing object and its properties' variables), then for each
//   object its contents
//   the index of the top-level script object
//   only when the header says initial values wait: the count of script objects whose values
//   wait, then for each its index, a count and the names of its waiting properties ("parent"
//   among them when the parent waits), each naming a property statement of its body
// Values inside are a tag and, for the kinds above, an object index.

#include "engine/Ast.h"
#include "engine/ScriptObject.h"
#include "engine/StorageBytes.h"
#include "engine/Value.h"

#include <memory>
#include <vector>

namespace AppleScript {

// Values nested deeper than this (counted along the shortest path from the top-level script)
// are neither stored nor loaded: freeing them would exhaust the stack.
constexpr int kMaxStoredValueDepth = 1000;

// What the reader of a graph must be told (the header's flags say it).
struct GraphTraits {
    // A script's handler entries name their programs (a script held handlers copied in from
    // another script).
    bool foreignHandlers = false;
    // Initial values wait for the first run (ScriptObject::waitingInitialValues): the graph
    // ends with the list of them.
    bool waitingValues = false;
};

// Writes the programs and objects of `root`; throws StorageFailure when they cannot be
// stored as they are.
GraphTraits WriteScriptGraph(StorageWriter& out, const ScriptPtr& root, bool runOnly);

struct LoadedGraph {
    std::shared_ptr<const Program> program;  // the top-level script's program
    bool hasSource = false;
    ScriptPtr root;
    // What can close a cycle, for the interpreter to break when it goes.
    std::vector<ScriptPtr> scripts;
    std::vector<ListPtr> lists;
    std::vector<RecordPtr> records;
    std::vector<VariablePtr> variables;
};

// Reads what WriteScriptGraph wrote; throws StorageFailure on damage, leaving nothing behind.
LoadedGraph ReadScriptGraph(StorageReader& in, bool runOnly, GraphTraits traits);

}  // namespace AppleScript

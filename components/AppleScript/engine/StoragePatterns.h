#pragma once
// The marks stored scripts carry for the tools that look through compiled data without
// loading it (a script's manifest: the applications it targets and the events it sends).
//
// Each Apple-event command of the tree, and each get, set and count that goes to an application
// (SentEvents), is followed by its event constant:
//     00 18 2E <event class> <event ID> <4 bytes: 'dirp' when it has a direct parameter, else 0> 00 00
// (FF FF in the last two bytes for a scripting addition's command).
// Each application the compiler found is followed by its target:
//     <signature> 00 00 11 00 'alis' <alias record of the application's bundle>
// where the alias record starts with a zero user type and holds its length at offset 4.

#include "engine/Ast.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace AppleScript {

// The nodes of a tree that send one of the core events (get data, set data, count elements)
// to an application, each with its event ID: a get or count command, a set or copy into an
// application's object, and an application's object used as a value. Told from the tree
// alone: inside a tell block of an application, or through a reference rooted at one.
using SentEvents = std::unordered_map<const Node*, uint32_t>;
SentEvents CoreEventsSentToApplications(const Node& root);

// The mark of a node; empty for nodes that carry none (and for an application whose bundle
// cannot be recorded).
std::vector<uint8_t> StorageMarkFor(const Node& node, const SentEvents& sent);

// Whether stored bytes are a well-formed mark for a node of that kind.
bool IsValidStorageMark(const Node& node, const std::vector<uint8_t>& mark);

}  // namespace AppleScript

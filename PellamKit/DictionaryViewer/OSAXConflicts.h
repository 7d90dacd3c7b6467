#pragma once
// The clash check between a dictionary's terms and those of the installed scripting
// additions: entries that share a four-character code but not a name, commands and events
// that share an event class and ID but not a name, and entries that share a name but not a
// code. Each clashing group is written as lines of a log.
//
// A group's reference entry is its first in a fixed order, so the same dictionaries always give
// the same lines: the additions' entries in the order the additions were loaded, then the
// additions dictionary's own (built-in types), then the checked dictionary's; within each,
// by kind, name and code text.
#include "dictionary/SDEFDictionary.h"

#include <QString>
#include <functional>

class ScriptingAdditionsDictionary;

using ConflictLog = std::function<void(const QString& line)>;

// Writes the clashing groups of the two dictionaries' terms to `log`. `fallbackFileName` names
// an entry's file when the file of its dictionary cannot be named.
void FindOSAXConflicts(ScriptingAdditionsDictionary& additions, SDEFDictionary& dictionary, const ConflictLog& log,
                       const QString& fallbackFileName);

// Where the dictionary window's command writes its lines: the system log unless replaced (an
// empty function restores it).
void SetConflictLogSink(ConflictLog sink);
const ConflictLog& ConflictLogSink();

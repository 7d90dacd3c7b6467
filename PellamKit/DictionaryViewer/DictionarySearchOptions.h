#pragma once
// The options of a dictionary search as its menus offer them: the kinds of entry, the fields
// compared and the matching mode, each with its option bit.
#include "CarbonCore/MacTypes.h"

#include <vector>

struct DictionarySearchOption {
    UInt32 bit;
    const char* title;
};

// Entry kinds, compared fields, and the matching mode (one of the last group at a time).
const std::vector<std::vector<DictionarySearchOption>>& DictionarySearchOptionGroups();

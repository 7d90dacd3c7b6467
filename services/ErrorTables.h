#pragma once
// The two tables behind GetErrorText: the constant name of each status code the program
// knows, and a short description of the codes it meets in practice. Both are filled once,
// on first use (thread-safe), and only read afterwards.

#include <map>
#include <vector>

namespace ErrorTables {

struct CodeText {
    long code;
    const char* text;  // UTF-8
};

// The raw entries, in ascending order of code.
const std::vector<CodeText>& NameEntries();
const std::vector<CodeText>& DescriptionEntries();

// The tables, built on the first call from any thread.
const std::map<long, const char*>& Names();
const std::map<long, const char*>& Descriptions();

}  // namespace ErrorTables

#include "services/ErrorTables.h"

namespace ErrorTables {

namespace {

std::map<long, const char*> MakeTable(const std::vector<CodeText>& entries)
{
    std::map<long, const char*> table;
    for (const CodeText& entry : entries)
        table.emplace(entry.code, entry.text);
    return table;
}

}  // namespace

// Function-local statics: the first caller fills the table, any thread arriving at the same
// time waits for that fill, and nothing changes the tables afterwards.
const std::map<long, const char*>& Names()
{
    static const std::map<long, const char*> table = MakeTable(NameEntries());
    return table;
}

const std::map<long, const char*>& Descriptions()
{
    static const std::map<long, const char*> table = MakeTable(DescriptionEntries());
    return table;
}

}  // namespace ErrorTables

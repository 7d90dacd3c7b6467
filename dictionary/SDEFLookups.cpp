// Finding entries by name (maps first, then the synonym index) and by four-character code.

#include "dictionary/SDEFEntries.h"

namespace {

// The first entry of `map` that `name` finds, null when none.
template <class Map>
auto FindIn(const Map& map, const TCLString& name) -> typename Map::mapped_type
{
    auto found = map.lower_bound(name);
    if (found == map.end() || SDEFDictionary::CaseBlindLess()(name, found->first))
        return nullptr;
    return found->second;
}

template <class Map>
auto FindCode(const Map& map, FourCharCode code) -> typename Map::mapped_type
{
    for (const auto& [name, entry] : map) {
        if (entry != nullptr && entry->mAECode == code)
            return entry;
    }
    return nullptr;
}

}  // namespace

template <class Accept>
static SDEFDictionary::EntryBase* FindSynonym(
    const SDEFDictionary::NameMultimap<SDEFDictionary::EntryBase>& index, const TCLString& name,
    Accept&& accept)
{
    auto [first, last] = index.equal_range(name);
    for (; first != last; ++first) {
        if (accept(first->second))
            return first->second;
    }
    return nullptr;
}

SDEFDictionary::SuiteEntry* SDEFDictionary::FindSuiteByName(const TCLString& name)
{
    if (SuiteEntry* suite = FindIn(mSuites, name))
        return suite;
    return static_cast<SuiteEntry*>(FindSynonym(mSynonymIndex, name, [](EntryBase* entry) {
        return dynamic_cast<SuiteEntry*>(entry) != nullptr;
    }));
}

SDEFDictionary::ClassEntry* SDEFDictionary::FindClassByName(const TCLString& name)
{
    if (ClassEntry* found = FindIn(mClasses, name))
        return found;
    return static_cast<ClassEntry*>(FindSynonym(mSynonymIndex, name, [](EntryBase* entry) {
        return dynamic_cast<ClassEntry*>(entry) != nullptr;
    }));
}

SDEFDictionary::RecordEntry* SDEFDictionary::FindRecordByName(const TCLString& name)
{
    if (RecordEntry* found = FindIn(mRecords, name))
        return found;
    return static_cast<RecordEntry*>(FindSynonym(mSynonymIndex, name, [](EntryBase* entry) {
        return dynamic_cast<RecordEntry*>(entry) != nullptr;
    }));
}

SDEFDictionary::EnumerationEntry* SDEFDictionary::FindEnumerationByName(const TCLString& name)
{
    if (EnumerationEntry* found = FindIn(mEnumerations, name))
        return found;
    if (EntryBase* found = FindSynonym(mSynonymIndex, name, [](EntryBase* entry) {
            return dynamic_cast<EnumerationEntry*>(entry) != nullptr;
        }))
        return static_cast<EnumerationEntry*>(found);
    // An empty name is no code text: its number could be that of any entry without a code.
    if (name.empty())
        return nullptr;
    return FindEnumerationByCode(StringToCode(name));
}

SDEFDictionary::DataTypeEntry* SDEFDictionary::FindTypeByName(const TCLString& name)
{
    if (ClassEntry* found = FindIn(mClasses, name))
        return found;
    if (RecordEntry* found = FindIn(mRecords, name))
        return found;
    if (EnumerationEntry* found = FindIn(mEnumerations, name))
        return found;
    if (ValueTypeEntry* found = FindIn(mTypes, name))
        return found;
    if (EntryBase* found = FindSynonym(mSynonymIndex, name, [](EntryBase* entry) {
            return dynamic_cast<DataTypeEntry*>(entry) != nullptr;
        }))
        return static_cast<DataTypeEntry*>(found);
    if (name.empty())
        return nullptr;
    return FindTypeByCode(StringToCode(name));
}

SDEFDictionary::EntryBase* SDEFDictionary::FindCommandByName(const TCLString& name)
{
    if (CommandEntry* found = FindIn(mCommands, name))
        return found;
    if (EventEntry* found = FindIn(mEvents, name))
        return found;
    return FindSynonym(mSynonymIndex, name, [](EntryBase* entry) {
        return dynamic_cast<CommandEntry*>(entry) != nullptr;
    });
}

SDEFDictionary::EntryBase* SDEFDictionary::FindCommandInSuite(const TCLString& name,
                                                              const TCLString& suiteName)
{
    SuiteEntry* suite = FindSuiteByName(suiteName);
    if (suite != nullptr) {
        if (CommandEntry* found = FindIn(suite->mCommands, name))
            return found;
        if (EventEntry* found = FindIn(suite->mEvents, name))
            return found;
    }
    return FindSynonym(mSynonymIndex, name, [suite](EntryBase* entry) {
        return suite != nullptr && dynamic_cast<CommandEntry*>(entry) != nullptr
            && entry->GetSuiteEntry() == suite;
    });
}

SDEFDictionary::SuiteEntry* SDEFDictionary::FindSuiteByCode(FourCharCode code)
{
    return FindCode(mSuites, code);
}

SDEFDictionary::ClassEntry* SDEFDictionary::FindClassByCode(FourCharCode code)
{
    return FindCode(mClasses, code);
}

SDEFDictionary::RecordEntry* SDEFDictionary::FindRecordByCode(FourCharCode code)
{
    return FindCode(mRecords, code);
}

SDEFDictionary::EnumerationEntry* SDEFDictionary::FindEnumerationByCode(FourCharCode code)
{
    return FindCode(mEnumerations, code);
}

SDEFDictionary::DataTypeEntry* SDEFDictionary::FindTypeByCode(FourCharCode code)
{
    if (ClassEntry* found = FindCode(mClasses, code))
        return found;
    if (EnumerationEntry* found = FindCode(mEnumerations, code))
        return found;
    if (RecordEntry* found = FindCode(mRecords, code))
        return found;
    return FindCode(mTypes, code);
}

SDEFDictionary::ClassEntry* SDEFDictionary::GetApplicationClass()
{
    if (mApplicationClass != nullptr)
        return mApplicationClass;
    for (const auto& [name, entry] : mClasses) {
        if (entry != nullptr && entry->mCode == u"capp") {
            mApplicationClass = entry;
            return entry;
        }
    }
    mApplicationClass = FindIn(mClasses, u"application");
    return mApplicationClass;
}

#pragma once
// A suite: its own maps of the entries declared in it, and one aggregate row per kind.

#include "dictionary/SDEFEntryBase.h"

class SDEFDictionary::SuiteEntry : public GCEntryBase {
public:
    SuiteEntry(SDEFDictionary* dictionary, const TCLString& name);

    IProcessor* XMLElement(const QVX::XML::XMLChar* name,
                           const QVX::XML::AttributeMap& attributes) override;
    IconType GetIconType() const override { return kSuiteIcon; }
    TCLString GetKind() const override { return u"suite"; }
    SuiteEntry* GetSuiteEntry() const override { return const_cast<SuiteEntry*>(this); }
    EntryBase* GetParentEntry() const override { return nullptr; }
    bool IsSearched(UInt32 options) const override { return options & kSearchSuites; }
    virtual CFileSpec GetFileSpec() const { return mDictionary->GetFileSpec(); }
    virtual bool IsHandlerEvent(FourCharCode eventClass, FourCharCode eventID) const
    {
        return SDEFDictionary::IsHandlerEvent(eventClass, eventID);
    }
    // In the built-in types suite ('QVX '): hides the types nothing visible uses, then the
    // suite itself when all of it is hidden.
    void HideUnusedTypes();

    NameMultimap<CommandEntry> mCommands;
    AggrregateEntry<NameMultimap<CommandEntry>> mAllCommandsEntry;
    NameMultimap<EventEntry> mEvents;
    AggrregateEntry<NameMultimap<EventEntry>> mAllEventsEntry;
    NameMap<ClassEntry> mClasses;
    AggrregateEntry<NameMap<ClassEntry>> mAllClassesEntry;
    NameMap<RecordEntry> mRecords;
    AggrregateEntry<NameMap<RecordEntry>> mAllRecordsEntry;
    NameMap<ValueTypeEntry> mTypes;
    AggrregateEntry<NameMap<ValueTypeEntry>> mAllTypesEntry;
    NameMap<EnumerationEntry> mEnumerations;
    AggrregateEntry<NameMap<EnumerationEntry>> mAllEnumerationsEntry;

private:
    bool IsBuiltInTypesSuite() const;
};

template <class Map>
SDEFDictionary::EntryBase* SDEFDictionary::AggrregateEntry<Map>::GetParentEntry() const
{
    return mSuite;
}

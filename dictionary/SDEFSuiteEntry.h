#pragma once
// A suite: its own maps of the entries declared in it, a browser and an aggregate row per
// kind; as a browser it lists the kinds of entry it has.

#include "dictionary/SDEFBrowsers.h"
#include "dictionary/SDEFEntryBase.h"

class SDEFDictionary::SuiteEntry : public GCEntryBase, public IBrowser {
public:
    SuiteEntry(SDEFDictionary* dictionary, const TCLString& name);

    IProcessor* XMLElement(const QVX::XML::XMLChar* name,
                           const QVX::XML::AttributeMap& attributes) override;
    IconType GetIconType() const override { return kSuiteIcon; }
    TCLString GetKind() const override { return u"suite"; }
    SuiteEntry* GetSuiteEntry() const override { return const_cast<SuiteEntry*>(this); }
    EntryBase* GetParentEntry() const override { return nullptr; }
    IBrowser* GetParentBrowser() const override { return mDictionary->GetRootBrowser(); }
    bool IsSearched(UInt32 options) const override { return options & kSearchSuites; }
    void InvalidateCache() const override;
    void WriteContents(XMLStream& out, UInt32 flags) const override;
    virtual CFileSpec GetFileSpec() const { return mDictionary->GetFileSpec(); }

    // Rows: "Commands", "Events", "Classes", "Records", "Enumerations", "Types", each only
    // when the suite has visible entries of that kind.
    long GetRowCount() const override;
    TCLString GetRowText(long row) const override;
    IconType GetRowIconType(long) const override { return kNoIcon; }
    bool GetRowIsLeaf(long row) const override;
    IBrowser* GetRowBrowser(long row) const override;
    const EntryBase* GetRowEntry(long row) const override;

    virtual bool IsHandlerEvent(FourCharCode eventClass, FourCharCode eventID) const
    {
        return SDEFDictionary::IsHandlerEvent(eventClass, eventID);
    }
    // In the built-in types suite ('QVX '): hides the types nothing visible uses, then the
    // suite itself when all of it is hidden.
    void HideUnusedTypes();

    NameMultimap<CommandEntry> mCommands;
    EntryBrowser<NameMultimap<CommandEntry>> mCommandsBrowser;
    AggrregateEntry<NameMultimap<CommandEntry>> mAllCommandsEntry;
    NameMultimap<EventEntry> mEvents;
    EntryBrowser<NameMultimap<EventEntry>> mEventsBrowser;
    AggrregateEntry<NameMultimap<EventEntry>> mAllEventsEntry;
    NameMap<ClassEntry> mClasses;
    EntryBrowser<NameMap<ClassEntry>> mClassesBrowser;
    AggrregateEntry<NameMap<ClassEntry>> mAllClassesEntry;
    NameMap<RecordEntry> mRecords;
    EntryBrowser<NameMap<RecordEntry>> mRecordsBrowser;
    AggrregateEntry<NameMap<RecordEntry>> mAllRecordsEntry;
    NameMap<ValueTypeEntry> mTypes;
    EntryBrowser<NameMap<ValueTypeEntry>> mTypesBrowser;
    AggrregateEntry<NameMap<ValueTypeEntry>> mAllTypesEntry;
    NameMap<EnumerationEntry> mEnumerations;
    EntryBrowser<NameMap<EnumerationEntry>> mEnumerationsBrowser;
    AggrregateEntry<NameMap<EnumerationEntry>> mAllEnumerationsEntry;

private:
    bool IsBuiltInTypesSuite() const;
    std::vector<KindRow> Rows() const;
};

template <class Map>
SDEFDictionary::EntryBase* SDEFDictionary::AggrregateEntry<Map>::GetParentEntry() const
{
    return mSuite;
}

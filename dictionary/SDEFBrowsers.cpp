// The row browsers: the root column, the suites column, a suite's kinds, the browser each
// entry is listed in, the kind texts the viewer shows, and the reset of the cached rows.

#include "dictionary/SDEFEntries.h"

// --- Suites column ---------------------------------------------------------------------------

SDEFDictionary::IBrowser* SDEFDictionary::SuiteBrowser::GetRowBrowser(long row) const
{
    auto* suite = dynamic_cast<const SuiteEntry*>(GetRowEntry(row));
    return suite != nullptr ? const_cast<SuiteEntry*>(suite) : nullptr;
}

bool SDEFDictionary::SuiteBrowser::GetRowIsLeaf(long row) const
{
    return GetRowEntry(row) == nullptr;
}

// --- Root column -----------------------------------------------------------------------------

SDEFDictionary::DictionaryBrowser::DictionaryBrowser(SDEFDictionary* dictionary)
    : mSuiteBrowser(dictionary->mSuitesBrowser.get()),
      mCommandBrowser(dictionary->mCommandsBrowser.get()),
      mCommandsEntry(dictionary, TCLString(), nullptr, &dictionary->mCommands),
      mEventBrowser(dictionary->mEventsBrowser.get()),
      mEventsEntry(dictionary, TCLString(), nullptr, &dictionary->mEvents),
      mClassBrowser(dictionary->mClassesBrowser.get()),
      mClassesEntry(dictionary, TCLString(), nullptr, &dictionary->mClasses),
      mRecordBrowser(dictionary->mRecordsBrowser.get()),
      mRecordsEntry(dictionary, TCLString(), nullptr, &dictionary->mRecords),
      mTypeBrowser(dictionary->mTypesBrowser.get()),
      mTypesEntry(dictionary, TCLString(), nullptr, &dictionary->mTypes),
      mEnumerationBrowser(dictionary->mEnumerationsBrowser.get()),
      mEnumerationsEntry(dictionary, TCLString(), nullptr, &dictionary->mEnumerations)
{
}

std::vector<SDEFDictionary::IBrowser::KindRow> SDEFDictionary::DictionaryBrowser::Rows() const
{
    const KindRow all[] = {
        {u"Suites", mSuiteBrowser, nullptr},
        {u"Commands", mCommandBrowser, &mCommandsEntry},
        {u"Events", mEventBrowser, &mEventsEntry},
        {u"Classes", mClassBrowser, &mClassesEntry},
        {u"Records", mRecordBrowser, &mRecordsEntry},
        {u"Enumerations", mEnumerationBrowser, &mEnumerationsEntry},
        {u"Types", mTypeBrowser, &mTypesEntry},
    };
    std::vector<KindRow> rows;
    for (const KindRow& row : all) {
        if (row.browser->GetRowCount() > 0)
            rows.push_back(row);
    }
    return rows;
}

long SDEFDictionary::DictionaryBrowser::GetRowCount() const
{
    return long(Rows().size());
}

TCLString SDEFDictionary::DictionaryBrowser::GetRowText(long row) const
{
    const std::vector<KindRow> rows = Rows();
    return row >= 0 && std::size_t(row) < rows.size() ? TCLString(rows[std::size_t(row)].text)
                                                        : TCLString(kMissingRowText);
}

SDEFDictionary::IBrowser* SDEFDictionary::DictionaryBrowser::GetRowBrowser(long row) const
{
    const std::vector<KindRow> rows = Rows();
    return row >= 0 && std::size_t(row) < rows.size() ? rows[std::size_t(row)].browser : nullptr;
}

const SDEFDictionary::EntryBase* SDEFDictionary::DictionaryBrowser::GetRowEntry(long row) const
{
    const std::vector<KindRow> rows = Rows();
    return row >= 0 && std::size_t(row) < rows.size() ? rows[std::size_t(row)].entry : nullptr;
}

bool SDEFDictionary::DictionaryBrowser::GetRowIsLeaf(long row) const
{
    return row < 0 || row >= GetRowCount();
}

// --- A suite's kinds -------------------------------------------------------------------------

std::vector<SDEFDictionary::IBrowser::KindRow> SDEFDictionary::SuiteEntry::Rows() const
{
    const KindRow all[] = {
        {u"Commands", const_cast<EntryBrowser<NameMultimap<CommandEntry>>*>(&mCommandsBrowser),
         &mAllCommandsEntry},
        {u"Events", const_cast<EntryBrowser<NameMultimap<EventEntry>>*>(&mEventsBrowser),
         &mAllEventsEntry},
        {u"Classes", const_cast<EntryBrowser<NameMap<ClassEntry>>*>(&mClassesBrowser),
         &mAllClassesEntry},
        {u"Records", const_cast<EntryBrowser<NameMap<RecordEntry>>*>(&mRecordsBrowser),
         &mAllRecordsEntry},
        {u"Enumerations",
         const_cast<EntryBrowser<NameMap<EnumerationEntry>>*>(&mEnumerationsBrowser),
         &mAllEnumerationsEntry},
        {u"Types", const_cast<EntryBrowser<NameMap<ValueTypeEntry>>*>(&mTypesBrowser),
         &mAllTypesEntry},
    };
    std::vector<KindRow> rows;
    for (const KindRow& row : all) {
        if (row.browser->GetRowCount() > 0)
            rows.push_back(row);
    }
    return rows;
}

long SDEFDictionary::SuiteEntry::GetRowCount() const
{
    return long(Rows().size());
}

TCLString SDEFDictionary::SuiteEntry::GetRowText(long row) const
{
    const std::vector<KindRow> rows = Rows();
    return row >= 0 && std::size_t(row) < rows.size() ? TCLString(rows[std::size_t(row)].text)
                                                        : TCLString(kMissingRowText);
}

bool SDEFDictionary::SuiteEntry::GetRowIsLeaf(long row) const
{
    return row < 0 || row >= GetRowCount();
}

SDEFDictionary::IBrowser* SDEFDictionary::SuiteEntry::GetRowBrowser(long row) const
{
    const std::vector<KindRow> rows = Rows();
    return row >= 0 && std::size_t(row) < rows.size() ? rows[std::size_t(row)].browser : nullptr;
}

const SDEFDictionary::EntryBase* SDEFDictionary::SuiteEntry::GetRowEntry(long row) const
{
    const std::vector<KindRow> rows = Rows();
    return row >= 0 && std::size_t(row) < rows.size() ? rows[std::size_t(row)].entry : nullptr;
}

void SDEFDictionary::SuiteEntry::InvalidateCache() const
{
    EntryBase::InvalidateCache();
    mCommandsBrowser.InvalidateCache();
    mEventsBrowser.InvalidateCache();
    mClassesBrowser.InvalidateCache();
    mRecordsBrowser.InvalidateCache();
    mTypesBrowser.InvalidateCache();
    mEnumerationsBrowser.InvalidateCache();
}

// --- The browser that lists each entry ---------------------------------------------------------

SDEFDictionary::IBrowser* SDEFDictionary::RecordEntry::GetParentBrowser() const
{
    return mSuite != nullptr ? &mSuite->mRecordsBrowser : nullptr;
}

SDEFDictionary::IBrowser* SDEFDictionary::ClassEntry::GetParentBrowser() const
{
    return mSuite != nullptr ? &mSuite->mClassesBrowser : nullptr;
}

SDEFDictionary::IBrowser* SDEFDictionary::ValueTypeEntry::GetParentBrowser() const
{
    return mSuite != nullptr ? &mSuite->mTypesBrowser : nullptr;
}

SDEFDictionary::IBrowser* SDEFDictionary::EnumerationEntry::GetParentBrowser() const
{
    return mSuite != nullptr ? &mSuite->mEnumerationsBrowser : nullptr;
}

SDEFDictionary::IBrowser* SDEFDictionary::CommandEntry::GetParentBrowser() const
{
    return mSuite != nullptr ? &mSuite->mCommandsBrowser : nullptr;
}

SDEFDictionary::IBrowser* SDEFDictionary::EventEntry::GetParentBrowser() const
{
    return mSuite != nullptr ? &mSuite->mEventsBrowser : nullptr;
}

// --- Kind texts ------------------------------------------------------------------------------

namespace {

// "property of 'window' class": the owner's name as it stands, between apostrophes.
TCLString KindOfMember(const TCLString& kind, const char16_t* relation,
                       const SDEFDictionary::EntryBase* owner)
{
    if (owner == nullptr)
        return kind;
    return kind + relation + u"'" + owner->mName + u"' " + owner->GetKind();
}

}  // namespace

TCLString SDEFDictionary::TypedEntryBase::GetFullKind() const
{
    const bool isParameter = dynamic_cast<const ParameterEntry*>(this) != nullptr;
    return KindOfMember(GetKind(), isParameter ? u" to " : u" of ", mOwner);
}

TCLString SDEFDictionary::EnumeratorEntry::GetFullKind() const
{
    return KindOfMember(GetKind(), u" from ", mEnumeration);
}

// --- Options and reset -----------------------------------------------------------------------

SDEFDictionary::IBrowser* SDEFDictionary::GetRootBrowser() const
{
    return mRootBrowser.get();
}

void SDEFDictionary::SetShowSynonymsInBrowser(bool value)
{
    if (value != mShowSynonymsInBrowser) {
        mShowSynonymsInBrowser = value;
        ResetBrowserCaches();
    }
}

void SDEFDictionary::SetShowHiddenInBrowser(bool value)
{
    if (value != mShowHiddenInBrowser) {
        mShowHiddenInBrowser = value;
        ResetBrowserCaches();
    }
}

void SDEFDictionary::ResetBrowserCaches()
{
    mSuitesBrowser->InvalidateCache();
    mCommandsBrowser->InvalidateCache();
    mEventsBrowser->InvalidateCache();
    mClassesBrowser->InvalidateCache();
    mRecordsBrowser->InvalidateCache();
    mTypesBrowser->InvalidateCache();
    mEnumerationsBrowser->InvalidateCache();
    for (EntryBase* entry : mCreationOrder)
        entry->InvalidateCache();
}

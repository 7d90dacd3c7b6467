#pragma once
// The row browsers of the dictionary viewer's column browser. Each browser describes one
// column: how many rows, and for each row its text, icon kind, whether it opens a further
// column, and the entry it stands for. The dictionary's root browser lists the suites and the
// kinds of entry it has; a suite (SDEFSuiteEntry.h) lists the kinds it has; an entry browser
// lists the entries of one name map.
//
// Rows are computed on first use and kept until ResetBrowserCaches. Every row operation
// checks its index: a row past the end reads as "XXX", with no entry and no next browser.

#include "dictionary/SDEFEntryBase.h"

#include <vector>

class SDEFDictionary::IBrowser {
public:
    virtual ~IBrowser() = default;
    virtual long GetRowCount() const = 0;
    virtual TCLString GetRowText(long row) const = 0;
    // The browser of the next column, not owned by the caller; null for a leaf row.
    virtual IBrowser* GetRowBrowser(long row) const = 0;
    virtual const EntryBase* GetRowEntry(long row) const = 0;
    virtual IconType GetRowIconType(long row) const = 0;
    virtual bool GetRowIsLeaf(long row) const = 0;

    // The text of a row that does not exist.
    static constexpr const char16_t* kMissingRowText = u"XXX";

protected:
    // A row of the root browser or of a suite: one kind of entry.
    struct KindRow {
        const char16_t* text;
        IBrowser* browser;
        const EntryBase* entry;
    };
};

// The entries of one name map, in its case-blind order; hidden entries only while the
// dictionary shows them.
template <class Map>
class SDEFDictionary::EntryBrowser : public IBrowser {
public:
    explicit EntryBrowser(const Map* entries) : mEntries(entries) {}

    long GetRowCount() const override
    {
        Fill();
        return long(mEntryNames.size());
    }
    TCLString GetRowText(long row) const override
    {
        const EntryBase* entry = GetRowEntry(row);
        return entry != nullptr ? entry->mName : TCLString(kMissingRowText);
    }
    IBrowser* GetRowBrowser(long) const override { return nullptr; }
    const EntryBase* GetRowEntry(long row) const override
    {
        Fill();
        if (row < 0 || std::size_t(row) >= mEntryNames.size())
            return nullptr;
        return mEntryNames[std::size_t(row)];
    }
    IconType GetRowIconType(long row) const override
    {
        const EntryBase* entry = GetRowEntry(row);
        return entry != nullptr ? entry->GetIconType() : kNoIcon;
    }
    bool GetRowIsLeaf(long) const override { return true; }
    virtual void InvalidateCache() const { mEntryNames.clear(); }

    const Map* mEntries;
    mutable std::vector<const EntryBase*> mEntryNames;

protected:
    void Fill() const
    {
        if (!mEntryNames.empty() || mEntries->empty())
            return;
        const bool showHidden = mEntries->begin()->second->mDictionary->ShowHiddenInBrowser();
        for (const auto& [name, entry] : *mEntries) {
            if (showHidden || !entry->mHidden)
                mEntryNames.push_back(entry);
        }
    }
};

// The dictionary's suites; each row opens the suite itself as the next column.
class SDEFDictionary::SuiteBrowser : public EntryBrowser<NameMap<SuiteEntry>> {
public:
    using EntryBrowser::EntryBrowser;
    IBrowser* GetRowBrowser(long row) const override;
    bool GetRowIsLeaf(long row) const override;
};

// The first column: "Suites", then one row for each kind of entry the dictionary has.
class SDEFDictionary::DictionaryBrowser : public IBrowser {
public:
    explicit DictionaryBrowser(SDEFDictionary* dictionary);

    long GetRowCount() const override;
    TCLString GetRowText(long row) const override;
    IBrowser* GetRowBrowser(long row) const override;
    const EntryBase* GetRowEntry(long row) const override;
    IconType GetRowIconType(long) const override { return kNoIcon; }
    bool GetRowIsLeaf(long row) const override;

    SuiteBrowser* mSuiteBrowser;
    EntryBrowser<NameMultimap<CommandEntry>>* mCommandBrowser;
    AggrregateEntry<NameMultimap<CommandEntry>> mCommandsEntry;
    EntryBrowser<NameMultimap<EventEntry>>* mEventBrowser;
    AggrregateEntry<NameMultimap<EventEntry>> mEventsEntry;
    EntryBrowser<NameMap<ClassEntry>>* mClassBrowser;
    AggrregateEntry<NameMap<ClassEntry>> mClassesEntry;
    EntryBrowser<NameMap<RecordEntry>>* mRecordBrowser;
    AggrregateEntry<NameMap<RecordEntry>> mRecordsEntry;
    EntryBrowser<NameMap<ValueTypeEntry>>* mTypeBrowser;
    AggrregateEntry<NameMap<ValueTypeEntry>> mTypesEntry;
    EntryBrowser<NameMap<EnumerationEntry>>* mEnumerationBrowser;
    AggrregateEntry<NameMap<EnumerationEntry>> mEnumerationsEntry;

protected:
    // The present rows, in their fixed order; a root with rows of its own adds them here.
    virtual std::vector<KindRow> Rows() const;
};

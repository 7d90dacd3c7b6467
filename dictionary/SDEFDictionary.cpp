// The dictionary itself: construction and destruction, the name ordering, code texts,
// options, the registry and the creators the reader uses.

#include "dictionary/SDEFEntries.h"

#include "dictionary/MacRomanEncoding.h"

#include <string>

bool SDEFDictionary::CaseBlindLess::operator()(const TCLString& a, const TCLString& b) const
{
    const std::size_t length = std::min(a.size(), b.size());
    const char16_t* x = a.data();
    const char16_t* y = b.data();
    for (std::size_t i = 0; i < length; ++i) {
        if (x[i] == y[i])
            continue;
        const unsigned p = unsigned(x[i]) - u'a' < 26u ? unsigned(x[i]) - 32u : unsigned(x[i]);
        const unsigned q = unsigned(y[i]) - u'a' < 26u ? unsigned(y[i]) - 32u : unsigned(y[i]);
        if (p != q)
            return p < q;
    }
    return a.size() < b.size();
}

SDEFDictionary::SDEFDictionary()
    : mSuitesBrowser(std::make_unique<SuiteBrowser>(&mSuites)),
      mCommandsBrowser(std::make_unique<EntryBrowser<NameMultimap<CommandEntry>>>(&mCommands)),
      mEventsBrowser(std::make_unique<EntryBrowser<NameMultimap<EventEntry>>>(&mEvents)),
      mClassesBrowser(std::make_unique<EntryBrowser<NameMap<ClassEntry>>>(&mClasses)),
      mRecordsBrowser(std::make_unique<EntryBrowser<NameMap<RecordEntry>>>(&mRecords)),
      mTypesBrowser(std::make_unique<EntryBrowser<NameMap<ValueTypeEntry>>>(&mTypes)),
      mEnumerationsBrowser(
          std::make_unique<EntryBrowser<NameMap<EnumerationEntry>>>(&mEnumerations))
{
    mRootBrowser = std::make_unique<DictionaryBrowser>(this);
}

SDEFDictionary::~SDEFDictionary()
{
    // Entries are deleted while the maps still point at them; nothing reads those pointers
    // after this.
    for (EntryBase* entry : mCreationOrder)
        delete entry;
    mReportedErrors.clear();
    mErrors.clear();
    mRootBrowser.reset();
}

void SDEFDictionary::AddEntry(EntryBase* entry)
{
    if (mAllEntries.insert(entry).second) {
        try {
            mCreationOrder.push_back(entry);
        } catch (...) {
            mAllEntries.erase(entry);
            throw;
        }
    }
}

// --- Code texts -------------------------------------------------------------------------------

FourCharCode SDEFDictionary::StringToCodeText(const TCLString& text)
{
    if (text.size() >= 3 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        FourCharCode value = 0;
        for (std::size_t i = 2; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c >= u'0' && c <= u'9')
                value = value * 16 + FourCharCode(c - u'0');
            else if (c >= u'A' && c <= u'F')
                value = value * 16 + FourCharCode(c - u'A' + 10);
            else if (c >= u'a' && c <= u'f')
                value = value * 16 + FourCharCode(c - u'a' + 10);
        }
        return value;
    }
    // Only the first four characters can matter; each gives one byte. The table is the one
    // the XML reader decodes "MacRoman" documents with, so a code read from such a document
    // keeps every byte.
    const std::string bytes = QVX::XML::EncodeMacRoman(std::u16string_view(text).substr(0, 4));
    FourCharCode value = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i)
        value = value * 256 + static_cast<unsigned char>(bytes[i]);
    return value;
}

FourCharCode SDEFDictionary::StringToCode(const TCLString& text)
{
    // Each dictionary numbers its empty code texts on its own, so a read gives the same
    // codes whatever else the program has read before.
    if (text.empty())
        return mNextEmptyCode++;
    return StringToCodeText(text);
}

bool SDEFDictionary::IsHandlerEvent(FourCharCode eventClass, FourCharCode eventID)
{
    switch (eventClass) {
    case FOUR_CHAR_CODE("dhub"):
        return eventID == FOUR_CHAR_CODE("aucd") || eventID == FOUR_CHAR_CODE("bcd ")
            || eventID == FOUR_CHAR_CODE("bdvd") || eventID == FOUR_CHAR_CODE("picd")
            || eventID == FOUR_CHAR_CODE("vdvd");
    case FOUR_CHAR_CODE("faco"):
        return eventID == FOUR_CHAR_CODE("fclo") || eventID == FOUR_CHAR_CODE("fget")
            || eventID == FOUR_CHAR_CODE("flos") || eventID == FOUR_CHAR_CODE("fopn")
            || eventID == FOUR_CHAR_CODE("fsiz");
    case 0x575757BD:
        return eventID == FOUR_CHAR_CODE("sdoc");
    default:
        return false;
    }
}

// --- Options ----------------------------------------------------------------------------------

void SDEFDictionary::SetStrictSDEFInterpretation(bool value)
{
    if (value != mStrictSDEFInterpretation) {
        mStrictSDEFInterpretation = value;
        mValidated = false;
    }
}

void SDEFDictionary::SetReportHarmlessErrors(bool value)
{
    if (value != mReportHarmlessErrors) {
        mReportHarmlessErrors = value;
        mValidated = false;
    }
}

// --- Creators ---------------------------------------------------------------------------------

template <class Entry, class Map>
Entry* SDEFDictionary::FindOrCreate(Map& map, const TCLString& name, SuiteEntry* suite)
{
    auto found = map.lower_bound(name);
    if (found != map.end() && !map.key_comp()(name, found->first))
        return found->second;
    // The entry is made before the name goes into the map, so a failed creation leaves no
    // name behind without an entry.
    Entry* entry = NewEntry<Entry>(name, suite);
    map.emplace_hint(found, name, entry);
    return entry;
}

SDEFDictionary::SuiteEntry* SDEFDictionary::FindOrCreateSuite(const TCLString& name)
{
    auto found = mSuites.find(name);
    if (found != mSuites.end())
        return found->second;
    SuiteEntry* suite = NewEntry<SuiteEntry>(name);
    mSuites.emplace(name, suite);
    return suite;
}

SDEFDictionary::ClassEntry* SDEFDictionary::FindOrCreateClass(const TCLString& name,
                                                              SuiteEntry* suite)
{
    return FindOrCreate<ClassEntry>(mClasses, name, suite);
}

SDEFDictionary::RecordEntry* SDEFDictionary::FindOrCreateRecord(const TCLString& name,
                                                                SuiteEntry* suite)
{
    return FindOrCreate<RecordEntry>(mRecords, name, suite);
}

SDEFDictionary::ValueTypeEntry* SDEFDictionary::FindOrCreateType(const TCLString& name,
                                                                 SuiteEntry* suite)
{
    return FindOrCreate<ValueTypeEntry>(mTypes, name, suite);
}

SDEFDictionary::EnumerationEntry* SDEFDictionary::FindOrCreateEnumeration(const TCLString& name,
                                                                          SuiteEntry* suite)
{
    return FindOrCreate<EnumerationEntry>(mEnumerations, name, suite);
}

SDEFDictionary::CommandEntry* SDEFDictionary::CreateCommand(const TCLString& name,
                                                            SuiteEntry* suite)
{
    CommandEntry* command = NewEntry<CommandEntry>(name, suite);
    mCommands.emplace(name, command);   // after the equal names already there
    return command;
}

SDEFDictionary::EventEntry* SDEFDictionary::CreateEvent(const TCLString& name, SuiteEntry* suite)
{
    EventEntry* event = NewEntry<EventEntry>(name, suite);
    mEvents.emplace(name, event);
    return event;
}

void SDEFDictionary::AddSynonymEntry(const TCLString& name, EntryBase* entry)
{
    auto first = mSynonymIndex.find(name);
    if (first != mSynonymIndex.end()) {
        // find() in a multimap may land on any of the equal keys: take the first of them.
        first = mSynonymIndex.lower_bound(name);
        if (first->second->mAECode != entry->mAECode)
            AddError(entry, kError_SynonymCollision, name);
    }
    mSynonymIndex.emplace(name, entry);
}

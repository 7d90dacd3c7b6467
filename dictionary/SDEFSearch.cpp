// Searching a dictionary for a term: every entry of the selected kinds is rated by name,
// description, code text and synonyms.

#include "dictionary/SDEFEntries.h"

#include "MacToolboxLib/TextUtilities.h"

namespace {

using Rank = SDEFDictionary::SearchRank;

Rank RateMatch(UInt32 options, const TCLString& pattern, const TCLString& text)
{
    const bool sameLength = pattern.size() == text.size();
    // The match options are tried in a fixed order: exact, contains, begins with, ends with. The
    // comparison itself is case-sensitive, so the caller passes both strings in lower case.
    if (options & SDEFDictionary::kMatchExact)
        return text == pattern ? SDEFDictionary::kRankExact : SDEFDictionary::kNoMatch;
    // This also protects the subtraction of sizes in the ends-with test, which would wrap round
    // for a pattern longer than the text.
    if (pattern.size() > text.size())
        return SDEFDictionary::kNoMatch;
    // Contains is also the rule when no match option is set. Against "window", the pattern
    // "window" ranks exact, "win" at position 0 high, and "dow" at position 3 medium.
    if ((options & SDEFDictionary::kMatchContains) != 0
        || (options & (SDEFDictionary::kMatchBeginsWith | SDEFDictionary::kMatchEndsWith)) == 0) {
        const std::size_t at = text.find(pattern);
        if (at == TCLString::npos)
            return SDEFDictionary::kNoMatch;
        if (sameLength)
            return SDEFDictionary::kRankExact;
        return at == 0 ? SDEFDictionary::kRankHigh : SDEFDictionary::kRankMedium;
    }
    if (options & SDEFDictionary::kMatchBeginsWith) {
        if (text.compare(0, pattern.size(), pattern) != 0)
            return SDEFDictionary::kNoMatch;
        return sameLength ? SDEFDictionary::kRankExact : SDEFDictionary::kRankMedium;
    }
    if (text.compare(text.size() - pattern.size(), pattern.size(), pattern) != 0)
        return SDEFDictionary::kNoMatch;
    return sameLength ? SDEFDictionary::kRankExact : SDEFDictionary::kRankMedium;
}

}  // namespace

void SDEFDictionary::Search(UInt32 options, const TCLString& text, SearchResults& results)
{
    // The term is lowered once for all entries. The original goes along too, because codes are
    // compared with their case kept.
    const TCLString lowerText = ToLowercase(text);
    for (EntryBase* entry : mCreationOrder)
        entry->Search(options, text, lowerText, results);
}

void SDEFDictionary::EntryBase::Search(UInt32 options, const TCLString& text,
                                       const TCLString& lowerText, SearchResults& results) const
{
    // A search of codes alone passes over an entry whose code cannot hold the text before it
    // asks whether the entry's kind is searched, which can take a look at its owner's kind.
    if ((options & (kSearchNames | kSearchDescriptions | kSearchSynonyms)) == 0
        && ((options & kSearchCodes) == 0 || text.size() > mCode.size() || mCode.find(text) == TCLString::npos))
        return;
    if (!IsSearched(options))
        return;
    if (mHidden && !mDictionary->ShowHiddenInBrowser())
        return;
    if (options & kSearchNames) {
        const Rank rank = RateMatch(options, lowerText, ToLowercase(mName));
        if (rank != kNoMatch) {
            // A match in the name settles the rank, and the weaker sources are not looked at.
            results[this] = rank;
            return;
        }
    }
    if (options & kSearchDescriptions) {
        if (RateMatch(options, lowerText, ToLowercase(mDescription)) != kNoMatch) {
            // However well the description matches, the entry ranks low.
            results[this] = kRankLow;
            return;
        }
    }
    if (options & kSearchCodes) {
        // Codes ignore the match options: the text may stand anywhere in the code. Searching
        // "core" for "core" ranks exact, and for "cor" medium. There is no return here, so a
        // synonym can still replace this rank.
        const std::size_t at = text.size() <= mCode.size() ? mCode.find(text) : TCLString::npos;
        if (at != TCLString::npos)
            results[this] = at == 0 && text.size() == mCode.size() ? kRankExact : kRankMedium;
    }
    if (options & kSearchSynonyms) {
        for (const Synonym& synonym : mSynonyms) {
            // A synonym ranks one step below a name: medium becomes low, high and exact become
            // medium. Each matching synonym overwrites the rank, so the last one decides.
            const Rank rank = RateMatch(options, lowerText, ToLowercase(synonym.mName));
            if (rank == kRankMedium)
                results[this] = kRankLow;
            else if (rank == kRankHigh || rank == kRankExact)
                results[this] = kRankMedium;
        }
    }
}

bool SDEFDictionary::PropertyEntry::IsSearched(UInt32 options) const
{
    // A property has no search option of its own: it is searched with the classes if a class owns
    // it, otherwise with the records.
    if (dynamic_cast<const ClassEntry*>(mOwner) != nullptr)
        return options & kSearchClasses;
    return options & kSearchRecords;
}

bool SDEFDictionary::ParameterEntry::IsSearched(UInt32 options) const
{
    // The test is for EventEntry because an event is also a CommandEntry, so testing for a command
    // would not tell the two apart.
    if (dynamic_cast<const EventEntry*>(mOwner) != nullptr)
        return options & kSearchEvents;
    return options & kSearchCommands;
}

/*
 * Tells reserved words from other names by looking them up in one fixed word list. The exact
 * lookup is a binary search over a sorted copy of that list. The any-case lookup first rejects a
 * word by its initial and length, then folds it into a stack buffer and hands it to the exact
 * lookup. Both derived tables are built on first use and kept, so an edit to the list reaches them
 * by itself.
 */
#include "engine/Keywords.h"

#include "engine/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

namespace AppleScript {

namespace {

// Order is free here, since lookups use a sorted copy, but an entry must begin with a small letter
// from a to z: that letter indexes a table of 26.
constexpr std::u16string_view kReserved[] = {u"about", u"above", u"after", u"against", u"and",
    u"apart", u"around", u"as", u"aside", u"at", u"back", u"before", u"beginning", u"behind",
    u"below", u"beneath", u"beside", u"between", u"but", u"by", u"considering", u"contain",
    u"contains", u"continue", u"copy", u"div", u"does", u"eighth", u"else", u"end", u"equal",
    u"equals", u"error", u"every", u"exit", u"false", u"fifth", u"first", u"for", u"fourth",
    u"from", u"front", u"get", u"given", u"global", u"if", u"ignoring", u"in", u"into", u"is",
    u"it", u"its", u"last", u"local", u"me", u"middle", u"mod", u"my", u"ninth", u"not", u"of",
    u"on", u"onto", u"or", u"over", u"prop", u"property", u"put", u"ref", u"repeat", u"return",
    u"script", u"second", u"set", u"seventh", u"sixth", u"some", u"tell", u"tenth", u"then",
    u"third", u"thru", u"timeout", u"to", u"transaction", u"true", u"try", u"until", u"where",
    u"while", u"whose", u"with", u"without", u"the", u"that", u"times", u"through", u"since"};

// Every identifier a script prints is checked against the words: they are searched in order.
const std::vector<std::u16string_view>& SortedReserved()
{
    static const std::vector<std::u16string_view> sorted = [] {
        std::vector<std::u16string_view> words(std::begin(kReserved), std::end(kReserved));
        std::sort(words.begin(), words.end());
        return words;
    }();
    return sorted;
}

constexpr size_t LongestReserved()
{
    size_t longest = 0;
    for (auto word : kReserved)
        longest = std::max(longest, word.size());
    return longest;
}

static_assert(LongestReserved() < 16, "a word's length is a bit of 16");

// For each small letter, the lengths of the words that begin with it (bit n: n letters): most
// names are told apart from every word by their first letter and length alone.
const std::array<uint16_t, 26>& LengthsByInitial()
{
    static const std::array<uint16_t, 26> lengths = [] {
        std::array<uint16_t, 26> table{};
        // The words in d are div and does, so that letter's mask gets bits 3 and 4, 0x18. The name
        // document (8 letters) is rejected by the mask, while data (4) passes and is left to the
        // binary search.
        for (auto word : kReserved)
            table[size_t(word[0] - u'a')] |= uint16_t(1u << word.size());
        return table;
    }();
    return lengths;
}

}  // namespace

bool IsReservedWord(std::u16string_view foldedWord)
{
    if (foldedWord.size() > LongestReserved())
        return false;
    const auto& sorted = SortedReserved();
    return std::binary_search(sorted.begin(), sorted.end(), foldedWord);
}

bool IsReservedWordInAnyCase(std::u16string_view word)
{
    // Must come first: word[0] needs a non-empty word, and the length limit bounds both the shift
    // below and the writes into the folded buffer.
    if (word.empty() || word.size() > LongestReserved())
        return false;
    const char16_t initial = FoldCase(word[0]);
    if (initial < u'a' || initial > u'z' || !(LengthsByInitial()[size_t(initial - u'a')] & (1u << word.size())))
        return false;
    char16_t folded[LongestReserved()];
    for (size_t i = 0; i < word.size(); ++i)
        folded[i] = FoldCase(word[i]);
    return IsReservedWord(std::u16string_view(folded, word.size()));
}

}  // namespace AppleScript

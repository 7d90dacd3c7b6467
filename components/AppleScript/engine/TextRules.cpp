/*
 * Compares UTF-16 texts under a set of considerations and cuts them into characters, words,
 * paragraphs and text items. The comparing functions first reduce both sides to plain strings
 * through Normalize, then work on code units. SplitTextItems must return pieces of the untouched
 * text, so it matches in place instead, with IsIgnorable and Comparable applying the rules one
 * code unit at a time. The functions that deal in characters share CharacterLength, which keeps
 * counts and indexes in agreement.
 */
#include "engine/TextRules.h"

#include "engine/UnicodeText.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>

namespace AppleScript {

namespace {

bool IsHyphen(char16_t c)
{
    return c == u'-' || c == 0x2010 || c == 0x2011;
}

// A fixed list, not the Unicode punctuation category: hyphens come under their own attribute, and
// signs such as "/" or "%" still count when punctuation is ignored.
bool IsPunctuation(char16_t c)
{
    switch (c) {
    case u'.': case u',': case u';': case u':': case u'!': case u'?': case u'\'': case u'"':
    case u'(': case u')': case u'[': case u']': case u'{': case u'}': case 0x00A1: case 0x00BF:
    case 0x2018: case 0x2019: case 0x201C: case 0x201D: case 0x00AB: case 0x00BB: case 0x2026:
        return true;
    default:
        return false;
    }
}

bool IsWhiteSpace(char16_t c)
{
    return IsBlank(c) || IsLineEnd(c);
}

bool IsAscii(std::u16string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

bool IsCombiningMark(char16_t c)
{
    return c >= 0x300 && (U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK)) != 0;
}

// Canonical decomposition (é becomes e and a combining acute accent), or the composed form.
std::u16string NormalizeForm(std::u16string_view text, bool decompose)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = decompose ? icu::Normalizer2::getNFDInstance(status)
                                                   : icu::Normalizer2::getNFCInstance(status);
    // ICU takes int32_t lengths, so a longer text, like an ICU failure, comes back unnormalized
    // rather than as an error.
    if (U_FAILURE(status) || text.size() > size_t(INT32_MAX))
        return std::u16string(text);
    // This constructor borrows the view's buffer without copying it; false says that no
    // terminating null is promised.
    icu::UnicodeString source(false, text.data(), int32_t(text.size()));
    icu::UnicodeString result = normalizer->normalize(source, status);
    if (U_FAILURE(status))
        return std::u16string(text);
    return std::u16string(result.getBuffer(), size_t(result.length()));
}

// The first letter of a character's decomposition: the letter without its accents.
char16_t BaseLetter(char16_t c)
{
    // Nothing below U+00C0 has a canonical decomposition, and half a surrogate pair is not a
    // character that could be looked up.
    if (c < 0xC0 || (c >= 0xD800 && c < 0xE000))
        return c;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString decomposition;
    if (U_FAILURE(status) || !nfd->getDecomposition(c, decomposition) || decomposition.isEmpty())
        return c;
    return decomposition.charAt(0);
}

std::u16string Normalize(std::u16string_view text, const Considerations& rules)
{
    // Accents written as combining marks compare equal to the precomposed letters; ignoring
    // diacriticals drops the marks after taking each letter apart.
    std::u16string prepared;
    // ASCII is identical in both forms, so it skips ICU. prepared is declared outside the block
    // because text becomes a view of it.
    if (!IsAscii(text)) {
        prepared = NormalizeForm(text, !rules.diacriticals);
        text = prepared;
    }
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (!rules.whiteSpace && IsWhiteSpace(c))
            continue;
        if (!rules.hyphens && IsHyphen(c))
            continue;
        if (!rules.punctuation && IsPunctuation(c))
            continue;
        if (!rules.diacriticals && IsCombiningMark(c))
            continue;
        if (!rules.caseSensitive)
            c = FoldCase(c);
        out.push_back(c);
    }
    return out;
}

// Must skip exactly what Normalize drops, or splitting and comparing would disagree about which
// characters count.
bool IsIgnorable(char16_t c, const Considerations& rules)
{
    return (!rules.whiteSpace && IsWhiteSpace(c)) || (!rules.hyphens && IsHyphen(c))
        || (!rules.punctuation && IsPunctuation(c)) || (!rules.diacriticals && IsCombiningMark(c));
}

char16_t Comparable(char16_t c, const Considerations& rules)
{
    if (!rules.diacriticals)
        c = BaseLetter(c);
    return rules.caseSensitive ? c : FoldCase(c);
}

// How many code units of `text` from `at` match the delimiter under the rules (0: no match).
// Characters the rules ignore are skipped inside the match but never start one.
size_t MatchDelimiter(std::u16string_view text, size_t at, std::u16string_view delimiter, const Considerations& rules)
{
    // Reads text[at] unchecked, so the caller must pass an index inside the text.
    if (IsIgnorable(text[at], rules))
        return 0;
    size_t i = at;
    bool matchedAny = false;
    for (char16_t d : delimiter) {
        if (IsIgnorable(d, rules))
            continue;
        // With hyphens ignored, "ab" matches "a-b" at 0: 'a' moves i to 1, the hyphen is skipped
        // here, 'b' moves i to 3, and 3 is returned.
        while (i < text.size() && i > at && IsIgnorable(text[i], rules))
            ++i;
        if (i >= text.size() || Comparable(text[i], rules) != Comparable(d, rules))
            return 0;
        ++i;
        matchedAny = true;
    }
    if (!matchedAny)
        return 0;
    // The accents of the last matched letter belong to the delimiter.
    while (!rules.diacriticals && i < text.size() && IsCombiningMark(text[i]))
        ++i;
    // With diacriticals ignored, "e" found at an e followed by U+0301 gives 2, so the next text
    // item does not open with a stray accent.
    return i - at;
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c < 0xDC00;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c < 0xE000;
}

// The code units of the character starting at i.
size_t CharacterLength(std::u16string_view text, size_t i)
{
    // A lone surrogate or a lone CR counts as one character. The result is at least 1, which is
    // what moves the callers' loops forward.
    if (i + 1 < text.size()
        && ((IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1])) || (text[i] == u'\r' && text[i + 1] == u'\n')))
        return 2;
    return 1;
}

int CompareNormalized(std::u16string_view a, std::u16string_view b, bool numeric)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Digit runs are compared by value only when both sides stand at a digit; leading zeros
        // are passed over, so "007" equals "7".
        if (numeric && IsDigit(a[i]) && IsDigit(b[j])) {
            size_t i2 = i, j2 = j;
            while (i2 < a.size() && a[i2] == u'0')
                ++i2;
            while (j2 < b.size() && b[j2] == u'0')
                ++j2;
            size_t ie = i2, je = j2;
            while (ie < a.size() && IsDigit(a[ie]))
                ++ie;
            while (je < b.size() && IsDigit(b[je]))
                ++je;
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // order like text. "file10" against "file9" has lengths 2 and 1 and gives 1. Nothing
            // is converted to an integer, so long runs cannot overflow.
            if (ie - i2 != je - j2)
                return (ie - i2) < (je - j2) ? -1 : 1;
            if (int c = a.substr(i2, ie - i2).compare(b.substr(j2, je - j2)); c != 0)
                return c < 0 ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        // The order is that of UTF-16 code unit values, not of a locale's collation.
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

bool IsWordCharacter(char16_t c)
{
    return IsIdentifierPart(c) && !IsPunctuation(c);
}

}  // namespace

// Names must match exactly, in lower case; an unknown one leaves the settings unchanged.
bool Considerations::set(std::u16string_view attribute, bool consider)
{
    if (attribute == u"case")
        caseSensitive = consider;
    else if (attribute == u"white space")
        whiteSpace = consider;
    else if (attribute == u"diacriticals")
        diacriticals = consider;
    else if (attribute == u"hyphens")
        hyphens = consider;
    else if (attribute == u"punctuation")
        punctuation = consider;
    else if (attribute == u"numeric strings")
        numericStrings = consider;
    else if (attribute == u"expansion")
        expansion = consider;
    else if (attribute == u"application responses")
        applicationResponses = consider;
    else
        return false;
    return true;
}

int CompareText(std::u16string_view a, std::u16string_view b, const Considerations& rules)
{
    return CompareNormalized(Normalize(a, rules), Normalize(b, rules), rules.numericStrings);
}

bool TextContains(std::u16string_view text, std::u16string_view part, const Considerations& rules)
{
    // A part that normalizes to nothing, such as "-" with hyphens ignored, is found in every text.
    return Normalize(text, rules).find(Normalize(part, rules)) != std::u16string::npos;
}

bool TextStartsWith(std::u16string_view text, std::u16string_view part, const Considerations& rules)
{
    auto t = Normalize(text, rules);
    auto p = Normalize(part, rules);
    return t.compare(0, p.size(), p) == 0 && t.size() >= p.size();
}

bool TextEndsWith(std::u16string_view text, std::u16string_view part, const Considerations& rules)
{
    auto t = Normalize(text, rules);
    auto p = Normalize(part, rules);
    // The size test has to come first: with a shorter t the subtraction would wrap and compare
    // would throw.
    return t.size() >= p.size() && t.compare(t.size() - p.size(), p.size(), p) == 0;
}

std::vector<std::u16string> SplitCharacters(std::u16string_view text)
{
    std::vector<std::u16string> result;
    for (size_t i = 0; i < text.size();) {
        size_t length = CharacterLength(text, i);
        result.emplace_back(text.substr(i, length));
        i += length;
    }
    return result;
}

size_t CountCharacters(std::u16string_view text)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); i += CharacterLength(text, i))
        ++count;
    return count;
}

// The result is a view into the caller's text and lives no longer than it does. Index 0 or one
// past the count gives an empty view.
std::u16string_view CharacterAt(std::u16string_view text, size_t index)
{
    // Texts without pairs (the common case) index directly.
    bool simple = std::none_of(text.begin(), text.end(), [](char16_t c) { return c == u'\r' || IsHighSurrogate(c); });
    if (simple)
        return index >= 1 && index <= text.size() ? text.substr(index - 1, 1) : std::u16string_view();
    // In "a", CR, LF, "b", index 3 steps over one unit, then over the CR LF pair, and returns "b"
    // from offset 3.
    size_t i = 0;
    for (size_t n = 1; i < text.size(); ++n) {
        size_t length = CharacterLength(text, i);
        if (n == index)
            return text.substr(i, length);
        i += length;
    }
    return {};
}

std::vector<std::u16string> SplitWords(std::u16string_view text)
{
    // A word is a run of letters and digits; an apostrophe, or a period or comma between
    // digits, stays inside it ("it's", "3.5").
    std::vector<std::u16string> result;
    size_t i = 0;
    while (i < text.size()) {
        if (!IsWordCharacter(text[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < text.size()) {
            char16_t c = text[i];
            if (IsWordCharacter(c)) {
                ++i;
                continue;
            }
            // Guards the reads of both neighbours below. The apostrophe ending "dogs'" has nothing
            // after it, so the word stops before it.
            bool inner = i + 1 < text.size() && i > start;
            if (inner && (c == u'\'' || c == 0x2019) && IsWordCharacter(text[i + 1])) {
                ++i;
                continue;
            }
            // "1,000" stays one word, while "a.b" becomes two because its period has no digits
            // around it.
            if (inner && (c == u'.' || c == u',') && IsDigit(text[i - 1]) && IsDigit(text[i + 1])) {
                ++i;
                continue;
            }
            break;
        }
        result.emplace_back(text.substr(start, i - start));
    }
    return result;
}

std::vector<std::u16string> SplitParagraphs(std::u16string_view text)
{
    std::vector<std::u16string> result;
    // An empty text has no paragraphs, whereas SplitTextItems gives one empty item for it.
    if (text.empty())
        return result;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsLineEnd(text[i]))
            continue;
        result.emplace_back(text.substr(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // A line end closes a paragraph without opening another: "a\n" gives only "a", but "a\n\nb"
    // gives "a", "" and "b".
    if (start < text.size())
        result.emplace_back(text.substr(start));
    return result;
}

std::vector<std::u16string> SplitTextItems(std::u16string_view text, const std::vector<std::u16string>& delimiters,
    const Considerations& rules)
{
    std::vector<std::u16string> result;
    bool anyDelimiter = std::any_of(delimiters.begin(), delimiters.end(), [](const auto& d) { return !d.empty(); });
    // With no usable delimiter the text falls apart into its characters.
    if (!anyDelimiter) {
        if (text.empty())
            return {std::u16string()};
        return SplitCharacters(text);
    }
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        size_t matched = 0;
        // The longest match wins whatever the order of the delimiters: with "," and ", " the text
        // "a, b" gives "a" and "b", not " b".
        for (const auto& d : delimiters)
            if (!d.empty())
                matched = std::max(matched, MatchDelimiter(text, i, d, rules));
        if (matched) {
            result.emplace_back(text.substr(start, i - start));
            i += matched;
            start = i;
        } else {
            ++i;
        }
    }
    // Added even when empty, so n matches give n + 1 items: ",a," split at "," is "", "a", "".
    result.emplace_back(text.substr(start));
    return result;
}

}  // namespace AppleScript

#include "engine/TextRules.h"

#include "engine/UnicodeText.h"

#include <algorithm>

namespace AppleScript {

namespace {

bool IsHyphen(char16_t c)
{
    return c == u'-' || c == 0x2010 || c == 0x2011;
}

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

// The base letter of the Latin-1 accented letters, for ignoring diacriticals.
char16_t BaseLetter(char16_t c)
{
    static constexpr char16_t kBases[] = u"AAAAAAACEEEEIIIIDNOOOOO*OUUUUYPsaaaaaaaceeeeiiiidnooooo/ouuuuypy";
    if (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7 && c != 0xC6 && c != 0xE6 && c != 0xDE
        && c != 0xFE && c != 0xDF)
        return kBases[c - 0xC0];
    return c;
}

std::u16string Normalize(std::u16string_view text, const Considerations& rules)
{
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (!rules.whiteSpace && IsWhiteSpace(c))
            continue;
        if (!rules.hyphens && IsHyphen(c))
            continue;
        if (!rules.punctuation && IsPunctuation(c))
            continue;
        if (!rules.diacriticals)
            c = BaseLetter(c);
        if (!rules.caseSensitive)
            c = FoldCase(c);
        out.push_back(c);
    }
    return out;
}

int CompareNormalized(std::u16string_view a, std::u16string_view b, bool numeric)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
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
            if (ie - i2 != je - j2)
                return (ie - i2) < (je - j2) ? -1 : 1;
            if (int c = a.substr(i2, ie - i2).compare(b.substr(j2, je - j2)); c != 0)
                return c < 0 ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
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
    return t.size() >= p.size() && t.compare(t.size() - p.size(), p.size(), p) == 0;
}

std::vector<std::u16string> SplitCharacters(std::u16string_view text)
{
    std::vector<std::u16string> result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            result.emplace_back(text.substr(i, 2));
            ++i;
        } else if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            result.emplace_back(text.substr(i, 2));
            ++i;
        } else {
            result.emplace_back(1, text[i]);
        }
    }
    return result;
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
            bool inner = i + 1 < text.size() && i > start;
            if (inner && (c == u'\'' || c == 0x2019) && IsWordCharacter(text[i + 1])) {
                ++i;
                continue;
            }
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
    if (start < text.size())
        result.emplace_back(text.substr(start));
    return result;
}

std::vector<std::u16string> SplitTextItems(std::u16string_view text, const std::vector<std::u16string>& delimiters)
{
    std::vector<std::u16string> result;
    bool anyDelimiter = std::any_of(delimiters.begin(), delimiters.end(), [](const auto& d) { return !d.empty(); });
    if (!anyDelimiter) {
        if (text.empty())
            return {std::u16string()};
        return SplitCharacters(text);
    }
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        size_t matched = 0;
        for (const auto& d : delimiters)
            if (!d.empty() && text.substr(i, d.size()) == d && d.size() > matched)
                matched = d.size();
        if (matched) {
            result.emplace_back(text.substr(start, i - start));
            i += matched;
            start = i;
        } else {
            ++i;
        }
    }
    result.emplace_back(text.substr(start));
    return result;
}

}  // namespace AppleScript

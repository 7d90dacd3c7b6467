/*
 * Converts text between UTF-8 and UTF-16, folds case, and tells which characters end lines,
 * separate words or form names. Broken or cut-off sequences and unpaired surrogates become U+FFFD
 * instead of raising an error. The text form of FoldCase and EqualFolded both rest on the
 * single-character fold, which gives one unit for each unit. The name order and hash in the header
 * call that same fold from 0x80 up, so a change to it changes how names are sorted and found.
 */
#include "engine/UnicodeText.h"

namespace AppleScript {

std::u16string FromUtf8(std::string_view text)
{
    std::u16string result;
    // One unit per byte is the upper bound: even a four-byte sequence makes only two units.
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        char32_t cp = 0xFFFD;
        size_t extra = 0;
        if (byte < 0x80) {
            cp = byte;
        } else if ((byte & 0xE0) == 0xC0) {
            cp = byte & 0x1F;
            extra = 1;
        } else if ((byte & 0xF0) == 0xE0) {
            cp = byte & 0x0F;
            extra = 2;
        } else if ((byte & 0xF8) == 0xF0) {
            cp = byte & 0x07;
            extra = 3;
        }
        ++i;
        for (size_t k = 0; k < extra; ++k, ++i) {
            if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                // The byte that breaks a sequence is not consumed, so the outer loop decodes it
                // afresh: C3 41 gives U+FFFD and then A.
                cp = 0xFFFD;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        }
        // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D and lower ten bits 0x200 give the
        // pair D83D DE00.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            result.push_back(cp > 0x10FFFF ? u'\uFFFD' : static_cast<char16_t>(cp));
        }
    }
    return result;
}

std::string ToUtf8(std::u16string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate counts only with a low one right after it; the extra step of i then
        // passes over that second half.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            result.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            result.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            result.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return result;
}

char16_t FoldCase(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c + 32;
    if (c < 0xC0)
        return c;
    // 0xD7, the multiplication sign, sits among the capitals but has no small form.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB) || (c >= 0x410 && c <= 0x42F))
        return c + 32;
    // These Cyrillic capitals lie 80 below their small letters: 0x401 gives 0x451.
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    // Latin Extended-A pairs a capital with the small letter after it; the pairing shifts
    // by one where the block has unpaired letters.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c % 2 == 0) ? c + 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c % 2 == 1) ? c + 1 : c;
    // The small letter of this capital lies back in Latin-1, outside the pairs.
    if (c == 0x178)
        return 0xFF;
    return c;
}

bool EqualFolded(std::u16string_view a, std::u16string_view b)
{
    // Folding keeps the length, so texts of different lengths cannot match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char16_t x = a[i], y = b[i];
        if (x == y)
            continue;
        // The OR is below 0x80 only when both characters are. The letter range is needed besides
        // the 0x20 test: 0x40 and 0x60 differ in just that bit but are not letters.
        if ((x | y) < 0x80) {
            // Two ASCII characters that differ are the same letter in two cases, or differ.
            if ((x ^ y) != 0x20 || char16_t(x | 0x20) < u'a' || char16_t(x | 0x20) > u'z')
                return false;
        } else if (FoldCase(x) != FoldCase(y)) {
            return false;
        }
    }
    return true;
}

std::u16string FoldCase(std::u16string_view text)
{
    std::u16string result(text);
    for (auto& c : result)
        c = FoldCase(c);
    return result;
}

bool IsLineEnd(char16_t c)
{
    return c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029;
}

// The no-break space counts as blank; line ends do not.
bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == 0xA0;
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsIdentifierStart(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_')
        return true;
    // The range below 0xC0 shuts out the no-break space and the guillemets; 0xD7 and 0xF7 are the
    // multiplication and division signs.
    if (c < 0xC0 || c == 0xD7 || c == 0xF7)
        return false;
    // Operators, quotes and separators above Latin-1 are never part of a name.
    switch (c) {
    case 0x2260: case 0x2264: case 0x2265: case 0x2018: case 0x2019: case 0x201C: case 0x201D:
    case 0x2028: case 0x2029: case 0x2026: case 0x2013: case 0x2014: case 0xFEFF:
        return false;
    // Surrogate halves land here too, so a character beyond U+FFFF passes as two identifier units.
    default:
        return true;
    }
}

bool IsIdentifierPart(char16_t c)
{
    return IsIdentifierStart(c) || IsDigit(c);
}

}  // namespace AppleScript

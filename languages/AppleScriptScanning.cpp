/*
 * Moves a position through AppleScript source over blanks, comments, strings, barred names and
 * continued lines, and matches or reads words on the way. The public scanners pass `end` through
 * ClampEnd and keep no state between calls beyond the caller's position. Those for strings, barred
 * identifiers and block comments start after the opening delimiter, so a caller steps over it
 * first. SkipWhitespaceAndComments is the shared step beneath the line skipper, the keyword search
 * and the readers of names and signatures; because it crosses continuations, these work on logical
 * lines.
 */
#include "languages/AppleScriptScanning.h"

#include <cstring>

namespace {

// The null pointer is the only sign of the list's length that callers of GetBlockKeywords get, so
// new words go before it.
const char* const kBlockKeywords[] = {
    "considering", "ignoring", "with", "without", "repeat", "try", nullptr,
};

// Stops on the line end without passing it. `end` is used as given, so callers clamp it first.
void SkipToLineEndChar(SourceText text, SInt32 end, SInt32* pos)
{
    SInt32 i = *pos;
    while (i < end && !IsLineEnd(text[i]))
        ++i;
    *pos = i;
}

bool IsOpenBracketForLine(char16_t c, char16_t* closer)
{
    switch (c) {
    case u'(': *closer = u')'; return true;
    case u'[': *closer = u']'; return true;
    case u'{': *closer = u'}'; return true;
    default: return false;
    }
}

}  // namespace

const char* const* GetBlockKeywords()
{
    return kBlockKeywords;
}

// Only the text is case-folded, so `keyword` must be given in folded form. The character after the
// match must not be a word character: "to" fails on "total". What stands before the position is
// not tested, and a failed match leaves `pos` unchanged, so callers can try several keywords in
// turn.
bool MatchKeyword(SourceText text, SInt32 end, SInt32* pos, const char* keyword)
{
    end = ClampEnd(text, end);
    SInt32 i = *pos;
    if (i < 0)
        return false;
    for (const char* k = keyword; *k; ++k, ++i) {
        if (i >= end || FoldCase(text[i]) != char16_t(static_cast<unsigned char>(*k)))
            return false;
    }
    if (i < end && IsWordChar(text[i]))
        return false;
    *pos = i;
    return true;
}

// Matches backward from the keyword's last character and succeeds only where the keyword begins a
// statement's line. In "x", return, blank, "on" with `pos` at 4, the match moves `pos` to 3, the
// "o". Unlike MatchKeyword, a failure also moves `pos`, to the place where the test stopped.
bool MatchKeywordBefore(SourceText text, SInt32 end, SInt32* pos, const char* keyword)
{
    end = ClampEnd(text, end);
    SInt32 i = *pos;
    const SInt32 length = SInt32(std::strlen(keyword));
    for (SInt32 k = length - 1; k >= 0; --k, --i) {
        if (i < 0 || i >= end
            || FoldCase(text[i]) != char16_t(static_cast<unsigned char>(keyword[k]))) {
            *pos = i;
            return false;
        }
    }
    const SInt32 first = i + 1;
    if (i >= 0 && IsWordChar(text[i])) {
        *pos = i;
        return false;
    }
    // Only blanks may stand between the keyword and the line end before it, and that line
    // must not end with a continuation.
    SInt32 j = i;
    while (j >= 0 && IsBlank(text[j]))
        --j;
    if (j >= 0) {
        if (!IsLineEnd(text[j])) {
            *pos = j;
            return false;
        }
        SInt32 k = j - 1;
        while (k >= 0 && IsBlank(text[k]))
            --k;
        if (k >= 0 && text[k] == kContinuationChar) {
            *pos = k;
            return false;
        }
    }
    *pos = first;
    return true;
}

// Looks for the keyword as a whole word outside comments, strings, barred names and bracketed
// groups. On success `pos` stands just after the keyword; otherwise it keeps its old value.
bool FindKeywordOnLine(SourceText text, SInt32 end, SInt32* pos, const char* keyword)
{
    end = ClampEnd(text, end);
    SInt32 i = *pos;
    if (i < 0)
        return false;
    for (;;) {
        if (i >= end || IsLineEnd(text[i]))
            return false;
        SkipWhitespaceAndComments(text, end, &i);
        if (i >= end)
            return false;
        const char16_t c = text[i];
        char16_t closer = 0;
        if (IsOpenBracketForLine(c, &closer)) {
            // The group is passed over without nesting, across line ends.
            ++i;
            while (i < end && text[i] != closer)
                ++i;
            if (i >= end)
                return false;
            ++i;
        } else if (c == u'"') {
            ++i;
            SkipQuotedString(text, end, &i);
            if (i >= end)
                return false;
        } else if (c == u'|') {
            ++i;
            SkipBarredIdentifier(text, end, &i);
        } else if (IsWordChar(c)) {
            SInt32 j = i;
            if (MatchKeyword(text, end, &j, keyword)) {
                *pos = j;
                return true;
            }
            // The word is passed whole; stepping by one character would find "to" inside "into".
            while (i < end && IsIdentifierChar(text[i]))
                ++i;
        } else if (IsLineEnd(c)) {
            return false;
        } else {
            ++i;
        }
    }
}

// Starts after the opening quote and may cross line ends. It stops just past the closing quote, or
// at `end` when there is none, and returns that same position. For "a\"b" with its quotes,
// starting at 1, the escape at 2 and 3 is passed as a pair and the result is 6.
SInt32 SkipQuotedString(SourceText text, SInt32 end, SInt32* pos)
{
    end = ClampEnd(text, end);
    SInt32 i = *pos;
    if (i < 0)
        i = 0;
    while (i < end) {
        const char16_t c = text[i];
        if (c == u'\\' && i + 1 < end) {
            i += 2;
        } else if (c == u'"') {
            ++i;
            break;
        } else {
            ++i;
        }
    }
    *pos = i;
    return i;
}

// An unclosed name stops on the line end instead of running on as a string does, but a backslash
// takes the next character with it, even a line end.
void SkipBarredIdentifier(SourceText text, SInt32 end, SInt32* pos)
{
    end = ClampEnd(text, end);
    SInt32 i = *pos;
    if (i < 0)
        i = 0;
    while (i < end) {
        const char16_t c = text[i];
        if (IsLineEnd(c))
            break;
        if (c == u'\\') {
            ++i;
            if (i < end)
                ++i;
        } else if (c == u'|') {
            ++i;
            break;
        } else {
            ++i;
        }
    }
    *pos = i;
}

void SkipBlockComment(SourceText text, SInt32 end, SInt32* pos)
{
    // Nesting is counted rather than recursed into, so a text of thousands of "(*" cannot
    // exhaust the stack. A nested comment starts with no line comment of its own, just as the
    // outer one resumes without one, so one flag serves every level.
    end = ClampEnd(text, end);
    SInt32 i = *pos;
    if (i < 0)
        i = 0;
    SInt32 depth = 1;
    bool lineComment = false;
    while (i < end) {
        // `i` already stands on the next character, so the two-character tests below compare `c`
        // with text[i].
        const char16_t c = text[i++];
        if (IsLineEnd(c)) {
            lineComment = false;
        } else if (lineComment) {
            continue;
        } else if (c == u'"') {
            SkipQuotedString(text, end, &i);
        } else if (c == u'-' && i < end && text[i] == u'-') {
            lineComment = true;
            ++i;
        } else if (c == u'*' && i < end && text[i] == u')') {
            ++i;
            if (--depth == 0)
                break;
        } else if (c == u'(' && i < end && text[i] == u'*') {
            ++i;
            ++depth;
        }
    }
    *pos = i;
}

// Stops on the first character that is neither blank nor part of a comment or continuation. The
// result is the last character the loop looked at, 0 if there was none; after a line comment it is
// the "#" or "-" that opened it, while `pos` stands on the line end.
char16_t SkipWhitespaceAndComments(SourceText text, SInt32 end, SInt32* pos)
{
    end = ClampEnd(text, end);
    SInt32 i = *pos;
    if (i < 0)
        i = 0;
    char16_t last = 0;
    while (i < end) {
        const char16_t c = text[i];
        last = c;
        if (IsBlank(c)) {
            ++i;
        } else if (c == u'#') {
            SkipToLineEndChar(text, end, &i);
            break;
        } else if (c == u'-') {
            // A single "-" is an operator, so the position stays on it.
            if (i + 1 < end && text[i + 1] == u'-')
                SkipToLineEndChar(text, end, &i);
            break;
        } else if (c == u'(') {
            if (i + 1 < end && text[i + 1] == u'*') {
                i += 2;
                SkipBlockComment(text, end, &i);
                continue;
            }
            break;
        } else if (c == kContinuationChar) {
            // Unlike a line comment, a continuation also passes the line-end character, so
            // scanning goes on in the next line.
            ++i;
            SkipToLineEndChar(text, end, &i);
            if (i < end)
                ++i;
        } else {
            break;
        }
    }
    *pos = i;
    return last;
}

char16_t SkipToLineEnd(SourceText text, SInt32 end, SInt32* pos, bool atLineEnd)
{
    end = ClampEnd(text, end);
    SInt32 i = *pos;
    if (i < 0)
        i = 0;
    const SInt32 start = i;
    char16_t last = 0;
    while (i < end && !IsLineEnd(text[i])) {
        last = SkipWhitespaceAndComments(text, end, &i);
        if (i >= end)
            break;
        const char16_t c = text[i];
        last = c;
        if (c == u'"') {
            ++i;
            SkipQuotedString(text, end, &i);
        } else if (c == u'|') {
            ++i;
            SkipBarredIdentifier(text, end, &i);
        } else if (IsLineEnd(c)) {
            break;
        } else {
            ++i;
        }
    }
    // Without `atLineEnd` the position steps back to the last character before the line end, but
    // never when nothing was passed: an empty line keeps its start.
    if (!atLineEnd && i != start && i < end && IsLineEnd(text[i]))
        --i;
    *pos = i;
    return last;
}

TCLString ReadName(SourceText text, SInt32 end, SInt32* pos)
{
    end = ClampEnd(text, end);
    // Moves the caller's position even when no name follows, leaving it on the character that
    // begins none.
    SkipWhitespaceAndComments(text, end, pos);
    SInt32 i = *pos;
    TCLString name;
    if (i >= end)
        return name;
    const char16_t first = text[i];
    if (first == u'|') {
        name += u'|';
        ++i;
        // A missing closing bar is added, so the result is always a whole barred name.
        while (i < end) {
            const char16_t c = text[i++];
            if (c == u'|')
                break;
            if (c == u'\t') {
                // Tabs and line ends are written as escapes, which keeps the name on one line.
                name += u"\\t";
            } else if (IsLineEnd(c)) {
                name += u"\\r";
            } else if (c == u'\\') {
                // The escape stays visible: the backslash and the character it escapes.
                name += u'\\';
                if (i < end) {
                    const char16_t escaped = text[i++];
                    if (escaped == u'\t')
                        name += u't';
                    else if (IsLineEnd(escaped))
                        name += u'r';
                    else
                        name += escaped;
                }
            } else {
                name += c;
            }
        }
        name += u'|';
    } else if (IsWordChar(first)) {
        while (i < end && IsIdentifierChar(text[i]))
            name += text[i++];
    }
    *pos = i;
    return name;
}

// Copies the first character unchecked, so the caller must stand on the opening chevron. The
// closing one is added even if the line ends first, and `pos` stops on it or on the line end, not
// past it.
TCLString ReadChevronText(SourceText text, SInt32 end, SInt32* pos)
{
    end = ClampEnd(text, end);
    SInt32 i = *pos;
    TCLString result;
    if (i < 0 || i >= end)
        return result;
    result += text[i++];
    while (i < end && text[i] != kChevronCloseChar && !IsLineEnd(text[i]))
        result += text[i++];
    result += kChevronCloseChar;
    *pos = i;
    return result;
}

// Rebuilds the header with uniform spacing, leaving out comments and continuations: "foo( a , b )"
// becomes "foo(a, b)", since a name gets a blank before it except after a blank, "(", "{" or ":".
TCLString ReadHandlerSignature(SourceText text, SInt32 end, SInt32* pos)
{
    end = ClampEnd(text, end);
    TCLString result = ReadName(text, end, pos);
    for (;;) {
        SInt32 i = *pos;
        if (i >= end || IsLineEnd(text[i]))
            break;
        SkipWhitespaceAndComments(text, end, pos);
        i = *pos;
        if (i >= end)
            break;
        const char16_t c = text[i];
        if (c == u'{' || c == u'}' || c == kChevronOpenChar || c == kChevronCloseChar
            || c == u',' || c == u':' || c == u'(' || c == u')') {
            result += c;
            *pos = i + 1;
            continue;
        }
        TCLString name = ReadName(text, end, pos);
        // Nothing was read, so going on would repeat at the same character forever.
        if (name.empty())
            break;
        const char16_t back = result.empty() ? 0 : result.back();
        if (back != u' ' && back != u'(' && back != u'{' && back != u':')
            result += u' ';
        result += name;
    }
    return result;
}

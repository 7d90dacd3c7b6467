#include "languages/AppleScriptBalance.h"

#include "languages/AppleScriptLineScanning.h"
#include "languages/AppleScriptScanning.h"
#include "languages/COSALanguage.h"

#include <algorithm>

namespace AppleScriptSource {

namespace {

// What closes the construct being balanced: a closing character (all above 19) or one of
// these codes.
enum : SInt32 {
    kCloseHandler = 1,        // "on", "to", "script"
    kCloseIf = 2,             // an "if" block
    kCloseTry = 3,
    kCloseTell = 4,           // a "tell" block
    kCloseWith = 5,
    kCloseConsidering = 6,
    kCloseIgnoring = 7,
    kCloseRepeat = 8,
    kCloseBlockComment = 17,  // "(*"
    kCloseUsing = 18,
    kCloseOneLine = 19,       // a one-line "if ... then" or "tell ... to": the line's end
};

// Nesting deeper than this is not followed: such text is reported unbalanced instead of
// running the stack out.
constexpr int kMaxBalancedNesting = 2000;

bool IsBlockCode(SInt32 expected)
{
    return (expected >= kCloseHandler && expected <= kCloseRepeat) || expected == kCloseUsing
        || expected == kCloseOneLine;
}

bool IsClosingChar(SInt32 expected) { return expected > kCloseOneLine; }

char16_t PartnerOf(char16_t c)
{
    switch (c) {
    case u'(': return u')';
    case u'[': return u']';
    case u'{': return u'}';
    case kChevronOpenChar: return kChevronCloseChar;
    case kCurlyQuoteOpenChar: return kCurlyQuoteCloseChar;
    default: return 0;
    }
}

bool IsCloser(char16_t c)
{
    return c == u')' || c == u']' || c == u'}' || c == kChevronCloseChar || c == kCurlyQuoteCloseChar;
}

class Balancer {
public:
    explicit Balancer(SourceText text) : mText(text), mLen(SInt32(text.size())) {}

    long Run(SInt32 start, SInt32 end, SInt32& outStart, SInt32& outEnd, bool& outBlock, int depth);

private:
    enum LineStart { kNotLineStart, kTextStart, kAfterLineEnd };

    char16_t At(SInt32 i) const { return mText[i]; }
    bool IsPair(SInt32 i, char16_t first, char16_t second) const
    {
        return i >= 0 && i + 1 < mLen && mText[i] == first && mText[i + 1] == second;
    }

    SInt32 LineStartOf(SInt32 i) const;
    SInt32 LineCommentStart(SInt32 lineStart, SInt32 lineEnd) const;
    LineStart LogicalLineStart(SInt32 i) const;
    SInt32 OpeningQuoteBefore(SInt32 i) const;
    SInt32 BlockCommentStartBefore(SInt32 i) const;
    SInt32 EndOfLogicalLine(SInt32 from) const;
    bool OnlyBlanksAndCommentsAfter(SInt32 pos, SInt32* after) const;
    bool NextWordIsError(SInt32 pos) const;
    bool EndsEndKeyword(SInt32 i) const;
    SInt32 ClassifyHeader(SInt32 afterKeyword, SInt32& right, const char* opener,
                          const char* joiner, SInt32 blockClose) const;
    SInt32 ClassifyTell(SInt32 afterKeyword, SInt32& right) const;
    SInt32 ClassifyIf(SInt32 afterKeyword, SInt32& right) const;
    SInt32 OpenerCode(SInt32 wordStart, SInt32 wordEnd, SInt32& right) const;
    SInt32 NestedBlockKeyword(SInt32 k) const;

    SourceText mText;
    SInt32 mLen;
};

SInt32 Balancer::LineStartOf(SInt32 i) const
{
    while (i > 0 && !IsLineEnd(mText[i - 1]))
        --i;
    return i;
}

// Where a line comment ("--" or "#") begins on the line [lineStart, lineEnd), passing over
// strings, barred identifiers, raw forms and block comments; -1 when the line has none.
SInt32 Balancer::LineCommentStart(SInt32 lineStart, SInt32 lineEnd) const
{
    SInt32 k = lineStart;
    while (k < lineEnd) {
        const char16_t c = mText[k];
        if (c == u'"') {
            ++k;
            ScanStringOnLine(mText, lineEnd, &k);
        } else if (c == u'|') {
            ++k;
            ScanBarredIdentifierOnLine(mText, lineEnd, &k);
        } else if (c == kChevronOpenChar) {
            while (k < lineEnd && mText[k] != kChevronCloseChar)
                ++k;
        } else if (c == u'(' && k + 1 < lineEnd && mText[k + 1] == u'*') {
            k += 2;
            int depth = 1;
            while (k < lineEnd && depth > 0) {
                if (k + 1 < lineEnd && mText[k] == u'*' && mText[k + 1] == u')') {
                    --depth;
                    k += 2;
                } else if (k + 1 < lineEnd && mText[k] == u'(' && mText[k + 1] == u'*') {
                    ++depth;
                    k += 2;
                } else {
                    ++k;
                }
            }
            if (depth > 0)
                return -1;   // the comment goes on past the line
        } else if (c == u'#' || (c == u'-' && k + 1 < lineEnd && mText[k + 1] == u'-')) {
            return k;
        } else {
            ++k;
        }
    }
    return -1;
}

// Whether only blanks stand between `i` and the start of the text, or a line end that does
// not follow a continuation.
Balancer::LineStart Balancer::LogicalLineStart(SInt32 i) const
{
    SInt32 j = i - 1;
    while (j >= 0 && IsBlank(mText[j]))
        --j;
    if (j < 0)
        return kTextStart;
    if (!IsLineEnd(mText[j]))
        return kNotLineStart;
    SInt32 k = j - 1;
    while (k >= 0 && IsBlank(mText[k]))
        --k;
    if (k >= 0 && mText[k] == kContinuationChar)
        return kNotLineStart;
    return kAfterLineEnd;
}

// The quote that opens the string literal whose closing quote is at `i`: the nearest earlier
// quote not escaped by an odd number of backslashes; -1 when there is none.
SInt32 Balancer::OpeningQuoteBefore(SInt32 i) const
{
    for (SInt32 k = i - 1; k >= 0; --k) {
        if (mText[k] != u'"')
            continue;
        SInt32 backslashes = 0;
        for (SInt32 m = k - 1; m >= 0 && mText[m] == u'\\'; --m)
            ++backslashes;
        if (backslashes % 2 == 0)
            return k;
    }
    return -1;
}

// `i` is the ")" of a "*)": the index of the "(" of the "(*" that opens the comment, passing
// over string literals and nested comments; -1 when there is none.
SInt32 Balancer::BlockCommentStartBefore(SInt32 i) const
{
    int depth = 1;
    SInt32 k = i - 2;
    while (k >= 0) {
        const char16_t c = mText[k];
        if (c == u'"') {
            k = OpeningQuoteBefore(k);
            if (k < 0)
                return -1;
            --k;
        } else if (c == u')' && k > 0 && mText[k - 1] == u'*') {
            ++depth;
            k -= 2;
        } else if (c == u'*' && k > 0 && mText[k - 1] == u'(') {
            if (--depth == 0)
                return k - 1;
            k -= 2;
        } else {
            --k;
        }
    }
    return -1;
}

SInt32 Balancer::EndOfLogicalLine(SInt32 from) const
{
    SInt32 k = from;
    SkipToLineEnd(mText, mLen, &k, true);
    return k;
}

bool Balancer::OnlyBlanksAndCommentsAfter(SInt32 pos, SInt32* after) const
{
    SInt32 k = pos;
    SkipWhitespaceAndComments(mText, mLen, &k);
    *after = k;
    return k >= mLen || IsLineEnd(mText[k]);
}

bool Balancer::NextWordIsError(SInt32 pos) const
{
    SInt32 k = pos;
    SkipWhitespaceAndComments(mText, mLen, &k);
    return MatchKeyword(mText, mLen, &k, "error");
}

// A "d" at `i` that ends a whole word "end" followed by a blank, a line end, "-" or nothing.
bool Balancer::EndsEndKeyword(SInt32 i) const
{
    if (i < 2 || FoldCase(mText[i]) != u'd' || FoldCase(mText[i - 1]) != u'n'
        || FoldCase(mText[i - 2]) != u'e')
        return false;
    if (i - 3 >= 0 && IsWordChar(mText[i - 3]))
        return false;
    if (i == mLen - 1)
        return true;
    const char16_t next = mText[i + 1];
    return IsBlank(next) || IsLineEnd(next) || next == u'-';
}

// A "tell" or an "if" heading a construct: a block (blockClose), unless its joining word ("to"
// or "then") follows on its logical line, and every further opener on it has its own joining
// word; a one-line form with only blanks and comments after its last joining word is a block
// too. Widens `right` past the header.
SInt32 Balancer::ClassifyHeader(SInt32 afterKeyword, SInt32& right, const char* opener,
                                const char* joiner, SInt32 blockClose) const
{
    SInt32 lastJoiner = afterKeyword;
    bool oneLine = FindKeywordOnLine(mText, mLen, &lastJoiner, joiner);
    while (oneLine) {
        SInt32 nested = lastJoiner;
        if (!FindKeywordOnLine(mText, mLen, &nested, opener))
            break;
        SInt32 nestedJoiner = nested;
        if (!FindKeywordOnLine(mText, mLen, &nestedJoiner, joiner))
            oneLine = false;
        else
            lastJoiner = nestedJoiner;
    }
    if (oneLine) {
        SInt32 after = 0;
        if (OnlyBlanksAndCommentsAfter(lastJoiner, &after)) {
            right = std::max(right, after);
            return blockClose;
        }
        right = std::max(right, EndOfLogicalLine(afterKeyword));
        return kCloseOneLine;
    }
    right = std::max(right, EndOfLogicalLine(afterKeyword));
    return blockClose;
}

SInt32 Balancer::ClassifyTell(SInt32 afterKeyword, SInt32& right) const
{
    return ClassifyHeader(afterKeyword, right, "tell", "to", kCloseTell);
}

SInt32 Balancer::ClassifyIf(SInt32 afterKeyword, SInt32& right) const
{
    return ClassifyHeader(afterKeyword, right, "if", "then", kCloseIf);
}

// The closing code when the word [wordStart, wordEnd] opens a construct at the start of its
// logical line; 0 when it does not.
SInt32 Balancer::OpenerCode(SInt32 wordStart, SInt32 wordEnd, SInt32& right) const
{
    auto is = [&](const char* keyword) {
        SInt32 p = wordEnd;
        return MatchKeywordBefore(mText, mLen, &p, keyword) && p == wordStart;
    };
    const SInt32 after = wordEnd + 1;
    if (is("on"))
        return NextWordIsError(after) ? 0 : kCloseHandler;
    if (is("to") || is("script"))
        return kCloseHandler;
    if (is("try"))
        return kCloseTry;
    if (is("tell"))
        return ClassifyTell(after, right);
    if (is("if"))
        return ClassifyIf(after, right);
    if (is("using"))
        return kCloseUsing;
    if (is("considering"))
        return kCloseConsidering;
    if (is("ignoring"))
        return kCloseIgnoring;
    if (is("with"))
        return kCloseWith;
    if (is("repeat"))
        return kCloseRepeat;
    return 0;
}

// The end of the keyword at `k` when it begins a nested block; 0 when it does not. The tell and
// if lines are told apart from their one-line forms as the backward scan does.
SInt32 Balancer::NestedBlockKeyword(SInt32 k) const
{
    SInt32 m = k;
    if (MatchKeyword(mText, mLen, &m, "on"))
        return NextWordIsError(m) ? 0 : m;
    for (const char* keyword : {"to", "script", "try", "using"}) {
        m = k;
        if (MatchKeyword(mText, mLen, &m, keyword))
            return m;
    }
    SInt32 ignored = 0;
    m = k;
    if (MatchKeyword(mText, mLen, &m, "tell"))
        return ClassifyTell(m, ignored) == kCloseOneLine ? 0 : m;
    m = k;
    if (MatchKeyword(mText, mLen, &m, "if"))
        return ClassifyIf(m, ignored) == kCloseOneLine ? 0 : m;
    for (const char* keyword : {"considering", "ignoring", "with", "repeat"}) {
        m = k;
        if (MatchKeyword(mText, mLen, &m, keyword))
            return m;
    }
    return 0;
}

long Balancer::Run(SInt32 start, SInt32 end, SInt32& outStart, SInt32& outEnd, bool& outBlock, int depth)
{
    outBlock = false;
    SInt32 left = std::min(start, mLen);
    SInt32 right = std::min(end, mLen);
    if (depth > kMaxBalancedNesting) {
        outStart = left;
        outEnd = right;
        return kBalanceUnbalanced;
    }
    const SInt32 givenStart = left;
    const SInt32 givenEnd = right;

    // At the last character of a line, a line comment there is not scanned back through.
    if (left > 0 && left < mLen - 1 && IsLineEnd(mText[left + 1]) && !IsLineEnd(mText[left])) {
        const SInt32 comment = LineCommentStart(LineStartOf(left), left + 1);
        if (comment >= 0)
            left = comment;
    }

    // An insertion point in a word: the scan starts after the word, so that a keyword there
    // is seen whole.
    if (left == right && left >= 0 && left < mLen && IsWordChar(mText[left])) {
        const SInt32 wordAt = left;
        while (left < mLen - 1 && IsWordChar(mText[left]))
            ++left;
        right = std::max(right, left);
        const char16_t c = mText[left];
        if ((c == u'(' && left != wordAt) || c == u'[' || c == kChevronOpenChar
            || c == kCurlyQuoteOpenChar)
            left = givenStart;
    }

    if (left < 0) {
        outStart = left;
        outEnd = right;
        return kBalanceNothing;
    }

    // Back to the opener, passing over the constructs that close before the selection.
    SInt32 expected = 0;
    for (SInt32 i = left; expected == 0;) {
        if (i < 0) {
            outStart = -1;
            outEnd = right;
            return kBalanceNothing;
        }
        if (i >= mLen) {
            --i;
            continue;
        }
        const char16_t c = mText[i];
        if (EndsEndKeyword(i)) {
            const SInt32 endStart = i - 2;
            SInt32 j = endStart - 1;
            while (j >= 0 && IsBlank(mText[j]))
                --j;
            if (j < 0) {
                outStart = endStart;
                outEnd = right;
                return kBalanceNothing;
            }
            if (!IsLineEnd(mText[j])) {
                i = endStart - 1;   // an "end" inside a line closes nothing
                continue;
            }
            SInt32 s = 0, e = 0;
            bool block = false;
            const long result = Run(j - 1, j, s, e, block, depth + 1);
            if (result != kBalanceFound) {
                outStart = s;
                outEnd = e;
                outBlock = block;
                return result;
            }
            if (givenStart >= s && givenEnd <= e) {
                outStart = s;
                outEnd = e;
                outBlock = true;
                return kBalanceFound;
            }
            left = std::min(left, s);
            right = std::max(right, e);
            i = s - 1;
        } else if (c == u')' && i > 0 && mText[i - 1] == u'*') {
            const SInt32 opener = BlockCommentStartBefore(i);
            i = opener < 0 ? -1 : opener - 1;
        } else if (IsCloser(c)) {
            SInt32 s = 0, e = 0;
            bool block = false;
            const long result = Run(i - 1, i, s, e, block, depth + 1);
            if (result != kBalanceFound) {
                outStart = s;
                outEnd = e;
                outBlock = block;
                return result;
            }
            if (givenStart >= s && givenEnd <= e) {
                outStart = s;
                outEnd = e;
                outBlock = false;
                return kBalanceFound;
            }
            right = std::max(right, e);
            i = s - 1;
        } else if (c == u'"') {
            const SInt32 opener = OpeningQuoteBefore(i);
            i = opener < 0 ? -1 : opener - 1;
        } else if (IsLineEnd(c)) {
            // The line that ends here: its line comment is passed over unread.
            const SInt32 comment = i > 0 ? LineCommentStart(LineStartOf(i - 1), i) : -1;
            i = comment >= 0 ? comment - 1 : i - 1;
        } else if (IsLetter(c)) {
            SInt32 wordStart = i;
            while (wordStart > 0 && IsLetter(mText[wordStart - 1]))
                --wordStart;
            SInt32 wordEnd = i;
            while (wordEnd + 1 < mLen && IsLetter(mText[wordEnd + 1]))
                ++wordEnd;
            expected = OpenerCode(wordStart, wordEnd, right);
            if (expected)
                left = wordStart;
            else
                i = wordStart - 1;
        } else if (const char16_t partner = PartnerOf(c)) {
            left = i;
            if (c == u'(' && i + 1 < mLen && mText[i + 1] == u'*') {
                // The scan forward starts after the "(*", whose "*" must not close it.
                expected = kCloseBlockComment;
                right = std::max(right, i + 2);
            } else {
                expected = partner;
                if (left == right)
                    right = left + 1;
            }
        } else {
            --i;
        }
    }

    // On to the closer, passing over nested constructs.
    if (right >= mLen) {
        outStart = left;
        outEnd = right;
        return kBalanceUnbalanced;
    }
    SInt32 k = right;
    while (k < mLen) {
        const char16_t c = mText[k];
        if (IsClosingChar(expected) && c == expected) {
            outStart = left;
            outEnd = k + 1;
            outBlock = false;
            return kBalanceFound;
        }
        if (IsCloser(c)) {
            const SInt32 closes = (c == u')' && k > 0 && mText[k - 1] == u'*') ? SInt32(kCloseBlockComment) : SInt32(c);
            outStart = left;
            outEnd = k + 1;
            outBlock = IsBlockCode(expected);
            return closes == expected ? kBalanceFound : kBalanceUnbalanced;
        }
        if (c == u'"') {
            ++k;
            SkipQuotedString(mText, mLen, &k);
            continue;
        }
        // "#" means nothing inside a block comment.
        if ((c == u'#' && expected != kCloseBlockComment) || IsPair(k, u'-', u'-')) {
            ScanToLineEnd(mText, mLen, &k);
            continue;
        }
        if (IsLetter(c) || c == u'_') {
            const LineStart lineStart = LogicalLineStart(k);
            if ((c == u'e' || c == u'E') && lineStart == kAfterLineEnd) {
                SInt32 m = k;
                if (MatchKeyword(mText, mLen, &m, "end")) {
                    if (!IsBlockCode(expected) || expected == kCloseOneLine) {
                        outStart = left;
                        outEnd = m;
                        return kBalanceMismatch;
                    }
                    SInt32 p = m;
                    while (p < mLen && IsBlank(mText[p]))
                        ++p;
                    TCLString name = ReadName(mText, mLen, &p);
                    while (expected == kCloseHandler && !name.empty())
                        name = ReadName(mText, mLen, &p);
                    SkipToLineEnd(mText, mLen, &p, true);
                    outStart = left;
                    outEnd = p;
                    outBlock = true;
                    return kBalanceFound;
                }
            }
            if (lineStart != kNotLineStart) {
                if (const SInt32 keywordEnd = NestedBlockKeyword(k)) {
                    SInt32 s = 0, e = 0;
                    bool block = false;
                    const long result = Run(k, keywordEnd, s, e, block, depth + 1);
                    if (result != kBalanceFound) {
                        outStart = left;
                        outEnd = e;
                        outBlock = block;
                        return result;
                    }
                    k = std::max(e, k + 1);
                    if (block && k < mLen && IsLineEnd(mText[k]))
                        ++k;
                    continue;
                }
            }
            while (k < mLen && IsIdentifierChar(mText[k]))
                ++k;
            continue;
        }
        if (PartnerOf(c)) {
            SInt32 s = 0, e = 0;
            bool block = false;
            const long result = Run(k, k + 1, s, e, block, depth + 1);
            if (result != kBalanceFound) {
                outStart = left;
                outEnd = e;
                outBlock = block;
                return result;
            }
            k = std::max(e, k + 1);
            continue;
        }
        if (IsLineEnd(c) && expected == kCloseOneLine) {
            SInt32 j = k - 1;
            while (j >= 0 && IsBlank(mText[j]))
                --j;
            if (j < 0 || mText[j] != kContinuationChar) {
                outStart = left;
                outEnd = k;
                outBlock = true;
                return kBalanceFound;
            }
        }
        ++k;
    }
    outStart = left;
    outEnd = mLen;
    return kBalanceUnbalanced;
}

}  // namespace

long Balance(SourceText text, long start, long end, long& outStart, long& outEnd, bool& outBlock)
{
    const long len = long(text.size());
    auto clamp = [len](long value) { return SInt32(std::clamp(value, -1L, len)); };
    SInt32 s = 0, e = 0;
    bool block = false;
    const long result = Balancer(text).Run(clamp(start), clamp(end), s, e, block, 0);
    outStart = s;
    outEnd = e;
    outBlock = block;
    return result;
}

}  // namespace AppleScriptSource

#include "ScriptEditor/TLSourceAlignment.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Above this many tokens (both sides together) a part without anchors is not diffed exactly:
// the exact diff keeps a row per edit, which grows with the square of the part.
constexpr SInt32 kShortestDiffTokens = 1200;
// Parts nest within parts between anchors; past this depth a part is diffed exactly or left.
constexpr int kAnchorDepth = 48;

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n' || c == char16_t(0x2029); }

bool IsBlankOrControl(char16_t c)
{
    return c <= 0x20 || c == char16_t(0x2029) || c == char16_t(0x2028) || c == char16_t(0x00A0)
           || c == char16_t(0x0085) || (c >= 0x7F && c < 0xA0);
}

bool IsWordCharacter(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    return QChar(c).isLetterOrNumber();
}

char16_t Folded(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return QChar(c).toCaseFolded().unicode();
}

std::vector<TLSourceAlignment::Token> Tokenize(const QString& text)
{
    std::vector<TLSourceAlignment::Token> tokens;
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const SInt32 n = SInt32(text.size());
    tokens.reserve(std::size_t(n / 4));
    SInt32 i = 0;
    while (i < n) {
        const char16_t c = s[i];
        if (IsBlankOrControl(c)) {
            ++i;
            continue;
        }
        SInt32 j = i + 1;
        if (IsWordCharacter(c))
            while (j < n && IsWordCharacter(s[j]))
                ++j;
        else if (QChar::isHighSurrogate(c) && j < n && QChar::isLowSurrogate(s[j]))
            ++j;
        std::uint64_t key = 14695981039346656037ull;
        for (SInt32 k = i; k < j; ++k) {
            key ^= Folded(s[k]);
            key *= 1099511628211ull;
        }
        tokens.push_back({i, j - i, key ^ (std::uint64_t(j - i) << 56)});
        i = j;
    }
    return tokens;
}

// The number of line breaks in text[from, to), a CR LF pair counting once.
SInt32 LineBreaks(const QString& text, SInt32 from, SInt32 to)
{
    SInt32 count = 0;
    for (SInt32 i = from; i < to; ++i) {
        const char16_t c = text[i].unicode();
        if (!IsLineBreak(c))
            continue;
        if (c == u'\r' && i + 1 < to && text[i + 1] == u'\n')
            ++i;
        ++count;
    }
    return count;
}

}  // namespace

TLSourceAlignment::TLSourceAlignment(const QString& oldText, const QString& newText)
    : mOldText(oldText), mNewText(newText), mOld(Tokenize(oldText))
{
    // Nothing of an old text without a token can match: a script shown for the first time
    // does not have its whole text taken apart for that.
    if (mOld.empty())
        return;
    mNew = Tokenize(newText);
    mMatches.reserve(std::min(mOld.size(), mNew.size()));
    align(0, SInt32(mOld.size()), 0, SInt32(mNew.size()));
}

bool TLSourceAlignment::same(SInt32 a, SInt32 b) const
{
    return mOld[std::size_t(a)].key == mNew[std::size_t(b)].key;
}

void TLSourceAlignment::align(SInt32 a0, SInt32 a1, SInt32 b0, SInt32 b1)
{
    // The parts between anchors, each trimmed of the ends it shares and split at its own
    // anchors in turn; a stack keeps the order of both texts without deep recursion.
    struct Part {
        SInt32 a0, a1, b0, b1;
        int depth;
        bool matchOnly;  // a single anchor pair to record in its turn
    };
    std::vector<Part> stack{{a0, a1, b0, b1, 0, false}};
    while (!stack.empty()) {
        Part part = stack.back();
        stack.pop_back();
        if (part.matchOnly) {
            mMatches.push_back({part.a0, part.b0});
            continue;
        }
        while (part.a0 < part.a1 && part.b0 < part.b1 && same(part.a0, part.b0))
            mMatches.push_back({part.a0++, part.b0++});
        SInt32 tail = 0;
        while (part.a1 - tail > part.a0 && part.b1 - tail > part.b0 && same(part.a1 - 1 - tail, part.b1 - 1 - tail))
            ++tail;
        const SInt32 a1e = part.a1 - tail, b1e = part.b1 - tail;
        // The shared tail is recorded after the middle: pushed first, taken last.
        for (SInt32 t = tail - 1; t >= 0; --t)
            stack.push_back({a1e + t, 0, b1e + t, 0, 0, true});
        if (part.a0 == a1e || part.b0 == b1e)
            continue;
        if ((a1e - part.a0) + (b1e - part.b0) <= kShortestDiffTokens) {
            alignShortest(part.a0, a1e, part.b0, b1e);
            continue;
        }
        if (part.depth >= kAnchorDepth)
            continue;
        // Anchors: tokens found once on each side, the longest run of them in the same order.
        struct Count {
            SInt32 inOld = 0, inNew = 0, a = -1, b = -1;
        };
        std::unordered_map<std::uint64_t, Count> counts;
        counts.reserve(std::size_t(a1e - part.a0));
        for (SInt32 a = part.a0; a < a1e; ++a) {
            Count& count = counts[mOld[std::size_t(a)].key];
            ++count.inOld;
            count.a = a;
        }
        for (SInt32 b = part.b0; b < b1e; ++b) {
            auto found = counts.find(mNew[std::size_t(b)].key);
            if (found != counts.end()) {
                ++found->second.inNew;
                found->second.b = b;
            }
        }
        std::vector<std::pair<SInt32, SInt32>> unique;  // (a, b) in old order
        for (SInt32 a = part.a0; a < a1e; ++a) {
            const Count& count = counts[mOld[std::size_t(a)].key];
            if (count.inOld == 1 && count.inNew == 1)
                unique.emplace_back(a, count.b);
        }
        // The longest increasing run of b: patience piles with links back.
        std::vector<SInt32> pileTops;  // index into unique of each pile's top
        std::vector<SInt32> previous(unique.size(), -1);
        for (SInt32 i = 0; i < SInt32(unique.size()); ++i) {
            const SInt32 b = unique[std::size_t(i)].second;
            auto pile = std::lower_bound(pileTops.begin(), pileTops.end(), b,
                                         [&](SInt32 top, SInt32 value) { return unique[std::size_t(top)].second < value; });
            if (pile != pileTops.begin())
                previous[std::size_t(i)] = *(pile - 1);
            if (pile == pileTops.end())
                pileTops.push_back(i);
            else
                *pile = i;
        }
        if (pileTops.empty()) {
            // Nothing to anchor on: a part this large with no word of its own is left, and
            // its offsets are placed by the lines around it.
            continue;
        }
        std::vector<std::pair<SInt32, SInt32>> anchors;
        for (SInt32 i = pileTops.back(); i >= 0; i = previous[std::size_t(i)])
            anchors.push_back(unique[std::size_t(i)]);
        // anchors run from the last to the first: the stack takes the first part first.
        SInt32 nextA = a1e, nextB = b1e;
        for (const auto& [a, b] : anchors) {
            stack.push_back({a + 1, nextA, b + 1, nextB, part.depth + 1, false});
            stack.push_back({a, 0, b, 0, 0, true});
            nextA = a;
            nextB = b;
        }
        stack.push_back({part.a0, nextA, part.b0, nextB, part.depth + 1, false});
    }
}

void TLSourceAlignment::alignShortest(SInt32 a0, SInt32 a1, SInt32 b0, SInt32 b1)
{
    // The shortest edit script of the part (forward greedy search over diagonals), walked back
    // for its common tokens.
    const SInt32 n = a1 - a0, m = b1 - b0, max = n + m;
    std::vector<SInt32> v(std::size_t(2 * max + 2), 0);
    const SInt32 offset = max;
    std::vector<std::vector<SInt32>> trace;
    SInt32 steps = -1;
    for (SInt32 d = 0; d <= max && steps < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
        for (SInt32 k = -d; k <= d; k += 2) {
            SInt32 x = (k == -d || (k != d && v[std::size_t(offset + k - 1)] < v[std::size_t(offset + k + 1)]))
                           ? v[std::size_t(offset + k + 1)]
                           : v[std::size_t(offset + k - 1)] + 1;
            SInt32 y = x - k;
            while (x < n && y < m && same(a0 + x, b0 + y)) {
                ++x;
                ++y;
            }
            v[std::size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                steps = d;
                break;
            }
        }
    }
    std::vector<Match> found;
    SInt32 x = n, y = m;
    for (SInt32 d = steps; d > 0; --d) {
        // trace[d] holds the diagonals -d … d as they stood before step d.
        const std::vector<SInt32>& before = trace[std::size_t(d)];
        auto at = [&](SInt32 k) { return before[std::size_t(k + d)]; };
        const SInt32 k = x - y;
        const SInt32 previousK = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
        const SInt32 previousX = at(previousK), previousY = previousX - previousK;
        while (x > previousX && y > previousY) {
            found.push_back({a0 + x - 1, b0 + y - 1});
            --x;
            --y;
        }
        x = previousX;
        y = previousY;
    }
    while (x > 0 && y > 0) {
        found.push_back({a0 + x - 1, b0 + y - 1});
        --x;
        --y;
    }
    mMatches.insert(mMatches.end(), found.rbegin(), found.rend());
}

SInt32 TLSourceAlignment::mapOffset(SInt32 oldOffset) const
{
    const SInt32 oldLength = SInt32(mOldText.size()), newLength = SInt32(mNewText.size());
    const SInt32 x = std::clamp(oldOffset, 0, oldLength);
    // The last common token that starts at or before the offset.
    auto next = std::upper_bound(mMatches.begin(), mMatches.end(), x,
                                 [&](SInt32 value, const Match& m) { return value < mOld[std::size_t(m.oldToken)].start; });
    SInt32 oldAfter = 0, newAfter = 0;
    if (next != mMatches.begin()) {
        const Match& match = *(next - 1);
        const Token& was = mOld[std::size_t(match.oldToken)];
        const Token& is = mNew[std::size_t(match.newToken)];
        if (x < was.start + was.length)
            return is.start + std::min(x - was.start, is.length);
        oldAfter = was.start + was.length;
        newAfter = is.start + is.length;
    }
    const SInt32 limit = next != mMatches.end() ? mNew[std::size_t(next->newToken)].start : newLength;

    const SInt32 breaks = LineBreaks(mOldText, oldAfter, x);
    if (breaks == 0) {
        // On the line of the token before it: as far past that token, within the line.
        SInt32 end = newAfter;
        while (end < limit && !IsLineBreak(mNewText[end].unicode()))
            ++end;
        return std::min(newAfter + (x - oldAfter), end);
    }
    // As many lines on as the old text had it, then as far into the line's indentation.
    SInt32 position = newAfter, passed = 0;
    while (position < limit && passed < breaks) {
        const char16_t c = mNewText[position].unicode();
        ++position;
        if (!IsLineBreak(c))
            continue;
        if (c == u'\r' && position < limit && mNewText[position] == u'\n')
            ++position;
        ++passed;
    }
    SInt32 lineStart = x;
    while (lineStart > oldAfter && !IsLineBreak(mOldText[lineStart - 1].unicode()))
        --lineStart;
    SInt32 indentEnd = position;
    while (indentEnd < limit && (mNewText[indentEnd] == u' ' || mNewText[indentEnd] == u'\t'))
        ++indentEnd;
    return std::min(position + (x - lineStart), indentEnd);
}

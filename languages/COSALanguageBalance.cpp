// Bracket balancing for every language: the smallest bracketed group around a selection.
// The AppleScript language balances its blocks and comments as well, with a balancer of its
// own.

#include "languages/COSALanguage.h"

#include <algorithm>

namespace {

// The closer of an opening bracket, or 0 when the character opens nothing.
char16_t PartnerOf(char16_t c)
{
    switch (c) {
    case u'(': return u')';
    case u'[': return u']';
    case u'{': return u'}';
    case u'\u00AB': return u'\u00BB';  // « »
    case u'\u201C': return u'\u201D';  // “ ”
    default: return 0;
    }
}

bool IsCloser(char16_t c)
{
    return c == u')' || c == u']' || c == u'}' || c == u'\u00BB' || c == u'\u201D';
}

// Groups nested deeper than this are not followed: such text is reported unbalanced instead
// of running the stack out.
constexpr int kMaxBalancedNesting = 2000;

long BalanceGroup(const QString& text, long start, long end, long& outStart, long& outEnd, bool& outBlock, int depth)
{
    const long length = text.size();
    const long givenEnd = end;
    long left = start;
    long right = end;
    if (left < 0) {
        outStart = left;
        outEnd = right;
        return kBalanceNothing;
    }
    if (depth > kMaxBalancedNesting) {
        outStart = left;
        outEnd = right;
        return kBalanceUnbalanced;
    }

    // Back to the opener, passing over whole groups that close before the selection.
    char16_t expected = 0;
    for (long i = left; !expected; --i) {
        if (i < 0) {
            outStart = -1;
            outEnd = right;
            return kBalanceNothing;
        }
        if (i >= length)
            continue;
        const char16_t c = text.at(i).unicode();
        if (char16_t partner = PartnerOf(c)) {
            expected = partner;
            left = i;
        } else if (IsCloser(c) && i != right) {
            long groupStart = 0, groupEnd = 0;
            bool block = false;
            if (BalanceGroup(text, i - 1, i, groupStart, groupEnd, block, depth + 1) != kBalanceFound) {
                outStart = i;
                outEnd = right;
                return kBalanceUnbalanced;
            }
            right = std::max(right, groupEnd);
            i = groupStart;  // the loop steps to the character before the group's opener
        }
    }

    // On to the closer, passing over nested groups.
    if (right >= length) {
        outStart = left;
        outEnd = right;
        return kBalanceUnbalanced;
    }
    for (long index = right; index < length;) {
        const char16_t c = text.at(index).unicode();
        if (c == expected) {
            outStart = left;
            outEnd = index + 1;
            outBlock = false;
            return kBalanceFound;
        }
        if (IsCloser(c)) {
            outStart = left;
            outEnd = index + 1;
            return kBalanceMismatch;
        }
        if (PartnerOf(c) && index != givenEnd) {
            long groupStart = 0, groupEnd = 0;
            bool block = false;
            if (BalanceGroup(text, index, index + 1, groupStart, groupEnd, block, depth + 1) != kBalanceFound) {
                outStart = left;
                outEnd = groupEnd;
                return kBalanceUnbalanced;
            }
            index = std::max(groupEnd, index + 1);
            continue;
        }
        ++index;
    }
    outStart = left;
    outEnd = length;
    return kBalanceUnbalanced;
}

}  // namespace

long COSALanguage::Balance(const QString& text, long start, long end, long& outStart, long& outEnd, bool& outBlock)
{
    return BalanceGroup(text, start, end, outStart, outEnd, outBlock, 0);
}

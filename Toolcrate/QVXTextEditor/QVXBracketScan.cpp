#include "QVXTextEditor/QVXBracketScan.h"

#include "QVXTextEditor/QVXTextView.h"

#include <algorithm>

namespace {

constexpr char16_t kOpeners[] = {u'(', u'{', u'[', u'\u00AB', u'\u201C'};
constexpr char16_t kClosers[] = {u')', u'}', u']', u'\u00BB', u'\u201D'};

// Deep enough for any real program text; a text of a million openers must not exhaust the
// stack.
constexpr int kMaxNesting = 2000;

QChar PartnerOf(QChar opener)
{
    for (size_t i = 0; i < std::size(kOpeners); ++i)
        if (opener.unicode() == kOpeners[i])
            return QChar(kClosers[i]);
    return QChar();
}

QVXBracketMatch Match(const QString& text, qsizetype left, qsizetype right, int depth)
{
    if (left < 0 || depth > kMaxNesting)
        return {depth > kMaxNesting ? kQVXBalanceUnbalanced : kQVXBalanceNothing, 0, 0};
    const qsizetype length = text.size();
    const bool onePosition = left == right;
    QChar expected;
    qsizetype i = left;
    for (; i >= 0; --i) {
        if (i >= length)
            continue;   // a position at the very end has no character to read
        const QChar c = text.at(i);
        if (QVXIsOpeningBracket(c)) {
            expected = PartnerOf(c);
            if (i == right)
                right = i + 1;
            break;
        }
        if (QVXIsClosingBracket(c) && !(onePosition && i == right)) {
            const QVXBracketMatch nested = Match(text, i, i, depth + 1);
            if (nested.code != kQVXBalanceFound)
                return {kQVXBalanceUnbalanced, 0, 0};
            i = nested.open;
            right = std::max(right, nested.end);
        }
    }
    if (i < 0)
        return {kQVXBalanceNothing, 0, 0};
    left = i;
    for (qsizetype j = right; j < length;) {
        const QChar c = text.at(j);
        if (c == expected)
            return {kQVXBalanceFound, left, j + 1};
        if (QVXIsClosingBracket(c))
            return {kQVXBalanceMismatch, left, j + 1};
        if (QVXIsOpeningBracket(c)) {
            const QVXBracketMatch nested = Match(text, j, j, depth + 1);
            if (nested.code != kQVXBalanceFound)
                return {kQVXBalanceUnbalanced, 0, 0};
            j = nested.end;
            continue;
        }
        ++j;
    }
    return {kQVXBalanceUnbalanced, 0, 0};
}

}  // namespace

bool QVXIsOpeningBracket(QChar c)
{
    return std::find(std::begin(kOpeners), std::end(kOpeners), c.unicode()) != std::end(kOpeners);
}

bool QVXIsClosingBracket(QChar c)
{
    return std::find(std::begin(kClosers), std::end(kClosers), c.unicode()) != std::end(kClosers);
}

QVXBracketMatch QVXMatchBrackets(const QString& text, qsizetype left, qsizetype right)
{
    return Match(text, left, right, 0);
}

int QVXBalanceBrackets(const QString& text, AppKit::TextRange selection, bool include, AppKit::TextRange& result)
{
    const qsizetype length = text.size();
    if (length == 0)
        return kQVXBalanceNothing;
    const qsizetype start = std::clamp<qsizetype>(selection.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(selection.end(), start, length);
    qsizetype p = start;
    // A caret right after a closing bracket balances that bracket; a caret at the very end
    // has no character after it to look at.
    if (start == end && start > 0) {
        const bool bracketAfter = start < length && (QVXIsOpeningBracket(text.at(start)) || QVXIsClosingBracket(text.at(start)));
        if (!bracketAfter && QVXIsClosingBracket(text.at(start - 1)))
            p = start - 1;
    }
    const QVXBracketMatch pair = QVXMatchBrackets(text, p, p);
    if (pair.code != kQVXBalanceFound)
        return pair.code;
    auto candidate = [include](qsizetype a, qsizetype b) {
        return include ? std::pair(a, b) : std::pair(a + 1, b - 1);
    };
    auto [x, y] = candidate(pair.open, pair.end);

    const bool inside = x > start && y < end;
    const bool same = x == start && y == end;
    if (inside || same) {
        qsizetype a = inside ? start : pair.open;
        qsizetype b = inside ? end : pair.end;
        if (a == 0 && b == length) {
            std::tie(x, y) = candidate(a, b);
        } else if (a == 0 || b >= length) {
            return kQVXBalanceNothing;
        } else {
            const QVXBracketMatch outer = QVXMatchBrackets(text, a - 1, b);
            if (outer.code != kQVXBalanceFound)
                return outer.code;
            if (outer.open > end || outer.end < start)
                return kQVXBalanceNothing;
            std::tie(x, y) = candidate(outer.open, outer.end);
        }
    }
    // The union with the selection; a caret adds nothing (a caret before an opening bracket
    // would otherwise drag that bracket into a selection of the contents).
    const qsizetype newStart = start == end ? x : std::min(x, start);
    const qsizetype newEnd = start == end ? y : std::max(y, end);
    const AppKit::TextRange range{newStart, newEnd - newStart};
    if (range == AppKit::TextRange{start, end - start})
        return kQVXBalanceNothing;
    result = range;
    return kQVXBalanceFound;
}

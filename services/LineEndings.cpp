/*
 * Detects line ends, converts them to one kind, and gives an edited text back the line ends of the
 * text it came from. Detect and Convert are templates behind the byte and UTF-16 overloads. The
 * handle functions walk the bytes themselves, except that growing to CR LF goes through the
 * std::string conversion. Restoring runs in stages: both texts are split into lines, the lines are
 * matched by their text without their ends, and each edited line then gets an end from its match,
 * from the line it replaced or from the usual end.
 */
#include "services/LineEndings.h"

#include "CarbonCore/MacErrors.h"
#include "MacToolboxLib/LineSplitting.h"
#include "CarbonCore/MacMemory.h"

#include <QStringView>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;
constexpr char16_t kParagraphSeparator = 0x2029;

// Remembers the first kind met and stops at the first line end of another kind. In "a\rb\r\nc" the
// CR at 1 sets the kind, and the pair at 3 and 4 differs, so the answer is Mixed with position 4.
template <typename Units, typename Index>
LineEndings Detect(const Units& text, Index* firstMismatch)
{
    int result = 0;  // 0: no line end seen yet
    for (Index i = 0; i < Index(text.size()); ++i) {
        int kind;
        Index position = i;
        if (text[i] == kCR) {
            if (i + 1 < Index(text.size()) && text[i + 1] == kLF) {
                kind = kLineEndingsCRLF;
                // Steps onto the LF, so the loop does not meet it again as a line end of its own.
                position = ++i;
            } else {
                kind = kLineEndingsCR;
            }
        } else if (text[i] == kLF) {
            kind = kLineEndingsLF;
        } else {
            continue;
        }
        if (result == 0) {
            result = kind;
        } else if (kind != result) {
            if (firstMismatch)
                *firstMismatch = position;
            return kLineEndingsMixed;
        }
    }
    return result == 0 ? kLineEndingsCR : LineEndings(result);
}

// Rebuilds the text with every line end as `ending`. CR LF pairs count as one line end, so
// text that already uses CR LF keeps one pair per line.
template <typename String>
void Convert(String& text, LineEndings style, bool paragraphSeparators)
{
    using Unit = typename String::value_type;
    String ending;
    switch (style) {
    case kLineEndingsCR: ending = String(1, Unit(kCR)); break;
    case kLineEndingsLF: ending = String(1, Unit(kLF)); break;
    case kLineEndingsCRLF: ending = String{Unit(kCR), Unit(kLF)}; break;
    // Returns before anything is rebuilt, which leaves the text as it is.
    case kLineEndingsMixed: return;
    default: throw long(paramErr);
    }
    String converted;
    converted.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Going through the unsigned type keeps a byte of 0x80 or more from being sign-extended
        // where char is signed: 0xE9 becomes 0x00E9, not 0xFFE9.
        const char16_t unit = char16_t(std::make_unsigned_t<Unit>(text[i]));
        if (unit == kCR) {
            if (i + 1 < text.size() && text[i + 1] == Unit(kLF))
                ++i;
            converted += ending;
        } else if (unit == kLF || (paragraphSeparators && unit == kParagraphSeparator)) {
            converted += ending;
        } else {
            converted += text[i];
        }
    }
    text = std::move(converted);
}

struct Line {
    QStringView text;
    QStringView end;  // empty for a last line without a line end
};

// The lines are views into `text`, which must outlive them. "a\r\nb" gives "a" with CR LF and "b"
// with an empty end, "a\n" gives one line, and an empty text gives none.
std::vector<Line> SplitLines(QStringView text)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit != kCR && unit != kLF)
            continue;
        const qsizetype length = unit == kCR && i + 1 < text.size() && text[i + 1].unicode() == kLF ? 2 : 1;
        lines.push_back({text.sliced(start, i - start), text.sliced(i, length)});
        // The loop's own increment covers one unit, so only the second unit of a CR LF pair is
        // added here.
        i += length - 1;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back({text.sliced(start), QStringView()});
    return lines;
}

// The end most lines of `lines` have (the first of equals); LF when none has one.
QStringView UsualEnd(const std::vector<Line>& lines)
{
    std::vector<std::pair<QStringView, int>> counts;
    for (const Line& line : lines) {
        if (line.end.isEmpty())
            continue;
        // SplitLines yields at most three different ends, so a linear search is enough.
        const auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == line.end; });
        if (found == counts.end())
            counts.emplace_back(line.end, 1);
        else
            ++found->second;
    }
    // Static because the returned view may point to it after the function has ended.
    static const char16_t lineFeed[] = {kLF};
    QStringView usual(lineFeed, 1);
    int most = 0;
    // Counts stand in the order the ends were first met, and only a strictly greater count wins,
    // so the earliest of equals stays.
    for (const auto& [end, count] : counts)
        if (count > most) {
            most = count;
            usual = end;
        }
    return usual;
}

// For each line of `b`, the line of `a` it is the same line as, or -1: a longest common
// subsequence of lines by the greedy shortest-edit search, after the lines both start and
// end with are taken as they are. Past `kMostEdits` edits the lines between are paired by
// their order, which keeps the ends of lines edited in place.
std::vector<qsizetype> MatchLines(const std::vector<Line>& a, const std::vector<Line>& b)
{
    constexpr qsizetype kMostEdits = 1000;
    std::vector<qsizetype> match(b.size(), -1);
    const qsizetype n0 = qsizetype(a.size()), m0 = qsizetype(b.size());
    qsizetype head = 0;
    while (head < n0 && head < m0 && a[size_t(head)].text == b[size_t(head)].text) {
        match[size_t(head)] = head;
        ++head;
    }
    qsizetype tail = 0;
    // The limits keep the tail from running into the head. With one line "x" in `a` and two in
    // `b`, the head takes the only original line and the second "x" stays unmatched.
    while (tail < n0 - head && tail < m0 - head && a[size_t(n0 - 1 - tail)].text == b[size_t(m0 - 1 - tail)].text) {
        match[size_t(m0 - 1 - tail)] = n0 - 1 - tail;
        ++tail;
    }
    const qsizetype n = n0 - head - tail, m = m0 - head - tail;
    // With nothing left on one side there is nothing to pair, and the remaining lines of `b` keep
    // -1.
    if (n == 0 || m == 0)
        return match;

    // Lines as numbers, so that the search compares numbers.
    struct Hash {
        size_t operator()(QStringView text) const { return qHash(text); }
    };
    std::unordered_map<QStringView, int, Hash> ids;
    // The size is read before the insertion, so a new text gets the next free number and a known
    // one keeps its own.
    const auto idOf = [&](QStringView text) { return ids.try_emplace(text, int(ids.size())).first->second; };
    std::vector<int> x(static_cast<size_t>(n)), y(static_cast<size_t>(m));
    for (qsizetype i = 0; i < n; ++i)
        x[size_t(i)] = idOf(a[size_t(head + i)].text);
    for (qsizetype j = 0; j < m; ++j)
        y[size_t(j)] = idOf(b[size_t(head + j)].text);

    // Dropping all n lines and inserting all m always works, so more than n + m edits are never
    // needed. The search can therefore fail only when the cap of 1000 is the smaller number.
    const qsizetype most = std::min(n + m, kMostEdits);
    const qsizetype offset = most + 1;
    // Holds, for each diagonal k = i - j, the furthest i reached so far. The offset makes negative
    // k usable as an index, with one spare place on either side for reading k - 1 and k + 1.
    std::vector<qsizetype> v(size_t(2 * offset + 1), 0);
    std::vector<std::vector<qsizetype>> trace;
    qsizetype found = -1;
    for (qsizetype d = 0; d <= most && found < 0; ++d) {
        // The state before step d is saved for the walk back. This costs the most memory here, and
        // the cap limits it to 1001 copies of 2003 entries.
        trace.push_back(v);
        for (qsizetype k = -d; k <= d; k += 2) {
            // Coming from k + 1 keeps i and so inserts a line of `b`; coming from k - 1 advances i
            // and so drops a line of `a`. The neighbour that got further is taken, and a tie goes
            // to dropping.
            qsizetype i = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                              ? v[size_t(offset + k + 1)]
                              : v[size_t(offset + k - 1)] + 1;
            qsizetype j = i - k;
            while (i < n && j < m && x[size_t(i)] == y[size_t(j)]) {
                ++i;
                ++j;
            }
            v[size_t(offset + k)] = i;
            if (i >= n && j >= m) {
                found = d;
                break;
            }
        }
    }
    if (found < 0) {
        for (qsizetype j = 0; j < std::min(n, m); ++j)
            match[size_t(head + j)] = head + j;
        return match;
    }
    // Back from the end: each step's diagonal run is a run of the same lines.
    qsizetype i = n, j = m;
    // Repeats the forward choice from the saved copy. The answer is the same because step d writes
    // only diagonals of its own parity and reads those of the other.
    for (qsizetype d = found; d >= 0; --d) {
        const std::vector<qsizetype>& before = trace[size_t(d)];
        const qsizetype k = i - j;
        qsizetype previousK = k;
        if (d > 0)
            previousK = (k == -d || (k != d && before[size_t(offset + k - 1)] < before[size_t(offset + k + 1)])) ? k + 1
                                                                                                            : k - 1;
        // The point just after this step's edit, where its run of equal lines began. The lines
        // from here to (i, j) are the matches of this step.
        const qsizetype startI = d > 0 ? before[size_t(offset + previousK)] + (previousK == k - 1 ? 1 : 0) : 0;
        const qsizetype startJ = startI - k;
        while (i > startI && j > startJ) {
            --i;
            --j;
            match[size_t(head + j)] = head + i;
        }
        if (d > 0) {
            i = before[size_t(offset + previousK)];
            j = i - previousK;
        }
    }
    return match;
}

}  // namespace

QString PrevailingLineEnd(QStringView text)
{
    // PrevailingLineEndKind's result is the index, so the order CR, LF, CR LF must stay in step
    // with it.
    static const QString ends[] = {QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\r\n")};
    const int kind = PrevailingLineEndKind(text.utf16(), std::size_t(text.size()));
    return kind < 0 ? QString() : ends[kind];
}

// With "A\r\nB\nC\r\n" as read and "A\rX\rC\r" edited, A and C match and keep CR LF, while X
// stands in B's place and takes its LF. A further new line after X would find no replaced line
// left and take the usual end, CR LF.
QString RestoreLineEndings(const QString& asRead, const QString& edited)
{
    const std::vector<Line> original = SplitLines(asRead);
    const std::vector<Line> lines = SplitLines(edited);
    const std::vector<qsizetype> match = MatchLines(original, lines);
    const QStringView usual = UsualEnd(original);

    // For each line of the edit, the original line the next matched one stands for: the
    // original lines before it and after the last match are those an edit replaced.
    std::vector<qsizetype> nextMatched(lines.size() + 1, qsizetype(original.size()));
    // Filled from the back, so that each unmatched line takes over the value of the line after it.
    // The extra last entry stands for the end of the original.
    for (size_t j = lines.size(); j-- > 0;)
        nextMatched[j] = match[j] >= 0 ? match[j] : nextMatched[j + 1];

    QString result;
    result.reserve(edited.size() + edited.size() / 16);
    qsizetype replaced = 0;  // the next original line whose end a line put in its place takes
    for (size_t j = 0; j < lines.size(); ++j) {
        const Line& line = lines[j];
        result += line.text;
        if (line.end.isEmpty())
            continue;
        QStringView end;
        if (match[j] >= 0) {
            end = original[size_t(match[j])].end;
            // Original lines before the match are passed over, so a later new line cannot take an
            // end from in front of it.
            replaced = match[j] + 1;
        } else if (replaced < nextMatched[j + 1]) {
            end = original[size_t(replaced++)].end;
        }
        // The end is empty for a line with nothing to take over, and also when the matched
        // original was a last line without a line end.
        result += end.isEmpty() ? usual : end;
    }
    return result;
}

LineEndings DetectLineEndings(const QString& text, qsizetype* firstMismatch)
{
    return Detect(text, firstMismatch);
}

LineEndings DetectLineEndings(const std::string& text, size_t* firstMismatch)
{
    return Detect(text, firstMismatch);
}

void NormalizeLineEndings(Handle text, LineEndings* style)
{
    if (!text)
        return;
    LineEndings ignored = kLineEndingsCR;
    if (!style)
        style = &ignored;
    const long size = GetHandleSize(text);
    char* bytes = *text;
    long out = 0;
    for (long i = 0; i < size; ++i) {
        if (bytes[i] == '\r') {
            if (i + 1 < size && bytes[i + 1] == '\n') {
                ++i;
                *style = kLineEndingsCRLF;
            } else {
                *style = kLineEndingsCR;
            }
            // Writing in place works because `out` never passes `i`: a line end of one or two
            // bytes becomes one.
            bytes[out++] = '\r';
        } else if (bytes[i] == '\n') {
            *style = kLineEndingsLF;
            bytes[out++] = '\r';
        } else {
            bytes[out++] = bytes[i];
        }
    }
    if (out != size)
        SetHandleSize(text, out);
}

void ConvertLineEndings(Handle* text, LineEndings style)
{
    // The style is checked before the handle, so a wrong style throws paramErr even when the
    // handle is null.
    if (style != kLineEndingsCR && style != kLineEndingsLF && style != kLineEndingsCRLF)
        throw long(paramErr);
    if (!text || !*text)
        throw long(nilHandleErr);
    if (style == kLineEndingsCR)
        return;
    const long size = GetHandleSize(*text);
    if (style == kLineEndingsLF) {
        // CR and LF are both one byte, so the text keeps its size and is changed in place.
        for (long i = 0; i < size; ++i) {
            if ((**text)[i] == '\r')
                (**text)[i] = '\n';
        }
        return;
    }
    // CR LF needs more room than the text has, so the result is built in a copy and the handle is
    // resized to fit it.
    std::string converted(**text, size_t(size));
    ConvertLineEndings(converted, kLineEndingsCRLF);
    SetHandleSize(*text, long(converted.size()));
    // Nothing is written until the new size is confirmed. If the size is wrong but no error is
    // reported, memFullErr is thrown.
    if (MemError() != noErr || GetHandleSize(*text) != long(converted.size())) {
        const OSErr error = MemError();
        throw long(error != noErr ? long(error) : long(memFullErr));
    }
    // The handle is dereferenced again because resizing may have moved its block.
    std::memcpy(**text, converted.data(), converted.size());
}

void ConvertLineEndings(std::string& text, LineEndings style)
{
    Convert(text, style, false);
}

void ConvertLineEndings(std::u16string& text, LineEndings style)
{
    Convert(text, style, true);
}

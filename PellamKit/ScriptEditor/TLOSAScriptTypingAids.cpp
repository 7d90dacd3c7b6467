#include "ScriptEditor/TLOSAScriptTypingAids.h"

#include <unicode/uregex.h>

#include <algorithm>
#include <mutex>

namespace ScriptTypingAids {

bool IsParagraphBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0x2029);
}

// --- Paste As String Literal -----------------------------------------------------------------

QString StringLiteralText(const QString& text, bool insideString)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    if (insideString)
        return escaped;
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// --- Word range ------------------------------------------------------------------------------

namespace {

bool IsWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '.';
}

bool IsBracket(QChar c)
{
    switch (c.unicode()) {
    case '(': case '{': case '[': case ')': case '}': case ']':
        return true;
    default:
        return false;
    }
}

}  // namespace

TextRange WordRange(const QString& text, TextRange range, const StyledRunAt& runAt)
{
    const qsizetype n = text.size();
    const qsizetype loc = range.location;
    if (loc < 0 || loc >= n)
        return range;
    if (runAt) {
        if (const std::optional<StyledRun> run = runAt(loc); run && run->style >= 0 && run->style < 8) {
            switch (run->style) {
            case 2: case 3: case 7:
                return run->range;
            case 6: {
                // An identifier written between vertical bars takes its bars along.
                TextRange widened = run->range;
                if (widened.location > 0 && text.at(widened.location - 1) == QLatin1Char('|')) {
                    --widened.location;
                    ++widened.length;
                }
                if (widened.end() < n && text.at(widened.end()) == QLatin1Char('|'))
                    ++widened.length;
                return widened;
            }
            case 4: case 5:
                return range;
            default:
                break;
            }
        }
    }
    qsizetype start = loc;
    while (start > 0 && IsWordCharacter(text.at(start)))
        --start;
    qsizetype end = std::min(loc + std::max<qsizetype>(range.length, 0), n);
    while (end < n && IsWordCharacter(text.at(end)))
        ++end;
    if (start == end && start < n && IsBracket(text.at(start)))
        return {start, 1};
    return {start, end - start};
}

// --- Line comments ---------------------------------------------------------------------------

QString UncommentParagraphs(const QString& paragraphs, const QStringList& prefixes)
{
    const qsizetype n = paragraphs.size();
    QString result;
    result.reserve(n);
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && !IsParagraphBreak(paragraphs.at(end)))
            ++end;
        if (end < n) {
            if (paragraphs.at(end) == QLatin1Char('\r') && end + 1 < n && paragraphs.at(end + 1) == QLatin1Char('\n'))
                ++end;
            ++end;  // the paragraph's line end
        }
        qsizetype first = start;
        while (first < end && (paragraphs.at(first) == QLatin1Char(' ') || paragraphs.at(first) == QLatin1Char('\t')))
            ++first;
        qsizetype keepFrom = start;
        for (const QString& prefix : prefixes) {
            if (prefix.isEmpty())
                continue;
            qsizetype at = first;
            qsizetype consumed = 0;
            bool rejected = false;
            for (QChar p : prefix) {
                if (at < end && paragraphs.at(at) == p) {
                    ++at;
                    ++consumed;
                } else if (p == QLatin1Char(' ') || p == QLatin1Char('\t')) {
                    continue;  // the prefix's blanks are optional
                } else {
                    rejected = true;
                    break;
                }
            }
            if (!rejected && consumed > 0) {
                keepFrom = at;
                break;
            }
        }
        result += QStringView(paragraphs).mid(keepFrom, end - keepFrom);
        start = end;
    }
    return result;
}

// --- What Return adds after a statement --------------------------------------------------------

namespace {

// One pattern, compiled at its first use and kept for the life of the process. The editor
// runs on the main thread, so one matcher per pattern serves every search.
class BlockPattern {
public:
    explicit BlockPattern(QString pattern) : m_pattern(std::move(pattern)) {}

    bool matches(const QString& text)
    {
        std::call_once(m_once, [this] {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError{};
            m_regex = uregex_open(reinterpret_cast<const UChar*>(m_pattern.utf16()), int32_t(m_pattern.size()), 0,
                                  &parseError, &status);
            if (U_FAILURE(status))
                m_regex = nullptr;
        });
        if (!m_regex || text.isEmpty())
            return false;
        UErrorCode status = U_ZERO_ERROR;
        uregex_setText(m_regex, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
        const bool found = U_SUCCESS(status) && uregex_find(m_regex, 0, &status) && U_SUCCESS(status);
        bool nonEmpty = false;
        if (found) {
            const int32_t start = uregex_start(m_regex, 0, &status);
            const int32_t end = uregex_end(m_regex, 0, &status);
            nonEmpty = U_SUCCESS(status) && end > start;
        }
        // The matcher must not keep pointing into a string that goes away.
        UErrorCode reset = U_ZERO_ERROR;
        static const UChar kEmpty[1] = {0};
        uregex_setText(m_regex, kEmpty, 0, &reset);
        return nonEmpty;
    }

private:
    QString m_pattern;
    std::once_flag m_once;
    URegularExpression* m_regex = nullptr;
};

QString WithCharacter(QString pattern, QChar c)
{
    return pattern.replace(QStringLiteral("%C"), QString(c));
}

BlockPattern& BlockOpenerPattern()
{
    static BlockPattern pattern(WithCharacter(
        QStringLiteral("^\\s*(repeat|considering|ignoring|tell(?!.*?\\s*to\\s+[a-zA-Z]+)|if(?!.*?\\s*then\\s+[a-zA-Z]+)"
                       "|using|script|with|on\\s+(?!error)\\w|on\\s+%C|to|try)"),
        QChar(0x00AB)));
    return pattern;
}

BlockPattern& ContinuedOneLinerPattern()
{
    static BlockPattern pattern(
        WithCharacter(QStringLiteral("^\\s*(tell .*? to|if\\s+.*?\\s+then)\\s*%C\\s*$"), QChar(0x00AC)));
    return pattern;
}

BlockPattern& TellToPattern()
{
    static BlockPattern pattern(QStringLiteral("^\\s*(tell .*? to)\\s*$"));
    return pattern;
}

}  // namespace

bool OpensBlock(const QString& statement)
{
    return BlockOpenerPattern().matches(statement);
}

bool IsContinuedOneLiner(const QString& statement)
{
    return ContinuedOneLinerPattern().matches(statement);
}

bool EndsWithTellTo(const QString& statement)
{
    return TellToPattern().matches(statement);
}

// --- Balancing ---------------------------------------------------------------------------------

namespace {

bool IsBalanceBracket(QChar c)
{
    switch (c.unicode()) {
    case '(': case '{': case '[': case 0x00AB: case ')': case '}': case ']': case 0x00BB:
        return true;
    default:
        return false;
    }
}

bool IsCloser(QChar c)
{
    switch (c.unicode()) {
    case ')': case '}': case ']': case 0x00BB:
        return true;
    default:
        return false;
    }
}

TextRange FromEnds(qsizetype start, qsizetype end)
{
    return {start, end - start};
}

}  // namespace

long BalanceRange(const QString& text, TextRange range, bool includeEnclosing, const BalanceLanguage& language,
                  TextRange* result, bool* block)
{
    const qsizetype n = text.size();
    if (n == 0)
        return 3;
    range.location = std::clamp<qsizetype>(range.location, 0, n);
    range.length = std::clamp<qsizetype>(range.length, 0, n - range.location);
    qsizetype start = range.location;
    qsizetype end = range.end();
    qsizetype from = start;

    if (language.sourceState && language.extendedStateRange) {
        const long state = language.sourceState(start, nullptr);
        if (state == 1 || state == 2) {
            const TextRange token = language.extendedStateRange(start);
            if ((start > token.location && token.end() >= end) || (start >= token.location && token.end() > end)) {
                if (result)
                    *result = token;
                if (block)
                    *block = state == 2;
                return 0;
            }
            if (token == range && start >= 1)
                from = start - 1;
        }
    }

    // A caret just after a closer balances that closer, also at the very end of the text.
    if (range.length == 0 && start >= 1 && start <= n) {
        const bool onBracket = start < n && IsBalanceBracket(text.at(start));
        if (!onBracket && IsCloser(text.at(start - 1)))
            from = start - 1;
        start = end = from;
    }

    if (!language.isValid())
        return 3;

    long opener = 0, closerEnd = 0;
    bool isBlock = false;
    if (const long status = language.balance(text, long(from), long(from), opener, closerEnd, isBlock))
        return status;

    qsizetype candidateStart = opener, candidateEnd = closerEnd;
    if (!includeEnclosing && !isBlock) {
        ++candidateStart;
        --candidateEnd;
    }
    if (candidateStart > start && candidateEnd < end) {
        candidateStart = start;
        candidateEnd = end;
        opener = long(start);
        closerEnd = long(end);
    }

    TextRange answer;
    bool answerBlock = isBlock;
    if (candidateStart == start && candidateEnd == end && opener > 0) {
        long outerStart = 0, outerEnd = 0;
        bool outerBlock = false;
        if (const long status = language.balance(text, opener - 1, closerEnd, outerStart, outerEnd, outerBlock))
            return status;
        if (outerStart > end || outerEnd < start)
            return 3;
        if (!includeEnclosing && !outerBlock) {
            ++outerStart;
            --outerEnd;
        }
        answer = FromEnds(outerStart, outerEnd);
        answerBlock = outerBlock;
    } else {
        answer = FromEnds(std::min(candidateStart, start), std::max(candidateEnd, end));
    }
    if (answer.location < 0 || answer.end() > n || answer.length < 0)
        return 3;
    if (result)
        *result = answer;
    if (block)
        *block = answerBlock;
    return answer == range ? 3 : 0;
}

}  // namespace ScriptTypingAids

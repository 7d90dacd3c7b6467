#include "QVXTextEditor/QVXRegexScan.h"

namespace {

const UChar* Chars(const QString& s)
{
    return reinterpret_cast<const UChar*>(s.utf16());
}

// Characters that stand for themselves outside a set, wherever they are in a pattern.
bool IsPlainLiteral(QChar c)
{
    if (c.unicode() > 0x7F)
        return false;
    const char a = char(c.unicode());
    return (a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z') || (a >= '0' && a <= '9')
        || QByteArrayView("_ -:,;'\"=<>/@%&!~").contains(a);
}

// Punctuation a backslash makes literal (a backslash before a letter or digit is a class, an
// assertion or a reference instead).
bool IsEscapedLiteral(QChar c)
{
    return c.unicode() <= 0x7F && c.unicode() > 0x20 && !c.isLetterOrNumber();
}

}  // namespace

QString RegexLiteralStart(const QString& pattern, uint32_t flags)
{
    if (flags & (UREGEX_CASE_INSENSITIVE | UREGEX_COMMENTS | UREGEX_LITERAL))
        return {};
    // An alternative anywhere (even inside a group or a set, where it would not matter) and the
    // start is not read: a match of `work|task` need not begin with "work".
    if (pattern.contains(QLatin1Char('|')))
        return {};
    // `\G` asserts the end of the previous match, which a search started afresh moves.
    if (pattern.contains(QLatin1String("\\G")))
        return {};
    qsizetype i = 0;
    // Zero-width assertions before the first character.
    while (i < pattern.size()) {
        if (pattern.at(i) == QLatin1Char('^'))
            ++i;
        else if (pattern.mid(i, 2) == QLatin1String("\\b"))
            i += 2;
        else
            break;
    }
    QString literal;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        if (IsPlainLiteral(c)) {
            literal += c;
            ++i;
        } else if (c == QLatin1Char('\\') && i + 1 < pattern.size() && IsEscapedLiteral(pattern.at(i + 1))) {
            literal += pattern.at(i + 1);
            i += 2;
        } else {
            break;
        }
    }
    // A quantifier after the run applies to its last character, which a match may then lack
    // or repeat.
    if (i < pattern.size() && !literal.isEmpty()) {
        const QChar next = pattern.at(i);
        if (next == QLatin1Char('?') || next == QLatin1Char('*') || next == QLatin1Char('+') || next == QLatin1Char('{'))
            literal.chop(1);
    }
    return literal;
}

QVXRegexScan::QVXRegexScan(URegularExpression* regex, const QString& text, QString literalStart, UErrorCode* status)
    : mRegex(regex), mText(text), mLiteralStart(std::move(literalStart))
{
    uregex_setText(mRegex, Chars(mText), int32_t(mText.size()), status);
}

bool QVXRegexScan::find(int32_t from, UErrorCode* status)
{
    if (mLiteralStart.isEmpty())
        return uregex_find(mRegex, from, status);
    // No match starts before the next place the literal start occurs: ICU's search from
    // there finds what its search from `from` would (it sees the text before it for
    // look-behind and word boundaries all the same).
    const qsizetype candidate = nextLiteralStart(from);
    if (candidate < 0)
        return false;
    return uregex_find(mRegex, int32_t(candidate), status);
}

qsizetype QVXRegexScan::nextLiteralStart(qsizetype from) const
{
    // Its first character is looked for with the library's vectorised character search; the
    // rest is compared where it is found.
    const QStringView text(mText);
    const QStringView rest = QStringView(mLiteralStart).mid(1);
    const qsizetype last = text.size() - mLiteralStart.size();
    for (qsizetype at = from; at <= last; ++at) {
        at = text.indexOf(mLiteralStart.front(), at);
        if (at < 0 || at > last)
            return -1;
        if (text.mid(at + 1, rest.size()) == rest)
            return at;
    }
    return -1;
}

bool QVXRegexScan::findNext(UErrorCode* status)
{
    if (mLiteralStart.isEmpty())
        return uregex_findNext(mRegex, status);
    // A match here is never empty (it holds the literal start): the next begins at its end.
    const int32_t end = uregex_end(mRegex, 0, status);
    if (U_FAILURE(*status))
        return false;
    return find(end, status);
}

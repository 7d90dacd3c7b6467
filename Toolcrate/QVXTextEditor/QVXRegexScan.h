#pragma once

// Forward searches of a regular expression over a text, each match the one ICU's own search
// finds. Most patterns people type start with plain characters (`\bwork(\d+)`, `on run`): every
// match begins with that text, so the scan looks for it with a fast plain search and lets ICU
// try only where it occurs, instead of ICU trying the pattern at every position of the text.

#include <QString>

#include <unicode/uregex.h>

#include <cstdint>

// The plain text every match of `pattern` begins with, or an empty string when none is known
// for sure. Read conservatively: only a pattern that starts with literal characters (after
// `\b` or `^`), has no alternative anywhere and is matched with case, without comments, has one.
QString RegexLiteralStart(const QString& pattern, uint32_t flags);

class QVXRegexScan {
public:
    // `regex` searches `text` (set here); `literalStart` is `RegexLiteralStart` of its
    // pattern, or empty to let ICU search alone. Neither is owned.
    QVXRegexScan(URegularExpression* regex, const QString& text, QString literalStart, UErrorCode* status);

    // The first match starting at `from` or later.
    bool find(int32_t from, UErrorCode* status);
    // The match after the current one, as ICU's next search finds it.
    bool findNext(UErrorCode* status);

private:
    qsizetype nextLiteralStart(qsizetype from) const;

    URegularExpression* mRegex;
    const QString& mText;
    QString mLiteralStart;
};

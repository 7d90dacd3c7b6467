#pragma once
// What a menu item's title must not look like.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace testsupport {

// A title that shows a string table's key instead of its text: one word of two or more
// capitalised parts ("SelectParagraph", "GotoNextHandler").
inline bool LooksLikeAKey(const QString& title)
{
    static const QRegularExpression key(QStringLiteral("^[A-Z][a-z]+([A-Z][a-z]*)+:?$"));
    // Names written as one word: the language and its kits, the sample application.
    auto isName = [](const QString& word) {
        return word.startsWith(QLatin1String("AppleScript")) || word == QLatin1String("TextPad");
    };
    const QStringList words = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return std::any_of(words.begin(), words.end(),
                       [&](const QString& word) { return !isName(word) && key.match(word).hasMatch(); });
}

}  // namespace testsupport

#pragma once
// The text rules behind the script text view's typing aids, kept apart from the widget so each
// rule reads as a function of the text: string-literal pasting, the word around a range,
// removing line comments, the block patterns that decide what Return adds, and balancing a
// range through the script's language.
//
// Offsets and ranges are UTF-16 code units, as everywhere in the program.

#include "AppKit/TextRange.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ScriptTypingAids {

using AppKit::TextRange;

// The characters that end a paragraph: CR, LF and U+2029 (CR LF is one break).
bool IsParagraphBreak(QChar c);

// --- Paste As String Literal -----------------------------------------------------------------

// The text escaped for a string literal (each backslash doubled, then each double quote
// escaped); wrapped in double quotes unless it goes inside a string already.
QString StringLiteralText(const QString& text, bool insideString);

// --- Word range ------------------------------------------------------------------------------

// The styled run at an offset: the source-style index (0-7) of the run and its range.
struct StyledRun {
    int style = -1;
    TextRange range;
};
// Answers the run at an offset, or nothing for text without a source style.
using StyledRunAt = std::function<std::optional<StyledRun>(qsizetype offset)>;

// The word or styled token around `range` (used for the expression tooltip's area).
TextRange WordRange(const QString& text, TextRange range, const StyledRunAt& runAt);

// --- Line comments ---------------------------------------------------------------------------

// `paragraphs` is whole paragraphs with their line ends; answers them with the first matching
// comment prefix of each removed, together with the blanks before it. The blanks of a prefix
// are optional in the text ("--" matches the prefix "-- ").
QString UncommentParagraphs(const QString& paragraphs, const QStringList& prefixes);

// --- What Return adds after a statement --------------------------------------------------------

// The statement opens a block that "end" closes (repeat, tell without "to", if without "then",
// handlers other than "on error", try, ...).
bool OpensBlock(const QString& statement);
// A one-line tell or if that goes on with the continuation character on the next line.
bool IsContinuedOneLiner(const QString& statement);
// A one-line tell whose command follows on the next line ("tell x to").
bool EndsWithTellTo(const QString& statement);

// --- Balancing ---------------------------------------------------------------------------------

// What balancing needs of the script's language; without a language the members stay empty.
struct BalanceLanguage {
    // The lexical state at an offset (0 code, 1 string, 2 comment) and its token's range.
    std::function<long(qsizetype offset, TextRange* token)> sourceState;
    // The token range at an offset, widened over neighbouring tokens of that state.
    std::function<TextRange(qsizetype offset)> extendedStateRange;
    // The language's Balance: the construct around (start, end) of the text.
    std::function<long(const QString& text, long start, long end, long& outStart, long& outEnd, bool& outBlock)> balance;

    bool isValid() const { return bool(balance); }
};

// Balances `range` of `text`: 0 with the enclosing construct in `result` and whether it is a
// keyword block (or a comment) in `block`; 3 when there is nothing to balance or nothing
// changed; otherwise the language's failure (1 unclosed, 2 a closer of another kind).
long BalanceRange(const QString& text, TextRange range, bool includeEnclosing, const BalanceLanguage& language,
                  TextRange* result, bool* block);

}  // namespace ScriptTypingAids

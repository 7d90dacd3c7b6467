#pragma once
// Clipping expansion: a clipping is text to insert at the selection of a code text view, with
// placeholders between "[[" and "]]" that expand into the selection ("selection"), the
// selected whole lines ("selected-lines"), a text to type over ("select"), the date ("date"
// with an optional strftime format), the user's names ("user", "account") and environment
// variables (any other name). The indentation of the insertion point is carried to every
// further line.
//
// Text that comes from outside (names of applications and files, object references) is put
// into a clipping as literal text: it is inserted as written and never read as placeholders,
// so it cannot pull environment variables or anything else into the script.

#include "AppKit/TextRange.h"

#include <QByteArray>
#include <QString>

#include <ctime>
#include <functional>
#include <optional>

class QVXClipping {
public:
    QVXClipping() = default;
    // A clipping whose whole text may hold placeholders (the user's clippings and
    // substitutions).
    QVXClipping(const QString& text) { appendTemplate(text); }   // NOLINT: implicit by design

    // Text whose placeholders expand.
    QVXClipping& appendTemplate(const QString& text);
    // Text inserted exactly as written.
    QVXClipping& appendLiteral(const QString& text);

    const QString& text() const { return m_text; }
    bool isLiteral(qsizetype index) const { return m_literal.at(index) != 0; }
    // Whether the clipping replaces whole lines (a "[[selected-lines" in its template text).
    bool wantsWholeLines() const;

private:
    QString m_text;
    QByteArray m_literal;   // one byte per UTF-16 unit: 1 for literal text
};

// What the expansion reads from the view, the preferences and the process.
struct QVXClippingContext {
    QString selection;   // the selected text (whole lines when the clipping wants them)
    QString indent;      // the blanks to carry to further lines
    QString newline = QStringLiteral("\n");
    bool expandTabs = false;
    int tabSpaces = 4;
    QString userFullName;
    QString accountName;
    std::time_t now = 0;
    // The value of an environment variable, or nothing when it is not set.
    std::function<std::optional<QString>(const QString&)> environment;
};

struct QVXClippingExpansion {
    QString text;
    AppKit::TextRange selection;   // within text
    bool setsSelection = false;
};

QVXClippingExpansion QVXExpandClipping(const QVXClipping& clipping, const QVXClippingContext& context);

// The local date and time by strftime (format "%x %X" when empty); empty when the result
// does not fit in 150 bytes.
QString QVXFormatClippingDate(const QString& format, std::time_t time);

// The context of the running process: the user's names, the clock and the environment.
QVXClippingContext QVXProcessClippingContext();

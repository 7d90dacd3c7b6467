// Clipping insertion into QVXTextView.

#include "QVXTextEditor/QVXTextView.h"

#include "QVXTextEditor/QVXClippingEngine.h"

#include "AppKit/Application.h"
#include "AppKit/Sheets.h"
#include "Foundation/UserDefaults.h"

using AppKit::TextRange;

namespace {

bool IsLineBreak(QChar c)
{
    return c == QChar(10) || c == QChar(13) || c == QChar(0x2029);
}

// The start of the line that holds `index`.
qsizetype LineStart(const QString& text, qsizetype index)
{
    while (index > 0 && !IsLineBreak(text.at(index - 1)))
        --index;
    return index;
}

// The end of the line that holds the range's end, after its line break.
qsizetype LineEndAfterBreak(const QString& text, TextRange range)
{
    qsizetype index = range.end();
    // A range that ends just after a line break ends on the line before.
    if (range.length > 0 && IsLineBreak(text.at(index - 1)))
        return index;
    while (index < text.size() && !IsLineBreak(text.at(index)))
        ++index;
    if (index < text.size()) {
        if (text.at(index) == QChar(13) && index + 1 < text.size() && text.at(index + 1) == QChar(10))
            ++index;
        ++index;
    }
    return index;
}

QString BlanksFrom(const QString& text, qsizetype start, qsizetype limit)
{
    QString blanks;
    for (qsizetype i = start; i < limit && i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            break;
        blanks += c;
    }
    return blanks;
}

}  // namespace

QString QVXTextView::indentString() const
{
    // Only the bytes of the selection's line before it are read: every Return asks, and the
    // whole text of a long script is a megabyte. Line breaks and blanks are ASCII in UTF-8,
    // but for U+2029 (E2 80 A9), whose bytes are all part of other characters too.
    auto* self = const_cast<QVXTextView*>(this);
    const long caret = positionFromOffset(selectedRange().location);
    auto byteAt = [&](long position) { return int(self->SendScintilla(SCI_GETCHARAT, position)) & 0xFF; };
    long start = caret;
    while (start > 0) {
        const int c = byteAt(start - 1);
        if (c == 10 || c == 13 || (c == 0xA9 && start >= 3 && byteAt(start - 2) == 0x80 && byteAt(start - 3) == 0xE2))
            break;
        --start;
    }
    QString blanks;
    for (long i = start; i < caret; ++i) {
        const int c = byteAt(i);
        if (c != ' ' && c != '\t')
            break;
        blanks += QChar(c);
    }
    return blanks;
}

QString QVXTextView::indentStringForSelectedLine() const
{
    const QString text = string();
    const TextRange selection = selectedRange();
    return BlanksFrom(text, LineStart(text, selection.location), LineEndAfterBreak(text, selection));
}

bool QVXTextView::insertClipping(const QString& clipping)
{
    return insertClipping(QVXClipping(clipping));
}

bool QVXTextView::insertClipping(const QVXClipping& clipping)
{
    return insertClipping(clipping, ClippingSelection::Selected);
}

bool QVXTextView::insertClippingForAbbreviation(const QString& clipping)
{
    return insertClipping(QVXClipping(clipping), ClippingSelection::Abbreviation);
}

bool QVXTextView::insertClipping(const QVXClipping& clipping, ClippingSelection selected)
{
    const bool abbreviation = selected == ClippingSelection::Abbreviation;
    if (window() && AppKit::AttachedSheet(window())) {
        if (AppKit::App())
            AppKit::App()->beep();
        return false;
    }
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    QVXClippingContext context = QVXProcessClippingContext();
    context.newline = newlineString();
    context.expandTabs = defaults.boolForKey(QStringLiteral("kPrefEditorExpandTabs"));
    context.tabSpaces = int(std::clamp<qint64>(defaults.integerForKey(QStringLiteral("PrefEditorTabSpaces")), 0, 1000));

    // A typed abbreviation is selected only to be replaced: it is no selection the clipping's
    // placeholders take in, and it stands for no whole lines.
    const bool wholeLines = clipping.wantsWholeLines() && !abbreviation;
    context.indent = wholeLines ? indentStringForSelectedLine() : indentString();
    if (wholeLines) {
        const QString text = string();
        const TextRange total = selectedTotalRange();
        const qsizetype start = LineStart(text, total.location);
        setSelectedRange({start, LineEndAfterBreak(text, total) - start});
    }
    context.selection = abbreviation ? QString() : selectedString();

    const QVXClippingExpansion expansion = QVXExpandClipping(clipping, context);
    const qsizetype location = selectedRange().location;
    insertText(expansion.text);
    if (expansion.setsSelection)
        setSelectedRange({location + expansion.selection.location, expansion.selection.length});
    setUndoActionName(QStringLiteral("Insert Clipping"));
    setFocus(Qt::OtherFocusReason);
    return expansion.setsSelection;
}

// The view's background marks: lines or bands at the tab stops and the highlight of the line
// that holds the insertion point. Scintilla paints its own background, so the marks are laid
// over the painted text with the darken composition: over the pale background they show, over
// the (darker) glyphs they change nothing, which looks as if they were drawn under the text.

#include "QVXTextEditor/QVXTextView.h"

#include "Foundation/UserDefaults.h"
#include "Views/QVXBandedFill.h"

#include <QPainter>
#include <QPaintEvent>
#include <QTimer>

#include <cmath>

using AppKit::TextRange;

namespace {

Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

// The user's highlight colour (the editor settings' colour well, which shows the registered
// pale yellow until the user picks another): the fill is that colour, the frame the same a
// little stronger.
void HighlightColors(QColor& frame, QColor& fill)
{
    const std::optional<QColor> chosen = Defaults().color(QStringLiteral("PrefEditorHighlightInsertionColor"));
    const QColor color = chosen && chosen->isValid() ? *chosen : QVXTextView::kDefaultHighlightColor;
    fill = color;
    fill.setAlphaF(0.7f);
    frame = color;
    frame.setAlphaF(0.85f);
}

}  // namespace

std::vector<QRectF> QVXTextView::tabStopMarks(const QRectF& r, qreal w, qreal m, bool bands)
{
    std::vector<QRectF> marks;
    if (w <= 0)
        return marks;
    const qreal right = r.x() + r.width();
    if (!bands) {
        // One point left of each stop m + k·w, k ≥ 1.
        qreal x = std::floor(r.x() / w + 0.5) * w;
        if (x > 0)
            x += m;
        while (x <= right) {
            if (x == 0)
                x = m;
            else
                marks.emplace_back(x - 1, r.y(), 1, r.height());
            x += w;
        }
        return marks;
    }
    // Every other tab column shaded, the first with the left margin.
    const qreal period = 2 * w;
    qreal x = std::floor(r.x() / period + 0.5) * period;
    if (x > 0)
        x += m;
    while (x <= right) {
        if (x == 0) {
            marks.emplace_back(0, r.y(), m + w, r.height());
            x = m;
        } else {
            marks.emplace_back(x, r.y(), w, r.height());
        }
        x += period;
    }
    return marks;
}

QRectF QVXTextView::selectionHighlightAreaForRange(TextRange r) const
{
    if (!isEditable())
        return {};
    // The line from the editor's own line index: copying the text at every selection change
    // would cost as much as the text is long.
    const qsizetype textLength = length();
    const qsizetype k = std::clamp<qsizetype>(r.location, 0, textLength);
    const long line = long(SendScintilla(SCI_LINEFROMPOSITION, positionFromOffset(k)));
    const long lineCount = long(SendScintilla(SCI_GETLINECOUNT));
    const qsizetype start = offsetFromPosition(long(SendScintilla(SCI_POSITIONFROMLINE, line)));
    const qsizetype end = line + 1 < lineCount
        ? offsetFromPosition(long(SendScintilla(SCI_POSITIONFROMLINE, line + 1)))
        : textLength;
    if (r.length != 0) {
        const qsizetype offset = k - start;
        if (offset >= end - start || offset + r.length >= end - start)
            return {};
    }
    // The line's text without its line end, whose area would reach into the line after it.
    const qsizetype textEnd = offsetFromPosition(long(SendScintilla(SCI_GETLINEENDPOSITION, line)));
    const QRectF a = rangeArea(TextRange{start, textEnd - start}).adjusted(0, -1, 0, 1);
    return QRectF(1, a.y(), width() - 2, a.height());
}

QRectF QVXTextView::selectionHighlightArea() const
{
    if (!Defaults().boolForKey(QStringLiteral("kPrefEditorHighlightInsertionPoint")))
        return {};
    const QList<TextRange> ranges = selectedRanges();
    if (ranges.size() != 1)
        return {};
    return selectionHighlightAreaForRange(ranges.front());
}

QRectF QVXTextView::contentRectToViewport(const QRectF& rect) const
{
    const QRectF visible = visibleRect();
    return rect.translated(-(visible.left() - textContainerInset().x()), -visible.top());
}

void QVXTextView::drawViewBackground(QPainter& painter, const QRect& dirty)
{
    painter.save();
    painter.setClipRect(dirty);
    painter.setCompositionMode(QPainter::CompositionMode_Darken);
    if (mDisplay.showTabStops) {
        const QColor base = palette().color(QPalette::Base).isValid() ? palette().color(QPalette::Base) : Qt::white;
        const QColor mark = base.darker(int(100 / (1 - 0.075) + 0.5));
        const QRectF visible = visibleRect();
        // The content's x of the dirty area; the text's margin is the inset plus the padding.
        const QRectF r(dirty.x() + visible.left() - textContainerInset().x(), dirty.y(), dirty.width(), dirty.height());
        const qreal m = textContainerInset().x() + 8;
        const bool bands = Defaults().boolForKey(QStringLiteral("PrefEditorTL40StyleTabStops"));
        for (const QRectF& each : tabStopMarks(r, tabWidth(), m, bands))
            QVX::FillInBands(painter, each.translated(-(visible.left() - textContainerInset().x()), 0), mark);
    }
    const QRectF h = selectionHighlightArea();
    if (!h.isEmpty()) {
        const QRectF shown = contentRectToViewport(h);
        const bool active = hasFocus() && window() && window()->isActiveWindow();
        QColor frame;
        QColor fill;
        HighlightColors(frame, fill);
        QVX::FillFrame(painter, shown, frame);
        if (active)
            painter.fillRect(shown.adjusted(1, 1, -1, -1), fill);
    }
    painter.restore();
}

void QVXTextView::selectionDidChangeForHighlight()
{
    // Postponed to after the edit or the run of selection changes under way: many edits in one
    // command (Replace All) redraw once.
    static const char* const kPending = "QVXTextViewHighlightPending";
    if (property(kPending).toBool())
        return;
    setProperty(kPending, true);
    QTimer::singleShot(0, this, [this] {
        setProperty(kPending, false);
        // Only the old and the new highlight are drawn again.
        const QRectF b = selectionHighlightArea();
        if (b != mOldSelectionArea) {
            if (!mOldSelectionArea.isEmpty())
                viewport()->update(contentRectToViewport(mOldSelectionArea).toAlignedRect().adjusted(-1, -1, 1, 1));
            if (!b.isEmpty())
                viewport()->update(contentRectToViewport(b).toAlignedRect().adjusted(-1, -1, 1, 1));
        }
        mOldSelectionArea = b;
    });
}

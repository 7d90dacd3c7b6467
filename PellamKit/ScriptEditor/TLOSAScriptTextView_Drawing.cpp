// What the script text view draws over its text (the current statement of a paused script or
// an error, the block shading that follows the mouse over the gutter, the "Locked" badge, the
// drop caret) and the repainting when the model's current line moves.

#include "ScriptEditor/TLOSAScriptTextView.h"

#include "ScriptEditor/TLOSAScriptModel.h"

#include "Foundation/UserDefaults.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

using AppKit::TextRange;

namespace {

bool HighlightIndentation()
{
    return Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("kPrefEditorHighlightIndentation"));
}

}  // namespace

// Takes out the scroll position and puts the horizontal inset back. With an inset of 5 and the
// visible area at (0, 100), a rectangle at (10, 120) moves to (15, 20). trackDrop does the reverse
// for mouse points.
QRectF TLOSAScriptTextView::contentToViewport(const QRectF& rect) const
{
    const QRectF visible = visibleRect();
    return rect.translated(-(visible.left() - textContainerInset().x()), -visible.top());
}

// Returns content coordinates, so callers pass the result through contentToViewport before
// painting. The statement may span several lines; the area covers them all at the full width of
// the view, and is empty without a model.
QRectF TLOSAScriptTextView::statementArea(SInt32 paragraph) const
{
    if (!mScriptModel)
        return {};
    NSRange range = mScriptModel->statementRangeAtParagraph(paragraph, true);
    const QString& text = mScriptModel->sourceString();
    // The line break that ends the statement is left out: an area that ran to the start of
    // the next line would take that line in too.
    while (range.length > 0 && IsParagraphBreak(text.at(range.location + range.length - 1).unicode()))
        --range.length;
    QRectF area = rangeArea({range.location, range.length});
    area.setLeft(0);
    area.setWidth(width());
    return area;
}

// The area to repaint for a paragraph's highlight. The extra pixel above and below matches the one
// paintOverText adds; without it, remains of the frame could stay behind. A paragraph at or past
// the count gets 20 more below.
QRectF TLOSAScriptTextView::currentLineArea(SInt32 paragraph) const
{
    if (paragraph < 0 || !mScriptModel)
        return {};
    QRectF area = statementArea(paragraph).adjusted(0, -1, 0, 1);
    if (paragraph >= mScriptModel->paragraphCount())
        area.setHeight(area.height() + 20.0);
    return area;
}

// Both places need repainting: the old one to lose its highlight, the new one to gain it. A
// notification without "oldCurrPara" yields -1, which is skipped like a missing current paragraph.
void TLOSAScriptTextView::scriptModelCurrentLineDidChange(const Foundation::Notification& notification)
{
    if (!mScriptModel)
        return;
    const SInt32 now = mScriptModel->currentParagraph();
    const SInt32 old = notification.userInfo.value(QStringLiteral("oldCurrPara"), -1).toInt();
    for (SInt32 paragraph : {now, old})
        if (paragraph != -1)
            viewport()->update(contentToViewport(currentLineArea(paragraph)).toAlignedRect());
}

// A negative location means no drop caret. This repaints the whole viewport, while updateDropArea
// repaints only around the old and new offsets.
void TLOSAScriptTextView::setDropLocation(int location)
{
    if (location == mDropLocation)
        return;
    mDropLocation = location;
    viewport()->update();
}

// --- Block shading --------------------------------------------------------------------------------------

void TLOSAScriptTextView::updateIndentationHightlights(QPointF point)
{
    // With the preference off there is still work if shading is showing: the call must go on to
    // the clear below.
    if (!HighlightIndentation() && mMouseOffset < 0)
        return;
    mMouseSaved = point;
    auto clear = [this] {
        if (mMouseOffset >= 0) {
            mMouseOffset = -1;
            mMouseBlockRange = {};
            viewport()->update();
        }
    };
    if (!HighlightIndentation() || point.x() < 0 || point.y() < 0) {
        clear();
        return;
    }
    const QString& text = sourceText();
    // Only the height of the point matters. Probing just inside the left edge finds the start of
    // the line, and skipping its indentation starts the search at the line's first real character.
    qsizetype offset = characterAtPoint(QPointF(textContainerInset().x() + 1, point.y()));
    while (offset < text.size() && (text.at(offset) == QLatin1Char(' ') || text.at(offset) == QLatin1Char('\t')))
        ++offset;
    int mouseOffset = int(offset);
    TextRange range{offset, 0};
    // Widens the range one balance step at a time until a step reports a block. A status other
    // than found leaves mouseOffset at -1, which clears the shading.
    for (;;) {
        TextRange next;
        bool block = false;
        const int status = balanceRange(range, &next, &block, true);
        if (status != kQVXBalanceFound) {
            mouseOffset = -1;
            if (status == kQVXBalanceNothing)
                range = {0, text.size()};
            break;
        }
        // A step that returns the same range makes no progress, and would repeat forever without
        // this exit.
        if (next == range)
            break;
        range = next;
        if (block)
            break;
    }
    if (mouseOffset < 0) {
        clear();
        return;
    }
    // Moving over lines of the same block changes nothing on screen, so the repaint is spared.
    if (mMouseOffset >= 0 && range == mMouseBlockRange) {
        mMouseOffset = mouseOffset;
        return;
    }
    mMouseOffset = mouseOffset;
    mMouseBlockRange = range;
    viewport()->update();
}

// The stored block range holds offsets into the text before the edit, which may now point at other
// lines.
void TLOSAScriptTextView::textDidChangeForHighlight()
{
    if (mMouseSaved != QPointF(-1, -1) && mMouseOffset >= 0) {
        // The shading goes; the next movement over the gutter finds the block again.
        mMouseOffset = -1;
        mMouseBlockRange = {};
        viewport()->update();
    }
}

// Tests by line, whatever the horizontal position, with the same probe as
// updateIndentationHightlights. The end is exclusive: for a block {10, 20}, offsets 10 to 29 are
// inside and 30 is not.
bool TLOSAScriptTextView::pointInIndentationHightlight(QPointF point) const
{
    if (mMouseOffset < 0 || point.y() < 0)
        return false;
    const QString& text = sourceText();
    qsizetype offset = characterAtPoint(QPointF(textContainerInset().x() + 1, point.y()));
    while (offset < text.size() && (text.at(offset) == QLatin1Char(' ') || text.at(offset) == QLatin1Char('\t')))
        ++offset;
    return offset >= mMouseBlockRange.location && offset < mMouseBlockRange.end();
}

// One click selects the shaded block and each further click widens the selection by one balance
// step, stopping early when no wider one is found.
void TLOSAScriptTextView::selectIndentationHightlight(int clickCount)
{
    if (mMouseOffset < 0)
        return;
    setSelectedRange(mMouseBlockRange);
    for (int i = 1; i < clickCount; ++i)
        if (!balanceSelection(true))
            break;
}

// Lists the shaded block first and then the ranges around it, innermost to outermost;
// paintOverText walks them backwards. The list ends at a range that reaches the end of the text,
// at one that no longer grows, or at 64 entries.
std::vector<TextRange> TLOSAScriptTextView::indentationHightlightRanges() const
{
    std::vector<TextRange> ranges;
    if (mMouseOffset < 0)
        return ranges;
    const qsizetype textLength = length();
    TextRange range = mMouseBlockRange;
    ranges.push_back(range);
    while (range.end() < textLength && ranges.size() < 64) {
        TextRange next;
        bool block = false;
        if (const_cast<TLOSAScriptTextView*>(this)->balanceRange(range, &next, &block, true) != kQVXBalanceFound
            || next == range)
            break;
        range = next;
        ranges.push_back(range);
    }
    return ranges;
}

// --- Painting --------------------------------------------------------------------------------------------------

void TLOSAScriptTextView::paintEvent(QPaintEvent* event)
{
    // The base class paints first, since the overlays go on top of the text, and its painting must
    // be over before another painter opens on the viewport.
    QVXTextView::paintEvent(event);
    QPainter painter(viewport());
    painter.setClipRect(event->rect());
    paintOverText(painter, event->rect());
}

void TLOSAScriptTextView::paintOverText(QPainter& painter, const QRect& dirty)
{
    if (!mScriptModel)
        return;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRectF bounds(viewport()->rect());

    // Block shading: everything outside the block under the mouse darkens, the more the
    // farther out it lies.
    if (mMouseOffset >= 0) {
        const std::vector<TextRange> ranges = indentationHightlightRanges();
        // Three ranges start at 3 * 0.04 + 0.02 = 0.14 outside the outermost, then use 0.10 and
        // 0.06 on the way in.
        qreal alpha = ranges.size() * 0.04 + 0.02;
        // The part not yet shaded. It shrinks to the inside of each range in turn, so the
        // translucent fills do not pile up on one another.
        QRectF work = bounds;
        for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
            const QRectF area = contentToViewport(rangeArea(*range)).adjusted(-1, -1, 1, 1);
            const QRectF first = contentToViewport(rangeArea({range->location, 1})).adjusted(-1, -1, 1, 1);
            QRectF inner = QRectF(work.left(), area.top(), work.width(), area.height()).intersected(work);
            // A range scrolled out of view shares nothing with the work area. A band of no height
            // at its top still gives the fills below their edges, so the visible part is shaded.
            if (inner.isEmpty())
                inner = QRectF(work.left(), area.top(), work.width(), 0);
            const QColor shade = QColor::fromRgbF(0, 0, 0, float(alpha));
            painter.fillRect(QRectF(work.left(), work.top(), work.width(), inner.top() - work.top()), shade);
            painter.fillRect(QRectF(work.left(), inner.bottom(), work.width(), work.bottom() - inner.bottom()), shade);
            // The first character marks the block's indentation. The strip to its left is shaded
            // too, and the next range inward is confined to what lies right of it.
            const qreal blockLeft = std::max(work.left(), first.left());
            painter.fillRect(QRectF(work.left(), inner.top(), blockLeft - work.left(), inner.height()), shade);
            if (alpha > 0.04)
                alpha -= 0.04;
            work = QRectF(blockLeft, inner.top(), work.right() - blockLeft, inner.height());
        }
    }

    // The "Locked" badge of a script that cannot be edited, in the lower right corner.
    if (!mScriptModel->isEditable()) {
        // Placed by the viewport's bounds, not by the content, so the badge keeps its corner while
        // the text scrolls.
        QFont font = painter.font();
        font.setPixelSize(36);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const QString locked = QStringLiteral("Locked");
        const QSizeF size(metrics.horizontalAdvance(locked), metrics.height());
        const QRectF textRect(bounds.right() - size.width() - 20.0, bounds.bottom() - size.height() - 15.0, size.width(),
                              size.height());
        QPainterPath badge;
        badge.addRoundedRect(textRect.adjusted(-5, -3, 5, 3), 10, 10);
        painter.fillPath(badge, QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.3f));
        painter.setPen(Qt::white);
        painter.drawText(textRect, Qt::AlignCenter, locked);
    }

    // The current statement of a paused script (blue) or of an error (red).
    const SInt32 current = mScriptModel->currentParagraph();
    // State 1 gives blue, 3 and 4 give red, and other states draw nothing. The state is asked for
    // only when there is a current paragraph.
    const SInt32 state = current >= 0 ? mScriptModel->paragraphState(current) : 0;
    if (mScriptModel->showCurrentParagraphHighlight() && current >= 0 && (state == 1 || state == 3 || state == 4)) {
        QRectF area = contentToViewport(statementArea(current)).adjusted(0, -1, 0, 1);
        if (area.intersects(QRectF(dirty))) {
            const qreal inset = textContainerInset().x();
            // statementArea spans the whole width in content coordinates; here the sides are set
            // afresh in the viewport. With a width of 600 and an inset of 5 the area runs from 5
            // to 595.
            area.setLeft(inset);
            area.setWidth(bounds.width() - 2 * inset);
            const QColor base = state == 1 ? QColor::fromRgbF(0, 0, 1) : QColor::fromRgbF(1, 0, 0);
            QColor frame = base;
            frame.setAlphaF(0.4f);
            QColor fill = base;
            fill.setAlphaF(0.2f);
            painter.setPen(QPen(frame, 1.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(area.adjusted(1.0, 0.5, -1.0, -0.5));
            // Set farther in than the frame, so the two translucent colours do not mix along the
            // edge.
            painter.fillRect(area.adjusted(2.0, 1.0, -2.0, -1.0), fill);
        }
    }

    // The caret where a drop would go.
    if (mDropLocation >= 0) {
        // An empty range still has a position and a line height, which is what the one-pixel caret
        // needs.
        const QRectF caret = contentToViewport(rangeArea({mDropLocation, 0}));
        painter.fillRect(QRectF(caret.left(), caret.top(), 1, caret.height()), palette().color(QPalette::Text));
    }
}

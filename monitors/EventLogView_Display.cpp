// EventLogView: drawing the log's text, scrolling, selecting, copying and finding. Only the
// lines in sight are laid out, each on its own; their layouts are kept while they stay in
// sight and made again when they come back.

#include "EventLogView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>

namespace {

// Width given to a line that does not wrap: none of the log's lines reaches it.
constexpr qreal kUnwrappedWidth = 1.0e6;
// Layouts kept beyond those drawn last.
constexpr int kMostLayouts = 512;

}  // namespace

// Used for the layouts on screen and for printDocument. The tab stop is four spaces wide in the
// view's current font, so a font change makes existing layouts wrong until forgetLayouts drops
// them.
QTextOption EventLogView::lineOption() const
{
    QTextOption option;
    option.setWrapMode(mDisplay.wrapLines ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTabStopDistance(QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')) * 4);
    QTextOption::Flags flags;
    if (mDisplay.showInvisibles || mDisplay.showSpaces || mDisplay.showTabStops)
        flags |= QTextOption::ShowTabsAndSpaces;
    // QTextOption has a single flag for tabs and spaces, so any one of the three settings turns on
    // both marks; only showInvisibles adds the line end marks.
    if (mDisplay.showInvisibles)
        flags |= QTextOption::ShowLineAndParagraphSeparators;
    option.setFlags(flags);
    return option;
}

std::shared_ptr<QTextLayout> EventLogView::layoutOf(qsizetype line) const
{
    const qint64 key = mText.firstLineNumber() + line;
    if (auto found = mLayouts.constFind(key); found != mLayouts.cend())
        return *found;
    // The whole cache goes at once. Layouts that a caller still holds survive through their shared
    // pointers, which is why layoutOf hands out shared ownership and not a plain pointer.
    if (mLayouts.size() > kMostLayouts)
        mLayouts.clear();
    QString text = mText.lineText(line);
    const QTextOption option = lineOption();
    // A line end shown as the paragraph mark a text document shows for it.
    if ((option.flags() & QTextOption::ShowLineAndParagraphSeparators) && line + 1 < mText.lineCount())
        text += QChar(0x00B6);
    auto layout = std::make_shared<QTextLayout>(text, font());
    layout->setTextOption(option);
    layout->setFormats(mText.lineFormats(line));
    layout->setCacheEnabled(true);
    // The floor of 20 keeps the wrapping width positive when the viewport is narrower than its two
    // margins.
    const qreal width = mDisplay.wrapLines ? std::max<qreal>(viewport()->width() - 2 * kMargin, 20) : kUnwrappedWidth;
    qreal height = 0;
    layout->beginLayout();
    // A text line has its height only after its width is set, so the order inside the loop
    // matters. The lines are stacked from y = 0, which lets heightOf read the total from the
    // bottom of the last one.
    for (QTextLine textLine = layout->createLine(); textLine.isValid(); textLine = layout->createLine()) {
        textLine.setLineWidth(width);
        textLine.setPosition(QPointF(0, height));
        height += textLine.height();
    }
    layout->endLayout();
    // Without wrapping the whole text sits in the first text line. The maximum only grows as lines
    // are laid out, until forgetLayouts resets it, and updateScrollBars uses it for the horizontal
    // range.
    if (!mDisplay.wrapLines)
        mWidestLine = std::max(mWidestLine, layout->lineAt(0).naturalTextWidth());
    mLayouts.insert(key, layout);
    return layout;
}

qreal EventLogView::heightOf(qsizetype line) const
{
    const std::shared_ptr<QTextLayout> layout = layoutOf(line);
    const int lines = layout->lineCount();
    return lines > 0 ? layout->lineAt(lines - 1).rect().bottom() : QFontMetricsF(font()).lineSpacing();
}

// Clearing the scroll basis matters as much as clearing the layouts: a font change can leave every
// value in it the same, and updateScrollBars would then return early with a stale range. Callers
// follow this with updateScrollBars.
void EventLogView::forgetLayouts()
{
    mLayouts.clear();
    mWidestLine = 0;
    mScrollBasis = {};
}

qsizetype EventLogView::linesFittingAbove(qsizetype lastLine) const
{
    const qreal room = viewport()->height() - 2 * kMargin;
    qreal used = 0;
    qsizetype fitting = 0;
    for (qsizetype line = lastLine; line >= 0; --line) {
        used += heightOf(line);
        if (used > room)
            break;
        ++fitting;
    }
    // A line taller than the viewport still counts as one, so that it can be scrolled to.
    return std::max<qsizetype>(1, fitting);
}

void EventLogView::updateScrollBars()
{
    // Taken before linesFittingAbove runs below. If that lays out a wider line, mWidestLine no
    // longer matches the stored basis and the next call sets the bars again.
    const ScrollBasis basis{mText.firstLineNumber(), mText.lineCount(), mText.length(), mText.longestLine(),
                            viewport()->size(), mWidestLine};
    if (basis == mScrollBasis)
        return;
    mScrollBasis = basis;
    const qsizetype lines = mText.lineCount();
    const qsizetype fitting = linesFittingAbove(lines - 1);
    QScrollBar* vertical = verticalScrollBar();
    vertical->setPageStep(int(std::max<qsizetype>(1, fitting)));
    vertical->setRange(0, int(std::max<qsizetype>(0, lines - fitting)));
    QScrollBar* horizontal = horizontalScrollBar();
    if (mDisplay.wrapLines) {
        horizontal->setRange(0, 0);
        return;
    }
    // The widest line drawn so far, or what the longest line would take in the view's font.
    const qreal estimate = mText.longestLine() * QFontMetricsF(font()).averageCharWidth();
    // The estimate covers long lines that have not been laid out yet, and the measured width takes
    // over where it is larger. For a width of 992 plus margins of 8 in a viewport 600 wide, the
    // range is 0 to 400.
    const qreal width = std::max(mWidestLine, estimate) + 2 * kMargin;
    horizontal->setPageStep(viewport()->width());
    horizontal->setRange(0, std::max(0, int(std::ceil(width)) - viewport()->width()));
}

void EventLogView::textChanged()
{
    // While redraws are held the scroll bars are set when they end (redrawHeld): no timer
    // for each entry meanwhile.
    if (!updatesEnabled())
        return;
    // A running timer is left alone: starting it again would restart its interval, and a steady
    // stream of entries could keep putting the scroll bar update off.
    if (!mGeometryTimer.isActive())
        mGeometryTimer.start();
    viewport()->update();
}

qsizetype EventLogView::topLine() const
{
    // The bar's value can lie past the end while the text has shrunk and the bars are not yet
    // updated, hence the clamp. It needs a text of at least one line, since the upper bound would
    // otherwise be below the lower one.
    return std::clamp<qsizetype>(verticalScrollBar()->value(), 0, mText.lineCount() - 1);
}

QPoint EventLogView::lineOrigin(qsizetype line) const
{
    // Found from the top line; lines above it count upwards.
    const qsizetype top = topLine();
    // Heights are not stored, so every line between the top one and the wanted one gets laid out.
    // The cost grows with the distance; ensurePositionVisible scrolls the line into view before it
    // asks for a position's rectangle.
    qreal y = kMargin;
    if (line >= top) {
        for (qsizetype at = top; at < line; ++at)
            y += heightOf(at);
    } else {
        for (qsizetype at = line; at < top; ++at)
            y -= heightOf(at);
    }
    return QPoint(int(kMargin) - horizontalScrollBar()->value(), int(y));
}

QRect EventLogView::lineRect(qsizetype line) const
{
    // Only the lines from the top one down to the viewport's bottom are in sight.
    const qsizetype top = topLine();
    if (line < top || line >= mText.lineCount())
        return {};
    // The walk stops at the viewport's bottom, so a line far below costs little more than the
    // lines in sight. Its rectangle then starts at or under the bottom edge, and the intersection
    // comes out empty.
    qreal y = kMargin;
    for (qsizetype at = top; at < line && y < viewport()->height(); ++at)
        y += heightOf(at);
    const QRect drawn(0, int(y), viewport()->width(), int(std::ceil(heightOf(line))));
    return drawn.intersected(viewport()->rect());
}

// --- Drawing ------------------------------------------------------------------------------------------------

void EventLogView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, palette().base());
    painter.setPen(palette().text().color());
    QTextCharFormat selected;
    selected.setBackground(palette().highlight());
    selected.setForeground(palette().highlightedText());
    const qsizetype from = selectionStart();
    const qsizetype to = selectionEnd();

    // The layouts drawn now are the ones kept.
    QHash<qint64, std::shared_ptr<QTextLayout>> drawn;
    const qreal x = kMargin - horizontalScrollBar()->value();
    qreal y = kMargin;
    // Goes through all the lines in sight even when only a part needs repainting, so that the
    // cache swap at the end doesn't lose visible layouts outside that part. Lines above the area
    // are measured but not drawn.
    for (qsizetype line = topLine(); line < mText.lineCount() && y < viewport()->height(); ++line) {
        const std::shared_ptr<QTextLayout> layout = layoutOf(line);
        drawn.insert(mText.firstLineNumber() + line, layout);
        const qreal height = heightOf(line);
        if (y + height >= area.top()) {
            QList<QTextLayout::FormatRange> selections;
            if (to > from) {
                const qsizetype start = mText.lineStart(line);
                const qsizetype end = start + mText.lineLength(line);
                // A selection reaching past the line's end takes in its mark, when shown.
                const qsizetype last = std::min(to, end + 1);
                // The line end takes one position in the text. For a line starting at 100 with 10
                // characters and a selection from 105 to 130, last is 111, giving a range at
                // column 5 of length 6, mark included. A selection that begins at 110 covers just
                // the mark.
                if (from <= end && to > start && last > std::max(from, start))
                    selections.append({int(std::max(from, start) - start), int(last - std::max(from, start)), selected});
            }
            layout->draw(&painter, QPointF(x, y), selections, area);
        }
        y += height;
    }
    // Layouts made since the last paint for measuring or hit testing, but not drawn now, are
    // released here.
    mLayouts.swap(drawn);
}

void EventLogView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Only wrapped layouts depend on the viewport's width. Unwrapped ones stay valid, and the new
    // size alone makes updateScrollBars act.
    if (mDisplay.wrapLines)
        forgetLayouts();
    updateScrollBars();
}

void EventLogView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        forgetLayouts();
        updateScrollBars();
    }
}

void EventLogView::scrollContentsBy(int, int)
{
    // The scroll values count lines vertically, and lines differ in height, so the viewport is
    // redrawn instead of being shifted by the deltas.
    viewport()->update();
}

// --- Positions and the selection ---------------------------------------------------------------------------

qsizetype EventLogView::positionAt(const QPoint& point) const
{
    const qsizetype lines = mText.lineCount();
    qsizetype line = topLine();
    qreal y = kMargin;
    // A drag can leave the viewport, so points above it are resolved by walking up through the
    // lines before the top one, as far as the first.
    if (point.y() < y) {
        while (line > 0 && point.y() < y) {
            --line;
            y -= heightOf(line);
        }
    } else {
        // Stops at the last line, so a point below the text still gives a position in that line.
        while (line + 1 < lines && point.y() >= y + heightOf(line)) {
            y += heightOf(line);
            ++line;
        }
    }
    const std::shared_ptr<QTextLayout> layout = layoutOf(line);
    const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
    const qsizetype length = mText.lineLength(line);
    qsizetype column = length;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine textLine = layout->lineAt(i);
        if (point.y() - y < textLine.rect().bottom() || i + 1 == layout->lineCount()) {
            column = textLine.xToCursor(x);
            break;
        }
    }
    // The layout may hold one character more than the line, the shown paragraph mark. The clamp
    // keeps a click on or after it at the line's end instead of at the start of the next line.
    return mText.lineStart(line) + std::clamp<qsizetype>(column, 0, length);
}

QRect EventLogView::positionRect(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, mText.length());
    const qsizetype line = mText.lineAt(position);
    const int column = int(position - mText.lineStart(line));
    const std::shared_ptr<QTextLayout> layout = layoutOf(line);
    const QTextLine textLine = layout->lineForTextPosition(column);
    if (!textLine.isValid())
        return {};
    // This may lay out other lines and empty the cache. textLine refers into its layout, so the
    // shared pointer held above has to outlive its use below.
    const QPoint origin = lineOrigin(line);
    const qreal x = textLine.cursorToX(column);
    return QRect(int(origin.x() + x), int(origin.y() + textLine.y()), 1, int(std::ceil(textLine.height())));
}

void EventLogView::ensurePositionVisible(qsizetype position)
{
    // Updates of the bars are deferred while text arrives, and setValue is limited to the current
    // range, so the range must be brought up to date before scrolling.
    updateScrollBars();
    const qsizetype line = mText.lineAt(position);
    QScrollBar* vertical = verticalScrollBar();
    const qsizetype top = topLine();
    if (line < top) {
        vertical->setValue(int(line));
    } else {
        // The line last in view when it is below.
        const qsizetype fitting = linesFittingAbove(line);
        if (line - fitting + 1 > top)
            vertical->setValue(int(line - fitting + 1));
    }
    if (!mDisplay.wrapLines) {
        const QRect caret = positionRect(position);
        QScrollBar* horizontal = horizontalScrollBar();
        // Puts the caret in the middle of the view: at 900 in a viewport 600 wide and unscrolled,
        // the value becomes 600 and the caret lands at 300.
        if (caret.left() < 0 || caret.right() > viewport()->width())
            horizontal->setValue(horizontal->value() + caret.left() - viewport()->width() / 2);
    }
}

void EventLogView::setSelection(qsizetype anchor, qsizetype position)
{
    // The anchor may lie after the position; selectionStart and selectionEnd sort the two, so a
    // drag can cross the point where it began.
    mAnchor = std::clamp<qsizetype>(anchor, 0, mText.length());
    mPosition = std::clamp<qsizetype>(position, 0, mText.length());
    viewport()->update();
}

QString EventLogView::selectedText() const
{
    return mText.text(selectionStart(), selectionEnd());
}

void EventLogView::selectAll()
{
    setSelection(0, mText.length());
}

void EventLogView::copy()
{
    // An empty selection leaves the clipboard as it was.
    if (selectionEnd() > selectionStart())
        QGuiApplication::clipboard()->setText(selectedText());
}

bool EventLogView::find(const QString& what, QTextDocument::FindFlags options)
{
    const bool backward = options.testFlag(QTextDocument::FindBackward);
    const Qt::CaseSensitivity cs = options.testFlag(QTextDocument::FindCaseSensitively) ? Qt::CaseSensitive
                                                                                         : Qt::CaseInsensitive;
    auto isWordCharacter = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    // Starting at the far side of the selection makes a repeated search move on from the match
    // that the previous one selected. The search does not start over from the other end.
    qsizetype from = backward ? selectionStart() : selectionEnd();
    for (;;) {
        const qsizetype at = mText.find(what, from, backward, cs);
        if (at < 0)
            return false;
        const bool whole = !options.testFlag(QTextDocument::FindWholeWords)
                           || ((at == 0 || !isWordCharacter(mText.at(at - 1)))
                               && !isWordCharacter(mText.at(at + what.size())));
        if (whole) {
            setSelection(at, at + what.size());
            ensurePositionVisible(at);
            return true;
        }
        // A match that is only part of a word is passed over by one character, not by its whole
        // length, so that an overlapping occurrence is still considered.
        from = backward ? at + what.size() - 1 : at + 1;
    }
}

// --- Mouse and keys ----------------------------------------------------------------------------------------

void EventLogView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const qsizetype at = positionAt(event->position().toPoint());
    // Shift keeps the existing anchor and moves only the other end of the selection.
    if (event->modifiers() & Qt::ShiftModifier)
        setSelection(mAnchor, at);
    else
        setSelection(at, at);
    mSelecting = true;
}

void EventLogView::mouseMoveEvent(QMouseEvent* event)
{
    if (!mSelecting)
        return;
    const QPoint point = event->position().toPoint();
    // Dragging past the top or the bottom scrolls.
    if (point.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Found after the scrolling step, so the selection extends to the line that has just come
    // under the pointer.
    setSelection(mAnchor, positionAt(point));
}

void EventLogView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!mSelecting) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    mSelecting = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Only platforms with a separate mouse selection, such as X11, get this copy. A plain click
    // selects nothing and leaves that selection alone.
    if (clipboard->supportsSelection() && selectionEnd() > selectionStart())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void EventLogView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The word under the pointer.
    const qsizetype at = positionAt(event->position().toPoint());
    const qsizetype line = mText.lineAt(at);
    const qsizetype lineStart = mText.lineStart(line);
    const QString text = mText.lineText(line);
    auto isWordCharacter = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    // Both ends grow outwards from the clicked column: in "tell application", column 7 gives 5 to
    // 16. Between two characters that belong to no word they stay equal and the selection is
    // empty. mSelecting is not set, so moving the mouse afterwards does not alter the word.
    qsizetype start = at - lineStart;
    qsizetype end = start;
    while (start > 0 && isWordCharacter(text.at(start - 1)))
        --start;
    while (end < text.size() && isWordCharacter(text.at(end)))
        ++end;
    setSelection(lineStart + start, lineStart + end);
}

void EventLogView::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::MoveToStartOfDocument) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event == QKeySequence::MoveToEndOfDocument) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    } else {
        // Arrows and page keys scroll, as in any read-only view.
        QAbstractScrollArea::keyPressEvent(event);
        // Returns before the accept below, leaving it to the base class whether the key counts as
        // handled.
        return;
    }
    event->accept();
}

// --- Printing ---------------------------------------------------------------------------------------------

std::unique_ptr<QTextDocument> EventLogView::printDocument() const
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(font());
    QTextOption option = lineOption();
    // Paper cannot be scrolled sideways, so long lines wrap in print even when the view does not
    // wrap them. The shown invisibles carry over from lineOption.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    QTextCursor cursor(document.get());
    cursor.beginEditBlock();
    for (qsizetype line = 0; line < mText.lineCount(); ++line) {
        // A new document already has one empty block, which takes the first line.
        if (line > 0)
            cursor.insertBlock();
        const QString text = mText.lineText(line);
        // Text is inserted range by range, so the printout holds only what lineFormats covers; its
        // ranges have to run through the line in order without gaps.
        for (const QTextLayout::FormatRange& range : mText.lineFormats(line))
            cursor.insertText(text.mid(range.start, range.length), range.format);
    }
    cursor.endEditBlock();
    return document;
}

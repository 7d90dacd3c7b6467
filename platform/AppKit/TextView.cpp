#include "AppKit/TextView.h"

#include <algorithm>
#include <cmath>

namespace AppKit {
namespace {

// The gap between the margins and the first character of each line.
constexpr int kTextPadding = 5;

bool IsLineBreak(QChar c)
{
    return c == QChar(0x0D) || c == QChar(0x0A) || c == QChar(0x2029);
}

}  // namespace

TextView::TextView(QWidget* parent) : QsciScintilla(parent)
{
    setUtf8(true);
    // No text view shows annotations; while they may show, every edit that adds or removes
    // lines and every change of document has each line's height worked out anew.
    setAnnotationDisplay(AnnotationHidden);
    send(SCI_SETMARGINLEFT, 0, kTextPadding);
    ensureUtf16LineIndex();
    followAccessibility();
}

TextView::~TextView() = default;

long TextView::send(unsigned int message, long wParam, long lParam) const
{
    return SendScintilla(message, static_cast<unsigned long>(wParam), lParam);
}

// The editor keeps the UTF-16 offset of every line start once asked to; a document shown in
// this view may have been made elsewhere without it, so each conversion checks.
void TextView::ensureUtf16LineIndex() const
{
    if ((send(SCI_GETLINECHARACTERINDEX) & SC_LINECHARACTERINDEX_UTF16) == 0)
        send(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF16);
}

long TextView::byteLength() const
{
    return send(SCI_GETLENGTH);
}

qsizetype TextView::length() const
{
    return offsetFromPosition(byteLength());
}

long TextView::positionFromOffset(qsizetype offset) const
{
    if (offset <= 0)
        return 0;
    if (!isUtf8())
        return long(std::min<qsizetype>(offset, byteLength()));
    ensureUtf16LineIndex();
    const long end = byteLength();
    const long lineCount = send(SCI_GETLINECOUNT);
    long line = send(SCI_LINEFROMINDEXPOSITION, long(offset), SC_LINECHARACTERINDEX_UTF16);
    line = std::clamp(line, 0L, lineCount - 1);
    qsizetype remaining = offset - send(SCI_INDEXPOSITIONFROMLINE, line, SC_LINECHARACTERINDEX_UTF16);
    // Step character by character: a four-byte character is two UTF-16 units, as the editor
    // counts them; an offset between the two stays at the character's start.
    long position = send(SCI_POSITIONFROMLINE, line);
    while (remaining > 0 && position < end) {
        const long next = send(SCI_POSITIONAFTER, position);
        if (next <= position)
            break;
        const qsizetype units = next - position > 3 ? 2 : 1;
        if (units > remaining)
            break;
        remaining -= units;
        position = next;
    }
    return position;
}

qsizetype TextView::offsetFromPosition(long position) const
{
    position = std::clamp(position, 0L, byteLength());
    if (!isUtf8())
        return position;
    ensureUtf16LineIndex();
    const long line = send(SCI_LINEFROMPOSITION, position);
    const long lineStart = send(SCI_POSITIONFROMLINE, line);
    return send(SCI_INDEXPOSITIONFROMLINE, line, SC_LINECHARACTERINDEX_UTF16)
        + send(SCI_COUNTCODEUNITS, lineStart, position);
}

TextRange TextView::selectedRange() const
{
    const qsizetype start = offsetFromPosition(send(SCI_GETSELECTIONSTART));
    const qsizetype end = offsetFromPosition(send(SCI_GETSELECTIONEND));
    return {start, end - start};
}

void TextView::setSelectedRange(TextRange range)
{
    const TextRange clipped = makeClippedRange(range.location, range.length);
    const long anchor = positionFromOffset(clipped.location);
    const long caret = positionFromOffset(clipped.end());
    // Replacing the selection as a whole (SCI_SETSELECTION) has the editor redraw the entire
    // view, which after every keystroke costs more than the keystroke; moving the ends of the
    // one plain selection redraws only the lines between the old and the new range. Several
    // selections, a rectangular one or one in line or column mode give way to one the whole
    // way. Either way the anchor and caret are set the way the editor's own selection changes
    // go, which tells the widget (selectedText, selectionChanged) at once and, unlike
    // SCI_SETSEL, does not scroll.
    if (send(SCI_GETSELECTIONS) != 1 || send(SCI_SELECTIONISRECTANGLE) != 0 || send(SCI_GETSELECTIONMODE) != SC_SEL_STREAM)
        send(SCI_SETSELECTION, caret, anchor);
    send(SCI_SETANCHOR, anchor);
    send(SCI_SETCURRENTPOS, caret);
}

TextRange TextView::selectedTotalRange() const
{
    const long count = send(SCI_GETSELECTIONS);
    if (count <= 1)
        return selectedRange();
    // The editor keeps its selections in the order they were made, not by position.
    long first = byteLength();
    long last = 0;
    for (long i = 0; i < count; ++i) {
        first = std::min(first, send(SCI_GETSELECTIONNSTART, i));
        last = std::max(last, send(SCI_GETSELECTIONNEND, i));
    }
    const qsizetype start = offsetFromPosition(first);
    return {start, offsetFromPosition(last) - start};
}

TextRange TextView::makeClippedRange(qsizetype location, qsizetype length) const
{
    const qsizetype end = this->length();
    if (location < 0) {
        length += location;
        location = 0;
    }
    if (location >= end)
        return {end, 0};
    length = std::clamp<qsizetype>(length, 0, end - location);
    return {location, length};
}

int TextView::lineHeight() const
{
    return int(send(SCI_TEXTHEIGHT, 0));
}

// How far the content is scrolled: the editor scrolls by whole display lines vertically and
// by pixels horizontally.
QPointF TextView::contentOffset() const
{
    return QPointF(qreal(send(SCI_GETXOFFSET)), qreal(send(SCI_GETFIRSTVISIBLELINE)) * lineHeight());
}

QPointF TextView::pointOfPosition(long position) const
{
    return QPointF(qreal(send(SCI_POINTXFROMPOSITION, 0, position)),
                   qreal(send(SCI_POINTYFROMPOSITION, 0, position)))
        + contentOffset();
}

QPointF TextView::textContainerInset() const
{
    long width = 0;
    const long margins = send(SCI_GETMARGINS);
    for (long i = 0; i < margins; ++i)
        width += send(SCI_GETMARGINWIDTHN, i);
    return QPointF(qreal(width), 0);
}

QRectF TextView::visibleRect() const
{
    const QPointF offset = contentOffset();
    const qreal inset = textContainerInset().x();
    const QSize size = viewport()->size();
    return QRectF(offset.x() + inset, offset.y(), std::max<qreal>(size.width() - inset, 0), size.height());
}

qsizetype TextView::characterAtPoint(QPointF point) const
{
    const QPointF local = point - contentOffset();
    const long position = send(SCI_CHARPOSITIONFROMPOINT, std::lround(local.x()), std::lround(local.y()));
    if (position < 0)
        return 0;
    const qsizetype index = offsetFromPosition(position);
    const long next = send(SCI_POSITIONAFTER, position);
    if (next <= position)
        return index;
    const QString character = text(int(position), int(next));
    if (character.isEmpty() || IsLineBreak(character.front()))
        return index;
    const QPointF left = pointOfPosition(position);
    const QPointF right = pointOfPosition(next);
    if (right.y() != left.y() || right.x() <= left.x())
        return index;
    const qreal fraction = (point.x() - left.x()) / (right.x() - left.x());
    return fraction > 0.5 ? offsetFromPosition(next) : index;
}

QRectF TextView::rangeArea(TextRange range) const
{
    const TextRange clipped = makeClippedRange(range.location, range.length);
    const int height = lineHeight();
    if (byteLength() == 0) {
        const qreal padding = qreal(send(SCI_GETMARGINLEFT));
        return QRectF(padding, 0, 1, height).translated(textContainerInset());
    }
    // The editor's own coordinates already start after the margins and the padding.
    const long startPosition = positionFromOffset(clipped.location);
    const long endPosition = positionFromOffset(clipped.end());
    const QPointF start = pointOfPosition(startPosition);
    const QPointF end = pointOfPosition(endPosition);
    if (start.y() == end.y())
        return QRectF(start.x(), start.y(), std::max<qreal>(end.x() - start.x(), 1), height);
    // Over several lines the glyphs reach back to the start of the lines.
    const qreal left = pointOfPosition(send(SCI_POSITIONFROMLINE, send(SCI_LINEFROMPOSITION, endPosition))).x();
    const qreal right = std::max(start.x(), end.x());
    return QRectF(QPointF(std::min(left, start.x()), start.y()), QPointF(right, end.y() + height));
}

bool TextView::rangeVisible(TextRange range) const
{
    return rangeArea(range).intersects(visibleRect());
}

void TextView::scrollRangeToVisible(TextRange range)
{
    scrollRectToVisible(areaToShowRange(range));
}

QRectF TextView::areaToShowRange(TextRange range) const
{
    // A range close to an edge is moved a quarter of the view further in, so it does not end
    // up hugging the edge once scrolled in.
    constexpr qreal kEdgeMargin = 20;
    QRectF area = rangeArea(range).adjusted(0, -1, 0, 1);
    const QRectF visible = visibleRect();
    const qreal quarter = visible.height() / 4;
    if (area.top() > visible.bottom() - kEdgeMargin)
        area.translate(0, quarter);
    else if (area.bottom() < visible.top() + kEdgeMargin)
        area.translate(0, -quarter);
    return area;
}

void TextView::scrollRectToVisible(const QRectF& rect)
{
    const QRectF visible = visibleRect();
    const int height = std::max(lineHeight(), 1);

    // Vertically the editor scrolls by whole lines: round so that the rectangle's edge is
    // fully inside; a rectangle taller than the view shows its top.
    const long topLine = send(SCI_GETFIRSTVISIBLELINE);
    long newTopLine = topLine;
    if (rect.top() < visible.top()) {
        newTopLine = long(std::floor(rect.top() / height));
    } else if (rect.bottom() > visible.bottom()) {
        const long toShowBottom = long(std::ceil((rect.bottom() - visible.height()) / height));
        newTopLine = std::min(toShowBottom, long(std::floor(rect.top() / height)));
    }
    newTopLine = std::max(newTopLine, 0L);
    if (newTopLine != topLine)
        send(SCI_SETFIRSTVISIBLELINE, newTopLine);

    const long xOffset = send(SCI_GETXOFFSET);
    qreal newXOffset = qreal(xOffset);
    if (rect.left() < visible.left())
        newXOffset -= visible.left() - rect.left();
    else if (rect.right() > visible.right())
        newXOffset += std::min(rect.right() - visible.right(), rect.left() - visible.left());
    const long roundedXOffset = std::max(std::lround(newXOffset), 0L);
    if (roundedXOffset != xOffset)
        send(SCI_SETXOFFSET, roundedXOffset);
}

void TextView::fastSetString(const QString& string)
{
    setSelectedRange({0, 0});
    const bool wasReadOnly = send(SCI_GETREADONLY) != 0;
    const bool updatesWereEnabled = updatesEnabled();
    setUpdatesEnabled(false);
    send(SCI_SETREADONLY, 0);
    const QByteArray bytes = isUtf8() ? string.toUtf8() : string.toLatin1();
    send(SCI_BEGINUNDOACTION);
    send(SCI_TARGETWHOLEDOCUMENT);
    SendScintilla(SCI_REPLACETARGET, uintptr_t(bytes.size()), bytes.constData());
    send(SCI_ENDUNDOACTION);
    send(SCI_SETREADONLY, wasReadOnly ? 1 : 0);
    setSelectedRange({0, 0});
    setUpdatesEnabled(updatesWereEnabled);
}

}  // namespace AppKit

#include "moc_TextView.cpp"

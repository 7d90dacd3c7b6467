#pragma once
// TextView: the kit's base text view, a code-editor widget the program's text views derive
// from. The editor underneath counts in UTF-8 byte positions; everything that crosses this
// interface is in UTF-16 code units (TextRange), as the rest of the program counts text.
//
// Geometry is in the view's content coordinates: the whole text laid out from the top-left
// corner of the widget (margins included) as if nothing were scrolled, y growing downwards.
// visibleRect() is the part of it the viewport shows now, so an area and the visible
// rectangle can be compared directly whatever the scroll position.

#include "AppKit/TextRange.h"

#include <Qsci/qsciscintilla.h>

#include <QPointF>
#include <QRectF>
#include <QString>

namespace AppKit {

class TextView : public QsciScintilla {
    Q_OBJECT

public:
    explicit TextView(QWidget* parent = nullptr);
    ~TextView() override;

    // Whether the view tells of every insertion and deletion (SCN_MODIFIED, textChanged) even
    // while no assistive technology is active; by default it does only while one is, as telling
    // costs a count of the text before each change (see TextView_Accessibility.cpp). A view
    // that reports its changes keeps whatever notices it then chooses.
    void setReportsTextChanges(bool reports);

    // The text's length in UTF-16 code units (the editor's own length() counts bytes).
    qsizetype length() const;

    // The main selection. Setting it clips the range to the text and does not scroll.
    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);
    // The one selected range, or from the start of the first selected range to the end of
    // the last when there are several.
    TextRange selectedTotalRange() const;

    // The range cut to the text: a negative location moves to 0 and shortens the length by as
    // much; a location at or past the end gives (end, 0); the length is cut at the end and
    // never negative.
    TextRange makeClippedRange(qsizetype location, qsizetype length) const;

    // The index of the character whose glyph lies at the point; the next index when the
    // point lies past the middle of that glyph, unless the character is a line break.
    qsizetype characterAtPoint(QPointF point) const;

    // Where the text starts: the width of the margins to the left, and no inset from the top.
    QPointF textContainerInset() const;
    // The part of the content the viewport shows, left of the margins excluded.
    QRectF visibleRect() const;

    // The bounding rectangle of the range's glyphs (clipped to the text). An empty range
    // gives a one-unit-wide caret rectangle at its place; in an empty view that caret stands
    // at the text's left padding plus the inset.
    QRectF rangeArea(TextRange range) const;
    bool rangeVisible(TextRange range) const;
    // Scrolls the range into view so that a range near or past an edge ends up a quarter of
    // the view's height inside it.
    void scrollRangeToVisible(TextRange range);
    // The area that scrolling the range into view brings in: the range's, moved a quarter of
    // the view's height further in when it is near or past an edge.
    QRectF areaToShowRange(TextRange range) const;
    // Scrolls as little as possible to bring the rectangle (content coordinates) into view.
    void scrollRectToVisible(const QRectF& rect);

    // Replaces the whole text in one undoable step, with the selection emptied at the start
    // and no repaint before the new text is in place. A read-only view is replaced as well.
    void fastSetString(const QString& string);

    // Offset conversions between UTF-16 units and the editor's byte positions. Offsets are
    // clipped to the text; one inside a surrogate pair stands for the pair's start.
    long positionFromOffset(qsizetype offset) const;
    qsizetype offsetFromPosition(long position) const;

private:
    void followAccessibility();
    long send(unsigned int message, long wParam = 0, long lParam = 0) const;
    void ensureUtf16LineIndex() const;
    long byteLength() const;
    int lineHeight() const;
    QPointF contentOffset() const;
    QPointF pointOfPosition(long position) const;  // content coordinates, top of the line
};

}  // namespace AppKit

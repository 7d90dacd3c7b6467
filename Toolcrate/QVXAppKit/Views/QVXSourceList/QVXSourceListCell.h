#pragma once
// The row cells of the source list. The list draws the selection itself, so these cells paint
// no highlight behind a selected row: they draw its title in bold white over a darker copy
// instead. Group rows get a cell of their own that shows the title in upper case.
#include "Views/QVXSourceList/QVXNameAndImageCell.h"

class QVXSourceListCell : public QVXNameAndImageCell {
public:
    QVXSourceListCell() = default;

    std::unique_ptr<QVXNameAndImageCell> copy() const override;

    // Invalid: the source list draws the selection itself.
    QColor highlightColor(const QWidget* controlView) const override;

    // A selected row's title in bold white (with a dark copy 1.0 lower while the list shows
    // the focused look); other rows as a plain text cell. The control view must be a
    // QVXSourceListView.
    void drawInteriorWithFrame(QPainter* painter, const QRectF& textFrame, QWidget* controlView) override;

protected:
    // The title's font (the cell's, bold) and its rectangle in a text frame: 3.0 in from the
    // left, centred vertically, one line high.
    QFont titleFont() const;
    QRectF titleRect(const QRectF& textFrame) const;
    // Draws `text` in `rect`, elided to fit the frame it was measured in.
    void drawTitle(QPainter* painter, const QRectF& rect, const QString& text, const QColor& color) const;
};

class QVXSourceListSourceGroupCell : public QVXSourceListCell {
public:
    QVXSourceListSourceGroupCell() = default;

    std::unique_ptr<QVXNameAndImageCell> copy() const override;

    // The group's title in upper case and bold: dark gray over a white copy 1.0 lower, or
    // white alone when highlighted.
    void drawInteriorWithFrame(QPainter* painter, const QRectF& textFrame, QWidget* controlView) override;
};

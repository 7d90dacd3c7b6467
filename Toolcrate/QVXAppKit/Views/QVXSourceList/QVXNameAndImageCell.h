#pragma once
// A text cell that shows an icon beside an editable name.
//
// A cell is a value that knows how to draw one row's content into a frame: the item view's
// column sets the row's object value on it, then asks it to draw, to measure itself or to say
// where its editor goes. One cell draws many rows in turn, so it keeps no per-row state beyond
// what the last object value gave it.
//
// The object value is either a plain value (the name) or a map with "name" (the text), "icon"
// (a QImage, QPixmap or QIcon) and "edited" (a Boolean: the item has unsaved changes and its
// name is shown after a bullet). Reading it back gives a map with "name" and, when there is an
// icon, "icon" (as a QImage).
//
// Icons larger than the cell's frame are scaled down to the frame's height (unless scaling is
// turned off); the scaled copy is made once and kept until the icon or the scaling flag
// changes. Coordinates are Qt's: y grows downward.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <memory>

class QPainter;
class QWidget;

class QVXNameAndImageCell {
public:
    QVXNameAndImageCell();
    QVXNameAndImageCell(const QVXNameAndImageCell&) = default;
    QVXNameAndImageCell& operator=(const QVXNameAndImageCell&) = default;
    virtual ~QVXNameAndImageCell();

    // A copy of the same class; the copy shares the icon and its scaled copy (both are
    // implicitly shared images) and goes on independently.
    virtual std::unique_ptr<QVXNameAndImageCell> copy() const;

    // The name-and-icon value described above.
    virtual void setObjectValue(const QVariant& value);
    QVariant objectValue() const;

    QString stringValue() const { return m_name; }
    void setStringValue(const QString& name) { m_name = name; }

    QImage image() const { return m_image; }
    void setImage(const QImage& image);

    bool isScaled() const { return m_isScaled; }
    void setScaled(bool scaled);

    // The icon sits at the right end of the cell instead of the left.
    bool rightEdge() const { return m_rightEdge; }
    void setRightEdge(bool rightEdge) { m_rightEdge = rightEdge; }

    bool isEdited() const { return m_edited; }
    void setEdited(bool edited) { m_edited = edited; }

    // Text attributes of the cell.
    QFont font() const { return m_font; }
    void setFont(const QFont& font) { m_font = font; }
    Qt::TextElideMode elideMode() const { return m_elideMode; }
    void setElideMode(Qt::TextElideMode mode) { m_elideMode = mode; }
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color) { m_textColor = color; }
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws) { m_drawsBackground = draws; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }

    // Whether the row being drawn is selected.
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }

    // The colour the selection is filled with behind the cell; an invalid colour when the view
    // draws the selection itself.
    virtual QColor highlightColor(const QWidget* controlView) const;

    // Works out the size at which the icon is drawn in a frame of this size; see scaledSize().
    void calcDrawInfo(const QRectF& cellFrame);
    // The size the icon is drawn at once computed; the empty size until then.
    QSizeF scaledSize() const { return m_scaledSize; }

    // The size the cell needs: the text's, widened by the icon strip.
    QSizeF cellSize() const;
    // The size the text alone needs (its width and line height).
    QSizeF textCellSize() const;

    // Draws the icon, then the name centred vertically in what is left of the frame.
    virtual void drawWithFrame(QPainter* painter, const QRectF& cellFrame, QWidget* controlView);
    // Draws the name into `textFrame` (the frame beside the icon, one line high).
    virtual void drawInteriorWithFrame(QPainter* painter, const QRectF& textFrame, QWidget* controlView);

    // Where the name is edited (or its text selected) in a cell frame: the frame with the icon
    // strip cut off the icon's side.
    QRectF editingFrame(const QRectF& cellFrame) const;

    // The icon's rectangle in a cell frame: the drawn size, 5.0 in from the icon's side and
    // centred vertically; the empty rectangle without an icon.
    QRectF imageFrameForCellFrame(const QRectF& cellFrame) const;

protected:
    // The name as this drawing shows it: with the bullet when edited.
    QString displayedString() const;
    // The width of the icon strip: the drawn icon's width + 5.0, or 5.0 without an icon.
    qreal iconStripWidth() const;
    // The size the icon is drawn at: the scaled size once known, else the icon's own size.
    QSizeF drawnIconSize() const;

private:
    bool iconNeedsScaling(const QRectF& cellFrame) const;
    QSizeF iconSizeForFrame(const QRectF& cellFrame) const;
    void dropScaledImage();

    QString m_name;
    bool m_rightEdge = false;
    bool m_isScaled = true;
    QImage m_image;
    QImage m_scaledImage;
    QSizeF m_scaledSize{0.0, 0.0};
    bool m_edited = false;

    QFont m_font;
    Qt::TextElideMode m_elideMode = Qt::ElideNone;
    QColor m_textColor = Qt::black;
    bool m_drawsBackground = false;
    QColor m_backgroundColor = Qt::white;
    bool m_highlighted = false;
};

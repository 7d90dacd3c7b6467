#pragma once
// An item delegate that draws an image beside the text: at the left edge, or at the right
// edge when asked. The image comes from the model's decoration role when the delegate has none
// of its own for the row (rightImageRole, when set, names the role that holds it).
#include <QIcon>
#include <QStyledItemDelegate>

class ImageAndTextCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kGap = 3;

    explicit ImageAndTextCell(QObject* parent = nullptr);

    bool rightEdge() const { return mRightEdge; }
    void setRightEdge(bool rightEdge) { mRightEdge = rightEdge; }
    // The role of the edge image; Qt::DecorationRole by default.
    int imageRole() const { return mImageRole; }
    void setImageRole(int role) { mImageRole = role; }

    // When set, the role that holds how many leading characters of the text are the row's
    // name: those are drawn in the cell's font and main colour, the rest 2 points smaller in
    // gray. 0 (the default) draws the text in one tone.
    int nameLengthRole() const { return mNameLengthRole; }
    void setNameLengthRole(int role) { mNameLengthRole = role; }

    // The frame the text gets in `frame` for an image of `imageWidth` points.
    QRect textFrame(const QRect& frame, int imageWidth) const;
    // The frame of the image.
    QRect imageFrame(const QRect& frame, const QSize& imageSize) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QSize imageSizeOf(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    bool mRightEdge = false;
    int mImageRole = Qt::DecorationRole;
    int mNameLengthRole = 0;
};

#pragma once
// A bar container whose bar is vertical, at the left or the right edge, spanning the full
// height; the content takes the rest of the width. The hooks of QVXHBarView apply, with
// positionBarAtLeft() and barWidth() in place of positionBarAtTop() and barHeight(); by default
// they answer those (barWidth() measures the bar view's width when there is one), so a
// subclass overrides one or the other.
#include "Views/BarViews/QVXHBarView.h"

class QVXVBarView : public QVXHBarView {
    Q_OBJECT
public:
    using QVXHBarView::QVXHBarView;

    // Whether the bar sits at the left (else at the right); answers positionBarAtTop().
    virtual bool positionBarAtLeft() const;
    // The thickness of the bar: the bar view's width, else barHeight().
    virtual double barWidth() const;

    QRectF calcContentFrame() const override;
    QRectF calcBarFrame() const override;
};

#pragma once
// The small button at the top of a text view's vertical scroll bar that shows whether lines
// wrap and toggles it. It shows "LinesWrapped" / "LinesNotWraped" at the regular size and
// "LinesWrappedSmall" / "LinesNotWrappedSmall" at smaller sizes; clicking it sends
// doToggleWrapLines to its target, the text view.
//
// The scroll views that hold a kit text view implement QVXTextViewContainer: the text view
// tells its container when it moves into it and when its wrap state changes.

#include "QVXTextEditor/QVXTextView.h"

#include <QPointer>
#include <QToolButton>

class QVXWrapLinesButton : public QToolButton {
    Q_OBJECT
public:
    explicit QVXWrapLinesButton(QWidget* parent = nullptr);

    bool wrapped() const { return m_wrapped; }
    void setWrapped(bool wrapped);
    // Shows whether lines wrap on the button, with the target's horizontal scroll bar on
    // exactly when they do not; answers whether the button's state changed.
    bool showWrapping(bool wrap);
    QVXTextView::ControlSize controlSize() const { return m_controlSize; }
    void setControlSize(QVXTextView::ControlSize size);
    // The name of the image shown now.
    QString imageName() const;

    QVXTextView* target() const { return m_target; }
    void setTarget(QVXTextView* target) { m_target = target; }
    // Puts the button at the top of the text view's vertical scroll bar, as wide as it.
    void placeOn(QVXTextView* textView);

private:
    void updateImage();

    QPointer<QVXTextView> m_target;
    bool m_wrapped = true;
    QVXTextView::ControlSize m_controlSize = QVXTextView::RegularControlSize;
};

class QVXTextViewContainer {
public:
    virtual ~QVXTextViewContainer() = default;
    virtual void setTextView(QVXTextView* textView) = 0;
    virtual bool wrapLines() const = 0;
    virtual void setWrapLines(bool wrap) = 0;
    virtual QVXTextView::ControlSize controlSize() const = 0;
    virtual void setControlSize(QVXTextView::ControlSize size) = 0;
};

#pragma once
// The scroll views around the kit's text views. The text view scrolls itself (the editor
// underneath has its own scroll bars); a scroll view holds it, fills itself with it and puts
// the wrap-lines button (QVXWrapLinesButton.h) at the top of its vertical scroll bar.
//
//   QVXTextScrollView           plain text views
//   QVXTextFocusRectScrollView  draws a focus ring while a view inside it has the keyboard
//                               focus of the active window
//   QVXInspectorTextScrollView  text views inside inspector panels
//
// QVXSplitTextScrollView (QVXSplitTextScrollView.h) is the pane of the split editor.

#include "QVXTextEditor/QVXWrapLinesButton.h"

#include <QPointer>
#include <QWidget>

class QVXTextScrollView : public QWidget, public QVXTextViewContainer {
    Q_OBJECT
public:
    explicit QVXTextScrollView(QWidget* parent = nullptr, QVXTextView* textView = nullptr);
    ~QVXTextScrollView() override;

    QVXTextView* textView() const { return m_textView; }
    // Holds the text view and makes it the wrap button's target.
    void setTextView(QVXTextView* textView) override;

    // The state the wrap button shows (a new scroll view shows wrapped lines).
    bool wrapLines() const override { return m_wrapButton->wrapped(); }
    // Shows the state on the button; the horizontal scroll bar is on exactly when lines do
    // not wrap.
    void setWrapLines(bool wrap) override;

    QVXTextView::ControlSize controlSize() const override { return m_wrapButton->controlSize(); }
    void setControlSize(QVXTextView::ControlSize size) override;

    QVXWrapLinesButton* wrapLinesButton() const { return m_wrapButton; }

private:
    QPointer<QVXTextView> m_textView;
    QPointer<QVXWrapLinesButton> m_wrapButton;
};

class QVXTextFocusRectScrollView : public QVXTextScrollView {
    Q_OBJECT
public:
    explicit QVXTextFocusRectScrollView(QWidget* parent = nullptr, QVXTextView* textView = nullptr);
    ~QVXTextFocusRectScrollView() override;

    bool shouldDrawFocusRing() const { return m_shouldDrawFocusRing; }
    // Evaluates the focus again; answers whether the ring's state changed.
    bool evaluateFocus();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_shouldDrawFocusRing = false;
    QPointer<QWidget> m_lastResponder;
};

class QVXInspectorTextScrollView : public QVXTextScrollView {
    Q_OBJECT
public:
    explicit QVXInspectorTextScrollView(QWidget* parent = nullptr, QVXTextView* textView = nullptr);
    void setWrapLines(bool wrap) override;
};

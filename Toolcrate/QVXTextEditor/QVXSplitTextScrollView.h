#pragma once
// The pane scroll view of the split editor for the kit's text views: the split and close
// buttons of the pane, and the wrap-lines button below the split button.

#include "QVXSplitEditor/QVXSplitEditorScrollView.h"
#include "QVXTextEditor/QVXWrapLinesButton.h"

class QVXSplitTextScrollView : public QVXSplitEditorScrollView, public QVXTextViewContainer {
    Q_OBJECT
public:
    explicit QVXSplitTextScrollView(QWidget* parent = nullptr, QVXTextView* textView = nullptr);

    QVXTextView* textView() const { return m_textView; }
    void setTextView(QVXTextView* textView) override;

    bool wrapLines() const override { return m_wrapButton->wrapped(); }
    void setWrapLines(bool wrap) override;
    QVXTextView::ControlSize controlSize() const override { return m_wrapButton->controlSize(); }
    void setControlSize(QVXTextView::ControlSize size) override;

    QVXWrapLinesButton* wrapLinesButton() const { return m_wrapButton; }

protected:
    void tile() override;

private:
    QPointer<QVXTextView> m_textView;
    QVXWrapLinesButton* m_wrapButton = nullptr;
};

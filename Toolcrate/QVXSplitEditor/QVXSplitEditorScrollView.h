#pragma once
// The scroll view of a split editor pane. The view it holds scrolls itself (a scroll area);
// the pane puts three small buttons on that view's scroll bars: split vertically at the top of
// the vertical scroll bar, split horizontally at the left end of the horizontal one (hidden
// with it), and close at the bottom of the vertical one while the pane may be closed.
//
// The buttons and the menu commands "splitVertically:", "splitHorizontally:" and
// "closeSplitter:" reach the enclosing split view; with Option held, closing closes every
// pane but the first.

#include "AppKit/Validation.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <QAbstractScrollArea>
class QVXSplitEditorSplitView;

class QVXSplitEditorScrollView : public QWidget, public AppKit::ItemValidation {
    Q_OBJECT
public:
    explicit QVXSplitEditorScrollView(QWidget* parent = nullptr);
    ~QVXSplitEditorScrollView() override;

    // The view that scrolls, filling the pane; the buttons go onto its scroll bars.
    QAbstractScrollArea* documentView() const { return m_documentView; }
    void setDocumentView(QAbstractScrollArea* view);

    bool hasCloser() const { return m_closer != nullptr; }
    void setHasCloser(bool hasCloser);

    QToolButton* verticalSplitter() const { return m_vSplitter; }
    QToolButton* horizontalSplitter() const { return m_hSplitter; }
    QToolButton* closer() const { return m_closer; }

    QVXSplitEditorSplitView* enclosingSplitEditorSplitView() const;
    // The ancestor (or the view itself) whose parent is the nearest enclosing split view.
    QWidget* enclosingEditorContentView() const;

    bool validateMenuItem(AppKit::ValidatedItem& item) override;

public slots:
    void splitVertically(QObject* sender = nullptr);
    void splitHorizontally(QObject* sender = nullptr);
    void closeSplitter(QObject* sender = nullptr);

protected:
    // Puts the buttons onto the document view's scroll bars.
    virtual void tile();

private:
    QToolButton* makeButton(const QString& image, const QString& tooltipKey);

    QPointer<QAbstractScrollArea> m_documentView;
    QToolButton* m_vSplitter = nullptr;
    QToolButton* m_hSplitter = nullptr;
    QPointer<QToolButton> m_closer;
};

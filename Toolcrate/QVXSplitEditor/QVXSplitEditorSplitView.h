#pragma once
// One node of the split editor's tree: a split view whose children are editor content views
// or nested nodes, stacked (not vertical) or side by side (vertical). Splitting a pane puts a
// new pane before it (above, or to its left); closing a pane gives its room to a neighbour, and
// a nested node left with one pane gives way to that pane. A double-click on a divider closes
// the pane after it.

#include "AppKit/Validation.h"
#include "Views/QVXSourceList/QVXSourceListSplitView.h"

#include <QPointer>

class QVXSplitEditorView;
class QVXSplitEditorScrollView;

class QVXSplitEditorSplitView : public QVXSourceListSplitView, public AppKit::ItemValidation {
    Q_OBJECT
public:
    explicit QVXSplitEditorSplitView(QWidget* parent = nullptr);

    QVXSplitEditorView* splitEditorView() const { return m_splitEditor; }
    void setSplitEditorView(QVXSplitEditorView* view) { m_splitEditor = view; }

    // Split the pane whose content view is given: a new pane above it / to its left.
    void splitVertically(QWidget* contentView);
    void splitHorizontally(QWidget* contentView);
    // Close the pane whose content view is given.
    void closeSplitter(QWidget* contentView);
    // Close every pane below this node but the first.
    void closeAllSplitViews();
    bool hasSplitViews() const { return count() > 1; }

    bool validateMenuItem(AppKit::ValidatedItem& item) override;

    // The nearest enclosing node, or else the plain parent.
    QWidget* enclosingSplitEditorSplitView() const;
    // The view itself when it is a pane scroll view, else the first one inside it
    // (depth-first, in order), else null.
    static QVXSplitEditorScrollView* findSplitEditorScrollViewIn(QWidget* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void split(QWidget* contentView, bool stacked);
    void divideAt(int index, int insertedSize, int keptSize);
    void watchHandles();
    void closePaneAfterHandle(int index, QPoint pointInHandle);

    QPointer<QVXSplitEditorView> m_splitEditor;
};

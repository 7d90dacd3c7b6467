#include "QVXSplitEditor/QVXSplitEditorSplitView.h"

#include "QVXSplitEditor/QVXSplitEditorScrollView.h"
#include "QVXSplitEditor/QVXSplitEditorView.h"

#include "CocoaAdditions/QVXViewAdditions.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QSplitterHandle>

namespace {

QWidget* FocusWidget(QWidget* view)
{
    QWidget* window = view ? view->window() : nullptr;
    return window ? window->focusWidget() : nullptr;
}

bool HoldsFocus(QWidget* view)
{
    QWidget* focus = FocusWidget(view);
    return focus && (focus == view || QVX::ContainsSubview(view, focus));
}

// Gives the pane's keyboard focus to the view of its pane scroll view (the text).
void FocusPane(QWidget* contentView)
{
    if (!contentView)
        return;
    QVXSplitEditorScrollView* scrollView = QVXSplitEditorSplitView::findSplitEditorScrollViewIn(contentView);
    QWidget* target = scrollView && scrollView->documentView() ? static_cast<QWidget*>(scrollView->documentView()) : contentView;
    target->setFocus(Qt::OtherFocusReason);
}

void SetHasCloser(QWidget* contentView, bool hasCloser)
{
    if (QVXSplitEditorScrollView* scrollView = QVXSplitEditorSplitView::findSplitEditorScrollViewIn(contentView))
        scrollView->setHasCloser(hasCloser);
}

int Along(const QRect& frame, bool stacked)
{
    return stacked ? frame.height() : frame.width();
}

}  // namespace

QVXSplitEditorSplitView::QVXSplitEditorSplitView(QWidget* parent) : QVXSourceListSplitView(parent)
{
    setShowTopLine(true);
    setShowBottomLine(true);
    setChildrenCollapsible(false);
    setOrientation(Qt::Vertical);
}

QWidget* QVXSplitEditorSplitView::enclosingSplitEditorSplitView() const
{
    for (QWidget* view = parentWidget(); view; view = view->parentWidget())
        if (auto* node = qobject_cast<QVXSplitEditorSplitView*>(view))
            return node;
    return parentWidget();
}

QVXSplitEditorScrollView* QVXSplitEditorSplitView::findSplitEditorScrollViewIn(QWidget* view)
{
    if (!view)
        return nullptr;
    if (auto* scrollView = qobject_cast<QVXSplitEditorScrollView*>(view))
        return scrollView;
    for (QObject* child : view->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow())
            continue;
        if (QVXSplitEditorScrollView* found = findSplitEditorScrollViewIn(widget))
            return found;
    }
    return nullptr;
}

void QVXSplitEditorSplitView::splitVertically(QWidget* contentView)
{
    split(contentView, true);
}

void QVXSplitEditorSplitView::splitHorizontally(QWidget* contentView)
{
    split(contentView, false);
}

// Splits the pane at `index` between a new pane before it and the pane itself, in proportion
// to their frames.
void QVXSplitEditorSplitView::divideAt(int index, int insertedSize, int keptSize)
{
    QList<int> sizes = this->sizes();
    if (index < 0 || index + 1 >= sizes.size())
        return;
    const int total = sizes[index] + sizes[index + 1];
    const int inserted = insertedSize + keptSize > 0 ? int(qint64(total) * insertedSize / (insertedSize + keptSize)) : total / 2;
    sizes[index] = inserted;
    sizes[index + 1] = total - inserted;
    setSizes(sizes);
}

void QVXSplitEditorSplitView::split(QWidget* contentView, bool stacked)
{
    const int index = indexOf(contentView);
    if (index < 0 || !m_splitEditor)
        return;
    const bool hadFocus = HoldsFocus(contentView);
    const QRect frame = contentView->geometry();
    const Qt::Orientation wanted = stacked ? Qt::Vertical : Qt::Horizontal;

    if (count() > 1 && orientation() != wanted) {
        // Across the other way: the pane and its new neighbour go into a node of their own
        // that takes the pane's place.
        const QList<int> sizes = this->sizes();
        auto* node = new QVXSplitEditorSplitView();
        node->setSplitEditorView(m_splitEditor);
        node->setOrientation(wanted);
        node->setGeometry(frame);
        node->addWidget(contentView);   // takes it out of this node
        contentView->setGeometry(0, 0, frame.width(), frame.height());
        insertWidget(index, node);
        setSizes(sizes);
        node->split(contentView, stacked);
        if (hadFocus)
            FocusPane(contentView);
        return;
    }

    SetHasCloser(widget(0), true);
    const QRect newFrame(0, 0, stacked ? frame.width() : frame.width() / 2, frame.height());
    QWidget* newPane = m_splitEditor->makeEditorContentView(newFrame, contentView);
    if (!newPane)
        return;
    SetHasCloser(newPane, true);
    setOrientation(wanted);
    insertWidget(index, newPane);
    newPane->show();
    // The two share the pane's room in proportion to their frames.
    divideAt(index, Along(newFrame, stacked), Along(frame, stacked));
    watchHandles();
}

void QVXSplitEditorSplitView::closeSplitter(QWidget* contentView)
{
    if (!m_splitEditor || indexOf(contentView) < 0)
        return;
    contentView = m_splitEditor->editorContentViewRemoved(contentView);
    const int index = indexOf(contentView);
    if (index < 0)
        return;
    const bool hadFocus = HoldsFocus(contentView);
    QList<int> sizes = this->sizes();
    const int removedSize = sizes.value(index) + (count() > 1 ? handleWidth() : 0);
    sizes.removeAt(index);
    contentView->hide();
    contentView->setParent(nullptr);
    contentView->deleteLater();

    const int neighbourIndex = index < count() ? index : index - 1;
    QWidget* neighbour = widget(neighbourIndex);
    if (neighbour && neighbourIndex < sizes.size()) {
        sizes[neighbourIndex] += removedSize;
        setSizes(sizes);
    }

    if (count() == 1) {
        QWidget* remaining = widget(0);
        auto* outer = qobject_cast<QVXSplitEditorSplitView*>(parentWidget());
        if (outer) {
            // A nested node down to one pane gives way to it.
            const bool remainingHadFocus = HoldsFocus(remaining);
            const int position = outer->indexOf(this);
            const QList<int> outerSizes = outer->sizes();
            outer->insertWidget(position, remaining);   // takes it out of this node
            hide();
            setParent(nullptr);
            outer->setSizes(outerSizes);
            SetHasCloser(remaining, outer->count() > 1);
            outer->watchHandles();
            if (remainingHadFocus || hadFocus)
                FocusPane(remaining);
            deleteLater();
            return;
        }
        SetHasCloser(remaining, parentWidget() != m_splitEditor);
    }
    update();
    if (hadFocus)
        FocusPane(neighbour);
}

void QVXSplitEditorSplitView::closeAllSplitViews()
{
    QList<QPointer<QVXSplitEditorSplitView>> nodes;
    for (int i = 0; i < count(); ++i)
        if (auto* node = qobject_cast<QVXSplitEditorSplitView*>(widget(i)))
            nodes.append(node);
    for (const auto& node : nodes)
        if (node)
            node->closeAllSplitViews();
    while (count() >= 2)
        closeSplitter(widget(count() - 1));
}

bool QVXSplitEditorSplitView::validateMenuItem(AppKit::ValidatedItem& item)
{
    if (item.action() == QLatin1String("closeSplitter:"))
        return count() >= 2;
    return true;
}

void QVXSplitEditorSplitView::childEvent(QChildEvent* event)
{
    QVXSourceListSplitView::childEvent(event);
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
        watchHandles();
}

void QVXSplitEditorSplitView::watchHandles()
{
    for (int i = 1; i < count(); ++i)
        if (QSplitterHandle* divider = handle(i))
            divider->installEventFilter(this);
}

bool QVXSplitEditorSplitView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (int i = 1; i < count(); ++i) {
            if (handle(i) == watched) {
                closePaneAfterHandle(i, static_cast<QMouseEvent*>(event)->position().toPoint());
                return true;
            }
        }
    }
    return QVXSourceListSplitView::eventFilter(watched, event);
}

// The pane just past the divider (below it, or to its right) closes; inside a nested node it
// is the pane of that node at the place.
void QVXSplitEditorSplitView::closePaneAfterHandle(int index, QPoint pointInHandle)
{
    QSplitterHandle* divider = handle(index);
    QPoint point = divider->mapTo(this, pointInHandle);
    const int step = int(dividerThickness()) + 5;
    if (orientation() == Qt::Vertical)
        point.setY(divider->geometry().bottom() + step);
    else
        point.setX(divider->geometry().right() + step);
    QWidget* hit = childAt(point);
    if (!hit)
        hit = widget(index);
    QVXSplitEditorScrollView* scrollView = qobject_cast<QVXSplitEditorScrollView*>(hit);
    if (!scrollView)
        scrollView = QVX::EnclosingViewByClass<QVXSplitEditorScrollView>(hit);
    if (!scrollView) {
        // Something beside the scroll view inside a pane (a gutter): that pane's scroll view.
        QWidget* content = hit;
        while (content && !qobject_cast<QVXSplitEditorSplitView*>(content->parentWidget()))
            content = content->parentWidget();
        scrollView = findSplitEditorScrollViewIn(content);
    }
    if (scrollView)
        scrollView->closeSplitter(divider);
}

#include "moc_QVXSplitEditorSplitView.cpp"

// The result drawer, a panel on one edge of a script window holding the result, stack,
// variables and expressions panes.

#include "ScriptDocument/ScriptResultDrawer.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptResultPanes.h"

#include "ScriptDocument/ResultDrawerSplitView.h"
#include "ScriptDocument/StackFrame.h"
#include "ScriptDocument/ScriptWindowToolbar.h"

#include "BrowserView.h"
#include "ResultView.h"

#include <QDockWidget>
#include <QListView>
#include <QMainWindow>
#include <QPointer>
#include <QResizeEvent>

#include "Foundation/UserDefaults.h"

#include <algorithm>

#include <cmath>

namespace {

// The window edges a drawer can sit on, as stored: 0 left, 1 bottom, 2 right, 3 top.
Qt::DockWidgetArea AreaForEdge(int edge)
{
    switch (edge) {
    case 0:
        return Qt::LeftDockWidgetArea;
    case 1:
        return Qt::BottomDockWidgetArea;
    case 3:
        return Qt::TopDockWidgetArea;
    default:
        return Qt::RightDockWidgetArea;
    }
}

bool IsSideEdge(int edge)
{
    return edge == 0 || edge == 2;
}

// Keeps an open drawer's share of its window as the user resizes the window: a wider window
// widens the variables pane too, not only the script.
class DrawerShare : public QObject {
public:
    static constexpr const char* kName = "resultDrawerShare";

    DrawerShare(QMainWindow* window, QDockWidget* drawer) : QObject(drawer), mDrawer(drawer)
    {
        setObjectName(QLatin1String(kName));
        window->installEventFilter(this);
    }

protected:
    // The filter also sees the events the window gets while it is being destroyed, when it is
    // no longer a main window: only a live main window's resize is followed, and the window is
    // never taken for one before qobject_cast says it is.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Resize || !mDrawer || !mDrawer->isVisible())
            return false;
        if (auto* window = qobject_cast<QMainWindow*>(watched))
            follow(*window, *static_cast<QResizeEvent*>(event));
        return false;
    }

private:
    void follow(QMainWindow& window, const QResizeEvent& resize)
    {
        const Qt::DockWidgetArea area = window.dockWidgetArea(mDrawer);
        const bool side = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
        const int before = side ? resize.oldSize().width() : resize.oldSize().height();
        const int after = side ? resize.size().width() : resize.size().height();
        // A first layout (no size before) or a drawer that fills nothing has no share to keep.
        const int extent = side ? mDrawer->width() : mDrawer->height();
        if (before <= 0 || after <= 0 || before == after || extent <= 0 || extent >= before)
            return;
        const int wanted = int(std::lround(double(extent) * after / before));
        window.resizeDocks({mDrawer}, {wanted}, side ? Qt::Horizontal : Qt::Vertical);
    }

    QPointer<QDockWidget> mDrawer;
};

}  // namespace

ScriptResultDrawer::ScriptResultDrawer(ScriptDocumentBase& document) : m_document(document) {}

void ScriptResultDrawer::keepResultDrawerShare()
{
    QMainWindow* window = m_drawerWindow;
    if (window && m_resultDrawer
        && !m_resultDrawer->findChild<QObject*>(QLatin1String(DrawerShare::kName), Qt::FindDirectChildrenOnly))
        new DrawerShare(window, m_resultDrawer);
}

bool ScriptResultDrawer::resultDrawerVisible() const
{
    return m_resultDrawer && !m_resultDrawer->isHidden();
}

void ScriptResultDrawer::placeResultDrawer(int edge, double width)
{
    m_resultsEdge = edge >= 0 && edge <= 3 ? edge : 2;
    if (std::isfinite(width) && width > 0)
        m_resultsWidth = width;
    QMainWindow* window = m_drawerWindow;
    if (!window || !m_resultDrawer)
        return;
    const bool open = resultDrawerVisible();
    if (window->dockWidgetArea(m_resultDrawer) != AreaForEdge(m_resultsEdge)) {
        window->addDockWidget(AreaForEdge(m_resultsEdge), m_resultDrawer);
        // Moving the panel shows it; it keeps the state it had.
        m_resultDrawer->setVisible(open);
    }
    if (open)
        window->resizeDocks({m_resultDrawer}, {int(std::lround(m_resultsWidth))},
                            IsSideEdge(m_resultsEdge) ? Qt::Horizontal : Qt::Vertical);
}

void ScriptResultDrawer::setResultDrawerOpen(bool open)
{
    if (!m_resultDrawer || open == resultDrawerVisible())
        return;
    m_document.resultPanes().ensureResultPanes();
    if (!open) {
        // The width it had is the width it opens with next time.
        const int extent = IsSideEdge(m_resultsEdge) ? m_resultDrawer->width() : m_resultDrawer->height();
        if (m_resultDrawer->isVisible() && extent > 0)
            m_resultsWidth = extent;
        m_hiddenPaneHeights = resultPaneHeights();
        m_resultDrawer->hide();
    } else {
        m_resultDrawer->show();
        placeResultDrawer(m_resultsEdge, m_resultsWidth);
    }
    // The drawer also opens on its own (a run's result, a pause): the toolbar's Show/Hide
    // Result item says so at once, not at its next regular validation.
    if (AppKit::Toolbar* toolbar = m_document.windowToolbarPart().toolbar())
        toolbar->validateVisibleItems();
}

void ScriptResultDrawer::setResultPaneHeight(int index, double height)
{
    m_document.resultPanes().ensureResultPanes();
    if (!m_resultSplitView || index < 0 || index >= m_resultSplitView->count())
        return;
    ResultDrawerSplitView::PaneHeights heights;
    for (int each : resultPaneHeights())
        heights.push_back(each);
    if (index >= int(heights.size()))
        return;
    const double delta = height - heights[size_t(index)];
    if (index + 1 < int(heights.size()))
        ResultDrawerSplitView::adjustHeightForFollowingSubView(heights, index, delta);
    else
        ResultDrawerSplitView::adjustHeightForPreceedingSubView(heights, index - 1, -delta);
    QList<int> rounded;
    for (double each : heights)
        rounded << int(std::lround(each));
    if (m_resultSplitView->isVisible() && m_resultSplitView->height() > 0) {
        m_resultSplitView->setSizes(rounded);
        return;
    }
    // A closed drawer shows them when it opens.
    m_hiddenPaneHeights = rounded;
    m_resultSplitView->setSizes(rounded);
    m_resultSplitView->keepHeightOnceLaidOut(rounded, index);
}

void ScriptResultDrawer::toggle()
{
    setResultDrawerOpen(!resultDrawerVisible());
}

void ScriptResultDrawer::installResultPanes(QWidget* result, QWidget* stack, QWidget* variables,
                                            QWidget* expressions)
{
    ResultDrawerSplitView* split = m_resultSplitView;
    if (!split)
        return;
    if (!expressions) {
        expressions = new QWidget;
        expressions->setObjectName(QStringLiteral("expressionsPlaceholder"));
    }
    const QList<QWidget*> panes{result, stack, variables, expressions};
    for (int index = split->count() - 1; index >= 0; --index) {
        QWidget* old = split->widget(index);
        if (!panes.contains(old)) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
    }
    int position = 0;
    for (QWidget* pane : panes) {
        if (!pane)
            continue;
        split->insertWidget(position++, pane);
        // The splitter would hold a pane at the least height its contents ask for, above the
        // height a drag of a divider or a script gives it: a pane shrinks as far as it is
        // given, and closes at nothing.
        pane->setMinimumHeight(1);
    }
}

void ScriptResultDrawer::installResultDrawer(QMainWindow* window)
{
    auto* drawer = new QDockWidget(ScriptDocumentBase::tr("Result"), window);
    drawer->setObjectName(QStringLiteral("resultDrawer"));
    drawer->setFeatures(QDockWidget::NoDockWidgetFeatures);
    drawer->setTitleBarWidget(new QWidget(drawer));
    auto* drawerSplit = new ResultDrawerSplitView(drawer);
    drawerSplit->setObjectName(QStringLiteral("resultSplitView"));
    drawerSplit->setDividerThickness(7);
    drawer->setWidget(drawerSplit);
    window->addDockWidget(Qt::RightDockWidgetArea, drawer);
    drawer->hide();
    m_drawerWindow = window;
    m_resultDrawer = drawer;
    m_resultSplitView = drawerSplit;
    // The drawer starts closed: its panes are built when it first opens or when something
    // first asks for one of them, not while the window comes up.
    m_document.resultPanes().deferResultPanes();
    placeResultDrawer(m_resultsEdge, m_resultsWidth);
    keepResultDrawerShare();
}

void ScriptResultDrawer::buildResultPanes()
{
    if (!m_resultSplitView)
        return;
    auto* stackList = new QListView;
    stackList->setObjectName(QStringLiteral("stack"));
    stackList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* variables = new BrowserView;
    variables->setObjectName(QStringLiteral("variables"));
    variables->setTitle(ScriptDocumentBase::tr("Variables"));
    m_stackView = stackList;
    // The variables outline comes first: the watch expressions, when they are evaluated as
    // their pane is made, read the paused frame's `me` from it.
    m_document.variablesOutline().setView(variables);
    // The result and watch-expressions panes are the document's own.
    installResultPanes(m_document.resultPanes().makeResultView(nullptr), stackList, variables, m_document.resultPanes().makeExpressionsPane(nullptr));
    stackList->setModel(m_document.run().stack().tableModel());
    // A script paused before the panes came shows its current frame selected, as the stack's
    // reset at the pause would have left it; the frame is current already, so the document
    // hears of the selection only from here on.
    for (int row = 0; row < int(m_document.run().stack().frames().size()); ++row)
        if (m_document.run().stack().frames()[size_t(row)].get() == m_document.run().stack().currentFrame())
            stackList->setCurrentIndex(m_document.run().stack().tableModel()->index(row));
    connect(stackList->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        const auto& frames = m_document.run().stack().frames();
        if (index.isValid() && index.row() < int(frames.size()))
            m_document.resultPanes().stackSelectionDidChange(frames[size_t(index.row())].get());
    });
    connect(m_document.run().stack().tableModel(), &QAbstractItemModel::modelReset, stackList, [stackList, this] {
        const int last = int(m_document.run().stack().frames().size()) - 1;
        if (last >= 0)
            stackList->setCurrentIndex(m_document.run().stack().tableModel()->index(last));
    });
}

QList<int> ScriptResultDrawer::resultPaneHeights() const
{
    m_document.resultPanes().ensureResultPanes();
    if (!m_resultSplitView)
        return {};
    // Only a shown drawer's splitter has laid its panes out.
    if (m_resultSplitView->isVisible() && m_resultSplitView->height() > 0)
        return m_resultSplitView->sizes();
    if (!m_hiddenPaneHeights.isEmpty())
        return m_hiddenPaneHeights;
    // Never laid out and never given heights: the heights its panes ask for, as the drawer's
    // first layout gives them.
    QList<int> wanted;
    for (int index = 0; index < m_resultSplitView->count(); ++index)
        wanted << std::max(1, m_resultSplitView->widget(index)->sizeHint().height());
    return wanted;
}

QDockWidget* ScriptResultDrawer::resultDrawer() const
{
    return m_resultDrawer;
}

ResultDrawerSplitView* ScriptResultDrawer::resultSplitView() const
{
    m_document.resultPanes().ensureResultPanes();
    return m_resultSplitView;
}

QListView* ScriptResultDrawer::stackView() const
{
    m_document.resultPanes().ensureResultPanes();
    return m_stackView;
}

void ScriptResultDrawer::saveDrawerState(QVariantMap& state) const
{
    if (m_resultDrawer) {
        double width = m_resultsWidth;
        if (m_resultDrawer->isVisible()) {
            const bool side = m_resultsEdge == 0 || m_resultsEdge == 2;
            width = side ? m_resultDrawer->width() : m_resultDrawer->height();
        }
        state.insert(QStringLiteral("resultsOpen"), resultDrawerVisible());
        state.insert(QStringLiteral("resultsEdge"), m_resultsEdge);
        state.insert(QStringLiteral("resultsWidth"), width);
    }
    if (m_resultSplitView) {
        const QList<int> sizes = resultPaneHeights();
        const auto size = [&](int index) { return double(index < sizes.size() ? sizes[index] : 0); };
        state.insert(QStringLiteral("resultHeight"), size(0));
        state.insert(QStringLiteral("stackHeight"), size(1));
        state.insert(QStringLiteral("variablesHeight"), size(2));
    }
}

void ScriptResultDrawer::restoreDrawerState(const QVariantMap& state, bool positionWindows)
{
    using namespace WindowStateValues;
    if (m_resultDrawer) {
        // An edge other than the four keeps the drawer where it is.
        const double edge = Number(state, QStringLiteral("resultsEdge"), m_resultsEdge, -1, 4);
        const bool knownEdge = edge == std::floor(edge) && edge >= 0 && edge <= 3;
        constexpr double kSmallestDrawer = 50;
        constexpr double kLargestDrawer = 10000;
        placeResultDrawer(knownEdge ? int(edge) : m_resultsEdge,
                          Number(state, QStringLiteral("resultsWidth"), m_resultsWidth, kSmallestDrawer, kLargestDrawer));
    }
    if (m_resultSplitView) {
        constexpr double kLargestPane = 100000;
        QList<int> sizes = resultPaneHeights();
        const char* const keys[] = {"resultHeight", "stackHeight", "variablesHeight"};
        QList<int> stored;
        for (int index = 0; index < 3 && index < sizes.size(); ++index)
            stored << int(Number(state, QString::fromLatin1(keys[index]), sizes[index], 0, kLargestPane));
        // Earlier builds stored zeros for a drawer never shown; no drawer the user laid out has
        // every pane closed.
        if (std::any_of(stored.cbegin(), stored.cend(), [](int height) { return height > 0; })) {
            std::copy(stored.cbegin(), stored.cend(), sizes.begin());
            m_resultSplitView->setSizes(sizes);
            m_hiddenPaneHeights = sizes;
        }
    }
    if (m_resultDrawer) {
        // A document shown from its file opens its drawer only when the user wants it remembered.
        const bool remember = !positionWindows
                              || Foundation::UserDefaults::standardUserDefaults().boolForKey(
                                  QStringLiteral("PrefRememberResultDrawer"));
        if (Bool(state, QStringLiteral("resultsOpen"), false) && remember)
            setResultDrawerOpen(true);
    }
}

#pragma once
// The result drawer of a script window: a panel on one edge of the window holding the result,
// stack, variables and watch-expressions panes; every window that runs scripts under the
// debugger has one. The document owns one and forwards its Show/Hide Result command to it.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

class QDockWidget;
class QListView;
class QMainWindow;
class QWidget;
class ResultDrawerSplitView;
class ScriptDocumentBase;

class ScriptResultDrawer : public QObject {
    Q_OBJECT
public:
    explicit ScriptResultDrawer(ScriptDocumentBase& document);

    bool resultDrawerVisible() const;
    // The edge the drawer sits on: 0 left, 1 bottom, 2 right, 3 top.
    int resultsEdge() const { return m_resultsEdge; }
    QDockWidget* resultDrawer() const;
    ResultDrawerSplitView* resultSplitView() const;
    // The stack table (null before the window).
    QListView* stackView() const;
    // The heights of the drawer's panes (result, stack, variables, expressions) as the window
    // shows them or, while the drawer is closed or before it was ever laid out (its splitter
    // answers zeros then), as it will show them.
    QList<int> resultPaneHeights() const;
    // Gives pane `index` the height `height`: the divider below it moves and the panes below
    // give or take the difference, as when the user drags it; the last pane moves the divider
    // above it instead. A closed drawer keeps the heights and shows them when it opens.
    void setResultPaneHeight(int index, double height);
    // Opens the result drawer when it is closed, else closes it.
    void toggle();

    // Adds the drawer, closed, to `window`; its panes are built when it first opens or when
    // something first asks for one of them.
    void installResultDrawer(QMainWindow* window);
    // Puts the drawer on `edge` (an unknown edge counts as the right one) with `width`.
    void placeResultDrawer(int edge, double width);
    void setResultDrawerOpen(bool open);
    // Opens the drawer (before a new expression is added, at a pause, at a run's end).
    void revealResultPanes() { setResultDrawerOpen(true); }
    // Builds the drawer's four panes.
    void buildResultPanes();

    // The drawer's part of the window state: whether it is open, its edge and width, and its
    // panes' heights. A document shown from its file opens the drawer only when the user wants
    // it remembered (`positionWindows` says it is shown from its file).
    void saveDrawerState(QVariantMap& state) const;
    void restoreDrawerState(const QVariantMap& state, bool positionWindows);

private:
    // From now on the open drawer widens and narrows with its window.
    void keepResultDrawerShare();
    // Puts the drawer's panes in place, top to bottom: result, stack, variables and
    // expressions (an empty placeholder while `expressions` is null). Panes already there go.
    void installResultPanes(QWidget* result, QWidget* stack, QWidget* variables, QWidget* expressions);

    ScriptDocumentBase& m_document;
    QPointer<QMainWindow> m_drawerWindow;
    QPointer<QListView> m_stackView;
    QPointer<QDockWidget> m_resultDrawer;
    QPointer<ResultDrawerSplitView> m_resultSplitView;  // result, stack, variables, expressions
    int m_resultsEdge = 2;
    double m_resultsWidth = 260.0;
    // The pane heights of the drawer while it is closed: those it had when it closed, or
    // those the stored state gave it.
    QList<int> m_hiddenPaneHeights;
};

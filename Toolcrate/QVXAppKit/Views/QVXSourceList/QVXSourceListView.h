#pragma once
// The source list: an outline of sources grouped under header rows, on a tinted background
// that follows whether its window is the main window, with a selection the view draws itself.
//
// Items come from any QAbstractItemModel: the name is the display value, the icon the
// decoration, and an item is a group (header) row when it answers true for the role named
// "isSourceGroup" (or QVX::SourceGroupRole). Group rows are 4.0 taller than the others, show
// their title in upper case and cannot be selected.
//
// "Main" is the kit's main window when the list sits in a kit window and the application
// object exists; otherwise the active window, or the window whose sheet or panel is active.
//
// The selection comes in two looks: a gradient band tiled across each selected row (the
// default), or a flat fill with a line along the top and bottom of each run of selected rows.
// Each has a focused form (the list has the keyboard focus in the active window) and a grey
// one.
//
// The per-row rules (heights, which items may be selected, redrawing on selection changes)
// come from the outline delegate, which is the view itself unless another one is set; a
// different delegate replaces all three.
#include <QColor>
#include <QPointer>
#include <QTreeView>

#include "Views/QVXSourceList/QVXSourceListRoles.h"

namespace AppKit {
class Application;
}
class QVXSourceListColumn;
class QVXSourceListView;

// What an outline asks of its delegate. The defaults are an outline's own behaviour: every
// row as high as the view's row height, every item selectable.
class QVXOutlineViewDelegate {
public:
    virtual ~QVXOutlineViewDelegate() = default;
    virtual qreal heightOfRowByItem(QVXSourceListView* outlineView, const QModelIndex& item);
    virtual bool shouldSelectItem(QVXSourceListView* outlineView, const QModelIndex& item);
    // After each change of the selection (Qt reports changes as they happen, also while the
    // mouse is still down).
    virtual void selectionDidChange(QVXSourceListView* outlineView);
};

class QVXSourceListView : public QTreeView, public QVXOutlineViewDelegate {
    Q_OBJECT
public:
    enum Appearance : int {
        GradientAppearance = 0,  // gradient images, the default
        FlatAppearance = 1,      // a flat fill with edge lines
    };

    explicit QVXSourceListView(QWidget* parent = nullptr);
    ~QVXSourceListView() override;

    // The selection look; any value other than FlatAppearance draws gradients.
    int appearance() const { return m_appearance; }
    void setAppearance(int appearance);

    // Whether `item` is a group row: its value for the "isSourceGroup" role.
    bool itemIsSourceGroup(const QModelIndex& item) const;

    // The height of an ordinary row; the outline delegate may give rows other heights.
    qreal rowHeight() const { return m_rowHeight; }
    void setRowHeight(qreal height);
    // The height of the row of `item`, as the outline delegate answers it.
    qreal heightOfRow(const QModelIndex& item) const;
    // Whether `item` may be selected, as the outline delegate answers it.
    bool canSelectItem(const QModelIndex& item) const;

    // The outline delegate (the view itself unless set); null leaves an outline's defaults.
    // The view does not own it: it must outlive the view or be replaced first.
    QVXOutlineViewDelegate* outlineDelegate() const { return m_outlineDelegate; }
    void setOutlineDelegate(QVXOutlineViewDelegate* delegate);

    // The column that draws the rows; its data cell is a QVXSourceListCell unless replaced.
    QVXSourceListColumn* outlineTableColumn() const { return m_column; }

    // The list's background now, and the two it switches between.
    QColor backgroundColor() const { return m_backgroundColor; }
    static QColor MainWindowBackgroundColor();
    static QColor InactiveBackgroundColor();

    // The list shows the focused selection: it has the keyboard focus of its window, and that
    // window is both the key (active) and the main window.
    bool isFocused() const;

    // The view's own answers as outline delegate.
    qreal heightOfRowByItem(QVXSourceListView* outlineView, const QModelIndex& item) override;
    bool shouldSelectItem(QVXSourceListView* outlineView, const QModelIndex& item) override;
    void selectionDidChange(QVXSourceListView* outlineView) override;

    void setModel(QAbstractItemModel* model) override;

protected:
    // Draws the selection of every selected row that meets `clip` (viewport coordinates),
    // before the rows' content is drawn over it.
    virtual void highlightSelectionInClipRect(QPainter* painter, const QRect& clip);
    // The rectangle of the row of `item` across the whole width of the list.
    QRect rowRect(const QModelIndex& item) const;

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void setBackgroundColor(const QColor& color);
    void followWindowState();
    void observeMainWindow();
    bool windowIsMain() const;
    void drawGradientSelection(QPainter* painter, const QRect& clip);
    void drawFlatSelection(QPainter* painter, const QRect& clip);
    // The rows that meet `clip`, top to bottom.
    QModelIndexList rowsInRect(const QRect& clip) const;
    bool rowIsSelected(const QModelIndex& item) const;

    int m_appearance = GradientAppearance;
    qreal m_rowHeight = 20.0;
    QVXOutlineViewDelegate* m_outlineDelegate = nullptr;
    QVXSourceListColumn* m_column = nullptr;
    QColor m_backgroundColor;
    QPointer<AppKit::Application> m_observedApplication;
};

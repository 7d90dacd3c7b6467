#pragma once
// The grid of pane icons in the preferences window's overview: one cell of 92 × 75 points per
// pane (its icon and its palette label), rows wrapped to the view's width and centred, each
// row 69 points below the one above (rows overlap by 6). A click selects the pane, dragging
// an icon puts the pane on the window's toolbar, and Tab, Shift-Tab and Space move the
// keyboard focus through the icons and choose the focused one.
#include "Foundation/Bundle.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>

class MVPreferencesController;

using MVPreferencePaneBundle = std::shared_ptr<Foundation::Bundle>;
using MVPreferencePaneBundles = QList<MVPreferencePaneBundle>;

namespace MVPreferencesLayout {
constexpr int buttonWidth = 92;
constexpr int buttonHeight = 75;
constexpr int iconSize = 32;
constexpr int extraRowHeight = 69;  // rows overlap by 6 points
constexpr int iconBaseline = 30;
constexpr int titleBaseline = 15;
constexpr int bottomBorder = 15;
constexpr int groupViewHeight = 95;
constexpr int multiIconViewYOffset = 18;
constexpr int sideGutterWidths = 15;
constexpr int notFound = -1;
}  // namespace MVPreferencesLayout

class MVPreferencesMultipleIconView : public QWidget {
    Q_OBJECT
public:
    explicit MVPreferencesMultipleIconView(const QRect& frame, QWidget* parent = nullptr);
    ~MVPreferencesMultipleIconView() override;

    // Sets the panes in display order and sizes the view's height to fit them.
    void setPreferencePanes(const MVPreferencePaneBundles& panes);
    const MVPreferencePaneBundles& preferencePanes() const { return m_panes; }
    void setPreferencesController(MVPreferencesController* controller);
    MVPreferencesController* preferencesController() const { return m_controller; }
    // The pane drawn highlighted (null: none).
    void setSelectedPane(const MVPreferencePaneBundle& pane);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // The first icon of the pane with that identifier, else notFound.
    int indexOfIdentifier(const QString& identifier) const;
    // The cell of icon `index`; an empty rectangle past the last icon.
    QRect frameForIndex(int index) const;
    // The icon whose cell holds `point`, else notFound.
    int indexAtPoint(const QPoint& point) const;

    int iconsWide() const;
    // Rows beyond the first (0 for one row and for none).
    int numberOfRows() const;
    int numberOfIcons() const { return int(m_panes.size()); }

    int focusedIndex() const { return m_focusedIndex; }
    int pressedIconIndex() const { return m_pressedIndex; }

    // Where Tab goes after the last icon and Shift-Tab before the first; null wraps around.
    void setNextKeyView(QWidget* view);
    QWidget* nextKeyView() const { return m_nextKeyView; }
    QWidget* previousKeyView() const { return m_previousKeyView; }

    void focusFirst();
    void focusLast();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void sizeToFit();
    void drawIcon(QPainter& painter, int index, const QRect& dirty);
    void setFocusedIndex(int index);
    void setPressedIndex(int index);
    void moveFocus(bool forward);
    void selectPane(int index);
    void startDrag(int index);

    QPointer<MVPreferencesController> m_controller;
    int m_pressedIndex = MVPreferencesLayout::notFound;
    int m_focusedIndex = MVPreferencesLayout::notFound;
    int m_tag = 0;
    MVPreferencePaneBundle m_selectedPane;
    MVPreferencePaneBundles m_panes;
    QPointer<QWidget> m_nextKeyView;
    QPointer<QWidget> m_previousKeyView;
    // The icon of the click being tracked and where it began.
    int m_trackedIndex = MVPreferencesLayout::notFound;
    QPoint m_pressPoint;
};

// Draws a pane's icon label as both icon views and the drag image show it.
void MVDrawPaneLabel(QPainter& painter, const QString& label, const QRect& rect);
// The font and line height of the labels.
QFont MVPaneLabelFont();

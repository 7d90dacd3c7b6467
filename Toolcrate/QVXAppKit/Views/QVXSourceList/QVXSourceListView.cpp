#include "Views/QVXSourceList/QVXSourceListView.h"

#include "AppKit/Application.h"
#include "AppKit/Exceptions.h"
#include "AppKit/Window.h"
#include "Views/QVXSourceList/QVXSourceListCell.h"
#include "Views/QVXSourceList/QVXSourceListColumn.h"
#include "Views/QVXSourceList/QVXSourceListSupport.h"
#include "Views/QVXFrameworkImages.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kGroupRowExtraHeight = 4.0;

// A selection model that leaves out the items the list refuses to select, whoever asks: a
// click, the keyboard or the program. A request that would select nothing but such items
// changes nothing, so clicking a group row keeps the selection as it was.
class SourceListSelectionModel : public QItemSelectionModel {
public:
    SourceListSelectionModel(QAbstractItemModel* model, QVXSourceListView* view)
        : QItemSelectionModel(model, view)
        , m_view(view)
    {
    }

    using QItemSelectionModel::select;

    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override
    {
        if (!m_view || selection.isEmpty() || !(command & (Select | Toggle))) {
            QItemSelectionModel::select(selection, command);
            return;
        }
        QItemSelection allowed;
        for (const QItemSelectionRange& range : selection) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                const QModelIndex first = model()->index(row, range.left(), range.parent());
                if (m_view->canSelectItem(first))
                    allowed.append(QItemSelectionRange(first, first.siblingAtColumn(range.right())));
            }
        }
        if (!allowed.isEmpty())
            QItemSelectionModel::select(allowed, command);
    }

private:
    QPointer<QVXSourceListView> m_view;
};

QColor ColorOf256(int red, int green, int blue)
{
    return QColor::fromRgbF(red / 256.0f, green / 256.0f, blue / 256.0f);
}

}  // namespace

qreal QVXOutlineViewDelegate::heightOfRowByItem(QVXSourceListView* outlineView, const QModelIndex&)
{
    return outlineView->rowHeight();
}

bool QVXOutlineViewDelegate::shouldSelectItem(QVXSourceListView*, const QModelIndex&)
{
    return true;
}

void QVXOutlineViewDelegate::selectionDidChange(QVXSourceListView*) {}

QVXSourceListView::QVXSourceListView(QWidget* parent)
    : QTreeView(parent)
{
    m_outlineDelegate = this;

    m_column = new QVXSourceListColumn(this);
    auto cell = std::make_shared<QVXSourceListCell>();
    cell->setFont(font());
    cell->setElideMode(Qt::ElideRight);
    m_column->setDataCell(std::move(cell));
    setItemDelegate(m_column);

    m_rowHeight = std::max<qreal>(20.0, std::ceil(fontMetrics().height()) + 4.0);
    setHeaderHidden(true);
    setFrameShape(QFrame::NoFrame);
    setAlternatingRowColors(false);
    setUniformRowHeights(false);
    setSelectionBehavior(SelectRows);

    // The list draws the selection under the rows itself; the style must not draw another.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Highlight, Qt::transparent);
    setPalette(palette);
    setBackgroundColor(MainWindowBackgroundColor());
    observeMainWindow();
}

QVXSourceListView::~QVXSourceListView() = default;

QColor QVXSourceListView::MainWindowBackgroundColor()
{
    return QColor::fromRgbF(212.0f / 255.0f, 219.0f / 255.0f, 227.0f / 255.0f);
}

QColor QVXSourceListView::InactiveBackgroundColor()
{
    return QColor::fromRgbF(0.91f, 0.91f, 0.91f);
}

void QVXSourceListView::setAppearance(int appearance)
{
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    viewport()->update();
}

bool QVXSourceListView::itemIsSourceGroup(const QModelIndex& item) const
{
    if (!item.isValid())
        return false;
    const int role = QVX::SourceListSupport::RoleForKey(item.model(), "isSourceGroup", QVX::SourceGroupRole);
    return item.siblingAtColumn(0).data(role).toBool();
}

void QVXSourceListView::setRowHeight(qreal height)
{
    m_rowHeight = std::max<qreal>(1.0, height);
    scheduleDelayedItemsLayout();
}

qreal QVXSourceListView::heightOfRow(const QModelIndex& item) const
{
    auto* self = const_cast<QVXSourceListView*>(this);
    return m_outlineDelegate ? m_outlineDelegate->heightOfRowByItem(self, item) : m_rowHeight;
}

bool QVXSourceListView::canSelectItem(const QModelIndex& item) const
{
    auto* self = const_cast<QVXSourceListView*>(this);
    return !m_outlineDelegate || m_outlineDelegate->shouldSelectItem(self, item.siblingAtColumn(0));
}

void QVXSourceListView::setOutlineDelegate(QVXOutlineViewDelegate* delegate)
{
    m_outlineDelegate = delegate;
    scheduleDelayedItemsLayout();
    viewport()->update();
}

qreal QVXSourceListView::heightOfRowByItem(QVXSourceListView*, const QModelIndex& item)
{
    return itemIsSourceGroup(item) ? m_rowHeight + kGroupRowExtraHeight : m_rowHeight;
}

bool QVXSourceListView::shouldSelectItem(QVXSourceListView*, const QModelIndex& item)
{
    return !itemIsSourceGroup(item);
}

void QVXSourceListView::selectionDidChange(QVXSourceListView*)
{
    // The edge lines of a run depend on its neighbours, which Qt's own update does not cover.
    if (m_appearance == FlatAppearance && selectionModel() && selectionModel()->selectedRows().size() > 1)
        viewport()->update();
}

void QVXSourceListView::setModel(QAbstractItemModel* model)
{
    QItemSelectionModel* previous = selectionModel();
    QTreeView::setModel(model);
    QItemSelectionModel* made = selectionModel();
    if (model) {
        auto* filtered = new SourceListSelectionModel(model, this);
        connect(model, &QObject::destroyed, filtered, &QObject::deleteLater);
        setSelectionModel(filtered);
        if (made && made != previous)
            made->deleteLater();
    }
    if (previous && previous != made && dynamic_cast<SourceListSelectionModel*>(previous))
        previous->deleteLater();
}

void QVXSourceListView::observeMainWindow()
{
    AppKit::Application* application = AppKit::Application::shared();
    if (!application || application == m_observedApplication)
        return;
    m_observedApplication = application;
    connect(application, &AppKit::Application::mainWindowChanged, this, [this] { followWindowState(); });
}

bool QVXSourceListView::windowIsMain() const
{
    const QWidget* own = window();
    const QWidget* active = QApplication::activeWindow();
    // The kit knows which of its windows is main; a program in the background has none.
    if (const auto* kitWindow = qobject_cast<const AppKit::Window*>(own); kitWindow && AppKit::Application::shared())
        return active && kitWindow->isMainWindow();
    if (!active)
        return false;
    if (active == own)
        return true;
    // A sheet or a panel of this window takes the keyboard but leaves the window main.
    const QWidget* owner = active->parentWidget() ? active->parentWidget()->window() : nullptr;
    const bool sheetOrPanel = active->windowModality() == Qt::WindowModal || active->windowType() == Qt::Sheet
                              || active->windowType() == Qt::Tool;
    return owner == own && sheetOrPanel;
}

bool QVXSourceListView::isFocused() const
{
    // Its window must be key and main. Qt counts a window whose sheet is active as active too;
    // the key window is the one that takes the keyboard.
    const QWidget* own = window();
    return QApplication::activeWindow() == own && own->focusWidget() == this && windowIsMain();
}

void QVXSourceListView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Window, color);
    setPalette(palette);
    viewport()->update();
}

void QVXSourceListView::followWindowState()
{
    setBackgroundColor(windowIsMain() ? MainWindowBackgroundColor() : InactiveBackgroundColor());
}

bool QVXSourceListView::event(QEvent* event)
{
    // Every widget of a window hears when the window is activated or deactivated, whichever
    // window the list is in now; no observation needs moving when the list changes windows.
    // The kit's own changes of main window arrive through observeMainWindow.
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        followWindowState();
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // The selection has a focused and an unfocused look.
        viewport()->update();
        break;
    default:
        break;
    }
    return QTreeView::event(event);
}

void QVXSourceListView::showEvent(QShowEvent* event)
{
    observeMainWindow();
    // A hidden list hears no activation changes: catch up with its window now.
    if (window()->isVisible())
        followWindowState();
    QTreeView::showEvent(event);
}

void QVXSourceListView::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        AppKit::CatchAtBoundary("QVXSourceListView::highlightSelectionInClipRect",
                                [&] { highlightSelectionInClipRect(&painter, event->rect()); });
    }
    QTreeView::paintEvent(event);
}

QRect QVXSourceListView::rowRect(const QModelIndex& item) const
{
    const QRect cell = visualRect(item);
    if (!cell.isValid())
        return {};
    const int left = -horizontalOffset();
    const int width = std::max(header()->length(), viewport()->width() + horizontalOffset());
    return {left, cell.y(), width, cell.height()};
}

QModelIndexList QVXSourceListView::rowsInRect(const QRect& clip) const
{
    QModelIndexList rows;
    if (!model())
        return rows;
    const int column = treePosition();
    const int x = columnViewportPosition(column) + columnWidth(column) / 2;
    for (QModelIndex item = indexAt(QPoint(x, clip.top())); item.isValid(); item = indexBelow(item)) {
        const QRect rect = rowRect(item);
        if (rect.top() > clip.bottom())
            break;
        rows.append(item.siblingAtColumn(0));
    }
    return rows;
}

bool QVXSourceListView::rowIsSelected(const QModelIndex& item) const
{
    return item.isValid() && selectionModel() && selectionModel()->isSelected(item.siblingAtColumn(0));
}

void QVXSourceListView::highlightSelectionInClipRect(QPainter* painter, const QRect& clip)
{
    if (m_appearance == FlatAppearance)
        drawFlatSelection(painter, clip);
    else
        drawGradientSelection(painter, clip);
}

void QVXSourceListView::drawGradientSelection(QPainter* painter, const QRect& clip)
{
    static const QImage focusedImage = QVX::FrameworkImage(QStringLiteral("highlight_blue"));
    static const QImage unfocusedImage = QVX::FrameworkImage(QStringLiteral("highlight_grey"));
    const QImage& image = isFocused() ? focusedImage : unfocusedImage;
    const qreal imageWidth = image.deviceIndependentSize().width();
    if (image.isNull() || imageWidth < 1.0)
        AppKit::RaiseFailure(QStringLiteral("Toolcrate/QVXAppKit/Views/QVXSourceList/QVXSourceListView"), __LINE__,
                             QStringLiteral("Missing gradient resource"));

    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const QModelIndex& item : rowsInRect(clip)) {
        const QRect row = rowRect(item);
        if (!rowIsSelected(item) || !row.intersects(clip))
            continue;
        // Tiles start on whole pixels so no seam shows between them.
        const qreal right = row.x() + row.width();
        for (qreal x = std::trunc(qreal(row.x())); x < right; x = std::trunc(x + imageWidth))
            painter->drawImage(QRectF(x, row.y(), imageWidth, row.height()), image);
    }
    painter->restore();
}

void QVXSourceListView::drawFlatSelection(QPainter* painter, const QRect& clip)
{
    const bool focused = isFocused();
    const QColor fill = focused ? ColorOf256(98, 120, 156) : ColorOf256(160, 160, 160);
    const QColor edge = focused ? ColorOf256(83, 103, 139) : ColorOf256(150, 150, 150);

    // A run of selected rows gets one line across its top and one across its bottom. Whether a
    // row starts or ends a run is read from its neighbours, so a run that continues beyond the
    // area being redrawn gets no stray line at the edge of that area.
    for (const QModelIndex& item : rowsInRect(clip)) {
        const QRect row = rowRect(item);
        if (!rowIsSelected(item) || !row.intersects(clip))
            continue;
        const QRectF rect(row);
        painter->fillRect(rect, fill);
        if (!rowIsSelected(indexAbove(item)))
            painter->fillRect(QRectF(rect.x(), rect.y(), rect.width(), 1.0), edge);
        if (!rowIsSelected(indexBelow(item)))
            painter->fillRect(QRectF(rect.x(), rect.y() + rect.height() - 1.0, rect.width(), 1.0), edge);
    }
}

void QVXSourceListView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    // Only a disclosure triangle, no tree lines: dark on the list, white on the selection.
    if (!model() || !model()->hasChildren(index))
        return;
    const int slot = indentation();
    const QRectF box(rect.right() + 1 - slot, rect.top(), slot, rect.height());
    const qreal size = 7.0;
    const QPointF centre = box.center();
    QPainterPath triangle;
    if (isExpanded(index)) {
        triangle.moveTo(centre.x() - size / 2, centre.y() - size / 4);
        triangle.lineTo(centre.x() + size / 2, centre.y() - size / 4);
        triangle.lineTo(centre.x(), centre.y() + size / 4 + 1.0);
    } else {
        triangle.moveTo(centre.x() - size / 4, centre.y() - size / 2);
        triangle.lineTo(centre.x() + size / 4 + 1.0, centre.y());
        triangle.lineTo(centre.x() - size / 4, centre.y() + size / 2);
    }
    triangle.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(triangle, rowIsSelected(index) ? QColor(Qt::white) : QColor(112, 112, 112));
    painter->restore();
}

QModelIndex QVXSourceListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex proposed = QTreeView::moveCursor(cursorAction, modifiers);
    bool downward = true;
    switch (cursorAction) {
    case MoveDown:
    case MovePageDown:
    case MoveHome:
    case MoveNext:
        downward = true;
        break;
    case MoveUp:
    case MovePageUp:
    case MoveEnd:
    case MovePrevious:
        downward = false;
        break;
    default:
        return proposed;
    }
    // The keyboard passes over rows that cannot be selected: first on in the direction of the
    // move, then back the other way; when there is none, the cursor stays where it was.
    for (const bool forward : {downward, !downward}) {
        QModelIndex item = proposed;
        while (item.isValid() && !canSelectItem(item))
            item = forward ? indexBelow(item) : indexAbove(item);
        if (item.isValid())
            return item;
    }
    return currentIndex();
}

QItemSelectionModel::SelectionFlags QVXSourceListView::selectionCommand(const QModelIndex& index,
                                                                        const QEvent* event) const
{
    if (index.isValid() && !canSelectItem(index))
        return QItemSelectionModel::NoUpdate;
    return QTreeView::selectionCommand(index, event);
}

void QVXSourceListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    if (m_appearance == FlatAppearance) {
        // A row's edge lines change when the row beside it is selected or deselected.
        for (const QItemSelection* changes : {&selected, &deselected}) {
            for (const QModelIndex& item : changes->indexes()) {
                if (item.column() != 0)
                    continue;
                viewport()->update(rowRect(indexAbove(item)));
                viewport()->update(rowRect(indexBelow(item)));
            }
        }
    }
    if (m_outlineDelegate)
        m_outlineDelegate->selectionDidChange(this);
}

#include "moc_QVXSourceListView.cpp"

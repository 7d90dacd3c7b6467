#include "Views/QVXSourceList/QVXSourceListColumn.h"

#include "AppKit/Exceptions.h"
#include "Views/QVXSourceList/QVXNameAndImageCell.h"
#include "Views/QVXSourceList/QVXSourceListCell.h"
#include "Views/QVXSourceList/QVXSourceListRoles.h"
#include "Views/QVXSourceList/QVXSourceListSupport.h"
#include "Views/QVXSourceList/QVXSourceListView.h"

#include <QLineEdit>
#include <QPainter>

#include <cmath>

QVXSourceListColumn::QVXSourceListColumn(QAbstractItemView* tableView)
    : QStyledItemDelegate(tableView)
    , m_tableView(tableView)
    , m_dataCell(std::make_shared<QVXNameAndImageCell>())
{
}

QVXSourceListColumn::~QVXSourceListColumn() = default;

void QVXSourceListColumn::setDataCell(std::shared_ptr<QVXNameAndImageCell> cell)
{
    m_dataCell = cell ? std::move(cell) : std::make_shared<QVXNameAndImageCell>();
    if (m_tableView)
        m_tableView->viewport()->update();
}

std::shared_ptr<QVXNameAndImageCell> QVXSourceListColumn::dataCellForRow(const QModelIndex& item) const
{
    const auto* sourceList = qobject_cast<const QVXSourceListView*>(m_tableView.data());
    if (item.isValid() && sourceList && sourceList->itemIsSourceGroup(item)) {
        auto group = std::make_shared<QVXSourceListSourceGroupCell>();
        group->setFont(m_dataCell->font());
        group->setElideMode(m_dataCell->elideMode());
        return group;
    }
    return m_dataCell;
}

QVariant QVXSourceListColumn::objectValueForItem(const QModelIndex& item)
{
    const QVariant display = item.data(Qt::DisplayRole);
    if (display.typeId() == QMetaType::QVariantMap)
        return display;
    const int editedRole =
        QVX::SourceListSupport::RoleForKey(item.model(), "edited", QVX::EditedItemRole);
    QVariantMap value;
    value.insert(QStringLiteral("name"), display.toString());
    const QVariant icon = item.data(Qt::DecorationRole);
    if (icon.isValid())
        value.insert(QStringLiteral("icon"), icon);
    value.insert(QStringLiteral("edited"), item.data(editedRole).toBool());
    // The colour the model gives the item's text, for a cell that shows it.
    const QVariant color = item.data(Qt::ForegroundRole);
    if (color.isValid())
        value.insert(QStringLiteral("textColor"), color);
    return value;
}

std::shared_ptr<QVXNameAndImageCell> QVXSourceListColumn::preparedCell(const QModelIndex& index) const
{
    auto cell = dataCellForRow(index);
    cell->setObjectValue(objectValueForItem(index));
    return cell;
}

void QVXSourceListColumn::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    AppKit::CatchAtBoundary("QVXSourceListColumn::paint", [&] {
        auto cell = preparedCell(index);
        auto* view = const_cast<QWidget*>(option.widget);
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        cell->setHighlighted(selected);
        painter->save();
        if (selected) {
            const QColor highlight = cell->highlightColor(view);
            if (highlight.isValid())
                painter->fillRect(option.rect, highlight);
        }
        painter->setClipRect(option.rect, Qt::IntersectClip);
        try {
            cell->drawWithFrame(painter, QRectF(option.rect), view);
        } catch (...) {
            painter->restore();
            cell->setHighlighted(false);
            throw;
        }
        painter->restore();
        cell->setHighlighted(false);
    });
}

QSize QVXSourceListColumn::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const QSizeF size = preparedCell(index)->cellSize();
    qreal height = size.height();
    if (const auto* sourceList = qobject_cast<const QVXSourceListView*>(m_tableView.data()))
        height = sourceList->heightOfRow(index);
    return {int(std::ceil(size.width())), int(std::ceil(height))};
}

QWidget* QVXSourceListColumn::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFont(m_dataCell->font());
    editor->setFrame(false);
    return editor;
}

void QVXSourceListColumn::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(objectValueForItem(index).toMap().value(QStringLiteral("name")).toString());
}

void QVXSourceListColumn::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        model->setData(index, line->text(), Qt::EditRole);
}

void QVXSourceListColumn::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    // The name is edited beside the icon, never over it.
    editor->setGeometry(preparedCell(index)->editingFrame(QRectF(option.rect)).toAlignedRect());
}

#include "moc_QVXSourceListColumn.cpp"

#include "MenuKeysOutineColumn.h"

#include "MenuKeysSeparatorCell.h"

#include <QPainter>
#include <QTreeView>

MenuKeysOutineColumn::MenuKeysOutineColumn(QObject* parent) : QStyledItemDelegate(parent)
{
    Q_ASSERT_X(qobject_cast<QTreeView*>(parent) || !parent, "MenuKeysOutineColumn", "the column belongs to an outline");
}

void MenuKeysOutineColumn::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(kMenuKeysSeparatorRole).toBool()) {
        MenuKeysSeparatorCell().drawInteriorWithFrame(painter, option.rect);
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

QSize MenuKeysOutineColumn::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.data(kMenuKeysSeparatorRole).toBool())
        size.setHeight(kMenuKeysSeparatorRowHeight);
    return size;
}

#include "moc_MenuKeysOutineColumn.cpp"

#pragma once
// The delegate of the menu outline's columns: separator rows are drawn by a
// MenuKeysSeparatorCell in rows three points high; every other row is drawn as usual.
#include <QStyledItemDelegate>

// The height of a separator row.
inline constexpr int kMenuKeysSeparatorRowHeight = 3;
// The item-data role that tells whether a row is a separator.
inline constexpr int kMenuKeysSeparatorRole = Qt::UserRole + 1;

class MenuKeysOutineColumn : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The delegate serves only an outline (a QTreeView).
    explicit MenuKeysOutineColumn(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

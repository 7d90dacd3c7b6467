#pragma once
// The column of an item view that draws its rows with name-and-image cells.
//
// It is the view's item delegate: for each row it takes the row's cell (dataCellForRow), gives
// it the item's name, icon and edited mark from the model, and lets it draw, measure itself or
// place the name's editor beside the icon. In a source list, group rows get a group cell of
// their own; every other row, in any item view, is drawn by the column's data cell.
#include <QPointer>
#include <QStyledItemDelegate>

#include <memory>

class QAbstractItemView;
class QVXNameAndImageCell;

class QVXSourceListColumn : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit QVXSourceListColumn(QAbstractItemView* tableView = nullptr);
    ~QVXSourceListColumn() override;

    // The view whose rows the column draws.
    QAbstractItemView* tableView() const { return m_tableView; }
    void setTableView(QAbstractItemView* view) { m_tableView = view; }

    // The cell that draws ordinary rows (a plain name-and-image cell unless set).
    std::shared_ptr<QVXNameAndImageCell> dataCell() const { return m_dataCell; }
    void setDataCell(std::shared_ptr<QVXNameAndImageCell> cell);

    // The cell for the row of `item`: a new group cell with the data cell's font and elide
    // mode when the view is a source list and the item is one of its groups; the data cell for
    // every other row and for no item at all.
    std::shared_ptr<QVXNameAndImageCell> dataCellForRow(const QModelIndex& item) const;

    // The object value a cell takes for `item`: the map the model gives as its display value,
    // or one made of the display value ("name"), the decoration ("icon"), the edited mark and,
    // when the model gives one, its text colour ("textColor").
    static QVariant objectValueForItem(const QModelIndex& item);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The row's cell, holding the item's value.
    std::shared_ptr<QVXNameAndImageCell> preparedCell(const QModelIndex& index) const;

    QPointer<QAbstractItemView> m_tableView;
    std::shared_ptr<QVXNameAndImageCell> m_dataCell;
};

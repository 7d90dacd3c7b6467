#pragma once
// The customization sheet of a toolbar: the toolbar's items as they stand (to reorder by
// dragging, to remove by dragging back to the palette or with Delete), the palette of every
// allowed item (to drag in), the default set (restored with one button), and the display and
// size modes. Every change applies to the toolbar at once; Done closes the sheet.
//
// ToolbarItemsModel is the list model of the toolbar's items behind the sheet: moving,
// removing and dropping rows change the toolbar under the user's rules (Toolbar::userMoveItem
// and the like), and its drags carry ToolbarIndividualItemDragType.
//
// The default set is dragged as a whole: dropped on the sheet's row or on the bar of a toolbar
// of the same identifier, it replaces the items (Toolbar::userRestoreDefaultItems).
#include <QAbstractListModel>
#include <QDialog>
#include <QPointer>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QListView;
class QListWidget;
class QMimeData;
class QPushButton;

namespace AppKit {

class Toolbar;

// Drag data for the whole default set of `toolbar`.
QMimeData* MakeToolbarDefaultSetDragData(const Toolbar* toolbar);
// Whether `data` is the default set of a toolbar with `toolbar`'s identifier.
bool IsToolbarDefaultSetDrag(const QMimeData* data, const Toolbar* toolbar);

class ToolbarItemsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdentifierRole = Qt::UserRole + 1 };

    explicit ToolbarItemsModel(Toolbar* toolbar, QObject* parent = nullptr);

    Toolbar* toolbar() const { return m_toolbar; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const override;
    // `row` is the gap to drop into (-1: the end; on an item: before it).
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;
    // One row at a time; `destinationChild` is the gap before which the row goes.
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent, int destinationChild) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // The row a drag from this model started at, when `data` came from it (else -1).
    int sourceRow(const QMimeData* data) const;

private:
    void toolbarChanged();

    QPointer<Toolbar> m_toolbar;
};

class ToolbarCustomizationSheet : public QDialog {
    Q_OBJECT
public:
    ToolbarCustomizationSheet(Toolbar* toolbar, QWidget* parent = nullptr);
    ~ToolbarCustomizationSheet() override;

    Toolbar* toolbar() const { return m_toolbar; }
    ToolbarItemsModel* itemsModel() const { return m_model; }

    // The palette's identifiers (the allowed items that can be made) and the default set.
    QStringList paletteIdentifiers() const;
    QStringList defaultSetIdentifiers() const { return m_defaultSet; }
    // What dragging the palette's row `row` carries (the caller owns it; null for no row).
    QMimeData* paletteDragData(int row) const;
    QListWidget* defaultSetRow() const { return m_defaultRow; }

    QListView* itemsView() const { return m_itemsView; }
    QListWidget* palette() const { return m_palette; }
    QComboBox* displayModeChooser() const { return m_displayMode; }
    QCheckBox* smallSizeBox() const { return m_smallSize; }
    QPushButton* defaultSetButton() const { return m_useDefaults; }
    QPushButton* doneButton() const { return m_done; }

private:
    void syncModes();

    QPointer<Toolbar> m_toolbar;
    ToolbarItemsModel* m_model = nullptr;
    QListView* m_itemsView = nullptr;
    QListWidget* m_palette = nullptr;
    QListWidget* m_defaultRow = nullptr;
    QStringList m_defaultSet;
    QComboBox* m_displayMode = nullptr;
    QCheckBox* m_smallSize = nullptr;
    QPushButton* m_useDefaults = nullptr;
    QPushButton* m_done = nullptr;
};

}  // namespace AppKit

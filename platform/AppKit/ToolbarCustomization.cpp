#include "AppKit/ToolbarCustomization.h"

#include "AppKit/Exceptions.h"
#include "AppKit/Toolbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <memory>

namespace AppKit {
namespace {

constexpr int kIconSize = 32;
const QSize kGridSize(96, 64);

// The default set on the drag pasteboard: the identifier of the toolbar it belongs to.
const QString kDefaultSetType = QStringLiteral("application/x-traceleaf-toolbar-default-set");

QIcon iconOf(ToolbarItem* item)
{
    if (!item->image().isNull())
        return item->image();
    if (item->view())
        return QIcon(item->view()->grab());
    return {};
}

QString titleOf(ToolbarItem* item)
{
    return item->label().isEmpty() ? item->paletteLabel() : item->label();
}

// A row of item icons laid out left to right. The list's own rearranging is off (the sheet's
// drags change the toolbar, never the list); a list that `takesDrops` still receives drops.
void setUpIconList(QListView* view, bool wrapping, bool takesDrops)
{
    view->setViewMode(QListView::IconMode);
    view->setFlow(QListView::LeftToRight);
    view->setWrapping(wrapping);
    view->setMovement(QListView::Static);
    // Drops arrive at the viewport: the list itself ignores every drag event that reaches it, and
    // a static list turns its viewport's drops off.
    view->viewport()->setAcceptDrops(takesDrops);
    view->setResizeMode(QListView::Adjust);
    view->setIconSize(QSize(kIconSize, kIconSize));
    view->setGridSize(kGridSize);
    view->setUniformItemSizes(true);
    view->setWordWrap(true);
}

// The toolbar as it stands: drag to reorder, drop palette items in, Delete removes.
class ItemsView : public QListView {
public:
    explicit ItemsView(ToolbarItemsModel* model, QWidget* parent) : QListView(parent), m_model(model)
    {
        setObjectName(QStringLiteral("toolbarItems"));
        setAccessibleName(ToolbarCustomizationSheet::tr("Toolbar"));
        setModel(model);
        setUpIconList(this, false, true);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setFixedHeight(kGridSize.height() + 24);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }

protected:
    void startDrag(Qt::DropActions) override
    {
        const QModelIndex index = currentIndex();
        if (!index.isValid() || !(m_model->flags(index) & Qt::ItemIsDragEnabled))
            return;
        auto* drag = new QDrag(this);
        drag->setMimeData(m_model->mimeData({index}));
        drag->setPixmap(index.data(Qt::DecorationRole).value<QIcon>().pixmap(kIconSize, kIconSize));
        drag->exec(Qt::MoveAction);
    }

    void dragEnterEvent(QDragEnterEvent* event) override { acceptIfDroppable(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { acceptIfDroppable(event); }

    void dropEvent(QDropEvent* event) override
    {
        const QMimeData* data = event->mimeData();
        const bool move = m_model->sourceRow(data) >= 0;
        const int gap = gapAt(event->position().toPoint());
        CatchAtBoundary("toolbar sheet drop", [&] {
            m_model->dropMimeData(data, move ? Qt::MoveAction : Qt::CopyAction, gap, 0, QModelIndex());
        });
        event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && currentIndex().isValid()) {
            m_model->removeRows(currentIndex().row(), 1);
            event->accept();
            return;
        }
        QListView::keyPressEvent(event);
    }

private:
    void acceptIfDroppable(QDragMoveEvent* event)
    {
        const bool move = m_model->sourceRow(event->mimeData()) >= 0;
        if (m_model->canDropMimeData(event->mimeData(), move ? Qt::MoveAction : Qt::CopyAction, -1, 0, QModelIndex())) {
            event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

    // The gap before the first item whose middle lies right of the point.
    int gapAt(const QPoint& position) const
    {
        const int rows = m_model->rowCount();
        for (int row = 0; row < rows; ++row) {
            if (position.x() < visualRect(m_model->index(row)).center().x())
                return row;
        }
        return rows;
    }

    ToolbarItemsModel* m_model;
};

// The allowed items: drag them into the toolbar; items dragged here from the toolbar leave it.
class PaletteList : public QListWidget {
public:
    PaletteList(Toolbar* toolbar, QWidget* parent) : QListWidget(parent), m_toolbar(toolbar)
    {
        setObjectName(QStringLiteral("palette"));
        setAccessibleName(ToolbarCustomizationSheet::tr("Items"));
        setUpIconList(this, true, true);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setMinimumHeight(2 * kGridSize.height() + 16);
    }

    QMimeData* dragData(int row) const
    {
        QListWidgetItem* entry = item(row);
        return entry ? MakeToolbarItemDragData(entry->data(ToolbarItemsModel::IdentifierRole).toString()) : nullptr;
    }

protected:
    QStringList mimeTypes() const override { return {ToolbarIndividualItemDragType}; }

    QMimeData* mimeData(const QList<QListWidgetItem*>& entries) const override
    {
        return entries.isEmpty() ? nullptr : dragData(row(entries.first()));
    }

    void startDrag(Qt::DropActions) override
    {
        QListWidgetItem* entry = currentItem();
        if (!entry)
            return;
        auto* drag = new QDrag(this);
        drag->setMimeData(dragData(row(entry)));
        drag->setPixmap(entry->icon().pixmap(kIconSize, kIconSize));
        drag->exec(Qt::CopyAction);
    }

    void dragEnterEvent(QDragEnterEvent* event) override { acceptIfFromToolbar(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { acceptIfFromToolbar(event); }

    void dropEvent(QDropEvent* event) override
    {
        const int index = ToolbarItemDragSourceIndex(event->mimeData(), m_toolbar);
        if (index < 0) {
            event->ignore();
            return;
        }
        CatchAtBoundary("toolbar sheet removal", [&] { m_toolbar->userRemoveItem(index); });
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }

private:
    void acceptIfFromToolbar(QDragMoveEvent* event)
    {
        if (ToolbarItemDragSourceIndex(event->mimeData(), m_toolbar) >= 0) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

    QPointer<Toolbar> m_toolbar;
};

// The default set, shown as it would stand in the toolbar: a press anywhere in it drags the
// whole set.
class DefaultSetRow : public QListWidget {
public:
    DefaultSetRow(Toolbar* toolbar, QWidget* parent) : QListWidget(parent), m_toolbar(toolbar)
    {
        setObjectName(QStringLiteral("defaultSet"));
        setAccessibleName(ToolbarCustomizationSheet::tr("Default set"));
        setUpIconList(this, false, false);
        setSelectionMode(QAbstractItemView::NoSelection);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(kGridSize.height() + 24);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressed = event->button() == Qt::LeftButton && count() > 0;
        m_pressPosition = event->position().toPoint();
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        event->accept();
        if (!m_pressed || !(event->buttons() & Qt::LeftButton)
            || (event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
            return;
        m_pressed = false;
        if (!m_toolbar)
            return;
        auto* drag = new QDrag(this);
        drag->setMimeData(MakeToolbarDefaultSetDragData(m_toolbar));
        drag->setPixmap(viewport()->grab());
        drag->setHotSpot(m_pressPosition);
        drag->exec(Qt::CopyAction);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        m_pressed = false;
        event->accept();
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

private:
    QPointer<Toolbar> m_toolbar;
    bool m_pressed = false;
    QPoint m_pressPosition;
};

}  // namespace

QMimeData* MakeToolbarDefaultSetDragData(const Toolbar* toolbar)
{
    auto* data = new QMimeData;
    data->setData(kDefaultSetType, toolbar ? toolbar->identifier().toUtf8() : QByteArray());
    return data;
}

bool IsToolbarDefaultSetDrag(const QMimeData* data, const Toolbar* toolbar)
{
    return data && toolbar && data->hasFormat(kDefaultSetType) && QString::fromUtf8(data->data(kDefaultSetType)) == toolbar->identifier();
}

// ToolbarItemsModel

ToolbarItemsModel::ToolbarItemsModel(Toolbar* toolbar, QObject* parent) : QAbstractListModel(parent), m_toolbar(toolbar)
{
    if (toolbar) {
        connect(toolbar, &Toolbar::itemsChanged, this, &ToolbarItemsModel::toolbarChanged);
        connect(toolbar, &QObject::destroyed, this, &ToolbarItemsModel::toolbarChanged);
    }
}

void ToolbarItemsModel::toolbarChanged()
{
    beginResetModel();
    endResetModel();
}

int ToolbarItemsModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_toolbar)
        return 0;
    return int(m_toolbar->items().size());
}

QVariant ToolbarItemsModel::data(const QModelIndex& index, int role) const
{
    if (!m_toolbar || !index.isValid() || index.row() >= m_toolbar->items().size())
        return {};
    ToolbarItem* item = m_toolbar->items().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return titleOf(item);
    case Qt::DecorationRole:
        return iconOf(item);
    case Qt::ToolTipRole:
        return item->toolTip();
    case IdentifierRole:
        return item->identifier();
    default:
        return {};
    }
}

Qt::ItemFlags ToolbarItemsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_toolbar && index.row() >= m_toolbar->indexOfFirstMovableItem())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

Qt::DropActions ToolbarItemsModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions ToolbarItemsModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

QStringList ToolbarItemsModel::mimeTypes() const
{
    return {ToolbarIndividualItemDragType};
}

QMimeData* ToolbarItemsModel::mimeData(const QModelIndexList& indexes) const
{
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && m_toolbar && index.row() < m_toolbar->items().size())
            return MakeToolbarItemDragData(index.data(IdentifierRole).toString(), m_toolbar, index.row());
    }
    return nullptr;
}

int ToolbarItemsModel::sourceRow(const QMimeData* data) const
{
    return ToolbarItemDragSourceIndex(data, m_toolbar);
}

bool ToolbarItemsModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    if (!m_toolbar || !m_toolbar->allowsUserCustomization())
        return false;
    if (sourceRow(data) >= 0 || IsToolbarDefaultSetDrag(data, m_toolbar))
        return true;
    const QString identifier = ToolbarItemIdentifierFromDragData(data);
    return !identifier.isEmpty() && m_toolbar->allowedItemIdentifiers().contains(identifier);
}

bool ToolbarItemsModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    if (action == Qt::IgnoreAction || !canDropMimeData(data, action, row, column, parent))
        return false;
    if (IsToolbarDefaultSetDrag(data, m_toolbar))
        return m_toolbar->userRestoreDefaultItems();
    int gap = row;
    if (gap < 0)
        gap = parent.isValid() ? parent.row() : rowCount();
    const int source = sourceRow(data);
    if (source >= 0)
        return m_toolbar->userMoveItem(source, gap > source ? gap - 1 : gap);
    return m_toolbar->userInsertItem(ToolbarItemIdentifierFromDragData(data), gap);
}

bool ToolbarItemsModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent, int destinationChild)
{
    if (!m_toolbar || sourceParent.isValid() || destinationParent.isValid() || count != 1)
        return false;
    return m_toolbar->userMoveItem(sourceRow, destinationChild > sourceRow ? destinationChild - 1 : destinationChild);
}

bool ToolbarItemsModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (!m_toolbar || parent.isValid() || count < 1 || row < m_toolbar->indexOfFirstMovableItem() || row + count > rowCount()
        || !m_toolbar->allowsUserCustomization())
        return false;
    for (int index = row + count - 1; index >= row; --index)
        m_toolbar->userRemoveItem(index);
    return true;
}

// ToolbarCustomizationSheet

ToolbarCustomizationSheet::ToolbarCustomizationSheet(Toolbar* toolbar, QWidget* parent) : QDialog(parent), m_toolbar(toolbar)
{
    setObjectName(QStringLiteral("ToolbarCustomizationSheet"));
    setWindowTitle(tr("Customize Toolbar"));
    m_model = new ToolbarItemsModel(toolbar, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Drag items into the toolbar. Drag an item back to the palette to remove it."), this));
    m_itemsView = new ItemsView(m_model, this);
    layout->addWidget(m_itemsView);

    auto* palette = new PaletteList(toolbar, this);
    m_palette = palette;
    layout->addWidget(m_palette, 1);

    auto makeEntry = [this](QListWidget* list, const QString& identifier) {
        std::unique_ptr<ToolbarItem> item(m_toolbar->makePaletteItem(identifier));
        if (!item)
            return;
        const QString title = item->paletteLabel().isEmpty() ? item->label() : item->paletteLabel();
        auto* entry = new QListWidgetItem(iconOf(item.get()), title, list);
        entry->setData(ToolbarItemsModel::IdentifierRole, identifier);
        entry->setToolTip(item->toolTip());
    };
    if (toolbar) {
        for (const QString& identifier : toolbar->allowedItemIdentifiers())
            makeEntry(m_palette, identifier);
    }

    layout->addWidget(new QLabel(tr("…or drag the default set into the toolbar:"), this));
    auto* defaults = new QHBoxLayout;
    m_defaultRow = new DefaultSetRow(toolbar, this);
    if (toolbar) {
        for (const QString& identifier : toolbar->defaultItemIdentifiers()) {
            const int before = m_defaultRow->count();
            makeEntry(m_defaultRow, identifier);
            if (m_defaultRow->count() > before)
                m_defaultSet.append(identifier);
        }
    }
    defaults->addWidget(m_defaultRow, 1);
    m_useDefaults = new QPushButton(tr("Use Default Set"), this);
    m_useDefaults->setAutoDefault(false);
    connect(m_useDefaults, &QPushButton::clicked, this, [this] {
        if (m_toolbar)
            CatchAtBoundary("toolbar default set", [&] { m_toolbar->userRestoreDefaultItems(); });
    });
    defaults->addWidget(m_useDefaults, 0, Qt::AlignVCenter);
    layout->addLayout(defaults);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(tr("Show:"), this));
    m_displayMode = new QComboBox(this);
    m_displayMode->addItem(tr("Icon and Text"), int(Toolbar::DisplayModeIconAndLabel));
    m_displayMode->addItem(tr("Icon Only"), int(Toolbar::DisplayModeIconOnly));
    m_displayMode->addItem(tr("Text Only"), int(Toolbar::DisplayModeLabelOnly));
    bottom->addWidget(m_displayMode);
    m_smallSize = new QCheckBox(tr("Use small size"), this);
    bottom->addWidget(m_smallSize);
    bottom->addStretch(1);
    m_done = new QPushButton(tr("Done"), this);
    m_done->setDefault(true);
    bottom->addWidget(m_done);
    layout->addLayout(bottom);

    syncModes();
    connect(m_displayMode, &QComboBox::currentIndexChanged, this, [this] {
        if (m_toolbar)
            m_toolbar->setDisplayMode(Toolbar::DisplayMode(m_displayMode->currentData().toInt()));
    });
    connect(m_smallSize, &QCheckBox::toggled, this, [this](bool small) {
        if (m_toolbar)
            m_toolbar->setSizeMode(small ? Toolbar::SizeModeSmall : Toolbar::SizeModeRegular);
    });
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    if (toolbar)
        connect(toolbar, &Toolbar::displayModeChanged, this, &ToolbarCustomizationSheet::syncModes);
    resize(640, 420);
}

ToolbarCustomizationSheet::~ToolbarCustomizationSheet() = default;

QStringList ToolbarCustomizationSheet::paletteIdentifiers() const
{
    QStringList identifiers;
    for (int row = 0; row < m_palette->count(); ++row)
        identifiers.append(m_palette->item(row)->data(ToolbarItemsModel::IdentifierRole).toString());
    return identifiers;
}

QMimeData* ToolbarCustomizationSheet::paletteDragData(int row) const
{
    return static_cast<PaletteList*>(m_palette)->dragData(row);
}

void ToolbarCustomizationSheet::syncModes()
{
    if (!m_toolbar)
        return;
    const QSignalBlocker blockMode(m_displayMode);
    const QSignalBlocker blockSize(m_smallSize);
    const Toolbar::DisplayMode mode = m_toolbar->displayMode() == Toolbar::DisplayModeDefault ? Toolbar::DisplayModeIconAndLabel
                                                                                               : m_toolbar->displayMode();
    m_displayMode->setCurrentIndex(m_displayMode->findData(int(mode)));
    m_smallSize->setChecked(m_toolbar->sizeMode() == Toolbar::SizeModeSmall);
}

}  // namespace AppKit

#include "moc_ToolbarCustomization.cpp"

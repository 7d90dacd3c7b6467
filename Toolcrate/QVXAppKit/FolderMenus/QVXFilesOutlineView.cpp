#include "FolderMenus/QVXFilesOutlineView.h"
#include "AppKit/TextResources.h"

#include "FolderMenus/QVXFilesMenuController.h"
#include "FolderMenus/QVXFolderMenuNames.h"

#include "AppKit/MainMenu.h"
#include "CocoaAdditions/QVXEventAdditions.h"
#include "CocoaAdditions/QVXUserDefaultsAdditions.h"
#include "Files/Files.h"
#include "Foundation/UserDefaults.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/IconCache.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSet>

#include <cmath>
#include <functional>
#include <utility>

// --- Model ---------------------------------------------------------------------------------------

QVXFilesMenuModel::QVXFilesMenuModel(QObject* parent) : QAbstractItemModel(parent) {}

void QVXFilesMenuModel::setRootMenu(QMenu* menu)
{
    beginResetModel();
    mRoot = menu;
    endResetModel();
}

void QVXFilesMenuModel::setShowIcons(bool show)
{
    if (mShowIcons == show)
        return;
    mShowIcons = show;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

void QVXFilesMenuModel::reload()
{
    beginResetModel();
    endResetModel();
}

void QVXFilesMenuModel::beginRebuild()
{
    beginResetModel();
}

void QVXFilesMenuModel::endRebuild()
{
    endResetModel();
}

QAction* QVXFilesMenuModel::itemAt(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<QAction*>(index.internalPointer()) : nullptr;
}

QMenu* QVXFilesMenuModel::menuOf(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return mRoot;
    return itemAt(parent)->menu();
}

QMenu* QVXFilesMenuModel::containingMenu(QAction* item) const
{
    for (QObject* object : item->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(object))
            return menu;
    }
    return nullptr;
}

QModelIndex QVXFilesMenuModel::indexOf(QAction* item) const
{
    QMenu* menu = item ? containingMenu(item) : nullptr;
    if (!menu)
        return {};
    const int row = int(menu->actions().indexOf(item));
    return row < 0 ? QModelIndex() : createIndex(row, 0, item);
}

QModelIndex QVXFilesMenuModel::index(int row, int column, const QModelIndex& parent) const
{
    QMenu* menu = menuOf(parent);
    if (!menu || column != 0 || row < 0)
        return {};
    const QList<QAction*> items = menu->actions();
    if (row >= items.size())
        return {};
    return createIndex(row, 0, items.at(row));
}

QModelIndex QVXFilesMenuModel::parent(const QModelIndex& index) const
{
    QAction* item = itemAt(index);
    QMenu* menu = item ? containingMenu(item) : nullptr;
    if (!menu || menu == mRoot)
        return {};
    return indexOf(menu->menuAction());
}

int QVXFilesMenuModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    QMenu* menu = menuOf(parent);
    return menu ? int(menu->actions().size()) : 0;
}

int QVXFilesMenuModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool QVXFilesMenuModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return mRoot && !mRoot->actions().isEmpty();
    return itemAt(parent)->menu() != nullptr;
}

QVariant QVXFilesMenuModel::iconOf(QAction* item) const
{
    QVariantMap object = QVXFilesMenuController::representedObject(item);
    const QVariant cached = object.value(QStringLiteral("image"));
    if (cached.isValid())
        return cached;
    const QByteArray path = QFile::encodeName(object.value(QStringLiteral("path")).toString());
    FSRef ref{};
    // A file that is gone has no icon, and nothing is kept for it.
    if (path.isEmpty() || FSPathMakeRef(reinterpret_cast<const UInt8*>(path.constData()), &ref, nullptr) != noErr)
        return {};
    const QImage image = QVX::gIconCache.GetIcon16(CFileSpec(ref));
    if (image.isNull())
        return {};
    object.insert(QStringLiteral("image"), image);
    QVXFilesMenuController::setRepresentedObject(item, object);
    return image;
}

QVariant QVXFilesMenuModel::data(const QModelIndex& index, int role) const
{
    QAction* item = itemAt(index);
    if (!item)
        return {};
    const bool separator = item->isSeparator();
    switch (role) {
    case Qt::DisplayRole:
        return separator ? QString() : item->text();
    case Qt::ToolTipRole:
        return separator ? QVariant() : QVariant(AppKit::PlainToolTip(item->toolTip()));
    case Qt::DecorationRole:
        return separator || !mShowIcons ? QVariant() : iconOf(item);
    case KeyTextRole: {
        if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(item))
            return QVXFolderMenuKeyDisplayText(menuItem->keyEquivalent());
        return QString();
    }
    case IsSeparatorRole:
        return separator;
    default:
        return {};
    }
}

Qt::ItemFlags QVXFilesMenuModel::flags(const QModelIndex& index) const
{
    QAction* item = itemAt(index);
    if (!item)
        return Qt::NoItemFlags;
    if (item->isSeparator())
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!item->menu())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

// --- Rows ----------------------------------------------------------------------------------------

QFont QVXFilesMenuItemDelegate::keyBindingFont()
{
    static const QFont font = [] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setPointSizeF(10.0);
        return f;
    }();
    return font;
}

QSize QVXFilesMenuItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(QVXFilesMenuModel::IsSeparatorRole).toBool())
        return {option.rect.width(), 3};
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString keyText = index.data(QVXFilesMenuModel::KeyTextRole).toString();
    if (!keyText.isEmpty())
        size.rwidth() += QFontMetrics(keyBindingFont()).horizontalAdvance(keyText) + 4;
    size.setHeight(rowHeight);
    return size;
}

void QVXFilesMenuItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    if (index.data(QVXFilesMenuModel::IsSeparatorRole).toBool()) {
        painter->save();
        painter->setPen(QColor(Qt::gray));
        const int y = int(std::floor(option.rect.y() + option.rect.height() * 0.5 - 0.5));
        painter->drawLine(option.rect.left(), y, option.rect.right(), y);
        painter->restore();
        return;
    }
    QStyleOptionViewItem textOption = option;
    const QString keyText = index.data(QVXFilesMenuModel::KeyTextRole).toString();
    if (!keyText.isEmpty()) {
        const QFontMetrics metrics(keyBindingFont());
        const int width = metrics.horizontalAdvance(keyText) + 4;
        QRect keyRect = option.rect;
        keyRect.setLeft(option.rect.right() - width);
        textOption.rect.setRight(keyRect.left() - 1);
        // The selection runs under the key text too.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())
            ->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        painter->save();
        painter->setFont(keyBindingFont());
        painter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                   : QPalette::Text));
        painter->drawText(keyRect, Qt::AlignVCenter | Qt::AlignLeft, keyText);
        painter->restore();
    }
    QStyledItemDelegate::paint(painter, textOption, index);
}

// --- View ----------------------------------------------------------------------------------------

namespace {
const QString kFontChanged = QStringLiteral("kPrefInspectorFontChanged");
const QString kKeyChanged = QStringLiteral("QVXFileMenuItemKeyEquivalentChanged");
}  // namespace

QVXFilesOutlineView::QVXFilesOutlineView(QWidget* parent) : QTreeView(parent)
{
    mModel = new QVXFilesMenuModel(this);
    mDelegate = new QVXFilesMenuItemDelegate(this);
    setModel(mModel);
    setItemDelegate(mDelegate);
    setHeaderHidden(true);
    setUniformRowHeights(false);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(true);
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (mModel->itemAt(index) && !mModel->itemAt(index)->isSeparator()) {
            setCurrentIndex(index);
            doInvoke(this);
        }
    });
    setupCellFont();

    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, kKeyChanged, nullptr, [this](const Foundation::Notification&) {
        viewport()->update();
    });
    center.addObserver(this, kFontChanged, &Foundation::UserDefaults::standardUserDefaults(),
                       [this](const Foundation::Notification&) { setupCellFont(); });
}

QVXFilesOutlineView::~QVXFilesOutlineView()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void QVXFilesOutlineView::setupCellFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(11.0);
    if (const auto stored = QVX::FontForKey(Foundation::UserDefaults::standardUserDefaults(),
                                            QStringLiteral("PrefInspectorFont")))
        font = *stored;
    setFont(font);
    mDelegate->rowHeight = std::max(16, QFontMetrics(font).height() + 2);
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void QVXFilesOutlineView::setMenuController(QVXFilesMenuController* controller)
{
    if (controller == mMenuController)
        return;
    if (mRebuiltConnection)
        disconnect(mRebuiltConnection);
    if (mWillRebuildConnection)
        disconnect(mWillRebuildConnection);
    if (mRebuilding) {
        mModel->endRebuild();
        mRebuilding = false;
    }
    mMenuController = controller;
    if (controller) {
        mWillRebuildConnection = connect(controller, &QVXFilesMenuController::menuWillRebuild, this,
                                         [this] { menuWillChange(); });
        mRebuiltConnection = connect(controller, &QVXFilesMenuController::menuRebuilt, this,
                                     [this] { menuDidChange(); });
    }
    mModel->setRootMenu(controller ? controller->rootMenu() : nullptr);
}

bool QVXFilesOutlineView::showIcons() const
{
    return mModel->showIcons();
}

void QVXFilesOutlineView::setShowIcons(bool show)
{
    mModel->setShowIcons(show);
    viewport()->update();
}

QAction* QVXFilesOutlineView::selectedMenuItem() const
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? nullptr : mModel->itemAt(selected.first());
}

void QVXFilesOutlineView::menuWillChange()
{
    if (mRebuilding)
        return;
    // The folders that are open and the item that is selected, found while the rows still
    // match the menu: the rows read the menu itself, which the rebuild is about to change.
    mExpandedBeforeRebuild.clear();
    std::function<void(const QModelIndex&)> collect = [&](const QModelIndex& parent) {
        for (int row = 0; row < mModel->rowCount(parent); ++row) {
            const QModelIndex index = mModel->index(row, 0, parent);
            if (isExpanded(index)) {
                mExpandedBeforeRebuild.append(mModel->itemAt(index));
                collect(index);
            }
        }
    };
    collect({});
    mSelectedBeforeRebuild = selectedMenuItem();
    mRebuilding = true;
    mModel->beginRebuild();
}

void QVXFilesOutlineView::menuDidChange()
{
    // A change the outline was not told of beforehand reloads all the same.
    if (!mRebuilding)
        menuWillChange();
    mRebuilding = false;
    mModel->endRebuild();
    // The folders that were open stay open, and the selected item stays selected.
    for (const QPointer<QAction>& item : std::exchange(mExpandedBeforeRebuild, {})) {
        if (item)
            expand(mModel->indexOf(item));
    }
    if (const QPointer<QAction> selected = std::exchange(mSelectedBeforeRebuild, nullptr))
        setCurrentIndex(mModel->indexOf(selected));
}

void QVXFilesOutlineView::doInvoke(QObject*)
{
    QAction* item = selectedMenuItem();
    if (!item || !mMenuController)
        return;
    if (QVX::IsOptionKeyDown())
        mMenuController->doRevealInFinder(item);
    else
        mMenuController->doInvoke(item);
}

void QVXFilesOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && (mModel->flags(index) & Qt::ItemIsSelectable))
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    if (mContextMenu) {
        AppKit::MainMenu::watchMenu(mContextMenu);
        mContextMenu->popup(event->globalPos());
    }
    event->accept();
}

#include "moc_QVXFilesOutlineView.cpp"

#include "BrowserModel.h"
#include "AppKit/TextResources.h"

#include "BrowserView.h"

#include "services/DisplayText.h"
#include "services/OSALock.h"
#include "services/ObjectSpecifiers.h"

#include "MacToolboxLib/IconCache.h"
#include "MacToolboxLib/MessageTemplates.h"

#include "AppKit/Pasteboard.h"
#include "Foundation/UserDefaults.h"

#include "CarbonCore/TryOr.h"

#include <QColor>
#include <QHash>
#include <QMimeData>
#include <QPainter>

#include <unordered_set>

namespace {

const QColor kErrorColor(255, 128, 0);
const QColor kStatusColor(128, 128, 128);

QImage DrawBadge(const QString& label, const QColor& color)
{
    QImage image(14, 14, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(0.5, 1.5, 13, 11), 3, 3);
    QFont font;
    font.setPixelSize(label.size() > 1 ? 7 : 9);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 1, 14, 12), Qt::AlignCenter, label);
    return image;
}

QImage DrawLock()
{
    QImage image(14, 14, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 90, 90), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(3.5, 1.5, 7, 8), 0, 180 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(90, 90, 90));
    painter.drawRoundedRect(QRectF(2, 6, 10, 7), 1.5, 1.5);
    return image;
}

QImage DrawErrorMark()
{
    QImage image(14, 14, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kErrorColor);
    painter.drawEllipse(QRectF(1, 1, 12, 12));
    QFont font;
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(1, 1, 12, 12), Qt::AlignCenter, QStringLiteral("!"));
    return image;
}

bool IsTextType(DescType type)
{
    return type == FOUR_CHAR_CODE("TEXT") || type == FOUR_CHAR_CODE("STXT") || type == FOUR_CHAR_CODE("utxt") || type == FOUR_CHAR_CODE("utf8") || type == FOUR_CHAR_CODE("itxt") || type == FOUR_CHAR_CODE("sutx");
}

QString BadgeNameForType(DescType type)
{
    switch (type) {
    case FOUR_CHAR_CODE("STXT"): return QStringLiteral("StyledText14x14");
    case FOUR_CHAR_CODE("itxt"): return QStringLiteral("IntlText14x14");
    case FOUR_CHAR_CODE("utf8"): return QStringLiteral("UTF8Text14x14");
    case FOUR_CHAR_CODE("utxt"): return QStringLiteral("UTF16Text14x14");
    default: return {};
    }
}

QVX::IconCache& Icons()
{
    static QVX::IconCache cache;
    return cache;
}

}  // namespace

QImage BrowserBadgeImage(const QString& name)
{
    static QHash<QString, QImage> images;
    auto found = images.constFind(name);
    if (found != images.constEnd())
        return *found;
    QImage image;
    if (name == QLatin1String("Locked14x14"))
        image = DrawLock();
    else if (name == QLatin1String("UTF8Text14x14"))
        image = DrawBadge(QStringLiteral("8"), QColor(70, 120, 200));
    else if (name == QLatin1String("UTF16Text14x14"))
        image = DrawBadge(QStringLiteral("16"), QColor(70, 120, 200));
    else if (name == QLatin1String("IntlText14x14"))
        image = DrawBadge(QStringLiteral("i"), QColor(110, 110, 170));
    else if (name == QLatin1String("StyledText14x14"))
        image = DrawBadge(QStringLiteral("S"), QColor(150, 90, 160));
    else if (name == QLatin1String("Error2Line"))
        image = DrawErrorMark();
    images.insert(name, image);
    return image;
}

BrowserModel::BrowserModel(BrowserView* view) : QAbstractItemModel(view), mView(view) {}

CBrowserAbstractItem* BrowserModel::itemOf(BrowserViewNode* node) const
{
    return node ? node->browserNodeModel() : mView->rootItem();
}

BrowserViewNode* BrowserModel::nodeForIndex(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<BrowserViewNode*>(index.internalPointer()) : nullptr;
}

std::vector<BrowserViewNodeRef> BrowserModel::liveChildren(BrowserViewNode* node) const
{
    std::vector<BrowserViewNodeRef> nodes;
    CBrowserAbstractItem* item = itemOf(node);
    if (!item)
        return nodes;
    if (!node && mView->showsRootItem()) {
        nodes.push_back(item->GetNode());
        return nodes;
    }
    ItemLock lock(item->GetMutex());
    if (node && node->browserNodeModel() != item)
        return nodes;
    const auto& children = item->GetSubItems();
    nodes.reserve(children.size());
    for (CBrowserAbstractItem* child : children)
        nodes.push_back(child->GetNode());
    return nodes;
}

const std::vector<BrowserViewNode*>& BrowserModel::childrenOf(BrowserViewNode* node) const
{
    auto found = mChildren.find(node);
    if (found != mChildren.end())
        return *found;
    std::vector<BrowserViewNode*> list;
    const std::vector<BrowserViewNodeRef> live = liveChildren(node);
    list.reserve(live.size());
    int row = 0;
    for (const BrowserViewNodeRef& child : live) {
        mInfo.insert(child.get(), NodeInfo{child, node, row++});
        list.push_back(child.get());
    }
    return *mChildren.insert(node, std::move(list));
}

void BrowserModel::renumber(BrowserViewNode* parent)
{
    auto found = mChildren.find(parent);
    if (found == mChildren.end())
        return;
    int row = 0;
    for (BrowserViewNode* child : *found) {
        auto info = mInfo.find(child);
        if (info != mInfo.end())
            info->row = row;
        ++row;
    }
}

void BrowserModel::forgetSubtree(BrowserViewNode* node)
{
    auto found = mChildren.find(node);
    if (found != mChildren.end()) {
        const std::vector<BrowserViewNode*> children = *found;
        mChildren.erase(found);
        for (BrowserViewNode* child : children)
            forgetSubtree(child);
    }
    mCells.remove(node);
    mShownExpandable.remove(node);
    if (node)
        mInfo.remove(node);
}

void BrowserModel::rowChanged(BrowserViewNode* node)
{
    emit dataChanged(indexForNode(node, 0), indexForNode(node, 1));
    const auto shown = mShownExpandable.constFind(node);
    if (shown == mShownExpandable.constEnd())
        return;  // the view never asked: it asks when it lays the row out
    const bool expandable = rowHasChildren(node);
    if (*shown == expandable)
        return;
    emit layoutAboutToBeChanged();
    mShownExpandable.insert(node, expandable);
    emit layoutChanged();
}

QModelIndex BrowserModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column > 1)
        return {};
    const auto& children = childrenOf(nodeForIndex(parent));
    if (std::size_t(row) >= children.size())
        return {};
    return createIndex(row, column, children[std::size_t(row)]);
}

QModelIndex BrowserModel::parent(const QModelIndex& child) const
{
    BrowserViewNode* node = nodeForIndex(child);
    if (!node)
        return {};
    auto info = mInfo.constFind(node);
    if (info == mInfo.constEnd() || !info->parent)
        return {};
    return indexForNode(info->parent);
}

QModelIndex BrowserModel::indexForNode(BrowserViewNode* node, int column) const
{
    if (!node)
        return {};
    auto info = mInfo.constFind(node);
    if (info == mInfo.constEnd()) {
        // A row the view has not reached yet: learn the children of its ancestors, from the
        // root down.
        CBrowserAbstractItem* item = node->browserNodeModel();
        if (!item)
            return {};
        std::vector<CBrowserAbstractItem*> chain;
        for (CBrowserAbstractItem* parent = item->GetParent(); parent; parent = parent->GetParent())
            chain.push_back(parent);
        const bool showsRoot = mView->showsRootItem();
        if (chain.empty() ? !(showsRoot && item == mView->rootItem()) : chain.back() != mView->rootItem())
            return {};
        childrenOf(nullptr);
        for (auto ancestor = chain.rbegin(); ancestor != chain.rend(); ++ancestor) {
            if (*ancestor == mView->rootItem() && !showsRoot)
                continue;
            BrowserViewNodeRef ancestorNode = (*ancestor)->GetNode();
            if (!mInfo.contains(ancestorNode.get()))
                return {};
            childrenOf(ancestorNode.get());
        }
        info = mInfo.constFind(node);
        if (info == mInfo.constEnd())
            return {};
    }
    return createIndex(info->row, column, node);
}

int BrowserModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(childrenOf(nodeForIndex(parent)).size());
}

int BrowserModel::columnCount(const QModelIndex&) const
{
    return 2;
}

bool BrowserModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return false;
    BrowserViewNode* node = nodeForIndex(parent);
    if (!node)
        return !childrenOf(nullptr).empty();
    const bool expandable = rowHasChildren(node);
    // Only the first answer is kept: a later one may come before the change it reflects was
    // announced (rowChanged), while the view still shows the expander it was told of.
    mShownExpandable.insert(node, mShownExpandable.value(node, expandable));
    return expandable;
}

bool BrowserModel::rowHasChildren(BrowserViewNode* node) const
{
    auto known = mChildren.constFind(node);
    if (known != mChildren.constEnd() && !known->empty())
        return true;
    SOSAThreadLocker scripting;
    CBrowserAbstractItem* item = node->browserNodeModel();
    if (!item)
        return false;
    ItemLock lock(item->GetMutex());
    try {
        return item->IsExpandable();
    } catch (...) {
        return false;
    }
}

bool BrowserModel::canFetchMore(const QModelIndex& parent) const
{
    BrowserViewNode* node = nodeForIndex(parent);
    if (!node)
        return false;
    SOSAThreadLocker scripting;
    CBrowserAbstractItem* item = node->browserNodeModel();
    if (!item)
        return false;
    ItemLock lock(item->GetMutex());
    try {
        return item->IsExpandable() && !item->IsExpanded();
    } catch (...) {
        return false;
    }
}

void BrowserModel::fetchMore(const QModelIndex& parent)
{
    if (BrowserViewNode* node = nodeForIndex(parent))
        mView->expandModelRow(node);
}

Qt::ItemFlags BrowserModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

Qt::DropActions BrowserModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

QStringList BrowserModel::mimeTypes() const
{
    return {AppKit::Pasteboard::mimeTypeForType(QStringLiteral("CorePasteboardFlavorType 0x6F626A20")),
            AppKit::Pasteboard::mimeTypeForType(AppKit::StringPboardType)};
}

QMimeData* BrowserModel::mimeData(const QModelIndexList& indexes) const
{
    // The view hands the selected cells in the order they were selected; the first one names
    // the row.
    for (const QModelIndex& index : indexes) {
        if (BrowserViewNode* node = nodeForIndex(index))
            return mView->dragDataForItem(node->browserNodeModel());
    }
    return nullptr;
}

QVariant BrowserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return section == 0 ? QStringLiteral("Name") : QStringLiteral("Value");
    return {};
}

void BrowserModel::prepareCells(CBrowserAbstractItem* item, CellPair& out) const
{
    item->ClearRefreshed();
    item->ItemWillBeShown();
    const bool changed = item->IsChanged();
    // Name column.
    TCLString title = item->GetTitle();
    if (item->IsCoerced()) {
        const COSAComponentRef component = item->GetOSAComponent();
        title = ReplaceParams(u"^0 as ^1", title, GetDescTypeDisplayName(component.get(), item->GetDesiredType(), false));
    }
    out.name.text = QString::fromStdU16String(title);
    out.name.changed = changed;
    out.name.popup = item->GetSortGroup() == CBrowserAbstractItem::kElementListGroup;
    out.name.bold = item->GetSortGroup() == CBrowserAbstractItem::kElementListGroup;
    out.name.italic = item->GetSortGroup() == CBrowserAbstractItem::kPropertyGroup;

    // Value column.
    Cell& value = out.value;
    TCLString description;
    bool isError = false;
    item->GetDescription(description, isError);
    value.text = QString::fromStdU16String(description);
    value.changed = changed;
    value.popup = item->IsEditable() && item->HasValueMenu();
    if (mView->statusItem() == item && !mView->status().isNull()) {
        value.text = mView->status();
        value.color = kStatusColor;
        value.changed = false;
        return;
    }
    if (isError) {
        value.error = true;
        value.color = kErrorColor;
        value.images.push_back(BrowserBadgeImage(QStringLiteral("Error2Line")));
        return;
    }
    const DescType type = item->IsCoerced() ? item->GetDesiredType() : item->GetValueType();
    std::vector<QImage> images;
    // A value whose icons cannot be had shows those found so far.
    TryOr(false, [&] {
        const CAEDescReader& desc = item->GetValueDesc();
        if (type == typeObjectSpecifier) {
            CAEDesc address;
            if (GetObjectSpecifierApplication(desc, address))
                images.push_back(Icons().GetIcon14(address));
        } else if (type == FOUR_CHAR_CODE("psn ") || type == FOUR_CHAR_CODE("alis")) {
            images.push_back(Icons().GetIcon14(desc));
        } else if (desc.IsFile()) {
            images.push_back(Icons().GetIcon14(desc));
            const QString badge = IsTextType(type) ? BadgeNameForType(type) : QString();
            if (!badge.isEmpty())
                images.push_back(BrowserBadgeImage(badge));
        } else {
            const QString badge = BadgeNameForType(type);
            if (!badge.isEmpty())
                images.push_back(BrowserBadgeImage(badge));
        }
        return true;
    });
    if (item->IsLocked()) {
        const QImage lock = BrowserBadgeImage(QStringLiteral("Locked14x14"));
        if (images.size() < 2)
            images.push_back(lock);
        else
            images.front() = lock;
    }
    // Drawn in order: the second image, the first, then the text.
    std::reverse(images.begin(), images.end());
    value.images = std::move(images);
    value.extra = QString::fromStdU16String(item->GetDescriptionExtra());
}

const BrowserModel::CellPair& BrowserModel::cells(BrowserViewNode* node) const
{
    auto found = mCells.constFind(node);
    if (found != mCells.constEnd())
        return *found;
    static const CellPair broken = [] {
        CellPair pair;
        pair.name.text = pair.value.text = QStringLiteral("broken!!");
        return pair;
    }();
    static CellPair busy;
    // One cell is prepared at a time: a value text that makes the outline draw again gets the
    // cell's earlier contents (none yet).
    if (mPreparing)
        return busy;
    mPreparing = true;
    CellPair pair;
    {
        SOSAThreadLocker scripting;
        CBrowserAbstractItem* item = node->browserNodeModel();
        if (!item) {
            mPreparing = false;
            return broken;
        }
        ItemLock lock(item->GetMutex());
        // A row whose cells cannot be prepared shows what was prepared of them.
        TryOr(false, [&] {
            prepareCells(item, pair);
            return true;
        });
    }
    mPreparing = false;
    return *mCells.insert(node, std::move(pair));
}

QVariant BrowserModel::data(const QModelIndex& index, int role) const
{
    BrowserViewNode* node = nodeForIndex(index);
    if (!node)
        return {};
    if (role == Qt::ToolTipRole) {
        SOSAThreadLocker scripting;
        CBrowserAbstractItem* item = node->browserNodeModel();
        if (!item)
            return {};
        auto& defaults = Foundation::UserDefaults::standardUserDefaults();
        const QString key = index.column() == 0 ? QStringLiteral("PrefExplorerToolTips") : QStringLiteral("PrefExplorerValueToolTips");
        const QVariant enabled = defaults.objectForKey(key);
        if (enabled.isValid() && !enabled.toBool())
            return {};
        ItemLock lock(item->GetMutex());
        const TCLString comment = index.column() == 0 ? item->GetComment() : item->GetValueComment();
        return AppKit::PlainToolTip(QString::fromStdU16String(comment));
    }
    const CellPair& pair = cells(node);
    const Cell& cell = index.column() == 0 ? pair.name : pair.value;
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case Qt::ForegroundRole:
        return cell.color.isValid() ? QVariant(cell.color) : QVariant();
    case Qt::FontRole: {
        if (!cell.bold && !cell.italic)
            return {};
        QFont font = mView->font();
        font.setBold(cell.bold);
        font.setItalic(cell.italic);
        return font;
    }
    case ImagesRole: {
        QVariantList images;
        for (const QImage& image : cell.images)
            images.append(image);
        return images;
    }
    case ErrorRole:
        return cell.error;
    case ChangedRole:
        return cell.changed;
    case PopupRole:
        return cell.popup;
    case ExtraTextRole:
        return cell.extra;
    default:
        return {};
    }
}

void BrowserModel::resetAll()
{
    beginResetModel();
    mInfo.clear();
    mChildren.clear();
    mCells.clear();
    mShownExpandable.clear();
    endResetModel();
}

void BrowserModel::reloadNode(BrowserViewNode* node)
{
    mCells.remove(node);
    if (!node) {
        reloadChildren(nullptr);
        return;
    }
    if (indexForNode(node).isValid())
        rowChanged(node);
}

void BrowserModel::reloadChildren(BrowserViewNode* node)
{
    if (node && !mInfo.contains(node))
        return;
    mCells.remove(node);
    auto known = mChildren.find(node);
    if (known == mChildren.end()) {
        // The view never asked for these children; it asks afresh when it needs them. The
        // expander may have to appear or go.
        if (node)
            rowChanged(node);
        return;
    }
    const QModelIndex parentIndex = indexForNode(node);
    const std::vector<BrowserViewNodeRef> live = liveChildren(node);
    std::unordered_set<BrowserViewNode*> liveSet;
    for (const auto& child : live)
        liveSet.insert(child.get());

    // Rows that went, last first, in runs.
    {
        std::vector<BrowserViewNode*>& old = mChildren[node];
        int row = int(old.size()) - 1;
        while (row >= 0) {
            if (liveSet.count(old[std::size_t(row)])) {
                --row;
                continue;
            }
            int first = row;
            while (first > 0 && !liveSet.count(old[std::size_t(first - 1)]))
                --first;
            beginRemoveRows(parentIndex, first, row);
            std::vector<BrowserViewNode*> gone(old.begin() + first, old.begin() + row + 1);
            old.erase(old.begin() + first, old.begin() + row + 1);
            for (BrowserViewNode* child : gone)
                forgetSubtree(child);
            renumber(node);
            endRemoveRows();
            row = first - 1;
        }
    }
    // The rows kept must stand in the new order; when they do not, the whole list is rebuilt.
    {
        std::vector<BrowserViewNode*>& old = mChildren[node];
        std::vector<BrowserViewNode*> keptOrder;
        std::unordered_set<BrowserViewNode*> oldSet(old.begin(), old.end());
        for (const auto& child : live)
            if (oldSet.count(child.get()))
                keptOrder.push_back(child.get());
        if (keptOrder != old) {
            if (!old.empty()) {
                beginRemoveRows(parentIndex, 0, int(old.size()) - 1);
                const std::vector<BrowserViewNode*> gone = old;
                old.clear();
                for (BrowserViewNode* child : gone)
                    forgetSubtree(child);
                endRemoveRows();
            }
        }
    }
    // New rows, in runs.
    {
        std::size_t position = 0;
        while (position < live.size()) {
            std::vector<BrowserViewNode*>& list = mChildren[node];
            if (position < list.size() && list[position] == live[position].get()) {
                ++position;
                continue;
            }
            std::size_t end = position;
            std::unordered_set<BrowserViewNode*> present(list.begin(), list.end());
            while (end < live.size() && !present.count(live[end].get()))
                ++end;
            beginInsertRows(parentIndex, int(position), int(end) - 1);
            for (std::size_t i = position; i < end; ++i) {
                mInfo.insert(live[i].get(), NodeInfo{live[i], node, 0});
                list.insert(list.begin() + std::ptrdiff_t(i), live[i].get());
            }
            renumber(node);
            endInsertRows();
            position = end;
        }
    }
    // Rows kept: their texts and their own children again.
    const std::vector<BrowserViewNode*> kept = mChildren[node];
    for (BrowserViewNode* child : kept) {
        mCells.remove(child);
        reloadChildren(child);
    }
    if (!kept.empty())
        emit dataChanged(index(0, 0, parentIndex), index(int(kept.size()) - 1, 1, parentIndex));
    if (node)
        rowChanged(node);
}

#include "moc_BrowserModel.cpp"

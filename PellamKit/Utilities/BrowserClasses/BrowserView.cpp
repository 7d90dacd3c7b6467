/*
 * Shows a tree of values or application objects as outline rows and carries out the user's
 * commands on them. The view owns the root item; BrowserModel maps row nodes to indexes, and the
 * delegate paints cells from the model's roles. Opening or closing a row runs through
 * expandModelRow to the item, while reloads and deferred expansions are asked for by node. Menu
 * commands arrive by action name, are judged in validateMenuItem and act on the selected row, or
 * on mMenuItem while a cell's pop-up is open. Where both locks are held, SOSAThreadLocker is taken
 * before the item's lock.
 */
#include "BrowserView.h"
#include "AppKit/TextResources.h"

#include "BrowserBeep.h"
#include "BrowserElementList.h"
#include "BrowserModel.h"
#include "CBrowserOSAIDItem.h"
#include "TypeDefinition.h"
#include "ValueViewer.h"
#include "services/VariableReferenceText.h"

#include "dictionary/Dictionary.h"
#include "dictionary/SDEFDataTypeEntries.h"
#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "services/AppleEventDescriptorObject.h"
#include "services/DisplayText.h"
#include "services/ErrorAlert.h"
#include "services/ErrorText.h"
#include "services/OSALock.h"
#include "services/ObjectSpecifiers.h"

#include "CocoaAdditions/QVXColorAdditions.h"
#include "CocoaAdditions/QVXTextAttributes.h"
#include "CocoaAdditions/QVXUserDefaultsAdditions.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/LocalizedString.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "MenuKeys/QVXMenuKeysController.h"

#include "AppKit/Alert.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Pasteboard.h"
#include "Foundation/MainThread.h"
#include "AppleEvents/AEFlatten.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TryOr.h"
#include "Files/Files.h"
#include "Foundation/Bundle.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Processes/LaunchServices.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QStyledItemDelegate>

namespace {

const QString kTable = QStringLiteral("PellamKit");
// The pasteboard type for a flattened object reference. Copying a reference and copying a value
// that is itself a reference both declare it, so a receiver can treat the two alike.
const QString kObjectFlavor = QStringLiteral("CorePasteboardFlavorType 0x6F626A20");

// The outline's texts in English, for keys the program's strings table does not have.
const QHash<QString, QString>& FallbackTexts()
{
    static const QHash<QString, QString> texts = {
        {QStringLiteral("Reload"), QStringLiteral("Reload")},
        {QStringLiteral("OpenSelectionInViewer"), QStringLiteral("Open in Viewer")},
        {QStringLiteral("EditValue"), QStringLiteral("Edit Value")},
        {QStringLiteral("CopyReference"), QStringLiteral("Copy Reference")},
        {QStringLiteral("CopyValue"), QStringLiteral("Copy Value")},
        {QStringLiteral("RevealInFinder"), QStringLiteral("Show in Enclosing Folder")},
        {QStringLiteral("Open"), QStringLiteral("Open")},
        {QStringLiteral("ShowDefinition"), QStringLiteral("Show Definition")},
        {QStringLiteral("ShowDefinitionX"), QStringLiteral("Show Definition of %@")},
        {QStringLiteral("ShowAs"), QStringLiteral("Show As")},
        {QStringLiteral("DefaultType"), QStringLiteral("Default")},
        {QStringLiteral("DeleteItem"), QStringLiteral("Delete")},
        {QStringLiteral("ByName"), QStringLiteral("By Name")},
        {QStringLiteral("ByIndex"), QStringLiteral("By Index")},
        {QStringLiteral("EveryElement"), QStringLiteral("Every Element")},
        {QStringLiteral("FirstElement"), QStringLiteral("First Element")},
        {QStringLiteral("MiddleElement"), QStringLiteral("Middle Element")},
        {QStringLiteral("LastElement"), QStringLiteral("Last Element")},
        {QStringLiteral("AnyElement"), QStringLiteral("Any Element")},
        {QStringLiteral("ChooseRange"), QStringLiteral("Range\u2026")},
        {QStringLiteral("ChooseID"), QStringLiteral("ID\u2026")},
        {QStringLiteral("CannotExpand"), QStringLiteral("The item could not be expanded.")},
        {QStringLiteral("MacOSError"), QStringLiteral("An error occurred.")},
        {QStringLiteral("ExpressionError"), QStringLiteral("The expression could not be evaluated.")},
        {QStringLiteral("CannotRevealInFinder"), QStringLiteral("The item could not be revealed.")},
        {QStringLiteral("CannotOpenExternally"), QStringLiteral("The item could not be opened.")},
    };
    return texts;
}

// Looks a key up in three steps: the program's strings table, then the English text above, then
// the key itself. A key missing from both tables still gives a visible title instead of a blank
// one.
QString Localized(const QString& key)
{
    const std::shared_ptr<Foundation::Bundle> bundle = Foundation::Bundle::MainBundle();
    const QString fallback = FallbackTexts().value(key, key);
    return bundle ? bundle->LocalizedString(key, fallback, kTable) : fallback;
}

// The descriptor flattened in the published format.
QByteArray Flatten(const AEDesc& desc)
{
    // The size is asked for first to make the buffer, and the array is then trimmed to the count
    // really written, so no padding zeros reach the pasteboard.
    const Size size = AESizeOfFlattenedDesc(&desc);
    QByteArray bytes(qsizetype(size), '\0');
    Size written = 0;
    ::FailOSErr(AEFlattenDesc(&desc, bytes.data(), size, &written));
    bytes.resize(qsizetype(written));
    return bytes;
}

// Sees the line editor's key presses before the editor does. Escape drops the edit and Return or
// Enter tries to commit it; other events go on to the editor.
class EditorKeys : public QObject {
public:
    EditorKeys(BrowserView* view) : QObject(view), mView(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                mView->cancelOperation(nullptr);
                return true;
            }
            // The key is swallowed even when the commit fails and the editor stays open, so the
            // line edit does not act on it a second time.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                mView->finishEditing();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    BrowserView* mView;
};

}  // namespace

// --- Cells ------------------------------------------------------------------------------------------------

class BrowserItemDelegate : public QStyledItemDelegate {
public:
    explicit BrowserItemDelegate(BrowserView* view) : QStyledItemDelegate(view), mView(view) {}

    // Widths of the strips that hold the pop-up arrow: at the right end of a name cell and at the
    // left end of a value cell. Painting, size hints and the hit test in popupFrame all use them,
    // so a change here moves the drawn arrow and its clickable strip together.
    static constexpr int kNameSlice = 16;
    static constexpr int kValueSlice = 18;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The text is taken out before the option is blanked. The style then draws just the
        // background and selection, and the text, images and arrow are laid out by hand below.
        const QString text = opt.text;
        opt.text.clear();
        opt.icon = QIcon();
        QStyle* style = mView->style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, mView);

        const bool selected = opt.state & QStyle::State_Selected;
        const bool focused = mView->hasFocus() || (mView->window() && mView->window()->isActiveWindow() && mView->hasFocus());
        // Colours are settled from weakest to strongest: the palette's text colour, then the
        // cell's own foreground if it is valid, then the changed mark. On a focused selection the
        // mark uses a colour chosen against the highlight, where plain red could be hard to read.
        QColor color = selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text);
        const QVariant foreground = index.data(Qt::ForegroundRole);
        if (foreground.canConvert<QColor>() && foreground.value<QColor>().isValid())
            color = foreground.value<QColor>();
        if (index.data(BrowserModel::ChangedRole).toBool())
            color = selected && focused ? QVX::ContrastingChangedColor(opt.palette.color(QPalette::Highlight)) : QColor(Qt::red);

        QRect area = opt.rect.adjusted(2, 0, -2, 0);
        const bool popup = index.data(BrowserModel::PopupRole).toBool();
        if (popup) {
            if (index.column() == BrowserView::kNameColumn) {
                // QRect::right() is the last pixel inside the rectangle, hence the + 1. With an
                // area from 0 to 99 the arrow takes 84 to 99 and the text area then ends at 83.
                drawArrow(painter, QRect(area.right() - kNameSlice + 1, area.top(), kNameSlice, area.height()), color);
                area.setRight(area.right() - kNameSlice);
            } else {
                drawArrow(painter, QRect(area.left() + 2, area.top(), kValueSlice - 2, area.height()), color);
                area.setLeft(area.left() + kValueSlice);
            }
        }
        // Each image is centred vertically and pushes the text area right by its width plus 2. Two
        // images 16 wide move the text 36 pixels. Null images take no room.
        for (const QVariant& image : index.data(BrowserModel::ImagesRole).toList()) {
            const QImage picture = image.value<QImage>();
            if (picture.isNull())
                continue;
            const int top = area.top() + (area.height() - picture.height()) / 2;
            painter->drawImage(QPoint(area.left(), top), picture);
            area.setLeft(area.left() + picture.width() + 2);
        }
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(color);
        const QString extra = index.data(BrowserModel::ExtraTextRole).toString();
        const QFontMetrics metrics(opt.font);
        const Qt::TextElideMode elide = QVX::GetTruncateEndAttribute()->elideMode;
        const QString shown = metrics.elidedText(text, elide, area.width());
        painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
        // The extra text is drawn only when the main text fitted uncut; after a shortened text
        // there would be no room for it. It starts 4 pixels behind the main text and is itself
        // shortened to what is left.
        if (!extra.isEmpty() && shown == text) {
            QFont small = opt.font;
            small.setPointSizeF(std::max(1.0, small.pointSizeF() - 1.0));
            QRect rest = area.adjusted(metrics.horizontalAdvance(text) + 4, 0, 0, 0);
            painter->setFont(small);
            painter->setPen(QVX::DarkGrayColor());
            painter->drawText(rest, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                              QFontMetrics(small).elidedText(extra, elide, rest.width()));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The base hint knows nothing of the arrow strip, so its width is added here; otherwise a
        // column sized to its contents would cut the text by that much.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.data(BrowserModel::PopupRole).toBool())
            size.rwidth() += index.column() == 0 ? kNameSlice : kValueSlice;
        size.setHeight(std::max(size.height(), int(BrowserView::kMinimumRowHeight)));
        return size;
    }

    // The strip of a cell in which a press opens the pop-up. It must stay on the same side as the
    // arrow that paint draws: right for the name column, left for the others.
    static QRect popupFrame(const QRect& cell, int column)
    {
        if (column == BrowserView::kNameColumn)
            return QRect(cell.right() - kNameSlice + 1, cell.top(), kNameSlice, cell.height());
        return QRect(cell.left(), cell.top(), kValueSlice, cell.height());
    }

private:
    static void drawArrow(QPainter* painter, const QRect& slice, const QColor& color)
    {
        // Saving and restoring the painter keeps the brush, the missing pen and the antialiasing
        // from leaking into the text drawn next. Around a centre of 50, 10 the arrow's corners are
        // 46, 8 and 54, 8 with the tip at 50, 13.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        const QPointF center = QRectF(slice).center();
        const QPolygonF arrow{{center.x() - 4, center.y() - 2}, {center.x() + 4, center.y() - 2}, {center.x(), center.y() + 3}};
        painter->drawPolygon(arrow);
        painter->restore();
    }

    BrowserView* mView;
};

// --- Creation and teardown -----------------------------------------------------------------------------------

BrowserView::BrowserView(QWidget* parent) : QTreeView(parent)
{
    mModel = new BrowserModel(this);
    setModel(mModel);
    setItemDelegate(new BrowserItemDelegate(this));
    // Qt then measures one row and uses its height for all of them, which keeps large outlines
    // quick. It holds only while rows really are equally high; the style sheet set in
    // setupCellFont sees to that.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Qt's own cell editing is switched off because the view opens its own line editor in
    // openLineEditor, with its own commit and cancel steps.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(true);
    header()->resizeSection(kNameColumn, 160);
    setMouseTracking(true);
    // A row dragged out carries its object reference (BrowserModel::mimeData).
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    // These signals fire for the user's clicks and for expand or collapse called in code. Both end
    // in expandModelRow, which does nothing when the item is already in the wanted state.
    connect(this, &QTreeView::expanded, this, &BrowserView::itemDidExpand);
    connect(this, &QTreeView::collapsed, this, &BrowserView::itemDidCollapse);
    // Scrolling and collapsing can both take a row that waits for its value out of sight, so both
    // lead to the same delayed check.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &BrowserView::scheduleScrolledAwayCheck);
    connect(this, &QTreeView::collapsed, this, &BrowserView::scheduleScrolledAwayCheck);
    // The font and row height wait for the first show (showEvent).
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("kPrefBrowserFontChanged"), nullptr, [this](const Foundation::Notification&) { browserFontPrefDidChange(); });
}

BrowserView::~BrowserView()
{
    // While this is set, noteRowAwaitingValue and dropRowsScrolledAway do nothing, so rows that
    // are being taken down are neither noted nor called again.
    mDisposing = true;
    // The observer's closure holds a bare pointer to this view, so it has to be removed before the
    // view goes.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    for (const QPointer<QTimer>& timer : std::as_const(mPendingExpansions))
        delete timer.data();
    mPendingExpansions.clear();
    if (CBrowserAbstractItem* root = mRootItem) {
        SOSAThreadLocker scripting;
        // The member is cleared before the tree is deleted, so code that runs during the deletion
        // and looks for the root finds none instead of a half-destroyed one. PrepareForDeletion
        // has to come before delete.
        mRootItem = nullptr;
        try {
            root->PrepareForDeletion();
            delete root;
        } catch (...) {
            // An exception that left a destructor would end the program, so a failed teardown is
            // logged and goes no further.
            Foundation::LogCaughtFailure(QStringLiteral("The outline's rows were not wholly disposed of"));
        }
    }
}

void BrowserView::setupCellFont()
{
    const std::optional<QFont> font = QVX::FontForKey(Foundation::UserDefaults::standardUserDefaults(), QStringLiteral("PrefBrowserFont"));
    if (font)
        setFont(*font);
    // The row is the font's height plus 2, but not below the minimum: a font 17 high gives 19 if
    // kMinimumRowHeight is no larger. Without a stored preference the widget's present font is
    // measured.
    const int height = std::max(QFontMetrics(font ? *font : this->font()).height() + 2, int(kMinimumRowHeight));
    setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; }").arg(height));
    mCellFontPending = false;
}

void BrowserView::showEvent(QShowEvent* event)
{
    // The font is set before the base class handles the event, so the first layout already uses
    // the right row height.
    if (mCellFontPending)
        setupCellFont();
    QTreeView::showEvent(event);
}

void BrowserView::browserFontPrefDidChange()
{
    // A hidden view takes the new font when it is next shown.
    mCellFontPending = true;
    if (isVisible())
        setupCellFont();
}

TCLString BrowserView::pathKey() const
{
    // The text is copied under the mutex that setItemStateMap holds while replacing it, so a
    // reader on another thread gets either the old path or the new one. The title is guarded the
    // same way.
    QMutexLocker locker(&mTextsMutex);
    return ToTCLString(mItemMapPath);
}

QString BrowserView::title() const
{
    QMutexLocker locker(&mTextsMutex);
    return mTitle;
}

void BrowserView::setItemStateMap(CBrowserItemStateMap* map, const QString& path)
{
    mItemStateMap = map;
    QMutexLocker locker(&mTextsMutex);
    mItemMapPath = path;
}

void BrowserView::setTitle(const QString& title)
{
    QMutexLocker locker(&mTextsMutex);
    mTitle = title;
}

// --- Root and look-ups ----------------------------------------------------------------------------------------

void BrowserView::setRootItem(CBrowserAbstractItem* root)
{
    // Setting the present root again must stop here: the steps below delete the old root, which
    // would be the very item just passed in.
    if (root == mRootItem)
        return;
    // The editor and the selection refer to rows of the old tree, so they go while those rows
    // still exist.
    abortEditing();
    clearSelection();
    CBrowserAbstractItem* old = mRootItem;
    mRootItem = nullptr;
    // The model is emptied while the root is null and before the old tree is deleted, so its
    // snapshot does not outlive the rows it points to. It is reset a second time once the new root
    // is in place.
    mModel->resetAll();
    if (old) {
        mDisposing = true;
        try {
            SOSAThreadLocker scripting;
            old->PrepareForDeletion();
            delete old;
        } catch (...) {
            Foundation::LogCaughtFailure(QStringLiteral("The outline's former rows were not wholly disposed of"));
        }
        mDisposing = false;
    }
    mRootItem = root;
    if (root)
        mModel->resetAll();
}

// Answers null when the index has no node and also when the node has no item, so a valid index
// alone does not promise an item.
CBrowserAbstractItem* BrowserView::itemForIndex(const QModelIndex& index) const
{
    BrowserViewNode* node = mModel->nodeForIndex(index);
    return node ? node->browserNodeModel() : nullptr;
}

QModelIndex BrowserView::indexForItem(CBrowserAbstractItem* item, int column) const
{
    // A root that is not shown has no row, so it gets an invalid index; callers test for that
    // before scrolling, expanding or editing.
    if (!item || (item == mRootItem && !mShowsRootItem))
        return {};
    return mModel->indexForNode(item->GetNode().get(), column);
}

CBrowserAbstractItem* BrowserView::selectedBrowserItem() const
{
    // Selection is limited to one row, so the first entry is the whole answer. Most menu commands
    // start here and have to cope with null when nothing is selected.
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? nullptr : itemForIndex(rows.first());
}

CBrowserAbstractItem* BrowserView::editingBrowserItem() const
{
    // The remembered item counts only while an editor exists; without one the answer is null
    // whatever mLineEditorItem still holds.
    return mLineEditor ? mLineEditorItem : nullptr;
}

QWidget* BrowserView::fieldEditor() const
{
    return mLineEditor;
}

// --- Requests of the rows -----------------------------------------------------------------------------------------

void BrowserView::abortEditing()
{
    if (QWidget* editor = mLineEditor) {
        // The members are cleared before the editor is hidden, so whatever the loss of focus sets
        // off already finds no edit in progress.
        mLineEditor = nullptr;
        mLineEditorItem = nullptr;
        editor->hide();
        // Deletion is put off because this can run inside the editor's own key event, by way of
        // EditorKeys and cancelOperation. Deleting at once would destroy the widget whose event is
        // still being handled.
        editor->deleteLater();
        setFocus();
    }
}

void BrowserView::reloadData()
{
    // The reload calls close the editor first because it is a plain child widget placed over a
    // cell. It would not follow its row when rows are inserted or removed. The null node below
    // stands for the root.
    abortEditing();
    mModel->reloadChildren(nullptr);
}

void BrowserView::reloadItem(const BrowserViewNodeRef& node)
{
    abortEditing();
    mModel->reloadNode(node.get());
}

void BrowserView::reloadItemWithChildren(const BrowserViewNodeRef& node)
{
    abortEditing();
    mModel->reloadNode(node.get());
    mModel->reloadChildren(node.get());
}

void BrowserView::reloadViewer(const BrowserViewNodeRef& node)
{
    CBrowserAbstractItem* item = node ? node->browserNodeModel() : nullptr;
    if (!item)
        return;
    // The shared pointer keeps the viewer alive through the refresh even if the item lets go of it
    // meanwhile.
    std::shared_ptr<ValueViewer> viewer = item->GetViewerRef();
    if (!viewer)
        return;
    SOSAThreadLocker scripting;
    ItemLock lock(item->GetMutex());
    // A row that holds a script value hands the viewer its id; another row hands over its
    // descriptor together with the component that can render it. The scripting lock and the item's
    // lock keep either one in place during the call.
    const CBrowserValueItem* value = item->AsValueRow();
    if (value && value->IsScriptValue())
        viewer->establishViewForOSAID(value->GetValueID(), true);
    else
        viewer->establishViewForAEDesc(item->GetValueDesc(), item->GetOSAComponent(), true);
}

void BrowserView::syncExpandedWithView(const BrowserViewNodeRef& node)
{
    CBrowserAbstractItem* item = node ? node->browserNodeModel() : nullptr;
    if (!item)
        return;
    // Errors thrown as long are dropped here, since bringing the two expansion states together is
    // no command of the user's. Other exceptions still pass through.
    try {
        item->SyncExpandedWithView();
    } catch (long) {
    }
}

bool BrowserView::isItemExpanded(const BrowserViewNodeRef& node) const
{
    const QModelIndex index = mModel->indexForNode(node.get());
    return index.isValid() && isExpanded(index);
}

void BrowserView::collapseItem(const BrowserViewNodeRef& node)
{
    const QModelIndex index = mModel->indexForNode(node.get());
    if (index.isValid())
        collapse(index);
}

void BrowserView::cancelExpandItem(BrowserViewNode* node)
{
    // take() removes the entry and hands back the timer in one step. Deleting the timer also
    // cancels a timeout that has not fired yet.
    if (QPointer<QTimer> timer = mPendingExpansions.take(node))
        delete timer.data();
}

void BrowserView::scheduleExpandItem(const BrowserViewNodeRef& node)
{
    // One node has at most one pending expansion: an earlier timer is dropped before a new one is
    // made.
    cancelExpandItem(node.get());
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // The weak pointer lets the row go away while the timer waits. The raw pointer is used merely
    // as the hash key and is not followed; the row itself is reached through the locked pointer.
    std::weak_ptr<BrowserViewNode> weak = node;
    BrowserViewNode* key = node.get();
    connect(timer, &QTimer::timeout, this, [this, weak, key, timer] {
        mPendingExpansions.remove(key);
        timer->deleteLater();
        BrowserViewNodeRef target = weak.lock();
        if (!target || !target->browserNodeModel())
            return;
        // The index is looked up when the timer fires, not when it is set, because the row may
        // have moved, vanished or been opened in between.
        const QModelIndex index = mModel->indexForNode(target.get());
        if (index.isValid() && !isExpanded(index))
            expand(index);
    });
    mPendingExpansions.insert(key, timer);
    // A zero timeout fires from the event loop, so the expansion starts after the code that asked
    // for it has returned.
    timer->start(0);
}

void BrowserView::showStatus(const QString& message, const BrowserViewNodeRef& node)
{
    CBrowserAbstractItem* previous = mStatusItem;
    // A null string clears the status, while an empty string that is not null still counts as a
    // message. Pass QString() to clear.
    if (!message.isNull()) {
        mStatus = message;
        mStatusItem = node ? node->browserNodeModel() : nullptr;
    } else {
        mStatus.clear();
        mStatus = QString();
        mStatusItem = nullptr;
    }
    // When the status moves from one row to another, both are drawn again: the old one to drop the
    // text, the new one to show it. If the row stays the same, one reload below is enough.
    if (previous && previous != mStatusItem)
        mModel->reloadNode(previous->GetNode().get());
    if (mStatusItem)
        mModel->reloadNode(mStatusItem->GetNode().get());
    else if (node)
        mModel->reloadNode(node.get());
}

void BrowserView::noteRowAwaitingValue(const BrowserViewNodeRef& node)
{
    if (!node || mDisposing)
        return;
    // A row is noted once however often it asks. The list holds weak pointers, so a noted row can
    // still be deleted; dropRowsScrolledAway clears out such entries.
    for (const auto& noted : mRowsAwaitingValue)
        if (noted.lock() == node)
            return;
    mRowsAwaitingValue.push_back(node);
}

void BrowserView::scheduleScrolledAwayCheck()
{
    // A drag of the scroll bar sends many changes. The flag folds those of one event-loop turn
    // into a single check, and nothing is scheduled when no row is waiting.
    if (mScrolledAwayCheckPending || mRowsAwaitingValue.empty())
        return;
    mScrolledAwayCheckPending = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared before the check runs, so a scroll that happens during the check can
        // schedule another.
        mScrolledAwayCheckPending = false;
        dropRowsScrolledAway();
    });
}

void BrowserView::dropRowsScrolledAway()
{
    if (mDisposing)
        return;
    const QRect visible = viewport()->rect();
    // The rows are gathered first and told afterwards. Telling them inside erase_if could lead
    // back to noteRowAwaitingValue and change the list while it is being walked.
    std::vector<CBrowserAbstractItem*> away;
    std::erase_if(mRowsAwaitingValue, [&](const std::weak_ptr<BrowserViewNode>& noted) {
        const BrowserViewNodeRef node = noted.lock();
        CBrowserAbstractItem* item = node ? node->browserNodeModel() : nullptr;
        if (!item)
            return true;
        const QModelIndex index = indexForItem(item);
        // A row inside a closed parent has an empty visual rectangle, which intersects nothing, so
        // it counts as out of sight just like one scrolled off the edge.
        if (index.isValid() && visualRect(index).intersects(visible))
            return false;
        away.push_back(item);
        return true;
    });
    for (CBrowserAbstractItem* item : away) {
        // A row on its way out keeps nothing queued anyway.
        TryOr(false, [item] {
            item->ItemScrolledAway();
            return true;
        });
    }
}

// --- Expansion by the user ------------------------------------------------------------------------------------------------

void BrowserView::itemDidExpand(const QModelIndex& index)
{
    expandModelRow(mModel->nodeForIndex(index), true);
}

void BrowserView::itemDidCollapse(const QModelIndex& index)
{
    expandModelRow(mModel->nodeForIndex(index), false);
}

// Brings the item in line with what the outline already shows, building or disposing of its
// children. It works in a fixed order: compare states, suspend the dictionary's worker, change the
// item under both locks, resume the worker, and report a failure last.
void BrowserView::expandModelRow(BrowserViewNode* node, bool expand)
{
    CBrowserAbstractItem* item = node ? node->browserNodeModel() : nullptr;
    if (!item)
        return;
    bool expanded = false;
    {
        // The item's lock is held just for this look and released before the scripting lock is
        // taken below. Keeping it would reverse the order in which the two are taken elsewhere.
        ItemLock lock(item->GetMutex());
        expanded = item->IsExpanded();
    }
    if (expanded == expand)
        return;
    // The worker of an explorer row's dictionary stops between two rows while the children
    // are built or disposed of, so it never works on a row that is going away.
    aux::smart_ptr<Dictionary> dictionary = item->GetDictionary();
    if (dictionary)
        dictionary->GetThread().Suspend();
    long failure = 0;
    {
        SOSAThreadLocker scripting;
        // The item is fetched from its node again because waiting for the scripting lock may have
        // let another thread dispose of it.
        item = node->browserNodeModel();
        if (item) {
            ItemLock lock(item->GetMutex());
            try {
                item->SetExpanded(expand, false);
            } catch (long error) {
                // The error is kept, not shown here: an alert runs its own event loop, and that
                // must not happen with the locks held and the worker suspended.
                failure = error;
            }
        }
    }
    if (dictionary)
        dictionary->GetThread().Resume();
    if (failure)
        ShowErrorAlert(Localized(QStringLiteral("CannotExpand")), failure, nullptr);
}

// --- Drawing ------------------------------------------------------------------------------------------------------------------

void BrowserView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
    // A selected row gets no colour of its own, which would compete with the highlight.
    if (!selected) {
        if (CBrowserAbstractItem* item = itemForIndex(index)) {
            QColor color;
            {
                ItemLock lock(item->GetMutex());
                // The row's place is counted from the top of the viewport: a top of 57 with rows
                // 19 high gives 3. The max keeps a row height of zero from dividing by zero.
                color = item->GetRowColor(visualRect(index).top() / std::max(1, rowHeight(index)));
            }
            // The fill runs across the whole viewport, including the indentation and the expander,
            // and is painted before the base class draws the cells over it.
            if (color.isValid() && color != QColor(Qt::white))
                painter->fillRect(QRect(0, option.rect.top(), viewport()->width(), option.rect.height()), color);
        }
    }
    QTreeView::drawRow(painter, option, index);
}

bool BrowserView::viewportEvent(QEvent* event)
{
    return QTreeView::viewportEvent(event);
}

void BrowserView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QTreeView::dataChanged(topLeft, bottomRight, roles);
    // What is shown is drawn again as a whole (the requests of one turn of the event loop make
    // one drawing); asking for the rows' places here would lay the outline out before its turn.
    if (isVisible() && topLeft.isValid() && topLeft.column() == 0)
        viewport()->update();
}

// --- Gestures ---------------------------------------------------------------------------------------------------------------------

void BrowserView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    CBrowserAbstractItem* item = itemForIndex(index);
    if (item && event->button() == Qt::LeftButton) {
        const QRect cell = visualRect(index);
        QMenu* menu = nullptr;
        {
            // The scripting lock covers the tests and the building of the menu, and ends with this
            // block. The menu then runs its own event loop without it, so script threads are not
            // held up while the menu is open.
            SOSAThreadLocker scripting;
            if (index.column() == kValueColumn && item->IsEditable() && item->HasValueMenu()
                && BrowserItemDelegate::popupFrame(cell, kValueColumn).contains(event->position().toPoint()))
                menu = makeValueMenu(item->GetValueChoices());
            else if (index.column() == kNameColumn && dynamic_cast<BrowserElementList*>(item)
                     && BrowserItemDelegate::popupFrame(cell, kNameColumn).contains(event->position().toPoint()))
                menu = elementsMenuForItem(item);
        }
        if (menu) {
            AppKit::MainMenu::watchMenu(menu);
            for (QAction* action : menu->actions())
                if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(action))
                    menuItem->setTarget(this);
            // Commands from the pop-up act on this row, which need not be the selected one.
            // doSetItemValue and commandElementList read the member, so it is set before
            // validation and cleared after the menu closes.
            mMenuItem = item;
            AppKit::MainMenu::validateMenu(menu);
            menu->exec(viewport()->mapToGlobal(event->position().toPoint()));
            mMenuItem = nullptr;
            delete menu;
            // The base class does not see a press that opened a menu, so the press neither selects
            // the row nor begins a drag.
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

void BrowserView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && itemForIndex(index)) {
        // The clicked row is made current first because the item is then read back through the
        // selection. If that finds no item, the view beeps.
        setCurrentIndex(index);
        SOSAThreadLocker scripting;
        CBrowserAbstractItem* item = selectedBrowserItem();
        if (!item) {
            BrowserBeep();
            return;
        }
        // The first argument tells whether the value column was hit; the keyboard and menu
        // commands pass true. Returning here also keeps the base class from opening or closing the
        // row on a double click.
        item->OpenViewer(index.column() == kValueColumn, nullptr);
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void BrowserView::doDoubleClick(QObject*)
{
    CBrowserAbstractItem* item = selectedBrowserItem();
    if (!item) {
        BrowserBeep();
        return;
    }
    SOSAThreadLocker scripting;
    item->OpenViewer(true, nullptr);
}

void BrowserView::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // Return is recognised by key code and also by the character it carries, so a keypad Enter
    // that arrives as 0x03 or a bare line feed counts too.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                          || (!text.isEmpty() && (text[0] == QChar(0x03) || text[0] == QChar(0x0A) || text[0] == QChar(0x0D)));
    if (!isReturn) {
        if (event->key() == Qt::Key_Escape && mLineEditor) {
            cancelOperation(nullptr);
            return;
        }
        QTreeView::keyPressEvent(event);
        return;
    }
    CBrowserAbstractItem* item = selectedBrowserItem();
    if (!item)
        return;
    startEditing(item, true);
}

void BrowserView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu belongs to the caller of menuForPosition; the pointer deletes it, with the entries
    // and submenus parented to it, once it closes.
    std::unique_ptr<QMenu> menu(menuForPosition(event->pos()));
    menu->exec(event->globalPos());
}

QMenu* BrowserView::menuForPosition(const QPoint& pos)
{
    const QModelIndex index = indexAt(pos);
    // The clicked row is selected before the menu is built, because the commands and their
    // validation look at the selection and not at the mouse position.
    if (index.isValid())
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    setCurrentIndex(index);
    auto* menu = new QMenu(QStringLiteral("BrowserView"));
    // Pairs of text key and action name; a null key stands for a separator. The action names must
    // match those tested in validateMenuItem, where an unknown name is simply enabled.
    const struct {
        const char* key;
        const char* action;
    } entries[] = {{"Reload", "doUpdateExplorer:"},  {"OpenSelectionInViewer", "doOpenViewer:"},
                   {"EditValue", "doEditValue:"},    {nullptr, nullptr},
                   {"CopyReference", "copy:"},       {"CopyValue", "doCopyValue:"},
                   {nullptr, nullptr},               {"RevealInFinder", "doCMRevealInFinder:"},
                   {"Open", "doOpenExternally:"},    {"ShowDefinition", "doShowDefinition:"}};
    for (const auto& entry : entries) {
        if (!entry.key) {
            menu->addSeparator();
            continue;
        }
        auto* item = new AppKit::MenuItem(Localized(QString::fromLatin1(entry.key)), QString::fromLatin1(entry.action), {}, menu);
        item->setTarget(this);
        QVXMenuKeysController::setKeyForMenuItem(item);
        menu->addAction(item);
    }
    // The clicked row's display type, and deleting the row where its kind allows it.
    menu->addSeparator();
    // The wildcard stands for the default display and stays in force when no row is selected, so
    // the default entry gets the check mark then.
    DescType desiredType = typeWildCard;
    if (CBrowserAbstractItem* item = selectedBrowserItem()) {
        ItemLock lock(item->GetMutex());
        desiredType = item->GetDesiredType();
    }
    QMenu* types = buildTypesMenu(Localized(QStringLiteral("DefaultType")), QStringLiteral("doChangeDesiredType:"), desiredType);
    types->setTitle(Localized(QStringLiteral("ShowAs")));
    // The present window flags are passed along because setParent without them resets them, and
    // the submenu would turn into an ordinary child widget. The new parent also takes over its
    // deletion.
    types->setParent(menu, types->windowFlags());
    for (QAction* entry : types->actions())
        if (auto* typeItem = qobject_cast<AppKit::MenuItem*>(entry))
            typeItem->setTarget(this);
    menu->addMenu(types)->setEnabled(selectedBrowserItem() != nullptr);
    AppKit::MainMenu::watchMenu(types);
    auto* deleteItem = new AppKit::MenuItem(Localized(QStringLiteral("DeleteItem")), QStringLiteral("doDeleteItem:"), {}, menu);
    deleteItem->setTarget(this);
    QVXMenuKeysController::setKeyForMenuItem(deleteItem);
    menu->addAction(deleteItem);
    AppKit::MainMenu::watchMenu(menu);
    AppKit::MainMenu::validateMenu(menu);
    return menu;
}

QMenu* BrowserView::makeValueMenu(const CBrowserAbstractItem::ValueChoices& choices)
{
    // No choices means no menu at all: mousePressEvent then treats the press like one on the plain
    // cell. Otherwise the caller owns the result.
    if (choices.empty())
        return nullptr;
    auto* menu = new QMenu(QStringLiteral("values"));
    for (const CBrowserAbstractItem::ValueChoice& choice : choices) {
        auto* item = new AppKit::MenuItem(choice.title, QStringLiteral("doSetItemValue:"), {}, menu);
        item->setTag(choice.tag);
        // The choice's value travels with the entry and is read back in doSetItemValue, so the row
        // is not asked for its choices again when one is picked.
        item->setRepresentedObject(choice.value);
        if (!choice.toolTip.isEmpty())
            item->setToolTip(AppKit::PlainToolTip(choice.toolTip));
        item->setCheckable(true);
        item->setItemState(choice.current ? AppKit::OnState : AppKit::OffState);
        menu->addAction(item);
    }
    return menu;
}

void BrowserView::reportExpandFailure(long error)
{
    // A failure met on another thread is dropped, since an alert can be shown only on the main
    // thread.
    if (Foundation::IsMainThread())
        ShowErrorAlert(Localized(QStringLiteral("CannotExpand")), error, nullptr);
}

void BrowserView::reportRowFailure(const QString& title, long error)
{
    ShowErrorAlert(title, error, nullptr);
}

void BrowserView::reportSetFailure(const QString& title, const QString& reason)
{
    // The alert is handed to the main thread with its own copies of the texts. The view may be
    // gone by the time it runs, so it is held by a QPointer and tested first.
    Foundation::PerformOnMainThread([view = QPointer<BrowserView>(this), title, reason] {
        if (!view)
            return;
        auto* alert = new AppKit::Alert;
        alert->setAlertStyle(AppKit::Alert::Style::Critical);
        alert->setMessageText(title);
        alert->setInformativeText(reason);
        alert->addButtonWithTitle(QStringLiteral("OK"));
        alert->runModal();
        alert->deleteLater();
    }, false);
}

QMenu* BrowserView::elementsMenuForItem(CBrowserAbstractItem* item)
{
    auto* list = dynamic_cast<BrowserElementList*>(item);
    if (!list)
        return nullptr;
    auto* menu = new QMenu(QStringLiteral("Elements"));
    // Takes in a submenu the list has built, or skips it if there is none. The targets are set
    // here because mousePressEvent goes through just the top-level entries and would not reach
    // those inside a submenu.
    auto addSubmenu = [&](QMenu* submenu, const char* key, int tag) {
        if (!submenu)
            return;
        submenu->setTitle(Localized(QString::fromLatin1(key)));
        submenu->setParent(menu, submenu->windowFlags());
        QAction* action = menu->addMenu(submenu);
        action->setData(tag);
        for (QAction* entry : submenu->actions())
            if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(entry))
                menuItem->setTarget(this);
        AppKit::MainMenu::watchMenu(submenu);
    };
    addSubmenu(list->GetNameMenu(), "ByName", 1);
    addSubmenu(list->GetIndexMenu(), "ByIndex", 2);
    menu->addSeparator();
    const struct {
        const char* key;
        const char* action;
    } entries[] = {{"EveryElement", "doEveryElement:"}, {"FirstElement", "doFirstElement:"},
                   {"MiddleElement", "doMiddleElement:"}, {"LastElement", "doLastElement:"},
                   {"AnyElement", "doAnyElement:"}, {nullptr, nullptr},
                   {"ChooseRange", "doElementChooseRange:"}, {"ChooseID", "doElementChooseID:"}};
    for (const auto& entry : entries) {
        if (!entry.key) {
            menu->addSeparator();
            continue;
        }
        auto* menuItem = new AppKit::MenuItem(Localized(QString::fromLatin1(entry.key)), QString::fromLatin1(entry.action), {}, menu);
        menuItem->setTarget(this);
        menuItem->setCheckable(true);
        menu->addAction(menuItem);
    }
    AppKit::MainMenu::watchMenu(menu);
    return menu;
}

BrowserElementList* BrowserView::commandElementList() const
{
    // The row whose pop-up is open comes before the selected row. Null means the row is no element
    // list, and each command that starts here then does nothing.
    CBrowserAbstractItem* item = mMenuItem ? mMenuItem : selectedBrowserItem();
    return dynamic_cast<BrowserElementList*>(item);
}

// Ordinals share the absolute-position key form with plain numbers; the type of the key data tells
// them apart. Just the "every" command passes singular as false, since it alone stands for a whole
// set of elements.
void BrowserView::setElementOrdinal(DescType ordinal, bool singular)
{
    BrowserElementList* list = commandElementList();
    if (!list)
        return;
    CAEDesc keyData;
    keyData.Set(typeAbsoluteOrdinal, &ordinal, sizeof ordinal);
    list->SetKeyForm(formAbsolutePosition, keyData, singular);
}

void BrowserView::doEveryElement(QObject*) { setElementOrdinal(kAEAll, false); }
void BrowserView::doFirstElement(QObject*) { setElementOrdinal(kAEFirst, true); }
void BrowserView::doLastElement(QObject*) { setElementOrdinal(kAELast, true); }
void BrowserView::doMiddleElement(QObject*) { setElementOrdinal(kAEMiddle, true); }
void BrowserView::doAnyElement(QObject*) { setElementOrdinal(kAEAny, true); }

void BrowserView::doElementByIndex(QObject* sender)
{
    BrowserElementList* list = commandElementList();
    auto* menuItem = qobject_cast<AppKit::MenuItem*>(sender);
    if (!list || !menuItem)
        return;
    // The entry's tag is the element's index. It is stored as a 32-bit integer, not as an ordinal,
    // and validateMenuItem uses that difference to decide which entry gets the mark.
    const SInt32 index = menuItem->tag();
    CAEDesc keyData;
    keyData.Set(typeSInt32, &index, sizeof index);
    list->SetKeyForm(formAbsolutePosition, keyData, true);
}

void BrowserView::doElementByName(QObject* sender)
{
    BrowserElementList* list = commandElementList();
    auto* menuItem = qobject_cast<AppKit::MenuItem*>(sender);
    if (!list || !menuItem)
        return;
    // A name too long for the menu is carried whole as the item's represented object.
    const QString name = menuItem->representedObject().isValid() ? menuItem->representedObject().toString() : menuItem->title();
    CAEDesc keyData;
    keyData.SetString(name);
    list->SetKeyForm(formName, keyData, true);
}

void BrowserView::chooseElementKey(DescType keyForm)
{
    // The element list asks the user for the key itself; the view just names the key form. The
    // four commands below differ in nothing else.
    if (BrowserElementList* list = commandElementList())
        list->ChooseKey(keyForm, window());
}

void BrowserView::doElementChooseIndex(QObject*) { chooseElementKey(formAbsolutePosition); }
void BrowserView::doElementChooseRange(QObject*) { chooseElementKey(formRange); }
void BrowserView::doElementChooseName(QObject*) { chooseElementKey(formName); }
void BrowserView::doElementChooseID(QObject*) { chooseElementKey(formUniqueID); }

// --- Validation ---------------------------------------------------------------------------------------------------------------------

bool BrowserView::validateMenuItem(AppKit::ValidatedItem& validated)
{
    // Decides whether a command can run now and, along the way, sets its title, check mark and
    // icon. Commands are matched by name one after another and an unmatched one is enabled at the
    // end, so a new command that needs conditions must be added here.
    SOSAThreadLocker scripting;
    const QString action = validated.action();
    auto* menuItem = qobject_cast<AppKit::MenuItem*>(validated.itemObject());
    CBrowserAbstractItem* item = selectedBrowserItem();
    auto setTitle = [&](const QString& title) {
        if (menuItem)
            menuItem->setTitle(title);
    };
    if (action == QLatin1String("doDeleteItem:"))
        return item && item->IsDeletable();
    if (action == QLatin1String("copy:") || action == QLatin1String("doCopyValue:"))
        return item != nullptr;
    // Standard editing commands that the outline does not carry out. They are refused by name
    // because they would otherwise reach the final answer, which is true.
    if (action == QLatin1String("paste:") || action == QLatin1String("cut:") || action == QLatin1String("delete:")
        || action == QLatin1String("duplicate:") || action == QLatin1String("selectAll:"))
        return false;
    if (action == QLatin1String("doCMRevealInFinder:"))
        return item && item->IsFileSpecValue();
    // Editing needs a scripting component as well as an editable row, because the typed text is
    // compiled and run to get the new value.
    if (action == QLatin1String("doEditValue:"))
        return item && item->IsEditable() && osaComponent();
    if (action == QLatin1String("doSetItemValue:"))
        return true;
    if (action == QLatin1String("doOpenViewer:")) {
        setTitle(Localized(QStringLiteral("OpenSelectionInViewer")));
        return item != nullptr;
    }
    static const struct {
        const char* action;
        DescType ordinal;
    } kOrdinalCommands[] = {{"doEveryElement:", kAEAll}, {"doFirstElement:", kAEFirst}, {"doLastElement:", kAELast},
                            {"doMiddleElement:", kAEMiddle}, {"doAnyElement:", kAEAny}};
    const bool isOrdinal = std::any_of(std::begin(kOrdinalCommands), std::end(kOrdinalCommands),
                                       [&](const auto& entry) { return action == QLatin1String(entry.action); });
    // The last field tells whether the entry may carry a check mark. The index and name choosers
    // have it off: a chosen index or name is marked on the matching entry of the index or name
    // submenu instead.
    static const struct {
        const char* action;
        DescType keyForm;
        bool checked;
    } kChooseCommands[] = {{"doElementChooseRange:", formRange, true}, {"doElementChooseID:", formUniqueID, true},
                           {"doElementChooseIndex:", formAbsolutePosition, false}, {"doElementChooseName:", formName, false}};
    for (const auto& entry : kChooseCommands) {
        if (action != QLatin1String(entry.action))
            continue;
        BrowserElementList* list = commandElementList();
        if (menuItem) {
            const bool supported = list && list->SupportsKeyForm(entry.keyForm);
            menuItem->setCheckable(true);
            menuItem->setItemState(list && entry.checked && list->GetKeyForm() == entry.keyForm ? AppKit::OnState : AppKit::OffState);
            // A key form the list does not support gets a warning picture but is not disabled; the
            // answer below depends only on there being a list.
            menuItem->setIcon(supported ? QIcon() : QIcon(QPixmap::fromImage(BrowserBadgeImage(QStringLiteral("TLWarningLine")))));
        }
        return list != nullptr;
    }
    if (isOrdinal || action == QLatin1String("doElementByIndex:") || action == QLatin1String("doElementByName:")) {
        BrowserElementList* list = commandElementList();
        auto mark = [&](bool on, bool supported) {
            if (menuItem) {
                menuItem->setCheckable(true);
                menuItem->setItemState(on ? AppKit::OnState : AppKit::OffState);
                menuItem->setIcon(supported ? QIcon() : QIcon(QPixmap::fromImage(BrowserBadgeImage(QStringLiteral("TLWarningLine")))));
            }
        };
        if (!list) {
            mark(false, false);
            return false;
        }
        CAEDesc keyData;
        list->CopyKeyData(keyData);
        const DescType keyForm = list->GetKeyForm();
        if (isOrdinal) {
            DescType ordinal = 0;
            for (const auto& entry : kOrdinalCommands)
                if (action == QLatin1String(entry.action))
                    ordinal = entry.ordinal;
            bool on = false;
            // An ordinal entry is marked when the key is an absolute position and its data is the
            // same ordinal. If the data cannot be read, the entry stays unmarked and the command
            // is still offered.
            if (keyForm == formAbsolutePosition && keyData.GetType() == typeAbsoluteOrdinal) {
                try {
                    on = keyData.GetTypeType() == ordinal;
                } catch (long) {
                }
            }
            mark(on, list->SupportsKeyForm(formAbsolutePosition));
        } else if (action == QLatin1String("doElementByIndex:")) {
            bool on = false;
            // Ordinals are ruled out first, since they share this key form. With a plain index of
            // 3 the entry whose tag is 3 gets the mark, as long as the list stands for a single
            // element.
            if (list->GetSingular() && keyForm == formAbsolutePosition && keyData.GetType() != typeAbsoluteOrdinal && menuItem) {
                try {
                    on = keyData.GetLong() == menuItem->tag();
                } catch (long) {
                }
            }
            mark(on, list->SupportsKeyForm(formAbsolutePosition));
        } else {
            bool on = false;
            if (list->GetSingular() && keyForm == formName && menuItem) {
                const QString name = menuItem->representedObject().isValid() ? menuItem->representedObject().toString() : menuItem->title();
                try {
                    QString text;
                    keyData.GetString(text);
                    on = text == name;
                } catch (long) {
                }
            }
            mark(on, list->SupportsKeyForm(formName));
        }
        return true;
    }
    if (action == QLatin1String("doUpdateExplorerAll:") || action == QLatin1String("doUpdateExplorer:")) {
        // Only rows of the application-object explorer reload.
        CBrowserAbstractItem* target = action == QLatin1String("doUpdateExplorer:") && item ? item : mRootItem;
        return target && target->GetDictionary();
    }
    if (action == QLatin1String("doShowDefinition:")) {
        setTitle(Localized(QStringLiteral("ShowDefinition")));
        if (!item)
            return false;
        DescType type = item->GetValueType();
        try {
            // For a reference or an enumerated value the definition wanted is that of the thing
            // behind it, so the real type is asked for. A value that is itself a type names the
            // definition directly.
            if (type == typeObjectSpecifier || type == typeEnumerated) {
                type = item->GetRealValueType();
            } else if (type == typeType) {
                ItemLock lock(item->GetMutex());
                type = item->GetValueDesc().GetTypeType();
            }
        } catch (...) {
            return false;
        }
        if (type == typeWildCard || type == typeNull)
            return false;
        const COSAComponentRef component = item->GetOSAComponent();
        const QString name = QString::fromStdU16String(GetDescTypeDisplayName(component.get(), type, false));
        // The title set above stays when the type has no display name; otherwise the name goes in
        // at the placeholder, giving for instance "Show Definition of window".
        if (!name.isEmpty())
            setTitle(Localized(QStringLiteral("ShowDefinitionX")).replace(QStringLiteral("%@"), name));
        return true;
    }
    if (action == QLatin1String("doOpenExternally:")) {
        setTitle(QStringLiteral("Open"));
        if (!item)
            return false;
        try {
            if (item->IsFileSpecValue()) {
                FSRef file;
                item->GetFileSpecValue(&file);
                const CFileSpec spec(file);
                // Folders are not offered. For a file, the command is enabled only when the system
                // names an application for it, and that name goes into the title.
                if (spec.IsFolder())
                    return false;
                FSRef application;
                if (LSGetApplicationForItem(&file, 6, &application, nullptr) != noErr)
                    return false;
                setTitle(QString::fromStdU16String(ReplaceParams(u"Open ^0 in ^1", spec.GetDisplayName(), CFileSpec(application).GetDisplayName())));
                return true;
            }
            ItemLock lock(item->GetMutex());
            const CAEDescReader& value = item->GetValueDesc();
            if (!value.IsText())
                return false;
            QString text;
            value.GetString(text);
            // The tests on the address are repeated in doOpenExternally. The two must agree, or
            // the menu would offer what the command then answers with a beep.
            const QUrl url(text.trimmed(), QUrl::StrictMode);
            const QString scheme = url.scheme().toLower();
            bool acceptable = url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
            if (url.isValid() && scheme == QLatin1String("file")) {
                const QFileInfo info(url.toLocalFile());
                acceptable = info.exists() && !info.isDir() && !info.isExecutable();
            }
            if (!acceptable)
                return false;
            // Offered only with the application that takes the address: with none known there
            // is nothing to open it in.
            FSRef application;
            QString name;
            if (LSGetApplicationForURL(url, kLSRolesViewer | kLSRolesEditor, &application, nullptr) != noErr
                || LSCopyDisplayNameForRef(&application, &name) != noErr)
                return false;
            setTitle(QString::fromStdU16String(ReplaceParams(u"Open In ^0", name.toStdU16String())));
            return true;
        } catch (...) {
            // Whatever goes wrong while the file, text or application is looked up just disables
            // the entry; a menu that is opening is no place for an alert.
            return false;
        }
    }
    return true;
}

// --- Copying ------------------------------------------------------------------------------------------------------------------------

void BrowserView::copy(QObject* sender)
{
    doCopyReference(sender);
}

void BrowserView::doCopyReference(QObject*)
{
    SOSAThreadLocker scripting;
    if (CBrowserAbstractItem* item = selectedBrowserItem())
        copyReferenceForItem(item, AppKit::Pasteboard::general());
}

void BrowserView::doCopyValue(QObject*)
{
    SOSAThreadLocker scripting;
    if (CBrowserAbstractItem* item = selectedBrowserItem())
        copyValueForItem(item, AppKit::Pasteboard::general());
}

void BrowserView::copyReferenceForItem(CBrowserAbstractItem* item, AppKit::Pasteboard* pasteboard)
{
    if (!item || !pasteboard)
        return;
    SOSAThreadLocker scripting;
    CAEDesc reference;
    item->GetContainerDesc(reference);
    // In an explorer row the reference is given the application's address as its root, so it still
    // says which application it belongs to once it is pasted elsewhere.
    if (aux::smart_ptr<Dictionary> dictionary = item->GetDictionary())
        ReplaceObjectSpecifierRoot(reference, dictionary->GetTargetAddress(), false);
    // Flattening comes before the pasteboard is declared, so a reference that cannot be flattened
    // throws while the former contents are still there.
    const QByteArray flat = Flatten(reference);
    pasteboard->declareTypes({kObjectFlavor, AppKit::StringPboardType}, this);
    pasteboard->setData(flat, kObjectFlavor);
    QString text;
    try {
        COSAComponent* component = osaComponent();
        if (component && reference.HasData() && reference.GetType() != typeNull) {
            // The script's own variables are written here, as the user writes them; the
            // component writes an application's objects.
            text = VariableReferenceText(component->GetComponent(), reference);
            if (text.isEmpty()) {
                COSAID value(component->GetComponent(), &reference);
                value.Display(text, kOSAModeNull);
            }
        }
    } catch (...) {
        // A failed text costs just the text: the flattened reference is already on the pasteboard,
        // and the string is then set empty.
        text.clear();
    }
    pasteboard->setString(text, AppKit::StringPboardType);
}

QMimeData* BrowserView::dragDataForItem(CBrowserAbstractItem* item)
{
    if (!item)
        return nullptr;
    // The drag uses a pasteboard of its own, so starting one does not overwrite what the user last
    // copied. It is released below whether or not the copy worked.
    AppKit::Pasteboard* pasteboard = AppKit::Pasteboard::withUniqueName();
    // A reference that cannot be flattened starts no drag.
    QMimeData* mime = TryOr<QMimeData*>(nullptr, [&] {
        SOSAThreadLocker scripting;
        ItemLock lock(item->GetMutex());
        copyReferenceForItem(item, pasteboard);
        return pasteboard->makeMimeData();
    });
    pasteboard->releaseGlobally();
    return mime;
}

void BrowserView::copyValueForItem(CBrowserAbstractItem* item, AppKit::Pasteboard* pasteboard)
{
    if (!item || !pasteboard)
        return;
    SOSAThreadLocker scripting;
    ItemLock lock(item->GetMutex());
    // The full text is made, not the shortened one of the value column. As it comes before
    // declareTypes, a failure here leaves the pasteboard as it was.
    const QString text = QString::fromStdU16String(item->GetValueText(false));
    const CAEDescReader& value = item->GetValueDesc();
    // A value that is a reference is offered both as an object and as text; other values are
    // offered as text alone.
    if (value.GetType() == typeObjectSpecifier) {
        const QByteArray flat = Flatten(value);
        pasteboard->declareTypes({kObjectFlavor, AppKit::StringPboardType}, this);
        pasteboard->setData(flat, kObjectFlavor);
    } else {
        pasteboard->declareTypes({AppKit::StringPboardType}, this);
    }
    pasteboard->setString(text, AppKit::StringPboardType);
}

// --- Editing --------------------------------------------------------------------------------------------------------------------------

void BrowserView::doEditValue(QObject*)
{
    if (CBrowserAbstractItem* item = selectedBrowserItem())
        startEditing(item, false);
}

void BrowserView::startEditing(CBrowserAbstractItem* item, bool fillWithValueText)
{
    QString text;
    {
        SOSAThreadLocker scripting;
        ItemLock lock(item->GetMutex());
        // The beep stands for two cases: no scripting component to evaluate the text with, or a
        // row that cannot be edited.
        if (!osaComponent() || !item->IsEditable()) {
            lock.unlock();
            BrowserBeep();
            return;
        }
        // A value without a text is edited from the empty one.
        text = TryOr(QString(), [&] { return QString::fromStdU16String(item->GetValueText(false)); });
    }
    (void)fillWithValueText;
    const QModelIndex index = indexForItem(item, kValueColumn);
    if (!index.isValid())
        return;
    mLineEditorItem = item;
    openLineEditor(index, text);
}

void BrowserView::openLineEditor(const QModelIndex& index, const QString& text, bool selectText)
{
    // An edit still open is dropped without being committed. This also clears mLineEditorItem,
    // which is why the item is set again at the end from the index.
    abortEditing();
    // Scrolling has to come before visualRect is read: the editor is placed in viewport
    // coordinates and would otherwise land where the row used to be.
    scrollTo(index);
    auto* editor = new QLineEdit(viewport());
    editor->setFrame(true);
    editor->setText(text);
    if (selectText)
        editor->selectAll();
    editor->setGeometry(visualRect(index));
    editor->installEventFilter(new EditorKeys(this));
    editor->show();
    editor->setFocus();
    mLineEditor = editor;
    mLineEditorItem = itemForIndex(index);
    mLineEditorColumn = index.column();
}

void BrowserView::finishEditing()
{
    auto* editor = qobject_cast<QLineEdit*>(mLineEditor.data());
    CBrowserAbstractItem* item = mLineEditorItem;
    if (!editor || !item)
        return;
    // The editor closes only when the commit reports that it is done. After an error it stays open
    // with the user's text, so the text can be corrected and tried again.
    if (commitLineEdit(item, editor->text(), mLineEditorColumn))
        abortEditing();
}

bool BrowserView::commitLineEdit(CBrowserAbstractItem* item, const QString& text, int column)
{
    // True means that the editor may close. A column other than the value column has nothing to
    // commit here and closes straight away.
    return column != kValueColumn || commitEditedText(item, text);
}

void BrowserView::cancelOperation(QObject*)
{
    abortEditing();
}

bool BrowserView::commitEditedText(CBrowserAbstractItem* item, const QString& text)
{
    COSAComponent* component = osaComponent();
    // An empty text counts as no change: the editor closes and the row keeps its value.
    if (!item || !component || text.isEmpty())
        return true;
    SOSAThreadLocker scripting;
    {
        ItemLock lock(item->GetMutex());
        // Text equal to the present full value is not run at all. This keeps Return on an
        // untouched field from setting the value again and sending itemValueSet.
        if (ToTCLString(text) == item->GetValueText(false))
            return true;
    }
    try {
        // The text is compiled as a script and run, and its result becomes the value. An entry
        // such as 2 + 3 thus stores what the expression yields, not the typed characters.
        COSAID script(component->GetComponent());
        CAEDesc source;
        const TCLString units = ToTCLString(text);
        // The length is given in bytes, two for each UTF-16 unit: a text of 5 units is passed as
        // 10 bytes.
        source.Set(typeUnicodeText, units.data(), Size(units.size() * sizeof(char16_t)));
        script.Compile(&source, kOSAModeCompileIntoContext);
        CAEDesc result;
        script.Execute(result, kOSAModeNull);
        setItemValue(item, result);
    } catch (long error) {
        showEditError(error, *component);
        return false;
    }
    return true;
}

void BrowserView::setItemValue(CBrowserAbstractItem* item, const CAEDesc& value)
{
    item->SetItemValue(value);
    // The signal follows a successful set only; if SetItemValue throws, listeners hear nothing and
    // the caller reports the error.
    emit itemValueSet(item);
}

void BrowserView::showEditError(long error, const COSAComponent& component)
{
    // Errors that are not the script's own have no position or message in the component, so they
    // get the general alert with the status's text.
    if (error != errOSAScriptError) {
        auto* alert = new AppKit::Alert;
        alert->setAlertStyle(AppKit::Alert::Style::Critical);
        alert->setMessageText(Localized(QStringLiteral("MacOSError")));
        alert->setInformativeText(QString::fromStdU16String(GetErrorText(error)));
        alert->addButtonWithTitle(QStringLiteral("Cancel"));
        alert->runModal();
        alert->deleteLater();
        return;
    }
    long start = -1;
    long end = -1;
    component.GetLastErrorRange(start, end);
    // Both ends start at -1, so an error without a range leaves the editor's selection alone. The
    // offsets fit the editor because its whole text was the source that was compiled.
    if (start >= 0 && end >= 0) {
        // A range whose end lies before its start becomes one character: start 7 and end 3 select
        // from 7 to 8.
        if (start > end)
            end = start + 1;
        if (auto* editor = qobject_cast<QLineEdit*>(mLineEditor.data()))
            editor->setSelection(int(start), int(end - start));
    }
    QString message;
    CAEDesc brief;
    if (OSAScriptError(component.GetComponent(), FOUR_CHAR_CODE("errb"), typeUnicodeText, &brief) == noErr) {
        message = TryOr(QString(), [&] {
            QString text;
            brief.GetString(text);
            return text;
        });
    }
    // Without the component's own words the status's text stands in.
    if (message.isEmpty())
        message = QString::fromStdU16String(GetErrorText(error));
    auto* alert = new AppKit::Alert;
    alert->setAlertStyle(AppKit::Alert::Style::Critical);
    alert->setMessageText(Localized(QStringLiteral("ExpressionError")));
    alert->setInformativeText(message);
    alert->addButtonWithTitle(QStringLiteral("Cancel"));
    alert->runModal();
    alert->deleteLater();
}

void BrowserView::doSetItemValue(QObject* sender)
{
    // The row comes from the open pop-up, not from the selection. Without a pop-up there is no row
    // and the command does nothing.
    CBrowserAbstractItem* item = mMenuItem;
    auto* menuItem = qobject_cast<AppKit::MenuItem*>(sender);
    if (!item || !menuItem)
        return;
    try {
        SOSAThreadLocker scripting;
        CAEDesc value;
        const auto desc = menuItem->representedObject().value<NSAppleEventDescriptor>();
        // A choice without data leaves the value as the empty descriptor made above, and that is
        // still handed to the row.
        if (desc && desc->HasData() && desc->GetType() != typeNull)
            value.Copy(desc.get());
        setItemValue(item, value);
    } catch (long error) {
        ShowErrorAlert(Localized(QStringLiteral("ExpressionError")), error, nullptr);
    }
}

void BrowserView::doChangeDesiredType(QObject* sender)
{
    SOSAThreadLocker scripting;
    auto* menuItem = qobject_cast<AppKit::MenuItem*>(sender);
    CBrowserAbstractItem* item = selectedBrowserItem();
    if (!item || !menuItem)
        return;
    // A tag of zero also means the default type. Other tags are the type code itself, which
    // buildTypesMenu stored as an int and which converts back here with the same bits.
    item->SetDesiredType(menuItem->tag() ? DescType(menuItem->tag()) : typeWildCard);
}

QMenu* BrowserView::buildTypesMenu(const QString& title, const QString& action, DescType currentType)
{
    auto* menu = new QMenu(QString());
    auto add = [&](const QString& itemTitle, DescType tag) {
        auto* item = new AppKit::MenuItem(itemTitle, action, {}, menu);
        item->setTag(int(tag));
        item->setCheckable(true);
        // The default entry is marked for the wildcard and for the null type, since both mean that
        // no type was chosen. Other entries need an exact match, so a type that is not listed
        // leaves the menu unmarked.
        const bool checked = tag == typeWildCard ? (currentType == typeWildCard || currentType == typeNull) : tag == currentType;
        item->setItemState(checked ? AppKit::OnState : AppKit::OffState);
        menu->addAction(item);
    };
    add(title, typeWildCard);
    menu->addSeparator();
    add(QStringLiteral("string"), FOUR_CHAR_CODE("TEXT"));
    add(QStringLiteral("Unicode (UTF-16) text"), FOUR_CHAR_CODE("utxt"));
    add(QStringLiteral("Unicode (UTF-8) text"), FOUR_CHAR_CODE("utf8"));
    for (DescType type : {DescType(FOUR_CHAR_CODE("fsrf")), DescType(FOUR_CHAR_CODE("bool")), DescType(FOUR_CHAR_CODE("long")), DescType(FOUR_CHAR_CODE("doub"))})
        add(QString::fromStdU16String(GetDescTypeDisplayName(osaComponent(), type, true)), type);
    return menu;
}

void BrowserView::doDeleteItem(QObject*)
{
    SOSAThreadLocker scripting;
    // The row is asked again whether it can be deleted, as the command may be called without a
    // menu having been validated first.
    if (CBrowserAbstractItem* item = selectedBrowserItem(); item && item->IsDeletable())
        item->DeleteItem();
}

// --- Navigation ------------------------------------------------------------------------------------------------------------------------

void BrowserView::doOpenViewer(QObject*)
{
    CBrowserAbstractItem* item = selectedBrowserItem();
    if (!item) {
        BrowserBeep();
        return;
    }
    SOSAThreadLocker scripting;
    item->OpenViewer(true, nullptr);
}

void BrowserView::doUpdateExplorer(QObject*)
{
    try {
        // With a selected row just that row is scheduled, and the outline is left to change when
        // its update arrives. Without one the root is scheduled and the rows are reloaded; an
        // error thrown as long also ends in that reload.
        if (CBrowserAbstractItem* item = selectedBrowserItem()) {
            item->ScheduleUpdate();
            return;
        }
        if (mRootItem)
            mRootItem->ScheduleUpdate();
    } catch (long) {
    }
    reloadData();
}

void BrowserView::doUpdateExplorerAll(QObject*)
{
    try {
        if (mRootItem)
            mRootItem->ScheduleUpdate();
    } catch (long) {
    }
    reloadData();
}

void BrowserView::doCMRevealInFinder(QObject*)
{
    SOSAThreadLocker scripting;
    CBrowserAbstractItem* item = selectedBrowserItem();
    if (!item || !item->IsFileSpecValue())
        return;
    try {
        FSRef file;
        item->GetFileSpecValue(&file);
        CFileSpec(file).RevealInFinder();
    } catch (long error) {
        // The file may have been moved or deleted since the row got its value, so a failure is
        // reported and does not pass for a click that did nothing.
        ShowErrorAlert(Localized(QStringLiteral("CannotRevealInFinder")), error, nullptr);
    }
}

void BrowserView::doOpenExternally(QObject*)
{
    SOSAThreadLocker scripting;
    CBrowserAbstractItem* item = selectedBrowserItem();
    if (!item)
        return;
    // File values are opened as files, and failures there raise an alert. Text values take the
    // stricter path below, where a refused address gives a beep.
    if (item->IsFileSpecValue()) {
        try {
            FSRef file;
            item->GetFileSpecValue(&file);
            ::FailOSErr(LSOpenFSRef(&file, nullptr));
        } catch (long error) {
            ShowErrorAlert(Localized(QStringLiteral("CannotOpenExternally")), error, nullptr);
        }
        return;
    }
    // The text is copied out under the item's lock, and the address is tested and opened after the
    // lock is released.
    QString text;
    {
        ItemLock lock(item->GetMutex());
        const CAEDescReader& value = item->GetValueDesc();
        if (!value.IsText())
            return;
        try {
            value.GetString(text);
        } catch (long) {
            BrowserBeep();
            return;
        }
    }
    // Text from a script is opened only as a web or mail address, or as a file that is no
    // program: anything else could start a program the user never meant to run.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    bool acceptable = url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
    if (url.isValid() && scheme == QLatin1String("file")) {
        const QFileInfo info(url.toLocalFile());
        acceptable = info.exists() && !info.isDir() && !info.isExecutable();
    }
    if (!acceptable || Processes::OpenWithSystemOpener(url) != noErr)
        BrowserBeep();
}

void BrowserView::doShowDefinition(QObject*)
{
    // Finds two things under the locks, the dictionary to look in and the type to show, and opens
    // the definition after the locks are gone.
    aux::smart_ptr<Dictionary> dictionary;
    DescType type = typeNull;
    {
        SOSAThreadLocker scripting;
        CBrowserAbstractItem* item = selectedBrowserItem();
        if (item) {
            dictionary = item->GetDictionary();
            try {
                type = item->GetValueType();
                if (type == typeObjectSpecifier) {
                    type = item->GetRealValueType();
                    ItemLock lock(item->GetMutex());
                    CAEDesc address;
                    // An object that names its own application is looked up in that application's
                    // dictionary, because its type may not be defined in the dictionary of the row
                    // that shows it.
                    if (GetObjectSpecifierApplication(item->GetValueDesc(), address)) {
                        FSRef file;
                        address.GetFileSpec(&file);
                        dictionary = gApplicationModel.GetDictionary(CFileSpec(file), true, false);
                    }
                } else if (type == typeType) {
                    ItemLock lock(item->GetMutex());
                    type = item->GetValueDesc().GetTypeType();
                } else if (type == typeEnumerated) {
                    type = item->GetRealValueType();
                }
            } catch (...) {
                // A failed look-up is turned into the null type and goes no further; the call
                // below then decides whether there is anything to show.
                type = typeNull;
            }
        }
    }
    if (!ShowTypeDefinition(dictionary, type))
        BrowserBeep();
}

#include "moc_BrowserView.cpp"

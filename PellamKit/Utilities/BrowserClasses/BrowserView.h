#pragma once
// BrowserView: the outline behind every value display (a paused script's variables, results,
// watch expressions, viewer windows, the object explorer). Two columns, "name" and "value",
// over a tree of rows (CBrowserAbstractItem) whose root the view owns. The view's model holds
// row nodes only; it answers the outline from its own snapshot of each row's children, which
// is brought up to date when a row asks to be reloaded, so the outline never sees a
// half-built child list.
//
// Main thread only, except the accessors noted as safe for rows on other threads.

#include "CBrowserAbstractItem.h"

#include "AppKit/Validation.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <atomic>

class BrowserModel;
class COSAComponent;
class Pasteboard;
class QMimeData;
namespace AppKit {
class Pasteboard;
}

class BrowserView : public QTreeView, public AppKit::ItemValidation {
    Q_OBJECT
public:
    enum Column { kNameColumn = 0, kValueColumn = 1 };
    static constexpr int kMinimumRowHeight = 14;

    explicit BrowserView(QWidget* parent = nullptr);
    ~BrowserView() override;

    // --- Safe from any thread -------------------------------------------------------------------
    bool isDisposing() const { return mDisposing; }
    COSAComponent* osaComponent() const { return mOSAComponent.load(); }
    bool editable() const { return mEditable; }
    bool isAppleScript() const { return mAppleScript; }
    // Set while a row of this outline works out a value text.
    std::atomic<bool>& getInTextForValue() { return mInTextForValue; }
    CBrowserItemStateMap* itemStateMap() const { return mItemStateMap.load(); }
    TCLString pathKey() const;
    QString title() const;

    // --- Set-up ---------------------------------------------------------------------------------
    void setOSAComponent(COSAComponent* component) { mOSAComponent = component; }
    void setEditable(bool editable) { mEditable = editable; }
    void setAppleScript(bool appleScript) { mAppleScript = appleScript; }
    // The map is not owned and must outlive the view and its rows.
    void setItemStateMap(CBrowserItemStateMap* map, const QString& path);
    void setTitle(const QString& title);
    QObject* ownerController() const { return mOwnerController; }
    void setOwnerController(QObject* owner) { mOwnerController = owner; }
    // Whether the root row is shown as the outline's one top row (viewer windows show the
    // value itself); otherwise its children are the top rows. Set before the root.
    void setShowsRootItem(bool shows) { mShowsRootItem = shows; }
    bool showsRootItem() const { return mShowsRootItem; }
    // Applies the "PrefBrowserFont" font and the row height.
    void setupCellFont();

    // --- Root -----------------------------------------------------------------------------------
    CBrowserAbstractItem* rootItem() const { return mRootItem; }
    // Takes the new root over and deletes the old one (errors while deleting are dropped).
    void setRootItem(CBrowserAbstractItem* root);
    CBrowserAbstractItem* selectedBrowserItem() const;
    CBrowserAbstractItem* editingBrowserItem() const;
    CBrowserAbstractItem* itemForIndex(const QModelIndex& index) const;
    QModelIndex indexForItem(CBrowserAbstractItem* item, int column = 0) const;
    BrowserModel* browserModel() const { return mModel; }

    // --- Requests of the rows (main thread) -------------------------------------------------------
    void abortEditing();
    void reloadData();
    void reloadItem(const BrowserViewNodeRef& node);
    void reloadItemWithChildren(const BrowserViewNodeRef& node);
    void reloadViewer(const BrowserViewNodeRef& node);
    void syncExpandedWithView(const BrowserViewNodeRef& node);
    bool isItemExpanded(const BrowserViewNodeRef& node) const;
    void collapseItem(const BrowserViewNodeRef& node);
    // Expands the node's row on a later turn of the event loop; an earlier request for the
    // same node is cancelled.
    void scheduleExpandItem(const BrowserViewNodeRef& node);
    void cancelExpandItem(BrowserViewNode* node);
    bool hasPendingExpansion(BrowserViewNode* node) const { return mPendingExpansions.contains(node); }
    // Expands or collapses the node's row in its model (errors are shown).
    void expandModelRow(BrowserViewNode* node, bool expand = true);

    // --- Status -----------------------------------------------------------------------------------
    void showStatus(const QString& message, const BrowserViewNodeRef& node);
    // A row that came into view and queued itself for its value: when it leaves the view
    // before it is fetched, it is told (ItemScrolledAway), so fetches follow what is shown.
    // Main thread only.
    void noteRowAwaitingValue(const BrowserViewNodeRef& node);
    QString status() const { return mStatus; }
    CBrowserAbstractItem* statusItem() const { return mStatusItem; }

    // --- Commands -----------------------------------------------------------------------------------
    bool validateMenuItem(AppKit::ValidatedItem& item) override;
    // A new context menu for the row at `pos` (which it selects); the caller owns it.
    QMenu* menuForPosition(const QPoint& pos);
    void copyReferenceForItem(CBrowserAbstractItem* item, AppKit::Pasteboard* pasteboard);
    void copyValueForItem(CBrowserAbstractItem* item, AppKit::Pasteboard* pasteboard);
    // What a drag of the row carries: its object reference as copyReferenceForItem writes it
    // (flattened descriptor and text), on a pasteboard of its own so the general one is left
    // alone. Null when the row is gone or its reference cannot be written. The caller owns it.
    QMimeData* dragDataForItem(CBrowserAbstractItem* item);
    // Evaluates the text as an expression and stores the result in the row; answers whether
    // the value was stored. Errors are shown as alerts.
    bool commitEditedText(CBrowserAbstractItem* item, const QString& text);
    // Gives the row a value the user set (typed into it, chosen from its value menu, edited in
    // its viewer): the row writes it where its value lives, and itemValueSet follows. Throws
    // the status of a value the row cannot take.
    void setItemValue(CBrowserAbstractItem* item, const CAEDesc& value);
    // The element pop-up of an element-list row: its name and index menus and the ordinal
    // commands; null for other rows. The caller owns it.
    QMenu* elementsMenuForItem(CBrowserAbstractItem* item);
    // The value pop-up of a row: a menu "values" with one checkable entry per choice (action
    // `doSetItemValue:`, the choice's value as represented object), the current one checked;
    // null when there are no choices. The caller owns it.
    static QMenu* makeValueMenu(const CBrowserAbstractItem::ValueChoices& choices);
    // Tells the user that expanding the rows below a row failed; only on the main thread,
    // other threads leave the rows as they are.
    static void reportExpandFailure(long error);
    // Tells the user in an alert titled `title` that a row's work failed with `error` (a
    // watch expression that does not compile or run for a reason other than a script error).
    void reportRowFailure(const QString& title, long error);
    // Tells the user that setting a row's value failed, in a critical alert shown from the
    // event loop (the setter may still hold the row's mutex); from any thread.
    void reportSetFailure(const QString& title, const QString& reason);
    // The display-type menu: default entry, separator, seven types; the caller owns it.
    QMenu* buildTypesMenu(const QString& title, const QString& action, DescType currentType);
    // The line editor of an edit in progress, or null.
    QWidget* fieldEditor() const;

public slots:
    void doDoubleClick(QObject* sender);
    void copy(QObject* sender);
    void doCopyReference(QObject* sender);
    void doCopyValue(QObject* sender);
    void doEditValue(QObject* sender);
    void doSetItemValue(QObject* sender);
    void doChangeDesiredType(QObject* sender);
    void doDeleteItem(QObject* sender);
    void doOpenViewer(QObject* sender);
    void doUpdateExplorer(QObject* sender);
    void doUpdateExplorerAll(QObject* sender);
    void doCMRevealInFinder(QObject* sender);
    void doOpenExternally(QObject* sender);
    void doShowDefinition(QObject* sender);
    void doEveryElement(QObject* sender);
    void doFirstElement(QObject* sender);
    void doLastElement(QObject* sender);
    void doMiddleElement(QObject* sender);
    void doAnyElement(QObject* sender);
    void doElementByIndex(QObject* sender);
    void doElementByName(QObject* sender);
    void doElementChooseIndex(QObject* sender);
    void doElementChooseRange(QObject* sender);
    void doElementChooseName(QObject* sender);
    void doElementChooseID(QObject* sender);
    void finishEditing();
    void cancelOperation(QObject* sender);
    void browserFontPrefDidChange();

signals:
    // The user gave a row a new value (typed into the row, chosen from its value menu, or
    // edited in its viewer): other views of the same values read them again.
    void itemValueSet(CBrowserAbstractItem* item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool viewportEvent(QEvent* event) override;
    // A change draws the rows again across their whole width: the outline by itself redraws
    // only the changed cells, not the disclosure triangle and the row colour left of the first
    // cell, so a row that came to have children would go on without its triangle.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = QList<int>()) override;
    // A view takes the font and row height when it is shown and has not had them since the
    // preference last changed: setting a style sheet is costly, and the outlines of a closed
    // drawer cost nothing at launch.
    void showEvent(QShowEvent* event) override;
    // Opens the line editor over a cell; the column's edit ends in commitLineEdit.
    void openLineEditor(const QModelIndex& index, const QString& text, bool selectText = true);
    // Commits an edit of the line editor: the value column's text is evaluated and stored
    // (commitEditedText). Answers whether the edit is over.
    virtual bool commitLineEdit(CBrowserAbstractItem* item, const QString& text, int column);

private:
    void itemDidExpand(const QModelIndex& index);
    void itemDidCollapse(const QModelIndex& index);
    void startEditing(CBrowserAbstractItem* item, bool fillWithValueText);
    void showEditError(long error, const COSAComponent& component);
    // The row the element commands act on: the row of the pop-up being tracked, else the
    // selected row, when it is an element list.
    class BrowserElementList* commandElementList() const;
    // Asks for a key of the form for the element list the commands act on, in a sheet.
    void chooseElementKey(DescType keyForm);
    void setElementOrdinal(DescType ordinal, bool singular);
    // Tells the noted rows that are out of view now; run once after scrolling settles.
    void scheduleScrolledAwayCheck();
    void dropRowsScrolledAway();

    BrowserModel* mModel = nullptr;
    std::atomic<CBrowserItemStateMap*> mItemStateMap{nullptr};
    mutable QMutex mTextsMutex;  // guards the path key and the title, read by rows on any thread
    QString mItemMapPath;
    QString mTitle;
    QString mStatus;
    CBrowserAbstractItem* mStatusItem = nullptr;
    QPointer<QObject> mOwnerController;
    std::atomic<COSAComponent*> mOSAComponent{nullptr};
    CBrowserAbstractItem* mRootItem = nullptr;
    CBrowserAbstractItem* mMenuItem = nullptr;
    std::atomic<bool> mEditable{true};
    std::atomic<bool> mAppleScript{true};
    std::atomic<bool> mDisposing{false};
    std::atomic<bool> mInTextForValue{false};
    bool mShowsRootItem = false;
    bool mCellFontPending = true;
    QHash<BrowserViewNode*, QPointer<QTimer>> mPendingExpansions;
    QPointer<QWidget> mLineEditor;
    CBrowserAbstractItem* mLineEditorItem = nullptr;
    int mLineEditorColumn = kValueColumn;
    std::vector<std::weak_ptr<BrowserViewNode>> mRowsAwaitingValue;
    bool mScrolledAwayCheckPending = false;

    friend class BrowserModel;
    friend class BrowserItemDelegate;
};

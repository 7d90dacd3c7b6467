#pragma once
// The row model behind every value outline: one CBrowserAbstractItem per row.
//
// A row owns its children, kept in CBrowserAbstractItem::ItemLess order; the outline
// (BrowserView) owns the root row. The outline never holds rows: it holds their nodes
// (BrowserViewNode), one per row for the row's whole life, which answer null once their row
// is gone. Each row carries its own recursive mutex (BrowserItemLocking.h); operations noted
// "under the mutex" take it for their whole body. Failures are thrown as `long` statuses; a
// row that is being destroyed refuses new children, refreshes and updates with -128.
//
// Texts are UTF-16 (TCLString). Four-character codes are descriptor types.

#include "BrowserItemLocking.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/TCLString.h"
#include "dictionary/Dictionary.h"
#include "services/SmartPtr.h"

#include <QColor>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class BrowserView;
class CBrowserAbstractItem;
class CBrowserValueItem;  // the value row, over a descriptor or a script value
class COSAComponent;
class QMenu;
class ValueViewer;
struct FSRef;

// The stand-in of a row inside the outline. It answers its row until the row is destroyed,
// then null; the outline may keep it longer than the row lives.
class BrowserViewNode {
public:
    explicit BrowserViewNode(CBrowserAbstractItem* item) : mModel(item) {}
    CBrowserAbstractItem* browserNodeModel() const { return mModel.load(); }
    void invalidateModel() { mModel.store(nullptr); }

private:
    std::atomic<CBrowserAbstractItem*> mModel;
};
using BrowserViewNodeRef = std::shared_ptr<BrowserViewNode>;

// The scripting component a row displays its values with. Script-value rows answer a holder
// of their own value's instance, made for the one call; other rows the outline's component.
using COSAComponentRef = std::shared_ptr<const COSAComponent>;

// Saved expansion of rows under their path keys, owned by whoever owns the outline's content
// (a script document keeps one for all its outlines). Outlines and script threads share it,
// so every access goes through its own mutex. Records keep their address for the map's life.
class CBrowserItemStateMap {
public:
    using ItemState = UInt32;  // bit 0: the row was expanded
    // The record of the key, made (all bits clear) on first lookup.
    ItemState* Lookup(const TCLString& key);
    bool IsExpanded(const ItemState* state) const;
    void SetExpanded(ItemState* state, bool expanded);
    std::size_t size() const;

private:
    mutable std::mutex mMutex;
    std::map<TCLString, ItemState> mStates;
};

// The text shown for a null value.
extern const TCLString kEmptyValueText;

class CBrowserAbstractItem {
public:
    using ItemState = CBrowserItemStateMap::ItemState;

    // Sibling order: property rows first, then stack locals, then element lists, then the
    // rest; within a group the rows' own IsLessThan.
    struct ItemLess {
        bool operator()(const CBrowserAbstractItem* a, const CBrowserAbstractItem* b) const;
    };
    // The children, owned, kept sorted by ItemLess; equivalent rows stand side by side, a new
    // one after the others.
    using ItemList = std::vector<CBrowserAbstractItem*>;

    // Gives back every level of a row mutex the calling thread holds, and takes them all back
    // when it goes (also when an exception leaves the scope).
    class pthread_mutex_scoped_unlock {
    public:
        explicit pthread_mutex_scoped_unlock(CBrowserItemMutex& mutex);
        ~pthread_mutex_scoped_unlock();
        pthread_mutex_scoped_unlock(const pthread_mutex_scoped_unlock&) = delete;
        pthread_mutex_scoped_unlock& operator=(const pthread_mutex_scoped_unlock&) = delete;
        unsigned levels() const { return mLevels; }

    private:
        CBrowserItemMutex& mMutex;
        unsigned mLevels = 0;
    };

    explicit CBrowserAbstractItem(BrowserView* view);
    CBrowserAbstractItem(const CBrowserAbstractItem&) = delete;
    CBrowserAbstractItem& operator=(const CBrowserAbstractItem&) = delete;
    virtual ~CBrowserAbstractItem();

    // --- Identity, tree and flags ---------------------------------------------------------------
    BrowserViewNodeRef GetNode();
    BrowserView* GetView() const { return mView.load(); }
    CBrowserItemMutex& GetMutex() const { return mMutex; }
    virtual COSAComponentRef GetOSAComponent() const;
    CBrowserAbstractItem* GetParent() const { return mParent; }
    // With a parent the parent disposes of the row; at the root the row deletes itself.
    void Dispose();
    void Refresh() const { const_cast<CBrowserAbstractItem*>(this)->Refresh(false); }
    // Asks the outline to redraw the row (with its children when the flag is set). Plain
    // refreshes are coalesced until the outline draws the row.
    void Refresh(bool reloadChildren);

    virtual TCLString GetTitle() const = 0;
    virtual TCLString GetViewerTitle() const;
    // Short text of the value column, and whether that text is an error text.
    virtual void GetDescription(TCLString& description, bool& isError) const = 0;
    virtual TCLString GetDescriptionExtra() const { return {}; }
    // Background of the row (16-bit components); a row answers its parent's, the root white.
    virtual QColor GetRowColor(long row) const;
    virtual bool IsLessThan(const CBrowserAbstractItem* other) const = 0;
    virtual bool IsEditable() const;
    virtual bool IsDeletable() const { return false; }
    virtual bool IsLocked() const;
    virtual bool IsVisible() const;
    virtual bool IsCoercable() const { return true; }
    bool IsCoerced() const;
    bool IsChanged() const { return mChanged; }
    bool IsTriggered() const { return mTriggered; }
    // Expanded: the flag is set and the row can expand now.
    virtual bool IsExpanded() const;
    // The expanded flag alone, as the user or the program last set it: a row that cannot tell
    // yet whether it can expand (its value still to be fetched) keeps to it.
    bool HasExpandedFlag() const { return mExpanded; }
    virtual bool IsExpandable() const = 0;
    bool IsDisposing() const { return mDisposing; }
    virtual bool AreSubItemsEditable() const;
    virtual bool IsFileSpecValue() const;
    virtual void GetFileSpecValue(FSRef* file) const;
    const ItemList& GetSubItems() const { return mSubItems; }
    void SetChanged();
    virtual bool ClearChanged();
    void ClearRefreshed() { mRefreshed = false; }
    bool IsRefreshPending() const { return mRefreshed; }
    void SetTriggered();
    void ClearTriggered();
    DescType GetDesiredType() const { return mDesiredType; }
    virtual void SetDesiredType(DescType type);
    void ClearDesiredType() { SetDesiredType(typeWildCard); }

    // --- Values and references -------------------------------------------------------------------
    // The object specifier that designates the row. The base answers, for a row with an index
    // and a parent, item `index` of the parent's specifier (or the parent's own specifier when
    // the row is left out of the chain), and otherwise the container given to the row, empty
    // unless one was given.
    virtual void GetContainerDesc(CAEDesc& out) const;
    // The specifier a parentless row (or one without an index) answers; the row takes `desc` over.
    void SetContainerDesc(CAEDesc& desc);
    // The row's place in its parent's list; 0 for rows that are not list elements.
    long GetIndex() const { return mIndex; }
    // Changes the place and redraws the row when it changed.
    void SetIndex(long index);
    virtual void GetStatusContainerDesc(CAEDesc& out) const { GetContainerDesc(out); }
    // The row's reference as the scripting component writes it.
    virtual TCLString GetReferenceText() const;
    virtual TCLString GetComment() const { return {}; }
    virtual const CAEDescReader& GetValueDesc() const = 0;
    virtual CAEDescReader& GetValueDesc() = 0;
    DescType GetValueType() const;
    virtual DescType GetRealValueType() const { return GetValueType(); }
    // Text of the value column and of copies; with `useCache` a row may answer what it made
    // before.
    virtual TCLString GetValueText(bool useCache) const = 0;
    virtual TCLString GetValueComment() const { return {}; }
    virtual void DeleteItem() const {}
    bool IncludeInContainerDesc() const { return mIncludeInContainerDesc; }
    void SetIncludeInContainerDesc(bool include) { mIncludeInContainerDesc = include; }
    bool HasChanges() const;
    virtual void SubItemChanged(CBrowserAbstractItem* child);
    void SetExpanded(bool expand, bool deep);
    // The pop-up of an editable value's choices (a Boolean's true and false).
    virtual bool HasValueMenu() const;
    // One entry of the value pop-up; the outline makes the menu of them.
    struct ValueChoice {
        QString title;
        int tag = 0;
        QVariant value;  // what the entry sets: the descriptor as an NSAppleEventDescriptor
        QString toolTip;
        bool current = false;
    };
    using ValueChoices = std::vector<ValueChoice>;
    // Under the mutex: for a Boolean value "true" (tag 1) and "false" (tag 0), the current
    // one marked; none for other values.
    virtual ValueChoices GetValueChoices() const;
    // The outline's pop-up of the choices (BrowserView::makeValueMenu); null when there are
    // none. The caller owns it.
    QMenu* GetValueMenu() const;
    void ExpandSubItems();
    virtual void ScheduleUpdate();
    virtual void UpdateItemLite() { ScheduleUpdate(); }
    virtual void UpdateSubItems(bool /*markChanged*/) {}
    CBrowserAbstractItem* GetRootItem() const;
    // An edit of the user's: clears the changed marks from the root, stores the value and
    // tells the parent.
    void SetItemValue(const CAEDesc& value);
    virtual void SetEditedValue(CAEDescReader& /*value*/) {}
    virtual bool ValueNeedsUpdating() const { return false; }
    // The outline is about to show the row: rows whose values are fetched on demand ask for
    // theirs now.
    virtual void ItemWillBeShown() {}
    // The row left the outline's view again (it was scrolled away or its parent collapsed)
    // after it asked to be noted (BrowserView::noteRowAwaitingValue): a row still waiting
    // for its value gives up its place in the queue.
    virtual void ItemScrolledAway() {}
    virtual void UpdateValue() {}
    void UpdateItem();
    virtual bool HasGrayBackground() const { return false; }
    virtual void SetHasGrayBackground(bool) {}

    // --- Viewer window ---------------------------------------------------------------------------
    virtual void SetViewer(std::shared_ptr<ValueViewer> viewer);
    ValueViewer* GetViewer() const;
    std::shared_ptr<ValueViewer> GetViewerRef() const;
    bool HasOpenViewer() const;
    // Opens the row's viewer window or brings it forward; the base beeps.
    virtual void OpenViewer(bool fromValueColumn, const QVariantMap* savedState);
    // Makes the outline's expansion of the row and its descendants follow the models.
    void SyncExpandedWithView();
    virtual TCLString GetItemPathKey() const { return GetTitle(); }
    TCLString GetItemPath() const;
    ItemState* GetItemState();
    bool SavedStateIsExpanded();
    void ViewerTitleChanged();

    // --- Children --------------------------------------------------------------------------------
    virtual void AddSubItem(CBrowserAbstractItem* child);
    virtual void RemoveSubItem(CBrowserAbstractItem* child);
    virtual void RemoveSubItem(ItemList::iterator position);
    virtual void DisposeSubItem(CBrowserAbstractItem* child);
    virtual void DisposeSubItem(ItemList::iterator position);
    // --- Before deletion ---
    // Called on a row just before it is taken from its parent and deleted, while it is still
    // whole: a row that other threads work on stops that work here (its children first), so
    // that no thread meets it half destroyed.
    virtual void PrepareForDeletion() {}
    virtual void Collapse(bool deep);
    virtual void Expand(bool deep) = 0;
    virtual CBrowserAbstractItem* LookupSubItem(const TCLString& name) const;
    virtual CBrowserAbstractItem* LookupSubItem(DescType propertyID) const;
    CBrowserAbstractItem* FindSubItem(const ItemList& list, const TCLString& name) const;
    CBrowserAbstractItem* FindSubItem(const ItemList& list, DescType propertyID) const;

    // --- Texts of values -------------------------------------------------------------------------
    virtual void AdjustValueComment(TCLString&, bool) {}
    TCLString GetDataSizeText() const;
    // The descriptor as the row's component displays it; "Cannot display value" on failure.
    TCLString DisplayDesc(const AEDesc& desc) const;
    // One line of text for a descriptor: with `abbreviate` the short form of the value column.
    TCLString GetDescText(const AEDesc& desc, bool abbreviate) const;

    // --- Factories of children (each adds the new row) -------------------------------------------
    virtual CBrowserValueItem* MakeOSAIDSubItem(COSAIDReader& value, long index, bool adopt);
    virtual CBrowserValueItem* MakeAEDescSubItem(CAEDesc& desc, long index, bool adopt);
    virtual CBrowserValueItem* MakeNamedAEDescSubItem(CAEDesc& desc, const TCLString& name);
    virtual CBrowserValueItem* MakeNamedOSAIDSubItem(COSAIDReader& value, const TCLString& name);
    virtual CBrowserAbstractItem* MakePropertyAEDescSubItem(CAEDesc& desc, DescType propertyID, bool adopt);
    virtual CBrowserAbstractItem* MakePropertyOSAIDSubItem(COSAIDReader& value, DescType propertyID, bool adopt);
    // Rows for object specifiers into applications: made by the application-object rows of
    // the explorer; a plain value row answers none, so the builders show an ordinary row.
    // Without the explorer's maker (SetReferenceRowMaker) they answer none as well.
    virtual CBrowserAbstractItem* MakeReferenceSubItem(long index, const CAEDesc& specifier)
    {
        return MakeReferenceRow(index, nullptr, 0, specifier);
    }
    virtual CBrowserAbstractItem* MakeNamedReferenceSubItem(const TCLString& name, const CAEDesc& specifier)
    {
        return MakeReferenceRow(0, &name, 0, specifier);
    }
    virtual CBrowserAbstractItem* MakePropertyReferenceSubItem(DescType property, const CAEDesc& specifier)
    {
        return MakeReferenceRow(0, nullptr, property, specifier);
    }
    // Makes and adds the explorer row of an object specifier found in `parent`'s value (a
    // list item by index, a record field by name, a property by code); null when the
    // specifier's application or class is not known. Installed by the explorer.
    using ReferenceRowMaker = CBrowserAbstractItem* (*)(CBrowserAbstractItem* parent, long index, const TCLString* name,
                                                         DescType property, const CAEDesc& specifier);
    static void SetReferenceRowMaker(ReferenceRowMaker maker);
    CBrowserAbstractItem* MakeReferenceRow(long index, const TCLString* name, DescType property, const CAEDesc& specifier);
    virtual bool UpdateReferenceSubItem(CBrowserAbstractItem*, long, const CAEDesc&) { return false; }
    virtual bool UpdateNamedReferenceSubItem(CBrowserAbstractItem*, const TCLString&, const CAEDesc&) { return false; }
    virtual bool UpdatePropertyReferenceSubItem(CBrowserAbstractItem*, DescType, const CAEDesc&) { return false; }

    // Puts the user field `name` (found case-blind) into the record's FOUR_CHAR_CODE("usrf") list.
    void PutUserField(AEDesc& record, const TCLString& name, const AEDesc& value);
    // Whether the name is on the user's list of variables to hide ("PrefSkipVariables").
    bool IsSkippedVariable(const TCLString& name) const;
    // Names a user never sees: longer than two characters, starting with "__", "_&" or "_%".
    static bool IsHiddenName(const TCLString& name);

    // The dictionary of the application an object specifier points into, or of the nearest
    // application-object row among the item and its ancestors; null when none is known.
    static aux::smart_ptr<Dictionary> FindItemDictionary(const AEDesc& specifier,
                                                         const CBrowserAbstractItem* item);
    // The application a specifier's chain ends in: an application address, or an application
    // object as scripts write it (class 'capp' by name, bundle identifier or signature, the
    // root of a result such as `document 1 of application "TextPad"`). `isObject` tells
    // which. False when the chain ends in neither or the application cannot be found.
    static bool FindSpecifierApplication(const AEDesc& specifier, FSRef& application, bool& isObject);
    // The dictionary of an application-object row (the explorer's rows answer theirs).
    virtual aux::smart_ptr<Dictionary> GetDictionary() const { return {}; }
    // The row as a value row (CBrowserValueItem.h), or null when it shows no value of its own.
    virtual CBrowserValueItem* AsValueRow() { return nullptr; }
    virtual const CBrowserValueItem* AsValueRow() const { return nullptr; }

    // The groups of sibling order, first to last. Property rows, stack-local rows and
    // element-list rows answer their own group.
    enum ItemGroup { kPropertyGroup = 0, kStackLocalGroup = 1, kElementListGroup = 2, kOtherGroup = 3 };
    virtual ItemGroup GetSortGroup() const { return kOtherGroup; }
    // The property code of a property row; 0 for other rows.
    virtual DescType GetPropertyID() const { return 0; }
    // The name of a named row (record field, script variable); false for other rows.
    virtual bool GetName(TCLString&) const { return false; }

    // Replaces the child `existing` (disposed of first) by the row `make` answers; a viewer
    // open on the old child is moved to the new row and shown its value; when making the new
    // row fails, a viewer left without an owner is closed. With `markChanged` the new row is
    // marked changed.
    CBrowserAbstractItem* ReplaceChildKeepingViewer(CBrowserAbstractItem* existing,
                                                    const std::function<CBrowserAbstractItem*()>& make,
                                                    bool markChanged = false);
    // Shows the row's current value in its open viewer: directly on the main thread, else
    // through the outline on the main thread, waiting, with every level of the row's mutex
    // given back for the wait.
    void ReloadViewerWithoutLocks();

protected:
    // Runs `work` on the main thread waiting for it, with every level of this row's mutex and
    // of its ancestors' given back for the wait (the full release discipline).
    void WaitForMainThreadReleasingAll(const std::function<void()>& work);
    // The same with only this row's own mutex given back.
    void WaitForMainThreadReleasingOwn(const std::function<void()>& work);
    void ThrowIfDisposing() const;
    // Inserts at the upper bound of the child's place.
    void InsertSorted(CBrowserAbstractItem* child);
    void EraseRange(ItemList& list, CBrowserAbstractItem* child) const;
    static void EraseFromList(ItemList& list, CBrowserAbstractItem* child);
    // Marks the start of destruction; derived destructors call it first so that no refresh,
    // child or update reaches a row that is half gone.
    void BeginDisposing();
    void DisposeAllSubItems();
    // Moves the row to another outline (or to none); main thread only.
    void SetView(BrowserView* view) { mView.store(view); }

    // Given by SetContainerDesc; read and written under the mutex.
    CAEDesc mContainerDesc;
    std::atomic<long> mIndex{0};  // read without the mutex by the sibling order

private:
    // Adds a new value row made by one of the child factories; answers it.
    CBrowserValueItem* AddValueSubItem(std::unique_ptr<CBrowserValueItem> child);

    // Changed only on the main thread, by rows that move between outlines (stack locals).
    std::atomic<BrowserView*> mView;
    CBrowserAbstractItem* mParent = nullptr;
    BrowserViewNodeRef mNode;
    std::shared_ptr<ValueViewer> mViewer;
    ItemList mSubItems;
    ItemState* mItemState = nullptr;
    DescType mDesiredType = typeWildCard;
    // The flags are written by several threads (the outline clears the refreshed mark while a
    // script thread may set the changed mark), so each is an atomic of its own.
    std::atomic<bool> mExpanded{false};
    std::atomic<bool> mChanged{false};
    std::atomic<bool> mTriggered{false};
    std::atomic<bool> mDisposing{false};
    std::atomic<bool> mIncludeInContainerDesc{true};
    std::atomic<bool> mRefreshed{false};
    mutable CBrowserItemMutex mMutex;

    friend class CBrowserOSAIDRootItem;
};

using ItemLock = std::unique_lock<CBrowserItemMutex>;

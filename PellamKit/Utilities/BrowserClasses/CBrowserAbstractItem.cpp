/*
 * Keeps a tree of value rows in step with the outline view that shows it, from expansion and
 * repainting to edits and viewer windows. A parent owns its child rows in sorted order and deletes
 * them on collapse; what was open is remembered by path in the view's state map. Row state is
 * guarded by one re-entrant mutex per row, and the intended order is a parent's before its
 * child's. The view belongs to the main thread, so code that must wait for it first gives back the
 * row mutexes it holds. Edits clear the old change marks from the root down, then report the new
 * one upwards.
 */
#include "CBrowserAbstractItem.h"

#include "BrowserBeep.h"
#include "BrowserView.h"
#include "CBrowserAEDescItem.h"
#include "CBrowserOSAIDItem.h"
#include "ValueViewer.h"

#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "services/AppleEventDescriptorObject.h"
#include "services/OSALock.h"
#include "services/ObjectSpecifiers.h"

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "MacToolboxLib/TextUtilities.h"

#include "AppleEvents/AEObjects.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TryOr.h"
#include "Files/Files.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/MainThread.h"
#include "Foundation/UserDefaults.h"
#include "Processes/LaunchServices.h"

#include <QPointer>

#include <algorithm>
#include <tuple>
#include <cstring>

const TCLString kEmptyValueText = u"\u00ABempty\u00BB";

namespace {

// Thrown as a plain long, so the catch (long) handlers below receive it like a status from the
// toolbox.
constexpr long kUserCanceled = -128;

// Runs `work` on the main thread and waits for it, with the scripting lock handed over for the
// wait; dropped unrun when the outline goes away before the main thread reaches it (a null
// outline drops it at once). On the main thread it simply runs.
void WaitForOutline(BrowserView* view, const std::function<void()>& work)
{
    // Posting to the main thread and waiting from that same thread would never finish, so the work
    // runs in place.
    if (Foundation::IsMainThread()) {
        work();
        return;
    }
    if (!view)
        return;
    // The work can be captured by reference because the call does not return before it has run or
    // been dropped. The view is tested on the main thread, just before use.
    Foundation::PerformOnMainThreadHandingOver<SOSALockHandOver>([alive = QPointer<BrowserView>(view), &work] {
        if (alive)
            work();
    });
}

// Closes a value's viewer window on the main thread. A window that cannot be closed stays open
// (with a line in the log); the row it showed goes all the same.
void CloseViewerWindowNoThrow(BrowserView* view, const std::shared_ptr<ValueViewer>& viewer)
{
    // The row destructor calls this, and an exception leaving a destructor ends the program, so
    // whatever is thrown is caught here.
    try {
        WaitForOutline(view, [&] { viewer->closeWindow(nullptr); });
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("A value's viewer window was not closed"));
    }
}

}  // namespace

// --- The state map ------------------------------------------------------------------------------

CBrowserItemStateMap::ItemState* CBrowserItemStateMap::Lookup(const TCLString& key)
{
    std::lock_guard guard(mMutex);
    // A key met for the first time starts at 0, which reads as collapsed. Rows keep the returned
    // address in mItemState, so the container must not move its entries when others are added.
    return &mStates.try_emplace(key, 0).first->second;
}

bool CBrowserItemStateMap::IsExpanded(const ItemState* state) const
{
    // The state pointer leads into the map, so even this single read is made under the map's
    // mutex. A null state counts as collapsed.
    std::lock_guard guard(mMutex);
    return state && (*state & 1u);
}

void CBrowserItemStateMap::SetExpanded(ItemState* state, bool expanded)
{
    // Expansion is bit 0 and the other bits are kept: a state of 6 becomes 7 when expanded and 6
    // again when collapsed.
    std::lock_guard guard(mMutex);
    if (state)
        *state = expanded ? (*state | 1u) : (*state & ~1u);
}

std::size_t CBrowserItemStateMap::size() const
{
    std::lock_guard guard(mMutex);
    return mStates.size();
}

// --- Guards ------------------------------------------------------------------------------------

CBrowserAbstractItem::pthread_mutex_scoped_unlock::pthread_mutex_scoped_unlock(CBrowserItemMutex& mutex)
    : mMutex(mutex)
{
    // The mutex may be held several levels deep by this thread, and one left held would still shut
    // others out. Held three deep, it is released three times and mLevels ends at 3.
    while (mMutex.ReleaseOnce())
        ++mLevels;
}

CBrowserAbstractItem::pthread_mutex_scoped_unlock::~pthread_mutex_scoped_unlock()
{
    // Takes back exactly the counted levels, so the callers' own locks still balance. Other
    // threads may have changed the row meanwhile: what was read before the release must be read
    // again.
    for (unsigned level = 0; level < mLevels; ++level)
        mMutex.lock();
}

// --- Construction and destruction ----------------------------------------------------------------

CBrowserAbstractItem::CBrowserAbstractItem(BrowserView* view) : mView(view) {}

// Marks the row as going away and cuts its node off. A second call returns at once, so it can run
// early and again from the destructor.
void CBrowserAbstractItem::BeginDisposing()
{
    ItemLock lock(mMutex);
    if (mDisposing)
        return;
    mDisposing = true;
    if (mNode) {
        if (mView && Foundation::IsMainThread())
            mView.load()->cancelExpandItem(mNode.get());
        // The node is shared with the view and can outlive the row; afterwards it no longer leads
        // back to this object.
        mNode->invalidateModel();
    }
}

// Tears down in order: mark as disposing, delete the children, then close the viewer window. The
// viewer and node are copied to locals so that they last beyond the locked block.
CBrowserAbstractItem::~CBrowserAbstractItem()
{
    BeginDisposing();
    std::shared_ptr<ValueViewer> viewer;
    BrowserViewNodeRef node;
    {
        ItemLock lock(mMutex);
        // Each child leaves the list before it is deleted, so the list does not hold a dead
        // pointer while the child's destructor runs. Working from the end moves no other entries.
        while (!mSubItems.empty()) {
            CBrowserAbstractItem* child = mSubItems.back();
            RemoveSubItem(mSubItems.end() - 1);
            delete child;
        }
        viewer = mViewer;
        node = mNode;
    }
    // Closing may wait for the main thread, so it happens after the lock taken above has been
    // released.
    if (viewer)
        CloseViewerWindowNoThrow(mView, viewer);
    viewer.reset();
}

// A child is deleted through its parent so that it also leaves the parent's list; a root deletes
// itself. Either way the object is gone on return and the caller must not touch it.
void CBrowserAbstractItem::Dispose()
{
    if (CBrowserAbstractItem* parent = GetParent())
        parent->DisposeSubItem(this);
    else
        delete this;
}

// Turns work on a dying row into a thrown -128, which callers see as a cancelled operation.
void CBrowserAbstractItem::ThrowIfDisposing() const
{
    if (mDisposing)
        throw long(kUserCanceled);
}

// The node is made on first request and then kept, so the view sees one identity for the row. One
// first requested during disposal gets no model and so cannot reach the dying row.
BrowserViewNodeRef CBrowserAbstractItem::GetNode()
{
    ItemLock lock(mMutex);
    if (!mNode)
        mNode = std::make_shared<BrowserViewNode>(mDisposing ? nullptr : this);
    return mNode;
}

COSAComponentRef CBrowserAbstractItem::GetOSAComponent() const
{
    if (!mView || !mView.load()->osaComponent())
        return {};
    // The outline's component lives as long as the outline: a holder that does not own it.
    return COSAComponentRef(mView.load()->osaComponent(), [](const COSAComponent*) {});
}

// --- Sibling order and the child list ---------------------------------------------------------------

bool CBrowserAbstractItem::ItemLess::operator()(const CBrowserAbstractItem* a,
                                                const CBrowserAbstractItem* b) const
{
    // A row is not less than itself, as the binary searches below require. IsLessThan is reached
    // only within one group, so implementations need not compare rows of different groups.
    if (a == b)
        return false;
    const ItemGroup groupA = a->GetSortGroup();
    const ItemGroup groupB = b->GetSortGroup();
    if (groupA != groupB)
        return groupA < groupB;
    return a->IsLessThan(b);
}

// With upper_bound a row that ties with existing ones goes after them, so equal rows keep the
// order in which they were added.
void CBrowserAbstractItem::InsertSorted(CBrowserAbstractItem* child)
{
    auto place = std::upper_bound(mSubItems.begin(), mSubItems.end(), child, ItemLess());
    mSubItems.insert(place, child);
}

void CBrowserAbstractItem::EraseRange(ItemList& list, CBrowserAbstractItem* child) const
{
    // The binary search is valid only while the list is still in ItemLess order.
    auto [first, last] = std::equal_range(list.begin(), list.end(), child, ItemLess());
    // Equivalent rows are not necessarily the child itself (two fields of one name): erase
    // exactly the child when it is in the range, the whole range otherwise.
    auto exact = std::find(first, last, child);
    if (exact != last)
        list.erase(exact);
    else if (first != last)
        list.erase(first, last);
    else
        EraseFromList(list, child);
}

// A plain scan by pointer, for a child the ordered search does not find, for instance because its
// sort key changed after it was inserted. A child that is absent leaves the list alone.
void CBrowserAbstractItem::EraseFromList(ItemList& list, CBrowserAbstractItem* child)
{
    auto found = std::find(list.begin(), list.end(), child);
    if (found != list.end())
        list.erase(found);
}

// Puts a finished row into the tree, which owns it from then on. A parent being disposed refuses
// it by throwing before the list is touched.
void CBrowserAbstractItem::AddSubItem(CBrowserAbstractItem* child)
{
    ThrowIfDisposing();
    InsertSorted(child);
    // The parent must be set before the saved state is asked for: the state is looked up by a path
    // that runs through the parents, and the result is cached in the child.
    child->mParent = this;
    if (child->IsExpandable() && child->SavedStateIsExpanded())
        child->SetExpanded(true, false);
}

// Detaches without deleting, so the caller is left with the child to delete or place elsewhere.
// Null is ignored, which lets DisposeSubItem pass it through.
void CBrowserAbstractItem::RemoveSubItem(CBrowserAbstractItem* child)
{
    if (!child)
        return;
    child->mParent = nullptr;
    EraseRange(mSubItems, child);
}

void CBrowserAbstractItem::RemoveSubItem(ItemList::iterator position)
{
    ItemLock lock(mMutex);
    (*position)->mParent = nullptr;
    mSubItems.erase(position);
}

// The child prepares itself while it is still in the tree and can reach its parent; then it is
// unlinked and deleted. Null does nothing.
void CBrowserAbstractItem::DisposeSubItem(CBrowserAbstractItem* child)
{
    if (child)
        child->PrepareForDeletion();
    RemoveSubItem(child);
    delete child;
}

void CBrowserAbstractItem::DisposeSubItem(ItemList::iterator position)
{
    // The pointer is taken from the list now because the position may no longer be valid after the
    // preparation.
    CBrowserAbstractItem* child = *position;
    // The preparation may wait for other threads with this row's lock given back, so the
    // position is looked up again afterwards.
    child->PrepareForDeletion();
    ItemLock lock(mMutex);
    if (auto found = std::find(mSubItems.begin(), mSubItems.end(), child); found != mSubItems.end())
        RemoveSubItem(found);
    delete child;
}

void CBrowserAbstractItem::DisposeAllSubItems()
{
    ItemLock lock(mMutex);
    // Begins again from the front each time, since disposing of a child can let go of the lock and
    // the list may differ afterwards.
    while (!mSubItems.empty())
        DisposeSubItem(mSubItems.begin());
}

CBrowserAbstractItem* CBrowserAbstractItem::LookupSubItem(const TCLString& name) const
{
    return FindSubItem(mSubItems, name);
}

CBrowserAbstractItem* CBrowserAbstractItem::LookupSubItem(DescType propertyID) const
{
    return FindSubItem(mSubItems, propertyID);
}

// Compares names without regard to case and returns the first match in list order, or null.
// Children that report no name are passed over.
CBrowserAbstractItem* CBrowserAbstractItem::FindSubItem(const ItemList& list, const TCLString& name) const
{
    ItemLock lock(mMutex);
    const TCLString wanted = ToUppercase(name);
    for (CBrowserAbstractItem* child : list) {
        TCLString childName;
        if (!child->GetName(childName))
            continue;
        // Bars around a child's name are dropped before comparing, so a child named |My Field| is
        // found by "my field". The wanted name is not stripped: callers pass it without bars.
        if (childName.size() > 2 && childName.front() == u'|' && childName.back() == u'|')
            childName = childName.substr(1, childName.size() - 2);
        if (ToUppercase(childName) == wanted)
            return child;
    }
    return nullptr;
}

CBrowserAbstractItem* CBrowserAbstractItem::FindSubItem(const ItemList& list, DescType propertyID) const
{
    ItemLock lock(mMutex);
    // The group is tested first, so a code is compared only with rows that stand for a property.
    for (CBrowserAbstractItem* child : list)
        if (child->GetSortGroup() == kPropertyGroup && child->GetPropertyID() == propertyID)
            return child;
    return nullptr;
}

// --- Flags and inherited answers -------------------------------------------------------------------

QColor CBrowserAbstractItem::GetRowColor(long row) const
{
    if (CBrowserAbstractItem* parent = GetParent())
        return parent->GetRowColor(row);
    return QColor(Qt::white);
}

// The parent pointer is read under the row's own mutex; the parent is asked afterwards, so
// no child's mutex is ever held while a parent's is taken.
bool CBrowserAbstractItem::IsEditable() const
{
    // A locked outline overrides everything else; only then does the parent decide for its
    // children.
    if (IsLocked())
        return false;
    CBrowserAbstractItem* parent = GetParent();
    return parent ? parent->AreSubItemsEditable() : true;
}

bool CBrowserAbstractItem::IsLocked() const
{
    // The question climbs to the root, which alone asks the view. A root without a view counts as
    // unlocked.
    if (CBrowserAbstractItem* parent = GetParent())
        return parent->IsLocked();
    return mView && !mView.load()->editable();
}

// A root is visible; another row is visible when its parent is both expanded and visible, so one
// collapsed ancestor hides the whole branch.
bool CBrowserAbstractItem::IsVisible() const
{
    CBrowserAbstractItem* parent = GetParent();
    return !parent || (parent->IsExpanded() && parent->IsVisible());
}

bool CBrowserAbstractItem::AreSubItemsEditable() const
{
    CBrowserAbstractItem* parent = GetParent();
    return parent ? parent->AreSubItemsEditable() : true;
}

bool CBrowserAbstractItem::IsCoerced() const
{
    // Both the null type and the wild card mean that no particular type was asked for.
    return mDesiredType != typeNull && mDesiredType != typeWildCard;
}

bool CBrowserAbstractItem::IsExpanded() const
{
    // The flag alone is not enough: a row that has stopped being expandable reports itself closed
    // even with the flag still set.
    return mExpanded && IsExpandable();
}

bool CBrowserAbstractItem::IsFileSpecValue() const
{
    ItemLock lock(mMutex);
    try {
        // A value that cannot be read throws a long here and is simply reported as no file.
        return GetValueDesc().IsFile();
    } catch (long) {
        return false;
    }
}

void CBrowserAbstractItem::GetFileSpecValue(FSRef* file) const
{
    // Cleared first, so when the value cannot give a file the caller gets the exception and a
    // zeroed reference instead of leftovers.
    std::memset(file, 0, sizeof(FSRef));
    ItemLock lock(mMutex);
    GetValueDesc().GetFileSpec(file);
}

// Builds the object specifier for the row by wrapping the parent's answer in one "item n of"
// level. The third element of a list that is itself the second element gives item 3 of item 2 of
// the root's stored container.
void CBrowserAbstractItem::GetContainerDesc(CAEDesc& out) const
{
    // The row's own fields are read under its mutex; the parent is asked after it is released,
    // so the lock order (a parent before its child) holds.
    CBrowserAbstractItem* parent = nullptr;
    long index = 0;
    bool include = true;
    {
        ItemLock lock(mMutex);
        parent = mParent;
        index = mIndex;
        include = IncludeInContainerDesc();
        // Indexes count from 1, so a lower one means the row has no place in a list; it then
        // answers with its own stored container, as a root does.
        if (!parent || index < 1) {
            // The caller passed the stored field itself, which already is the answer; freeing it
            // below would destroy it.
            if (&out == &mContainerDesc)
                return;
            out.Free();
            if (mContainerDesc.GetType() != typeNull && mContainerDesc.HasData())
                out.Copy(&mContainerDesc);
            return;
        }
    }
    // Such a row adds no level of its own, so its children are addressed as if they hung directly
    // on its parent.
    if (!include) {
        parent->GetContainerDesc(out);
        return;
    }
    CAEDesc container;
    parent->GetContainerDesc(container);
    SInt32 position = SInt32(index);
    CAEDesc key;
    key.Set(typeSInt32, &position, sizeof position);
    CAEDesc made;
    ::FailOSErr(CreateObjSpecifier(FOUR_CHAR_CODE("cobj"), &container, FOUR_CHAR_CODE("indx"), &key, false, &made));
    // The result is replaced only after the new specifier exists, so a failure while building it
    // leaves the caller's descriptor as it was.
    out.Free();
    out.Aquire(made);
}

void CBrowserAbstractItem::SetContainerDesc(CAEDesc& desc)
{
    ItemLock lock(mMutex);
    mContainerDesc.Free();
    mContainerDesc.Aquire(desc);
}

void CBrowserAbstractItem::SetIndex(long index)
{
    if (index == mIndex)
        return;
    mIndex = index;
    Refresh();
}

DescType CBrowserAbstractItem::GetValueType() const
{
    return GetValueDesc().GetType();
}

void CBrowserAbstractItem::SetChanged()
{
    // The exchange tests and sets in one step: when two threads mark the row together, only the
    // one that found it clear asks for the repaint. The triggered mark works the same way.
    if (!mChanged.exchange(true))
        Refresh();
}

void CBrowserAbstractItem::SetTriggered()
{
    if (!mTriggered.exchange(true))
        Refresh();
}

void CBrowserAbstractItem::ClearTriggered()
{
    if (mTriggered.exchange(false))
        Refresh();
}

void CBrowserAbstractItem::SetDesiredType(DescType type)
{
    if (type == mDesiredType)
        return;
    mDesiredType = type;
    Refresh();
}

// The row's own mark answers without the lock; otherwise the search goes down the branch and stops
// at the first marked row.
bool CBrowserAbstractItem::HasChanges() const
{
    if (mChanged)
        return true;
    ItemLock lock(mMutex);
    return std::any_of(mSubItems.begin(), mSubItems.end(), [](auto* child) { return child->HasChanges(); });
}

// Carries a change up to the root. An ancestor marks itself only if the child reporting to it is
// marked, so an unmarked child's report changes nothing on its way up.
void CBrowserAbstractItem::SubItemChanged(CBrowserAbstractItem* child)
{
    CBrowserAbstractItem* parent = nullptr;
    {
        ItemLock lock(mMutex);
        if (child && child->IsChanged())
            SetChanged();
        parent = mParent;
    }
    if (parent)
        parent->SubItemChanged(this);
}

CBrowserAbstractItem* CBrowserAbstractItem::GetRootItem() const
{
    CBrowserAbstractItem* parent = GetParent();
    return parent ? parent->GetRootItem() : const_cast<CBrowserAbstractItem*>(this);
}

// Old marks are cleared from the whole tree before the new value is set, so those left by an
// earlier edit do not mix with this one's.
void CBrowserAbstractItem::SetItemValue(const CAEDesc& value)
{
    // The root's marks are cleared before this row's mutex is taken: the walk takes every
    // row's mutex from the root down, which must not wait behind a child already held.
    GetRootItem()->ClearChanged();
    ItemLock lock(mMutex);
    // The row takes its own copy over; the caller keeps `value`.
    CAEDesc edited;
    edited.Copy(&value);
    SetEditedValue(edited);
    if (CBrowserAbstractItem* parent = mParent)
        parent->SubItemChanged(this);
}

void CBrowserAbstractItem::UpdateItem()
{
    UpdateValue();
    SyncExpandedWithView();
}

void CBrowserAbstractItem::ScheduleUpdate()
{
    ItemLock lock(mMutex);
    ThrowIfDisposing();
    // The request is handed up level by level; this version does nothing more at a row without a
    // parent.
    if (mParent)
        mParent->ScheduleUpdate();
}

// --- Boolean value menu ----------------------------------------------------------------------------

bool CBrowserAbstractItem::HasValueMenu() const
{
    if (!mView || !mView.load()->editable())
        return false;
    const DescType type = GetValueType();
    return type == typeTrue || type == typeFalse || type == typeBoolean;
}

CBrowserAbstractItem::ValueChoices CBrowserAbstractItem::GetValueChoices() const
{
    ItemLock lock(mMutex);
    const DescType type = GetValueType();
    if (type != typeTrue && type != typeFalse && type != typeBoolean)
        return {};
    // A boolean comes in three descriptor types. True and false can be types of their own, where
    // the type is the value; typeBoolean holds it as data, which has to be read.
    int current = type == typeTrue ? 1 : 0;
    if (type == typeBoolean) {
        try {
            current = GetValueDesc().GetBool() ? 1 : 0;
        } catch (long) {
            // An unreadable value matches neither tag, 1 or 0, so the menu appears with nothing
            // ticked.
            current = -1;
        }
    }
    ValueChoices choices;
    for (const auto& [title, tag, value] : {std::tuple{"true", 1, &CAEDesc::sTrue}, std::tuple{"false", 0, &CAEDesc::sFalse}})
        choices.push_back({QString::fromLatin1(title), tag, QVariant::fromValue(ToNSAppleEventDescriptor(*value)), {},
                           tag == current});
    return choices;
}

QMenu* CBrowserAbstractItem::GetValueMenu() const
{
    return BrowserView::makeValueMenu(GetValueChoices());
}

// --- Refresh, expansion and the main thread ------------------------------------------------------------

namespace {

// Gives back every level held of a row's ancestors' mutexes (after taking each once, so that
// a row another thread is changing is left alone until it is done), and takes them all back
// in the same order when it goes.
class AncestorRelease {
public:
    explicit AncestorRelease(CBrowserAbstractItem* parent)
    {
        // Starts at the parent and climbs to the root. For an ancestor held twice, the lock makes
        // it three levels and the unlock gives back all three; Restore takes three and then drops
        // one, leaving the original two.
        for (CBrowserAbstractItem* ancestor = parent; ancestor; ancestor = ancestor->GetParent()) {
            mLocks.push_back(std::make_unique<ItemLock>(ancestor->GetMutex()));
            mUnlocks.push_back(std::make_unique<CBrowserAbstractItem::pthread_mutex_scoped_unlock>(ancestor->GetMutex()));
        }
    }
    void Restore()
    {
        // The unlocks go first because they take the levels back; dropping the locks before that
        // would release a mutex this thread does not hold.
        for (auto& unlock : mUnlocks)
            unlock.reset();
        for (auto& lock : mLocks)
            lock.reset();
        // Emptying both lists makes a second call harmless, so Restore can be called directly and
        // again by the destructor, which also covers an exception from the wait.
        mUnlocks.clear();
        mLocks.clear();
    }
    ~AncestorRelease() { Restore(); }

private:
    std::vector<std::unique_ptr<ItemLock>> mLocks;
    std::vector<std::unique_ptr<CBrowserAbstractItem::pthread_mutex_scoped_unlock>> mUnlocks;
};

}  // namespace

// The main thread may itself be waiting for this row or an ancestor, and waiting for it with those
// mutexes held would block both. Callers must expect the row and its list to have changed on
// return.
void CBrowserAbstractItem::WaitForMainThreadReleasingAll(const std::function<void()>& work)
{
    AncestorRelease ancestors(mParent);
    {
        pthread_mutex_scoped_unlock own(mMutex);
        WaitForOutline(mView, work);
    }
    ancestors.Restore();
}

// Leaves the ancestors' mutexes alone, so it suits a row that has none: Refresh uses it for the
// root.
void CBrowserAbstractItem::WaitForMainThreadReleasingOwn(const std::function<void()>& work)
{
    pthread_mutex_scoped_unlock own(mMutex);
    WaitForOutline(mView, work);
}

// Asks the view to redraw the row, a row with its children, or, for a root, everything. It throws
// for a row being disposed and does nothing without a live view.
void CBrowserAbstractItem::Refresh(bool reloadChildren)
{
    ItemLock lock(mMutex);
    // A plain repaint already asked for covers later ones. A reload of the children is never
    // skipped here, because the view must learn of a changed child list.
    if (mRefreshed && !reloadChildren)
        return;
    ThrowIfDisposing();
    if (!mView || mView.load()->isDisposing())
        return;
    mRefreshed = true;
    // Node, view and root status are read now because the waits below give the mutex back, and the
    // row's fields may then change.
    BrowserViewNodeRef node = GetNode();
    BrowserView* view = mView;
    const bool isRoot = mParent == nullptr;
    if (Foundation::IsMainThread()) {
        view->abortEditing();
        WaitForMainThreadReleasingAll([&] {
            if (isRoot)
                view->reloadData();
            else if (reloadChildren)
                view->reloadItemWithChildren(node);
            else
                view->reloadItem(node);
        });
    } else if (isRoot) {
        WaitForMainThreadReleasingOwn([&] { view->reloadData(); });
    } else if (reloadChildren) {
        WaitForMainThreadReleasingAll([&] { view->reloadItemWithChildren(node); });
    } else {
        // A single row's repaint is posted without waiting, so no mutex has to be given up. The
        // lambda therefore holds a guarded view pointer and a shared node, not the row, which may
        // be gone when it runs.
        QPointer<BrowserView> target(view);
        Foundation::PerformOnMainThread([target, node] {
            if (target)
                target->reloadItem(node);
        }, false);
    }
}

// Makes the view's open and closed rows follow the model. Off the main thread the whole job is
// posted to the view and not waited for.
void CBrowserAbstractItem::SyncExpandedWithView()
{
    ThrowIfDisposing();
    if (!mView)
        return;
    BrowserViewNodeRef node = GetNode();
    if (!Foundation::IsMainThread()) {
        QPointer<BrowserView> target(mView);
        Foundation::PerformOnMainThread([target, node] {
            if (target)
                target->syncExpandedWithView(node);
        }, false);
        return;
    }
    ItemLock lock(mMutex);
    // A root has no line of its own in the outline, so the view is not asked to open or close it;
    // its children are still visited.
    const bool shownExpanded = mParent ? mView.load()->isItemExpanded(node) : false;
    if (!IsExpanded()) {
        // A collapsed row needs the view closed and nothing more: the walk stops here without
        // visiting rows below.
        if (shownExpanded)
            mView.load()->collapseItem(node);
        return;
    }
    if (mParent)
        mView.load()->scheduleExpandItem(node);
    // The walk uses a copy because the mutex is given back before the children are visited and the
    // list may change.
    const ItemList children = mSubItems;
    pthread_mutex_scoped_unlock unlock(mMutex);
    for (CBrowserAbstractItem* child : children)
        child->SyncExpandedWithView();
}

// Opens or closes the row, then reloads the view, saves the state and aligns the view. If a fresh
// expansion fails at one of these steps it is undone and the original error thrown on; a failed
// collapse is not undone.
void CBrowserAbstractItem::SetExpanded(bool expand, bool deep)
{
    if (mExpanded == expand)
        return;
    ItemLock lock(mMutex);
    // Read again under the mutex, since another thread may have opened the row after the test
    // above. In that case a failure here must not tear down what is already open.
    const bool wasExpanded = mExpanded;
    mExpanded = expand;
    try {
        if (expand)
            Expand(deep);
        else
            Collapse(deep);
        Refresh(true);
        // Saved only after the children were built and reloaded, so an expansion that fails in
        // those steps is not remembered as open.
        if (mView && mView.load()->itemStateMap())
            mView.load()->itemStateMap()->SetExpanded(GetItemState(), mExpanded);
        SyncExpandedWithView();
    } catch (...) {
        if (expand && !wasExpanded) {
            // The expansion's failure is the one thrown: a collapse that fails as well leaves
            // the row as it is.
            TryOr(false, [&] {
                Collapse(false);
                mExpanded = false;
                Refresh();
                // Without a node the view has never been given this row, so there is nothing to
                // close in it.
                if (mView && mNode) {
                    QPointer<BrowserView> target(mView);
                    BrowserViewNodeRef node = mNode;
                    auto collapse = [target, node] {
                        if (target)
                            target->collapseItem(node);
                    };
                    if (Foundation::IsMainThread())
                        collapse();
                    else
                        Foundation::PerformOnMainThread(collapse, false);
                }
                return true;
            });
        }
        throw;
    }
}

// Collapsing deletes the children instead of hiding them, so pointers to them must not be kept
// across it. Where the view has a state map, AddSubItem reopens rows that were open when they are
// built again.
void CBrowserAbstractItem::Collapse(bool)
{
    ItemLock lock(mMutex);
    while (!mSubItems.empty())
        DisposeSubItem(mSubItems.end() - 1);
}

void CBrowserAbstractItem::ExpandSubItems()
{
    ItemLock lock(mMutex);
    const ItemList children = mSubItems;
    // The first child that fails with a status ends the loop: those before it stay open and those
    // after it are not tried.
    for (CBrowserAbstractItem* child : children) {
        try {
            child->SetExpanded(true, true);
        } catch (long error) {
            // The lock is released before the failure is reported, so the report does not run with
            // the level taken here.
            lock.unlock();
            BrowserView::reportExpandFailure(error);
            return;
        }
    }
}

// Clears the marks in the whole branch but answers only for this row: a changed child alone gives
// false.
bool CBrowserAbstractItem::ClearChanged()
{
    bool wasChanged = false;
    {
        ItemLock lock(mMutex);
        wasChanged = mChanged;
        if (wasChanged) {
            Refresh();
            mChanged = false;
        }
        // A child's repaint can give back this row's mutex while it waits, so the loop runs over a
        // copy of the list.
        const ItemList children = mSubItems;
        for (CBrowserAbstractItem* child : children)
            child->ClearChanged();
        // The local reference keeps the viewer alive while the mutexes are given back for the
        // wait.
        if (std::shared_ptr<ValueViewer> viewer = mViewer) {
            if (Foundation::IsMainThread())
                viewer->clearChanged();
            else
                WaitForMainThreadReleasingAll([&] { viewer->clearChanged(); });
        }
    }
    return wasChanged;
}

// --- State map, paths and viewer titles -------------------------------------------------------------------

TCLString CBrowserAbstractItem::GetItemPath() const
{
    // The path is the view's key followed by a bar and a key for each row from the root down. With
    // view key "doc", root key "r" and child key "a", the child's path is "doc|r|a".
    ThrowIfDisposing();
    TCLString path;
    if (CBrowserAbstractItem* parent = GetParent())
        path = parent->GetItemPath();
    else if (mView)
        path = mView.load()->pathKey();
    path += u'|';
    path += GetItemPathKey();
    return path;
}

CBrowserAbstractItem::ItemState* CBrowserAbstractItem::GetItemState()
{
    static thread_local ItemState dummy = 0;
    CBrowserItemStateMap* map = mView ? mView.load()->itemStateMap() : nullptr;
    if (!map) {
        // Without a map callers still get something to write to. It is one per thread and reset at
        // each request, so nothing stored there carries over.
        dummy = 0;
        return &dummy;
    }
    // Looked up once and then cached, so the row must already be under its parent, and a later
    // change of its path does not move it to another entry.
    if (!mItemState)
        mItemState = map->Lookup(GetItemPath());
    return mItemState;
}

bool CBrowserAbstractItem::SavedStateIsExpanded()
{
    CBrowserItemStateMap* map = mView ? mView.load()->itemStateMap() : nullptr;
    return map && map->IsExpanded(GetItemState());
}

// Joins titles from the row outwards: row "b" in row "a" under a view titled "Result" gives "b of
// a of Result". The root contributes the view's title instead of its own.
TCLString CBrowserAbstractItem::GetViewerTitle() const
{
    ItemLock lock(mMutex);
    TCLString title;
    CBrowserAbstractItem* parent = mParent;
    if (!parent) {
        if (mView)
            title = ToTCLString(mView.load()->title());
        return title;
    }
    title = GetTitle();
    // Released before the parent is asked, because that call takes the parent's mutex.
    lock.unlock();
    const TCLString parentTitle = parent->GetViewerTitle();
    if (!parentTitle.empty()) {
        // An empty part brings no " of " with it, so the title neither begins nor ends with a
        // loose joiner.
        if (!title.empty())
            title += u" of ";
        title += parentTitle;
    }
    return title;
}

// --- Viewer ----------------------------------------------------------------------------------------

void CBrowserAbstractItem::SetViewer(std::shared_ptr<ValueViewer> viewer)
{
    // Declared outside the locked block so that, if this was the last reference, the old viewer is
    // destroyed after the mutex has been released.
    std::shared_ptr<ValueViewer> old;
    {
        ItemLock lock(mMutex);
        if (viewer == mViewer)
            return;
        old = std::move(mViewer);
        mViewer = std::move(viewer);
    }
}

// The bare pointer does not keep the viewer alive. Code that uses it after another thread could
// replace it should take GetViewerRef instead.
ValueViewer* CBrowserAbstractItem::GetViewer() const
{
    ItemLock lock(mMutex);
    return mViewer.get();
}

std::shared_ptr<ValueViewer> CBrowserAbstractItem::GetViewerRef() const
{
    ItemLock lock(mMutex);
    return mViewer;
}

// Answers for the whole branch, so a collapsed-looking row with an open window somewhere below it
// also gives true.
bool CBrowserAbstractItem::HasOpenViewer() const
{
    ItemLock lock(mMutex);
    return mViewer || std::any_of(mSubItems.begin(), mSubItems.end(), [](auto* child) { return child->HasOpenViewer(); });
}

void CBrowserAbstractItem::OpenViewer(bool, const QVariantMap*)
{
    BrowserBeep();
}

void CBrowserAbstractItem::ViewerTitleChanged()
{
    if (std::shared_ptr<ValueViewer> viewer = GetViewerRef())
        if (Foundation::IsMainThread())
            viewer->controllerNameChanged();
    ItemList children;
    {
        ItemLock lock(mMutex);
        children = mSubItems;
    }
    // A row's title is part of the titles below it, so a change here has to be passed down the
    // whole branch.
    for (CBrowserAbstractItem* child : children)
        child->ViewerTitleChanged();
}

void CBrowserAbstractItem::ReloadViewerWithoutLocks()
{
    if (!GetViewer() || !mView)
        return;
    if (Foundation::IsMainThread()) {
        mView.load()->reloadViewer(GetNode());
        return;
    }
    BrowserViewNodeRef node = GetNode();
    BrowserView* view = mView;
    WaitForMainThreadReleasingAll([&] { view->reloadViewer(node); });
}

// Swaps one child for a newly made one while an open viewer window moves to the new row. The old
// child is deleted before `make` runs, so `make` must not use it, and a failure does not bring it
// back.
CBrowserAbstractItem* CBrowserAbstractItem::ReplaceChildKeepingViewer(
    CBrowserAbstractItem* existing, const std::function<CBrowserAbstractItem*()>& make, bool markChanged)
{
    std::shared_ptr<ValueViewer> viewer = existing ? existing->GetViewerRef() : nullptr;
    // The window is parted from the old row first, since a row's destructor closes the viewer it
    // still holds. The local reference keeps it alive in between.
    if (viewer)
        viewer->setViewerOwner(nullptr);
    CBrowserAbstractItem* made = nullptr;
    try {
        if (existing)
            DisposeSubItem(existing);
        made = make();
        if (made && markChanged)
            made->SetChanged();
        if (viewer && made) {
            viewer->setViewerOwner(made);
            made->ReloadViewerWithoutLocks();
        }
    } catch (...) {
        // Only a window still without an owner is closed. If the failure came after the new row
        // took it over, it stays open with that row.
        if (viewer && !viewer->viewerOwner())
            CloseViewerWindowNoThrow(mView, viewer);
        throw;
    }
    // `make` may return null for a value that has no row any more; the window then has nothing to
    // show.
    if (viewer && !made)
        CloseViewerWindowNoThrow(mView, viewer);
    return made;
}

// --- Child factories --------------------------------------------------------------------------------

CBrowserValueItem* CBrowserAbstractItem::AddValueSubItem(std::unique_ptr<CBrowserValueItem> child)
{
    AddSubItem(child.get());
    // The list now owns the row; the pointer returned is for use only and must not be deleted by
    // the caller.
    return child.release();
}

CBrowserValueItem* CBrowserAbstractItem::MakeOSAIDSubItem(COSAIDReader& value, long index, bool adopt)
{
    return AddValueSubItem(std::make_unique<CBrowserValueItem>(mView, value, adopt, index));
}

CBrowserValueItem* CBrowserAbstractItem::MakeAEDescSubItem(CAEDesc& desc, long index, bool adopt)
{
    return AddValueSubItem(std::make_unique<CBrowserValueItem>(mView, static_cast<AEDesc&>(desc), adopt, index));
}

// Named rows always pass true for adopting the descriptor; the indexed and property forms leave
// that to the caller.
CBrowserValueItem* CBrowserAbstractItem::MakeNamedAEDescSubItem(CAEDesc& desc, const TCLString& name)
{
    return AddValueSubItem(
        std::make_unique<CBrowserValueItem>(mView, static_cast<AEDesc&>(desc), true, BrowserValueLabel::ByName(name)));
}

CBrowserValueItem* CBrowserAbstractItem::MakeNamedOSAIDSubItem(COSAIDReader& value, const TCLString& name)
{
    return AddValueSubItem(std::make_unique<CBrowserValueItem>(mView, value, true, BrowserValueLabel::ByName(name)));
}

CBrowserAbstractItem* CBrowserAbstractItem::MakePropertyAEDescSubItem(CAEDesc& desc, DescType propertyID, bool adopt)
{
    return AddValueSubItem(std::make_unique<CBrowserValueItem>(mView, static_cast<AEDesc&>(desc), adopt,
                                                               BrowserValueLabel::ByProperty(propertyID)));
}

CBrowserAbstractItem* CBrowserAbstractItem::MakePropertyOSAIDSubItem(COSAIDReader& value, DescType propertyID, bool adopt)
{
    return AddValueSubItem(
        std::make_unique<CBrowserValueItem>(mView, value, adopt, BrowserValueLabel::ByProperty(propertyID)));
}

// --- User fields and hidden names ------------------------------------------------------------------

void CBrowserAbstractItem::PutUserField(AEDesc& record, const TCLString& name, const AEDesc& value)
{
    ItemLock lock(mMutex);
    // User fields are one flat list inside the record, with names and values taking turns. This is
    // a copy of it, so it has to be written back into the record at the end.
    CAEDesc fields;
    if (AEGetParamDesc(&record, keyAEUserFields, typeWildCard, &fields) != noErr) {
        // A record without user fields is no error: it starts with a new, empty list.
        fields.Free();
        fields.MakeList();
    }
    const TCLString wanted = ToUppercase(name);
    const long count = fields.CountItems();
    bool replaced = false;
    // Names stand at positions 1, 3, 5 and each value one further on. A match at 3 therefore
    // replaces the item at 4 and leaves the stored spelling of the name alone.
    for (long position = 1; position <= count; position += 2) {
        CAEDesc fieldName;
        fields.GetItem(position, fieldName);
        TCLString text;
        fieldName.GetString(text);
        // Names match case-blind, as the scripting language treats them: an edit of "Alpha"
        // replaces the field stored as "alpha" instead of adding a second one.
        if (ToUppercase(text) == wanted) {
            ::FailOSErr(AEPutDesc(&fields, position + 1, &value));
            replaced = true;
            break;
        }
    }
    // A new name is stored in lower case, so "Alpha" becomes "alpha". Position 0 appends, so the
    // name must be put before its value to keep the pairs in step.
    if (!replaced) {
        TCLString lower = name;
        Lowercase(lower);
        ::FailOSErr(AEPutPtr(&fields, 0, typeUnicodeText, lower.data(), Size(lower.size() * sizeof(char16_t))));
        ::FailOSErr(AEPutDesc(&fields, 0, &value));
    }
    ::FailOSErr(AEPutParamDesc(&record, keyAEUserFields, &fields));
}

bool CBrowserAbstractItem::IsHiddenName(const TCLString& name)
{
    // Names such as "__x", "_&x" and "_%x" are hidden. At least three characters are needed, so
    // "__" alone still shows.
    return name.size() >= 3 && name[0] == u'_' && (name[1] == u'_' || name[1] == u'&' || name[1] == u'%');
}

bool CBrowserAbstractItem::IsSkippedVariable(const TCLString& name) const
{
    // Read at each test so a change of the list shows at the next refresh; entries that are
    // no strings, and empty ones, are ignored.
    const QVariantList patterns = Foundation::UserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("PrefSkipVariables"));
    for (const QVariant& entry : patterns) {
        if (entry.typeId() != QMetaType::QString)
            continue;
        const TCLString pattern = ToTCLString(entry.toString());
        if (pattern.empty())
            continue;
        // Unlike field names, these comparisons respect case.
        if (pattern == name)
            return true;
        // A leading star matches by ending: "*Tmp" skips "myTmp". It is tested before a trailing
        // star, so in "*a*" the last star is an ordinary character, and "*" alone matches every
        // name.
        if (pattern.front() == u'*') {
            const TCLString suffix = pattern.substr(1);
            // The size test must come first: with a name shorter than the ending, the subtraction
            // would wrap round and compare would throw.
            if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
        } else if (pattern.back() == u'*') {
            // A trailing star matches by beginning: "tmp*" skips both "tmp" and "tmpFile".
            const TCLString prefix = pattern.substr(0, pattern.size() - 1);
            if (name.compare(0, prefix.size(), prefix) == 0 && name.size() >= prefix.size())
                return true;
        }
    }
    return false;
}

namespace {
// Null until a maker is registered; atomic because rows may be made on another thread than the one
// that sets it.
std::atomic<CBrowserAbstractItem::ReferenceRowMaker> sReferenceRowMaker{nullptr};
}

void CBrowserAbstractItem::SetReferenceRowMaker(ReferenceRowMaker maker)
{
    sReferenceRowMaker = maker;
}

CBrowserAbstractItem* CBrowserAbstractItem::MakeReferenceRow(long index, const TCLString* name, DescType property,
                                                             const CAEDesc& specifier)
{
    // Loaded once, so the pointer tested is the one called even if the maker is replaced
    // meanwhile. Without a maker no row is made and the caller gets null.
    const ReferenceRowMaker maker = sReferenceRowMaker.load();
    return maker ? maker(this, index, name, property, specifier) : nullptr;
}

// Finds the application file behind a specifier, first through its address, then through an
// application object at its root. `isObject` becomes true only for the second way. Errors are not
// thrown on but reported as false.
bool CBrowserAbstractItem::FindSpecifierApplication(const AEDesc& specifier, FSRef& application, bool& isObject)
{
    isObject = false;
    std::memset(&application, 0, sizeof application);
    try {
        CAEDesc address;
        if (GetObjectSpecifierApplication(specifier, address)) {
            address.GetFileSpec(&application);
            return true;
        }
        if (specifier.descriptorType != typeObjectSpecifier)
            return false;
        CAEDesc root;
        GetOutermostContainer(specifier, root);
        if (root.GetType() != typeObjectSpecifier)
            return false;
        CAEDesc record;
        // As a record the specifier's class, key form, key data and container can be read
        // separately.
        root.CoerceTo(typeAERecord, record);
        CAEDesc wanted, form, key, container;
        record.GetProperty(keyAEDesiredClass, wanted);
        record.GetProperty(keyAEKeyForm, form);
        record.GetProperty(keyAEKeyData, key);
        if (wanted.GetTypeType() != cApplication)
            return false;
        // Only the outermost application object: an application inside a value is no root.
        if (AEGetParamDesc(&record, keyAEContainer, typeWildCard, &container) == noErr && container.HasData()
            && container.GetType() != typeNull)
            return false;
        // Starting from "not found" makes an empty key or an unhandled key form end as a failure
        // without a case of its own.
        OSStatus status = kLSApplicationNotFoundErr;
        switch (form.GetEnumeration()) {
        case formName: {
            QString name;
            key.GetString(name);
            // The extension is cut whatever its case, so "Sample.APP" is looked up as "Sample". A
            // name of just ".app" becomes empty and is not looked up.
            if (name.endsWith(QLatin1String(".app"), Qt::CaseInsensitive))
                name.chop(4);
            if (!name.isEmpty())
                status = LSFindApplicationForInfo(kLSUnknownCreator, QString(), name, &application, nullptr);
            break;
        }
        // Here the key is text and is looked up as a bundle identifier.
        case formUniqueID: {
            QString identifier;
            key.GetString(identifier);
            if (!identifier.isEmpty())
                status = LSFindApplicationForInfo(kLSUnknownCreator, identifier, QString(), &application, nullptr);
            break;
        }
        case FOUR_CHAR_CODE("sign"):
            // The key is a four-character code, passed as the creator; the identifier and name
            // stay empty so that it alone decides.
            status = LSFindApplicationForInfo(key.GetTypeType(), QString(), QString(), &application, nullptr);
            break;
        default:
            break;
        }
        if (status != noErr)
            return false;
        isObject = true;
        return true;
    } catch (...) {
        // An exception can come after the reference was partly filled, so it is cleared again
        // before the failure is reported.
        std::memset(&application, 0, sizeof application);
        return false;
    }
}

// Prefers the dictionary of the application the specifier names and falls back on the rows, from
// `item` up to the root. The result is empty when neither has one; a null `item` just skips the
// fallback.
aux::smart_ptr<Dictionary> CBrowserAbstractItem::FindItemDictionary(const AEDesc& specifier,
                                                                    const CBrowserAbstractItem* item)
{
    aux::smart_ptr<Dictionary> dictionary;
    try {
        FSRef file;
        bool isObject = false;
        if (FindSpecifierApplication(specifier, file, isObject))
            dictionary = gApplicationModel.GetDictionary(CFileSpec(file), false, false);
    } catch (...) {
        // A dictionary that cannot be loaded counts as none, so the search goes on with the rows.
        dictionary = {};
    }
    // The nearest row that has a dictionary wins over those further up.
    for (const CBrowserAbstractItem* row = item; !dictionary && row; row = row->GetParent())
        dictionary = row->GetDictionary();
    return dictionary;
}

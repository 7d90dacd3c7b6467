/*
 * Gives explorer rows their shared behaviour: it lists children from the scripting dictionary,
 * queues rows on the dictionary's worker thread and turns fetched values into text. Expand builds
 * element and property rows, redraws, then queues the children and finally the row itself. Results
 * come back through AdoptFetchedValue and NoteFetchedValue, and redraws asked for off the main
 * thread are queued there with a guarded view pointer and a node instead of the row. mWorkChildren
 * mirrors those children that the worker can serve and has a mutex of its own. A row has to leave
 * the worker's queue before it or its children are deleted, and the row mutex is given back
 * whenever the queue is touched.
 */
#include "CClassAbstractItem.h"

#include "CClassElementsItem.h"
#include "CClassPropertyItem.h"
#include "CClassReferenceItem.h"

#include "PellamKit/Utilities/BrowserClasses/BrowserView.h"
#include "PellamKit/Utilities/BrowserClasses/ValueViewer.h"
#include "dictionary/SDEFDataTypeEntries.h"
#include "languages/COSAComponent.h"
#include "services/ErrorAlert.h"
#include "services/ErrorText.h"
#include "services/ObjectSpecifiers.h"

#include "MacToolboxLib/AEDescChecksum.h"
#include "MacToolboxLib/LocalizedString.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "MacToolboxLib/TextUtilities.h"

#include "Foundation/Bundle.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/MainThread.h"
#include "Foundation/UserDefaults.h"
#include "OSA/OSA.h"

#include <QPointer>

bool ExplorerShowsElementItems()
{
    return Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefDictShowElementItems"));
}

// Reads the raw object because a plain boolean read cannot tell a missing setting from one set to
// false; a missing setting counts as true here.
bool ExplorerScansForElements()
{
    const QVariant value = Foundation::UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("PrefDictScanForElements"));
    return value.isValid() ? value.toBool() : true;
}

namespace {

// The explorer's texts in English: what a key shows when the program's "PellamKit" strings
// table (read from the main bundle) has no entry of its own for it.
struct ExplorerTextEntry {
    std::u16string_view key;
    std::u16string_view text;
};
constexpr ExplorerTextEntry kExplorerTexts[] = {
    {u"ByIndex", u"By Index"},
    {u"ByName", u"By Name"},
    {u"ByID", u"By ID"},
    {u"TooManyElements", u"Too Many Elements"},
    {u"NoElements", u"No Elements"},
    {u"NoNamesFound", u"No Names Found"},
    {u"CannotGetNames", u"Cannot Get Names"},
    {u"ChooseIndex", u"Other Index\u2026"},
    {u"ChooseName", u"Other Name\u2026"},
    {u"ChooseRange", u"Range\u2026"},
    {u"ChooseID", u"ID\u2026"},
    {u"st", u"st"},
    {u"nd", u"nd"},
    {u"rd", u"rd"},
    {u"th", u"th"},
    {u"AccessFormNotDeclared", u"The application does not declare this access form for these elements; it may not work."},
    {u"Unknown", u"Unknown"},
    {u"MaxX", u"(Maximum: %d)"},
    {u"CannotDisplayName", u"(cannot display)"},
    {u"EvaluatingIDExpression", u"Evaluating ID Expression"},
};

}  // namespace

// Looks in the bundle's table first, then in the English table, and falls back on the key itself.
// Without a main bundle, ByID gives "By ID", while a key that kExplorerTexts does not list comes
// back unchanged, so a missing entry shows up as its key instead of an empty text.
TCLString ExplorerText(const char16_t* key)
{
    const std::u16string_view wanted(key);
    QString fallback = QString::fromStdU16String(TCLString(wanted));
    for (const ExplorerTextEntry& entry : kExplorerTexts) {
        if (entry.key == wanted) {
            fallback = QString::fromStdU16String(TCLString(entry.text));
            break;
        }
    }
    const std::shared_ptr<Foundation::Bundle> bundle = Foundation::Bundle::MainBundle();
    if (!bundle)
        return fallback.toStdU16String();
    return bundle->LocalizedString(QString::fromStdU16String(TCLString(wanted)), fallback, QStringLiteral("PellamKit")).toStdU16String();
}

// The row starts with the empty descriptor as its value and mValueFetched false, so
// ValueNeedsUpdating answers true until a fetch has finished.
CClassAbstractItem::CClassAbstractItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary, long index)
    : CBrowserAEDescItem(view, CAEDesc::sEmpty, index), mDictionary(std::move(dictionary))
{
}

// The order matters. Marking the row as disposing comes first, so that ScheduleUpdate throws from
// then on and the row cannot slip back into the queue; then the worker lets go of the branch; and
// then the children are disposed of.
void CClassAbstractItem::PrepareForDeletion()
{
    BeginDisposing();
    try {
        DequeueReleasingAll(this);
    } catch (...) {
        // A failed dequeue is logged and the deletion goes on, so the children are still disposed
        // of below.
        Foundation::LogCaughtFailure(QStringLiteral("A row being deleted was not taken out of the work queue"));
    }
    {
        // Emptied before the children are deleted, so that the worker, which reads this list
        // through GetSubItems, is not handed a pointer to a child that is going away.
        std::lock_guard guard(mWorkChildrenMutex);
        mWorkChildren.clear();
    }
    DisposeAllSubItems();
}

// Repeats the steps of PrepareForDeletion for a row that is destroyed without it; after it, the
// list is already empty. By now the derived parts of the object are gone, so virtual calls made
// here end at this class.
CClassAbstractItem::~CClassAbstractItem()
{
    BeginDisposing();
    // A status the outline shows for this row goes with it.
    if (BrowserView* view = GetView(); view && Foundation::IsMainThread() && view->statusItem() == this)
        view->showStatus(QString(), nullptr);
    // An exception that left the destructor would end the program, so a failure is caught and
    // logged.
    try {
        DequeueReleasingAll(this);
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("A row being destroyed was not taken out of the work queue"));
    }
    {
        std::lock_guard guard(mWorkChildrenMutex);
        mWorkChildren.clear();
    }
    // The children go before the dictionary reference: their destructors dequeue themselves
    // from its worker.
    DisposeAllSubItems();
    mDictionary.Free();
}

// --- The worker's queue ------------------------------------------------------------------------------

std::vector<DictionaryWorkItem*> CClassAbstractItem::GetSubItems() const
{
    // Returns a copy, so the caller can walk it after the mutex is released. This is the worker's
    // view of the children; the outline's own list is reached through
    // CBrowserAbstractItem::GetSubItems and can also hold rows that the worker does not serve.
    std::lock_guard guard(mWorkChildrenMutex);
    return mWorkChildren;
}

// The child joins the outline's list first. A child that is no work item, such as a plain row for
// part of a value, goes into that list alone, so mWorkChildren can be shorter than the outline's
// list.
void CClassAbstractItem::AddSubItem(CBrowserAbstractItem* child)
{
    CBrowserAEDescItem::AddSubItem(child);
    if (auto* work = dynamic_cast<DictionaryWorkItem*>(child)) {
        std::lock_guard guard(mWorkChildrenMutex);
        mWorkChildren.push_back(work);
    }
}

// Does nothing for null or for a child that is no work item.
void CClassAbstractItem::RemoveWorkChild(CBrowserAbstractItem* child)
{
    auto* work = dynamic_cast<DictionaryWorkItem*>(child);
    if (!work)
        return;
    // Comes before the lock below: the worker's queue reads the children through
    // mWorkChildrenMutex, so waiting for the worker with that mutex held could block both threads.
    DequeueReleasingAll(work);
    std::lock_guard guard(mWorkChildrenMutex);
    std::erase(mWorkChildren, work);
}

void CClassAbstractItem::RemoveSubItem(CBrowserAbstractItem* child)
{
    if (!child)
        return;
    RemoveWorkChild(child);
    CBrowserAEDescItem::RemoveSubItem(child);
}

// The pointer is read out of the iterator while the mutex is held, because RemoveWorkChild gives
// the mutex back and the list may change meanwhile, which can leave the iterator invalid.
void CClassAbstractItem::RemoveSubItem(ItemList::iterator position)
{
    ItemLock lock(GetMutex());
    CBrowserAbstractItem* child = *position;
    RemoveWorkChild(child);
    // The children may have moved while the mutex was given back: the child goes by itself.
    CBrowserAEDescItem::RemoveSubItem(child);
}

// Walks from this row up to the root, takes each row's mutex once and then releases it completely,
// waits for the worker, and takes the mutexes again. Without a dictionary there is no queue to
// leave.
void CClassAbstractItem::DequeueReleasingAll(DictionaryWorkItem* item)
{
    if (!mDictionary)
        return;
    // Each mutex is taken once first, so no other thread is inside one of these rows, then
    // given back completely while the worker finishes or aborts its fetch.
    std::vector<std::unique_ptr<ItemLock>> locks;
    // Declared after the locks, so it is also destroyed before them: a lock level has to be back
    // in this thread's hands before its ItemLock releases it.
    std::vector<std::unique_ptr<pthread_mutex_scoped_unlock>> unlocks;
    for (const CBrowserAbstractItem* row = this; row; row = row->GetParent()) {
        locks.push_back(std::make_unique<ItemLock>(row->GetMutex()));
        unlocks.push_back(std::make_unique<pthread_mutex_scoped_unlock>(row->GetMutex()));
    }
    try {
        mDictionary->GetThread().Dequeue(item, nullptr, true);
    } catch (...) {
        // Even on failure the mutexes are taken back before the exception travels on, since the
        // callers further up still count on the levels they held. The loop runs from this row to
        // the root, the order in which they were first taken, which a vector's destructor would
        // not promise.
        for (auto& unlock : unlocks)
            unlock.reset();
        throw;
    }
    for (auto& unlock : unlocks)
        unlock.reset();
}

// A row without a dictionary is silently left alone, while a row being destroyed throws. The check
// runs before the mutex is given back.
void CClassAbstractItem::EnqueueOnWorker()
{
    if (!mDictionary)
        return;
    ThrowIfDisposing();
    // The queue's lock is never taken while a row's mutex is held by this thread for this row.
    pthread_mutex_scoped_unlock own(GetMutex());
    mDictionary->GetThread().Enqueue(this);
}

// Checks for disposal itself because EnqueueOnWorker returns early for a row without a dictionary;
// this way a row on its way out throws in both cases.
void CClassAbstractItem::ScheduleUpdate()
{
    ThrowIfDisposing();
    EnqueueOnWorker();
}

// Keeps the rows the worker can serve and reverses them. Since the worker takes the newest entry
// first, children A, B, C are queued as C, B, A and then fetched as A, B, C, from the top of the
// outline down.
CBrowserAbstractItem::ItemList CClassAbstractItem::ExplorerChildrenLastFirst() const
{
    ItemLock lock(GetMutex());
    ItemList children;
    const ItemList& all = CBrowserAbstractItem::GetSubItems();
    for (auto child = all.rbegin(); child != all.rend(); ++child)
        if (dynamic_cast<DictionaryWorkItem*>(*child))
            children.push_back(*child);
    return children;
}

void CClassAbstractItem::ScheduleChildUpdates()
{
    // The list is copied before the mutex is given back, as the live one may change while the
    // children are being queued.
    const ItemList children = ExplorerChildrenLastFirst();
    pthread_mutex_scoped_unlock own(GetMutex());
    for (CBrowserAbstractItem* child : children) {
        try {
            child->ScheduleUpdate();
        } catch (long) {
            // A child on its way out is not queued.
        }
    }
}

// Starts with this row and climbs to the root, remembering the highest explorer row it meets. Rows
// of other kinds in between are stepped over and do not end the climb. With no explorer row above
// it, the row refreshes itself.
void CClassAbstractItem::RefreshExploredObjects()
{
    CClassAbstractItem* top = this;
    for (CBrowserAbstractItem* row = GetParent(); row; row = row->GetParent())
        if (CClassAbstractItem* explorer = FromItem(row))
            top = explorer;
    BrowserView* view = GetView();
    if (!view)
        return;
    // Captures the node and not the row: the row may be deleted before the main thread gets here,
    // so it is looked up again through the node and checked for disposal.
    Foundation::PerformOnMainThread([view = QPointer<BrowserView>(view), node = top->GetNode()] {
        if (!view)
            return;
        CClassAbstractItem* row = node ? FromItem(node->browserNodeModel()) : nullptr;
        if (!row || row->IsDisposing())
            return;
        try {
            row->ScheduleUpdate();
        } catch (long) {
            // The row is on its way out.
        }
    }, false);
}

// --- Status and redraws --------------------------------------------------------------------------------

void CClassAbstractItem::ShowStatus(const TCLString& message)
{
    // Nothing is shown for a row or view that is going away. The text is converted before the
    // thread is chosen, so the queued call carries its own copy and does not touch the row.
    BrowserView* view = GetView();
    if (IsDisposing() || !view || view->isDisposing())
        return;
    BrowserViewNodeRef node = GetNode();
    const QString text = message.empty() ? QString() : QString::fromStdU16String(message);
    if (Foundation::IsMainThread()) {
        view->showStatus(text, node);
        return;
    }
    // Run only while the view lives.
    Foundation::PerformOnMainThread([view = QPointer<BrowserView>(view), text, node] {
        if (view)
            view->showStatus(text, node);
    }, false);
}

// The queued path is taken just for a row without a parent that is redrawn off the main thread,
// and there the whole view is reloaded. In the other cases Refresh does the work.
void CClassAbstractItem::RefreshRow()
{
    if (Foundation::IsMainThread() || GetParent()) {
        Refresh();
        return;
    }
    BrowserView* view = GetView();
    if (IsDisposing() || !view || view->isDisposing())
        return;
    Foundation::PerformOnMainThread([view = QPointer<BrowserView>(view)] {
        if (view)
            view->reloadData();
    }, false);
}

void CClassAbstractItem::ReloadWithChildren()
{
    if (Foundation::IsMainThread()) {
        Refresh(true);
        return;
    }
    BrowserView* view = GetView();
    if (IsDisposing() || !view || view->isDisposing())
        return;
    // The node and the root test are read now, because the queued call may run after the row is
    // gone.
    BrowserViewNodeRef node = GetNode();
    const bool isRoot = GetParent() == nullptr;
    Foundation::PerformOnMainThread([view = QPointer<BrowserView>(view), node, isRoot] {
        if (!view)
            return;
        if (isRoot)
            view->reloadData();
        else
            view->reloadItemWithChildren(node);
    }, false);
}

void CClassAbstractItem::RefreshOpenViewer()
{
    if (!HasOpenViewer() || !GetViewer())
        return;
    // On the main thread the viewer is held by a shared pointer while it is set up, so it cannot
    // vanish halfway. Elsewhere the view is asked to reload the viewer that belongs to this node.
    if (Foundation::IsMainThread()) {
        if (std::shared_ptr<ValueViewer> viewer = GetViewerRef())
            viewer->establishViewForAEDesc(GetValueDesc(), GetOSAComponent(), true);
        return;
    }
    BrowserViewNodeRef node = GetNode();
    BrowserView* view = GetView();
    if (!view)
        return;
    Foundation::PerformOnMainThread([view = QPointer<BrowserView>(view), node] {
        if (view)
            view->reloadViewer(node);
    }, false);
}

// Moves the handle instead of copying the data. The old value is cleared first, and the source is
// reset to an empty descriptor afterwards, since two owners would otherwise dispose of the same
// handle. The checksum is computed from the new value, and the cached record test is reset because
// it described the old one.
void CClassAbstractItem::AdoptFetchedValue(CAEDesc& value)
{
    ItemLock lock(GetMutex());
    ClearValue();
    mValue.descriptorType = value.descriptorType;
    mValue.dataHandle = value.dataHandle;
    AEInitializeDesc(&value);
    mOwnsValue = true;
    mChecksum = CalculateChecksum();
    mRecordChecked = false;
    mIsRecord = false;
}

// 0xFFFFFFFF stands for "no fetch yet", so a first fetch marks nothing by its checksum. After a
// fetch with 0x10, another 0x10 leaves the row unmarked and 0x22 marks it. A former error that
// differs from the new one, such as -1728 followed by 0, marks the row too, even with an equal
// checksum.
void CClassAbstractItem::NoteFetchedValue(UInt32 checksum, long oldError, long newError)
{
    ClearChanged();
    if (mValueChecksum != 0xFFFFFFFF && mValueChecksum != checksum)
        SetChanged();
    if (oldError != 0 && newError != oldError && !IsChanged())
        SetChanged();
    mValueChecksum = checksum;
}

// --- Children from the dictionary -------------------------------------------------------------------------

bool CClassAbstractItem::IsExpandable() const
{
    // The dictionary's answer comes first because it needs no fetched value: a class with any
    // element or property can be expanded at once.
    if (ExplorerClassEntry* entry = GetClassInfo()) {
        if (!entry->GetAllElements().empty() || !entry->GetAllProperties().empty())
            return true;
    }
    // Not to be asked through IsExpanded(), which asks this again.
    if (ValueNeedsUpdating())
        return HasExpandedFlag();
    ItemLock lock(GetMutex());
    const CAEDescReader& value = GetValueDesc();
    // Past this point the value is an object specifier, which can be expanded when the dictionary
    // knows the class or record type it asks for. Other values are left to the base class.
    if (value.GetType() != typeObjectSpecifier)
        return CBrowserAEDescItem::IsExpandable();
    if (!mDictionary)
        return false;
    const FourCharCode code = mDictionary->GetDescClassCode(value);
    if (code == typeNull)
        return false;
    if (mDictionary->FindClassByCode(code))
        return true;
    return mDictionary->FindRecordByCode(code) != nullptr;
}

// Rows that already have children, or cannot have any, need just the base class's expansion. An
// unfetched value is queued first, as the choice between class, record and plain value below
// depends on it.
void CClassAbstractItem::Expand(bool deep)
{
    if (!IsExpandable() || !CBrowserAbstractItem::GetSubItems().empty()) {
        CBrowserAEDescItem::Expand(deep);
        return;
    }
    if (ValueNeedsUpdating()) {
        ScheduleUpdate();
        return;
    }
    ItemLock lock(GetMutex());
    ExplorerRecordEntry* properties = nullptr;
    ExplorerPropertyMap recordMap;
    if (ExplorerClassEntry* entry = GetExpansionClassInfo(); entry && entry->mAECode != typeNull) {
        // With the setting on, the parts of the value come first, ahead of the dictionary's rows.
        // An object specifier is left out, since its parts describe the reference and not the
        // object. UpdateSubItems tests the same condition and has to stay in step with it.
        if (ExplorerShowsElementItems() && GetValueDesc().GetType() != typeObjectSpecifier)
            CBrowserAEDescItem::Expand(deep);
        AddElementItems(entry, entry->GetAllElements());
        AddPropertyItems(entry, entry->GetAllProperties());
        properties = entry;
    } else if (ExplorerRecordEntry* record = GetExpansionRecordInfo(); record && record->mAECode != typeNull) {
        // Keyed by code, so the rows come out in code order, and of two properties with one code
        // the later in the record wins.
        for (ExplorerPropertyEntry* property : record->mProperties)
            recordMap[property->mAECode] = property;
        AddPropertyItems(record, recordMap);
        properties = record;
    } else {
        CBrowserAEDescItem::Expand(deep);
        return;
    }
    (void)properties;
    ReloadWithChildren();
    // The worker serves the newest row first: the row itself, then its children from the top.
    ScheduleChildUpdates();
    EnqueueOnWorker();
}

// Makes one list row for each class name. Hidden classes and hidden elements are passed over
// before the name is noted, so a hidden element does not keep out a visible one of the same name.
void CClassAbstractItem::AddElementItems(ExplorerClassEntry* entry, const std::set<ExplorerElement*>& elements)
{
    if (!entry || elements.empty())
        return;
    std::set<TCLString> names;
    for (ExplorerElement* element : elements) {
        ExplorerClassEntry* elementClass = element->GetClassEntry();
        if (!elementClass || elementClass->mHidden || element->mHidden)
            continue;
        if (!names.insert(elementClass->mName).second)
            continue;
        AddSubItem(new CClassElementsItem(GetView(), mDictionary, element, elementClass));
    }
}

// Rows follow the map's order, by ascending property code. Properties that cannot be read get no
// row, because fetching them could not succeed.
void CClassAbstractItem::AddPropertyItems(ExplorerRecordEntry* entry, const ExplorerPropertyMap& properties)
{
    if (!entry || properties.empty())
        return;
    std::set<FourCharCode> seen;
    for (const auto& [code, property] : properties) {
        if (!property || property->mHidden || code == 0x6340235E || !property->mReadable)
            continue;
        if (!seen.insert(code).second)
            continue;
        AddSubItem(new CClassPropertyItem(GetView(), mDictionary, property));
    }
}

// When the children come from a class, the base class must not rebuild them from the value, or it
// would replace the property and element rows with the parts of the value.
void CClassAbstractItem::UpdateSubItems(bool markChanged)
{
    if (GetExpansionClassInfo()) {
        if (ExplorerShowsElementItems() && GetValueDesc().GetType() != typeObjectSpecifier)
            CBrowserAEDescItem::UpdateSubItems(markChanged);
        return;
    }
    CBrowserAEDescItem::UpdateSubItems(markChanged);
}

// A null entry stands for the class the row expands to. The standard name property wins; after
// that the first match in code order is taken, not the best word: if 'aaaa' is called title and
// 'bbbb' is called name, the result is 'aaaa'.
FourCharCode CClassAbstractItem::GetNamePropertyCode(ExplorerClassEntry* entry) const
{
    if (!entry)
        entry = GetExpansionClassInfo();
    if (!entry)
        return typeNull;
    const ExplorerPropertyMap& properties = entry->GetAllProperties();
    if (properties.count(pName))
        return pName;
    for (const auto& [code, property] : properties) {
        const TCLString name = ToLowercase(property->mName);
        if (name == u"name" || name == u"label" || name == u"title")
            return code;
    }
    return typeNull;
}

// --- Texts ------------------------------------------------------------------------------------------------

TCLString CClassAbstractItem::GetValueErrorText(long error, const TCLString& message) const
{
    // A message from the application is shown with its number: "Not allowed" with -10000 reads
    // "Not allowed (-10000)". Without a message, the general text for the error number is used.
    if (!message.empty())
        return ReplaceParams(u"^0 (^1)", message, ToTCLString(error));
    return ReplaceParams(u"Get failed: ^0", GetErrorText(error));
}

// Errors that count as silent raise no alert, and neither does a row without a view.
void CClassAbstractItem::ReportSetError(long error, const TCLString& message)
{
    if (ErrorAlertIsSilent(error))
        return;
    const QString title = QString::fromStdU16String(ReplaceParams(u"Setting ^0 failed", GetTitle()));
    const QString reason = QString::fromStdU16String(
        message.empty() ? GetErrorText(error) : ReplaceParams(u"^0 (^1)", message, ToTCLString(error)));
    if (BrowserView* view = GetView())
        view->reportSetFailure(title, reason);
}

TCLString CClassAbstractItem::GetCountErrorText(long error, const TCLString& message) const
{
    if (!message.empty())
        return ReplaceParams(u"^0 (^1)", message, ToTCLString(error));
    return ReplaceParams(u"Count failed: ^0", GetErrorText(error));
}

namespace {

// Scripts the row's texts make address the explored application by default.
void TargetExploredApplication(const CClassAbstractItem& row)
{
    aux::smart_ptr<Dictionary> dictionary = row.GetDictionary();
    const COSAComponentRef component = row.GetOSAComponent();
    if (!dictionary || !component || !component->GetComponent())
        return;
    try {
        // The target stays set on the component after this call, so both text methods set it again
        // right before they build a text. A refusal is ignored: the text is still made, with
        // whatever target the component had.
        const CAEDescReader& address = dictionary->GetTargetAddress();
        (void)OSASetDefaultTarget(component->GetComponent(), &address);
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The explored application was not made the default target"));
    }
}

}  // namespace

TCLString CClassAbstractItem::GetReferenceText() const
{
    TargetExploredApplication(*this);
    return CBrowserAEDescItem::GetReferenceText();
}

// The first enumerator with this code and a name wins; one without a name does not end the search,
// so another enumeration can still supply it.
TCLString CClassAbstractItem::GetEnumeratorName(DescType code) const
{
    if (!mDictionary)
        return {};
    for (const auto& [name, enumeration] : mDictionary->GetEnumerations()) {
        if (!enumeration)
            continue;
        for (SDEFDictionary::EnumeratorEntry* enumerator : enumeration->mEnumerators)
            if (enumerator && enumerator->mAECode == code && !enumerator->mName.empty())
                return enumerator->mName;
    }
    return {};
}

TCLString CClassAbstractItem::GetValueText(bool useCache) const
{
    {
        // The explored application's own constants read as its dictionary names them.
        ItemLock lock(GetMutex());
        const CAEDescReader& value = GetValueDesc();
        // The size is checked before the data is read as a code, and a value shown in coerced form
        // is left to the base class. The block ends before the scripting component is used, so the
        // lock it takes is released by then.
        if (value.GetType() == typeEnumerated && value.GetDataSize() == Size(sizeof(DescType)) && !IsCoerced()) {
            const TCLString name = GetEnumeratorName(value.GetEnumeration());
            if (!name.empty())
                return name;
        }
    }
    TargetExploredApplication(*this);
    return CBrowserAEDescItem::GetValueText(useCache);
}

// An object specifier is read as a record for the class it asks for: one for document 1 gives
// 'docu', while one for a property gives 'null', since asking for a property says nothing about
// the type of its value. An empty value falls back on the row's class, and an object specifier
// without data throws errAECoercionFail.
DescType CClassAbstractItem::GetRealValueType() const
{
    ItemLock lock(GetMutex());
    const CAEDescReader& value = GetValueDesc();
    const DescType type = value.GetType();
    if (type == typeEnumerated)
        return typeNull;
    if (type == typeObjectSpecifier) {
        if (!value.HasData())
            throw long(errAECoercionFail);
        CAEDesc record;
        value.CoerceTo(typeAERecord, record);
        CAEDesc want;
        record.GetProperty(keyAEDesiredClass, want);
        const DescType code = want.GetEnumeration();
        return code == cProperty ? DescType(typeNull) : code;
    }
    if (value.HasData() && type != typeNull)
        return type;
    if (ExplorerClassEntry* entry = GetClassInfo())
        return entry->mAECode;
    return type;
}

TCLString CClassAbstractItem::GetValueComment() const
{
    // Shows the dictionary's description of the class an object specifier asks for, or of the type
    // a type value names. A code that cannot be read or is not in the dictionary falls through to
    // the base class's comment.
    if (mValueFetched && mDictionary) {
        try {
            ItemLock lock(GetMutex());
            const CAEDescReader& value = GetValueDesc();
            FourCharCode code = 0;
            if (value.GetType() == typeObjectSpecifier)
                code = mDictionary->GetDescClassCode(value);
            else if (value.GetType() == typeType)
                code = value.GetTypeType();
            if (code) {
                if (SDEFDictionary::DataTypeEntry* entry = mDictionary->FindTypeByCode(code))
                    return entry->mDescription;
            }
        } catch (long) {
        }
    }
    return CBrowserAEDescItem::GetValueComment();
}

// --- Values -------------------------------------------------------------------------------------------------

void CClassAbstractItem::UpdateValue()
{
    // Names the base class's version outright, so the class test in this class's own
    // UpdateSubItems is bypassed and the parts are brought up to date from the value. The open
    // viewer follows once they are in place.
    CBrowserAEDescItem::UpdateSubItems(true);
    RefreshOpenViewer();
}

// A viewer that is already open just comes to the front, and savedState is not applied to it.
// Otherwise an object specifier of a known class gets a viewer of its own here, and the remaining
// values go to the base class.
void CClassAbstractItem::OpenViewer(bool fromValueColumn, const QVariantMap* savedState)
{
    if (std::shared_ptr<ValueViewer> viewer = GetViewerRef()) {
        viewer->showWindow(nullptr);
        return;
    }
    if (ValueNeedsUpdating())
        UpdateValue();
    // Copied under the lock, so that the viewer is built from a value that a new fetch cannot
    // replace meanwhile.
    CAEDesc specifier;
    {
        ItemLock lock(GetMutex());
        const CAEDescReader& value = GetValueDesc();
        if (value.GetType() == typeObjectSpecifier && mDictionary
            && mDictionary->FindClassByCode(mDictionary->GetDescClassCode(value)))
            specifier.Copy(&value);
    }
    if (specifier.GetType() != typeObjectSpecifier) {
        CBrowserAEDescItem::OpenViewer(fromValueColumn, savedState);
        return;
    }
    // The viewer works from this copy alone, so its root becomes the explored application's
    // address. The row's own value keeps its root.
    ReplaceObjectSpecifierRoot(specifier, mDictionary->GetTargetAddress(), true);
    std::shared_ptr<ValueViewer> viewer = ValueViewer::initWithOwner(this);
    if (!viewer)
        return;
    viewer->setItemStateMap(GetView() ? GetView()->itemStateMap() : nullptr, QString::fromStdU16String(GetItemPath()));
    viewer->establishViewForOwnedAEDesc(specifier, GetOSAComponent(), true);
    if (savedState)
        viewer->restoreState(*savedState);
    viewer->showWindow(nullptr);
}

// --- List items that are object specifiers ---------------------------------------------------------------------

CBrowserAbstractItem* CClassAbstractItem::MakeReferenceSubItem(long index, const CAEDesc& specifier)
{
    if (!mDictionary)
        return nullptr;
    // Null is returned when the dictionary does not know the class; no row has been added then.
    // The specifier is copied, so the caller's stays as it was.
    ExplorerClassEntry* entry = mDictionary->FindClassByCode(mDictionary->GetDescClassCode(specifier));
    if (!entry)
        return nullptr;
    CAEDesc copy;
    copy.Copy(&specifier);
    auto* child = new CClassReferenceItem(GetView(), mDictionary, entry, copy, index);
    AddSubItem(child);
    ReloadWithChildren();
    return child;
}

// A reference row is updated in place, which keeps the row itself. A row of another kind is
// replaced by a new reference row and marked as changed. False means that nothing was touched, as
// the class is unknown or there is no dictionary.
bool CClassAbstractItem::UpdateReferenceSubItem(CBrowserAbstractItem* existing, long index, const CAEDesc& specifier)
{
    if (!mDictionary)
        return false;
    ExplorerClassEntry* entry = mDictionary->FindClassByCode(mDictionary->GetDescClassCode(specifier));
    if (auto* reference = dynamic_cast<CClassReferenceItem*>(existing)) {
        if (!entry)
            return false;
        CAEDesc copy;
        copy.Copy(&specifier);
        reference->SetObjectDesc(copy, entry);
        return true;
    }
    if (!entry)
        return false;
    const ItemList& children = CBrowserAbstractItem::GetSubItems();
    // The index counts from 1 and the list from 0, so index 3 removes children[2]. An index of 0
    // or one past the end removes nothing, and the new row is simply added.
    if (index >= 1 && std::size_t(index - 1) < children.size())
        DisposeSubItem(children[std::size_t(index - 1)]);
    CAEDesc copy;
    copy.Copy(&specifier);
    auto* child = new CClassReferenceItem(GetView(), mDictionary, entry, copy, index);
    AddSubItem(child);
    child->SetChanged();
    ReloadWithChildren();
    return true;
}

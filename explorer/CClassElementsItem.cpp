/*
 * Drives a row that stands either for a list of elements of one class or, with mSingular set, for
 * one chosen element. Choosing a form stores the form and key, clears the row through
 * UpdateItemLite and queues it; UpdateValue then counts the elements and, if the row is expanded,
 * matches its child rows to the count. When the application cannot count, the number is found by
 * asking whether single indexes exist. The form, key, counts and errors are shared between the
 * outline and the worker, so the row mutex guards the compound steps and is given back around the
 * counting events and while the parents build their specifiers.
 */
#include "CClassElementsItem.h"

#include "ElementSheets.h"
#include "ExplorerView.h"

#include "PellamKit/Utilities/BrowserClasses/BrowserView.h"
#include "PellamKit/Utilities/BrowserClasses/ValueViewer.h"
#include "languages/COSAComponent.h"
#include "services/OSALock.h"
#include "services/ObjectSpecifiers.h"

#include "MacToolboxLib/AEDescChecksum.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "MacToolboxLib/SendAppleEvent.h"
#include "MacToolboxLib/TextUtilities.h"

#include "AppleEvents/AEObjects.h"
#include "CarbonCore/MacErrors.h"
#include "Foundation/MainThread.h"
#include "OSA/OSA.h"

namespace {

void MakeLong(SInt32 value, CAEDesc& out)
{
    out.Free();
    out.Set(typeSInt32, &value, sizeof value);
}

// Stores the four-byte code under the given type, which decides how it is read: as a class or
// property with typeType, as a word such as first or every with typeAbsoluteOrdinal.
void MakeType(FourCharCode code, DescType type, CAEDesc& out)
{
    out.Free();
    out.Set(type, &code, sizeof code);
}

}  // namespace

// The key starts as the ordinal for all elements, so a new row stands for the whole list until a
// key is chosen.
CClassElementsItem::CClassElementsItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary, ExplorerElement* element,
                                       ExplorerClassEntry* classEntry)
    : CClassItem(view, std::move(dictionary), classEntry, 0), mElement(element)
{
    MakeType(kAEAll, typeAbsoluteOrdinal, mKeyData);
}

// --- Texts ---------------------------------------------------------------------------------------------------

TCLString CClassElementsItem::GetPluralName() const
{
    // The dictionary's plural is preferred; a class "window" without one reads "every window".
    if (mClassInfo) {
        const TCLString plural = mClassInfo->GetPluralOrDefault();
        if (!plural.empty())
            return plural;
    }
    return ReplaceParams(u"every ^0", GetClassName());
}

TCLString CClassElementsItem::GetTitle() const
{
    try {
        return MakeTitle();
    } catch (long) {
        // Key data the form cannot read (an index that is no number) names the class alone.
        return GetClassName();
    }
}

// Builds the title from the form and key: index 3 gives "window 3", the ordinal for the first
// gives "first window", and a range from 2 to 5 gives "window 2 thru 5". Reading the key can throw
// a long, which GetTitle turns into the bare class name.
TCLString CClassElementsItem::MakeTitle() const
{
    ItemLock lock(GetMutex());
    const TCLString name = GetClassName();
    switch (DescType(mKeyForm)) {
    case formAbsolutePosition:
        if (mKeyData.GetType() != typeAbsoluteOrdinal)
            return ReplaceParams(u"^0 ^1", name, ToTCLString(long(mKeyData.GetLong())));
        // The ordinal for all elements, and any other not listed here, reads as the plural.
        switch (mKeyData.GetTypeType()) {
        case kAEFirst: return ReplaceParams(u"first ^0", name);
        case kAELast: return ReplaceParams(u"last ^0", name);
        case kAEMiddle: return ReplaceParams(u"middle ^0", name);
        case kAEAny: return ReplaceParams(u"some ^0", name);
        default: return GetPluralName();
        }
    case formName: {
        TCLString key;
        mKeyData.GetString(key);
        return name + u" \"" + key + u"\"";
    }
    case formUniqueID: {
        // The ID is shown as the scripting component writes it: only on the main thread,
        // where the component may be used.
        if (!Foundation::IsMainThread() || !mKeyData.HasData() || mKeyData.GetType() == typeNull)
            return name;
        const COSAComponentRef component = GetOSAComponent();
        if (!component || !component->GetComponent())
            return name;
        // Declared before the value, so it is released after it: the scripting component is still
        // locked when the value is disposed of.
        SOSAThreadLocker scripting;
        const COSAID value(component->GetComponent(), &mKeyData);
        TCLString text;
        value.Display(text, 0);
        return name + u" ID " + text;
    }
    case formRange:
        return ReplaceParams(u"^0 ^1 thru ^2", name, ToTCLString(long(mRangeLow)), ToTCLString(long(mRangeHigh)));
    case formTest:
    case formWhose:
        return ReplaceParams(u"^0 whose...", name);
    default:
        return name;
    }
}

// The cases are tested in order: a dash before the count is in, the element's own value for a
// single element, then a failure while updating the children, and last the result of the count.
void CClassElementsItem::GetDescription(TCLString& description, bool& isError) const
{
    ItemLock lock(GetMutex());
    if (!mValueFetched) {
        description = u"-";
        return;
    }
    if (mSingular) {
        CClassItem::GetDescription(description, isError);
        return;
    }
    if (mError != 0) {
        // Building the children or updating the viewer failed.
        isError = true;
        description = GetValueErrorText(mError, mErrorText);
        return;
    }
    const SInt32 shown = mShownCount;
    const SInt32 count = mElementCount;
    switch (mCountError) {
    case 0:
        isError = false;
        // A filtered list shows both numbers: a range from 2 to 5 out of 12 elements reads "4 of
        // 12 elements". With one element or none in all, the simple wording below is enough.
        if ((mKeyForm == formTest || mKeyForm == formWhose || mKeyForm == formRange) && count > 1)
            description = ReplaceParams(u"^0 of ^1 elements", ToTCLString(long(shown)), ToTCLString(long(count)));
        else if (shown == 1)
            description = ReplaceParams(u"^0 element", ToTCLString(1L));
        else if (shown == kNoCount)
            description = u"-";
        else
            description = ReplaceParams(u"^0 elements", ToTCLString(long(shown)));
        return;
    case errAEEventNotHandled:
        isError = true;
        description = u"Can't count elements";
        return;
    // Both errors mean that the application is gone, so its name is shown instead of an error
    // number.
    case procNotFound:
    case connectionInvalid:
        isError = true;
        description = ReplaceParams(u"^0 is not running", ApplicationDisplayName());
        return;
    default:
        isError = true;
        description = GetCountErrorText(mCountError, mCountErrorText);
        return;
    }
}

// Compares class names without regard to case. Against a row of another kind the answer is false,
// so this comparison does not put the list before it.
bool CClassElementsItem::IsLessThan(const CBrowserAbstractItem* other) const
{
    auto* list = dynamic_cast<const CClassElementsItem*>(other);
    if (!list)
        return false;
    const TCLString a = ToUppercase(GetClassName());
    const TCLString b = ToUppercase(list->GetClassName());
    return a < b;
}

TCLString CClassElementsItem::GetComment() const
{
    return mClassInfo ? mClassInfo->mDescription : TCLString();
}

// A list answers with the class of its elements; its value is a specifier built on demand, whose
// type would say nothing about them.
DescType CClassElementsItem::GetRealValueType() const
{
    if (!mSingular)
        return mClassInfo ? DescType(mClassInfo->mAECode) : DescType(typeNull);
    return CClassAbstractItem::GetRealValueType();
}

// The caller gets a reference, so a list's specifier cannot be a local. It is built afresh on each
// call and kept in mListSpecifiers, where each one has its own allocation: references handed out
// before stay valid when the vector grows.
const CAEDescReader& CClassElementsItem::GetValueDesc() const
{
    if (mSingular)
        return CClassItem::GetValueDesc();
    auto specifier = std::make_unique<CAEDesc>();
    try {
        // Built with this row's mutex given back: the ancestors' are taken on the way.
        pthread_mutex_scoped_unlock own(GetMutex());
        GetContainerDesc(*specifier);
    } catch (long) {
        // A specifier that cannot be built turns into an empty descriptor, so the caller does not
        // see the error.
        specifier->Free();
    }
    ItemLock lock(GetMutex());
    // Reuses the newest specifier when type, size and checksum all agree, so that repeated calls
    // for an unchanged row do not add to the list.
    if (!mListSpecifiers.empty()) {
        const CAEDesc& last = *mListSpecifiers.back();
        if (last.GetType() == specifier->GetType() && last.GetDataSize() == specifier->GetDataSize()
            && CalculateAEDescChecksum(last, 0) == CalculateAEDescChecksum(*specifier, 0))
            return last;
    }
    mListSpecifiers.push_back(std::move(specifier));
    return *mListSpecifiers.back();
}

CAEDescReader& CClassElementsItem::GetValueDesc()
{
    if (mSingular)
        return CClassItem::GetValueDesc();
    // Casting const away is allowed here, because the descriptors kept for a list are not
    // themselves const objects.
    return const_cast<CAEDescReader&>(std::as_const(*this).GetValueDesc());
}

// --- The access form ------------------------------------------------------------------------------------------------

void CClassElementsItem::GetKeyFormAndData(DescType& keyForm, CAEDesc& keyData) const
{
    // The form and key are read under one lock, so they belong together even if another thread is
    // choosing a new form.
    ItemLock lock(GetMutex());
    keyForm = mKeyForm;
    keyData.Free();
    keyData.Copy(&mKeyData);
}

void CClassElementsItem::CopyKeyData(CAEDesc& out) const
{
    ItemLock lock(GetMutex());
    out.Free();
    out.Copy(&mKeyData);
}

// Each change of the shown elements ends here. The lock is released before ScheduleUpdate, which
// clears the row and queues it.
void CClassElementsItem::SetKeyForm(DescType keyForm, CAEDesc& keyData, bool singular)
{
    {
        ItemLock lock(GetMutex());
        // Remembers the mode before the change. UpdateItemLite compares the two, and a switch
        // between a list and one element makes it throw out the old children, which are of the
        // wrong kind.
        mSingularAtLastUpdate = mSingular;
        mSingular = singular;
        mKeyForm = keyForm;
        mKeyData.Free();
        mKeyData.Aquire(keyData);
        // The name fetched for the element shown before is not the new form's: a range or
        // every element has none, one element gets its own with its value.
        mObjectName.clear();
    }
    ScheduleUpdate();
}

void CClassElementsItem::SetIndex(SInt32 index)
{
    CAEDesc key;
    MakeLong(index, key);
    SetKeyForm(formAbsolutePosition, key, true);
}

// The length is given in bytes and without a terminator: a name of 4 UTF-16 units takes 8 bytes.
void CClassElementsItem::SetName(const TCLString& name)
{
    CAEDesc key;
    key.Set(typeUnicodeText, name.data(), Size(name.size() * sizeof(char16_t)));
    SetKeyForm(formName, key, true);
}

void CClassElementsItem::SetID(CAEDesc& id)
{
    SetKeyForm(formUniqueID, id, true);
}

// Each bound is an object specifier of its own, made from an index and an empty container; the two
// are then joined into a range descriptor. The inputs are not disposed of by the calls, so the
// local descriptors still free them.
void CClassElementsItem::SetRange(SInt32 low, SInt32 high)
{
    const FourCharCode code = mClassInfo ? mClassInfo->mAECode : FourCharCode(cObject);
    CAEDesc bounds[2];
    const SInt32 values[2] = {low, high};
    for (int i = 0; i < 2; ++i) {
        CAEDesc index;
        MakeLong(values[i], index);
        CAEDesc container;
        FailOSErr(CreateObjSpecifier(code, &container, formAbsolutePosition, &index, false, &bounds[i]));
    }
    CAEDesc range;
    FailOSErr(CreateRangeDescriptor(&bounds[0], &bounds[1], false, &range));
    // Set after the calls that can fail, so a failure keeps the old range, and before SetKeyForm,
    // whose queued count reads both bounds.
    mRangeLow = low;
    mRangeHigh = high;
    SetKeyForm(formRange, range, false);
}

bool CClassElementsItem::SupportsKeyForm(DescType keyForm) const
{
    UInt32 styles = mElement ? mElement->mAccessorStyles : 0;
    // An element that declares no access forms, or a row without an element, is taken to support
    // all of them. If just the name form is declared, names are accepted and ranges are refused.
    if (styles == 0)
        styles = ExplorerElement::kAllAccessors;
    switch (keyForm) {
    case formName: return styles & ExplorerElement::kAccessorName;
    case formAbsolutePosition: return styles & ExplorerElement::kAccessorIndex;
    case formUniqueID: return styles & ExplorerElement::kAccessorID;
    case formRange: return styles & ExplorerElement::kAccessorRange;
    case formRelativePosition: return styles & ExplorerElement::kAccessorRelative;
    case formTest:
    case formWhose: return styles & ExplorerElement::kAccessorTest;
    case formPropertyID: return styles & 64;
    default: return false;
    }
}

// Keeps the key in step when the property that identifies the shown element gets a new value: an
// element addressed by the name "A" and renamed to "B" would no longer be found under its old key.
// The row is then queued again, after the lock is released.
void CClassElementsItem::UpdateKeyData(FourCharCode property, const CAEDescReader& value)
{
    bool follows = false;
    {
        ItemLock lock(GetMutex());
        // An index follows just for a single element addressed by number; an ordinal such as last
        // still holds when the element moves. formUniqueID serves both as the form and as the code
        // of the ID property.
        follows = (property == FOUR_CHAR_CODE("pidx") && mKeyForm == formAbsolutePosition && mSingular
                   && mKeyData.GetType() != typeAbsoluteOrdinal)
            || (property == pName && mKeyForm == formName) || (property == formUniqueID && mKeyForm == formUniqueID);
        // A value without data leaves the key as it was.
        if (!follows || !value.HasData() || value.GetType() == typeNull)
            return;
        mKeyData.Free();
        mKeyData.Copy(&value);
    }
    ScheduleUpdate();
}

// --- Specifiers ---------------------------------------------------------------------------------------------------

void CClassElementsItem::GetParentContainerDesc(CAEDesc& out) const
{
    // Cleared first, so a row without a parent yields an empty container.
    out.Free();
    if (CBrowserAbstractItem* parent = GetParent())
        parent->GetContainerDesc(out);
}

// Indexes count from 1, and 0 stands for every element. Without a parent the result stays empty
// and no error is raised.
void CClassElementsItem::GetElementSpecifier(SInt32 index, CAEDesc& out) const
{
    out.Free();
    if (!GetParent())
        return;
    CAEDesc container;
    GetSpecifierContainer(container);
    CAEDesc key;
    if (index == 0)
        MakeType(kAEAll, typeAbsoluteOrdinal, key);
    else
        MakeLong(index, key);
    const FourCharCode code = mClassInfo ? mClassInfo->mAECode : FourCharCode(cObject);
    FailOSErr(CreateObjSpecifier(code, &container, formAbsolutePosition, &key, false, &out));
}

void CClassElementsItem::GetEveryElementSpecifier(CAEDesc& out) const
{
    GetElementSpecifier(0, out);
}

// Wraps the element in a second specifier: index 2 with pName means the name of element 2, and
// index 0 means the names of every element, fetched with one event.
void CClassElementsItem::GetElementPropertySpecifier(SInt32 index, FourCharCode property, CAEDesc& out) const
{
    CAEDesc element;
    GetElementSpecifier(index, element);
    CAEDesc key;
    MakeType(property, typeType, key);
    out.Free();
    FailOSErr(CreateObjSpecifier(cProperty, &element, formPropertyID, &key, false, &out));
}

void CClassElementsItem::GetEveryElementPropertySpecifier(FourCharCode property, CAEDesc& out) const
{
    GetElementPropertySpecifier(0, property, out);
}

// Gives the number to add to a child's index to get its position in the container. A range
// starting at 5 has offset 4, so child 1 is element 5. A negative start counts from the end: -3
// with 10 elements gives 7, so child 1 is element 8, the third from the end.
SInt32 CClassElementsItem::GetRangeOffset() const
{
    if (mKeyForm != formRange)
        return 0;
    const SInt32 low = mRangeLow;
    return low >= 0 ? low - 1 : low + GetCount();
}

// --- Expansion and refreshing ----------------------------------------------------------------------------------------------

bool CClassElementsItem::IsExpandable() const
{
    // A list that has not been counted can be expanded, as expanding is what starts its count.
    // Once counted, it stays expandable if the count succeeded, even with no elements, or if it
    // still has children.
    if (mSingular)
        return CClassAbstractItem::IsExpandable();
    if (!mValueFetched)
        return true;
    ItemLock lock(GetMutex());
    return mCountError == 0 || !CBrowserAbstractItem::GetSubItems().empty();
}

// An empty list adds no children here. It is marked as not fetched and queued, and the worker's
// UpdateValue adds the rows once the count is known.
void CClassElementsItem::Expand(bool deep)
{
    if (!mSingular && CBrowserAbstractItem::GetSubItems().empty()) {
        mValueFetched = false;
        EnqueueOnWorker();
        return;
    }
    CClassAbstractItem::Expand(deep);
}

void CClassElementsItem::Collapse(bool deep)
{
    // A count or fetch under way for the list is aborted at once.
    if (!mSingular)
        DequeueReleasingAll(this);
    CBrowserAEDescItem::Collapse(deep);
}

// The clearing comes first, so the row shows a dash while it waits instead of its old value. For a
// row being destroyed it throws, and nothing is queued.
void CClassElementsItem::ScheduleUpdate()
{
    UpdateItemLite();
    EnqueueOnWorker();
}

// Clears the row and its explorer children without sending an event.
void CClassElementsItem::UpdateItemLite()
{
    ItemLock lock(GetMutex());
    ThrowIfDisposing();
    // Collapsing, expanding and redrawing below may lead back here; a nested call returns at once.
    if (mUpdating)
        return;
    mUpdating = true;
    try {
        const bool wasExpanded = IsExpanded();
        ClearChanged();
        mValueFetched = false;
        ClearValue();
        // After a switch between list and single element the children are of the wrong kind:
        // element rows in one mode, property and list rows in the other. The row is collapsed
        // before they are deleted, from the last to the first, and expanded again if its new form
        // allows it.
        if (wasExpanded && mSingular != mSingularAtLastUpdate) {
            SetExpanded(false, false);
            while (!CBrowserAbstractItem::GetSubItems().empty())
                DisposeSubItem(CBrowserAbstractItem::GetSubItems().back());
            if (IsExpandable())
                SetExpanded(true, false);
        }
        mSingularAtLastUpdate = mSingular;
        if (wasExpanded) {
            // Taken after any replacement above, so that no deleted child is in it, and copied
            // because the mutex is given back for the loop.
            const ItemList children = ExplorerChildrenLastFirst();
            pthread_mutex_scoped_unlock own(GetMutex());
            for (CBrowserAbstractItem* child : children) {
                try {
                    child->UpdateItemLite();
                } catch (long) {
                }
            }
        }
        Refresh();
    } catch (...) {
        // Without this reset, one failure would make each later update return at the test above.
        mUpdating = false;
        throw;
    }
    mUpdating = false;
}

// For a list this is the worker's whole job: count, match the children, then redraw the viewer and
// the row. A single element is fetched by the base class instead.
void CClassElementsItem::UpdateValue()
{
    ItemLock lock(GetMutex());
    ThrowIfDisposing();
    if (mSingular) {
        CClassItem::UpdateValue();
        return;
    }
    try {
        mError = 0;
        const SInt32 previouslyShown = mShownCount;
        // The row counts as fetched once the count is in (UpdateCount marks it): until then
        // it shows no stale count.
        UpdateCount();
        // On a first count the number is shown right away, before the rows for the elements are
        // made.
        if (previouslyShown == kNoCount)
            RefreshRow();
        if (mCountError == 0 && IsExpanded())
            MatchChildrenToCount();
        // The child indexes of a range run from 1 whatever its start, so after a change of bounds
        // the same rows can stand for other elements and have to be redrawn.
        if (mKeyForm == formRange && IsExpanded()) {
            const ItemList children = ExplorerChildrenLastFirst();
            pthread_mutex_scoped_unlock own(GetMutex());
            for (CBrowserAbstractItem* child : children)
                child->Refresh();
        }
        RefreshOpenViewer();
        RefreshRow();
    } catch (long error) {
        // A failure counts as a finished fetch, because GetDescription shows a dash and not the
        // error while mValueFetched is false. The text is cleared since a bare number brings none.
        mError = error;
        mErrorText.clear();
        mValueFetched = true;
        RefreshRow();
    }
}

// Changes rows at the end and keeps the others, which address their elements by position. With 5
// rows, a count of 8 adds 6, 7 and 8, while a count of 3 deletes the fifth and then the fourth. A
// negative count leaves the rows as they are.
void CClassElementsItem::MatchChildrenToCount()
{
    const SInt32 shown = mShownCount;
    const ItemList& children = CBrowserAbstractItem::GetSubItems();
    SInt32 present = SInt32(children.size());
    if (shown > present) {
        for (SInt32 index = present + 1; index <= shown; ++index)
            AddSubItem(new CClassItem(GetView(), mDictionary, mClassInfo, index));
    } else if (shown >= 0) {
        while (present > shown) {
            DisposeSubItem(CBrowserAbstractItem::GetSubItems().back());
            --present;
        }
    }
    // The first screenful is fetched now; the others when the outline shows them.
    ItemList eager;
    for (CBrowserAbstractItem* child : CBrowserAbstractItem::GetSubItems()) {
        if (eager.size() >= kEagerChildren)
            break;
        eager.push_back(child);
    }
    {
        pthread_mutex_scoped_unlock own(GetMutex());
        // Queued from the last to the first, so that the worker, which takes the newest entry
        // first, starts with the top row.
        for (auto child = eager.rbegin(); child != eager.rend(); ++child) {
            try {
                (*child)->ScheduleUpdate();
            } catch (long) {
            }
        }
    }
    ReloadWithChildren();
}

void CClassElementsItem::OpenViewer(bool fromValueColumn, const QVariantMap* savedState)
{
    // Saved viewer state is passed on just for a single element; a list opens its viewer without
    // it.
    if (!mSingular) {
        CClassItem::OpenViewer(fromValueColumn, nullptr);
        return;
    }
    CClassItem::OpenViewer(fromValueColumn, savedState);
}

// --- Counting -------------------------------------------------------------------------------------------------------------

void CClassElementsItem::UpdateCount()
{
    ItemLock lock(GetMutex());
    // The old error is kept for the comparison below and the field is cleared, since CountElements
    // does not clear it when the count event simply succeeds.
    const SInt16 keptError = SInt16(mCountError);
    mCountError = 0;
    CountElements();
    if (mKeyForm == formTest || mKeyForm == formWhose) {
        // No whose-clause counting: the shown count stays.
    } else if (mKeyForm == formRange) {
        // Both bounds belong to the range: 2 to 5 gives 4, and -3 to -1 gives 3.
        mShownCount = mRangeHigh + 1 - mRangeLow;
    } else {
        mShownCount = SInt32(mElementCount);
    }
    ClearChanged();
    // Either count can mark the row: a range of fixed length still counts as changed when its
    // container grows. A first count has nothing to compare with and marks nothing here.
    if ((mPreviousShownCount != kNoPreviousCount && mShownCount != mPreviousShownCount)
        || (mPreviousElementCount != kNoPreviousCount && mElementCount != mPreviousElementCount))
        SetChanged();
    // Set once both counts are in, as from here on the row shows them instead of a dash.
    mValueFetched = true;
    // An error that has gone away, or become another one, marks the row even if the numbers are
    // the same.
    if (keptError != 0 && keptError != mCountError && !IsChanged())
        SetChanged();
    mPreviousShownCount = mShownCount;
    mPreviousElementCount = mElementCount;
}

// Sends the event with the row's mutex released, so the outline can use the row while the
// application answers. For that reason the arguments should be the caller's own descriptors and
// not fields that another thread may replace. A null kocl leaves the class parameter out.
void CClassElementsItem::SendElementEvent(AEEventID eventID, const CAEDesc& direct, CAEDesc& reply, const CAEDesc* kocl)
{
    const QVX::CAEParameter directParameter(keyDirectObject, &direct);
    const QVX::CAEParameter classParameter(keyAEObjectClass, kocl);
    pthread_mutex_scoped_unlock own(GetMutex());
    mDictionary->SendEvent(reply, kAEWaitReply, kAECoreSuite, eventID, &directParameter, kocl ? &classParameter : nullptr);
}

void CClassElementsItem::CountElements()
{
    ItemLock lock(GetMutex());
    try {
        const FourCharCode classCode = mClassInfo ? mClassInfo->mAECode : FourCharCode(cObject);
        CAEDesc container;
        {
            // The parents take their own mutexes to build the container, so this row's is not held
            // meanwhile.
            pthread_mutex_scoped_unlock own(GetMutex());
            GetParentContainerDesc(container);
        }
        ShowStatus(ReplaceParams(u"Counting ^0...", GetPluralName()));
        CAEDesc reply;
        try {
            CAEDesc type;
            MakeType(classCode, typeType, type);
            SendElementEvent(kAECountElements, container, reply, &type);
            // An empty reply is treated like an event the application does not handle, so the row
            // says that it cannot count.
            if (!reply.HasData() || reply.GetType() == typeNull) {
                mCountError = errAEEventNotHandled;
                mElementCount = 0;
            } else {
                try {
                    mElementCount = reply.GetLong();
                } catch (long error) {
                    mCountError = error;
                }
            }
        } catch (const Dictionary::AEException& error) {
            mElementCount = 0;
            // A cancelled count is final. Other errors reported by the application lead to a scan
            // if the setting allows it, and when the scan fails too, the error of the count is the
            // one kept, because it tells more about the cause.
            if (error.mError == userCanceledErr) {
                mCountError = error.mError;
                mCountErrorText = error.mMessage;
            } else if (!ExplorerScansForElements() || !ScanElements(container, classCode)) {
                mCountError = error.mError;
                mCountErrorText = error.mMessage;
            }
        } catch (long error) {
            // The application quit or did not answer: the old count is no longer current.
            mCountError = error;
            mCountErrorText.clear();
        }
        ShowStatus({});
    } catch (long error) {
        mCountError = error;
        mCountErrorText.clear();
        ShowStatus({});
    } catch (const QVX::AbortThreadException&) {
        // An abort clears the status and travels on, since swallowing it would let a fetch
        // continue that another thread is waiting to see end.
        ShowStatus({});
        throw;
    }
}

// Asks whether the element at one index exists. The container is copied because the toolbox call
// takes a pointer it could write through, and the caller uses its own again for the next index.
bool CClassElementsItem::ElementExists(const CAEDesc& container, FourCharCode classCode, SInt32 index)
{
    CAEDesc key;
    MakeLong(index, key);
    CAEDesc copy;
    copy.Copy(&container);
    CAEDesc specifier;
    FailOSErr(CreateObjSpecifier(classCode, &copy, formAbsolutePosition, &key, false, &specifier));
    CAEDesc reply;
    SendElementEvent(kAEDoObjectsExist, specifier, reply);
    return reply.GetBool();
}

// Finds the count by existence tests alone, assuming that indexes run from 1 without gaps. For 20
// elements it finds 1, 2, 4 and 16, misses 256, and then halves the gap through 136, 76, 46, 31,
// 23, 19 and 21 down to 20. True means that mElementCount holds the result.
bool CClassElementsItem::ScanElements(const CAEDesc& container, FourCharCode classCode)
{
    ItemLock lock(GetMutex());
    try {
        mCountError = 0;
        mCountErrorText.clear();
        const TCLString plural = GetPluralName();
        ShowStatus(ReplaceParams(u"Scanning ^0...", plural));
        auto found = [&](SInt32 index) {
            ShowStatus(ReplaceParams(u"Scanning ^0... (^1 found)", plural, ToTCLString(long(index))));
        };
        // Growth: squaring, then doubling, until an index is missing.
        SInt32 largest = 0;
        SInt32 index = 1;
        SInt32 count = 0;
        bool done = false;
        while (!done) {
            if (!ElementExists(container, classCode, index)) {
                // Nothing has been found yet, so index 1 itself is missing and the list is empty.
                if (largest == 0) {
                    count = 0;
                    done = true;
                    break;
                }
                // Bisection between the largest index found and the first one missing.
                SInt32 low = largest;
                SInt32 high = index;
                // low is the largest index known to exist and high one known to be missing. Once
                // they are neighbours, mid equals low and the loop ends: by the break if that
                // element still exists, or by high dropping to low if it has just gone.
                while (high != low) {
                    const SInt32 mid = low + (high - low) / 2;
                    if (ElementExists(container, classCode, mid)) {
                        if (mid == low)
                            break;
                        low = mid;
                        found(mid);
                    } else {
                        high = mid;
                    }
                }
                count = low;
                done = true;
                break;
            }
            largest = index;
            found(index);
            // An index this large that still exists ends the search with a count of 0.
            if (index >= kScanLimit) {
                count = 0;
                done = true;
            } else if (index == 1) {
                // One squared is still one, so the growth needs this step to get going.
                index = 2;
            } else if (index <= 65534) {
                // The indexes tested are 2, 4, 16, 256 and 65536. The last is above the bound and
                // is doubled instead, as its square would not fit in 32 bits.
                index = index * index;
            } else {
                index = std::min(index * 2, kScanLimit);
            }
        }
        mElementCount = count;
        ShowStatus({});
        return true;
    } catch (const QVX::AbortThreadException&) {
        mElementCount = kNoCount;
        ShowStatus({});
        throw;
    } catch (...) {
        // Tells CountElements that the scan gave nothing usable; the count is marked as unknown.
        mElementCount = kNoCount;
        ShowStatus({});
        return false;
    }
}

// --- Names and IDs ------------------------------------------------------------------------------------------------------------

void CClassElementsItem::GetPropertyList(FourCharCode property, CAEDesc& out)
{
    // Asks for the property of every element with one event, which spares a round trip per
    // element. An application that refuses is asked again element by element.
    try {
        CAEDesc specifier;
        GetEveryElementPropertySpecifier(property, specifier);
        CAEDesc reply;
        const QVX::CAEParameter direct(keyDirectObject, &specifier);
        mDictionary->SendEvent(reply, kAEWaitReply, kAECoreSuite, kAEGetData, &direct);
        out.Free();
        out.Aquire(reply);
    } catch (const QVX::AbortThreadException&) {
        // Has to stand before the general handler, which would otherwise answer an abort with a
        // whole series of new events.
        throw;
    } catch (...) {
        GetPropertyListOneByOne(property, out);
    }
}

void CClassElementsItem::GetPropertyListOneByOne(FourCharCode property, CAEDesc& out)
{
    out.Free();
    out.MakeList();
    const SInt32 shown = mShownCount;
    // The count is read once before the loop, so a change during the fetch does not move its end.
    // With no elements the result is an empty list.
    for (SInt32 index = 1; index <= shown; ++index) {
        try {
            CAEDesc specifier;
            GetElementPropertySpecifier(index, property, specifier);
            CAEDesc reply;
            const QVX::CAEParameter direct(keyDirectObject, &specifier);
            mDictionary->SendEvent(reply, kAEWaitReply, kAECoreSuite, kAEGetData, &direct);
            out.AppendItem(reply);
        } catch (...) {
            // The list ends at the first failure instead of leaving that element out, so item n of
            // the result still belongs to index n.
            break;
        }
    }
}

void CClassElementsItem::GetElementNames(CAEDesc& out) { GetPropertyList(pName, out); }
void CClassElementsItem::GetElementIDs(CAEDesc& out) { GetPropertyList(formUniqueID, out); }
void CClassElementsItem::GetElementNamesOneByOne(CAEDesc& out) { GetPropertyListOneByOne(pName, out); }
void CClassElementsItem::GetElementIDsOneByOne(CAEDesc& out) { GetPropertyListOneByOne(formUniqueID, out); }

// --- Menus -------------------------------------------------------------------------------------------------------------------

QMenu* CClassElementsItem::GetIndexMenu()
{
    return ExplorerView::indexMenuForList(*this);
}

QMenu* CClassElementsItem::GetNameMenu()
{
    return ExplorerView::nameMenuForList(*this);
}

// Four forms have a sheet for entering a key; with any other the method returns before a sheet is
// used. The sheet gets this row as the list it works for.
void CClassElementsItem::ChooseKey(DescType keyForm, QWidget* window)
{
    DictSheetController* sheet = nullptr;
    switch (keyForm) {
    case formAbsolutePosition: sheet = new DictIndexSheetController; break;
    case formRange: sheet = new DictRangeSheetController; break;
    case formName: sheet = new DictNameSheetController; break;
    case formUniqueID: sheet = new DictIDSheetController; break;
    default: return;
    }
    sheet->showSheet(window, this);
}

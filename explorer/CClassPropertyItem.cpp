/*
 * Shows one property of an explored object as an outline row, and fetches and sets its value by
 * Apple event. The row's specifier is the parent's container with a property step added, and both
 * directions run inside ExchangeWithStatus, which keeps errors in the row. A refresh has two
 * halves: UpdateItemLite drops the value but remembers its class, then UpdateValue fetches again
 * and compares classes to keep or rebuild the children. On-demand properties stay out of that
 * cycle and are fetched by UpdateNow. The dictionary's type entries for the property supply
 * enumeration names, descriptions and pop-up choices. State is guarded by the row's mutex, which
 * is given back while an event is under way.
 */
#include "CClassPropertyItem.h"

#include "CClassElementsItem.h"

#include "PellamKit/Utilities/BrowserClasses/BrowserView.h"
#include "services/AppleEventDescriptorObject.h"
#include "services/ObjectSpecifiers.h"

#include "MacToolboxLib/AEDescChecksum.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "MacToolboxLib/SendAppleEvent.h"

#include "AppleEvents/AEObjects.h"

// A property has no class code or index of its own, so the base gets typeNull and 0. The property
// entry is held as a plain pointer and used without a null check, so it must be valid for as long
// as the row lives.
CClassPropertyItem::CClassPropertyItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary, ExplorerPropertyEntry* property)
    : CClassItem(view, std::move(dictionary), FourCharCode(typeNull), 0), mPropertyInfo(property)
{
}

bool CClassPropertyItem::IsLessThan(const CBrowserAbstractItem* other) const
{
    auto* property = dynamic_cast<const CClassPropertyItem*>(other);
    // A row of another kind never sorts after a property through this test; only two properties
    // are compared by name.
    if (!property)
        return false;
    return BrowserNameLess(mPropertyInfo->mName, property->mPropertyInfo->mName);
}

bool CClassPropertyItem::IsEditable() const
{
    // Until a fetch has completed there is no value to start an edit from.
    return mValueFetched && !IsLocked();
}

// Answers true for a few properties of two applications. ValueNeedsUpdating and UpdateItemLite
// both consult it, so these values are not refetched with the rest and keep what the last explicit
// fetch brought.
bool CClassPropertyItem::IsOnDemand() const
{
    if (!mDictionary)
        return false;
    const FourCharCode code = mPropertyInfo->mAECode;
    if (mDictionary->IsFinder() && code == FOUR_CHAR_CODE("ects"))
        return true;
    return mDictionary->IsSystemEvents() && (code == FOUR_CHAR_CODE("ptsz") || code == FOUR_CHAR_CODE("phys"));
}

void CClassPropertyItem::GetContainerDesc(CAEDesc& out) const
{
    out.Free();
    CAEDesc container;
    // Without a parent the container stays a null descriptor, which in an object specifier stands
    // for the application itself.
    if (CBrowserAbstractItem* parent = GetParent())
        parent->GetContainerDesc(container);
    const FourCharCode code = mPropertyInfo->mAECode;
    CAEDesc key;
    key.Set(typeType, &code, sizeof code);
    // The false argument leaves container and key undisposed, so the two local descriptors still
    // own and release them.
    FailOSErr(CreateObjSpecifier(cProperty, &container, formPropertyID, &key, false, &out));
}

FourCharCode CClassPropertyItem::GetValueClass(const AEDesc& value) const
{
    if (!mDictionary)
        return typeNull;
    const FourCharCode code = mDictionary->GetDescClassCode(value);
    const FourCharCode own = mPropertyInfo->mAECode;
    // A property code that also names a class with elements wins over the class found in the
    // specifier. If the property is 'abcd' and the dictionary has a class 'abcd' with elements,
    // the answer is 'abcd' whatever the reference says; without elements the reference's class
    // stands.
    if (value.descriptorType == typeObjectSpecifier && own != typeObjectSpecifier) {
        if (ExplorerClassEntry* entry = mDictionary->FindClassByCode(own); entry && !entry->GetAllElements().empty())
            return own;
    }
    return code;
}

ExplorerClassEntry* CClassPropertyItem::GetClassInfo() const
{
    // UpdateItemLite and UpdateValue call this with the row's lock already held, so the lock has
    // to nest within one thread.
    ItemLock lock(GetMutex());
    const CAEDescReader& value = GetValueDesc();
    if (!mValueFetched || !mDictionary || value.GetType() != typeObjectSpecifier || !value.HasData())
        return nullptr;
    return mDictionary->FindClassByCode(GetValueClass(value));
}

ExplorerRecordEntry* CClassPropertyItem::GetExpansionRecordInfo() const
{
    ItemLock lock(GetMutex());
    const CAEDescReader& value = GetValueDesc();
    if (!mValueFetched || !mDictionary || value.GetType() != typeObjectSpecifier || !value.HasData())
        return nullptr;
    return mDictionary->FindRecordByCode(GetValueClass(value));
}

ExplorerClassEntry* CClassPropertyItem::GetExpansionClassInfo() const
{
    ItemLock lock(GetMutex());
    const CAEDescReader& value = GetValueDesc();
    if (value.HasData() && value.GetType() != typeNull && value.GetType() != typeObjectSpecifier)
        return nullptr;
    return GetClassInfo();
}

// With withEnumerators set, enumerations that list nothing are passed over. HasValueMenu and
// GetValueChoices both ask this way, so a menu is announced for the same enumeration that fills
// it.
SDEFDictionary::EnumerationEntry* CClassPropertyItem::FirstEnumeration(bool withEnumerators) const
{
    for (SDEFDictionary::EntryBase* entry : mPropertyInfo->GetTypeEntries()) {
        auto* enumeration = dynamic_cast<SDEFDictionary::EnumerationEntry*>(entry);
        if (enumeration && (!withEnumerators || !enumeration->mEnumerators.empty()))
            return enumeration;
    }
    return nullptr;
}

DescType CClassPropertyItem::GetRealValueType() const
{
    ItemLock lock(GetMutex());
    const CAEDescReader& value = GetValueDesc();
    if (value.GetType() == typeEnumerated) {
        if (SDEFDictionary::EnumerationEntry* enumeration = FirstEnumeration(false))
            return enumeration->mAECode;
        return CClassAbstractItem::GetRealValueType();
    }
    if (value.GetType() == typeObjectSpecifier) {
        // An empty specifier cannot be taken apart, so callers must be ready for a thrown long.
        if (!value.HasData())
            throw long(errAECoercionFail);
        CAEDesc record;
        value.CoerceTo(typeAERecord, record);
        CAEDesc want;
        record.GetProperty(keyAEDesiredClass, want);
        const DescType code = want.GetEnumeration();
        // A desired class of 'prop' only says that the reference leads to another property, so the
        // declared types decide instead. The codes are in an ordered set, so the smallest is
        // taken, not the first declared: of 'long' and 'TEXT' it is 'TEXT'.
        if (code != cProperty)
            return code;
        const std::set<FourCharCode>& codes = mPropertyInfo->GetTypeCodes();
        return codes.empty() ? DescType(typeObjectSpecifier) : *codes.begin();
    }
    return CClassAbstractItem::GetRealValueType();
}

TCLString CClassPropertyItem::GetValueComment() const
{
    if (mValueFetched) {
        ItemLock lock(GetMutex());
        const CAEDescReader& value = GetValueDesc();
        if (value.GetType() == typeEnumerated && value.HasData()) {
            // A value that cannot be read as an enumeration code is no error here; the base
            // class's comment is used, as it is for a code no enumerator matches.
            try {
                const DescType code = value.GetEnumeration();
                for (SDEFDictionary::EntryBase* entry : mPropertyInfo->GetTypeEntries()) {
                    if (auto* enumeration = dynamic_cast<SDEFDictionary::EnumerationEntry*>(entry)) {
                        for (SDEFDictionary::EnumeratorEntry* enumerator : enumeration->mEnumerators)
                            if (enumerator->mAECode == code)
                                return enumerator->mDescription;
                    }
                }
            } catch (long) {
            }
        }
    }
    return CClassAbstractItem::GetValueComment();
}

TCLString CClassPropertyItem::GetEnumeratorName(DescType code) const
{
    // The property's own enumerations first: two enumerations may share a code.
    for (SDEFDictionary::EntryBase* entry : mPropertyInfo->GetTypeEntries()) {
        if (auto* enumeration = dynamic_cast<SDEFDictionary::EnumerationEntry*>(entry)) {
            for (SDEFDictionary::EnumeratorEntry* enumerator : enumeration->mEnumerators)
                if (enumerator && enumerator->mAECode == code && !enumerator->mName.empty())
                    return enumerator->mName;
        }
    }
    return CClassItem::GetEnumeratorName(code);
}

// --- The value pop-up -----------------------------------------------------------------------------------------

bool CClassPropertyItem::HasValueMenu() const
{
    // An enumeration without enumerators has nothing to offer.
    if (GetView() && GetView()->editable() && FirstEnumeration(true))
        return true;
    return CBrowserAbstractItem::HasValueMenu();
}

CBrowserAbstractItem::ValueChoices CClassPropertyItem::GetValueChoices() const
{
    SDEFDictionary::EnumerationEntry* enumeration = FirstEnumeration(true);
    if (!enumeration)
        return CBrowserAbstractItem::GetValueChoices();
    ItemLock lock(GetMutex());
    // Zero means that no current choice is known, which is why an entry is marked only when its
    // code matches and current is not zero.
    DescType current = 0;
    const CAEDescReader& value = GetValueDesc();
    if (value.GetType() == typeEnumerated && value.HasData()) {
        try {
            current = value.GetEnumeration();
        } catch (long) {
        }
    }
    ValueChoices choices;
    for (SDEFDictionary::EnumeratorEntry* enumerator : enumeration->mEnumerators) {
        const DescType code = enumerator->mAECode;
        CAEDesc desc;
        desc.Set(typeEnumerated, &code, sizeof code);
        choices.push_back({QString::fromStdU16String(enumerator->mName), 0,
                           QVariant::fromValue(ToNSAppleEventDescriptor(desc)),
                           QString::fromStdU16String(enumerator->mDescription), code == current && current});
    }
    return choices;
}

// --- Fetching and setting ------------------------------------------------------------------------------------------

long CClassPropertyItem::GetClassValue(CAEDesc& value, DescType desiredType)
{
    return ExchangeWithStatus(u"Getting ^0...", [&](const CAEDesc& specifier) {
        value.Free();
        SendGet(specifier, value, desiredType);
        // The application may answer in another type than the one asked for, so the reply is
        // coerced here. Empty and null replies are left alone, as they hold nothing to convert.
        if (desiredType != typeWildCard && desiredType != typeNull && value.GetType() != desiredType && value.HasData()
            && value.GetType() != typeNull)
            value.CoerceTo(desiredType);
        // Cleared before the type test, so that a name from an earlier reference does not remain
        // beside a plain value.
        mObjectName.clear();
        if (value.GetType() == typeObjectSpecifier && mDictionary)
            FetchObjectName(value, mDictionary->FindClassByCode(GetValueClass(value)));
        ReplaceObjectSpecifierRootsInValue(value, mDictionary->GetTargetAddress());
    });
}

long CClassPropertyItem::SetClassValue(const CAEDescReader& value)
{
    return ExchangeWithStatus(u"Setting ^0...", [&](const CAEDesc& specifier) {
        SendSet(specifier, value);
        // Reached only when SendSet did not throw, so a refused change leaves the parent list's
        // key data as it was.
        if (auto* list = dynamic_cast<CClassElementsItem*>(GetParent())) {
            // The list is this row's parent: its mutex is not taken while this one is held.
            pthread_mutex_scoped_unlock own(GetMutex());
            list->UpdateKeyData(mPropertyInfo->mAECode, value);
        }
    });
}

// --- Refreshing ----------------------------------------------------------------------------------------------------

bool CClassPropertyItem::ValueNeedsUpdating() const
{
    return !IsOnDemand() && !mValueFetched;
}

void CClassPropertyItem::UpdateItemLite()
{
    ItemLock lock(GetMutex());
    ThrowIfDisposing();
    if (IsOnDemand())
        return;
    // The class must be noted before the value is cleared: GetClassInfo and GetExpansionRecordInfo
    // both answer null once mValueFetched is false.
    mValueClass = typeNull;
    if (mValueFetched && GetValueDesc().GetType() == typeObjectSpecifier) {
        if (ExplorerClassEntry* entry = GetClassInfo(); entry && entry->mAECode != typeNull)
            mValueClass = entry->mAECode;
        else if (ExplorerRecordEntry* record = GetExpansionRecordInfo())
            mValueClass = record->mAECode;
    }
    mValueFetched = false;
    ClearValue();
    if (!ClearChanged())
        Refresh();
}

void CClassPropertyItem::UpdateValue()
{
    ItemLock lock(GetMutex());
    ThrowIfDisposing();
    // Saved first because GetClassValue overwrites mError, and NoteFetchedValue needs the errors
    // from before and after the fetch.
    const long oldError = mError;
    ClearValue();
    CAEDesc value;
    GetClassValue(value, GetDesiredType());
    const bool empty = !value.HasData() || value.GetType() == typeNull;
    // A failed fetch and an empty value both count as checksum 0.
    const UInt32 checksum = mError == 0 && !empty ? UInt32(CalculateAEDescChecksum(value, 0)) : 0;
    AdoptFetchedValue(value);
    mValueFetched = true;
    NoteFetchedValue(checksum, oldError, mError);
    if (IsExpanded()) {
        const bool hasChildren = !ExplorerChildrenLastFirst().empty();
        // The children follow the class of the value: kept and refreshed while it stays, built
        // anew when it changes.
        auto rebuild = [&] {
            // The qualified call runs that base version directly, whatever overrides exist.
            // Expansion is then decided afresh from the new value, which may no longer be
            // expandable.
            CBrowserAEDescItem::Collapse(false);
            if (IsExpandable())
                Expand(false);
            ReloadWithChildren();
        };
        if (ExplorerClassEntry* entry = GetExpansionClassInfo()) {
            // With children present, a remembered 'cwin' and a new 'cwin' only refresh them; a new
            // 'docu' rebuilds them. A remembered typeNull differs from a real class code and so
            // rebuilds too.
            if (!hasChildren || entry->mAECode != mValueClass)
                rebuild();
            else
                ScheduleChildUpdates();
        } else if (GetExpansionRecordInfo()) {
            if (hasChildren)
                ScheduleChildUpdates();
            else
                rebuild();
        } else if (mValueClass != typeNull) {
            // The previous value was an object or record and the new one is neither, so its
            // children no longer apply.
            rebuild();
        } else {
            UpdateSubItems(true);
        }
    }
    // The remembered class serves one fetch only; the next UpdateItemLite sets it again.
    mValueClass = typeNull;
    RefreshOpenViewer();
    RefreshRow();
}

void CClassPropertyItem::UpdateNow()
{
    // Ordinary properties go through the scheduled refresh; an on-demand one is fetched right
    // here, and the caller waits for the answer.
    if (!IsOnDemand()) {
        ScheduleUpdate();
        return;
    }
    ItemLock lock(GetMutex());
    ClearChanged();
    ClearValue();
    CAEDesc value;
    GetClassValue(value, GetDesiredType());
    const bool empty = !value.HasData() || value.GetType() == typeNull;
    const UInt32 checksum = empty ? 0 : UInt32(CalculateAEDescChecksum(value, 0));
    AdoptFetchedValue(value);
    mValueFetched = true;
    // 0xFFFFFFFF stands for no earlier checksum, so that fetch marks nothing. Going from 0x10 to
    // 0x20 marks the row as changed, while 0x10 again does not.
    if (mValueChecksum != 0xFFFFFFFF && mValueChecksum != checksum)
        SetChanged();
    mValueChecksum = checksum;
    Refresh();
    UpdateSubItems(true);
}

void CClassPropertyItem::OpenViewer(bool fromValueColumn, const QVariantMap* savedState)
{
    // Calls CClassAbstractItem directly, passing over the OpenViewer that CClassItem defines for
    // object rows.
    CClassAbstractItem::OpenViewer(fromValueColumn, savedState);
}

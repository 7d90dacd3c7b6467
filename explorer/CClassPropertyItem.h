#pragma once
// CClassPropertyItem: the explorer row of one property of an application object. It fetches
// the property with 'core'/'getd' on a 'prop' specifier, lets the user edit a writable one in
// place (an enumerated one through a pop-up of its enumerators) and sends edits with
// 'core'/'setd'. An object-valued property expands into that object's properties and
// elements, following the class of the value.

#include "CClassItem.h"

class CClassPropertyItem : public CClassItem {
public:
    CClassPropertyItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary, ExplorerPropertyEntry* property);

    ItemGroup GetSortGroup() const override { return kPropertyGroup; }
    DescType GetPropertyID() const override { return mPropertyInfo->mAECode; }
    TCLString GetTitle() const override { return mPropertyInfo->mName; }
    TCLString GetComment() const override { return mPropertyInfo->mDescription; }
    bool IsLessThan(const CBrowserAbstractItem* other) const override;
    bool IsEditable() const override;
    bool IsLocked() const override { return !mPropertyInfo->mWritable; }
    bool IsFileSpecValue() const override { return IsFileClassValue(true); }
    void GetContainerDesc(CAEDesc& out) const override;
    DescType GetRealValueType() const override;
    TCLString GetValueComment() const override;
    TCLString GetEnumeratorName(DescType code) const override;
    bool HasValueMenu() const override;
    ValueChoices GetValueChoices() const override;
    void UpdateItemLite() override;
    bool ValueNeedsUpdating() const override;
    void UpdateValue() override;
    ExplorerClassEntry* GetClassInfo() const override;
    ExplorerClassEntry* GetExpansionClassInfo() const override;
    ExplorerRecordEntry* GetExpansionRecordInfo() const override;
    long GetClassValue(CAEDesc& value, DescType desiredType) override;
    long SetClassValue(const CAEDescReader& value) override;
    void OpenViewer(bool fromValueColumn, const QVariantMap* savedState) override;

    ExplorerPropertyEntry* GetPropertyInfo() const { return mPropertyInfo; }
    // The class whose elements and properties an object value lists.
    FourCharCode GetValueClass(const AEDesc& value) const;
    // Fetches an on-demand property at once; other rows are queued.
    void UpdateNow();
    // Never fetched in the background: the Finder's 'ects', System Events' 'ptsz' and 'phys'.
    bool IsOnDemand() const;

private:
    SDEFDictionary::EnumerationEntry* FirstEnumeration(bool withEnumerators) const;

    ExplorerPropertyEntry* const mPropertyInfo;
    FourCharCode mValueClass = typeNull;
};

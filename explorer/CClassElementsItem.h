#pragma once
// CClassElementsItem: the explorer row of the elements of one class inside an application
// object (an object's documents, a document's paragraphs). It addresses them through an
// access form, a key form and key data as in an object specifier: by default every element
// (a list whose children are the elements 1 to n), or one element by index, name, unique ID
// or ordinal (then it behaves as an object row with its own properties and elements), or a
// range of indexes (still a list).
//
// In list form the worker counts the elements ('core'/'cnte'; when the application refuses
// the count, existence tests 'core'/'doex' find it) and the row keeps one child per element
// shown. Children are cheap until shown: the first screenful is fetched at once, the others
// when the outline first shows them.

#include "CClassItem.h"

#include "PellamKit/Utilities/BrowserClasses/BrowserElementList.h"

class CClassElementsItem : public CClassItem, public BrowserElementList {
public:
    static constexpr SInt32 kNoCount = -9999;
    static constexpr SInt32 kNoPreviousCount = -10000;
    // Elements fetched at once when a list expands; the rest wait until they are shown.
    static constexpr std::size_t kEagerChildren = 40;
    // The element-count scan gives up past this index.
    static constexpr SInt32 kScanLimit = 1048576;

    CClassElementsItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary, ExplorerElement* element,
                       ExplorerClassEntry* classEntry);

    ItemGroup GetSortGroup() const override { return kElementListGroup; }
    TCLString GetTitle() const override;
    void GetDescription(TCLString& description, bool& isError) const override;
    bool IsLessThan(const CBrowserAbstractItem* other) const override;
    bool IsLocked() const override { return !mSingular; }
    bool IsExpandable() const override;
    TCLString GetComment() const override;
    DescType GetRealValueType() const override;
    // In list form the value is the list's object specifier (so its type is 'obj '); one
    // element shown alone has its fetched value.
    const CAEDescReader& GetValueDesc() const override;
    CAEDescReader& GetValueDesc() override;
    void ScheduleUpdate() override;
    void UpdateItemLite() override;
    void UpdateValue() override;
    void OpenViewer(bool fromValueColumn, const QVariantMap* savedState) override;
    void Collapse(bool deep) override;
    void Expand(bool deep) override;
    void GetKeyFormAndData(DescType& keyForm, CAEDesc& keyData) const override;

    TCLString GetPluralName() const;
    TCLString GetClassName() const { return mClassInfo ? mClassInfo->mName : TCLString(); }

    // --- The access form (BrowserElementList) -----------------------------------------------------
    bool GetSingular() const override { return mSingular; }
    DescType GetKeyForm() const override { return mKeyForm; }
    void CopyKeyData(CAEDesc& out) const override;
    void SetKeyForm(DescType keyForm, CAEDesc& keyData, bool singular) override;
    bool SupportsKeyForm(DescType keyForm) const override;
    // The explorer view builds the element menus from the row's count and names.
    QMenu* GetIndexMenu() override;
    QMenu* GetNameMenu() override;
    void ChooseKey(DescType keyForm, QWidget* window) override;

    bool SupportsIndexAccess() const { return SupportsKeyForm(formAbsolutePosition); }
    bool SupportsNameAccess() const { return SupportsKeyForm(formName); }
    bool SupportsIDAccess() const { return SupportsKeyForm(formUniqueID); }
    bool SupportsRangeAccess() const { return SupportsKeyForm(formRange); }
    bool SupportsWhoseAccess() const { return SupportsKeyForm(formWhose) || SupportsKeyForm(formTest); }
    void SetIndex(SInt32 index);
    void SetRange(SInt32 low, SInt32 high);
    void SetName(const TCLString& name);
    void SetID(CAEDesc& id);
    // After a property of the one element shown was set: keeps the access form on it.
    void UpdateKeyData(FourCharCode property, const CAEDescReader& value);

    // --- Specifiers ----------------------------------------------------------------------------------
    void GetParentContainerDesc(CAEDesc& out) const;
    void GetElementSpecifier(SInt32 index, CAEDesc& out) const;
    void GetEveryElementSpecifier(CAEDesc& out) const;
    void GetElementPropertySpecifier(SInt32 index, FourCharCode property, CAEDesc& out) const;
    void GetEveryElementPropertySpecifier(FourCharCode property, CAEDesc& out) const;
    // Added to a child's index in range form.
    SInt32 GetRangeOffset() const;

    // --- Counts, names and IDs -------------------------------------------------------------------------
    SInt32 GetCount() const { return std::max<SInt32>(mElementCount, 0); }
    SInt32 GetShownCount() const { return mShownCount; }
    SInt32 GetLoRange() const { return mRangeLow; }
    SInt32 GetHiRange() const { return mRangeHigh; }
    long GetCountError() const { return mCountError; }
    void UpdateCount();
    void CountElements();
    bool ScanElements(const CAEDesc& container, FourCharCode classCode);
    // The names (or unique IDs) of the elements as the application gives them: one event for
    // all, else one per element (up to the first failure). Sent on the calling thread.
    void GetElementNames(CAEDesc& out);
    void GetElementIDs(CAEDesc& out);
    void GetElementNamesOneByOne(CAEDesc& out);
    void GetElementIDsOneByOne(CAEDesc& out);

private:
    TCLString MakeTitle() const;
    void GetPropertyList(FourCharCode property, CAEDesc& out);
    void GetPropertyListOneByOne(FourCharCode property, CAEDesc& out);
    void SendElementEvent(AEEventID eventID, const CAEDesc& direct, CAEDesc& reply, const CAEDesc* kocl = nullptr);
    bool ElementExists(const CAEDesc& container, FourCharCode classCode, SInt32 index);
    void MatchChildrenToCount();

    ExplorerElement* const mElement;
    long mCountError = 0;
    TCLString mCountErrorText;
    std::atomic<SInt32> mShownCount{kNoCount};
    std::atomic<SInt32> mElementCount{kNoCount};
    SInt32 mPreviousShownCount = kNoPreviousCount;
    SInt32 mPreviousElementCount = kNoPreviousCount;
    std::atomic<SInt32> mRangeLow{0};
    std::atomic<SInt32> mRangeHigh{0};
    bool mUpdating = false;
    std::atomic<bool> mSingular{false};
    bool mSingularAtLastUpdate = false;
    std::atomic<DescType> mKeyForm{formAbsolutePosition};
    CAEDesc mKeyData;
    // The list-form specifiers handed out by GetValueDesc: each stays valid for the row's
    // life, since a caller on another thread may still read an earlier one (guarded by the
    // row's mutex; a new one is kept only when the specifier changed).
    mutable std::vector<std::unique_ptr<CAEDesc>> mListSpecifiers;
};

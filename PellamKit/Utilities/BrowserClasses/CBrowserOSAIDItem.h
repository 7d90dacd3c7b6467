#pragma once
// The value row over a value held inside a scripting component (a script ID and its
// instance): a paused script and its variables, results, watch expressions. Script objects
// show their properties and variables as children, which only the component can list.
//
// CBrowserNamedOSAIDItem is this row with a name for a label (a variable, a user property, a
// user field whose value is a script object); CBrowserPropertyOSAIDItem with a property code
// (the me property's row is locked); CBrowserOSAIDRootItem is the top row of a paused script's variables, with the AppleScript,
// parent and me rows.
//
// Every operation that talks to the component expects the caller to hold the scripting lock.

#include "CBrowserValueItem.h"

class CBrowserOSAIDItem : public CBrowserValueItem {
public:
    CBrowserOSAIDItem(BrowserView* view, const COSAIDReader& value, long index);
    // With `adopt` the row owns the script ID and `value` is emptied.
    CBrowserOSAIDItem(BrowserView* view, COSAIDReader& value, bool adopt, long index);
    // A row with a name or a property code for a label; with `adopt` as above.
    CBrowserOSAIDItem(BrowserView* view, COSAIDReader& value, bool adopt, const BrowserValueLabel& label);
    ~CBrowserOSAIDItem() override;

    COSAComponentRef GetOSAComponent() const override;
    void GetDescription(TCLString& description, bool& isError) const override;
    bool IsCoercable() const override { return false; }
    bool IsLocked() const override;
    bool IsExpandable() const override;
    const CAEDescReader& GetValueDesc() const override;
    // A script value has no descriptor that could be changed in place: throws -50.
    CAEDescReader& GetValueDesc() override;
    TCLString GetValueText(bool useCache) const override;
    TCLString GetValueComment() const override;
    void UpdateSubItems(bool markChanged) override;
    void SetEditedValue(CAEDescReader& value) override;
    void Expand(bool deep) override;

    const COSAIDReader& GetValueID() const { return mValueID; }
    COSAIDReader& GetModifiableValueID() { return mValueID; }
    void SetShowProperties(bool show);
    DescType GetValueIDType() const;
    void PutValueInParent() override;
    void SetValueID(COSAIDReader& value, bool adopt, bool markChanged);
    // Does not adopt; a row the user had opened reopens when a value reaches it again.
    void SetValueID(const COSAIDReader& value, bool markChanged);
    void ClearValue(bool markChanged);
    virtual SInt32 CalculateChecksum() const;
    virtual bool ShowASParent() const { return GetParent() == nullptr; }
    virtual bool ShowASTopLevelScript() const { return GetParent() == nullptr; }
    virtual void UpdatePropertyItem(DescType propertyID, ItemList* remaining, bool markChanged, bool unused);
    virtual void RemovePropertyItem(DescType propertyID, bool markChanged);
    // Shows the property's value in its row (made, given the value, replaced or removed);
    // answers the row that shows it, the row removed, or null.
    virtual CBrowserAbstractItem* SetPropertyItem(DescType propertyID, COSAIDReader& value, ItemList* remaining,
                                                  bool adopt, bool markChanged);
    CBrowserAbstractItem* FindProperty(DescType propertyID) const { return FindSubItem(GetSubItems(), propertyID); }
    virtual void UpdateScriptItems(bool markChanged);
    virtual void ThinShadowList(ItemList&) {}
    virtual void ReleaseValue();

protected:
    void EstablishViewerValue(ValueViewer& viewer) const override;
    void RememberChecksum() override;

    void TakeValue(const COSAIDReader& value, bool adopt, COSAIDReader* emptied, bool markChanged, bool reopen);

    COSAIDReader mValueID;
    SInt32 mChecksum = 0;
    mutable DescType mValueType = typeWildCard;
    mutable CAEDesc mValueDesc;
    bool mShowProperties = true;
};

class CBrowserOSAIDRootItem : public CBrowserOSAIDItem {
public:
    // Shows `script` without owning it: its owner (the script document) keeps it alive.
    CBrowserOSAIDRootItem(BrowserView* view, const COSAIDReader& script);
    ~CBrowserOSAIDRootItem() override;

    virtual void ShowScriptContextItems();
    bool ShowingMeProperty() const { return mMeItem != nullptr; }
    bool ShowingParentProperty() const { return mParentItem != nullptr; }
    virtual void RefreshScriptContextItems();
    void SetShowParent(bool show) { mShowParent = show; }

    bool IsLocked() const override { return false; }
    bool IsExpanded() const override { return true; }
    bool IsExpandable() const override { return true; }
    bool ClearChanged() override;
    void SubItemChanged(CBrowserAbstractItem*) override {}
    void UpdateSubItems(bool markChanged) override;
    void RemoveSubItem(CBrowserAbstractItem* child) override;
    void RemoveSubItem(ItemList::iterator position) override;
    CBrowserAbstractItem* MakePropertyAEDescSubItem(CAEDesc& desc, DescType propertyID, bool adopt) override;
    CBrowserAbstractItem* MakePropertyOSAIDSubItem(COSAIDReader& value, DescType propertyID, bool adopt) override;
    SInt32 CalculateChecksum() const override { return 0; }
    void ThinShadowList(ItemList& remaining) override;

private:
    CBrowserAbstractItem* RecordContextRow(CBrowserAbstractItem* row, DescType propertyID);
    void ForgetContextRow(CBrowserAbstractItem* row);

    CBrowserAbstractItem* mTopLevelScriptItem = nullptr;
    CBrowserAbstractItem* mMeItem = nullptr;
    CBrowserAbstractItem* mParentItem = nullptr;
    bool mShowParent = true;
};

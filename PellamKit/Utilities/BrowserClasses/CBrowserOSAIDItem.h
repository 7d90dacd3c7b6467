#pragma once
// CBrowserOSAIDItem is the value row (CBrowserValueItem.h) made over a value held inside a
// scripting component (a script ID and its instance): a paused script and its variables,
// results, watch expressions. Script objects show their properties and variables as children,
// which only the component can list.
//
// CBrowserNamedOSAIDItem is that row with a name for a label (a variable, a user property, a
// user field whose value is a script object); CBrowserPropertyOSAIDItem with a property code
// (the me property's row is locked); CBrowserOSAIDRootItem is the top row of a paused script's
// variables, with the AppleScript, parent and me rows.
//
// Every operation that talks to the component expects the caller to hold the scripting lock.

#include "CBrowserValueItem.h"

using CBrowserOSAIDItem = CBrowserValueItem;
using CBrowserNamedOSAIDItem = CBrowserValueItem;
using CBrowserPropertyOSAIDItem = CBrowserValueItem;

class CBrowserOSAIDRootItem : public CBrowserValueItem {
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
    UInt32 CalculateChecksum() const override { return 0; }
    void ThinShadowList(ItemList& remaining) override;

private:
    CBrowserAbstractItem* RecordContextRow(CBrowserAbstractItem* row, DescType propertyID);
    void ForgetContextRow(CBrowserAbstractItem* row);

    CBrowserAbstractItem* mTopLevelScriptItem = nullptr;
    CBrowserAbstractItem* mMeItem = nullptr;
    CBrowserAbstractItem* mParentItem = nullptr;
    bool mShowParent = true;
};

#pragma once
// The value row over an Apple-event descriptor: list elements and record fields, results, the
// roots of viewer windows. A row keeps a checksum of its value so that a refresh marks it
// changed only when the value really changed; its children (list elements by index, record
// fields by key, user fields by name, the element an object specifier selects inside the
// value) are rebuilt in place so that expansion and viewer windows of unchanged children
// survive.
//
// CBrowserNamedAEDescItem is this row with a name for a label (a user field, or a variable of
// a script object); CBrowserPropertyAEDescItem with a property code (a record field).

#include "CBrowserValueItem.h"

class CBrowserAEDescItem : public CBrowserValueItem {
public:
    // With `adopt` the row owns the value and `desc` is left empty; otherwise the caller
    // keeps the data alive while the row shows it.
    CBrowserAEDescItem(BrowserView* view, AEDesc& desc, bool adopt, long index);
    CBrowserAEDescItem(BrowserView* view, const AEDesc& desc, long index);
    // A row with a name or a property code for a label; with `adopt` as above.
    CBrowserAEDescItem(BrowserView* view, AEDesc& desc, bool adopt, const BrowserValueLabel& label);
    ~CBrowserAEDescItem() override;

    void GetDescription(TCLString& description, bool& isError) const override;
    bool IsCoercable() const override;
    bool IsExpandable() const override;
    const CAEDescReader& GetValueDesc() const override { return mValue; }
    CAEDescReader& GetValueDesc() override { return mValue; }
    TCLString GetValueText(bool useCache) const override;
    TCLString GetValueComment() const override;
    void UpdateSubItems(bool markChanged) override;
    void SetEditedValue(CAEDescReader& value) override;

    // Replaces the value; marks the row changed (when asked) only when the checksum or the
    // type differs. The adopting form takes the data over when `adopt` is set.
    void SetValueDesc(AEDesc& desc, bool adopt, bool markChanged);
    void SetValueDesc(const AEDesc& desc, bool markChanged);
    void PutValueInParent() override;
    UInt32 CalculateChecksum() const;
    virtual void ClearValue();

protected:
    void EstablishViewerValue(ValueViewer& viewer) const override;
    void RememberChecksum() override;

    // Shows `desc`; with `adopted` (the same descriptor) the row takes the data over and
    // empties it. With `reopen` a row the user had opened reopens when expandable again.
    void TakeValue(const AEDesc& desc, AEDesc* adopted, bool markChanged, bool reopen);
    bool IsRecordShaped() const;
    void UpdateSpecifierChild(bool markChanged);
    void UpdateRecordShaped(bool markChanged);

    mutable CAEDescReader mValue;
    UInt32 mChecksum = 0;
    mutable bool mRecordChecked = false;
    mutable bool mIsRecord = false;
};

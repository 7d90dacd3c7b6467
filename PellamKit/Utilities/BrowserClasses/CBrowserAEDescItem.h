#pragma once
// Rows over an Apple-event descriptor: list elements and record fields, results, the roots of
// viewer windows. A row keeps a checksum of its value so that a refresh marks it changed only
// when the value really changed; its children (list elements by index, record fields by key,
// user fields by name, the element an object specifier selects inside the value) are rebuilt
// in place so that expansion and viewer windows of unchanged children survive.
//
// CBrowserNamedAEDescItem carries a name instead of an index (a user field, or a variable of
// a script object); CBrowserPropertyAEDescItem a property code (a record field).

#include "CBrowserAbstractItem.h"

class CBrowserAEDescItem : public CBrowserAbstractItem {
public:
    // With `adopt` the row owns the value and `desc` is left empty; otherwise the caller
    // keeps the data alive while the row shows it.
    CBrowserAEDescItem(BrowserView* view, AEDesc& desc, bool adopt, long index);
    CBrowserAEDescItem(BrowserView* view, const AEDesc& desc, long index);
    ~CBrowserAEDescItem() override;

    TCLString GetTitle() const override;
    void GetDescription(TCLString& description, bool& isError) const override;
    bool IsLessThan(const CBrowserAbstractItem* other) const override;
    bool IsCoercable() const override;
    bool IsExpandable() const override;
    void SetDesiredType(DescType type) override;
    void GetContainerDesc(CAEDesc& out) const override;
    const CAEDescReader& GetValueDesc() const override { return mValue; }
    CAEDescReader& GetValueDesc() override { return mValue; }
    TCLString GetValueText(bool useCache) const override;
    TCLString GetValueComment() const override;
    void SubItemChanged(CBrowserAbstractItem* child) override;
    void UpdateSubItems(bool markChanged) override;
    void SetEditedValue(CAEDescReader& value) override;
    void OpenViewer(bool fromValueColumn, const QVariantMap* savedState) override;
    void Collapse(bool deep) override;
    void Expand(bool deep) override;

    long GetIndex() const { return mIndex; }
    void SetIndex(long index);
    void SetContainerDesc(CAEDesc& desc);
    // Replaces the value; marks the row changed (when asked) only when the checksum or the
    // type differs. The adopting form takes the data over when `adopt` is set.
    void SetValueDesc(AEDesc& desc, bool adopt, bool markChanged);
    void SetValueDesc(const AEDesc& desc, bool markChanged);
    virtual void PutValueInParent();
    UInt32 CalculateChecksum() const;
    virtual void UpdateListItems(const AEDesc& list, bool markChanged);
    virtual void UpdateRecordItems(const AEDesc& record, bool markChanged);
    virtual void UpdateUserFieldItems(const AEDesc& fields, ItemList& remaining, bool markChanged);
    virtual void ClearValue();

protected:
    bool IsRecordShaped() const;
    // Fits an element into an existing child (or a new one) of the class its key asks for.
    enum class KeyKind { Index, Property, Name, Resolved };
    struct ElementKey {
        ElementKey(KeyKind k, long i = 0) : kind(k), index(i) {}
        KeyKind kind;
        long index = 0;
        DescType property = 0;
        TCLString name;
    };
    void FitElement(CAEDesc& element, const ElementKey& key, CBrowserAbstractItem* existing, bool markChanged);
    void UpdateSpecifierChild(bool markChanged);
    void UpdateRecordShaped(bool markChanged);

    mutable CAEDescReader mValue;
    CAEDesc mContainerDesc;
    mutable TCLString mValueText;
    std::atomic<long> mIndex{0};  // read without the mutex by the sibling order
    long mListCount = 0;
    UInt32 mChecksum = 0;
    bool mOwnsValue = false;
    mutable bool mRecordChecked = false;
    mutable bool mIsRecord = false;
    mutable bool mValueTextIsError = false;
};

class CBrowserNamedAEDescItem : public CBrowserAEDescItem {
public:
    // Adopts `desc`.
    CBrowserNamedAEDescItem(BrowserView* view, AEDesc& desc, const TCLString& name);
    ~CBrowserNamedAEDescItem() override;

    bool GetName(TCLString& out) const override
    {
        out = mName;
        return true;
    }
    TCLString GetTitle() const override;
    bool IsLessThan(const CBrowserAbstractItem* other) const override;
    void GetContainerDesc(CAEDesc& out) const override;
    bool HasGrayBackground() const override { return mGrayBackground; }
    void SetHasGrayBackground(bool gray) override { mGrayBackground = gray; }
    void PutValueInParent() override;

protected:
    void BuildTitle() const;

    const TCLString mName;
    mutable TCLString mTitle;
    std::atomic<bool> mGrayBackground{false};
};

// A record field or script property shown by its four-character code.
class CBrowserPropertyAEDescItem : public CBrowserAEDescItem {
public:
    CBrowserPropertyAEDescItem(BrowserView* view, AEDesc& desc, bool adopt, DescType propertyID);
    ~CBrowserPropertyAEDescItem() override;

    ItemGroup GetSortGroup() const override { return kPropertyGroup; }
    DescType GetPropertyID() const override { return mPropertyID; }
    TCLString GetTitle() const override;
    QColor GetRowColor(long row) const override;
    bool IsLessThan(const CBrowserAbstractItem* other) const override;
    void GetContainerDesc(CAEDesc& out) const override;
    bool HasGrayBackground() const override { return mGrayBackground; }
    void SetHasGrayBackground(bool gray) override { mGrayBackground = gray; }
    void PutValueInParent() override;

private:
    const DescType mPropertyID;
    mutable TCLString mTitle;
    std::atomic<bool> mGrayBackground{false};
};

// Shared by the named and property rows of both kinds: the name column's text of a property
// reference (class FOUR_CHAR_CODE("prop"), key form FOUR_CHAR_CODE("usrp") with a name, FOUR_CHAR_CODE("prop") with a code) as the component
// displays it; empty when it cannot be made.
TCLString BrowserPropertyTitle(const CBrowserAbstractItem& row, const TCLString* name, DescType code);
// The order of property rows: a script's result, me, parent and AppleScript first, the other
// properties by code; property rows before every other row.
bool BrowserPropertyLess(DescType code, const CBrowserAbstractItem* other);
// The tint of a property row on a gray background (the properties every script carries).
QColor BrowserPropertyTint(long row);
// Orders two names case-blind, a prefix before the longer name.
bool BrowserNameLess(const TCLString& a, const TCLString& b);
// An object specifier of `container`'s user property `name` (key form FOUR_CHAR_CODE("usrp")) or property
// `code` (key form FOUR_CHAR_CODE("prop")).
void BrowserMakePropertySpecifier(const AEDesc& container, const TCLString* name, DescType code, CAEDesc& out);

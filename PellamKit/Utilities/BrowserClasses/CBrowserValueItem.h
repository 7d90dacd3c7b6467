#pragma once
// The one row of a value, whatever holds the value. The row's value source is a descriptor
// (list elements and record fields, results, the roots of viewer windows) or a value held
// inside a scripting component (a paused script and its variables, results, watch
// expressions); CBrowserAEDescItem and CBrowserOSAIDItem name the row by the source it is made
// with. Callers ask the row which source it has (IsScriptValue()) instead of testing its class.
//
// The row's label says what it is called by: its index in a list, a name (a user field, a
// variable or user property of a script object) or a property code (a record field, a
// property of a script object). The label gives the row its title, its place among its
// siblings and its object specifier; the value source gives the rest. The named and property
// rows (CBrowserNamedAEDescItem and the others) are this row with a name or a property code
// for a label. The children of a list or record value are fitted into the rows there are here,
// whichever source holds the value.
//
// A row keeps a checksum of its value so that a refresh marks it changed only when the value
// really changed; its children are rebuilt in place so that expansion and viewer windows of
// unchanged children survive. Every operation on a script value talks to the component and
// expects the caller to hold the scripting lock.

#include "CBrowserAbstractItem.h"

#include <optional>

// What a value row is called by.
struct BrowserValueLabel {
    enum class Kind { Index, Name, Property };

    static BrowserValueLabel ByIndex(long index) { return {Kind::Index, index, {}, 0}; }
    static BrowserValueLabel ByName(const TCLString& name) { return {Kind::Name, 0, name, 0}; }
    static BrowserValueLabel ByProperty(DescType code) { return {Kind::Property, 0, {}, code}; }

    Kind kind = Kind::Index;
    long index = 0;
    TCLString name;
    DescType property = 0;
};

// What holds a value row's value.
enum class BrowserValueSource { Descriptor, Script };

class CBrowserValueItem : public CBrowserAbstractItem {
public:
    using LabelKind = BrowserValueLabel::Kind;

    // A row over a descriptor. With `adopt` the row owns the value and `desc` is left empty;
    // otherwise the caller keeps the data alive while the row shows it.
    CBrowserValueItem(BrowserView* view, AEDesc& desc, bool adopt, long index);
    CBrowserValueItem(BrowserView* view, const AEDesc& desc, long index);
    CBrowserValueItem(BrowserView* view, AEDesc& desc, bool adopt, const BrowserValueLabel& label);
    // A row over a script value. With `adopt` the row owns the script ID and `value` is
    // emptied; otherwise the value's owner keeps it alive.
    CBrowserValueItem(BrowserView* view, const COSAIDReader& value, long index);
    CBrowserValueItem(BrowserView* view, COSAIDReader& value, bool adopt, long index);
    CBrowserValueItem(BrowserView* view, COSAIDReader& value, bool adopt, const BrowserValueLabel& label);
    ~CBrowserValueItem() override;

    CBrowserValueItem* AsValueRow() override { return this; }
    const CBrowserValueItem* AsValueRow() const override { return this; }
    BrowserValueSource GetValueSource() const { return mSource; }
    bool IsScriptValue() const { return mSource == BrowserValueSource::Script; }

    LabelKind GetLabelKind() const { return mLabelKind; }
    // `row` as a value row of `source` (labelled by `kind`, when given); null otherwise.
    static CBrowserValueItem* ValueRowOf(CBrowserAbstractItem* row, BrowserValueSource source,
                                         std::optional<LabelKind> kind = std::nullopt);

    bool GetName(TCLString& out) const override;
    DescType GetPropertyID() const override { return mLabelKind == LabelKind::Property ? mPropertyID : 0; }
    ItemGroup GetSortGroup() const override;
    // "item 3" (or "contents", "item") for an index; the name as scripts write it; the
    // property's term, or its code in chevrons when it has none.
    TCLString GetTitle() const override;
    QColor GetRowColor(long row) const override;
    // Index rows by index, named rows by name, property rows by BrowserPropertyLess.
    bool IsLessThan(const CBrowserAbstractItem* other) const override;
    // A named or property row answers its property of the parent's specifier (a named row
    // without a parent, of the container given to it; a property row without one, of none).
    void GetContainerDesc(CAEDesc& out) const override;
    // Named and property rows can be shown on the gray background of a script's properties.
    bool HasGrayBackground() const override { return mLabelKind != LabelKind::Index && mGrayBackground; }
    void SetHasGrayBackground(bool gray) override;
    // Opens the row's viewer window on its value, or brings the open one forward.
    void OpenViewer(bool fromValueColumn, const QVariantMap* savedState) override;
    void Collapse(bool deep) override;
    // Builds the children of an expanded row (all of them when `deep`); a script row without
    // a value builds none.
    void Expand(bool deep) override;
    // A new display type makes the value text again.
    void SetDesiredType(DescType type) override;
    // Writes the value back into the parent's value, then sums the changed value anew.
    void SubItemChanged(CBrowserAbstractItem* child) override;

    // A script row answers a holder of its own value's instance; a descriptor row the
    // outline's component.
    COSAComponentRef GetOSAComponent() const override;
    void GetDescription(TCLString& description, bool& isError) const override;
    bool IsCoercable() const override;
    // A script row labelled by a property is locked only when it shows me.
    bool IsLocked() const override;
    bool IsExpandable() const override;
    // A script row answers its value's descriptor form, made on first need.
    const CAEDescReader& GetValueDesc() const override;
    // A script value has no descriptor that could be changed in place: throws -50.
    CAEDescReader& GetValueDesc() override;
    TCLString GetValueText(bool useCache) const override;
    TCLString GetValueComment() const override;
    void UpdateSubItems(bool markChanged) override;
    void SetEditedValue(CAEDescReader& value) override;

    // Writes the value back into the parent's value: as list element, user field or property
    // by the row's label.
    virtual void PutValueInParent();
    virtual UInt32 CalculateChecksum() const;

    // The children of a list value by index, of a record by key (its user fields by name),
    // kept where they fit so that expansion and viewer windows of unchanged children
    // survive. A collapsed row builds none; a row that cannot expand drops its children.
    virtual void UpdateListItems(const AEDesc& list, bool markChanged);
    virtual void UpdateRecordItems(const AEDesc& record, bool markChanged);
    virtual void UpdateUserFieldItems(const AEDesc& fields, ItemList& remaining, bool markChanged);

    // --- A descriptor row's value

    // Replaces the value; marks the row changed (when asked) only when the checksum or the
    // type differs. The adopting form takes the data over when `adopt` is set.
    void SetValueDesc(AEDesc& desc, bool adopt, bool markChanged);
    void SetValueDesc(const AEDesc& desc, bool markChanged);
    void ClearValue();

    // --- A script row's value; empty in a descriptor row

    const COSAIDReader& GetValueID() const { return mValueID; }
    COSAIDReader& GetModifiableValueID() { return mValueID; }
    void SetShowProperties(bool show);
    DescType GetValueIDType() const;
    void SetValueID(COSAIDReader& value, bool adopt, bool markChanged);
    // Does not adopt; a row the user had opened reopens when a value reaches it again.
    void SetValueID(const COSAIDReader& value, bool markChanged);
    void ClearValueID(bool markChanged);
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
    // Fits an element into an existing child (or a new one) of the source its key asks for.
    enum class KeyKind { Index, Property, Name, Resolved };
    struct ElementKey {
        ElementKey(KeyKind k, long i = 0) : kind(k), index(i) {}
        KeyKind kind;
        long index = 0;
        DescType property = 0;
        TCLString name;
    };
    void FitElement(CAEDesc& element, const ElementKey& key, CBrowserAbstractItem* existing, bool markChanged);
    // False (having dropped the children) when the row cannot expand; otherwise whether it is
    // expanded.
    bool ChildBuilderGuard();

    // The key a script object's property of this row is set under: the name as Unicode
    // text, or the property code as a descriptor of type FOUR_CHAR_CODE("prop").
    CAEDesc MakeScriptPropertyKey() const;
    // Sets the row's property of the script value `target` to `value`.
    void SetScriptProperty(const COSAIDReader& target, OSAID value) const;

    // The name of a named row; empty for other rows.
    const TCLString& GetLabelName() const { return mName; }

    // The number of list elements that have rows; 0 while the value is no list.
    long mListCount = 0;
    // The value column's text, made on first need; with mValueTextIsError an error's text.
    mutable TCLString mValueText;
    mutable bool mValueTextIsError = false;
    // The row disposes of the value when it lets go of it.
    bool mOwnsValue = false;
    // The checksum of the value the row last showed.
    UInt32 mChecksum = 0;

    // A descriptor row's value, and whether it was found to be shaped as a record.
    mutable CAEDescReader mValue;
    mutable bool mRecordChecked = false;
    mutable bool mIsRecord = false;

    // A script row's value, its type (typeWildCard until asked) and its descriptor form (made
    // on first need).
    COSAIDReader mValueID;
    mutable DescType mValueType = typeWildCard;
    mutable CAEDesc mValueDesc;
    bool mShowProperties = true;

private:
    CBrowserValueItem(BrowserView* view, BrowserValueSource source, const BrowserValueLabel& label);

    // The descriptor source's side of the row (CBrowserAEDescItem.cpp).
    void DescriptorDescription(TCLString& description, bool& isError) const;
    bool DescriptorIsExpandable() const;
    TCLString DescriptorValueText(bool useCache) const;
    TCLString DescriptorValueComment() const;
    void DescriptorUpdateSubItems(bool markChanged);
    void DescriptorSetEditedValue(CAEDescReader& value);
    // Writes a property row's value into its parent's record (or record-like) value; lets go
    // of `lock` before it gives the parent a new value.
    void PutPropertyInRecord(CBrowserValueItem& record, ItemLock& lock);
    UInt32 DescriptorChecksum() const;
    // Shows `desc`; with `adopted` (the same descriptor) the row takes the data over and
    // empties it. With `reopen` a row the user had opened reopens when expandable again.
    void TakeValue(const AEDesc& desc, AEDesc* adopted, bool markChanged, bool reopen);
    bool IsRecordShaped() const;
    void UpdateSpecifierChild(bool markChanged);
    void UpdateRecordShaped(bool markChanged);

    // The script source's side of the row (CBrowserOSAIDItem.cpp).
    void ScriptDescription(TCLString& description, bool& isError) const;
    const CAEDescReader& ScriptValueDesc() const;
    TCLString ScriptValueText() const;
    TCLString ScriptValueComment() const;
    void ScriptUpdateSubItems(bool markChanged);
    void ScriptSetEditedValue(CAEDescReader& value);
    UInt32 ScriptChecksum() const;
    void TakeScriptValue(const COSAIDReader& value, bool adopt, COSAIDReader* emptied, bool markChanged, bool reopen);

    // Gives a new viewer the row's value to show; called under the row's mutex.
    void EstablishViewerValue(ValueViewer& viewer) const;
    // Takes the checksum of the current value as the one later values are compared with.
    void RememberChecksum();

    const BrowserValueSource mSource;
    const LabelKind mLabelKind;
    const TCLString mName;
    const DescType mPropertyID;
    mutable TCLString mTitle;
    std::atomic<bool> mGrayBackground{false};
};

// Shared by the value rows and the explorer's reference rows: the name column's text of a
// property reference (class FOUR_CHAR_CODE("prop"), key form FOUR_CHAR_CODE("usrp") with a
// name, FOUR_CHAR_CODE("prop") with a code) as the component displays it; empty when it
// cannot be made.
TCLString BrowserPropertyTitle(const CBrowserAbstractItem& row, const TCLString* name, DescType code);
// The order of property rows: a script's result, me, parent and AppleScript first, the other
// properties by code; property rows before every other row.
bool BrowserPropertyLess(DescType code, const CBrowserAbstractItem* other);
// The tint of a property row on a gray background (the properties every script carries).
QColor BrowserPropertyTint(long row);
// Orders two names case-blind, a prefix before the longer name.
bool BrowserNameLess(const TCLString& a, const TCLString& b);
// An object specifier of `container`'s user property `name` (key form FOUR_CHAR_CODE("usrp"))
// or property `code` (key form FOUR_CHAR_CODE("prop")).
void BrowserMakePropertySpecifier(const AEDesc& container, const TCLString* name, DescType code, CAEDesc& out);
// A descriptor of Unicode text.
CAEDesc BrowserUnicodeTextDesc(const TCLString& text);

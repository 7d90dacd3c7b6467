#pragma once
// The one row of a value, whatever holds the value: CBrowserAEDescItem shows a descriptor,
// CBrowserOSAIDItem a value inside a scripting component. What this class adds to the
// abstract row is the row's label: a row is labelled by its index in a list, by a name (a
// user field, a variable or user property of a script object) or by a property code (a
// record field, a property of a script object). The label gives the row its title, its place
// among its siblings and its object specifier; the value source gives the rest.
//
// The named and property rows of each source (CBrowserNamedAEDescItem and the others) are
// this row with a name or a property code for a label: the names are aliases of the two
// source classes. The children of a list or record value are fitted into the rows there are
// here, whichever source holds the value.

#include "CBrowserAbstractItem.h"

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

class CBrowserValueItem : public CBrowserAbstractItem {
public:
    using LabelKind = BrowserValueLabel::Kind;

    LabelKind GetLabelKind() const { return mLabelKind; }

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
    // Builds the children of an expanded row (all of them when `deep`).
    void Expand(bool deep) override;
    // A new display type makes the value text again.
    void SetDesiredType(DescType type) override;
    // Writes the value back into the parent's value, then sums the changed value anew.
    void SubItemChanged(CBrowserAbstractItem* child) override;

    // Writes the value back into the parent's value: as list element, user field or property
    // by the row's label.
    virtual void PutValueInParent() = 0;

    // The children of a list value by index, of a record by key (its user fields by name),
    // kept where they fit so that expansion and viewer windows of unchanged children
    // survive. A collapsed row builds none; a row that cannot expand drops its children.
    virtual void UpdateListItems(const AEDesc& list, bool markChanged);
    virtual void UpdateRecordItems(const AEDesc& record, bool markChanged);
    virtual void UpdateUserFieldItems(const AEDesc& fields, ItemList& remaining, bool markChanged);

protected:
    CBrowserValueItem(BrowserView* view, const BrowserValueLabel& label);

    // Whether `row` is a value row of the source class `Source` with a label of `kind`.
    template <class Source>
    static Source* AsValueRow(CBrowserAbstractItem* row, LabelKind kind)
    {
        auto* value = dynamic_cast<Source*>(row);
        return value && value->GetLabelKind() == kind ? value : nullptr;
    }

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
    // False (having dropped the children) when the row cannot expand; otherwise whether it is
    // expanded.
    bool ChildBuilderGuard();

    // Gives a new viewer the row's value to show; called under the row's mutex.
    virtual void EstablishViewerValue(ValueViewer& viewer) const = 0;
    // Takes the checksum of the current value as the one later values are compared with.
    virtual void RememberChecksum() = 0;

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

private:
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

/*
 * Implements a browser row whose value is either a descriptor or an ID inside a scripting
 * component, and whose label is an index, a name or a property code. Calls for text, children,
 * checksum and editing check the source and pass on to its Script or Descriptor method. Lists and
 * records become child rows through FitElement, which refills, replaces or makes one child per
 * element. Edits travel the other way: PutValueInParent writes a row's value into its parent, and
 * SubItemChanged does the same for a row whose child was edited.
 */
#include "CBrowserValueItem.h"

#include "BrowserView.h"
#include "ValueViewer.h"

#include "languages/COSAComponent.h"
#include "services/VariableReferenceText.h"

#include "MacToolboxLib/MessageTemplates.h"
#include "MacToolboxLib/TextUtilities.h"

#include "AppleEvents/AEObjects.h"
#include "Foundation/CaughtFailure.h"

// --- Shared helpers of the named and property rows ----------------------------------------------------

CAEDesc BrowserUnicodeTextDesc(const TCLString& text)
{
    // The length is in bytes and has no terminator: "abc" is three UTF-16 units, so 6 bytes.
    CAEDesc desc;
    desc.Set(FOUR_CHAR_CODE("utxt"), text.data(), Size(text.size() * sizeof(char16_t)));
    return desc;
}

bool BrowserNameLess(const TCLString& a, const TCLString& b)
{
    // Comparing uppercase copies keeps case out of the order: "apple" sorts before "Banana",
    // though by raw character value B comes before a. Names differing only in case count as equal.
    const TCLString upperA = ToUppercase(a);
    const TCLString upperB = ToUppercase(b);
    return upperA < upperB;
}

void BrowserMakePropertySpecifier(const AEDesc& container, const TCLString* name, DescType code, CAEDesc& out)
{
    // A name becomes a text key of form 'usrp', and a code becomes a type key of form 'prop'. A
    // non-null name wins, and the code is then ignored.
    CAEDesc key;
    if (name)
        key = BrowserUnicodeTextDesc(*name);
    else
        key.Set(FOUR_CHAR_CODE("type"), &code, sizeof code);
    CAEDesc from;
    // The specifier is built from a copy, and CreateObjSpecifier is told not to dispose of its
    // inputs, so the caller's container survives and the local descriptors remain this function's
    // to free.
    from.Copy(&container);
    CAEDesc made;
    ::FailOSErr(CreateObjSpecifier(FOUR_CHAR_CODE("prop"), &from, name ? FOUR_CHAR_CODE("usrp") : FOUR_CHAR_CODE("prop"), &key, false, &made));
    out.Free();
    out.Aquire(made);
}

bool BrowserPropertyLess(DescType code, const CBrowserAbstractItem* other)
{
    // Property rows sort ahead of rows of other groups, and ahead of those without a property
    // code.
    if (!other || other->GetSortGroup() != CBrowserAbstractItem::kPropertyGroup || other->GetPropertyID() == 0)
        return true;
    // The result, me, parent and AppleScript rows come first in that order, with weights 0 to 3.
    // Other codes sort by their numeric value: 'prln' is 0x70726C6E, far above 3, so it follows
    // them.
    auto weight = [](DescType property) -> SInt32 {
        switch (property) {
        case FOUR_CHAR_CODE("rslt"): return 0;
        case FOUR_CHAR_CODE("me  "): return 1;
        case FOUR_CHAR_CODE("pare"): return 2;
        case FOUR_CHAR_CODE("ascr"): return 3;
        default: return SInt32(property);
        }
    };
    return weight(code) < weight(other->GetPropertyID());
}

QColor BrowserPropertyTint(long row)
{
    // Alternating shades keep the striping visible among tinted rows; odd rows get the lighter
    // one.
    if (row & 1)
        return QColor::fromRgba64(0xDE00, 0xE400, 0xF900);
    return QColor::fromRgba64(0xD75C, 0xDD5C, 0xF25C);
}

TCLString BrowserPropertyTitle(const CBrowserAbstractItem& row, const TCLString* name, DescType code)
{
    // The context rows of a paused AppleScript script are named by the language's own words.
    if (!name && code == FOUR_CHAR_CODE("me  "))
        return u"me";
    if (!name && code == FOUR_CHAR_CODE("pare"))
        return u"parent";
    if (!name && code == FOUR_CHAR_CODE("ascr"))
        return u"AppleScript";
    try {
        // A user-defined name as the source writes it, in bars when it needs them.
        if (name) {
            // Writing the name the way the language does takes a component. Without one the title
            // stays empty, and GetTitle tries again on a later call.
            const COSAComponentRef component = row.GetOSAComponent();
            if (!component || !component->GetComponent())
                return {};
            const QString written = UserNameInSource(component->GetComponent(), QString::fromStdU16String(*name));
            if (!written.isEmpty())
                return written.toStdU16String();
        }
        CAEDesc specifier;
        // With an empty container the specifier names just the property itself, so displaying it
        // yields the language's own word for it. A name that produced no source text above is
        // tried this way too.
        BrowserMakePropertySpecifier(CAEDesc::sEmpty, name, code, specifier);
        const COSAComponentRef component = row.GetOSAComponent();
        if (!component || !component->GetComponent())
            return {};
        COSAID value(component->GetComponent(), &specifier);
        TCLString text;
        value.Display(text, kOSAModeNull);
        return text;
    } catch (...) {
        return {};
    }
}

// --- The row ------------------------------------------------------------------------------------------------

CBrowserValueItem::CBrowserValueItem(BrowserView* view, BrowserValueSource source, const BrowserValueLabel& label)
    : CBrowserAbstractItem(view), mSource(source), mLabelKind(label.kind), mName(label.name), mPropertyID(label.property)
{
    mIndex = label.index;
}

CBrowserValueItem::CBrowserValueItem(BrowserView* view, AEDesc& desc, bool adopt, long index)
    : CBrowserValueItem(view, desc, adopt, BrowserValueLabel::ByIndex(index))
{
}

CBrowserValueItem::CBrowserValueItem(BrowserView* view, AEDesc& desc, bool adopt, const BrowserValueLabel& label)
    : CBrowserValueItem(view, BrowserValueSource::Descriptor, label)
{
    mValue = CAEDescReader(desc);
    mOwnsValue = adopt;
    // Blanked, not disposed of: the data now belongs to the row, and the caller's descriptor must
    // not free it as well.
    if (adopt)
        AEInitializeDesc(&desc);
    // The starting checksum is the baseline that later comparisons use to tell whether the value
    // changed.
    mChecksum = DescriptorChecksum();
}

CBrowserValueItem::CBrowserValueItem(BrowserView* view, const AEDesc& desc, long index)
    : CBrowserValueItem(view, BrowserValueSource::Descriptor, BrowserValueLabel::ByIndex(index))
{
    mValue = CAEDescReader(desc);
    mChecksum = DescriptorChecksum();
}

CBrowserValueItem::CBrowserValueItem(BrowserView* view, const COSAIDReader& value, long index)
    : CBrowserValueItem(view, BrowserValueSource::Script, BrowserValueLabel::ByIndex(index))
{
    mValueID.SetOSAID(value.GetComponent(), value.GetOSAID());
    mChecksum = ScriptChecksum();
}

CBrowserValueItem::CBrowserValueItem(BrowserView* view, COSAIDReader& value, bool adopt, long index)
    : CBrowserValueItem(view, value, adopt, BrowserValueLabel::ByIndex(index))
{
}

CBrowserValueItem::CBrowserValueItem(BrowserView* view, COSAIDReader& value, bool adopt, const BrowserValueLabel& label)
    : CBrowserValueItem(view, BrowserValueSource::Script, label)
{
    mOwnsValue = adopt;
    // The ID is copied before the caller's reader is emptied below, and the checksum is taken from
    // the row's own copy, which still names the value.
    mValueID.SetOSAID(value.GetComponent(), value.GetOSAID());
    if (adopt)
        value.COSAIDReader::SetOSAID(nullptr, kOSANullScript);  // the row has taken the ID over
    mChecksum = ScriptChecksum();
}

CBrowserValueItem::~CBrowserValueItem()
{
    // Announces the end first, so that GetTitle, if called while the children go, no longer asks a
    // component for a missing title.
    BeginDisposing();
    // The children go while the row still has its value; the value is released last.
    DisposeAllSubItems();
    ItemLock lock(GetMutex());
    if (IsScriptValue()) {
        ReleaseValue();
        return;
    }
    try {
        // An exception leaving a destructor would end the program, so a failure to clear the value
        // is logged and goes no further.
        ClearValue();
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("A row's value was not cleared as the row went"));
    }
}

CBrowserValueItem* CBrowserValueItem::ValueRowOf(CBrowserAbstractItem* row, BrowserValueSource source,
                                                 std::optional<LabelKind> kind)
{
    // Tells whether an existing child can be refilled in place. It accepts a null row, and the
    // answer is null unless the row is a value row with the wanted source and, if one is given,
    // the wanted kind of label.
    CBrowserValueItem* value = row ? row->AsValueRow() : nullptr;
    if (!value || value->GetValueSource() != source || (kind && value->GetLabelKind() != *kind))
        return nullptr;
    return value;
}

// --- What the value source answers ---------------------------------------------------------------------------

COSAComponentRef CBrowserValueItem::GetOSAComponent() const
{
    ComponentInstance instance = nullptr;
    if (IsScriptValue()) {
        ItemLock lock(GetMutex());
        instance = mValueID.GetComponent();
    }
    // Descriptor rows, and script rows whose ID has no component, use the component the base class
    // finds.
    if (!instance)
        return CBrowserAbstractItem::GetOSAComponent();
    // A holder of its own for each caller: no row's call can replace another's instance.
    return std::make_shared<const COSAComponent>(instance);
}

void CBrowserValueItem::GetDescription(TCLString& description, bool& isError) const
{
    if (IsScriptValue())
        ScriptDescription(description, isError);
    else
        DescriptorDescription(description, isError);
}

bool CBrowserValueItem::IsCoercable() const
{
    if (IsScriptValue())
        return false;
    const DescType type = mValue.GetType();
    return type != typeObjectSpecifier && type != typeAEList && type != typeAERecord && type != FOUR_CHAR_CODE("scpt");
}

bool CBrowserValueItem::IsLocked() const
{
    // A script row labelled by a property is locked only when it shows me; other rows as
    // their parent.
    if (IsScriptValue() && mLabelKind == LabelKind::Property)
        return mPropertyID == FOUR_CHAR_CODE("me  ");
    return CBrowserAbstractItem::IsLocked();
}

bool CBrowserValueItem::IsExpandable() const
{
    if (!IsScriptValue())
        return DescriptorIsExpandable();
    // A type the component could not tell, or the missing type of an empty row, comes back as
    // typeWildCard and counts as not expandable.
    const DescType type = GetValueIDType();
    return type == typeAEList || type == typeAERecord || type == FOUR_CHAR_CODE("scpt");
}

const CAEDescReader& CBrowserValueItem::GetValueDesc() const
{
    return IsScriptValue() ? ScriptValueDesc() : mValue;
}

CAEDescReader& CBrowserValueItem::GetValueDesc()
{
    // A script row's descriptor is just a converted copy, so writing to it would not change the
    // script. Overloading picks this version for any non-const row; to read a script row's
    // descriptor, go through a const reference.
    if (IsScriptValue())
        throw long(paramErr);
    return mValue;
}

TCLString CBrowserValueItem::GetValueText(bool useCache) const
{
    // The useCache flag matters to descriptor rows alone; script text has its own cache and
    // ignores it.
    return IsScriptValue() ? ScriptValueText() : DescriptorValueText(useCache);
}

TCLString CBrowserValueItem::GetValueComment() const
{
    return IsScriptValue() ? ScriptValueComment() : DescriptorValueComment();
}

void CBrowserValueItem::UpdateSubItems(bool markChanged)
{
    if (IsScriptValue())
        ScriptUpdateSubItems(markChanged);
    else
        DescriptorUpdateSubItems(markChanged);
}

void CBrowserValueItem::SetEditedValue(CAEDescReader& value)
{
    if (IsScriptValue())
        ScriptSetEditedValue(value);
    else
        DescriptorSetEditedValue(value);
}

void CBrowserValueItem::PutValueInParent()
{
    // Where the value goes depends on the parent and on the label. Under a script value, a named
    // or property row sets a property in the component. Otherwise the value is written into the
    // parent's descriptor: by position, as a user field, or as a record property.
    ItemLock lock(GetMutex());
    CBrowserAbstractItem* parent = GetParent();
    if (!parent)
        return;
    CBrowserValueItem* parentValue = parent->AsValueRow();
    if (GetLabelKind() != LabelKind::Index && parentValue && parentValue->IsScriptValue()) {
        const COSAIDReader& target = parentValue->GetModifiableValueID();
        // Both rows hold values in a component, so the ID can be passed directly, with no trip
        // through a descriptor.
        if (IsScriptValue()) {
            SetScriptProperty(target, mValueID.GetOSAID());
            return;
        }
        // "" becomes "" of the script; only a row without a value leaves the property empty.
        COSAID value(target.GetComponent());
        // The descriptor is first made into a value of the parent's component, because a property
        // is set by ID.
        value.Set(&mValue);
        SetScriptProperty(target, value.GetOSAID());
        return;
    }
    // The value as a descriptor: the row's own, or made from the script value.
    std::optional<CAEDesc> made;
    // Made on request, so the branches that return without writing do not pay for converting a
    // script value. The result lives in the optional above, which keeps the reference valid until
    // the method ends.
    auto value = [&]() -> const AEDesc& {
        if (!IsScriptValue())
            return mValue;
        made.emplace(mValueID);
        return *made;
    };
    // mIndex counts from 1, as AEPutDesc does, so a row with index 3 replaces the third element.
    if (GetLabelKind() == LabelKind::Index) {
        ::FailOSErr(AEPutDesc(&parent->GetValueDesc(), mIndex, &value()));
        return;
    }
    if (!parentValue)
        return;
    if (GetLabelKind() == LabelKind::Name) {
        PutUserField(parentValue->GetValueDesc(), GetLabelName(), value());
        return;
    }
    // Under a record a script value writes back only a user field.
    if (IsScriptValue())
        return;
    PutPropertyInRecord(*parentValue, lock);
}

UInt32 CBrowserValueItem::CalculateChecksum() const
{
    return IsScriptValue() ? ScriptChecksum() : DescriptorChecksum();
}

void CBrowserValueItem::RememberChecksum()
{
    ItemLock lock(GetMutex());
    // Takes the value as it stands for the new baseline, so that a change made through the browser
    // is not reported as a new one at the next comparison.
    mChecksum = CalculateChecksum();
}

void CBrowserValueItem::EstablishViewerValue(ValueViewer& viewer) const
{
    if (IsScriptValue())
        viewer.establishViewForOSAID(mValueID, true);
    else
        viewer.establishViewForAEDesc(mValue, GetOSAComponent(), true);
}

bool CBrowserValueItem::GetName(TCLString& out) const
{
    if (mLabelKind != LabelKind::Name)
        return false;
    out = mName;
    return true;
}

CBrowserAbstractItem::ItemGroup CBrowserValueItem::GetSortGroup() const
{
    return mLabelKind == LabelKind::Property ? kPropertyGroup : kOtherGroup;
}

TCLString CBrowserValueItem::GetTitle() const
{
    switch (mLabelKind) {
    case LabelKind::Index: {
        const long index = GetIndex();
        // An index of 3 gives "item 3" if the position is part of the row's reference. A child
        // with an index that is not part of it is titled "contents", and what is left is plain
        // "item".
        if (index > 0 && IncludeInContainerDesc())
            return ReplaceParams(u"item ^0", ToTCLString(index));
        if (index > 0 && GetParent())
            return u"contents";
        return u"item";
    }
    case LabelKind::Name: {
        ItemLock lock(GetMutex());
        // The title is built on first use and cached under the lock, since this const method
        // writes to it. An empty result is not final: the next call tries again, except while the
        // row is being disposed of.
        if (mTitle.empty() && !mName.empty() && !IsDisposing())
            mTitle = BrowserPropertyTitle(*this, &mName, 0);
        return mTitle;
    }
    case LabelKind::Property: {
        ItemLock lock(GetMutex());
        if (mTitle.empty() && !IsDisposing())
            mTitle = BrowserPropertyTitle(*this, nullptr, mPropertyID);
        // If the component has no word for the property, its four-character code is shown in
        // guillemets, so 'pnam' would read «pnam».
        return mTitle.empty() ? u"\u00AB" + OSTypeToTCLString(mPropertyID) + u"\u00BB" : mTitle;
    }
    }
    return {};
}

QColor CBrowserValueItem::GetRowColor(long row) const
{
    // Named rows can carry the gray flag as well, but the tint is applied to property rows alone.
    if (mLabelKind == LabelKind::Property && mGrayBackground)
        return BrowserPropertyTint(row);
    return CBrowserAbstractItem::GetRowColor(row);
}

bool CBrowserValueItem::IsLessThan(const CBrowserAbstractItem* other) const
{
    switch (mLabelKind) {
    case LabelKind::Index:
        // Rows that are not value rows have no index to compare with, so this row is not placed
        // before them.
        if (const CBrowserValueItem* value = other ? other->AsValueRow() : nullptr)
            return GetIndex() < value->GetIndex();
        return false;
    case LabelKind::Name: {
        TCLString otherName;
        // A row without a name gives nothing to compare with, and the answer is false.
        if (!other || !other->GetName(otherName))
            return false;
        return BrowserNameLess(mName, otherName);
    }
    case LabelKind::Property: return BrowserPropertyLess(mPropertyID, other);
    }
    return false;
}

void CBrowserValueItem::GetContainerDesc(CAEDesc& out) const
{
    if (mLabelKind == LabelKind::Index) {
        CBrowserAbstractItem::GetContainerDesc(out);
        return;
    }
    // The reference is built outward by recursion: the parent supplies its own specifier, and this
    // row wraps its name or code around it. A property row under a variable x thus becomes that
    // property of x. At the top, a named row starts from mContainerDesc and a property row from an
    // empty container.
    CAEDesc container;
    if (CBrowserAbstractItem* parent = GetParent()) {
        parent->GetContainerDesc(container);
    } else if (mLabelKind == LabelKind::Name) {
        ItemLock lock(GetMutex());
        container.Copy(&mContainerDesc);
    }
    const bool named = mLabelKind == LabelKind::Name;
    BrowserMakePropertySpecifier(container, named ? &mName : nullptr, named ? 0 : mPropertyID, out);
}

void CBrowserValueItem::SetHasGrayBackground(bool gray)
{
    // Index rows ignore the request and keep the ordinary row colours.
    if (mLabelKind != LabelKind::Index)
        mGrayBackground = gray;
}

CAEDesc CBrowserValueItem::MakeScriptPropertyKey() const
{
    // The key has to match the form the component is asked with when properties are read: text for
    // a named variable, a 'prop' code for a property.
    if (mLabelKind == LabelKind::Name)
        return BrowserUnicodeTextDesc(mName);
    CAEDesc key;
    const DescType code = mPropertyID;
    key.Set(FOUR_CHAR_CODE("prop"), &code, sizeof code);
    return key;
}

void CBrowserValueItem::SetScriptProperty(const COSAIDReader& target, OSAID value) const
{
    CAEDesc key = MakeScriptPropertyKey();
    ::FailOSErr(OSASetProperty(target.GetComponent(), kOSAModeNull, target.GetOSAID(), &key, value));
}

void CBrowserValueItem::OpenViewer(bool, const QVariantMap* savedState)
{
    // A row has one viewer at a time. If it exists it is just brought up, and the saved state
    // passed in is not applied.
    if (std::shared_ptr<ValueViewer> viewer = GetViewerRef()) {
        viewer->showWindow(nullptr);
        return;
    }
    std::shared_ptr<ValueViewer> viewer = ValueViewer::initWithOwner(this);
    if (!viewer)
        return;
    viewer->setItemStateMap(GetView() ? GetView()->itemStateMap() : nullptr, QString::fromStdU16String(GetItemPath()));
    {
        // The lock covers just the handing over of the value; the remaining set-up and showing the
        // window happen without it.
        ItemLock lock(GetMutex());
        EstablishViewerValue(*viewer);
    }
    viewer->setEditable(IsEditable());
    // Restored after the value is in place and before the window appears, so the viewer opens in
    // its earlier state.
    if (savedState)
        viewer->restoreState(*savedState);
    viewer->showWindow(nullptr);
}

// --- Children of list and record values -------------------------------------------------------------

void CBrowserValueItem::Collapse(bool deep)
{
    CBrowserAbstractItem::Collapse(deep);
    // UpdateListItems takes this count as the number of children it may refill. Zero makes it
    // build each element's row anew after the row was closed.
    mListCount = 0;
}

void CBrowserValueItem::Expand(bool deep)
{
    // A script row without a value has nothing to list.
    if (IsScriptValue() && mValueID.GetOSAID() == kOSANullScript)
        return;
    // Expects the expansion flag to be set already; this method just fills in the children.
    if (!IsExpanded())
        return;
    UpdateSubItems(false);
    if (deep)
        ExpandSubItems();
}

void CBrowserValueItem::SetDesiredType(DescType type)
{
    if (type == GetDesiredType())
        return;
    {
        ItemLock lock(GetMutex());
        // The cached text was made for the former type. It is cleared before the base class takes
        // over the new type, so a redraw from there cannot pick up the old text.
        mValueText.clear();
        mValueTextIsError = false;
    }
    CBrowserAbstractItem::SetDesiredType(type);
}

void CBrowserValueItem::SubItemChanged(CBrowserAbstractItem* child)
{
    {
        ItemLock lock(GetMutex());
        // The child has already written itself into this row's value, so the row now passes its
        // own value up. The lock ends before the base class is told.
        PutValueInParent();
    }
    CBrowserAbstractItem::SubItemChanged(child);
    // Without a new baseline here, the next comparison would take this edit for a change that came
    // from outside.
    RememberChecksum();
    // The value was rewritten in place, without a new value reaching the row: its viewer
    // shows it again.
    ReloadViewerWithoutLocks();
}

bool CBrowserValueItem::ChildBuilderGuard()
{
    // Shared first step of the list and record builders. A value that can no longer be opened
    // loses its children; one that is merely closed keeps them, and in both cases the builder
    // stops.
    if (!IsExpandable()) {
        DisposeAllSubItems();
        mListCount = 0;
        return false;
    }
    return IsExpanded();
}

void CBrowserValueItem::UpdateListItems(const AEDesc& list, bool markChanged)
{
    if (!ChildBuilderGuard())
        return;
    ItemLock lock(GetMutex());
    long count = 0;
    ::FailOSErr(AECountItems(&list, &count));
    // Positions are looked up in this fixed copy, so replacing or disposing of a child in the
    // loops does not shift the ones still to come.
    const ItemList copy = GetSubItems();
    // Limits reuse to children that exist. With 3 old and 5 new elements, rows 1 to 3 are refilled
    // and 4 and 5 are made; with 5 old and 3 new, rows 1 to 3 are refilled and 5 and 4 are
    // disposed of.
    const long old = std::min<long>(mListCount, long(copy.size()));
    // First to last: a list remembers one read position, so reading it backwards would walk
    // it from the front again for every element.
    for (long i = 1; i <= std::min(count, old); ++i) {
        CAEDesc element;
        ::FailOSErr(AEGetNthDesc(&list, i, typeWildCard, nullptr, &element));
        FitElement(element, {KeyKind::Index, i}, copy[std::size_t(i - 1)], markChanged);
    }
    for (long i = old; i > count; --i)
        DisposeSubItem(copy[std::size_t(i - 1)]);
    for (long i = old + 1; i <= count; ++i) {
        CAEDesc element;
        ::FailOSErr(AEGetNthDesc(&list, i, typeWildCard, nullptr, &element));
        FitElement(element, {KeyKind::Index, i}, nullptr, markChanged);
    }
    mListCount = count;
}

void CBrowserValueItem::UpdateRecordItems(const AEDesc& record, bool markChanged)
{
    if (!ChildBuilderGuard())
        return;
    ItemLock lock(GetMutex());
    // Record fields are matched by label, not position, so the list builder must not count these
    // children as list elements later.
    mListCount = 0;
    ItemList remaining = GetSubItems();
    long count = 0;
    ::FailOSErr(AECountItems(&record, &count));
    for (long i = 1; i <= count; ++i) {
        AEKeyword keyword = 0;
        CAEDesc field;
        ::FailOSErr(AEGetNthDesc(&record, i, typeWildCard, &keyword, &field));
        // Fields with user-defined names are packed together under this one keyword; they are
        // unpacked separately and share the same list of unmatched rows.
        if (keyword == FOUR_CHAR_CODE("usrf")) {
            UpdateUserFieldItems(field, remaining, markChanged);
            continue;
        }
        CBrowserAbstractItem* existing = LookupSubItem(DescType(keyword));
        if (existing)
            EraseFromList(remaining, existing);
        ElementKey key{KeyKind::Property};
        key.property = keyword;
        FitElement(field, key, existing, markChanged);
    }
    // Rows still here belong to fields the record no longer has, or to names that are now hidden.
    for (CBrowserAbstractItem* gone : remaining)
        DisposeSubItem(gone);
}

void CBrowserValueItem::UpdateUserFieldItems(const AEDesc& fields, ItemList& remaining, bool markChanged)
{
    ItemLock lock(GetMutex());
    long count = 0;
    ::FailOSErr(AECountItems(&fields, &count));
    // Names and values alternate in one flat list. For "x", 1, "y", 2 the first pass reads items 1
    // and 2 and the second reads 3 and 4. A name with no value after it makes the second read
    // fail, and the error is thrown.
    for (long i = 1; i <= count; i += 2) {
        CAEDesc nameDesc;
        ::FailOSErr(AEGetNthDesc(&fields, i, typeWildCard, nullptr, &nameDesc));
        TCLString name;
        nameDesc.GetString(name);
        // The old row of a skipped name is not taken out of remaining, so UpdateRecordItems
        // disposes of it.
        if (IsHiddenName(name) || IsSkippedVariable(name))
            continue;
        CAEDesc value;
        ::FailOSErr(AEGetNthDesc(&fields, i + 1, typeWildCard, nullptr, &value));
        CBrowserAbstractItem* existing = LookupSubItem(name);
        if (existing)
            EraseFromList(remaining, existing);
        ElementKey key{KeyKind::Name};
        key.name = name;
        FitElement(value, key, existing, markChanged);
    }
}

void CBrowserValueItem::FitElement(CAEDesc& element, const ElementKey& key, CBrowserAbstractItem* existing,
                                    bool markChanged)
{
    const DescType type = element.GetType();
    // Marks a row only if this case wants it and the caller asked for marks, so a first filling
    // with markChanged false shows nothing as changed.
    auto mark = [&](CBrowserAbstractItem* row, bool wanted) {
        if (row && wanted && markChanged)
            row->SetChanged();
    };
    // Object specifiers into applications become application-object rows when the explorer
    // can make one; otherwise they are shown as plain values.
    if (type == typeObjectSpecifier) {
        // Stays false when no reference row could be made or the existing child cannot serve as
        // one; the element is then handled below like any plain value.
        bool done = false;
        if (!existing) {
            CBrowserAbstractItem* made = nullptr;
            switch (key.kind) {
            case KeyKind::Index:
            case KeyKind::Resolved: made = MakeReferenceSubItem(key.index, element); break;
            case KeyKind::Property: made = MakePropertyReferenceSubItem(key.property, element); break;
            case KeyKind::Name: made = MakeNamedReferenceSubItem(key.name, element); break;
            }
            done = made != nullptr;
            // A new reference row is marked as changed when it is a list element, but not when it
            // is a property or a named field.
            if (made)
                mark(made, key.kind == KeyKind::Index);
        } else {
            switch (key.kind) {
            case KeyKind::Index:
            case KeyKind::Resolved: done = UpdateReferenceSubItem(existing, key.index, element); break;
            case KeyKind::Property: done = UpdatePropertyReferenceSubItem(existing, key.property, element); break;
            case KeyKind::Name: done = UpdateNamedReferenceSubItem(existing, key.name, element); break;
            }
        }
        if (done)
            return;
    }
    // The new child of the key's label: over the script value `script` when there is one,
    // else over the element's descriptor (which the child adopts).
    auto makeRow = [&](COSAID* script) -> CBrowserAbstractItem* {
        switch (key.kind) {
        case KeyKind::Index:
        case KeyKind::Resolved:
            if (script)
                return MakeOSAIDSubItem(*script, key.index, true);
            return MakeAEDescSubItem(element, key.index, true);
        case KeyKind::Property:
            if (script)
                return MakePropertyOSAIDSubItem(*script, key.property, true);
            return MakePropertyAEDescSubItem(element, key.property, true);
        case KeyKind::Name:
            if (script)
                return MakeNamedOSAIDSubItem(*script, key.name);
            return MakeNamedAEDescSubItem(element, key.name);
        }
        return nullptr;
    };
    if (type == FOUR_CHAR_CODE("scpt")) {
        const COSAComponentRef component = GetOSAComponent();
        // A script object arrives as stored data and is loaded into the row's component, which
        // makes it an ID whose properties can be listed.
        COSAID value(component ? component->GetComponent() : nullptr);
        value.Load(&element, kOSAModeNull);
        auto* scriptRow = ValueRowOf(existing, BrowserValueSource::Script);
        // Index keys accept any script row, a property key needs a row of the property group, and
        // a name key needs a row labelled by name. Otherwise the row would keep a label of the
        // wrong kind.
        const bool fits = scriptRow && (key.kind != KeyKind::Property || existing->GetSortGroup() == kPropertyGroup)
                          && (key.kind != KeyKind::Name || scriptRow->GetLabelKind() == LabelKind::Name);
        if (!existing) {
            mark(makeRow(&value), key.kind == KeyKind::Index || key.kind == KeyKind::Name);
        } else if (fits) {
            // List elements ask for marking whatever the caller wanted, while fields follow the
            // caller's flag.
            const bool m = key.kind == KeyKind::Index || key.kind == KeyKind::Resolved ? true : markChanged;
            // A kept row is marked only when its value changed: marking every field of a
            // changed record would turn unchanged fields red as well.
            scriptRow->SetValueID(value, true, m);
            if (key.kind == KeyKind::Resolved)
                scriptRow->SetIndex(key.index);
        } else {
            // A replaced property row is not marked in this branch, whereas list elements and
            // named fields follow the caller's flag.
            ReplaceChildKeepingViewer(existing, [&] { return makeRow(&value); },
                                      markChanged && key.kind != KeyKind::Property);
        }
        return;
    }
    auto* descRow = ValueRowOf(existing, BrowserValueSource::Descriptor);
    // Begins with the null test, so the && in each branch stops before a missing row is followed.
    // List elements are pickier here than for scripts: the row must be in the ordinary group and
    // have no dictionary.
    bool fits = descRow != nullptr;
    if (key.kind == KeyKind::Property)
        fits = fits && existing->GetSortGroup() == kPropertyGroup;
    else if (key.kind == KeyKind::Name)
        fits = fits && descRow->GetLabelKind() == LabelKind::Name;
    else
        fits = fits && existing->GetSortGroup() == kOtherGroup && !existing->GetDictionary();
    if (!existing) {
        // New list elements and named fields are marked, new property rows are not, the same rule
        // as for script objects above.
        mark(makeRow(nullptr), key.kind == KeyKind::Index || key.kind == KeyKind::Name);
    } else if (fits) {
        // The row adopts the element's data, so the element must not be read after this call.
        descRow->SetValueDesc(static_cast<AEDesc&>(element), true, markChanged);
        // A resolved element may sit at another position than before, so a kept row is given its
        // index again.
        if (key.kind == KeyKind::Resolved)
            descRow->SetIndex(key.index);
    } else {
        ReplaceChildKeepingViewer(existing, [&] { return makeRow(nullptr); }, markChanged);
    }
}

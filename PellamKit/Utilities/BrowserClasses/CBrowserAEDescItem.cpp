// The descriptor source of the value row: a value held as an Apple-event descriptor.

#include "CBrowserValueItem.h"

#include "BrowserView.h"

#include "languages/COSAComponent.h"
#include "services/ErrorText.h"
#include "services/ObjectSpecifiers.h"
#include "services/VariableReferenceText.h"

#include "MacToolboxLib/AEDescChecksum.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "MacToolboxLib/SAliasHandle.h"
#include "MacToolboxLib/TextUtilities.h"

#include "AppleEvents/AEObjects.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/UserDefaults.h"

namespace {

// Reads the preference anew on each call, so a changed setting counts from the next description
// on. When it is on, DescriptorDescription shows lists and records by their value text instead of
// an item count.
bool ShowListsAsValues()
{
    return Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefDictShowListsInBrowser"));
}

// Fills ^0 with the count and ^1 with the noun in the right number: with "list of ^0 ^1", 1 gives
// "list of 1 item", while 0 gives "list of 0 items".
TCLString ItemsText(const char16_t* form, long count)
{
    return ReplaceParams(form, ToTCLString(count), count == 1 ? u"item" : u"items");
}

// Reads the alias record a descriptor holds into `alias`.
void ReadAlias(const CAEDescReader& desc, SAliasHandle& alias)
{
    std::string data(std::size_t(desc.GetDataSize()), '\0');
    desc.GetData(data.data(), Size(data.size()));
    alias.Make(data.data(), long(data.size()));
}

}  // namespace

// --- The value ----------------------------------------------------------------------------------------------

void CBrowserValueItem::ClearValue()
{
    // Data the row merely borrowed belongs to someone else and is forgotten, not disposed of. This
    // reads mOwnsValue as it stood for the old value, so a caller that changes ownership must do
    // so after this call.
    if (mOwnsValue && mValue.HasData() && mValue.GetType() != typeNull)
        ::FailOSErr(AEDisposeDesc(&mValue));
    AEInitializeDesc(&mValue);
    mValueText.clear();
    mValueTextIsError = false;
}

// Values without data sum to 0 whatever their type, so this sum cannot tell 'true' from 'fals'.
// TakeValue therefore compares the types as well.
UInt32 CBrowserValueItem::DescriptorChecksum() const
{
    if (!mValue.HasData() || mValue.GetType() == typeNull)
        return 0;
    return UInt32(CalculateAEDescChecksum(mValue, 0));
}

// --- Setting the value --------------------------------------------------------------------------------

void CBrowserValueItem::SetValueDesc(AEDesc& desc, bool adopt, bool markChanged)
{
    // With adopt, the row takes the data over and desc is emptied, so the caller neither disposes
    // of it nor goes on using it. Without adopt, the row keeps the same handle unowned, and the
    // caller must keep that data alive while the row holds it.
    TakeValue(desc, adopt ? &desc : nullptr, markChanged, true);
}

// Borrows the data: the handle is stored, not copied, and stays the caller's to dispose of. Unlike
// the other overload, it does not reopen a collapsed row from its saved state.
void CBrowserValueItem::SetValueDesc(const AEDesc& desc, bool markChanged)
{
    TakeValue(desc, nullptr, markChanged, false);
}

// Swaps the value under the row's mutex, then compares checksum and type with the old ones to
// decide what has to follow. Children are brought up to date inside the lock; marking the row
// changed, refreshing it and reloading its viewer wait until this lock is released.
void CBrowserValueItem::TakeValue(const AEDesc& desc, AEDesc* adopted, bool markChanged, bool reopen)
{
    bool changed = false;
    bool expandableChanged = false;
    {
        ItemLock lock(GetMutex());
        const bool wasExpandable = IsExpandable();
        const DescType type = desc.descriptorType;
        const AEDataStorage data = desc.dataHandle;
        // Must be worked out before ClearValue, which resets the held type to null. The children
        // of an expanded row were built for the old type, so a new type discards them instead of
        // updating them.
        const bool typeChanged = type != mValue.GetType();
        const bool collapseFirst = typeChanged && IsExpanded();
        if (typeChanged)
            ClearDesiredType();
        // Handles are compared by identity, not content. Clearing first when both are the same
        // would dispose of the very data being handed in, if the row owned it.
        if (data != mValue.dataHandle) {
            ClearValue();
            mValue.descriptorType = type;
            mValue.dataHandle = data;
            if (adopted)
                AEInitializeDesc(adopted);
        } else if (adopted && data) {
            // The same data handed over again: the row holds it already, and from now on owns it.
            AEInitializeDesc(adopted);
        } else if (typeChanged) {
            // Two values without data (FOUR_CHAR_CODE("true") and FOUR_CHAR_CODE("fals")) differ by their type alone.
            mValue.descriptorType = type;
        }
        // Set only now because ClearValue above needed the ownership of the previous value to know
        // whether to dispose of it.
        mOwnsValue = adopted != nullptr;
        const UInt32 sum = CalculateChecksum();
        changed = sum != mChecksum || typeChanged;
        mChecksum = sum;
        // The cached answer of IsRecordShaped belongs to the old value; without this reset, the
        // IsExpandable and description code could judge the new value by it.
        mRecordChecked = false;
        mIsRecord = false;
        if (changed)
            mValueText.clear();
        // After a type change only a list or a record is opened again, which builds fresh
        // children. A row that turned from a list into a text, for example, stays collapsed.
        if (collapseFirst) {
            SetExpanded(false, false);
            if (mValue.GetType() == typeAEList || mValue.GetType() == typeAERecord)
                SetExpanded(true, false);
        } else if (changed && IsExpanded()) {
            // Same type but other contents: the row stays open and its existing children are
            // updated.
            UpdateSubItems(markChanged);
        } else if (reopen && !IsExpanded() && IsExpandable() && SavedStateIsExpanded()) {
            // A row the user had opened reopens when a value reaches it again.
            SetExpanded(true, false);
        }
        // Compared with the state from before the swap, since a row that gains or loses children
        // needs redrawing for its disclosure triangle.
        expandableChanged = IsExpandable() != wasExpandable;
    }
    if (changed) {
        if (markChanged)
            SetChanged();
        Refresh();
    }
    if (expandableChanged)
        Refresh();
    if (changed)
        ReloadViewerWithoutLocks();
}

// --- Texts ---------------------------------------------------------------------------------------------

TCLString CBrowserValueItem::DescriptorValueText(bool useCache) const
{
    // With useCache the text is kept in mValueText until the value changes, and a failure is
    // cached as its error text with mValueTextIsError set. An empty text counts as not cached and
    // is made again each time. Without useCache neither field is touched. Only failures thrown as
    // a long become text; other exceptions pass through.
    ItemLock lock(GetMutex());
    auto make = [&]() -> TCLString {
        if (IsCoerced()) {
            // Nothing ('null') shows only as itself; a value without data bytes (an empty
            // text) is coerced like any other.
            if (mValue.GetType() == typeNull) {
                // A null value asked to show as another type fails like an impossible coercion,
                // and the handlers below turn that status into the error text.
                if (GetDesiredType() != typeNull)
                    throw long(errAECoercionFail);
                return GetDescText(CAEDesc::sEmpty, useCache);
            }
            CAEDesc coerced;
            CAEDescReader(mValue).CoerceTo(GetDesiredType(), coerced);
            return GetDescText(coerced, useCache);
        }
        return GetDescText(mValue, useCache);
    };
    if (useCache) {
        if (!mValueText.empty())
            return mValueText;
        mValueTextIsError = false;
        try {
            mValueText = make();
        } catch (long status) {
            mValueText = GetErrorText(status);
            mValueTextIsError = true;
        }
        return mValueText;
    }
    try {
        return make();
    } catch (long status) {
        return GetErrorText(status);
    }
}

// Asks the Apple Event Manager once per value and remembers the answer; TakeValue resets it.
// Callers hold the row's mutex, as the cache is written from a const method.
bool CBrowserValueItem::IsRecordShaped() const
{
    if (!mRecordChecked) {
        mRecordChecked = true;
        mIsRecord = AECheckIsRecord(&mValue);
    }
    return mIsRecord;
}

// Chooses the one-line text by type: records and record-like values first, then lists, aliases and
// null, and the plain value text for the rest. The record, list and null branches leave isError as
// it was, so the caller must pass it in as false.
void CBrowserValueItem::DescriptorDescription(TCLString& description, bool& isError) const
{
    ItemLock lock(GetMutex());
    long failure = 0;
    try {
        const DescType type = mValue.GetType();
        // Object specifiers and styled text are kept out of the record test so that they are
        // described by their value text rather than as "record of ...".
        if (type == typeAERecord || (type != typeObjectSpecifier && type != typeStyledText && IsRecordShaped())) {
            if (ShowListsAsValues()) {
                description = GetValueText(true);
                return;
            }
            long count = 0;
            OSErr status = AECountItems(&mValue, &count);
            bool counted = status == noErr;
            // The count was refused because the descriptor is not in list or record form. An empty
            // record counts as 0 items, another type without data is a coercion failure, and
            // anything else is counted through a copy coerced to a record.
            if (status == errAENotAEDesc) {
                if (!mValue.HasData() || type == typeNull) {
                    if (type != typeAERecord)
                        throw long(errAECoercionFail);
                    count = 0;
                } else {
                    CAEDesc record;
                    ::FailOSErr(AECoerceDesc(&mValue, typeAERecord, &record));
                    ::FailOSErr(AECountItems(&record, &count));
                }
            } else {
                ::FailOSErr(status);
            }
            DescType fieldsType = 0;
            Size fieldsSize = 0;
            // Fields with user-defined names sit together in one 'usrf' item, a flat list of
            // alternating names and values. That item is taken off and its pairs are added: 3
            // items, one of them a 'usrf' list of 4 entries, give 3 - 1 + 4 / 2 = 4.
            if (counted && AESizeOfParam(&mValue, FOUR_CHAR_CODE("usrf"), &fieldsType, &fieldsSize) == noErr) {
                CAEDesc fields;
                ::FailOSErr(AEGetParamDesc(&mValue, FOUR_CHAR_CODE("usrf"), typeWildCard, &fields));
                count = count - 1 + fields.CountItems() / 2;
            }
            description = ItemsText(u"record of ^0 ^1", count);
            return;
        }
        if (type == typeAEList) {
            if (ShowListsAsValues()) {
                description = GetValueText(true);
                return;
            }
            long count = 0;
            ::FailOSErr(AECountItems(&mValue, &count));
            description = ItemsText(u"list of ^0 ^1", count);
            return;
        }
        if (type == FOUR_CHAR_CODE("alis")) {
            SAliasHandle alias;
            ReadAlias(mValue, alias);
            CFileSpec target;
            if (alias.ResolveFastNoThrow(target, nullptr) != noErr) {
                description = ReplaceParams(u"cannot resolve alias to ^0", alias.GetAliasName());
                isError = true;
                return;
            }
            // The text is made from a new alias to the file just found, so it follows the target's
            // present place and not the one recorded in the old alias.
            CAEDesc fresh;
            fresh.SetAlias(&target);
            description = GetDescText(fresh, true);
            return;
        }
        if (type == typeNull) {
            description = kEmptyValueText;
            return;
        }
        description = GetValueText(true);
        // Read after the text was fetched, because DescriptorValueText sets the flag while filling
        // the cache, and it stays valid for a text served from there.
        isError = mValueTextIsError;
        return;
    } catch (long status) {
        failure = status;
    } catch (...) {
        lock.unlock();
        description = u"Unknown error";
        isError = true;
        return;
    }
    // The mutex is released before the error text is looked up; only the saved status is needed
    // from here on.
    lock.unlock();
    description = GetErrorText(failure);
    isError = true;
}

// Has the scripting component display a non-empty list or record, or the element an object
// specifier resolves to, as the comment beside the value. Other types, expanded rows and rows
// without a component get an empty comment.
TCLString CBrowserValueItem::DescriptorValueComment() const
{
    ItemLock lock(GetMutex());
    try {
        const DescType type = mValue.GetType();
        if (IsExpanded())
            return {};
        const COSAComponentRef component = GetOSAComponent();
        if (!component || !component->GetComponent())
            return {};
        auto display = [&](const AEDesc& value) {
            COSAID script(component->GetComponent());
            // A value without data leaves the script ID unset, and that is what gets displayed.
            if (value.dataHandle)
                script.Set(&value);
            CAEDesc text;
            script.Display(text, FOUR_CHAR_CODE("best"), kOSAModeNull);
            TCLString comment;
            text.GetString(comment);
            const_cast<CBrowserValueItem*>(this)->AdjustValueComment(comment, false);
            return comment;
        };
        if (type == typeAEList || type == typeAERecord) {
            long count = 0;
            if (AECountItems(&mValue, &count) != noErr || count == 0)
                return {};
            return display(mValue);
        }
        if (type == typeObjectSpecifier) {
            CAEDesc element;
            SInt32 index = 0;
            ResolveObjectSpecifierInValue(mValue, element, index);
            return display(element);
        }
    } catch (...) {
        // A value that cannot be displayed goes without a comment.
        return {};
    }
    return {};
}

// --- Children -----------------------------------------------------------------------------------------------

bool CBrowserValueItem::DescriptorIsExpandable() const
{
    ItemLock lock(GetMutex());
    const DescType type = mValue.GetType();
    // Tested before the switch, so a record-like value is expandable even when its type is among
    // the plain ones listed below. Object specifiers are left to their own case, which asks
    // whether they resolve to an element.
    if (type != typeObjectSpecifier && type != typeStyledText && AECheckIsRecord(&mValue))
        return true;
    switch (type) {
    case FOUR_CHAR_CODE("list"):
    case FOUR_CHAR_CODE("reco"):
        return true;
    case FOUR_CHAR_CODE("obj "): {
        try {
            CAEDesc element;
            SInt32 index = 0;
            return ResolveObjectSpecifierInValue(mValue, element, index);
        } catch (...) {
            return false;
        }
    }
    case FOUR_CHAR_CODE("ldt "): case FOUR_CHAR_CODE("cRGB"): case FOUR_CHAR_CODE("TEXT"): case FOUR_CHAR_CODE("STXT"): case FOUR_CHAR_CODE("alis"): case FOUR_CHAR_CODE("bool"): case FOUR_CHAR_CODE("fsrf"):
    case FOUR_CHAR_CODE("enum"): case FOUR_CHAR_CODE("fals"): case FOUR_CHAR_CODE("fss "): case FOUR_CHAR_CODE("itxt"): case FOUR_CHAR_CODE("scpt"): case FOUR_CHAR_CODE("long"): case FOUR_CHAR_CODE("type"):
    case FOUR_CHAR_CODE("shor"): case FOUR_CHAR_CODE("true"): case FOUR_CHAR_CODE("utf8"): case FOUR_CHAR_CODE("utxt"): case FOUR_CHAR_CODE("null"):
        return false;
    default:
        return IsRecordShaped();
    }
}

// Does nothing for a collapsed row; its children are built when it is expanded. A failure in the
// specifier or record-like case drops the children, while one in a list or record goes on to the
// caller. The refresh comes after the lock is released.
void CBrowserValueItem::DescriptorUpdateSubItems(bool markChanged)
{
    if (!IsExpandable() || !IsExpanded())
        return;
    {
        ItemLock lock(GetMutex());
        switch (mValue.GetType()) {
        case FOUR_CHAR_CODE("list"):
            UpdateListItems(mValue, markChanged);
            break;
        case FOUR_CHAR_CODE("reco"):
            UpdateRecordItems(mValue, markChanged);
            break;
        case FOUR_CHAR_CODE("obj "):
            try {
                UpdateSpecifierChild(markChanged);
            } catch (...) {
                DisposeAllSubItems();
            }
            break;
        default:
            if (IsRecordShaped()) {
                try {
                    UpdateRecordShaped(markChanged);
                } catch (...) {
                    DisposeAllSubItems();
                }
            }
            break;
        }
    }
    Refresh(true);
}

void CBrowserValueItem::UpdateSpecifierChild(bool markChanged)
{
    CAEDesc element;
    SInt32 index = 0;
    const bool resolved = ResolveObjectSpecifierInValue(mValue, element, index);
    // Trims from index 1 so that the first child survives and can be handed to FitElement as the
    // existing row.
    while (GetSubItems().size() > 1)
        DisposeSubItem(GetSubItems()[1]);
    CBrowserAbstractItem* existing = GetSubItems().empty() ? nullptr : GetSubItems().front();
    ElementKey key{KeyKind::Resolved, long(index)};
    FitElement(element, key, existing, markChanged);
    if (resolved && !GetSubItems().empty())
        GetSubItems().front()->SetIncludeInContainerDesc(false);
}

void CBrowserValueItem::UpdateRecordShaped(bool markChanged)
{
    if (!mValue.HasData() || mValue.GetType() == typeNull)
        throw long(errAECoercionFail);
    CAEDesc record;
    ::FailOSErr(AECoerceDesc(&mValue, typeAERecord, &record));
    DescType fieldType = 0;
    Size fieldSize = 0;
    // The coerced copy may lack a class field, so the value's own type is added as 'pcls': a value
    // of type 'abcd' then shows the class 'abcd' among its fields. A class already present is
    // kept.
    if (AESizeOfParam(&record, FOUR_CHAR_CODE("pcls"), &fieldType, &fieldSize) != noErr) {
        const DescType own = mValue.GetType();
        CAEDesc classDesc;
        classDesc.Set(FOUR_CHAR_CODE("type"), &own, sizeof own);
        ::FailOSErr(AEPutParamDesc(&record, FOUR_CHAR_CODE("pcls"), &classDesc));
    }
    UpdateRecordItems(record, markChanged);
}

// --- Editing -------------------------------------------------------------------------------------------------

void CBrowserValueItem::PutPropertyInRecord(CBrowserValueItem& record, ItemLock& lock)
{
    CAEDescReader& target = record.GetValueDesc();
    const DescType type = target.GetType();
    if (type == typeAERecord) {
        ::FailOSErr(AEPutParamDesc(&target, GetPropertyID(), &mValue));
        return;
    }
    // A record-like value of another type: change a record copy, then give the parent its
    // own type back.
    CAEDesc copy;
    ::FailOSErr(AECoerceDesc(&target, typeAERecord, &copy));
    ::FailOSErr(AEPutParamDesc(&copy, GetPropertyID(), &mValue));
    CAEDesc back;
    ::FailOSErr(AECoerceDesc(&copy, type, &back));
    copy.Free();
    // The copy now carries the value in the parent's own type. The parent adopts its data and
    // empties it, so the data is not disposed of a second time when the copy goes out of scope.
    copy.Aquire(back);
    lock.unlock();  // the parent's mutex is never taken under a child's
    record.SetValueDesc(static_cast<AEDesc&>(copy), true, true);
}

void CBrowserValueItem::DescriptorSetEditedValue(CAEDescReader& value)
{
    // The row adopts the edited value first, leaving `value` without its data, and then passes it
    // up. The order matters: writing into a parent record, as PutPropertyInRecord does, takes what
    // mValue holds by then.
    ItemLock lock(GetMutex());
    SetValueDesc(static_cast<AEDesc&>(value), true, true);
    PutValueInParent();
}

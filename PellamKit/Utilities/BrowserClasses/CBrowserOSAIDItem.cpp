// The script source of the value row (a value held inside a scripting component), and the top
// row of a paused script's variables.

#include "CBrowserOSAIDItem.h"

#include "BrowserValueText.h"
#include "BrowserView.h"

#include "languages/COSAComponent.h"
#include "services/ErrorText.h"

#include "MacToolboxLib/AEDescChecksum.h"
#include "MacToolboxLib/MessageTemplates.h"

#include "AppleEvents/AEObjects.h"
#include "CarbonCore/MacErrors.h"
#include "Foundation/UserDefaults.h"

#include <QDebug>

namespace {

// Passed with each OSAGetProperty call here, and with the Get calls that turn a freshly read
// property into a descriptor for its checksum or its new row.
constexpr SInt32 kReadPropertyMode = 0x80000;
constexpr long kBadComponentSelector = long(0x80008002);

// Empties a reader without disposing of the ID it names (the row has taken the ID over).
void Forget(COSAIDReader& reader)
{
    // Naming the base class fixes the call to COSAIDReader's own setter whatever the object's real
    // type, such as the COSAID that ScriptSetEditedValue passes, so no override can step in.
    reader.COSAIDReader::SetOSAID(nullptr, kOSANullScript);
}

// Codes that the name listing in UpdateScriptItems passes over. That method asks for pare and ascr
// separately afterwards, under conditions of their own, so taking them from the listing as well
// would ignore those conditions.
bool IsContextProperty(DescType code)
{
    return code == FOUR_CHAR_CODE("pare") || code == FOUR_CHAR_CODE("rslt") || code == FOUR_CHAR_CODE("ascr");
}

}  // namespace

// --- The value ----------------------------------------------------------------------------------------------

void CBrowserValueItem::ReleaseValue()
{
    ItemLock lock(GetMutex());
    // A borrowed ID still belongs to whoever lent it, so it is dropped without a dispose. The
    // dispose has to come before the next step, which wipes the component and ID it needs.
    if (mOwnsValue && mValueID.GetOSAID() != kOSANullScript)
        OSADispose(mValueID.GetComponent(), mValueID.GetOSAID());
    mValueID.SetOSAID(nullptr, kOSANullScript);
    mValueText.clear();
    mValueTextIsError = false;
    // typeWildCard stands for "type not asked yet" and makes GetValueIDType ask the component
    // again for the next value.
    mValueType = typeWildCard;
    mValueDesc.Free();
    AEInitializeDesc(&mValueDesc);
}

// Asks the component for the type on first use and keeps the answer in mValueType until
// ReleaseValue resets it. A row without a value answers typeWildCard, not typeNull, which
// IsExpandable reads as not expandable.
DescType CBrowserValueItem::GetValueIDType() const
{
    ItemLock lock(GetMutex());
    if (mValueType == typeWildCard && mValueID.GetOSAID() != kOSANullScript) {
        try {
            mValueType = mValueID.GetType();
        } catch (long) {
            // The failure is not remembered: mValueType stays typeWildCard, so the next call asks
            // the component again.
            return typeWildCard;
        }
    }
    return mValueType;
}

// --- Taking values over -------------------------------------------------------------------------------------

void CBrowserValueItem::TakeScriptValue(const COSAIDReader& value, bool adopt, COSAIDReader* emptied,
                                        bool markChanged, bool reopen)
{
    // Carries the outcome out of the locked block, because the viewer may be reloaded only after
    // this method has let go of the row's mutex.
    bool changed = false;
    {
        ItemLock lock(GetMutex());
        // Read before the value is swapped, since the answer depends on the type of the value held
        // now; the last test in this block compares it with the new one.
        const bool wasExpandable = IsExpandable();
        // Checksums alone cannot tell a row that gained or lost its value: an empty row sums to 0,
        // and so does a script object while PrefDontDetectChangedOSAIDs is on. Comparing emptiness
        // catches that case.
        const bool emptinessChanged = (mValueID.GetOSAID() == kOSANullScript) != (value.GetOSAID() == kOSANullScript);
        DescType newType = typeNull;
        if (value.GetOSAID() != kOSANullScript) {
            try {
                newType = value.GetType();
            } catch (long) {
                newType = typeWildCard;
            }
        }
        // A display type chosen for the old kind of value does not carry over to another kind. The
        // test has to precede ReleaseValue, which resets the cached type it compares with.
        if (GetValueIDType() != newType)
            ClearDesiredType();
        // When the row already holds this very ID, releasing it would dispose of the value about
        // to be kept, so only the caller's reader is emptied. Otherwise the old value goes first,
        // then the new ID is stored, and the caller's reader lets go last.
        if (value.GetOSAID() != mValueID.GetOSAID() || value.GetComponent() != mValueID.GetComponent()) {
            ReleaseValue();
            mValueID.SetOSAID(value.GetComponent(), value.GetOSAID());
            if (emptied)
                Forget(*emptied);
        } else if (emptied) {
            Forget(*emptied);
        }
        // Set after ReleaseValue, which still needs the old flag to decide whether the old ID is
        // the row's to dispose of.
        mOwnsValue = adopt;
        // Runs even when the ID is the same as before, because the properties of a script object
        // can change while its ID stays put.
        UpdateSubItems(markChanged);
        const UInt32 sum = CalculateChecksum();
        if (emptinessChanged || sum != mChecksum) {
            // ReleaseValue has cleared these already if the ID changed. Here they matter for the
            // same ID with new contents, whose cached text and descriptor would otherwise go on
            // showing the old ones.
            mValueText.clear();
            mValueDesc.Free();
            if (markChanged)
                SetChanged();
            Refresh();
            changed = true;
        }
        // Asks the base class for the expansion flag, since an override such as the root row's
        // answers true regardless. A row whose saved state was open is opened again once its new
        // value can have children.
        if (reopen && !CBrowserAbstractItem::IsExpanded() && IsExpandable() && SavedStateIsExpanded())
            SetExpanded(true, false);
        mChecksum = sum;
        // The row is redrawn when it gains or loses the ability to open, even if the checksum
        // found no difference.
        if (IsExpandable() != wasExpandable)
            Refresh();
    }
    if (changed)
        ReloadViewerWithoutLocks();
}

void CBrowserValueItem::SetValueID(COSAIDReader& value, bool adopt, bool markChanged)
{
    // TakeScriptValue may empty the caller's reader while it holds its source by reference, so the
    // source handed in is a separate copy. Without adopt the caller's reader is left as it is and
    // the row just borrows the ID.
    const COSAIDReader copy = value;
    TakeScriptValue(copy, adopt, adopt ? &value : nullptr, markChanged, false);
}

void CBrowserValueItem::SetValueID(const COSAIDReader& value, bool markChanged)
{
    // This overload borrows: the row will not dispose of the ID, so the lender must keep it alive
    // for as long as the row shows it. It is also the one that may reopen the row from its saved
    // state.
    TakeScriptValue(value, false, nullptr, markChanged, true);
}

void CBrowserValueItem::ClearValueID(bool markChanged)
{
    // A temporary cannot bind to the non-const overload, so this takes the borrowing path, and the
    // children, checksum and viewer follow as for any other change of value.
    SetValueID(COSAIDReader(), markChanged);
}

UInt32 CBrowserValueItem::ScriptChecksum() const
{
    // Gives one number that changes with the value, so that TakeScriptValue can notice new
    // contents behind an unchanged ID. A plain value is summed as one descriptor; a script object
    // is summed property by property.
    ItemLock lock(GetMutex());
    if (mValueID.GetOSAID() == kOSANullScript)
        return 0;
    UInt32 result = 0;
    try {
        if (mValueID.GetType() != FOUR_CHAR_CODE("scpt")) {
            CAEDesc value;
            mValueID.Get(value, typeWildCard, kOSAModeNull);
            return UInt32(CalculateAEDescChecksum(value, 0));
        }
        // With the preference on, the properties are not read at all. Each script object then sums
        // to 0, and a change shows up only when the row turns empty or stops being so.
        if (Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefDontDetectChangedOSAIDs")))
            return 0;
        CAEDesc names;
        ::FailOSErr(OSAGetPropertyNames(mValueID.GetComponent(), kOSAModeNull, mValueID.GetOSAID(), &names));
        const long count = names.CountItems();
        for (long i = 1; i <= count; ++i) {
            CAEDesc name;
            names.GetItem(i, name);
            if (name.GetType() == FOUR_CHAR_CODE("type")) {
                const DescType code = name.GetTypeType();
                // These properties stay out of the sum, so a difference in one of them alone does
                // not mark the row as changed.
                if (code == FOUR_CHAR_CODE("pare") || code == FOUR_CHAR_CODE("it  ") || code == FOUR_CHAR_CODE("me  ") || code == FOUR_CHAR_CODE("ascr") || code == FOUR_CHAR_CODE("prln")
                    || code == FOUR_CHAR_CODE("rslt") || code == FOUR_CHAR_CODE("prdp"))
                    continue;
                // The listing gives the code with type 'type', while the property call below is
                // given it as 'prop'. Names that arrive as text are passed on unchanged.
                name.Set(FOUR_CHAR_CODE("prop"), &code, sizeof code);
            }
            OSAID property = kOSANullScript;
            ::FailOSErr(OSAGetProperty(mValueID.GetComponent(), kReadPropertyMode, mValueID.GetOSAID(), &name, &property));
            COSAID propertyValue(mValueID.GetComponent());
            propertyValue.Aquire(property);
            CAEDesc desc;
            propertyValue.Get(desc, typeWildCard, kReadPropertyMode);
            // The sum so far goes in with each further property, so a single number covers all
            // that were read.
            result = UInt32(CalculateAEDescChecksum(desc, result));
        }
    } catch (...) {
        // A property that cannot be read ends the sum: the value compares by what was read.
        return result;
    }
    return result;
}

// --- Texts ---------------------------------------------------------------------------------------------------

TCLString CBrowserValueItem::ScriptValueText() const
{
    ItemLock lock(GetMutex());
    if (!mValueText.empty())
        return mValueText;
    std::atomic<bool>& mark = BrowserTextMark(GetView());
    // The dots are not stored in mValueText, so a later call, once the mark is clear, still builds
    // the real text. A row whose text is already cached has returned above and does not show them.
    if (mark)
        return u"...";
    if (mValueID.GetOSAID() == kOSANullScript)
        return {};
    BrowserMarkScope scope(mark);
    mValueTextIsError = false;
    try {
        // Two nested blocks, because the Display calls in the inner handler can fail as well.
        // Their error, like one rethrown from there, lands in the outer handler and becomes the
        // row's text.
        try {
            if (mValueID.GetType() == FOUR_CHAR_CODE("scpt"))
                mValueID.Display(mValueText, kOSAModeNull);
            else
                mValueID.GetSource(mValueText);
        } catch (long error) {
            if (error == errOSASourceNotAvailable)
                mValueID.Display(mValueText, kOSAModeDisplayForHumans);
            else if (error == errOSAInvalidID)
                mValueID.Display(mValueText, kOSAModeNull);
            else
                throw;
        }
    } catch (long error) {
        // The error message is cached like any other text, so the component is not asked again
        // until the value is released, its contents change or another display type is chosen. The
        // flag lets ScriptDescription report it as an error.
        mValueText = GetErrorText(error);
        mValueTextIsError = true;
    }
    return mValueText;
}

void CBrowserValueItem::ScriptDescription(TCLString& description, bool& isError) const
{
    ItemLock lock(GetMutex());
    if (mValueID.GetOSAID() == kOSANullScript) {
        description = kEmptyValueText;
        isError = false;
        return;
    }
    // The text has to be fetched first: building it is what sets mValueTextIsError, which is read
    // next.
    description = GetValueText(true);
    isError = mValueTextIsError;
}

TCLString CBrowserValueItem::ScriptValueComment() const
{
    ItemLock lock(GetMutex());
    const DescType type = GetValueIDType();
    // Just a closed list or record gets a comment; an open one shows its elements as child rows.
    // The base class's flag is asked, not an override.
    if ((type != typeAEList && type != typeAERecord) || CBrowserAbstractItem::IsExpanded())
        return {};
    try {
        CAEDesc text;
        mValueID.Display(text, typeChar, kOSAModeNull);
        TCLString comment;
        text.GetString(comment);
        if (comment == u"{}")
            return {};
        // AdjustValueComment is not a const method, though this one is; the cast gives it the row
        // it needs.
        const_cast<CBrowserValueItem*>(this)->AdjustValueComment(comment, false);
        return comment;
    } catch (...) {
        return {};
    }
}

// --- Descriptor form and reference ---------------------------------------------------------------------------

const CAEDescReader& CBrowserValueItem::ScriptValueDesc() const
{
    // Converts the value on first demand and keeps the result, so the returned reference points
    // into the row's own cache. ReleaseValue and TakeScriptValue free that cache, so callers must
    // not hold the reference across a change of value. Component errors are passed on to the
    // caller.
    ItemLock lock(GetMutex());
    if ((!mValueDesc.HasData() || mValueDesc.GetType() == typeNull) && mValueID.GetOSAID() != kOSANullScript) {
        // A script object is stored whole as a descriptor, while any other value is asked for its
        // source in the 'best' form.
        if (mValueID.GetType() == FOUR_CHAR_CODE("scpt"))
            mValueID.Store(mValueDesc, true);
        else
            mValueID.GetSource(mValueDesc, FOUR_CHAR_CODE("best"));
    }
    return mValueDesc;
}

// --- Expansion -----------------------------------------------------------------------------------------------------

void CBrowserValueItem::SetShowProperties(bool show)
{
    ItemLock lock(GetMutex());
    if (mShowProperties == show)
        return;
    mShowProperties = show;
    // A closed row needs no work now, as its children are built with the new setting when it
    // opens.
    if (IsExpanded())
        UpdateSubItems(false);
}

// --- Children ---------------------------------------------------------------------------------------------------------

void CBrowserValueItem::ScriptUpdateSubItems(bool markChanged)
{
    if (!CBrowserAbstractItem::IsExpanded() || !IsExpandable())
        return;
    {
        ItemLock lock(GetMutex());
        if (mValueID.GetOSAID() != kOSANullScript) {
            switch (GetValueIDType()) {
            case FOUR_CHAR_CODE("list"): {
                CAEDesc list(mValueID);
                UpdateListItems(list, markChanged);
                break;
            }
            case FOUR_CHAR_CODE("reco"): {
                CAEDesc record(mValueID);
                UpdateRecordItems(record, markChanged);
                break;
            }
            case FOUR_CHAR_CODE("scpt"):
                UpdateScriptItems(markChanged);
                break;
            // The root row calls itself expandable whatever it holds, so a value that is no list,
            // record or script can get this far. A row with a parent is closed; the top row stays
            // open.
            default:
                if (GetParent())
                    SetExpanded(false, false);
                UpdateScriptItems(markChanged);
                break;
            }
        }
    }
    Refresh(true);
}

void CBrowserValueItem::UpdateScriptItems(bool markChanged)
{
    if (!IsExpanded() || !IsExpandable())
        return;
    ItemLock lock(GetMutex());
    // Starts as a copy of the present children. Each one matched to a property is taken out, and
    // what is left at the end has no property any more and is disposed of.
    ItemList remaining = GetSubItems();
    const ComponentInstance instance = mValueID.GetComponent();
    const OSAID script = mValueID.GetOSAID();
    const bool appleScript = GetView() && GetView()->isAppleScript();
    try {
        // With properties switched off nothing is matched here, so the existing property and
        // variable rows stay in the list and go at the end.
        if (script != kOSANullScript && mShowProperties) {
            CAEDesc names;
            long count = 0;
            OSErr status = OSAGetPropertyNames(instance, kOSAModeNull, script, &names);
            if (status == noErr)
                status = AECountItems(&names, &count);
            // An invalid ID counts as a script without properties, so its old rows are cleared
            // away; other errors are thrown.
            if (status != errOSAInvalidID) {
                ::FailOSErr(status);
                for (long i = 1; i <= count; ++i) {
                    CAEDesc name;
                    ::FailOSErr(AEGetNthDesc(&names, i, typeWildCard, nullptr, &name));
                    if (name.GetType() == FOUR_CHAR_CODE("type")) {
                        const DescType code = name.GetTypeType();
                        if (!IsContextProperty(code))
                            UpdatePropertyItem(code, &remaining, markChanged, false);
                        continue;
                    }
                    if (!name.IsText()) {
                        qInfo("Skipping name because it is not typeChar");
                        continue;
                    }
                    TCLString text;
                    name.GetString(text);
                    // Skipping happens before the row is looked up, so a row made while the name
                    // was still shown stays among the remaining ones and disappears.
                    if (IsHiddenName(text) || IsSkippedVariable(text))
                        continue;
                    OSAID valueID = kOSANullScript;
                    OSErr read = OSAGetProperty(instance, kReadPropertyMode, script, &name, &valueID);
                    // The component may refuse a name that has to be written in bars. The second
                    // try adds them, so my value is asked for as |my value|, while the row keeps
                    // the plain name.
                    if (read == paramErr) {
                        CAEDesc barred = BrowserUnicodeTextDesc(u"|" + text + u"|");
                        read = OSAGetProperty(instance, kReadPropertyMode, script, &barred, &valueID);
                        ::FailOSErr(read);
                    }
                    // A property whose reading raises a script error is left out, and its earlier
                    // row, not yet matched, is removed with the rest.
                    if (read == errOSAScriptError)
                        continue;
                    ::FailOSErr(read);
                    COSAID value(instance);
                    value.Aquire(valueID);
                    const DescType type = value.GetType();
                    CAEDesc descriptor;
                    // Script objects stay inside the component as IDs so that their own properties
                    // can be listed. Everything else is turned into a descriptor here, and its row
                    // no longer depends on the ID.
                    if (type != FOUR_CHAR_CODE("scpt"))
                        value.Get(descriptor, typeWildCard, kReadPropertyMode);
                    CBrowserAbstractItem* child = FindSubItem(remaining, text);
                    CBrowserAbstractItem* made = nullptr;
                    // A new object specifier is first offered as a reference row. If none can be
                    // made, it falls through to a plain descriptor row.
                    if (!child) {
                        if (type == typeObjectSpecifier)
                            made = MakeNamedReferenceSubItem(text, descriptor);
                        if (!made)
                            made = type == FOUR_CHAR_CODE("scpt") ? static_cast<CBrowserAbstractItem*>(MakeNamedOSAIDSubItem(value, text))
                                                  : MakeNamedAEDescSubItem(descriptor, text);
                        if (made && markChanged)
                            made->SetChanged();
                        continue;
                    }
                    EraseFromList(remaining, child);
                    if (type == typeObjectSpecifier) {
                        if (!UpdateNamedReferenceSubItem(child, text, descriptor))
                            ReplaceChildKeepingViewer(child, [&] { return MakeNamedAEDescSubItem(descriptor, text); }, markChanged);
                    } else if (type == FOUR_CHAR_CODE("scpt")) {
                        // An existing row can take the ID only if it already holds a script value
                        // under a name. Any other kind is replaced by a new row, because a row's
                        // source and label kind do not change with its value.
                        if (auto* row = ValueRowOf(child, BrowserValueSource::Script, LabelKind::Name))
                            row->SetValueID(value, true, markChanged);
                        else
                            ReplaceChildKeepingViewer(child, [&] { return MakeNamedOSAIDSubItem(value, text); }, markChanged);
                    } else if (auto* row = ValueRowOf(child, BrowserValueSource::Descriptor)) {
                        row->SetValueDesc(static_cast<AEDesc&>(descriptor), true, markChanged);
                    } else {
                        ReplaceChildKeepingViewer(child, [&] { return MakeNamedAEDescSubItem(descriptor, text); }, markChanged);
                    }
                }
            }
        }
        // These stand outside the mShowProperties test, so the parent and AppleScript rows can
        // appear while the other properties are hidden.
        if (ShowASParent() && appleScript)
            UpdatePropertyItem(FOUR_CHAR_CODE("pare"), &remaining, markChanged, false);
        if (ShowASTopLevelScript() && appleScript)
            UpdatePropertyItem(FOUR_CHAR_CODE("ascr"), &remaining, markChanged, false);
    } catch (long error) {
        if (error != kBadComponentSelector)
            throw;
    }
    // Gives a subclass the chance to rescue rows that did not come from the property listing; the
    // root row keeps its context rows and stack locals this way.
    ThinShadowList(remaining);
    for (CBrowserAbstractItem* gone : remaining)
        DisposeSubItem(gone);
}

void CBrowserValueItem::UpdatePropertyItem(DescType propertyID, ItemList* remaining, bool markChanged, bool)
{
    ItemLock lock(GetMutex());
    CAEDesc property;
    property.Set(FOUR_CHAR_CODE("prop"), &propertyID, sizeof propertyID);
    const ComponentInstance instance = mValueID.GetComponent();
    OSAID valueID = kOSANullScript;
    OSErr status = OSAGetProperty(instance, kReadPropertyMode, mValueID.GetOSAID(), &property, &valueID);
    // These errors mean there is nothing to show for this code. An existing row is left unmatched:
    // UpdateScriptItems then disposes of it, whereas a caller that passed no list keeps it.
    if (status == errOSAInvalidID || status == paramErr || status == errOSAScriptError)
        return;
    ::FailOSErr(status);
    COSAID value(instance);
    value.Aquire(valueID);
    try {
        SetPropertyItem(propertyID, value, remaining, true, markChanged);
    } catch (long error) {
        if (error != errOSAInvalidID && error != paramErr && error != errOSAScriptError)
            throw;
    }
}

CBrowserAbstractItem* CBrowserValueItem::SetPropertyItem(DescType propertyID, COSAIDReader& value, ItemList* remaining,
                                                         bool adopt, bool markChanged)
{
    ItemLock lock(GetMutex());
    // An empty reader has no component to ask, so its type is settled here as typeNull.
    const bool empty = value.GetOSAID() == kOSANullScript;
    const DescType type = empty ? typeNull : value.GetType();
    // During an update only rows not yet matched are candidates; without a list all the children
    // are searched.
    CBrowserAbstractItem* child = remaining ? FindSubItem(*remaining, propertyID) : FindProperty(propertyID);
    const bool topLevel = GetParent() == nullptr;
    auto finish = [&](CBrowserAbstractItem* made) {
        if (made && topLevel)
            made->SetHasGrayBackground(true);
        if (made && markChanged)
            made->SetChanged();
        return made;
    };
    // Stands in for a rslt property whose value the component fails to deliver with
    // errOSASystemError: the row appears without a value and the update goes on.
    auto emptyScriptRow = [&] {
        COSAIDReader none;
        return finish(MakePropertyOSAIDSubItem(none, propertyID, false));
    };
    if (!child) {
        if (empty)
            return nullptr;
        if (type != typeNull && type != FOUR_CHAR_CODE("scpt")) {
            CAEDesc descriptor;
            try {
                value.Get(descriptor, typeWildCard, kReadPropertyMode);
            } catch (long error) {
                if (error == errOSASystemError && propertyID == FOUR_CHAR_CODE("rslt"))
                    return emptyScriptRow();
                throw;
            }
            return finish(MakePropertyAEDescSubItem(descriptor, propertyID, true));
        }
        return finish(MakePropertyOSAIDSubItem(value, propertyID, adopt));
    }
    // Done before the row is refilled, replaced or disposed of, so that the caller's final
    // clean-up does not dispose of it as well.
    if (remaining)
        EraseFromList(*remaining, child);
    if (empty) {
        // The pointer returned next merely says that a row was there. RemovePropertyItem tests it
        // for null and must not follow it.
        DisposeSubItem(child);
        return child;
    }
    if (type != typeNull && type != FOUR_CHAR_CODE("scpt")) {
        CAEDesc descriptor;
        try {
            value.Get(descriptor, typeWildCard, kOSAModeNull);
        } catch (long error) {
            if (error == errOSASystemError && propertyID == FOUR_CHAR_CODE("rslt")) {
                if (auto* row = ValueRowOf(child, BrowserValueSource::Script, LabelKind::Property)) {
                    row->ClearValueID(markChanged);
                    return row;
                }
                return ReplaceChildKeepingViewer(child, emptyScriptRow);
            }
            throw;
        }
        if (auto* row = ValueRowOf(child, BrowserValueSource::Descriptor)) {
            row->SetValueDesc(static_cast<AEDesc&>(descriptor), true, markChanged);
            return row;
        }
        return ReplaceChildKeepingViewer(child, [&] { return finish(MakePropertyAEDescSubItem(descriptor, propertyID, true)); });
    }
    if (auto* row = ValueRowOf(child, BrowserValueSource::Script, LabelKind::Property)) {
        row->SetValueID(value, adopt, markChanged);
        return row;
    }
    return ReplaceChildKeepingViewer(child, [&] { return finish(MakePropertyOSAIDSubItem(value, propertyID, adopt)); });
}

void CBrowserValueItem::RemovePropertyItem(DescType propertyID, bool markChanged)
{
    // An empty value makes SetPropertyItem dispose of the row, or return null if there was none,
    // in which case no redraw is needed.
    COSAIDReader none;
    if (SetPropertyItem(propertyID, none, nullptr, false, markChanged))
        Refresh(true);
}

// --- Editing ------------------------------------------------------------------------------------------------------------

void CBrowserValueItem::ScriptSetEditedValue(CAEDescReader& desc)
{
    ItemLock lock(GetMutex());
    const COSAComponentRef component = GetOSAComponent();
    if (!component || !component->GetComponent())
        throw long(errOSACantOpenComponent);
    // An edit to "" gives the script "", not a variable without a value.
    COSAID value(component->GetComponent());
    value.Set(&desc);
    // The cast selects the borrowing overload, which leaves mOwnsValue false. Ownership is
    // therefore claimed afterwards, and the local reader is emptied so that the new ID has a
    // single owner.
    SetValueID(static_cast<const COSAIDReader&>(value), true);
    mOwnsValue = true;
    Forget(value);
    // Comes last because it sends the row's own ID or descriptor to the parent, which by now has
    // to be the edited value.
    PutValueInParent();
}

// --- The top-level script row ------------------------------------------------------------------------------------------------------

CBrowserOSAIDRootItem::CBrowserOSAIDRootItem(BrowserView* view, const COSAIDReader& script)
    : CBrowserValueItem(view, script, 0)
{
}

CBrowserOSAIDRootItem::~CBrowserOSAIDRootItem()
{
    BeginDisposing();
    ItemLock lock(GetMutex());
    for (CBrowserAbstractItem** row : {&mTopLevelScriptItem, &mMeItem, &mParentItem}) {
        // RemoveSubItem clears the slot through ForgetContextRow, so the pointer is held in a
        // local for the delete. This has to happen here: once the base destructor disposes of the
        // other children, this class's slots and overrides are gone.
        if (CBrowserAbstractItem* child = *row) {
            RemoveSubItem(child);
            delete child;
            *row = nullptr;
        }
    }
}

void CBrowserOSAIDRootItem::ShowScriptContextItems()
{
    ItemLock lock(GetMutex());
    // The AppleScript row is fetched once and then left to RefreshScriptContextItems, whereas the
    // parent row is read anew on each call.
    if (!mTopLevelScriptItem)
        UpdatePropertyItem(FOUR_CHAR_CODE("ascr"), nullptr, true, false);
    if (mShowParent)
        UpdatePropertyItem(FOUR_CHAR_CODE("pare"), nullptr, true, false);
}

void CBrowserOSAIDRootItem::RefreshScriptContextItems()
{
    ItemLock lock(GetMutex());
    if (mTopLevelScriptItem)
        UpdatePropertyItem(FOUR_CHAR_CODE("ascr"), nullptr, true, false);
    if (mParentItem || mShowParent)
        UpdatePropertyItem(FOUR_CHAR_CODE("pare"), nullptr, true, false);
    // The me row is not read again here but removed, unlike the other two.
    if (CBrowserAbstractItem* me = mMeItem)
        DisposeSubItem(me);
}

bool CBrowserOSAIDRootItem::ClearChanged()
{
    ItemLock lock(GetMutex());
    const bool wasChanged = IsChanged();
    if (wasChanged) {
        Refresh();
        mChanged = false;
    }
    const ItemList children = GetSubItems();
    // Stack locals keep their change marks here; their group is left out of the sweep.
    for (CBrowserAbstractItem* child : children)
        if (child->GetSortGroup() != kStackLocalGroup)
            child->ClearChanged();
    return wasChanged;
}

void CBrowserOSAIDRootItem::UpdateSubItems(bool markChanged)
{
    {
        ItemLock lock(GetMutex());
        if (GetView() && GetView()->isAppleScript() && GetValueID().GetOSAID() != kOSANullScript) {
            ShowScriptContextItems();
        } else {
            // The braces copy the three pointers before the loop starts, so it does not matter if
            // disposing of a row clears its slot.
            for (CBrowserAbstractItem* row : {mTopLevelScriptItem, mMeItem, mParentItem})
                if (row)
                    DisposeSubItem(row);
        }
    }
    CBrowserValueItem::UpdateSubItems(markChanged);
}

void CBrowserOSAIDRootItem::ForgetContextRow(CBrowserAbstractItem* row)
{
    // Compares addresses without looking inside the row, which may already be detached when this
    // is called.
    for (CBrowserAbstractItem** slot : {&mTopLevelScriptItem, &mMeItem, &mParentItem})
        if (*slot == row)
            *slot = nullptr;
}

void CBrowserOSAIDRootItem::RemoveSubItem(CBrowserAbstractItem* child)
{
    ItemLock lock(GetMutex());
    CBrowserAbstractItem::RemoveSubItem(child);
    ForgetContextRow(child);
}

void CBrowserOSAIDRootItem::RemoveSubItem(ItemList::iterator position)
{
    ItemLock lock(GetMutex());
    // Fetched before the removal, after which the iterator can no longer be used to reach the row.
    CBrowserAbstractItem* child = *position;
    CBrowserAbstractItem::RemoveSubItem(position);
    ForgetContextRow(child);
}

CBrowserAbstractItem* CBrowserOSAIDRootItem::RecordContextRow(CBrowserAbstractItem* row, DescType propertyID)
{
    ItemLock lock(GetMutex());
    // Other property codes have no slot, and their rows pass through untouched.
    CBrowserAbstractItem** slot = propertyID == FOUR_CHAR_CODE("me  ") ? &mMeItem
                                  : propertyID == FOUR_CHAR_CODE("pare") ? &mParentItem
                                  : propertyID == FOUR_CHAR_CODE("ascr") ? &mTopLevelScriptItem
                                                         : nullptr;
    if (slot && row) {
        *slot = row;
        row->SetHasGrayBackground(true);
    }
    return row;
}

CBrowserAbstractItem* CBrowserOSAIDRootItem::MakePropertyAEDescSubItem(CAEDesc& desc, DescType propertyID, bool adopt)
{
    // Hooking into the creation of rows keeps the slots right whichever path made the row,
    // including a replacement by SetPropertyItem.
    return RecordContextRow(CBrowserValueItem::MakePropertyAEDescSubItem(desc, propertyID, adopt), propertyID);
}

CBrowserAbstractItem* CBrowserOSAIDRootItem::MakePropertyOSAIDSubItem(COSAIDReader& value, DescType propertyID, bool adopt)
{
    return RecordContextRow(CBrowserValueItem::MakePropertyOSAIDSubItem(value, propertyID, adopt), propertyID);
}

void CBrowserOSAIDRootItem::ThinShadowList(ItemList& remaining)
{
    // Context rows and stack locals are not matched by the listing in UpdateScriptItems, so
    // without this each update would dispose of them as vanished properties.
    ItemLock lock(GetMutex());
    for (CBrowserAbstractItem* row : {mTopLevelScriptItem, mMeItem, mParentItem})
        if (row)
            EraseFromList(remaining, row);
    remaining.erase(std::remove_if(remaining.begin(), remaining.end(),
                                   [](CBrowserAbstractItem* row) { return row->GetSortGroup() == kStackLocalGroup; }),
                    remaining.end());
}

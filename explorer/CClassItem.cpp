/*
 * Addresses one object of a scriptable application by an Apple event object specifier, gets and
 * sets its value with core suite events, and supplies the texts of its explorer row. Specifiers
 * grow along the row tree: a row asks its parent for the container and adds its own class, key
 * form and key data. Gets and sets pass through ExchangeWithStatus, which builds the specifier,
 * runs the work and leaves the outcome in mError and mErrorText for the text methods. The row's
 * mutex guards that state but is released while parents are consulted and while an event awaits
 * its reply. The application's own row overrides the get and set to do nothing.
 */
#include "CClassItem.h"

#include "CClassElementsItem.h"

#include "PellamKit/Utilities/BrowserClasses/BrowserView.h"
#include "PellamKit/Utilities/BrowserClasses/ValueViewer.h"
#include "services/ObjectSpecifiers.h"
#include "services/SProgressDialog.h"

#include "MacToolboxLib/AEDescChecksum.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "MacToolboxLib/SendAppleEvent.h"

#include "AppleEvents/AEObjects.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TryOr.h"

#include "Foundation/CaughtFailure.h"
#include "Foundation/MainThread.h"

#include <cstring>

CClassItem::CClassItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary, ExplorerClassEntry* classEntry, long index)
    : CClassAbstractItem(view, std::move(dictionary), index), mClassInfo(classEntry)
{
}

// For a row known by its four-character code alone. Where mClassInfo is null, GetTitle and
// GetContainerDesc work from mClassCode instead.
CClassItem::CClassItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary, FourCharCode classCode, long index)
    : CClassAbstractItem(view, std::move(dictionary), index), mClassCode(classCode)
{
}

// A value that refers to another object decides the class: a property holding a reference to a
// folder expands as a folder, not as the property's declared class. The row's own class serves
// when there is no dictionary, the value is not a specifier or is empty, or the dictionary has no
// entry for the code.
ExplorerClassEntry* CClassItem::GetExpansionClassInfo() const
{
    // The lock has to last as long as the value is read, since GetValueDesc returns a reference
    // and not a copy.
    ItemLock lock(GetMutex());
    const CAEDescReader& value = GetValueDesc();
    if (value.GetType() == typeObjectSpecifier && value.HasData() && mDictionary) {
        if (ExplorerClassEntry* entry = mDictionary->FindClassByCode(mDictionary->GetDescClassCode(value)))
            return entry;
    }
    return GetClassInfo();
}

TCLString CClassItem::GetErrorMessage() const
{
    ItemLock lock(GetMutex());
    return mErrorText;
}

// --- The object specifier -------------------------------------------------------------------------------------

void CClassItem::GetKeyFormAndData(DescType& keyForm, CAEDesc& keyData) const
{
    keyForm = formAbsolutePosition;
    keyData.Free();
    const long index = GetIndex();
    // Index 0 stands for no particular element, so the key becomes the ordinal "all" instead of a
    // position.
    if (index < 1) {
        const DescType all = kAEAll;
        keyData.Set(typeAbsoluteOrdinal, &all, sizeof all);
        return;
    }
    SInt32 position = SInt32(index);
    // Under a list in range form the child's index counts from the start of the range. With an
    // offset of 4, child 1 is element 5 of the application's object.
    if (auto* list = dynamic_cast<const CClassElementsItem*>(GetParent()))
        position += list->GetRangeOffset();
    keyData.Set(typeSInt32, &position, sizeof position);
}

// Returns the parent if it is an elements row, in either form, and null otherwise; out receives
// the container separately. It stays empty if the row has no parent.
const CClassElementsItem* CClassItem::GetSpecifierContainer(CAEDesc& out) const
{
    out.Free();
    CBrowserAbstractItem* parent = GetParent();
    if (!parent)
        return nullptr;
    auto* list = dynamic_cast<const CClassElementsItem*>(parent);
    // A row in list form is no object of its own, so its children belong to the object one level
    // further up. An elements row showing a single element is an object and serves as the
    // container itself.
    if (list && !list->GetSingular()) {
        if (CBrowserAbstractItem* grandparent = parent->GetParent())
            grandparent->GetContainerDesc(out);
    } else {
        parent->GetContainerDesc(out);
    }
    return list;
}

void CClassItem::GetContainerDesc(CAEDesc& out) const
{
    // No mutex of this row is taken while the parent's is: the parent may be waiting for
    // this row's.
    out.Free();
    // The topmost row leaves the result empty, and this empty descriptor ends the chain of
    // containers in the specifiers of the rows below it.
    CBrowserAbstractItem* parent = GetParent();
    if (!parent)
        return;
    CAEDesc container;
    const CClassElementsItem* list = GetSpecifierContainer(container);
    DescType keyForm = formAbsolutePosition;
    CAEDesc keyData;
    GetKeyFormAndData(keyForm, keyData);
    DescType wanted = mClassInfo ? DescType(mClassInfo->mAECode) : mClassCode;
    // Without a usable class code the generic object class is asked for, so that a specifier can
    // still be built.
    if (wanted == typeNull || wanted == 0)
        wanted = cObject;
    // Items of a value list are counted across classes. In a list of a document, a folder and a
    // document, the last is item 3, while "document 3" would count documents only.
    if (GetIndex() > 0 && !list && parent->GetValueType() == typeAEList)
        wanted = cObject;
    // The false keeps CreateObjSpecifier from disposing of container and keyData; both are locals
    // that free themselves.
    FailOSErr(CreateObjSpecifier(wanted, &container, keyForm, &keyData, false, &out));
}

// --- Texts ---------------------------------------------------------------------------------------------------------

TCLString CClassItem::GetTitle() const
{
    const long index = GetIndex();
    if (mClassInfo) {
        long position = index;
        if (auto* list = dynamic_cast<const CClassElementsItem*>(GetParent()))
            position += list->GetRangeOffset();
        return ReplaceParams(u"^0 ^1", mClassInfo->mName, ToTCLString(position));
    }
    // AppleScript's notation for a class without a name: code 'docu' at index 3 reads «class docu»
    // 3.
    return TCLString(u"\u00ABclass ") + OSTypeToTCLString(mClassCode) + u"\u00BB " + ToTCLString(index);
}

TCLString CClassItem::ApplicationDisplayName() const
{
    // An application whose file cannot be looked up is called just that.
    const TCLString name = TryOr(TCLString(), [&] {
        return mDictionary ? mDictionary->GetFileSpec().GetDisplayName() : TCLString();
    });
    return name.empty() ? TCLString(u"application") : name;
}

// Turns the state of the last fetch into text. Exceptions end here as error texts, so a caller
// that is drawing the row gets a description in any case.
void CClassItem::DescribeFetchedValue(TCLString& description, bool& isError) const
{
    try {
        ItemLock lock(GetMutex());
        // Tested before mError, which may still hold the result of an earlier fetch while the row
        // waits for a new one.
        if (!mValueFetched) {
            description = u"-";
            return;
        }
        switch (mError) {
        case procNotFound:
        case connectionInvalid:
            isError = true;
            description = ReplaceParams(u"^0 is not running", ApplicationDisplayName());
            return;
        case memFullErr:
            isError = true;
            description = ReplaceParams(u"Not enough memory (Traceleaf and/or ^0)", ApplicationDisplayName());
            return;
        case 0: {
            const CAEDescReader& value = GetValueDesc();
            // Only 'null' is «empty»: an empty text has no data bytes but reads "".
            if (value.GetType() == typeNull) {
                description = u"\u00ABempty\u00BB";
                return;
            }
            CBrowserAEDescItem::GetDescription(description, isError);
            return;
        }
        default:
            isError = true;
            description = GetValueErrorText(mError, mErrorText);
            return;
        }
    } catch (long error) {
        // The lock ended with the try block, so the text is made from the thrown number alone and
        // not from mErrorText.
        isError = true;
        description = GetValueErrorText(error, {});
    } catch (...) {
        isError = true;
        description = u"Unknown error";
    }
}

void CClassItem::GetDescription(TCLString& description, bool& isError) const
{
    DescribeFetchedValue(description, isError);
}

TCLString CClassItem::GetDescriptionExtra() const
{
    ItemLock lock(GetMutex());
    if (mValueFetched && !mObjectName.empty())
        return ReplaceParams(u" (Named \"^0\")", EscapeString(mObjectName));
    return {};
}

TCLString CClassItem::GetComment() const
{
    return mClassInfo ? mClassInfo->mDescription : TCLString();
}

// Decides by the value itself first, then by class. With specifierOnly set, the row's own class is
// not consulted, and a value that is neither a file nor a specifier gives false.
bool CClassItem::IsFileClassValue(bool specifierOnly) const
{
    ItemLock lock(GetMutex());
    const CAEDescReader& value = GetValueDesc();
    // A failed test counts as "not a file" and leaves the decision to the class checks below.
    try {
        if (value.IsFile())
            return true;
    } catch (long) {
    }
    if (!mDictionary)
        return false;
    const bool finder = mDictionary->IsFinder();
    ExplorerClassEntry* entry = nullptr;
    if (value.GetType() == typeObjectSpecifier && value.HasData()) {
        entry = mDictionary->FindClassByCode(mDictionary->GetDescClassCode(value));
    } else if (finder && !specifierOnly) {
        // In the Finder the row's class can answer even when the value is no specifier, for
        // instance before anything was fetched.
        entry = mClassInfo;
        if (!entry && mClassCode != 0 && mClassCode != typeNull)
            entry = mDictionary->FindClassByCode(mClassCode);
    }
    // The Finder's class for items has the code of cObject, so its descendants count there; in
    // other applications the class must descend from 'file'.
    return entry && entry->InheritsFrom(finder ? FourCharCode(cObject) : FourCharCode(FOUR_CHAR_CODE("file")));
}

bool CClassItem::IsFileSpecValue() const
{
    return IsFileClassValue(false);
}

void CClassItem::GetFileSpecValue(FSRef* file) const
{
    // Cleared first, so a caller that catches an error thrown below does not find leftover bytes
    // in the record.
    std::memset(file, 0, sizeof(FSRef));
    {
        ItemLock lock(GetMutex());
        const CAEDescReader& value = GetValueDesc();
        bool isFile = false;
        try {
            isFile = value.IsFile();
        } catch (long) {
        }
        if (isFile) {
            value.GetFileSpec(file);
            return;
        }
    }
    // The application hands the object over as an alias: a fetch of its own, whose outcome
    // does not replace what the row shows.
    auto* self = const_cast<CClassItem*>(this);
    SProgressDialog progress(u"Getting File Reference");
    CAEDesc alias;
    long result = 0;
    {
        ItemLock lock(GetMutex());
        const long savedError = mError;
        const TCLString savedText = mErrorText;
        // The result goes into the local alias, and a typed get returns before it touches
        // mObjectName. That leaves mError and mErrorText as the fields to put back.
        result = self->GetClassValue(alias, typeAlias);
        self->mError = savedError;
        self->mErrorText = savedText;
    }
    // GetClassValue reports failures as a return code; here the code becomes an exception again,
    // once the lock is gone and the row's own error is restored.
    if (result != 0)
        throw long(result);
    alias.GetFileSpec(file);
}

// --- Fetching and setting ----------------------------------------------------------------------------------------------

void CClassItem::GetSpecifierReleasingOwn(CAEDesc& specifier) const
{
    // Called with the row's mutex held. UpdateItemLite locks a parent and then its children, so
    // holding this mutex while climbing to the parent would take the locks in the opposite order
    // and could deadlock. It is locked again on leaving, also by an exception.
    pthread_mutex_scoped_unlock own(GetMutex());
    GetContainerDesc(specifier);
}

// Expects the row's mutex to be held. Returns the error so that a catch block can store it, clear
// the status and report it in one statement.
long CClassItem::KeepError(long error, const TCLString& message)
{
    mError = error;
    mErrorText = message;
    ShowStatus({});
    return mError;
}

void CClassItem::SendGet(const CAEDesc& specifier, CAEDesc& reply, DescType desiredType)
{
    CAEDesc requested;
    // A wild card or null type means no preference: the requested type parameter is then left out
    // and the application answers in its own type.
    const bool typed = desiredType != typeWildCard && desiredType != typeNull;
    if (typed)
        requested.Set(typeType, &desiredType, sizeof desiredType);
    const QVX::CAEParameter direct(keyDirectObject, &specifier);
    const QVX::CAEParameter type(keyAERequestedType, &requested);
    // The reply may take long; with the mutex released, other threads can read and draw the row
    // meanwhile. The row's state may therefore differ once this returns.
    pthread_mutex_scoped_unlock own(GetMutex());
    mDictionary->SendEvent(reply, kAEWaitReply, kAECoreSuite, kAEGetData, &direct, typed ? &type : nullptr);
}

void CClassItem::SendSet(const CAEDesc& specifier, const CAEDescReader& value)
{
    // The set waits for its reply, so that a refusal reaches the row.
    const QVX::CAEParameter direct(keyDirectObject, &specifier);
    const QVX::CAEParameter data(keyAEData, &value);
    CAEDesc reply;
    pthread_mutex_scoped_unlock own(GetMutex());
    mDictionary->SendEvent(reply, kAEWaitReply, kAECoreSuite, kAESetData, &direct, &data);
}

// For a reply that is a reference, asks for the name of the object it refers to, with a second
// event. Any failure except a thread abort leaves the row without a name.
void CClassItem::FetchObjectName(const CAEDesc& reply, ExplorerClassEntry* classEntry)
{
    try {
        if (reply.GetType() != typeObjectSpecifier)
            return;
        CAEDesc record;
        // As a record, the specifier gives access to its single fields, here the key form.
        reply.CoerceTo(typeAERecord, record);
        CAEDesc form;
        record.GetProperty(keyAEKeyForm, form);
        // An object addressed by name already shows that name in its specifier, so the extra event
        // is saved.
        if (form.GetEnumeration() == formName)
            return;
        const FourCharCode nameCode = GetNamePropertyCode(classEntry);
        if (nameCode == typeNull)
            return;
        CAEDesc code;
        code.Set(typeType, &nameCode, sizeof nameCode);
        CAEDesc container;
        // CreateObjSpecifier takes a pointer it may write through, and reply is const, hence the
        // copy.
        container.Copy(&reply);
        CAEDesc specifier;
        FailOSErr(CreateObjSpecifier(cProperty, &container, formPropertyID, &code, false, &specifier));
        CAEDesc name;
        SendGet(specifier, name, typeWildCard);
        if (name.IsText()) {
            TCLString text;
            name.GetString(text);
            mObjectName = text;
        }
    } catch (const QVX::AbortThreadException&) {
        // The abort has to pass the catch-all below, or a thread told to stop would carry on.
        throw;
    } catch (...) {
        // The name is optional.
        Foundation::LogCaughtFailure(QStringLiteral("The object's name was not fetched; its row goes without it"));
    }
}

// Frame shared by get and set: returns 0, or the error number after storing it in the row. Errors
// of type long and AEException are turned into that result; other exceptions, including those of
// ThrowIfDisposing, reach the caller.
long CClassItem::ExchangeWithStatus(const char16_t* statusTemplate,
                                    const std::function<void(const CAEDesc& specifier)>& work)
{
    ItemLock lock(GetMutex());
    ThrowIfDisposing();
    try {
        ShowStatus(ReplaceParams(statusTemplate, GetTitle()));
        CAEDesc specifier;
        GetSpecifierReleasingOwn(specifier);
        work(specifier);
        // Set only after the work has finished, so a failure in processing the reply counts just
        // as one in sending the event.
        mError = 0;
        ShowStatus({});
        return 0;
    } catch (const Dictionary::AEException& error) {
        return KeepError(error.mError, error.mMessage);
    } catch (long error) {
        return KeepError(error, {});
    } catch (const QVX::AbortThreadException&) {
        ShowStatus({});
        throw;
    }
}

long CClassItem::GetClassValue(CAEDesc& value, DescType desiredType)
{
    return ExchangeWithStatus(u"Getting ^0...", [&](const CAEDesc& specifier) {
        value.Free();
        SendGet(specifier, value, desiredType);
        if (desiredType != typeWildCard && desiredType != typeNull) {
            // An application may ignore the requested type, so a differing reply is coerced here.
            // Empty and null replies are passed on as they are.
            if (value.GetType() != desiredType && value.HasData() && value.GetType() != typeNull)
                value.CoerceTo(desiredType);
            return;
        }
        // Cleared before the lookup, because FetchObjectName sets a name only on success and the
        // previous object's name would otherwise remain.
        mObjectName.clear();
        FetchObjectName(value, nullptr);
        // Comes after the name lookup, which sends the specifier back to the same application just
        // as it was received.
        ReplaceObjectSpecifierRootsInValue(value, mDictionary->GetTargetAddress());
    });
}

long CClassItem::SetClassValue(const CAEDescReader& value)
{
    return ExchangeWithStatus(u"Setting ^0...", [&](const CAEDesc& specifier) { SendSet(specifier, value); });
}

// Fetches at once on the calling thread and brings the row, its children and an open viewer up to
// date. The fetch's return value is not needed, as the outcome is in mError.
void CClassItem::UpdateValue()
{
    ItemLock lock(GetMutex());
    ThrowIfDisposing();
    ClearValue();
    // Read before the fetch overwrites it, so that NoteFetchedValue receives the error before and
    // after.
    const long oldError = mError;
    CAEDesc value;
    GetClassValue(value, GetDesiredType());
    const bool empty = !value.HasData() || value.GetType() == typeNull;
    // A failed or empty fetch has checksum 0. The sum is taken while the local descriptor still
    // holds the reply, before AdoptFetchedValue receives it.
    const UInt32 checksum = mError == 0 && !empty ? UInt32(CalculateAEDescChecksum(value, 0)) : 0;
    AdoptFetchedValue(value);
    mValueFetched = true;
    NoteFetchedValue(checksum, oldError, mError);
    if (ExplorerShowsElementItems() && GetParent())
        UpdateSubItems(true);
    // Existing children are fetched anew through the queue. An expanded row that has none is
    // expanded again, now that its value is there to build them from.
    if (!ExplorerChildrenLastFirst().empty())
        ScheduleChildUpdates();
    else if (IsExpanded())
        Expand(false);
    RefreshOpenViewer();
    RefreshRow();
}

// Marks the row as not fetched without sending an event. Children are included only below an
// expanded row.
void CClassItem::UpdateItemLite()
{
    ItemLock lock(GetMutex());
    ThrowIfDisposing();
    mValueFetched = false;
    ClearChanged();
    ClearValue();
    if (IsExpanded()) {
        for (CBrowserAbstractItem* child : ExplorerChildrenLastFirst()) {
            // One child's error must not keep its siblings from being marked.
            try {
                child->UpdateItemLite();
            } catch (long) {
            }
        }
    }
    Refresh();
}

void CClassItem::ScheduleUpdate()
{
    // Marking comes first: if the worker finished between the two steps in the other order, the
    // mark would discard the fresh value.
    UpdateItemLite();
    EnqueueOnWorker();
}

void CClassItem::ItemWillBeShown()
{
    // Elements of long lists are fetched when they come into view (queued once), and leave
    // the queue again when they are scrolled away before their turn.
    if (!ValueNeedsUpdating() || IsDisposing())
        return;
    try {
        EnqueueOnWorker();
    } catch (long) {
        return;
    }
    // A row that could not be queued has returned by now and is not noted as waiting. The view is
    // touched on the main thread only.
    if (BrowserView* view = GetView(); view && Foundation::IsMainThread())
        view->noteRowAwaitingValue(GetNode());
}

void CClassItem::ItemScrolledAway()
{
    if (!ValueNeedsUpdating() || IsDisposing() || !mDictionary)
        return;
    // A fetch already under way is left to finish; only a waiting row gives up its place.
    if (mDictionary->GetThread().GetCurrentItem() == static_cast<DictionaryWorkItem*>(this))
        return;
    DequeueReleasingAll(this);
    // Drawn afresh when it is shown again, the row then queues itself anew.
    Refresh();
}

void CClassItem::SetDesiredType(DescType type)
{
    // Choosing the type already in use causes no new fetch.
    if (type != GetDesiredType())
        ScheduleUpdate();
    CBrowserAEDescItem::SetDesiredType(type);
}

void CClassItem::SubItemChanged(CBrowserAbstractItem* child)
{
    // Explorer children send their own values; only the value's own children change this
    // row's value.
    if (CClassAbstractItem::FromItem(child))
        return;
    ItemLock lock(GetMutex());
    // The application receives the complete value: changing the 2 in a list of 1, 2, 3 sends all
    // three items, not the one edited.
    if (SetClassValue(GetValueDesc()) != 0)
        ReportSetError(mError, mErrorText);
    RefreshExploredObjects();
}

void CClassItem::SetEditedValue(CAEDescReader& value)
{
    if (SetClassValue(value) != 0)
        ReportSetError(mError, mErrorText);
    // Accepted or refused, the rows show what the application holds now, not the set's error
    // in place of the value.
    RefreshExploredObjects();
}

void CClassItem::OpenViewer(bool, const QVariantMap* savedState)
{
    // A row has one viewer at a time. An open one is just brought up again, and savedState is not
    // applied to it.
    if (std::shared_ptr<ValueViewer> viewer = GetViewerRef()) {
        viewer->showWindow(nullptr);
        return;
    }
    if (ValueNeedsUpdating())
        UpdateValue();
    std::shared_ptr<ValueViewer> viewer = ValueViewer::initWithOwner(this);
    if (!viewer)
        return;
    CAEDesc specifier;
    GetContainerDesc(specifier);
    // Specifiers built from the rows start at an empty container; with the target's address as
    // root, the viewer's copy also tells which application it belongs to.
    if (mDictionary)
        ReplaceObjectSpecifierRoot(specifier, mDictionary->GetTargetAddress(), true);
    // The state map and path are handed over before the view is established, and a saved state is
    // restored after that but before the window shows.
    viewer->setItemStateMap(GetView() ? GetView()->itemStateMap() : nullptr, QString::fromStdU16String(GetItemPath()));
    viewer->establishViewForOwnedAEDesc(specifier, GetOSAComponent(), true);
    if (savedState)
        viewer->restoreState(*savedState);
    viewer->showWindow(nullptr);
}

// --- The application object ---------------------------------------------------------------------------------------------------

ExplorerRootItem::ExplorerRootItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary)
    : CClassItem(view, dictionary, dictionary ? dictionary->GetApplicationClass() : nullptr, 0)
{
}

// An application file that cannot be looked up gives an empty key instead of an exception.
TCLString ExplorerRootItem::GetItemPathKey() const
{
    ItemLock lock(GetMutex());
    try {
        return mDictionary ? mDictionary->GetFileSpec().GetDisplayName() : TCLString();
    } catch (...) {
        return {};
    }
}

// The application row has no value to ask for: the result is empty and counts as success. An
// inherited UpdateValue therefore sends no get for this row but still goes on to its children.
long ExplorerRootItem::GetClassValue(CAEDesc& value, DescType)
{
    value.Free();
    return 0;
}

// Reports success without sending anything, and leaves mError as it was.
long ExplorerRootItem::SetClassValue(const CAEDescReader&)
{
    return 0;
}

/*
 * Turns an object specifier found inside a value into a row that expands in the application it
 * points into. MakeExplorerReferenceRow, installed as a callback during static initialization,
 * finds the dictionary and the class, then builds a plain, named or property row and adds it to
 * the parent. A row holds two forms of its object: the bare specifier in mObjectDesc, with the
 * address apart, and the fetched value as it arrived. SetObjectDesc replaces both under the item's
 * mutex and then decides whether the children can stay.
 */
#include "CClassReferenceItem.h"

#include "PellamKit/Utilities/BrowserClasses/BrowserView.h"
#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "services/ObjectSpecifiers.h"

#include "MacToolboxLib/AEDescChecksum.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/MessageTemplates.h"

CClassReferenceItem::CClassReferenceItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary,
                                         ExplorerClassEntry* classEntry, CAEDesc& specifier, long index)
    : CClassItem(view, std::move(dictionary), classEntry, index)
{
    // An empty or null specifier skips the whole block, so the row starts without an object and
    // without an adopted value.
    if (specifier.HasData() && specifier.GetType() != typeNull) {
        mObjectDesc.Copy(&specifier);
        // Only the copy loses its address. The original keeps its root and becomes the row's value
        // below.
        if (GetObjectSpecifierApplication(mObjectDesc, mAddress))
            ReplaceObjectSpecifierRoot(mObjectDesc, CAEDesc::sEmpty, true);
        // The checksum has to come first, because AdoptFetchedValue takes the descriptor over.
        const UInt32 checksum = UInt32(CalculateAEDescChecksum(specifier, 0));
        AdoptFetchedValue(specifier);
        mValueChecksum = checksum;
        mValueFetched = true;
    }
}

CClassReferenceItem::CClassReferenceItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary,
                                         ExplorerClassEntry* classEntry, CAEDesc& specifier, CAEDesc& address,
                                         bool valueFetched, long index)
    : CClassItem(view, std::move(dictionary), classEntry, index)
{
    ItemLock lock(GetMutex());
    mObjectDesc.Aquire(specifier);
    mAddress.Aquire(address);
    // No value is adopted here, so the caller decides whether the row counts as fetched.
    mValueFetched = valueFetched;
}

TCLString CClassReferenceItem::GetTitle() const
{
    return ReplaceParams(u"item ^0", ToTCLString(GetIndex()));
}

// Looks at the outermost key form only. `every window` is plural, but a property of it, as in
// `name of every window`, has the property form and gives false.
bool CClassReferenceItem::IsPluralReference() const
{
    ItemLock lock(GetMutex());
    if (mObjectDesc.GetType() != typeObjectSpecifier)
        return false;
    CAEDesc record;
    mObjectDesc.CoerceTo(typeAERecord, record);
    CAEDesc form;
    record.GetProperty(keyAEKeyForm, form);
    switch (form.GetEnumeration()) {
    case formAbsolutePosition: {
        CAEDesc key;
        record.GetProperty(keyAEKeyData, key);
        // Absolute position also covers plain numbers and ordinals such as first and last, which
        // name one object. Only the ordinal kAEAll makes it plural.
        return key.GetType() == typeAbsoluteOrdinal && key.GetTypeType() == kAEAll;
    }
    case formRange:
    case formTest:
    case formWhose:
        return true;
    default:
        return false;
    }
}

void CClassReferenceItem::AddElementItems(ExplorerClassEntry* entry, const std::set<ExplorerElement*>& elements)
{
    // A plural reference gets no element rows unless the class is 'ctxt'. The class tests come
    // first, so the specifier is taken apart only when the answer depends on it.
    if (entry && entry->mAECode != FOUR_CHAR_CODE("ctxt") && IsPluralReference())
        return;
    CClassItem::AddElementItems(entry, elements);
}

void CClassReferenceItem::GetContainerDesc(CAEDesc& out) const
{
    // An indexed row under another explorer row is addressed by the base class. Named and property
    // rows are built with index 0, so they always answer with their own specifier.
    if (CClassAbstractItem::FromItem(GetParent()) && GetIndex() > 0) {
        CClassItem::GetContainerDesc(out);
        return;
    }
    ItemLock lock(GetMutex());
    // Freed first, so a row without an object hands back an empty descriptor and not the caller's
    // old content.
    out.Free();
    if (mObjectDesc.HasData() && mObjectDesc.GetType() != typeNull)
        out.Copy(&mObjectDesc);
}

void CClassReferenceItem::SetObjectDesc(CAEDesc& specifier, ExplorerClassEntry* classEntry)
{
    ItemLock lock(GetMutex());
    // The root is cut from a copy, since the specifier itself is adopted whole as the value
    // further down.
    CAEDesc working;
    working.Copy(&specifier);
    CAEDesc address;
    bool hasAddress = GetObjectSpecifierApplication(working, address);
    if (hasAddress) {
        ReplaceObjectSpecifierRoot(working, CAEDesc::sEmpty, true);
    } else if (FSRef application; mDictionary) {
        // An application object at the root stands for the explored application.
        bool isObject = false;
        if (FindSpecifierApplication(working, application, isObject) && isObject) {
            RemoveOutermostContainer(working);
            address.Copy(&mDictionary->GetTargetAddress());
            hasAddress = true;
        }
    }
    // Must run before mObjectDesc is replaced. Differing sizes settle it at once, and checksums
    // are worked out only for equal sizes.
    bool changed = working.GetDataSize() != mObjectDesc.GetDataSize();
    if (!changed)
        changed = CalculateAEDescChecksum(working, 0) != CalculateAEDescChecksum(mObjectDesc, 0);
    mObjectDesc.Free();
    mObjectDesc.Aquire(working);
    // When no address was found, the row keeps the one it had.
    if (hasAddress) {
        mAddress.Free();
        mAddress.Aquire(address);
    }
    const UInt32 checksum = UInt32(CalculateAEDescChecksum(specifier, 0));
    AdoptFetchedValue(specifier);
    mValueChecksum = checksum;
    mValueFetched = true;
    // With the same class the existing children still fit and are only updated, and that only if
    // the specifier changed. Another class needs other children, so the row is collapsed before
    // the class is swapped and expanded again afterwards if it was open.
    if (classEntry == mClassInfo) {
        if (changed) {
            SetChanged();
            ScheduleChildUpdates();
        }
    } else {
        const bool wasExpanded = IsExpanded();
        SetExpanded(false, true);
        mClassInfo = classEntry;
        mClassCode = classEntry ? FourCharCode(classEntry->mAECode) : FourCharCode(typeNull);
        SetChanged();
        if (wasExpanded)
            SetExpanded(true, false);
    }
    RefreshOpenViewer();
}

CClassNamedReferenceItem::CClassNamedReferenceItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary,
                                                   ExplorerClassEntry* classEntry, CAEDesc& specifier,
                                                   const TCLString& name)
    : CClassReferenceItem(view, std::move(dictionary), classEntry, specifier, 0), mName(name)
{
}

bool CClassNamedReferenceItem::IsLessThan(const CBrowserAbstractItem* other) const
{
    TCLString otherName;
    // A missing or nameless row never sorts after this one.
    if (!other || !other->GetName(otherName))
        return false;
    return BrowserNameLess(mName, otherName);
}

CClassPropertyReferenceItem::CClassPropertyReferenceItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary,
                                                         ExplorerClassEntry* classEntry, CAEDesc& specifier,
                                                         DescType propertyID)
    : CClassReferenceItem(view, std::move(dictionary), classEntry, specifier, 0), mPropertyID(propertyID)
{
}

TCLString CClassPropertyReferenceItem::GetTitle() const
{
    ItemLock lock(GetMutex());
    // The title is worked out on the first call and cached under the lock, as this const method
    // fills the mutable mTitle.
    if (!mTitle.empty())
        return mTitle;
    if (mPropertyID == FOUR_CHAR_CODE("me  "))
        mTitle = u"me";
    else
        mTitle = BrowserPropertyTitle(*this, nullptr, mPropertyID);
    return mTitle;
}

QColor CClassPropertyReferenceItem::GetRowColor(long row) const
{
    // Gray rows alternate two shades by row parity. Other rows take the parent's colour, or white
    // at the top.
    if (mHasGrayBackground) {
        if ((row & 1) == 0)
            return QColor::fromRgba64(0xD75C, 0xDD5C, 0xF25C);
        return QColor::fromRgba64(0xDE00, 0xE400, 0xF900);
    }
    if (CBrowserAbstractItem* parent = GetParent())
        return parent->GetRowColor(row);
    return QColor(Qt::white);
}

namespace {

// Lifts four codes to the front in a fixed order, and the rest sort by their numeric value. An
// ASCII code such as 'name' is 0x6E616D65, positive and far above 3. A code whose first byte is
// 0x80 or more turns negative and sorts before all four.
SInt32 PropertySortKey(DescType code)
{
    switch (code) {
    case FOUR_CHAR_CODE("rslt"): return 0;
    case FOUR_CHAR_CODE("me  "): return 1;
    case FOUR_CHAR_CODE("pare"): return 2;
    case FOUR_CHAR_CODE("ascr"): return 3;
    default: return SInt32(code);
    }
}

}  // namespace

bool CClassPropertyReferenceItem::IsLessThan(const CBrowserAbstractItem* other) const
{
    // This row goes ahead of anything that has no property ID.
    if (!other || !other->GetPropertyID())
        return true;
    return PropertySortKey(mPropertyID) < PropertySortKey(other->GetPropertyID());
}

namespace {

// Object specifiers inside plain values become explorer rows of their application.
CBrowserAbstractItem* MakeExplorerReferenceRow(CBrowserAbstractItem* parent, long index, const TCLString* name,
                                               DescType property, const CAEDesc& specifier)
{
    CAEDesc copy;
    aux::smart_ptr<Dictionary> dictionary;
    CAEDesc rooted, address;
    if (CClassReferenceItem::PlaceSpecifier(specifier, false, dictionary, rooted, address)) {
        // The application object alone is no element of itself.
        if (rooted.GetType() != typeObjectSpecifier)
            return nullptr;
        // The row's constructor takes the address apart again.
        copy.Aquire(rooted);
        ReplaceObjectSpecifierRoot(copy, address, true);
    } else {
        // A specifier that names no reachable application is kept whole, and the dictionary is
        // sought with the help of the parent row.
        copy.Copy(&specifier);
        dictionary = CBrowserAbstractItem::FindItemDictionary(specifier, parent);
    }
    if (!dictionary)
        return nullptr;
    ExplorerClassEntry* entry = dictionary->FindClassByCode(dictionary->GetDescClassCode(copy));
    if (!entry)
        return nullptr;
    CBrowserAbstractItem* row = nullptr;
    // A name wins over a property code, and the index is used only when neither is given.
    if (name)
        row = new CClassNamedReferenceItem(parent->GetView(), dictionary, entry, copy, *name);
    else if (property)
        row = new CClassPropertyReferenceItem(parent->GetView(), dictionary, entry, copy, property);
    else
        row = new CClassReferenceItem(parent->GetView(), dictionary, entry, copy, index);
    parent->AddSubItem(row);
    return row;
}

// The variable exists for its initializer, which registers the row maker without an explicit call
// from elsewhere.
const bool sReferenceRowsInstalled = [] {
    CBrowserAbstractItem::SetReferenceRowMaker(&MakeExplorerReferenceRow);
    return true;
}();

}  // namespace

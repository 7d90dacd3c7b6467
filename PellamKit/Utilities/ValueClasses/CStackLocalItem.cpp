/*
 * Builds the outline rows for a paused script's variables and moves them in and out of the
 * outline. MakeStackLocalItem creates a row already under its parent, so rows start attached;
 * later AttachToView and DetachFromView calls switch that state, and repeating either one does
 * nothing. The name given at creation drives sorting, the path key and the object specifier.
 */
#include "CStackLocalItem.h"

#include "BrowserView.h"

#include "MacToolboxLib/TextUtilities.h"

#include "AppleEvents/AEObjects.h"

CStackLocalItem::CStackLocalItem(BrowserView* view, StackLocalFrame* frame, const TCLString& name, AEDesc& value)
    : CBrowserAEDescItem(view, value, true, 0), mName(name), mFrame(frame)
{
    SetChanged();
}

CStackLocalItem::~CStackLocalItem()
{
    BeginDisposing();
}

QColor CStackLocalItem::GetRowColor(long row) const
{
    if (row & 1)
        return QColor::fromRgba64(0xFFFF, 0xFFFF, 0xDDB8);
    return QColor::fromRgba64(0xF95B, 0xF95B, 0xD714);
}

bool CStackLocalItem::IsLessThan(const CBrowserAbstractItem* other) const
{
    // Rows of another kind sort after every local.
    auto* local = dynamic_cast<const CStackLocalItem*>(other);
    if (!local)
        return true;
    // Code unit by code unit on the upper-cased names; a prefix sorts first.
    return ToUppercase(mName) < ToUppercase(local->mName);
}

void CStackLocalItem::GetContainerDesc(CAEDesc& out) const
{
    // The name as the script writes it: the language ignores its case, the user does not.
    CAEDesc key;
    // The size is in bytes without a terminator: "total" gives 10.
    key.Set(FOUR_CHAR_CODE("utxt"), mName.data(), Size(mName.size() * sizeof(char16_t)));
    CAEDesc none;
    CAEDesc made;
    ::FailOSErr(CreateObjSpecifier(FOUR_CHAR_CODE("cobj"), &none, FOUR_CHAR_CODE("usrp"), &key, false, &made));
    // Reached only once the specifier was made, so a failure leaves `out` as it was.
    out.Free();
    out.Aquire(made);
}

TCLString CStackLocalItem::GetItemPathKey() const
{
    // The frame name keeps equal names in different handlers apart: `count` in `run` gives
    // "run|count", and without a frame "|count".
    TCLString key = mFrame ? mFrame->name().toStdU16String() : TCLString();
    key += u'|';
    key += mName;
    return key;
}

void CStackLocalItem::AttachToView(BrowserView* view)
{
    if (mAttached)
        return;
    SetView(view);
    if (view && view->rootItem())
        view->rootItem()->AddSubItem(this);
    mAttached = true;
}

void CStackLocalItem::DetachFromView()
{
    if (!mAttached)
        return;
    if (CBrowserAbstractItem* parent = GetParent())
        parent->RemoveSubItem(this);
    SetView(nullptr);
    mAttached = false;
}

CStackLocalItem* MakeStackLocalItem(CBrowserAbstractItem* parent, StackLocalFrame* frame, const TCLString& name,
                                    AEDesc& value)
{
    auto* row = new CStackLocalItem(parent->GetView(), frame, name, value);
    parent->AddSubItem(row);
    return row;
}

#pragma once
// The rows of a paused script's local variables, one per variable of a stack frame.
//
// The frame makes the rows with MakeStackLocalItem when it reads its locals, keeps them by
// name and keeps them alive while another frame is shown: it takes them out of the outline
// (DetachFromView) and puts them back under the outline's root (AttachToView). A row is a
// plain descriptor row otherwise: lists, records and references expand by its own rules.
// Locals cannot be edited in the outline.

#include "CBrowserAEDescItem.h"

#include <QString>

// What a row needs of the stack frame that owns it: the frame's (handler's) name. The script
// document's frames derive from it; the row keeps the frame without owning it.
class StackLocalFrame {
public:
    virtual ~StackLocalFrame() = default;
    virtual QString name() const = 0;
};

class CStackLocalItem : public CBrowserAEDescItem {
public:
    // Takes `value` over (the caller's descriptor is left null); the new row is marked
    // changed and counts as attached.
    CStackLocalItem(BrowserView* view, StackLocalFrame* frame, const TCLString& name, AEDesc& value);
    ~CStackLocalItem() override;

    virtual void AttachToView(BrowserView* view);
    virtual void DetachFromView();

    ItemGroup GetSortGroup() const override { return kStackLocalGroup; }
    bool GetName(TCLString& out) const override
    {
        out = mName;
        return true;
    }
    TCLString GetTitle() const override { return mName; }
    QColor GetRowColor(long row) const override;
    bool IsLessThan(const CBrowserAbstractItem* other) const override;
    bool IsEditable() const override { return false; }
    bool IsLocked() const override { return true; }
    void GetContainerDesc(CAEDesc& out) const override;
    TCLString GetItemPathKey() const override;

    StackLocalFrame* GetFrame() const { return mFrame; }
    bool IsAttached() const { return mAttached; }

private:
    const TCLString mName;
    StackLocalFrame* const mFrame;
    bool mAttached = true;
};

// Makes a row for the local `name` of `frame` under `parent` (in the parent's outline) and
// answers it. `value` is taken over: the caller's descriptor is left null.
CStackLocalItem* MakeStackLocalItem(CBrowserAbstractItem* parent, StackLocalFrame* frame, const TCLString& name,
                                    AEDesc& value);

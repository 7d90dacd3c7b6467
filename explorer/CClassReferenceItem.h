#pragma once
// CClassReferenceItem: an object specifier found in a value (a list item, a record field, a
// script property, a script's result) as an explorable row of the application it points into.
// The row keeps the specifier relative to the application and the application's address
// apart. CClassNamedReferenceItem is titled with a record field's name,
// CClassPropertyReferenceItem with a property's term.

#include "CClassItem.h"

class CClassReferenceItem : public CClassItem {
public:
    // Takes `specifier` over as the row's value (when it has data); an application address at
    // its root is kept apart.
    CClassReferenceItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary, ExplorerClassEntry* classEntry,
                        CAEDesc& specifier, long index);
    // Takes both descriptors over; the root row of an outline that explores one object.
    CClassReferenceItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary, ExplorerClassEntry* classEntry,
                        CAEDesc& specifier, CAEDesc& address, bool valueFetched, long index);

    TCLString GetTitle() const override;
    bool IsExpandable() const override { return mClassInfo != nullptr; }
    void GetContainerDesc(CAEDesc& out) const override;
    void AddElementItems(ExplorerClassEntry* entry, const std::set<ExplorerElement*>& elements) override;

    // Whether the specifier can name several objects (every element, a range, a test).
    bool IsPluralReference() const;
    // Points the row at another object (the specifier is taken over).
    void SetObjectDesc(CAEDesc& specifier, ExplorerClassEntry* classEntry);
    const CAEDescReader& GetObjectDesc() const { return mObjectDesc; }
    const CAEDescReader& GetAddress() const { return mAddress; }

    // --- Placing a specifier from outside the explorer ---
    // A script's result or a value's specifier in the application it points into. Its chain
    // ends either in an application address or in the application object a script names
    // (`document 1 of application "TextPad"`), which stands for that application running. On
    // success: the application's dictionary, the specifier rooted in 'null' (the application
    // object alone leaves a null descriptor) and the address its events go to. False when the
    // chain names no application whose dictionary can be had.
    static bool PlaceSpecifier(const AEDesc& specifier, bool showAlerts, aux::smart_ptr<Dictionary>& dictionary,
                               CAEDesc& rooted, CAEDesc& address);
    // The root row of an outline that explores what the specifier names, placed as above;
    // null when it cannot be placed or the dictionary has no class of that code. Sets
    // `application` to the dictionary's file and `rooted` to a copy of the row's specifier.
    // The value views make their specifier rows with it (ValueView::setSpecifierRowMaker).
    static CBrowserAbstractItem* MakeSpecifierRow(BrowserView* view, const AEDesc& specifier, bool showAlerts,
                                                  CFileSpec& application, CAEDesc& rooted);

protected:
    CAEDesc mObjectDesc;
    CAEDesc mAddress;
};

class CClassNamedReferenceItem : public CClassReferenceItem {
public:
    CClassNamedReferenceItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary, ExplorerClassEntry* classEntry,
                             CAEDesc& specifier, const TCLString& name);
    TCLString GetTitle() const override { return mName; }
    bool GetName(TCLString& out) const override
    {
        out = mName;
        return true;
    }
    bool IsLessThan(const CBrowserAbstractItem* other) const override;

private:
    const TCLString mName;
};

class CClassPropertyReferenceItem : public CClassReferenceItem {
public:
    CClassPropertyReferenceItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary, ExplorerClassEntry* classEntry,
                                CAEDesc& specifier, DescType propertyID);
    ItemGroup GetSortGroup() const override { return kPropertyGroup; }
    DescType GetPropertyID() const override { return mPropertyID; }
    TCLString GetTitle() const override;
    QColor GetRowColor(long row) const override;
    bool IsLessThan(const CBrowserAbstractItem* other) const override;
    bool IsLocked() const override { return mPropertyID == FOUR_CHAR_CODE("me  "); }
    bool HasGrayBackground() const override { return false; }
    void SetHasGrayBackground(bool gray) override { mHasGrayBackground = gray; }

private:
    mutable TCLString mTitle;
    const DescType mPropertyID;
    std::atomic<bool> mHasGrayBackground{false};
};

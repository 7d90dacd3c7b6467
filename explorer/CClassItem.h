#pragma once
// CClassItem: the explorer row of one object of the explored application (the application
// itself, one element of an element list, an object a value refers to). It names its object
// by an object specifier built from its parent's, its class and its index, fetches the
// object's value with 'core'/'getd' and sends a new one with 'core'/'setd'.
//
// ExplorerRootItem is the application object at the root of an explorer outline: no event is
// ever sent for the application object itself.

#include "CClassAbstractItem.h"

class CClassElementsItem;

class CClassItem : public CClassAbstractItem {
public:
    CClassItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary, ExplorerClassEntry* classEntry, long index);
    CClassItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary, FourCharCode classCode, long index);

    TCLString GetTitle() const override;
    void GetDescription(TCLString& description, bool& isError) const override;
    TCLString GetDescriptionExtra() const override;
    bool IsEditable() const override { return false; }
    bool IsFileSpecValue() const override;
    // Fetches the object as an alias ('alis') when its value is no file reference itself; the
    // row's error stays as it was, a failed fetch is thrown.
    void GetFileSpecValue(FSRef* file) const override;
    void SetDesiredType(DescType type) override;
    void GetContainerDesc(CAEDesc& out) const override;
    TCLString GetComment() const override;
    void SubItemChanged(CBrowserAbstractItem* child) override;
    void ScheduleUpdate() override;
    void UpdateItemLite() override;
    void SetEditedValue(CAEDescReader& value) override;
    void UpdateValue() override;
    void OpenViewer(bool fromValueColumn, const QVariantMap* savedState) override;
    void ItemWillBeShown() override;
    void ItemScrolledAway() override;
    ExplorerClassEntry* GetClassInfo() const override { return mClassInfo; }
    ExplorerClassEntry* GetExpansionClassInfo() const override;

    // The key form and key data of the row's own step in its specifier.
    virtual void GetKeyFormAndData(DescType& keyForm, CAEDesc& keyData) const;
    // Fetches the object's value (as `desiredType` unless that is '****' or 'null'); errors
    // are kept in the row and answered, never thrown (an abort of the worker's event passes).
    virtual long GetClassValue(CAEDesc& value, DescType desiredType);
    // Sets the object's value and waits for the application's answer; errors as above.
    virtual long SetClassValue(const CAEDescReader& value);

    long GetError() const { return mError; }
    TCLString GetErrorMessage() const;

protected:
    // Sets `out` to the reference this row is specified in: the grandparent's when the parent
    // is an element list in list form, else the parent's own (null without a parent). Answers
    // the parent when it is an element list.
    const CClassElementsItem* GetSpecifierContainer(CAEDesc& out) const;
    // The row's specifier, built with this row's mutex given back (it takes the ancestors').
    void GetSpecifierReleasingOwn(CAEDesc& specifier) const;
    // Sends 'core'/'getd' for `specifier` with this row's mutex given back.
    void SendGet(const CAEDesc& specifier, CAEDesc& reply, DescType desiredType);
    // Sends 'core'/'setd' and waits for the reply with this row's mutex given back.
    void SendSet(const CAEDesc& specifier, const CAEDescReader& value);
    // The frame of every fetch and set of object and property rows: under the mutex, with
    // "Getting …"/"Setting …" (`statusTemplate` with the title) in the status line while
    // `work` runs on the row's specifier. Answers 0, or keeps the error in the row and answers
    // it; an abort of the worker's event clears the status and passes.
    long ExchangeWithStatus(const char16_t* statusTemplate, const std::function<void(const CAEDesc& specifier)>& work);
    // Fetches the name of the object a reply designates into mObjectName (errors ignored).
    void FetchObjectName(const CAEDesc& reply, ExplorerClassEntry* classEntry);
    // The shared texts of object and property rows.
    void DescribeFetchedValue(TCLString& description, bool& isError) const;
    TCLString ApplicationDisplayName() const;
    long KeepError(long error, const TCLString& message);
    // Whether the object refers to a file by the class rules: for the Finder every item
    // ('cobj' and its descendants), for any other application a class that inherits from
    // 'file'. `specifierOnly` leaves out the row's own class when the value is no specifier.
    bool IsFileClassValue(bool specifierOnly) const;

    ExplorerClassEntry* mClassInfo = nullptr;
    FourCharCode mClassCode = typeNull;
    long mError = 0;
    TCLString mErrorText;
    TCLString mObjectName;
};

class ExplorerRootItem : public CClassItem {
public:
    ExplorerRootItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary);

    bool IsExpandable() const override { return true; }
    TCLString GetItemPathKey() const override;
    long GetClassValue(CAEDesc& value, DescType desiredType) override;
    long SetClassValue(const CAEDescReader& value) override;
};

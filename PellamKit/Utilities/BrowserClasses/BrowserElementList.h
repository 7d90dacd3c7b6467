#pragma once
// What the outline asks of a row that stands for the elements of one class inside an
// application object (the object explorer's element lists): its access form, which forms the
// application declares, and the menus of its elements. The outline's element commands and the
// element pop-up of the row's name cell go through it.

#include "MacToolboxLib/CAEDesc.h"

class QMenu;
class QWidget;

class BrowserElementList {
public:
    virtual ~BrowserElementList() = default;

    // Whether the access form names one element.
    virtual bool GetSingular() const = 0;
    virtual DescType GetKeyForm() const = 0;
    // A copy of the key data of the access form.
    virtual void CopyKeyData(CAEDesc& out) const = 0;
    // Takes the key data over (`keyData` is left null) and has the elements fetched anew.
    virtual void SetKeyForm(DescType keyForm, CAEDesc& keyData, bool singular) = 0;
    // Whether the application's dictionary allows the key form for these elements.
    virtual bool SupportsKeyForm(DescType keyForm) const = 0;
    // New menus of the element indexes and names (sent from the main thread); the caller owns
    // them.
    virtual QMenu* GetIndexMenu() = 0;
    virtual QMenu* GetNameMenu() = 0;
    // Asks in a sheet on `window` for the key of the form (by index, range, name or unique
    // ID) and applies it when the user confirms.
    virtual void ChooseKey(DescType keyForm, QWidget* window) = 0;
};

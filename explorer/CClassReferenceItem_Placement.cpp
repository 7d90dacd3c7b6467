// Placing an object specifier that comes from outside the explorer (a script's result, an item
// of a list value) in the application it points into.

#include "CClassReferenceItem.h"

#include "languages/ApplicationModel.h"
#include "services/ObjectSpecifiers.h"

#include "MacToolboxLib/CFileSpec.h"

bool CClassReferenceItem::PlaceSpecifier(const AEDesc& specifier, bool showAlerts,
                                         aux::smart_ptr<Dictionary>& dictionary, CAEDesc& rooted, CAEDesc& address)
{
    dictionary = {};
    rooted.Free();
    address.Free();
    if (specifier.descriptorType != typeObjectSpecifier)
        return false;
    try {
        FSRef application;
        bool isObject = false;
        if (!CBrowserAbstractItem::FindSpecifierApplication(specifier, application, isObject))
            return false;
        aux::smart_ptr<Dictionary> found = gApplicationModel.GetDictionary(CFileSpec(application), showAlerts, false);
        if (!found)
            return false;
        rooted.Copy(&specifier);
        if (isObject) {
            // A script names the application by name, ID or signature; the explorer talks to
            // it where it runs.
            RemoveOutermostContainer(rooted);
            address.Copy(&found->GetTargetAddress());
        } else {
            GetObjectSpecifierApplication(specifier, address);
            ReplaceObjectSpecifierRoot(rooted, CAEDesc::sEmpty, true);
        }
        dictionary = found;
        return true;
    } catch (long) {
        rooted.Free();
        address.Free();
        return false;
    }
}

CBrowserAbstractItem* CClassReferenceItem::MakeSpecifierRow(BrowserView* view, const AEDesc& specifier, bool showAlerts,
                                                         CFileSpec& application, CAEDesc& rooted)
{
    aux::smart_ptr<Dictionary> dictionary;
    CAEDesc placed, address;
    if (!PlaceSpecifier(specifier, showAlerts, dictionary, placed, address) || placed.GetType() != typeObjectSpecifier)
        return nullptr;
    try {
        ExplorerClassEntry* entry = dictionary->FindClassByCode(dictionary->GetDescClassCode(specifier));
        if (!entry)
            return nullptr;
        application = dictionary->GetFileSpec();
        rooted.Copy(&placed);
        return new CClassReferenceItem(view, dictionary, entry, placed, address, true, 0);
    } catch (long) {
        return nullptr;
    }
}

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

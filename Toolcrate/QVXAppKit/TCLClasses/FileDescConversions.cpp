#include "TCLClasses/FileDescConversions.h"

#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/FileURLReferences.h"

#include "AppleEvents/AEConstants.h"
#include "CarbonCore/MacErrors.h"

namespace FileDescConversions {

void ItemOfDesc(const CAEDescReader& desc, FSRef& item)
{
    switch (desc.GetType()) {
    case typeFileURL:
        FailOSErr(FSRefOfFileURL(desc.GetCFURL(), &item));
        return;
    case typeAlias: {
        CAEDesc url;
        CopyAsFileURL(desc, url);
        FailOSErr(FSRefOfFileURL(url.GetCFURL(), &item));
        return;
    }
    default:
        desc.GetFileSpec(&item);
        return;
    }
}

void CopyAsFileURL(const CAEDescReader& desc, CAEDesc& out)
{
    switch (desc.GetType()) {
    case typeFileURL:
        out.Copy(&desc);
        return;
    case typeAlias:
    case typeFSRef: {
        CAEDesc url;
        FailOSErr(CoerceFileReferenceToFURL(desc, &url));
        out.Aquire(url);
        return;
    }
    default:
        out.CoerceTo(&desc, typeFileURL);
        return;
    }
}

}  // namespace FileDescConversions

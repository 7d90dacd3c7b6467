#include "CocoaAdditions/QVXAppleEventManagerAdditions.h"

#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/MacErrors.h"

namespace QVX {

bool CurrentAppleEventAllowsUI()
{
    AppleEvent event{typeNull, nullptr};
    if (AEGetTheCurrentEvent(&event) != noErr || event.descriptorType == typeNull)
        return true;
    SInt32 level = 0;
    DescType type = typeNull;
    Size size = 0;
    const OSErr status = AEGetAttributePtr(&event, keyInteractLevelAttr, typeSInt32, &type, &level,
                                           sizeof level, &size);
    if (status == errAEDescNotFound)
        return true;
    if (status != noErr || size != Size(sizeof level))
        return false;
    return (level & kAECanInteract) != 0;
}

}  // namespace QVX

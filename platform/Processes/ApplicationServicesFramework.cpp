// The application-services framework: exports the private binding function by its name, for
// programs that look it up at run time (LaunchServicesBindings.h).
#include "Processes/LaunchServicesBindings.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) OSStatus _LSSetWeakBindingForType(
    OSType inType, OSType inCreator, const QString& inExtension, LSRolesMask inRoleMask, const FSRef* inAppRef)
{
    return Processes::SetWeakBinding(inType, inCreator, inExtension, inRoleMask, inAppRef);
}

// The function's type must stay the one callers cast the looked-up symbol to.
static_assert(std::is_same_v<decltype(&_LSSetWeakBindingForType), LSSetWeakBindingForTypeFunction>);

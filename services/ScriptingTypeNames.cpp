#include "services/ScriptingTypeNames.h"

#include "services/DisplayText.h"
#include "services/OSALock.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/FailOSErr.h"

#include "CarbonCore/FourCharCode.h"
#include "OSA/OSA.h"

#include "services/COSAComponent.h"

#include <mutex>

namespace {

constexpr OSType kAppleScriptSubtype = FOUR_CHAR_CODE("ascr");

// AppleScript, for callers that name no component; opened on first need and kept.
ComponentInstance AppleScriptInstance()
{
    static std::mutex mutex;
    static ComponentInstance instance = nullptr;
    std::lock_guard guard(mutex);
    if (!instance)
        FailOSErr(OpenADefaultComponent(kOSAComponentType, kAppleScriptSubtype, &instance));
    return instance;
}

TCLString TypeNameInComponent(const COSAComponent* component, DescType type)
{
    const ComponentInstance instance =
        component && component->mComponent ? component->mComponent : AppleScriptInstance();
    CAEDesc typeValue;
    typeValue.Set(typeType, &type, Size(sizeof type));
    SOSAThreadLocker locker;
    const COSAID value(instance, &typeValue);
    TCLString name;
    value.Display(name, kOSAModeNull);
    return name;
}

}  // namespace

void InstallScriptingTypeNames()
{
    SetDescTypeNameProvider(&TypeNameInComponent);
}

#include "PellamKit/Application/PellamMainController.h"

#include "languages/COSAComponent.h"

CAppleScriptComponent& PellamMainController::appleScriptComponent()
{
    // Made once and never destroyed: its users may still hold it while the process ends.
    static CAppleScriptComponent* shared = nullptr;
    if (!shared)
        shared = new CAppleScriptComponent;
    return *shared;
}

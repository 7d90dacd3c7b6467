#include "Application/MenuKeysHooks.h"

#include "Application/QVXMainController.h"
#include "MenuKeys/QVXMenuKeysController.h"

void InstallMenuKeysHooks()
{
    QVXMainController::hooks().applyUserMenuKeys = [] { QVXMenuKeysController::instance().applyUserDefaults(); };
}

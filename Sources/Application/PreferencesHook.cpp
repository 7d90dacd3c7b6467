#include "Application/PreferencesHook.h"

#include "Application/QVXMainController.h"
#include "Preferences/MVPreferencesController.h"

void InstallPreferencesHook()
{
    QVXMainController::hooks().showPreferences = [] { MVPreferencesController::instance()->showPreferences(nullptr); };
}

// A pane module built against another version of the pane interface: the host must refuse it
// without calling anything but the entry that tells the version.
#include "AppKit/PreferencePane.h"

extern "C" Q_DECL_EXPORT const AppKit::PreferencePaneModule* TraceleafPreferencePaneModule()
{
    static const AppKit::PreferencePaneModule module{AppKit::PreferencePaneInterfaceVersion + 1, 0, nullptr};
    return &module;
}

#pragma once
// The application object's own properties as other processes read them: its class, the
// folders of its support folder and the modifier keys held at the moment of the request.
#include "AppleEvents/AEDataModel.h"

namespace ScriptingValues {
class ScriptingEvent;
}

namespace ApplicationScripting {

// Answers 'core'/'getd' and 'core'/'setd' of a property of the application (a property
// specifier without container); -1708 (nothing written) for any other event or property.
OSErr DispatchApplicationPropertyEvent(const ScriptingValues::ScriptingEvent& request, AppleEvent* reply);

}  // namespace ApplicationScripting

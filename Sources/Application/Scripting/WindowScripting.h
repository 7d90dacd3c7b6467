#pragma once
// The program's windows as objects other processes address: every window, and by kind the
// script windows, dictionary windows, scripting-addition windows, value viewers and the event
// log. A window answers its class by kind, its name, id, index, bounds, visibility, zoomed
// and miniaturized states and document; script windows their toolbar, dictionary windows
// their search string, search options and display options. 'close' closes a window as its
// close box does.
#include "AppleEvents/AEDataModel.h"

class QObject;
class QWidget;
namespace ScriptingValues {
class ScriptingEvent;
}

namespace WindowScripting {

// Registers the application's window element lists with the object model.
void InstallWindowElements();

// The window's unique ID: given on first sight, never reused within the run.
SInt32 WindowUniqueID(QWidget* window);
// A unique ID of the same series for another object (a document that has no window), so that
// it is never a window's.
SInt32 UniqueID(QObject* object);

// Answers get, set and close of windows and their properties; -1708 (nothing written) for any
// other event.
OSErr DispatchWindowEvent(const ScriptingValues::ScriptingEvent& request, AppleEvent* reply);

}  // namespace WindowScripting

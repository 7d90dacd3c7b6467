#pragma once
// A property whose value is one of the program's objects (a document's parent script and
// language, a window's script document, a viewer's container, the application's additions and
// log windows) is a container like the object itself: "name of script language of document 1"
// names the language's name. Before the event is handled, each such property that serves as a
// container in its direct parameter is replaced by the specifier of the object it holds, so the
// handlers of that object's class see the object they serve.
#include "AppleEvents/AEDataModel.h"
#include "MacToolboxLib/CAEDesc.h"

#include <functional>

namespace ScriptingValues {
class ScriptingEvent;
}

namespace ObjectValuedProperties {

// Handles one event (the program's scripting dispatch): used to get the properties' values.
using Dispatch = std::function<OSErr(const AppleEvent* event, AppleEvent* reply)>;

// True, with a copy of the event whose direct parameter names the objects themselves in
// `resolved`, when the direct parameter goes through an object-valued property; false, with
// `resolved` untouched, when it does not. A property that holds no object (missing value)
// refuses the event with -1728 (thrown as `long`), as does the refusal of getting it, with its
// own number.
bool ResolveContainers(const ScriptingValues::ScriptingEvent& request, CAEDesc& resolved, const Dispatch& dispatch);

// set text of document 1 to text of document 2: a set whose data names one of the program's
// objects sets the value of that object, got first, into `resolved` (true); a property that
// may hold an object (the selection, a parent script) takes the object as it is (false,
// `resolved` untouched). A refused get refuses the set with its number (thrown as `long`).
bool ResolveSetData(const ScriptingValues::ScriptingEvent& request, CAEDesc& resolved, const Dispatch& dispatch);

// "class of (last result of document 1)", "count (bounds of window 1)": a property that holds a
// plain value (a list, a record, a text, a number), not one of the program's objects, answers
// the class and the count of that value as a script would of the value itself. True, with the
// answer in `reply`, when the event asks that of such a property; false, with `reply`
// untouched, for any other event. The count of a property whose value is missing is refused as
// "count missing value" is: CommandError -1708, "missing value doesn’t understand the “count”
// message."
bool AnswerOfPlainValue(const ScriptingValues::ScriptingEvent& request, AppleEvent* reply, const Dispatch& dispatch);

}  // namespace ObjectValuedProperties

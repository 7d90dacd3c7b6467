#pragma once
// Script documents as objects other processes drive with Apple events: make, get and set of
// their properties, compile, execute, halt, save and close, count and exists. Each command
// checks the document's state, turns its parameters into the document's own settings and
// calls the same document operations the menus use.
#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/FourCharCode.h"

#include <QString>

class ScriptDocumentBase;
namespace ScriptingValues {
class ScriptingEvent;
}

namespace DocumentScripting {

// Error numbers of the scripting interface that the platform's table does not name.
constexpr OSErr kNotModifiable = -10003;     // read-only property, or not in this state
constexpr OSErr kDocumentNotStopped = -30002;
constexpr OSErr kCannotProceed = 1005;       // the script's state forbids the command
constexpr OSErr kDebuggingNotEnabled = 1008;
constexpr OSErr kRecordingNotPausable = 1009;

// The four-character code of the document's debugger state for a run state.
FourCharCode DebuggerStateCode(int runState);
// The code of a script type ('asTs' for anything outside 2 to 6), and back (0 for a code
// that is not a file kind).
FourCharCode ScriptTypeCode(int scriptType);
int ScriptTypeOfCode(FourCharCode code);

// The place in the source the document's last error points at, within the text; false when
// there is no last error.
bool LastErrorRange(ScriptDocumentBase* document, int& location, int& length);

// The value of one of the document's properties, as a get answers it (what a test such as
// "every document whose modified is true" compares); the refusal's number otherwise.
OSErr DocumentPropertyValue(ScriptDocumentBase* document, DescType property, AEDesc* value);

// Answers the events of the document interface; -1708 (nothing written) for any other event,
// so the program's other roads may take it.
OSErr DispatchDocumentEvent(const ScriptingValues::ScriptingEvent& request, AppleEvent* reply);

}  // namespace DocumentScripting

#pragma once
// The program's Apple-event handlers: the table it installs in the application's dispatch
// table, the wrappers of the platform's open-application, open-documents and reopen
// handlers, and the catch-all that hands events the program's scripting does not know to a
// script document.
//
// Every handler here follows one convention: OS errors travel inside it as `long`
// exceptions and come out as the handler's result cut to 16 bits; anything else that escapes
// is -10000; an event the handler is not responsible for is declined with -1708 so that the
// dispatcher tries its other handlers. As installed, each one's refusals leave with their
// words (RefusalWords).
#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEHandlers.h"

#include <functional>

class CAEDesc;
class MainController;

// Installs the program's handlers, with `controller` as each one's reference value. The
// first failing installation ends it with that status.
OSErr InstallAppleEventHandlers(MainController* controller);

// Replaces the handlers of 'aevt'/'oapp', 'aevt'/'odoc' and 'aevt'/'rapp' in the
// application's table by wrappers that keep the handlers found there (and their reference
// values): an event that names a script document as its subject (or, for open-application
// and reopen, as its direct parameter) is run by that document; every other one goes to the
// kept handler. 'aevt'/'quit' is wrapped too, going always to the kept handler, so that what
// a quit asks the user holds no sender that waits (see Worded). Calling it again wraps nothing
// twice.
void WrapStandardEventHandlers(MainController* controller);

// Whether someone reads the reply: a sender that asked for one. The open request of the
// program's own start and one handed on by a second start ask for none.
bool SenderWaitsForReply(const AppleEvent* event, const AppleEvent* reply);

// Handler convention: runs `body`, answering its status; a thrown `long` answers its low 16
// bits, anything else -10000.
OSErr CatchHandlerStatus(const std::function<OSErr()>& body);

// The parameter into `out`; false (and `out` empty) when the event has none, other failures
// thrown as `long`.
bool ReadOptionalParameter(const AppleEvent* event, AEKeyword keyword, CAEDesc& out);

// The status the road left in a reply: its 'errn' cut to 16 bits, or noErr without one.
OSErr ReplyErrorNumber(const AppleEvent* reply);

// The handlers of the table, exposed for the program's tests.
OSErr IgnoreAppleEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
OSErr HandleAnyEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
OSErr HandleOpenApplicationEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
OSErr HandleReopenApplicationEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
OSErr HandleOpenDocumentsEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);

// Path to me, path to resource and localized string asked by a script the program runs:
// answered for the script's own file and bundle (ScriptRelativeEvents.cpp).
OSErr HandlePathToEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
OSErr HandlePathToResourceEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
OSErr HandleLocalizedStringEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);

// Scripts handed over by other processes, and recorded text (ScriptRequestEvents.cpp).
OSErr HandleDebugScriptEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
OSErr HandleEditObjectScriptEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
OSErr HandleEditScriptDataEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
OSErr HandleRecordedTextEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
// 'ascr'/'psbr': a subroutine call run by a script document, answered through the reply.
OSErr HandleSubroutineCallEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);

// The program's script documents as the 'docu' elements of its object model
// (AppleEventRoads.cpp), and the unique-ID specifier of one of them (throws as `long`).
class ScriptDocumentBase;
void InstallScriptDocumentElements();
void MakeDocumentSpecifier(ScriptDocumentBase* document, AEDesc* result);

#pragma once
// Apple-event handlers: the tables that say which function answers an event, the dispatch of
// an event through them, the current event, and suspension and resumption of an event whose
// answer comes later.
//
// There are two tables, the application's and the system's (isSysHandler). An event of
// class C and ID I is offered, in this order, to the handlers installed for (C, I), (C, '****')
// and ('****', '****') in the application's table, then to the same three in the system
// table. A handler that answers errAEEventNotHandled (-1708) passes the event on to the next
// one; the first other answer ends the dispatch. When every candidate passes (or there is
// none), the answer is -1708.
//
// Every event a handler sees comes with a reply: an 'aevt'/'ansr' event with the event's
// return ID, which the handler fills ('----' for the result; 'errn', 'errs', 'erob', 'errt',
// 'ptlr' for an error). When the handler answers a status other than noErr and has not put
// an 'errn' itself, the dispatcher puts the status there. Whether the reply travels back to
// the sender depends on how the event was sent (the event's 'repq' attribute says whether a
// reply was asked for); the reply is there to fill either way.
//
// Events that arrive from other processes, and events a process sends to itself from another
// thread than the main one, are handed to the main thread through the dispatcher installed
// with AESetMainThreadDispatcher (see AEReceive.h); handlers therefore run on the main thread
// once the program has installed one.

#include "AppleEvents/AEDataModel.h"

#include <cstdint>

using AEEventHandlerProcPtr = OSErr (*)(const AppleEvent* theAppleEvent, AppleEvent* reply,
                                        SRefCon handlerRefcon);
using AEEventHandlerUPP = AEEventHandlerProcPtr;

inline AEEventHandlerUPP NewAEEventHandlerUPP(AEEventHandlerProcPtr proc) { return proc; }
inline void DisposeAEEventHandlerUPP(AEEventHandlerUPP) {}

// The two "dispatchers" AEResumeTheCurrentEvent knows besides a handler of its own:
// kAENoDispatch: the event has been handled; send its reply now.
// kAEUseStandardDispatch: dispatch the event through the handler tables, then reply.
inline const AEEventHandlerUPP kAENoDispatch = nullptr;
inline const AEEventHandlerUPP kAEUseStandardDispatch =
    reinterpret_cast<AEEventHandlerUPP>(std::intptr_t(-1));

// Handler tables -------------------------------------------------------------------------------

// Installs the handler for (theAEEventClass, theAEEventID), replacing any handler installed
// for that pair in the same table. Either code may be '****'. -50 for a null handler.
OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                            AEEventHandlerUPP handler, SRefCon handlerRefcon,
                            Boolean isSysHandler);

// Removes the pair's handler when it is `handler` (or whatever is installed, for a null
// handler); errAEHandlerNotFound (-1717) otherwise.
OSErr AERemoveEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                           AEEventHandlerUPP handler, Boolean isSysHandler);

// The handler installed for exactly that pair in the table; errAEHandlerNotFound (-1717) when
// there is none. Out pointers may be null.
OSErr AEGetEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                        AEEventHandlerUPP* handler, SRefCon* handlerRefcon,
                        Boolean isSysHandler);

// Dispatch ----------------------------------------------------------------------------------

// Dispatches an event the caller holds through the tables, on the calling thread, with the
// event current while its handler runs. `reply` must be an Apple event (or null: a scratch
// reply is used). The answer is the handler's status (-1708 when nobody handled it); a
// non-zero status also goes into the reply's 'errn' as above. An event dispatched this way
// cannot be suspended (AESuspendTheCurrentEvent answers -50): the caller owns it.
OSErr AEProcessAppleEvent(const AppleEvent* theAppleEvent, AppleEvent* reply);

// The current event ---------------------------------------------------------------------------
// Each thread has its own current event: the one whose handler runs on it, or the one made
// current with AESetTheCurrentEvent. Outside a handler there is none.

// A view of the current event (not a copy: do not dispose of it); 'null' when there is none.
OSErr AEGetTheCurrentEvent(AppleEvent* theAppleEvent);

// Makes a suspended event current again on this thread, so code that reads the current
// event finds it. A null or 'null' event clears it. The event must be one the manager
// delivered and that is still suspended or being handled; otherwise -50.
OSErr AESetTheCurrentEvent(const AppleEvent* theAppleEvent);

// The reply of the event being handled on this thread (a view, not a copy); 'null' when none.
OSErr AEGetTheCurrentReply(AppleEvent* reply);

// Suspension -----------------------------------------------------------------------------------
// A handler that cannot answer at once suspends its event and returns (its status is then
// ignored). The manager keeps the event and its reply alive, unsent, until the program
// resumes it; the handler may keep the two descriptors (bitwise copies) until then and must
// not dispose of them. Resuming sends the reply (when one was asked for) and disposes of both.

// Suspends the event the calling thread is handling, or a delivered event made current.
// -50 for an event the manager did not deliver or that has already finished.
OSErr AESuspendTheCurrentEvent(const AppleEvent* theAppleEvent);

// Resumes a suspended event: with kAENoDispatch its reply goes out as it stands; with
// kAEUseStandardDispatch the event is dispatched through the tables first; with a handler of
// the caller's own, that handler is called with handlerRefcon first (a non-zero status then
// goes into 'errn'). May be called on any thread. -50 when the event is not suspended.
OSErr AEResumeTheCurrentEvent(const AppleEvent* theAppleEvent, const AppleEvent* reply,
                              AEEventHandlerUPP dispatcher, SRefCon handlerRefcon);

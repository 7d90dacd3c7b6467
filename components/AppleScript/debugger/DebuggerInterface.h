#pragma once
// What a host passes to the debugging AppleScript component (type 'osa ', subtype 'daDU')
// and gets back: its script-information selectors, its private Component Manager selectors,
// the debugger callback with its reasons and actions, and the keys of a frame record.
//
// Script information (OSAGetScriptInfo / OSASetScriptInfo on a compiled script or context;
// values are 0 or 1 unless said otherwise, any value other than 0 sets a flag):
//   'dbgE' debugging on for this script (default 1; 0: the script runs with no stops, no
//          coverage and no tracking at all)
//   'dbg0' breakpoints enabled (default 1)       'dbg1' break on exceptions (default 0)
//   'dbg2' stop at the first statement of the next run (used up by that run)
//   'dbg3' count statements for code coverage (default 1)
//   'dbg4' get: source offset of the statement running now in the innermost frame (where
//          the script is stopped, or the statement that sends an event); -1 when the script
//          is not running
//   'dbg6' set 1: stop at the next statement of the running script; may be set from any
//          thread while the script runs, and never waits for it. Set while the script is
//          not running, the request waits for the script's next statement (the first of its
//          next run). 0 withdraws a request not yet met; get answers whether one is pending.
//   'dbg7' tracing: stop at every statement with reason kTLDebugReasonTrace
//   'dbg8' an exception was thrown in a run (set 0 to reset)
//   'DBCi' get: the instance of the plain AppleScript component ('ascr') that holds a
//          plain copy of this script (the value is the ComponentInstance)
//   'DBAi' get: the ID of that copy in that instance, brought up to date with the script's
//          current state on every get
//   'DBid' the debug identity: the value (set) or the result pointer (get) addresses a
//          256-byte buffer holding a Pascal string (length byte, up to 255 bytes)
//   'DBni' set 1: give the script a new debug identity
//
// Source offsets are UTF-16 offsets into the source the component gives back for the script
// (OSAGetSource / OSACopySourceString). A breakpoint at an offset stops before the first
// statement that starts between that offset and the end of its line.
//
// Private selectors (CallComponentDispatch; parameters in call order, each in one slot):
//   0x2100 script ID, AEDesc* out: coverage counts since the last reset, a list of 'long'
//          in pairs (source offset of a statement, times it ran); a 'null' descriptor when
//          no statement ran
//   0x2101 script ID: the counts go back to zero
//   0x2102 TLDebuggerCallbackProcPtr, SRefCon: the callback of this instance (null removes it)
//   0x2104 AEDesc* out: the stopped script's frames as a list of 'long' frame IDs, the
//          outermost first (a frame keeps its ID for as long as it runs); an empty list
//          when no script of the instance is stopped
//   0x2105 frame ID, AEDesc* out: record {'pnam': handler name as 'utxt', 'pSF0': source
//          offset of the frame's current statement as 'long'}
//   0x2106 frame ID, AEDesc* out: list of the names ('utxt') of the frame's local variables
//   0x2107 frame ID, const AEDesc* name, AEDesc* out: the value of that local variable
//   0x2109 frame ID, AEDesc* out: the frame's `me` (a script object as stored-script data
//          'scpt'), or a 'null' descriptor when it has none
//   0x210B script ID, offset, const AEDesc* Boolean value: sets or replaces a breakpoint
//   0x210C script ID, offset, AEDesc* out: the breakpoint's value; 'null' when there is none
//   0x210D script ID, AEDesc* out: all breakpoints as a list of pairs (offset 'long',
//          value 'bool') in offset order
//   0x210E script ID, offset: removes the breakpoint (no error when there is none)
//   0x210F script ID: removes every breakpoint of the script
//   0x2103, 0x2110, 0x2111 (two values) and 0x2108 (three values) are reserved: accepted and
//   ignored. Frame calls answer errOSAInvalidID for a frame that is not running in a
//   stopped script, script calls errOSAInvalidID for an unknown script ID, and every call
//   paramErr for a parameter block of the wrong size or a null descriptor pointer.
//
// A breakpoint stops whatever its value: the value is the host's (a temporary breakpoint is
// marked true) and comes back from 0x210C and 0x210D as it was given.

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacTypes.h"

constexpr OSType kTLDebuggingComponentSubtype = FOUR_CHAR_CODE("daDU");
constexpr OSType kTLDebuggingComponentManufacturer = FOUR_CHAR_CODE("qvx ");
// The component's version carries this in its high 16 bits.
constexpr UInt32 kTLDebuggingComponentVersionFamily = 0x0450;

enum : OSType {
    kTLDebugInfoEnabled = FOUR_CHAR_CODE("dbgE"),
    kTLDebugInfoBreakpointsEnabled = FOUR_CHAR_CODE("dbg0"),
    kTLDebugInfoBreakOnExceptions = FOUR_CHAR_CODE("dbg1"),
    kTLDebugInfoStopAtFirstStatement = FOUR_CHAR_CODE("dbg2"),
    kTLDebugInfoCodeCoverage = FOUR_CHAR_CODE("dbg3"),
    kTLDebugInfoCurrentOffset = FOUR_CHAR_CODE("dbg4"),
    kTLDebugInfoPauseRequest = FOUR_CHAR_CODE("dbg6"),
    kTLDebugInfoTracing = FOUR_CHAR_CODE("dbg7"),
    kTLDebugInfoExceptionThrown = FOUR_CHAR_CODE("dbg8"),
    kTLDebugInfoPlainInstance = FOUR_CHAR_CODE("DBCi"),
    kTLDebugInfoPlainScriptID = FOUR_CHAR_CODE("DBAi"),
    kTLDebugInfoIdentity = FOUR_CHAR_CODE("DBid"),
    kTLDebugInfoNewIdentity = FOUR_CHAR_CODE("DBni"),
};

enum : SInt16 {
    kTLDebugSelectCoverage = 0x2100,
    kTLDebugSelectResetCoverage = 0x2101,
    kTLDebugSelectSetCallback = 0x2102,
    kTLDebugSelectReserved2103 = 0x2103,
    kTLDebugSelectCallStack = 0x2104,
    kTLDebugSelectFrameInfo = 0x2105,
    kTLDebugSelectLocalNames = 0x2106,
    kTLDebugSelectLocalValue = 0x2107,
    kTLDebugSelectReserved2108 = 0x2108,
    kTLDebugSelectFrameMe = 0x2109,
    kTLDebugSelectSetBreakpoint = 0x210B,
    kTLDebugSelectGetBreakpoint = 0x210C,
    kTLDebugSelectAllBreakpoints = 0x210D,
    kTLDebugSelectClearBreakpoint = 0x210E,
    kTLDebugSelectClearAllBreakpoints = 0x210F,
    kTLDebugSelectReserved2110 = 0x2110,
    kTLDebugSelectReserved2111 = 0x2111,
};

// Keys of the frame record of 0x2105.
enum : OSType {
    kTLDebugKeyFrameName = FOUR_CHAR_CODE("pnam"),
    kTLDebugKeyFrameOffset = FOUR_CHAR_CODE("pSF0"),
};

// Why the script stopped (the callback's first argument). Every stop waits for the
// callback's answer.
enum : UInt32 {
    kTLDebugReasonStopped = 0,    // a pause request, a finished step, the first statement
    kTLDebugReasonException = 1,  // an error was thrown (break on exceptions is on)
    kTLDebugReasonBreakpoint = 2,
    kTLDebugReasonTrace = 3,      // tracing
};

// The callback's answer.
enum : SInt32 {
    kTLDebugActionContinue = 0,
    kTLDebugActionStop = 1,       // the run ends with -128 (userCanceledErr)
    kTLDebugActionStepInto = 2,   // stop at the next statement, in whatever call
    kTLDebugActionStepOver = 3,   // stop at the next statement of this call or a caller
    kTLDebugActionStepOut = 4,    // stop at the next statement of a caller
    kTLDebugActionPause = 5,      // stop at the next statement
};

// Called on the thread that runs the script, which waits for the answer; the instance can be
// called meanwhile (from that thread or any other) to read the stack and the variables.
// The second argument is the source offset of the statement stopped at. The arguments are
// signed, as the host declares its callback: a call through a pointer to any other function
// type is undefined.
using TLDebuggerCallbackProcPtr = SInt32 (*)(SInt32 reason, SInt32 offset, void* refCon);

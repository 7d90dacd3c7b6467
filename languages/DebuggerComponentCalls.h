#pragma once
// Every call the program makes into the debugging AppleScript component (type 'osa ',
// subtype 'daDU', manufacturer 'qvx ', the bundle "Traceleaf 4.5.component"), apart from the
// ordinary scripting-component calls.
//
// Two channels reach it. Script information (OSAGetScriptInfo / OSASetScriptInfo with the
// selectors below) keeps the debugger settings of each compiled script; values are 32-bit
// integers, a Boolean is written as 1 or 0 and any value other than 0 reads as true. Private
// Component Manager selectors 0x2100 to 0x2111 reach the rest; each has one function here that
// passes its arguments in the standard parameter block (4 bytes counted for each parameter)
// and returns the component's status, 0 for success. Out descriptors belong to the caller,
// who disposes of them after use. All calls are made under the scripting lock, which the
// callers hold.

#include "AppleEvents/AEDataModel.h"
#include "Components/Components.h"
#include "OSA/OSA.h"

constexpr OSType kDebuggingAppleScriptSubtype = 0x64614455;  // 'daDU'
constexpr OSType kDebuggingComponentManufacturer = 0x71767820; // 'qvx '
// The high 16 bits of the version of every debugging component this program can drive.
constexpr UInt32 kDebuggingComponentVersionMark = 0x0450;

// Script-information selectors of the debugging component.
enum : OSType {
    kDebuggerBreakpointsEnabled = 0x64626730,   // 'dbg0' get/set
    kDebuggerBreakOnExceptions = 0x64626731,    // 'dbg1' get/set
    kDebuggerBreakAtStart = 0x64626732,         // 'dbg2' set: stop at the first statement
    kDebuggerCodeCoverage = 0x64626733,         // 'dbg3' get/set: count statement runs
    kDebuggerCurrentOffset = 0x64626734,        // 'dbg4' get: offset of the current statement
    kDebuggerPauseRequest = 0x64626736,         // 'dbg6' set to 1: pause at the next statement
    kDebuggerTracing = 0x64626737,              // 'dbg7' get/set: stop after every statement
    kDebuggerExceptionThrown = 0x64626738,      // 'dbg8' get; set to 0 resets it
    kDebuggerDebuggingEnabled = 0x64626745,     // 'dbgE' set to 0: run outside the debugger
    kDebuggerPlainInstance = 0x44424369,        // 'DBCi' get: the plain AppleScript instance
    kDebuggerPlainScriptID = 0x44424169,        // 'DBAi' get: the script's ID in that instance
    kDebuggerDebugIdentity = 0x44426964,        // 'DBid' get/set: address of a 256-byte Pascal string
    kDebuggerNewDebugIdentity = 0x44426E69,     // 'DBni' set to 1: a new identity
};

// The debugger's actions, answered by the callback.
enum : SInt32 {
    kDebuggerActionContinue = 0,
    kDebuggerActionStop = 1,
    kDebuggerActionStepInto = 2,
    kDebuggerActionStepOver = 3,
    kDebuggerActionStepOut = 4,
    kDebuggerActionPause = 5,
};

// Called by the component on the script's thread whenever the running script stops, with the
// reason (0 to 4: stopped at a statement, waiting for the answer; 1 a thrown exception, 3 a
// step of a tracing run), a value the program ignores, and the reference value given at
// registration. Answers one of the actions above; to any other reason the program answers 0.
using DebuggerCallbackProcPtr = SInt32 (*)(SInt32 reason, SInt32 unused, SRefCon refCon);

// Coverage counts: a list of 32-bit pairs (source offset, runs since the last clear); a null
// descriptor when there is no data.
ComponentResult DebuggerComponentCall2100(ComponentInstance ci, OSAID script, AEDesc* counts);
// Resets the coverage counts to zero.
ComponentResult DebuggerComponentCall2101(ComponentInstance ci, OSAID script);
// Registers the debugger callback.
ComponentResult DebuggerComponentCall2102(ComponentInstance ci, DebuggerCallbackProcPtr callback, SRefCon refCon);
// Not called by the program.
ComponentResult DebuggerComponentCall2103(ComponentInstance ci, long first, long second);
// The call stack of the paused script: a list of 32-bit frame IDs, the outermost first.
ComponentResult DebuggerComponentCall2104(ComponentInstance ci, AEDesc* stack);
// A record for the frame: 'pnam' its name, 'pSF0' its current source offset.
ComponentResult DebuggerComponentCall2105(ComponentInstance ci, long frameID, AEDesc* frame);
// The names of the frame's local variables, a list of texts.
ComponentResult DebuggerComponentCall2106(ComponentInstance ci, long frameID, AEDesc* names);
// The value of the named local variable of the frame.
ComponentResult DebuggerComponentCall2107(ComponentInstance ci, long frameID, const AEDesc* name, AEDesc* value);
// Not called by the program.
ComponentResult DebuggerComponentCall2108(ComponentInstance ci, long first, long second, long third);
// The frame's current script object, or a null descriptor when there is none.
ComponentResult DebuggerComponentCall2109(ComponentInstance ci, long frameID, AEDesc* me);
// Sets or replaces the breakpoint at the offset; `value` is Boolean (false: disabled).
ComponentResult DebuggerComponentCall210B(ComponentInstance ci, OSAID script, long offset, const AEDesc* value);
// The breakpoint value at the offset.
ComponentResult DebuggerComponentCall210C(ComponentInstance ci, OSAID script, long offset, AEDesc* value);
// All breakpoints of the script: a list of pairs, the offset (32-bit) then the Boolean value.
ComponentResult DebuggerComponentCall210D(ComponentInstance ci, OSAID script, AEDesc* breakpoints);
// Removes the breakpoint at the offset.
ComponentResult DebuggerComponentCall210E(ComponentInstance ci, OSAID script, long offset);
// Removes every breakpoint of the script.
ComponentResult DebuggerComponentCall210F(ComponentInstance ci, OSAID script);
// Not called by the program.
ComponentResult DebuggerComponentCall2110(ComponentInstance ci, long first, long second);
ComponentResult DebuggerComponentCall2111(ComponentInstance ci, long first, long second);

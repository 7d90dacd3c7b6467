#pragma once
// What the progress scope's procedures need of a running script: when a scripting component
// calls a scope's active or send procedure on a script's own thread, the call goes to the
// procedures of the engine that runs the script on that thread. The script engine derives
// from ScriptThreadModel and installs the look-up of the calling thread's engine once.

#include "AppleEvents/AESend.h"

class ScriptThreadModel {
public:
    virtual ~ScriptThreadModel() = default;

    // The script thread's active procedure: hands the scripting lock over while it lets other
    // threads work, and answers -128 once the run has been stopped.
    virtual OSErr ActiveProc() = 0;
    // The script thread's send procedure, with the arguments the component gave.
    virtual OSErr SendProc(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                           AESendPriority sendPriority, SInt32 timeOutInTicks, AEIdleUPP idleProc,
                           AEFilterUPP filterProc) = 0;
};

// The engine that runs a script on the calling thread, or null when the thread runs none.
using ScriptThreadModelLookup = ScriptThreadModel* (*)();

// Installs the look-up (null removes it). Any thread.
void SetScriptThreadModelLookup(ScriptThreadModelLookup lookup);

// The calling thread's engine; null without a look-up or when the thread runs no script.
ScriptThreadModel* GetScriptThreadModel();

#pragma once
// Checks that the plain and the debugging component must both pass, run on an open instance
// of either (gtest failures; a regression fails rather than hangs).

#include "OSA/OSA.h"

namespace ComponentTests {

// A host with a scripting lock of its own hands it to another thread from inside its active
// or send procedure while a script runs; that thread then calls the same instance. The calls
// are served at once, and what the run uses stays alive even when they dispose of or
// recompile the running script. On a thread that announces its waits, the active procedure
// keeps the instance until it announces one, and the calls are served from then on.
void CheckHostProceduresLetOtherThreadsIn(ComponentInstance ci);

// A run from another thread starts while the first run waits in the host's active procedure,
// and lets go of the instance in turn; the first run's procedure comes back meanwhile. The
// first run goes on only once the later one has finished, so that neither finds the other's
// frames in the interpreter.
void CheckRunsGoOnInTurn(ComponentInstance ci);
// On a thread that announces its waits, the active procedure announces a wait at several of
// its calls, one of them inside a script it runs on the same instance meanwhile: the instance
// lets its lock go at each announcement (another thread is served) and holds it again after
// each. A run on the same thread that does not announce its waits has the lock let go around
// each call, as before any announcing run.
void CheckEveryAnnouncedWaitLetsOtherThreadsIn(ComponentInstance ci);

// The range ('erng') of a run-time error selects the failing words in the source the
// instance gives back, however the script was typed, and for scripts stored from their typed
// text; a syntax error's range stays in the text as typed.
void CheckErrorRangesSelectTheFailingWords(ComponentInstance ci);

}  // namespace ComponentTests

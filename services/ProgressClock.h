#pragma once
// The clock of the progress panel and the progress scopes: when the panel may appear, when it
// may be pumped again, and how much of a scope's time limit is left. Tests put in a clock of
// their own so that nothing depends on how fast the machine runs.

#include <QDateTime>

#include <functional>

// Now, as the installed clock says (the system clock unless a test replaced it). Any thread.
QDateTime ProgressNow();

// Replaces the clock; an empty function puts the system clock back.
void SetProgressClock(std::function<QDateTime()> clock);

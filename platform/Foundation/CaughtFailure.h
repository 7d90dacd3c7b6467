#pragma once
// Reporting a failure that was caught: for a catch block whose failure the user would
// otherwise never hear of, written to the system log with what failed.

#include <QString>

namespace Foundation {

// Called inside a catch block: logs "<what>: <the failure>", the failure being the status a
// thrown `long` carries, an exception's own text, or that it was of an unknown kind.
void LogCaughtFailure(const QString& what);

}  // namespace Foundation

#pragma once
// The fixtures folder shared by the tests of one run, and running the host command.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace plugintests {

// The folder of script fixtures, written on first use.
QString FixturePath(const QString& name = QString());

struct HostRun {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

// Runs script-plugin-host with the built plug-ins and these arguments. With an
// `addressSpaceLimit` (bytes) the host may map no more than that: a run that floods memory
// fails instead of taking the machine (not under the sanitizers, which map far more).
HostRun RunHost(const QStringList& arguments, qint64 addressSpaceLimit = 0);

}  // namespace plugintests

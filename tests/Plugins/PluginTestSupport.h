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

// Runs script-plugin-host with the built plug-ins and these arguments.
HostRun RunHost(const QStringList& arguments);

}  // namespace plugintests

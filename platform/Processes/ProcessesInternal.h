#pragma once
// Helpers shared by the Process Manager, Launch Services, Icon Services and help code.

#include "Files/Files.h"
#include "Processes/Processes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Foundation {
class Bundle;
}

namespace Processes::Internal {

// The POSIX path of a reference; empty when it names no item.
QString PathOfRef(const FSRef* ref);
// The reference of a path; a status when the item does not exist.
OSStatus RefOfPath(const QString& path, FSRef* ref);

// The calling process as the registry would describe it, from the main bundle.
ProcessEntry CurrentProcessEntry();

// Whether the folder is an application bundle ("Name.app" with an executable).
bool IsApplicationBundle(const QString& path);

// Starts `program` with the arguments (argv[0] is the program's path) and the extra
// environment entries ("NAME=value") on top of this process's environment, without a shell.
// The child runs in a session of its own, with /dev/null for its standard streams and no
// other descriptor of this process. It is reaped in the background, so it never lingers as a
// zombie; `ended`, when given, hears its wait status there (on the reaping thread).
OSStatus Spawn(const QString& program, const QStringList& arguments, const QStringList& extraEnvironment,
               pid_t* childPid, std::function<void(int waitStatus)> ended = {});

// The environment entry that carries launch parameters to a new process.
constexpr const char kLaunchParametersVariable[] = "TRACELEAF_LAUNCH_PARAMETERS";

}  // namespace Processes::Internal

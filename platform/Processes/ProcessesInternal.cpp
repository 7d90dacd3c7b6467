#include "Processes/ProcessesInternal.h"

#include "CarbonCore/MacErrors.h"
#include "Foundation/Bundle.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Processes::Internal {

QString PathOfRef(const FSRef* ref)
{
    if (!ref)
        return QString();
    UInt8 path[4096];
    if (FSRefMakePath(ref, path, sizeof path) != noErr)
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(path));
}

OSStatus RefOfPath(const QString& path, FSRef* ref)
{
    if (path.isEmpty() || !ref)
        return fnfErr;
    const QByteArray utf8 = path.toUtf8();
    return FSPathMakeRef(reinterpret_cast<const UInt8*>(utf8.constData()), ref, nullptr);
}

ProcessEntry CurrentProcessEntry()
{
    ProcessEntry entry;
    entry.pid = ::getpid();
    entry.type = 0x4150504C;       // 'APPL'
    entry.signature = 0x3F3F3F3F;  // '????'
    if (const auto bundle = Foundation::Bundle::MainBundle()) {
        entry.bundleIdentifier = bundle->Identifier();
        entry.name = bundle->InfoString(QStringLiteral("CFBundleName"));
        if (entry.name.isEmpty())
            entry.name = bundle->ExecutableName();
        bundle->GetPackageInfo(entry.type, entry.signature);
        entry.bundlePath = bundle->BundlePath();
        entry.backgroundOnly = bundle->InfoValue(QStringLiteral("LSBackgroundOnly")).toBool();
    }
    if (entry.name.isEmpty())
        entry.name = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName();
    return entry;
}

bool IsApplicationBundle(const QString& path)
{
    if (!path.endsWith(QLatin1String(".app"), Qt::CaseInsensitive) || !QFileInfo(path).isDir())
        return false;
    const auto bundle = Foundation::Bundle::BundleWithPath(path);
    return bundle && !bundle->ExecutablePath().isEmpty();
}

namespace {

OSStatus SpawnStatus(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return fnfErr;
    case EACCES:
    case EPERM:
        return kLSNoLaunchPermissionErr;
    case ENOEXEC:
        return kLSNoExecutableErr;
    case ENOMEM:
    case EAGAIN:
        return memFullErr;
    default:
        return kLSUnknownErr;
    }
}

QByteArray VariableName(const QByteArray& entry)
{
    const qsizetype equals = entry.indexOf('=');
    return equals < 0 ? entry : entry.left(equals);
}

}  // namespace

OSStatus Spawn(const QString& program, const QStringList& arguments, const QStringList& extraEnvironment,
               pid_t* childPid, std::function<void(int waitStatus)> ended)
{
    if (program.isEmpty())
        return paramErr;
    // The child inherits this environment without our own launch parameters, plus the
    // extra entries, which replace variables of the same name.
    QList<QByteArray> environment;
    QList<QByteArray> extraNames;
    for (const QString& extra : extraEnvironment)
        extraNames.append(VariableName(QFile::encodeName(extra)));
    for (char** variable = environ; variable && *variable; ++variable) {
        const QByteArray entry(*variable);
        const QByteArray name = VariableName(entry);
        if (name != kLaunchParametersVariable && !extraNames.contains(name))
            environment.append(entry);
    }
    for (const QString& extra : extraEnvironment)
        environment.append(QFile::encodeName(extra));

    QList<QByteArray> argumentBytes;
    for (const QString& argument : arguments)
        argumentBytes.append(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (QByteArray& bytes : environment)
        envp.push_back(bytes.data());
    envp.push_back(nullptr);

    // The application runs in a session of its own with the default signal handling, as if
    // the desktop had started it: its standard streams are /dev/null and it gets no other
    // descriptor of ours. Otherwise a program that outlives its launcher would hold the
    // launcher's output open, and whoever reads that output (a shell's command substitution
    // around a script) would wait until the program quits.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    const QByteArray path = QFile::encodeName(program);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return SpawnStatus(error);

    std::thread([pid, ended = std::move(ended)] {
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (reaped == pid && ended)
            ended(status);
    }).detach();
    if (childPid)
        *childPid = pid;
    return noErr;
}

}  // namespace Processes::Internal

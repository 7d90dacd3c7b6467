#include "PluginTestSupport.h"

#include "ScriptFixtures.h"
#include "CarbonCore/SanitizerBuild.h"
#include "support/ScratchFolder.h"

#include <QDir>
#include <QProcess>

#include <sys/resource.h>

namespace plugintests {

QString FixturePath(const QString& name)
{
    static const QString folder = [] {
        const QString path = QString::fromStdString(testsupport::MakeScratchFolder("scripts").string());
        fixtures::WriteScriptFixtures(path);
        return path;
    }();
    return name.isEmpty() ? folder : QDir(folder).filePath(name);
}

HostRun RunHost(const QStringList& arguments, qint64 addressSpaceLimit)
{
    QProcess process;
#if !defined(TRACELEAF_ADDRESS_SANITIZER) && !defined(TRACELEAF_THREAD_SANITIZER)
    if (addressSpaceLimit > 0) {
        process.setChildProcessModifier([addressSpaceLimit] {
            const rlimit limit{rlim_t(addressSpaceLimit), rlim_t(addressSpaceLimit)};
            ::setrlimit(RLIMIT_AS, &limit);
        });
    }
#else
    Q_UNUSED(addressSpaceLimit);
#endif
    process.start(QStringLiteral(TRACELEAF_PLUGIN_HOST),
                  QStringList{QStringLiteral("--plugins"), QStringLiteral(TRACELEAF_PLUGINS_DIR)} + arguments);
    HostRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        run.crashed = true;
        return run;
    }
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

}  // namespace plugintests

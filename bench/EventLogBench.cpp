// The Apple-event log at its fullest level beside no log: a script sends 100,000 events to
// TextPad from a loop, once with every event and reply written to an EventLogView, once
// without. Each configuration runs in a child process of its own so that peak memory is its
// own. Reports events per second of both, the longest time the log's work for one event held
// the main thread (the script document drains the log on the main thread), and the
// difference in peak memory.
// Goals: events/s without at most 1.5x events/s with; longest hold at most 100 ms; peak
// memory with the log minus without at most the log's cap.

#include "EventLogView.h"

#include "languages/COSAComponent.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"

#include "MacToolboxLib/COSAID.h"

#include "AppleEvents/AESend.h"
#include "Components/Components.h"
#include "Files/Files.h"
#include "Foundation/MainThread.h"
#include "OSA/OSA.h"

#include <QApplication>
#include <QFile>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kEvents = 100000;

struct Phase {
    bool withLog = false;
    EventLogView* log = nullptr;
    COSAComponent* component = nullptr;
    double longestHoldMs = 0;
};

OSErr Send(const AppleEvent* event, AppleEvent* reply, AESendMode mode, AESendPriority priority, SInt32 timeout,
           AEIdleUPP, AEFilterUPP, SRefCon refCon)
{
    auto* phase = static_cast<Phase*>(refCon);
    const OSErr status = AESend(event, reply, mode, priority, timeout, nullptr, nullptr);
    if (phase->withLog) {
        const auto start = std::chrono::steady_clock::now();
        try {
            phase->log->logEvent(CAEDescReader(*event), *phase->component, -1);
            if (status == noErr)
                phase->log->logReply(CAEDescReader(*reply), *phase->component, -1);
        } catch (long) {
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        phase->longestHoldMs = std::max(phase->longestHoldMs, ms);
    }
    return status;
}

// Runs `source` with the send procedure; the seconds it took, or a negative number.
double RunScript(Phase& phase, const std::string& source)
{
    const ComponentInstance ci = phase.component->GetComponent();
    COSAID script(ci);
    CAEDesc text;
    text.SetString(QString::fromStdString(source));
    try {
        script.Compile(&text, kOSAModeNull);
        OSASetSendProc(ci, &Send, &phase);
        if (phase.log)
            phase.log->scriptStarted(CAEDesc::sEmpty, *phase.component);
        const auto start = std::chrono::steady_clock::now();
        CAEDesc result;
        script.Execute(result, kOSAModeNull);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (phase.log)
            phase.log->scriptStopped(*phase.component);
        OSASetSendProc(ci, nullptr, nullptr);
        return seconds;
    } catch (long error) {
        std::fprintf(stderr, "EventLogBench: the script failed (%ld)\n", error);
        OSASetSendProc(ci, nullptr, nullptr);
        return -1;
    }
}

long PeakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

int RunPhase(int argc, char** argv, bool withLog)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Foundation::SetMainThread();
    InitOSALock();
    // The script document's language while it logs: the debugging component over AppleScript.
    for (const char* path : {APPLESCRIPT_COMPONENT_BUNDLE, DEBUGGING_COMPONENT_BUNDLE}) {
        FSRef bundle;
        Component registered = nullptr;
        if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path), &bundle, nullptr) != noErr
            || RegisterComponentFileRef(&bundle, 0, &registered) != noErr) {
            std::fprintf(stderr, "EventLogBench: a component is missing: %s\n", path);
            return 1;
        }
    }
    SOSAThreadLocker scripting;
    COSAComponent component(kDebuggingAppleScriptSubtype);
    EventLogView log;
    log.setLogging(EventLogView::kLogReplies);
    Phase phase{withLog, &log, &component, 0};
    // TextPad starts during a short warm-up run.
    if (RunScript(phase, "tell application \"TextPad\"\n\trepeat 20 times\n\t\tget name\n\tend repeat\nend tell\n") < 0)
        return 1;
    log.clearLog();
    phase.longestHoldMs = 0;
    const double seconds = RunScript(phase, "tell application \"TextPad\"\n\trepeat " + std::to_string(kEvents)
                                                + " times\n\t\tget name\n\tend repeat\nend tell\n");
    Phase quiet{false, nullptr, &component, 0};
    RunScript(quiet, "tell application \"TextPad\" to quit\n");
    if (seconds <= 0)
        return 1;
    std::printf("%f %f %ld %lld\n", kEvents / seconds, phase.longestHoldMs, PeakKilobytes(),
                static_cast<long long>(log.document()->characterCount()));
    return 0;
}

bool Child(const QString& self, const QString& phase, double& eventsPerSecond, double& holdMs, long& peakKB,
           long long& characters)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(self, {QStringLiteral("--phase"), phase});
    if (!process.waitForFinished(30 * 60 * 1000) || process.exitCode() != 0)
        return false;
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 4)
        return false;
    eventsPerSecond = fields[0].toDouble();
    holdMs = fields[1].toDouble();
    peakKB = fields[2].toLong();
    characters = fields[3].toLongLong();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--phase")
        return RunPhase(argc, argv, std::string(argv[2]) == "with");

    // A private runtime folder for the registry and the event sockets of this run.
    char runtime[] = "/tmp/traceleaf-bench-XXXXXX";
    if (!::mkdtemp(runtime)) {
        std::fprintf(stderr, "EventLogBench: no temporary folder\n");
        return 1;
    }
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    QCoreApplication application(argc, argv);
    double without = 0, with = 0, holdWithout = 0, holdWith = 0;
    long peakWithout = 0, peakWith = 0;
    long long charsWithout = 0, charsWith = 0;
    const QString self = QCoreApplication::applicationFilePath();
    const bool ok = Child(self, QStringLiteral("without"), without, holdWithout, peakWithout, charsWithout)
                    && Child(self, QStringLiteral("with"), with, holdWith, peakWith, charsWith);
    std::filesystem::remove_all(runtime);
    if (!ok) {
        std::fprintf(stderr, "EventLogBench: a run failed\n");
        return 1;
    }
    const double capKB = double(EventLogView::kMaximumLogLength) * 2 / 1024;
    std::printf("EventLogBench: %d events to TextPad\n", kEvents);
    std::printf("  without log %9.0f events/s, peak %ld KB\n", without, peakWithout);
    std::printf("  with log    %9.0f events/s, peak %ld KB, longest hold %.1f ms, %lld characters kept\n", with,
                peakWith, holdWith, charsWith);
    std::printf("  ratio %.2fx (goal <= 1.5x), memory +%ld KB (goal <= %.0f KB)\n", without / with,
                peakWith - peakWithout, capKB);
    return 0;
}

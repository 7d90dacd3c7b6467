/*
 * Decides which server addresses may be used, and runs transfers to them through a network module
 * that is loaded on demand. ResolveEndpoint yields an address or a problem text; PerformTransfer
 * checks the request, the module and the network in that order, then hands over to the module on
 * the calling thread. The background variant wraps this in a thread per transfer and passes the
 * result to the main thread. Running jobs sit in a mutex-guarded list, which quitting uses to
 * cancel and join them. The reachability probe has a lock of its own, because worker threads read
 * it.
 */
#include "SoftwareUpdate/QVXSecureTransfer.h"

#include "CocoaAdditions/QVXBundleAdditions.h"
#include "Foundation/Bundle.h"
#include "Foundation/MainThread.h"
#include "Foundation/SystemLog.h"
#include "SoftwareUpdate/QVXNetworkModule.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <memory>
#include <mutex>
#include <vector>

namespace QVX {
namespace {

// The network module, loaded on first use; null with the reason logged once when it can't be.
const NetworkModule* NetworkSupport(QString* problem)
{
    struct Loaded {
        const NetworkModule* module = nullptr;
        QString problem;
    };
    // A local static is initialised once, with other threads waiting for it, so simultaneous first
    // transfers load the module once. A failure is kept as well: there is no second try until the
    // program is restarted.
    static const Loaded loaded = [] {
        Loaded result;
        QString error;
        result.module = LoadBuiltInModule<NetworkModule>(QString::fromLatin1(NetworkModuleName), NetworkModuleSymbol,
                                                         NetworkModuleInterfaceVersion, &error);
        if (!result.module) {
            result.problem = QStringLiteral("network support is not installed (%1)").arg(error);
            Foundation::SystemLog("Servers can't be reached: %s", qPrintable(result.problem));
        }
        return result;
    }();
    if (problem)
        *problem = loaded.problem;
    return loaded.module;
}

// True when `text` holds a whole PEM certificate block; the certificate itself is read by the
// network module.
bool HoldsPemCertificate(const QByteArray& text)
{
    // The end marker is searched for from the begin marker on, so a stray end marker ahead of it
    // does not count. Empty text gives -1 and fails.
    const qsizetype begin = text.indexOf("-----BEGIN CERTIFICATE-----");
    return begin >= 0 && text.indexOf("-----END CERTIFICATE-----", begin) > begin;
}

std::mutex& ProbeMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<bool(const QUrl&)>& Probe()
{
    static std::function<bool(const QUrl&)> probe;
    return probe;
}

// One background transfer: its thread, the flag that cancels it and, on the main thread, the
// callback that hears its result.
struct BackgroundJob {
    // Set on quit and polled by the running transfer.
    std::atomic<bool> cancel{false};
    // Not owned here: the thread object deletes itself after its entry has left the job list.
    QThread* thread = nullptr;
    std::function<void(const TransferResult&)> done;  // main thread only
};

std::mutex& JobsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::shared_ptr<BackgroundJob>>& Jobs()
{
    static std::vector<std::shared_ptr<BackgroundJob>> jobs;
    return jobs;
}

// When the application quits, the transfers still running are cancelled and their threads
// joined, so that none outlives the objects it uses.
void CancelAndJoinAll()
{
    // Works on a copy, so the lock is not held during the waits; the shared pointers keep the jobs
    // alive meanwhile.
    std::vector<std::shared_ptr<BackgroundJob>> running;
    {
        std::lock_guard lock(JobsMutex());
        running = Jobs();
    }
    // All flags are set before the first wait, so the transfers wind down together and quitting
    // takes about as long as the slowest, not the sum of them.
    for (const auto& job : running)
        job->cancel = true;
    for (const auto& job : running)
        job->thread->wait();
}

void WatchApplicationQuit()
{
    static bool watching = false;
    // Without an application object nothing is marked as done, so a later call tries again; once
    // connected, further calls must not connect a second time.
    if (watching || !QCoreApplication::instance())
        return;
    watching = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                     CancelAndJoinAll);
}

}  // namespace

// Every failure returns with `problem` set and `url` still empty, which is what isValid tests.
SecureEndpoint ResolveEndpoint(const QString& infoKey, const char* serverVariable, const char* authorityFileVariable)
{
    SecureEndpoint endpoint;
    QString text = qEnvironmentVariable(serverVariable).trimmed();
    QString source = QString::fromLatin1(serverVariable);
    // A variable holding only blanks counts as unset and falls back to the bundle's value. A
    // malformed one does not fall back: it makes the endpoint unusable.
    if (text.isEmpty()) {
        const std::shared_ptr<Foundation::Bundle> bundle = Foundation::Bundle::MainBundle();
        text = bundle ? bundle->InfoString(infoKey).trimmed() : QString();
        source = QStringLiteral("the Info.plist value %1").arg(infoKey);
    }
    if (text.isEmpty()) {
        endpoint.problem = QStringLiteral("no server address is set (%1)").arg(infoKey);
        return endpoint;
    }
    // Strict mode rejects a malformed address instead of repairing it into one nobody wrote.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !IsPermittedServerURL(url)) {
        endpoint.problem = QStringLiteral("the server address from %1 is not an https address: %2").arg(source, text);
        return endpoint;
    }
    const QString authorityFile = qEnvironmentVariable(authorityFileVariable);
    if (!authorityFile.isEmpty()) {
        QFile file(authorityFile);
        // A certificate file is a few kilobytes; a larger one is not read whole.
        constexpr qint64 kMaximumAuthorityFileBytes = 1 << 20;
        // A file that can't be opened gives empty bytes and so fails the same test as one without
        // a certificate. A block that is not complete within the first 1 MiB is not seen.
        const QByteArray authorities = file.open(QIODevice::ReadOnly) ? file.read(kMaximumAuthorityFileBytes) : QByteArray();
        if (!HoldsPemCertificate(authorities)) {
            endpoint.problem = QStringLiteral("%1 names no readable certificate: %2")
                                   .arg(QString::fromLatin1(authorityFileVariable), authorityFile);
            return endpoint;
        }
        endpoint.extraAuthoritiesPem = authorities;
    }
    // Set last, so an endpoint whose authority file was refused never looks valid.
    endpoint.url = url;
    return endpoint;
}

bool IsPermittedServerURL(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
}

bool NetworkReachable(const QUrl& url)
{
    // The probe is copied under the lock and called outside it, so a slow probe blocks nobody and
    // one that replaces itself does not deadlock.
    std::function<bool(const QUrl&)> probe;
    {
        std::lock_guard lock(ProbeMutex());
        probe = Probe();
    }
    if (probe)
        return probe(url);
    const NetworkModule* module = NetworkSupport(nullptr);
    return module && module->reachable(url);
}

void SetNetworkReachabilityProbe(std::function<bool(const QUrl&)> probe)
{
    std::lock_guard lock(ProbeMutex());
    Probe() = std::move(probe);
}

TransferResult PerformTransfer(const TransferRequest& request, const std::atomic<bool>* cancel)
{
    TransferResult result;
    const QUrl url = request.endpoint.url;
    if (!request.endpoint.isValid()) {
        result.error = request.endpoint.problem;
        return result;
    }
    // Checked again because a request can be filled in without ResolveEndpoint.
    if (!IsPermittedServerURL(url)) {
        result.error = QStringLiteral("refusing a server address that is not https: %1").arg(url.toString());
        return result;
    }
    QString problem;
    // Looked up before reachability: a module that can't be loaded also makes the network count as
    // unreachable, and the caller would hear that instead of the real reason.
    const NetworkModule* module = NetworkSupport(&problem);
    if (!module) {
        result.error = problem;
        return result;
    }
    if (!NetworkReachable(url)) {
        result.status = TransferResult::Status::NetworkUnavailable;
        result.error = QStringLiteral("the network is not available");
        return result;
    }
    // The address rule travels as a function pointer, because the module does not link this code;
    // it applies the rule to each redirect.
    return module->transfer(request, cancel, IsPermittedServerURL);
}

void PerformTransferInBackground(TransferRequest request, std::function<void(const TransferResult&)> done)
{
    WatchApplicationQuit();
    auto job = std::make_shared<BackgroundJob>();
    job->done = std::move(done);
    // The thread's function and the main-thread callback each hold the job, so the cancel flag
    // outlives the transfer that reads it.
    job->thread = QThread::create([request = std::move(request), job] {
        const TransferResult result = PerformTransfer(request, &job->cancel);
        Foundation::PerformOnMainThread(
            [job, result] {
                if (job->done)
                    job->done(result);
                // Dropped here so that whatever the callback captured is released on the main
                // thread, even if the worker lets go of the job last.
                job->done = nullptr;
            },
            false);
    });
    job->thread->setObjectName(QStringLiteral("Server transfer"));
    {
        // Listed before the thread starts, so a fast transfer can't finish before its entry exists
        // and leave it behind for good.
        std::lock_guard lock(JobsMutex());
        Jobs().push_back(job);
    }
    QThread* thread = job->thread;
    // The thread object is the context, and it belongs to the thread that called this function, so
    // the clean-up runs there, once that thread's event loop gets to it.
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        {
            std::lock_guard lock(JobsMutex());
            auto& jobs = Jobs();
            std::erase_if(jobs, [thread](const std::shared_ptr<BackgroundJob>& each) { return each->thread == thread; });
        }
        // Comes after the entry is removed, so the list never holds a pointer to a deleted thread.
        thread->deleteLater();
    });
    thread->start();
}

// Counts list entries, which go in the clean-up after the thread ends; a transfer whose `done` has
// already been called may therefore still be counted.
int BackgroundTransfersRunning()
{
    std::lock_guard lock(JobsMutex());
    return int(Jobs().size());
}

}  // namespace QVX

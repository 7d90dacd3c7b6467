#include "SoftwareUpdate/QVXSecureTransfer.h"

#include "Foundation/Bundle.h"
#include "Foundation/MainThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

#include <memory>
#include <mutex>
#include <vector>

namespace QVX {
namespace {

bool IsLoopbackHost(const QString& host)
{
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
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

bool InterfaceUp(const QUrl& url)
{
    if (IsLoopbackHost(url.host()))
        return true;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        if ((flags & QNetworkInterface::IsUp) && (flags & QNetworkInterface::IsRunning) &&
            !(flags & QNetworkInterface::IsLoopBack) && !interface.addressEntries().isEmpty())
            return true;
    }
    return false;
}

// One background transfer: its thread, the flag that cancels it and, on the main thread, the
// callback that hears its result.
struct BackgroundJob {
    std::atomic<bool> cancel{false};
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
    std::vector<std::shared_ptr<BackgroundJob>> running;
    {
        std::lock_guard lock(JobsMutex());
        running = Jobs();
    }
    for (const auto& job : running)
        job->cancel = true;
    for (const auto& job : running)
        job->thread->wait();
}

void WatchApplicationQuit()
{
    static bool watching = false;
    if (watching || !QCoreApplication::instance())
        return;
    watching = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                     CancelAndJoinAll);
}

}  // namespace

SecureEndpoint ResolveEndpoint(const QString& infoKey, const char* serverVariable, const char* authorityFileVariable)
{
    SecureEndpoint endpoint;
    QString text = qEnvironmentVariable(serverVariable).trimmed();
    QString source = QString::fromLatin1(serverVariable);
    if (text.isEmpty()) {
        const std::shared_ptr<Foundation::Bundle> bundle = Foundation::Bundle::MainBundle();
        text = bundle ? bundle->InfoString(infoKey).trimmed() : QString();
        source = QStringLiteral("the Info.plist value %1").arg(infoKey);
    }
    if (text.isEmpty()) {
        endpoint.problem = QStringLiteral("no server address is set (%1)").arg(infoKey);
        return endpoint;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !IsPermittedServerURL(url)) {
        endpoint.problem = QStringLiteral("the server address from %1 is not an https address: %2").arg(source, text);
        return endpoint;
    }
    const QString authorityFile = qEnvironmentVariable(authorityFileVariable);
    if (!authorityFile.isEmpty()) {
        const QList<QSslCertificate> authorities = QSslCertificate::fromPath(authorityFile, QSsl::Pem);
        if (authorities.isEmpty()) {
            endpoint.problem = QStringLiteral("%1 names no readable certificate: %2")
                                   .arg(QString::fromLatin1(authorityFileVariable), authorityFile);
            return endpoint;
        }
        endpoint.extraAuthorities = authorities;
    }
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
    std::function<bool(const QUrl&)> probe;
    {
        std::lock_guard lock(ProbeMutex());
        probe = Probe();
    }
    return probe ? probe(url) : InterfaceUp(url);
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
    if (!IsPermittedServerURL(url)) {
        result.error = QStringLiteral("refusing a server address that is not https: %1").arg(url.toString());
        return result;
    }
    if (!NetworkReachable(url)) {
        result.status = TransferResult::Status::NetworkUnavailable;
        result.error = QStringLiteral("the network is not available");
        return result;
    }

    QNetworkAccessManager manager;
    QNetworkRequest netRequest(url);
    // Every redirect is checked here: an https answer may not send the request to http.
    netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    netRequest.setMaximumRedirectsAllowed(5);
    netRequest.setTransferTimeout(request.stallTimeoutMs);
    netRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    if (!request.endpoint.extraAuthorities.isEmpty())
        ssl.addCaCertificates(request.endpoint.extraAuthorities);
    netRequest.setSslConfiguration(ssl);

    QNetworkReply* reply = nullptr;
    if (request.method == "POST") {
        netRequest.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
        reply = manager.post(netRequest, request.body);
    } else {
        reply = manager.get(netRequest);
    }

    QEventLoop loop;
    QString refusal;
    QByteArray body;
    auto refuse = [&](const QString& why) {
        if (refusal.isEmpty())
            refusal = why;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
        // Never from https to anything less, and never to an address we would not ask.
        const bool downgrade = url.scheme().toLower() == QLatin1String("https") &&
                               target.scheme().toLower() != QLatin1String("https");
        if (IsPermittedServerURL(target) && !downgrade)
            emit reply->redirectAllowed();
        else
            refuse(QStringLiteral("the server redirected to an address that is not https: %1").arg(target.toString()));
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > request.maxResponseBytes)
            refuse(QStringLiteral("the answer is larger than %1 bytes").arg(request.maxResponseBytes));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() > request.maxResponseBytes)
            refuse(QStringLiteral("the answer is larger than %1 bytes").arg(request.maxResponseBytes));
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    const QDeadlineTimer deadline(request.totalTimeoutMs);
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (cancel && cancel->load())
            refuse(QStringLiteral("the transfer was cancelled"));
        else if (deadline.hasExpired())
            refuse(QStringLiteral("the server took too long to answer"));
    });
    watch.start();
    if (!reply->isFinished())
        loop.exec();
    watch.stop();

    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (refusal.isEmpty() && reply->error() == QNetworkReply::NoError) {
        body += reply->readAll();
        if (body.size() > request.maxResponseBytes)
            refusal = QStringLiteral("the answer is larger than %1 bytes").arg(request.maxResponseBytes);
        else if (result.httpStatus < 200 || result.httpStatus > 299)
            refusal = QStringLiteral("the server answered with HTTP status %1").arg(result.httpStatus);
    }
    if (!refusal.isEmpty()) {
        result.error = refusal;
    } else if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->error() == QNetworkReply::OperationCanceledError
                           ? QStringLiteral("the server stopped answering")
                           : reply->errorString();
    } else {
        result.status = TransferResult::Status::Succeeded;
        result.body = body;
    }
    delete reply;
    return result;
}

void PerformTransferInBackground(TransferRequest request, std::function<void(const TransferResult&)> done)
{
    WatchApplicationQuit();
    auto job = std::make_shared<BackgroundJob>();
    job->done = std::move(done);
    job->thread = QThread::create([request = std::move(request), job] {
        const TransferResult result = PerformTransfer(request, &job->cancel);
        Foundation::PerformOnMainThread(
            [job, result] {
                if (job->done)
                    job->done(result);
                job->done = nullptr;
            },
            false);
    });
    job->thread->setObjectName(QStringLiteral("Server transfer"));
    {
        std::lock_guard lock(JobsMutex());
        Jobs().push_back(job);
    }
    QThread* thread = job->thread;
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        {
            std::lock_guard lock(JobsMutex());
            auto& jobs = Jobs();
            std::erase_if(jobs, [thread](const std::shared_ptr<BackgroundJob>& each) { return each->thread == thread; });
        }
        thread->deleteLater();
    });
    thread->start();
}

int BackgroundTransfersRunning()
{
    std::lock_guard lock(JobsMutex());
    return int(Jobs().size());
}

}  // namespace QVX

// The built-in plug-in that talks to servers with Qt's network library (see QVXNetworkModule.h).
#include "SoftwareUpdate/QVXNetworkModule.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

namespace QVX {
namespace {

// Asks the local interfaces only: no name is looked up and no connection is made, so true does not
// promise that the server answers.
bool Reachable(const QUrl& url)
{
    const QHostAddress host(url.host());
    if (!host.isNull() && host.isLoopback())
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

// Turns Qt's asynchronous reply into a blocking call: handlers on a local event loop collect the
// body or record a refusal, and the outcome is worked out once the loop has ended.
TransferResult Transfer(const TransferRequest& request, const std::atomic<bool>* cancel, bool (*permitted)(const QUrl&))
{
    TransferResult result;
    const QUrl url = request.endpoint.url;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    if (!request.endpoint.extraAuthoritiesPem.isEmpty()) {
        const QList<QSslCertificate> authorities =
            QSslCertificate::fromData(request.endpoint.extraAuthoritiesPem, QSsl::Pem);
        // Stops here rather than going on with the system's authorities alone, which would hide
        // that the extra ones were never added.
        if (authorities.isEmpty()) {
            result.error = QStringLiteral("the extra certificate authorities hold no readable certificate");
            return result;
        }
        ssl.addCaCertificates(authorities);
    }

    QNetworkAccessManager manager;
    QNetworkRequest netRequest(url);
    // Every redirect is checked here: an https answer may not send the request to http.
    netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    netRequest.setMaximumRedirectsAllowed(5);
    // When no bytes move for this long, Qt aborts the reply itself, which shows up below as
    // OperationCanceledError with no refusal recorded.
    netRequest.setTransferTimeout(request.stallTimeoutMs);
    netRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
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
    // Keeps the first reason, since a later handler may refuse again. Aborting makes the reply
    // emit finished, which ends the loop.
    auto refuse = [&](const QString& why) {
        if (refusal.isEmpty())
            refusal = why;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
        // Never from https to anything less, and never to an address we would not ask.
        const bool downgrade = url.scheme().toLower() == QLatin1String("https") &&
                               target.scheme().toLower() != QLatin1String("https");
        if (permitted(target) && !downgrade)
            emit reply->redirectAllowed();
        else
            refuse(QStringLiteral("the server redirected to an address that is not https: %1").arg(target.toString()));
    });
    // A declared length over the limit ends the transfer before the body is read; an answer
    // without one is caught by the running count in readyRead.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > request.maxResponseBytes)
            refuse(QStringLiteral("the answer is larger than %1 bytes").arg(request.maxResponseBytes));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        // A body of exactly the limit passes: with the default of 1048576 bytes, 1048577 is the
        // first size refused.
        if (body.size() > request.maxResponseBytes)
            refuse(QStringLiteral("the answer is larger than %1 bytes").arg(request.maxResponseBytes));
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    const QDeadlineTimer deadline(request.totalTimeoutMs);
    // The cancel flag is a bare atomic that wakes nobody, so it is polled; a cancel or an expired
    // deadline is noticed about 50 ms late at most.
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (cancel && cancel->load())
            refuse(QStringLiteral("the transfer was cancelled"));
        else if (deadline.hasExpired())
            refuse(QStringLiteral("the server took too long to answer"));
    });
    watch.start();
    // A quit that comes before exec has no effect, so entering the loop with a finished reply
    // would wait for a signal already gone.
    if (!reply->isFinished())
        loop.exec();
    watch.stop();

    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Bytes may remain unread when the reply finishes, so they are added and the limit is tested
    // again. Qt reports a status such as 404 as an error of its own, which then takes the
    // errorString branch below.
    if (refusal.isEmpty() && reply->error() == QNetworkReply::NoError) {
        body += reply->readAll();
        if (body.size() > request.maxResponseBytes)
            refusal = QStringLiteral("the answer is larger than %1 bytes").arg(request.maxResponseBytes);
        else if (result.httpStatus < 200 || result.httpStatus > 299)
            refusal = QStringLiteral("the server answered with HTTP status %1").arg(result.httpStatus);
    }
    // The refusal goes first because abort leaves the reply with a general "cancelled" error that
    // would hide the real reason.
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

// Filled by position, so the order must match the fields of NetworkModule.
const NetworkModule kModule = {NetworkModuleInterfaceVersion, Reachable, Transfer};

}  // namespace
}  // namespace QVX

// C linkage keeps the exported name unmangled; it must stay equal to NetworkModuleSymbol, the text
// by which the loader asks for it.
extern "C" Q_DECL_EXPORT const QVX::NetworkModule* QVXNetworkModule()
{
    return &QVX::kModule;
}

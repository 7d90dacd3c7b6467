#pragma once
// Talking to the program's own servers (the update server, the crash-report server): one HTTP
// request on a worker thread of its own, its answer handed back on the main thread.
//
// Only https is used, except plain http to 127.0.0.1 (a server on this machine). Every
// redirect is held to the same rule, and one from https may only lead to https. An
// answer fails when it is not a 2xx status, is larger than its limit, stalls longer than the
// stall timeout, or takes longer than the whole-transfer timeout; TLS is verified against the
// system's certificate authorities plus any extra ones an endpoint names.
//
// The transfer itself runs in the built-in plug-in QVXNetworkSupport (QVXNetworkModule.h),
// loaded on the first transfer or look at the network: when it can't be loaded, transfers fail
// with "network support is not installed" and the network counts as unavailable.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>

namespace QVX {

// Where a server is: an address and the extra certificate authorities to trust for it.
struct SecureEndpoint {
    QUrl url;
    QByteArray extraAuthoritiesPem;  // PEM certificates to trust besides the system's
    QString problem;  // why there is no usable address (url is then empty)

    bool isValid() const { return !url.isEmpty(); }
};

// The address from the environment variable `serverVariable` when it is set, else from the
// main bundle's Info.plist value of `infoKey`. `authorityFileVariable` may name a PEM file of
// certificate authorities to trust in addition to the system's (for a test or staging server);
// a file that cannot be read or holds no PEM certificate makes the endpoint unusable (the
// certificates themselves are read by the transfer, which fails when none can be).
SecureEndpoint ResolveEndpoint(const QString& infoKey, const char* serverVariable, const char* authorityFileVariable);

// https with a host, or http to 127.0.0.1; nothing else.
bool IsPermittedServerURL(const QUrl& url);

// True when the host of `url` is the loopback address, or when a network interface other
// than the loopback one is up and running with an address.
bool NetworkReachable(const QUrl& url);
// Replaces that test (an empty function restores it); for tests that need "no network".
void SetNetworkReachabilityProbe(std::function<bool(const QUrl&)> probe);

struct TransferRequest {
    SecureEndpoint endpoint;            // the address to ask and the authorities to trust
    QByteArray method = "GET";          // GET or POST
    QByteArray body;                    // for POST
    QByteArray contentType;             // for POST
    int stallTimeoutMs = 30000;         // no byte for this long fails the transfer
    int totalTimeoutMs = 120000;        // the whole transfer
    qint64 maxResponseBytes = 1 << 20;  // a longer answer fails
};

struct TransferResult {
    enum class Status { Succeeded, NetworkUnavailable, Failed };
    Status status = Status::Failed;
    int httpStatus = 0;
    QByteArray body;
    QString error;  // a description for the log when the transfer failed

    bool succeeded() const { return status == Status::Succeeded; }
};

// Runs one transfer to its end on the calling thread, with a network manager and an event
// loop of its own. Setting `*cancel` ends it early (as failed).
TransferResult PerformTransfer(const TransferRequest& request, const std::atomic<bool>* cancel = nullptr);

// Runs PerformTransfer on a new thread and calls `done` with the result on the main thread.
// When the application quits, transfers still running are cancelled and waited for.
void PerformTransferInBackground(TransferRequest request, std::function<void(const TransferResult&)> done);

// How many background transfers have not yet finished their thread.
int BackgroundTransfersRunning();

}  // namespace QVX

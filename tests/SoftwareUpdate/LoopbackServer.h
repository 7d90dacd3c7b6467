#pragma once
// An https server on 127.0.0.1 for the tests, with the certificate of the fixtures. Each
// request is recorded and answered by the test's handler (one request per connection).
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace testsupport {

struct HttpRequest {
    QByteArray method;
    QByteArray target;  // as sent: path and query
    QString path;       // decoded
    QUrlQuery query;
    QByteArray contentType;
    QByteArray body;
};

struct HttpResponse {
    int status = 200;
    QByteArray body;
    QByteArray location;  // a Location header when not empty
    bool stall = false;   // read the request, then never answer
};

inline HttpResponse Reply(int status, const QByteArray& body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    return response;
}

inline HttpResponse Redirect(int status, const QByteArray& location)
{
    HttpResponse response = Reply(status, {});
    response.location = location;
    return response;
}

inline HttpResponse Stall()
{
    HttpResponse response;
    response.stall = true;
    return response;
}

// The fixtures' folder and files.
QString FixturePath(const QString& name);

class LoopbackServer : public QObject {
    Q_OBJECT
public:
    explicit LoopbackServer(QObject* parent = nullptr);
    ~LoopbackServer() override;

    bool isListening() const;
    QString baseURL() const;  // https://127.0.0.1:<port>

    std::function<HttpResponse(const HttpRequest&)> handler;
    QList<HttpRequest> requests;

private:
    void accept();
    void read(QTcpSocket* socket);

    std::unique_ptr<QTcpServer> m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
};

}  // namespace testsupport

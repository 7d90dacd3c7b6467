#include "LoopbackServer.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QUrl>

namespace testsupport {

QString FixturePath(const QString& name)
{
    return QStringLiteral(SOFTWARE_UPDATE_FIXTURES "/") + name;
}

LoopbackServer::LoopbackServer(QObject* parent) : QObject(parent)
{
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificateChain(QSslCertificate::fromPath(FixturePath(QStringLiteral("server.pem"))));
    QFile keyFile(FixturePath(QStringLiteral("server-key.pem")));
    keyFile.open(QIODevice::ReadOnly);
    ssl.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(ssl);
    m_server = std::move(server);
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &LoopbackServer::accept);
    m_server->listen(QHostAddress::LocalHost, 0);
}

LoopbackServer::~LoopbackServer()
{
    for (const QPointer<QTcpSocket>& socket : m_sockets)
        delete socket.data();
}

bool LoopbackServer::isListening() const
{
    return m_server->isListening();
}

QString LoopbackServer::baseURL() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_server->serverPort());
}

void LoopbackServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        m_sockets.append(socket);
        socket->setProperty("buffer", QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    }
}

void LoopbackServer::read(QTcpSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0 || socket->property("answered").toBool())
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    HttpRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qsizetype length = 0;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "content-type")
            request.contentType = value;
    }
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    const QUrl url(QStringLiteral("https://127.0.0.1") + QString::fromLatin1(request.target));
    request.path = url.path(QUrl::FullyDecoded);
    request.query = QUrlQuery(url);
    requests.append(request);
    socket->setProperty("answered", true);

    const HttpResponse response = handler ? handler(request) : Reply(404, "no handler");
    if (response.stall)
        return;
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\n";
    reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    reply += "Content-Type: application/xml\r\nConnection: close\r\n";
    if (!response.location.isEmpty())
        reply += "Location: " + response.location + "\r\n";
    reply += "\r\n" + response.body;
    socket->write(reply);
    socket->disconnectFromHost();
}

}  // namespace testsupport

#include "moc_LoopbackServer.cpp"

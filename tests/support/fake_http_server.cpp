/*
 * Answers HTTP requests on the loopback interface from a table of prepared routes and records the
 * requests it has read in full. Bytes are gathered per socket in onReadyRead() until a request is
 * whole; respond() then looks up its path. A connection serves one request, as the reply announces
 * its closing and the server hangs up. Everything runs on the event loop, so a test has to keep
 * that loop turning while it waits.
 */
#include "fake_http_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {
// Covers headers and body together; beyond it the connection is aborted without a reply or a
// record.
constexpr qsizetype MaxRequestBytes = 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}
} // namespace

FakeHttpServer::FakeHttpServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
}

bool FakeHttpServer::listen()
{
    // Port 0 lets the system pick a free port, so baseUrl() is only useful once this has
    // succeeded.
    return m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
}

QUrl FakeHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void FakeHttpServer::setRoute(const QString &path, const Route &route)
{
    m_routes.insert(path, route);
}

void FakeHttpServer::setRoute(const QString &path, int status, const QByteArray &body)
{
    Route route;
    route.status = status;
    route.body = body;
    setRoute(path, route);
}

void FakeHttpServer::clearRoutes()
{
    m_routes.clear();
}

QList<FakeHttpServer::Request> FakeHttpServer::requestsFor(const QString &path) const
{
    QList<Request> result;
    for (const Request &request : m_requests) {
        if (request.path == path)
            result.append(request);
    }
    return result;
}

void FakeHttpServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            // The socket is still emitting its signal here, so it can't be deleted directly.
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::onReadyRead(QTcpSocket *socket)
{
    // A request may arrive in several pieces. The first creates the buffer, and each later one
    // adds to it and parses again from the start.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    if (buffer.size() > MaxRequestBytes) {
        socket->abort();
        return;
    }
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // value() gives an empty array for a missing part, so a malformed first line leads to an empty
    // method or path, not an out-of-range access.
    request.method = requestLine.value(0);
    const QUrl target(QString::fromLatin1(requestLine.value(1)));
    // The query is kept apart, so /orders?id=5 is looked up as /orders.
    request.path = target.path();
    request.query = target.query();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        // Names are stored in lower case, so content-length is found however the client wrote it.
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                   lines.at(i).mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the length of the blank-line marker. With headerEnd 100, a length of 50 and 130
    // bytes gathered, only 26 body bytes are there, so it waits for more.
    if (buffer.size() - headerEnd - 4 < length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    // The buffer reference is no longer valid after this; the body has already been copied out.
    m_buffers.remove(socket);
    // Recorded before the signal and the reply, so a test woken by either finds it, even for a
    // silent or unknown route.
    m_requests.append(request);
    emit requestReceived(request);
    respond(socket, request);
}

void FakeHttpServer::respond(QTcpSocket *socket, const Request &request)
{
    const auto found = m_routes.constFind(request.path);
    Route route;
    if (found != m_routes.constEnd()) {
        route = *found;
    } else {
        route.status = 404;
        route.body = "not found";
        route.contentType = "text/plain";
    }
    if (route.silent)
        return;
    // During a delay the client may leave and the socket be deleted; the guard is then null and
    // nothing is sent.
    QPointer<QTcpSocket> guard(socket);
    const auto send = [guard, route] {
        if (!guard)
            return;
        QByteArray response = "HTTP/1.1 " + QByteArray::number(route.status) + ' '
                + reasonPhrase(route.status) + "\r\n";
        response += "Content-Type: " + route.contentType + "\r\n";
        response += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        response += "Connection: close\r\n\r\n";
        response += route.body;
        guard->write(response);
        // Closes only after the pending bytes have been written.
        guard->disconnectFromHost();
    };
    if (route.delayMsecs > 0)
        QTimer::singleShot(route.delayMsecs, this, send);
    else
        send();
}

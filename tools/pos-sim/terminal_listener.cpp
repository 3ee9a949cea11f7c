/*
 * Answers HTTP requests on one bound TCP port and passes on what they carried. Once start() has
 * succeeded, the base class hands requests to handleRequest(), which counts, decodes, replies and
 * then signals. Only the count is kept, so updateReceived is the way to get an update.
 */
#include "terminal_listener.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <memory>

TerminalListener::TerminalListener(QObject *parent)
    : QAbstractHttpServer(parent)
{ }

bool TerminalListener::start(const QHostAddress &address, quint16 port)
{
    // A non-zero port marks a started listener; a failed listen leaves it 0, so start() can be
    // retried.
    if (m_port != 0)
        return false;
    // A server of our own, so that a failed bind is reported instead of only logged.
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(address, port))
        return false;
    m_address = address;
    // Read back from the socket, since a requested port of 0 becomes a real one.
    m_port = server->serverPort();
    server->setParent(this);
    bind(server.release());
    return true;
}

bool TerminalListener::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    ++m_received;
    StatusUpdate update = StatusUpdate::fromBody(request.body());
    update.from = request.remoteAddress();
    update.receivedAt = QDateTime::currentDateTime();

    QHttpServerResponder responder = makeResponder(request, socket);
    // Tested first, so even an unreadable body gets the empty reply with status 200.
    if (m_replyEmpty) {
        responder.write(QByteArray(), QByteArrayLiteral("application/json"));
    } else if (update.isReadable()) {
        responder.write(successBody(), QByteArrayLiteral("application/json"));
    } else {
        const QJsonObject failure{{QStringLiteral("success"), false},
                                  {QStringLiteral("errorMessage"), update.problems().value(0)}};
        responder.write(QJsonDocument(failure).toJson(QJsonDocument::Compact),
                        QByteArrayLiteral("application/json"),
                        QHttpServerResponder::StatusCode::BadRequest);
    }
    // Unreadable updates are signalled too, so receivers must check isReadable().
    emit updateReceived(update);
    return true;
}

void TerminalListener::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // handleRequest takes every request; this only keeps the connection from hanging.
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

#include "intake_server.h"

#include "helper/debug_log.h"
#include "helper/server_helper.h"
#include "home/intake_tcp_server.h"

#include <QHttpServerRequest>
#include <QTcpSocket>

IntakeServer::IntakeServer(QObject *parent) : QAbstractHttpServer(parent) { }

IntakeServer::~IntakeServer() = default;

bool IntakeServer::start(const QHostAddress &address, quint16 port, QString *error)
{
    if (m_tcpServer) {
        if (error)
            *error = QStringLiteral("the intake server is already bound");
        return false;
    }
    auto *tcpServer = new IntakeTcpServer(this);
    if (!tcpServer->listen(address, port)) {
        if (error)
            *error = tcpServer->errorString();
        delete tcpServer;
        return false;
    }
    m_tcpServer = tcpServer;
    bind(tcpServer);
    return true;
}

void IntakeServer::stopListening()
{
    if (m_tcpServer)
        m_tcpServer->close();
}

bool IntakeServer::isListening() const
{
    return m_tcpServer && m_tcpServer->isListening();
}

QHostAddress IntakeServer::serverAddress() const
{
    return m_tcpServer ? m_tcpServer->serverAddress() : QHostAddress();
}

quint16 IntakeServer::serverPort() const
{
    return m_tcpServer ? m_tcpServer->serverPort() : 0;
}

ServerReply IntakeServer::makeReply(QTcpSocket *socket)
{
    if (!m_tcpServer)
        return ServerReply(socket);
    const IntakeTcpServer::RequestInfo info = m_tcpServer->requestStarted(socket);
    const QPointer<QTcpSocket> guarded(socket);
    ServerReply reply(socket, [tcpServer = m_tcpServer, guarded, ticket = info.ticket] {
        if (tcpServer && guarded)
            tcpServer->requestFinished(guarded, ticket);
    });
    reply.setHeadOnly(info.headOnly);
    reply.setWriter([tcpServer = m_tcpServer, guarded, info](const QByteArray &bytes) {
        if (tcpServer && guarded)
            tcpServer->deliver(guarded, info.ticket, bytes, info.closeAfter);
    });
    return reply;
}

bool IntakeServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    ServerReply reply = makeReply(socket);
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        ServerHelper::instance()->sendKitName(reply, request.url());
        break;
    case QHttpServerRequest::Method::Head: {
        // What a GET would answer, without its body and without storing its query.
        QUrl url = request.url();
        url.setQuery(QString());
        ServerHelper::instance()->sendKitName(reply, url);
        break;
    }
    case QHttpServerRequest::Method::Options:
        ServerHelper::instance()->sendOptions(reply);
        break;
    default:
        if (m_messageHandler) {
            const QHostAddress local = serverAddress();
            m_messageHandler(request, std::move(reply),
                             local.isNull() ? socket->localAddress().toString() : local.toString());
        } else {
            ServerHelper::instance()->sendError(reply, QStringLiteral("No message handler"));
        }
        break;
    }
    return true;
}

void IntakeServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // handleRequest answers everything; this only runs if that ever changes.
    ServerReply reply = makeReply(socket);
    ServerHelper::instance()->sendError(reply, QStringLiteral("Unhandled request ")
                                                       + request.url().toString());
}

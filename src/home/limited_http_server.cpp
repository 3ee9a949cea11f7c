/*
 * Runs an HTTP server over one IntakeTcpServer, which start() creates and keeps only if it could
 * listen. That TCP server then makes the replies too, and hands refused requests back through a
 * callback. The other methods check the pointer first, so they can be called before start().
 */
#include "limited_http_server.h"

#include "helper/server_helper.h"
#include "home/intake_tcp_server.h"

LimitedHttpServer::LimitedHttpServer(QObject *parent) : QAbstractHttpServer(parent) { }

LimitedHttpServer::~LimitedHttpServer() = default;

bool LimitedHttpServer::start(const QHostAddress &address, quint16 port, QString *error,
                              QAbstractSocket::SocketError *code)
{
    // stopListening() leaves the pointer set, so start() fails even after it: another address
    // takes a new object.
    if (m_tcpServer) {
        if (error)
            *error = QStringLiteral("the server is already bound");
        if (code)
            *code = QAbstractSocket::OperationError;
        return false;
    }
    auto *tcpServer = new IntakeTcpServer(this);
    connect(tcpServer, &QTcpServer::acceptError, this, &LimitedHttpServer::acceptFailed);
    if (!tcpServer->listen(address, port)) {
        if (error)
            *error = tcpServer->errorString();
        if (code)
            *code = tcpServer->serverError();
        // Deleted only once its error has been read; m_tcpServer is still null, so start() may be
        // tried again.
        delete tcpServer;
        return false;
    }
    // The TCP server is this server's child: it never outlives it.
    tcpServer->setRefusalReply(
            [this](ServerReply &reply, const QString &reason) { sendRefusal(reply, reason); });
    m_tcpServer = tcpServer;
    bind(tcpServer);
    return true;
}

void LimitedHttpServer::stopListening()
{
    if (m_tcpServer)
        m_tcpServer->close();
}

void LimitedHttpServer::retire()
{
    stopListening();
    // Connections already open are answered to the end; the server goes with the last.
    if (!m_tcpServer || m_tcpServer->openConnections() == 0) {
        // With no connection open, the signal awaited below might never come.
        deleteLater();
        return;
    }
    connect(m_tcpServer, &IntakeTcpServer::allConnectionsClosed, this, &QObject::deleteLater);
}

bool LimitedHttpServer::isListening() const
{
    return m_tcpServer && m_tcpServer->isListening();
}

QHostAddress LimitedHttpServer::serverAddress() const
{
    return m_tcpServer ? m_tcpServer->serverAddress() : QHostAddress();
}

quint16 LimitedHttpServer::serverPort() const
{
    // After start() with port 0 this is the port the system picked; 0 means nothing is listening.
    return m_tcpServer ? m_tcpServer->serverPort() : 0;
}

ServerReply LimitedHttpServer::makeReply(QTcpSocket *socket, QObject *context)
{
    // Without a TCP server the reply is built on the socket alone and context goes unused.
    if (!m_tcpServer)
        return ServerReply(socket);
    return m_tcpServer->makeReply(socket, context);
}

void LimitedHttpServer::sendRefusal(ServerReply &reply, const QString &reason)
{
    ServerHelper::instance()->sendError(reply, reason);
}

IntakeTcpServer *LimitedHttpServer::tcpServer() const
{
    return m_tcpServer;
}

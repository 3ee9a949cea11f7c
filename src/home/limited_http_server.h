#pragma once

#include "net/server_reply.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QPointer>
#include <QAbstractSocket>

class IntakeTcpServer;

// An HTTP server that listens through an IntakeTcpServer, so the intake's limits (body size,
// time-outs, at most 256 connections with the drain rule) hold for it: the intake server and
// the pickup page are both one. It lives and answers on the thread it was made on.
class LimitedHttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit LimitedHttpServer(QObject *parent = nullptr);
    ~LimitedHttpServer() override;

    // Binds a new listening socket; false with *error (and *code, which kind) when the
    // address or port cannot be had.
    bool start(const QHostAddress &address, quint16 port, QString *error = nullptr,
               QAbstractSocket::SocketError *code = nullptr);
    // Stops listening; connections already open are still served until they close.
    void stopListening();
    // Stops listening and deletes this server once its last connection has closed.
    void retire();
    bool isListening() const;

    QHostAddress serverAddress() const;
    quint16 serverPort() const;
    IntakeTcpServer *tcpServer() const;

signals:
    // The listening socket stopped accepting (out of descriptors, say).
    void acceptFailed();

protected:
    // The reply to the request being handled, finished through context's thread.
    ServerReply makeReply(QTcpSocket *socket, QObject *context);
    // Answers a request refused by the limits; the intake's error reply unless overridden.
    virtual void sendRefusal(ServerReply &reply, const QString &reason);

private:
    QPointer<IntakeTcpServer> m_tcpServer;
};

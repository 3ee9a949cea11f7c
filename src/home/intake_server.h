#pragma once

#include "helper/server_reply.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QPointer>

#include <functional>

class IntakeTcpServer;
class QHttpServerRequest;

// The HTTP side of the intake server. GET gets the kit-name reply and OPTIONS the options
// reply, whatever the path; every other method is a message, handed to the message handler
// together with the reply it must write. Listens through an IntakeTcpServer, which enforces
// the connection limits.
class IntakeServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    // The handler may keep the reply and write it later; the request is only valid during
    // the call.
    using MessageHandler = std::function<void(const QHttpServerRequest &request, ServerReply reply,
                                              const QString &serverAddress)>;

    explicit IntakeServer(QObject *parent = nullptr);
    ~IntakeServer() override;

    void setMessageHandler(MessageHandler handler) { m_messageHandler = std::move(handler); }

    // Binds a new listening socket; false with *error when the address or port cannot be had.
    bool start(const QHostAddress &address, quint16 port, QString *error = nullptr);
    // Stops listening; connections already open are still served until they close.
    void stopListening();
    bool isListening() const;

    QHostAddress serverAddress() const;
    quint16 serverPort() const;
    IntakeTcpServer *tcpServer() const { return m_tcpServer; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    ServerReply makeReply(QTcpSocket *socket);

    QPointer<IntakeTcpServer> m_tcpServer;
    MessageHandler m_messageHandler;
};

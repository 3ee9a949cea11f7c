#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

// The listening socket of the intake server, enforcing its limits while the HTTP server does
// the parsing:
// - a request body over the limit (8 MiB) gets the error reply; the rest of what the client
//   sends is read and dropped for a short while, so the client sees the reply rather than a
//   reset, and then the connection is closed. A request head over the same limit likewise.
// - past the connection limit (256 open), a new connection is closed at once.
// - a connection with no traffic for the idle time (30 s) is closed, unless one of its
//   requests is still being answered. One sweep (every second, or a quarter of a shorter
//   idle time) finds them, so no timer is touched per request.
// It sees each incoming byte before the HTTP server does: its read handler is connected first.
class IntakeTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    static constexpr qint64 DefaultMaxBodyBytes = 8 * 1024 * 1024;
    static constexpr int DefaultMaxConnections = 256;
    static constexpr int DefaultIdleTimeoutMsecs = 30000;
    // The HTTP parser gives up on a head past 80 KiB and then leaves the client unanswered;
    // a head past this smaller limit is answered with the error reply instead.
    static constexpr qint64 MaxHeadBytes = 64 * 1024;
    // How long a rejected client may keep sending before it is cut off, and how long it may
    // pause before that.
    static constexpr int DrainMaxMsecs = 5000;
    static constexpr int DrainQuietMsecs = 500;

    explicit IntakeTcpServer(QObject *parent = nullptr);
    ~IntakeTcpServer() override;

    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
    qint64 maxBodyBytes() const { return m_maxBodyBytes; }
    void setMaxConnections(int count) { m_maxConnections = count; }
    int maxConnections() const { return m_maxConnections; }
    void setIdleTimeout(int msecs);
    int idleTimeout() const { return m_idleTimeoutMsecs; }

    // Connections accepted and not yet closed.
    int openConnections() const;
    quint64 rejectedConnections() const { return m_rejectedConnections; }
    quint64 oversizedRequests() const { return m_oversizedRequests; }
    quint64 idleClosed() const { return m_idleClosed; }

    // The HTTP server calls these around each request it answers: while a request is open
    // the connection is not idle. requestStarted also ends the byte count of a request whose
    // length the head did not give.
    void requestStarted(QTcpSocket *socket);
    void requestFinished(QTcpSocket *socket);

signals:
    void connectionRejected();
    void requestTooLarge();
    void idleConnectionClosed();
    // The last accepted connection has closed.
    void allConnectionsClosed();

protected:
    void incomingConnection(qintptr handle) override;

private:
    struct Connection
    {
        QByteArray head;            // the current request's head so far
        qint64 bodyRemaining = 0;   // body bytes still to come, when the head gave a length
        qint64 unboundedBody = -1;  // bytes of a body without a length so far; -1: none
        qint64 lastActivity = 0; // on m_clock
        int openRequests = 0;
        QObject *sentinel = nullptr; // the socket's child: its end tells us the socket's
        bool rejected = false;
    };

    void onReadyRead(QTcpSocket *socket);
    void onGone(QTcpSocket *socket);
    // The reason to refuse the request the bytes belong to, or an empty text.
    QString account(Connection &connection, QByteArray bytes) const;
    void reject(QTcpSocket *socket, Connection &connection, const QString &reason);
    void sweepIdle();
    void touch(Connection &connection);

    QHash<QTcpSocket *, Connection> m_connections;
    QElapsedTimer m_clock;
    QTimer m_sweepTimer;
    qint64 m_maxBodyBytes = DefaultMaxBodyBytes;
    int m_maxConnections = DefaultMaxConnections;
    int m_idleTimeoutMsecs = DefaultIdleTimeoutMsecs;
    quint64 m_rejectedConnections = 0;
    quint64 m_oversizedRequests = 0;
    quint64 m_idleClosed = 0;
};

#pragma once

#include "net/request_framer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <optional>

class QTcpSocket;
class ServerReply;

// The listening socket of the intake server, enforcing its limits while the HTTP server does
// the parsing:
// - a request body over the limit (8 MiB) gets the error reply; the rest of what the client
//   sends is read and dropped for a short while, so the client sees the reply rather than a
//   reset, and then the connection is closed. A request head over the same limit, a request
//   line that is not HTTP, a malformed header line, and a request whose length is ambiguous (Content-Length headers
//   that differ, or Content-Length beside Transfer-Encoding) likewise. The whole requests
//   before a refused one are still handed to the HTTP server and answered first; the drain
//   begins once the error reply is out.
// - past the connection limit (256 open), a new connection is admitted by closing the one
//   idle longest, or failing that the one whose request head has been incomplete longest, or
//   failing that the one whose body has come slowest on average, among bodies that have been
//   coming for at least the body time-out (a body that keeps trickling is never stalled).
//   Bodies are judged by pace, not age, so a large body from a slow POS outlasts tricklers
//   that began after it. When every body is younger than the time-out (slow bodies replaced
//   before they get that old), the slowest of those at least 50 ms old gives way, so such a
//   flood never shuts out a POS, even one whose own upload takes a while; failing that the
//   youngest body, and a connection not heard from yet, a moment after it was accepted, is
//   taken last. Nothing
//   is cut unless a new connection needs the room.
// - a connection with no traffic for the idle time (30 s), a request head not complete 10 s
//   after its first byte and a body that makes no progress for 10 s are closed. One sweep
//   finds them, so no timer is touched per request.
// - replies on one connection leave in the order of their requests, and the connection is
//   closed after a reply when its request asked for that; nothing after such a request is
//   read. A reply that ends its connection, a refusal's too, carries "Connection: close". "100 Continue" leaves in the same
//   order: once the replies before its request are out.
// It sees each incoming byte before the HTTP server does: its read handler is connected first.
class IntakeTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    static constexpr qint64 DefaultMaxBodyBytes = 8 * 1024 * 1024;
    static constexpr int DefaultMaxConnections = 256;
    static constexpr int DefaultIdleTimeoutMsecs = 30000;
    static constexpr int DefaultHeadTimeoutMsecs = 10000;
    static constexpr int DefaultBodyTimeoutMsecs = 10000;
    // How long a rejected client may keep sending before it is cut off, and how long it may
    // pause before that.
    static constexpr int DrainMaxMsecs = 5000;
    static constexpr int DrainQuietMsecs = 500;
    // How long a connection that has sent nothing yet is spared by admission, so the POS just
    // admitted is not closed by the next newcomer before its request is read.
    static constexpr int FirstBytesGraceMsecs = 25;
    // How long a body must have been coming before admission judges it by its pace, so a
    // body begun a moment ago is not measured on no data.
    static constexpr int BodyPaceGraceMsecs = 50;

    static constexpr qint64 MaxHeadBytes = RequestFramer::MaxHeadBytes;
    using RequestInfo = RequestFramer::Request;

    explicit IntakeTcpServer(QObject *parent = nullptr);
    ~IntakeTcpServer() override;

    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
    qint64 maxBodyBytes() const { return m_maxBodyBytes; }
    void setMaxConnections(int count) { m_maxConnections = count; }
    int maxConnections() const { return m_maxConnections; }
    // Writes the reply to a refused request (the intake's error reply when not set).
    using RefusalReply = std::function<void(ServerReply &reply, const QString &reason)>;
    void setRefusalReply(RefusalReply reply) { m_refusalReply = std::move(reply); }
    void setIdleTimeout(int msecs);
    int idleTimeout() const { return m_idleTimeoutMsecs; }
    void setHeadTimeout(int msecs);
    int headTimeout() const { return m_headTimeoutMsecs; }
    void setBodyTimeout(int msecs);
    int bodyTimeout() const { return m_bodyTimeoutMsecs; }

    // Connections accepted and not yet closed; may be read from any thread.
    int openConnections() const { return m_openConnections; }
    // These counts may be read from any thread.
    quint64 rejectedConnections() const { return m_rejectedConnections; }
    quint64 evictedConnections() const { return m_evictedConnections; }
    quint64 oversizedRequests() const { return m_oversizedRequests; }
    quint64 idleClosed() const { return m_idleClosed; }

    // The HTTP server calls these around each request it answers: while a request is open
    // the connection is not idle. requestStarted, called as the server takes the request and
    // before it reads the socket again, gives what the request's head asked for;
    // requestFinished ends it, closing the connection when its reply was dropped unwritten.
    RequestInfo requestStarted(QTcpSocket *socket);
    void requestFinished(QTcpSocket *socket, quint64 ticket);
    // The reply to the request the socket's HTTP server takes now, with requestStarted done:
    // writing it, or dropping it, reaches this server through context's thread, so the reply
    // may be finished on any thread.
    ServerReply makeReply(QTcpSocket *socket, QObject *context);
    // Writes the reply of one request once every earlier reply of the connection is out.
    void deliver(QTcpSocket *socket, quint64 ticket, const QByteArray &bytes, bool closeAfter);
    // Waits, at most until the deadline, for what the replies left in the sockets' buffers to
    // be written: at exit, before the sockets go.
    void flushReplies(QDeadlineTimer deadline);

signals:
    void connectionRejected();
    void requestTooLarge();
    void idleConnectionClosed();
    // The last accepted connection has closed.
    void allConnectionsClosed();

protected:
    void incomingConnection(qintptr handle) override;

private:
    struct Outgoing
    {
        QByteArray bytes;
        bool closeAfter = false;
        bool dropped = false;
    };

    struct Connection
    {
        RequestFramer framer;       // where its requests begin and end
        qint64 lastActivity = 0; // on m_clock
        int openRequests = 0;
        quint64 nextToWrite = 0;    // the ticket whose reply goes out next
        QMap<quint64, Outgoing> waiting; // replies ready before an earlier one
        QObject *sentinel = nullptr; // the socket's child: its end tells us the socket's
        bool rejected = false;
        std::optional<quint64> refusedTicket; // the error reply, which the drain follows
        bool closing = false;       // the last reply to write is out: no more
        bool heard = false;         // any byte has come

        bool isIdle() const
        {
            return openRequests == 0 && !framer.inHead() && !framer.inBody()
                    && !framer.hasParsed();
        }
    };

    void onReadyRead(QTcpSocket *socket);
    void onGone(QTcpSocket *socket);
    void reject(QTcpSocket *socket, Connection &connection);
    // Keeps the HTTP server from reading any more of the socket: what is there and what the
    // client still sends is read and dropped.
    static void dropInput(QTcpSocket *socket);
    // Reads and drops what the client still sends for a short while, then closes.
    void drainThenClose(QTcpSocket *socket);
    void writeReady(QTcpSocket *socket, Connection &connection);
    void writeContinue(QTcpSocket *socket, Connection &connection);
    // Makes room for one more connection; false when every open one is busy.
    bool evictOne();
    void closeNow(QTcpSocket *socket);
    void sweep();
    void updateSweepInterval();
    void touch(Connection &connection);

    QHash<QTcpSocket *, Connection> m_connections;
    QElapsedTimer m_clock;
    QTimer m_sweepTimer;
    qint64 m_maxBodyBytes = DefaultMaxBodyBytes;
    int m_maxConnections = DefaultMaxConnections;
    RefusalReply m_refusalReply;
    int m_idleTimeoutMsecs = DefaultIdleTimeoutMsecs;
    int m_headTimeoutMsecs = DefaultHeadTimeoutMsecs;
    int m_bodyTimeoutMsecs = DefaultBodyTimeoutMsecs;
    std::atomic<int> m_openConnections{ 0 };
    std::atomic<quint64> m_rejectedConnections{ 0 };
    std::atomic<quint64> m_evictedConnections{ 0 };
    std::atomic<quint64> m_oversizedRequests{ 0 };
    std::atomic<quint64> m_idleClosed{ 0 };
};

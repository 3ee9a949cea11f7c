#include "intake_tcp_server.h"

#include "helper/server_helper.h"
#include "net/request_framer.h"
#include "net/server_reply.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

const QByteArray ContinueLine = QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n");

// Whether one's body has come at a lower average pace than other's.
bool slowerBody(const RequestFramer &one, const RequestFramer &other, qint64 now)
{
    // Bytes per millisecond since each body began; the older of two at the same pace.
    const double oneRate = double(one.bodyBytes()) / double(qMax<qint64>(1, now - one.bodyStarted()));
    const double otherRate = double(other.bodyBytes()) / double(qMax<qint64>(1, now - other.bodyStarted()));
    if (oneRate != otherRate)
        return oneRate < otherRate;
    return one.bodyStarted() < other.bodyStarted();
}

// The reply with "Connection: close" after its status line: the connection ends after it.
QByteArray withClose(const QByteArray &reply)
{
    const qsizetype lineEnd = reply.indexOf("\r\n");
    if (lineEnd < 0)
        return reply;
    return reply.first(lineEnd + 2) + "Connection: close\r\n" + reply.sliced(lineEnd + 2);
}

} // namespace

IntakeTcpServer::IntakeTcpServer(QObject *parent) : QTcpServer(parent)
{
    m_clock.start();
    updateSweepInterval();
    connect(&m_sweepTimer, &QTimer::timeout, this, &IntakeTcpServer::sweep);
}

void IntakeTcpServer::setIdleTimeout(int msecs)
{
    m_idleTimeoutMsecs = msecs;
    updateSweepInterval();
}

void IntakeTcpServer::setHeadTimeout(int msecs)
{
    m_headTimeoutMsecs = msecs;
    updateSweepInterval();
}

void IntakeTcpServer::setBodyTimeout(int msecs)
{
    m_bodyTimeoutMsecs = msecs;
    updateSweepInterval();
}

void IntakeTcpServer::updateSweepInterval()
{
    const int shortest = std::min({ m_idleTimeoutMsecs, m_headTimeoutMsecs, m_bodyTimeoutMsecs });
    m_sweepTimer.setInterval(qBound(10, shortest / 4, 1000));
}

IntakeTcpServer::~IntakeTcpServer()
{
    // The sockets are our children and die after our members: nothing of theirs may call
    // back into this object from then on.
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        QObject::disconnect(it.key(), nullptr, this, nullptr);
        if (it->sentinel)
            QObject::disconnect(it->sentinel, nullptr, this, nullptr);
    }
    m_connections.clear();
}

IntakeTcpServer::RequestInfo IntakeTcpServer::requestStarted(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return {};
    ++it->openRequests;
    // The parser has just read this request whole and left the rest unread.
    const RequestInfo request = it->framer.takeNext(it->framer.offset() - socket->bytesAvailable());
    if (request.closeAfter) {
        // Its reply is the connection's last: no request after it may be taken, let alone
        // applied unanswered.
        if (socket->isTransactionStarted())
            socket->commitTransaction();
        dropInput(socket);
    }
    return request;
}

ServerReply IntakeTcpServer::makeReply(QTcpSocket *socket, QObject *context)
{
    const RequestInfo info = requestStarted(socket);
    const QPointer<IntakeTcpServer> tcpServer(this);
    const QPointer<QTcpSocket> guarded(socket);
    const QPointer<QObject> guardedContext(context);
    ServerReply reply(socket, [guardedContext, tcpServer, guarded, ticket = info.ticket] {
        if (guardedContext) {
            QMetaObject::invokeMethod(guardedContext, [tcpServer, guarded, ticket] {
                if (tcpServer && guarded)
                    tcpServer->requestFinished(guarded, ticket);
            });
        }
    });
    reply.setHeadOnly(info.headOnly);
    reply.setWriter([guardedContext, tcpServer, guarded, info](const QByteArray &bytes) {
        if (guardedContext) {
            QMetaObject::invokeMethod(guardedContext, [tcpServer, guarded, info, bytes] {
                if (tcpServer && guarded)
                    tcpServer->deliver(guarded, info.ticket, bytes, info.closeAfter);
            });
        }
    });
    return reply;
}

void IntakeTcpServer::requestFinished(QTcpSocket *socket, quint64 ticket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    if (it->openRequests > 0)
        --it->openRequests;
    touch(*it);
    if (ticket >= it->nextToWrite && !it->waiting.contains(ticket)) {
        // Dropped unwritten: the replies after it would answer the wrong requests.
        it->waiting.insert(ticket, { {}, true, true });
        writeReady(socket, *it);
    }
}

void IntakeTcpServer::deliver(QTcpSocket *socket, quint64 ticket, const QByteArray &bytes,
                              bool closeAfter)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(bytes);
            socket->flush();
        }
        return;
    }
    if (ticket < it->nextToWrite || it->closing)
        return;
    it->waiting.insert(ticket, { bytes, closeAfter, false });
    writeReady(socket, *it);
}

void IntakeTcpServer::flushReplies(QDeadlineTimer deadline)
{
    const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
    for (QTcpSocket *socket : sockets) {
        while (socket->state() != QAbstractSocket::UnconnectedState && socket->bytesToWrite() > 0
               && !deadline.hasExpired()) {
            if (!socket->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
        }
    }
}

void IntakeTcpServer::writeReady(QTcpSocket *socket, Connection &connection)
{
    bool wrote = false;
    while (!connection.closing && !connection.waiting.isEmpty()
           && connection.waiting.firstKey() == connection.nextToWrite) {
        const Outgoing out = connection.waiting.take(connection.nextToWrite++);
        if (out.dropped) {
            connection.closing = true;
            break;
        }
        const bool refusal = connection.refusedTicket == connection.nextToWrite - 1;
        socket->write(out.closeAfter || refusal ? withClose(out.bytes) : out.bytes);
        wrote = true;
        connection.closing = out.closeAfter;
        if (refusal)
            drainThenClose(socket);
    }
    if (wrote) {
        socket->flush(); // out now rather than on the next turn of the event loop
        writeContinue(socket, connection);
    }
    if (connection.closing) {
        connection.waiting.clear();
        // Leaves once what was written is out.
        dropInput(socket);
        QTimer::singleShot(0, socket, &QAbstractSocket::disconnectFromHost);
    }
}

void IntakeTcpServer::incomingConnection(qintptr handle)
{
    if (openConnections() >= m_maxConnections && !evictOne()) {
        QTcpSocket refused;
        if (refused.setSocketDescriptor(handle))
            refused.abort();
        ++m_rejectedConnections;
        emit connectionRejected();
        return;
    }

    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        ServerHelper::logError(QStringLiteral("Intake connection not accepted: ")
                               + socket->errorString());
        delete socket;
        return;
    }

    Connection connection;
    connection.lastActivity = m_clock.elapsed();
    // A child of the socket: its destruction tells us the socket is gone even when the
    // socket's own signals have been disconnected (the HTTP parser does that on malformed
    // input).
    connection.sentinel = new QObject(socket);
    connect(connection.sentinel, &QObject::destroyed, this, [this, socket] { onGone(socket); });

    // Connected before the HTTP server connects its own reader, so every byte is counted
    // before it is parsed.
    connect(socket, &QIODevice::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QIODevice::bytesWritten, this, [this, socket] {
        const auto it = m_connections.find(socket);
        if (it != m_connections.end())
            touch(*it);
    });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { onGone(socket); });

    m_connections.insert(socket, connection);
    m_openConnections = int(m_connections.size());
    if (!m_sweepTimer.isActive())
        m_sweepTimer.start();
    addPendingConnection(socket);
}

bool IntakeTcpServer::evictOne()
{
    // The one idle longest, as keep-alive connections are drained elsewhere; failing that the
    // one whose head has been incomplete longest; failing that the one whose body comes
    // slowest, once its body has come for a whole body time-out; failing that the slowest of
    // the younger bodies, so bodies replaced before they are that old never shut a POS out,
    // not even one still sending its own body at full speed; failing that the youngest body,
    // as one begun a moment ago has no pace yet; and last a connection so new it has not been
    // heard yet (the POS admitted a moment ago). A connection with a request being answered
    // is never taken.
    const qint64 now = m_clock.elapsed();
    QTcpSocket *idlest = nullptr;
    qint64 idleSince = 0;
    QTcpSocket *newest = nullptr;
    qint64 newSince = 0;
    QTcpSocket *slowestHead = nullptr;
    qint64 headSince = 0;
    QTcpSocket *slowestBody = nullptr;
    const Connection *slowestBodyConnection = nullptr;
    QTcpSocket *slowestYoungBody = nullptr;
    const Connection *slowestYoungBodyConnection = nullptr;
    QTcpSocket *youngestBody = nullptr;
    qint64 youngestSince = 0;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if (it->rejected || it->closing)
            continue;
        if (it->isIdle()) {
            const bool unheard = !it->heard && now - it->lastActivity < FirstBytesGraceMsecs;
            QTcpSocket *&pick = unheard ? newest : idlest;
            qint64 &since = unheard ? newSince : idleSince;
            if (!pick || it->lastActivity < since) {
                pick = it.key();
                since = it->lastActivity;
            }
        } else if (it->openRequests > 0) {
            continue;
        } else if (it->framer.inHead() && !it->framer.inBody()) {
            if (!slowestHead || it->framer.headStarted() < headSince) {
                slowestHead = it.key();
                headSince = it->framer.headStarted();
            }
        } else if (it->framer.inBody() && now - it->framer.bodyStarted() >= m_bodyTimeoutMsecs) {
            if (!slowestBodyConnection || slowerBody(it->framer, slowestBodyConnection->framer, now)) {
                slowestBody = it.key();
                slowestBodyConnection = &it.value();
            }
        } else if (it->framer.inBody() && now - it->framer.bodyStarted() >= BodyPaceGraceMsecs) {
            if (!slowestYoungBodyConnection
                || slowerBody(it->framer, slowestYoungBodyConnection->framer, now)) {
                slowestYoungBody = it.key();
                slowestYoungBodyConnection = &it.value();
            }
        } else if (it->framer.inBody()) {
            if (!youngestBody || it->framer.bodyStarted() > youngestSince) {
                youngestBody = it.key();
                youngestSince = it->framer.bodyStarted();
            }
        }
    }
    QTcpSocket *victim = idlest ? idlest
            : slowestHead       ? slowestHead
            : slowestBody       ? slowestBody
            : slowestYoungBody  ? slowestYoungBody
            : youngestBody      ? youngestBody
                                : newest;
    if (!victim)
        return false;
    ++m_evictedConnections;
    closeNow(victim);
    return true;
}

void IntakeTcpServer::closeNow(QTcpSocket *socket)
{
    socket->abort();
    // Gone from the count now, whatever the HTTP server does with the socket later.
    onGone(socket);
    // The HTTP server deletes a socket when it disconnects, unless its signals were cut.
    socket->deleteLater();
}

void IntakeTcpServer::onReadyRead(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end() || it->rejected)
        return;
    touch(*it);
    it->heard = true;
    // What the HTTP server has not read yet. It reads one request a turn and signals again
    // for what follows, so the start of this may have been taken here before.
    const qint64 unread = socket->bytesAvailable();
    const qint64 seen = it->framer.unreadSeen();
    const QByteArray fresh = unread > seen ? socket->peek(unread).sliced(seen) : QByteArray();
    it->framer.feed(fresh, m_clock.elapsed(), m_maxBodyBytes);
    // The whole requests before a refused one are the HTTP server's to take first, a turn
    // each; it stops short of the refused one.
    if (it->framer.refused()) {
        if (!it->framer.hasParsed())
            reject(socket, *it);
        return;
    }
    writeContinue(socket, *it);
}

void IntakeTcpServer::writeContinue(QTcpSocket *socket, Connection &connection)
{
    // The client waits for this before sending the body; in turn, once the replies before
    // it are out, so it never lands inside one of them.
    const std::optional<quint64> ticket = connection.framer.continueWanted();
    if (!ticket || *ticket != connection.nextToWrite || connection.closing || connection.rejected)
        return;
    connection.framer.continueSent();
    socket->write(ContinueLine);
    socket->flush();
}

void IntakeTcpServer::reject(QTcpSocket *socket, Connection &connection)
{
    const QString reason = connection.framer.refusal();
    connection.rejected = true;
    ++m_oversizedRequests;
    ServerHelper::logError(QStringLiteral("Intake request refused: ") + reason);

    // The HTTP server must not see any more of this connection.
    if (socket->isTransactionStarted())
        socket->rollbackTransaction();
    dropInput(socket);

    // In turn after the replies to the requests before it, which may still be on their way.
    const RequestInfo refused = connection.framer.takeRefused();
    connection.refusedTicket = refused.ticket;
    ServerReply reply(socket);
    // A HEAD gets no body here either: its client would read one as its next reply.
    reply.setHeadOnly(refused.headOnly);
    // Not closed after the reply: the drain that follows it lets the client read it first.
    reply.setWriter([this, socket, ticket = refused.ticket](const QByteArray &bytes) {
        deliver(socket, ticket, bytes, false);
    });
    if (m_refusalReply)
        m_refusalReply(reply, reason);
    else
        ServerHelper::instance()->sendError(reply, reason);
    emit requestTooLarge();
}

void IntakeTcpServer::dropInput(QTcpSocket *socket)
{
    QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
    socket->readAll();
    connect(socket, &QIODevice::readyRead, socket, [socket] { socket->readAll(); });
}

void IntakeTcpServer::drainThenClose(QTcpSocket *socket)
{
    auto *quiet = new QTimer(socket);
    quiet->setSingleShot(true);
    quiet->setInterval(DrainQuietMsecs);
    connect(quiet, &QTimer::timeout, socket, &QAbstractSocket::disconnectFromHost);
    connect(socket, &QIODevice::readyRead, quiet, qOverload<>(&QTimer::start));
    quiet->start();
    QTimer::singleShot(DrainMaxMsecs, socket, &QAbstractSocket::disconnectFromHost);
}

void IntakeTcpServer::sweep()
{
    const qint64 now = m_clock.elapsed();
    QList<QPointer<QTcpSocket>> expired;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if (it->rejected)
            continue;
        const bool idle = it->openRequests == 0 && now - it->lastActivity >= m_idleTimeoutMsecs;
        const bool slowHead = it->framer.inHead() && now - it->framer.headStarted() >= m_headTimeoutMsecs;
        const bool stalledBody = it->framer.inBody()
                && now - it->framer.lastBodyProgress() >= m_bodyTimeoutMsecs;
        if (idle || slowHead || stalledBody)
            expired.append(it.key());
    }
    for (const QPointer<QTcpSocket> &socket : expired) {
        if (!socket)
            continue;
        ++m_idleClosed;
        emit idleConnectionClosed();
        closeNow(socket);
    }
}

void IntakeTcpServer::onGone(QTcpSocket *socket)
{
    if (!m_connections.remove(socket))
        return;
    m_openConnections = int(m_connections.size());
    if (!m_connections.isEmpty())
        return;
    m_sweepTimer.stop();
    emit allConnectionsClosed();
}

void IntakeTcpServer::touch(Connection &connection)
{
    connection.lastActivity = m_clock.elapsed();
}

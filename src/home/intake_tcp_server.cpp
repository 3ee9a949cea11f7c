#include "intake_tcp_server.h"

#include "helper/debug_log.h"
#include "helper/server_helper.h"
#include "helper/server_reply.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

struct HeadInfo
{
    qint64 contentLength = 0;
    bool chunked = false;
    bool valid = true;
};

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.chop(1);
    return text;
}

bool isHeader(QByteArrayView name, const char *wanted)
{
    return name.size() == qsizetype(qstrlen(wanted))
            && qstrnicmp(name.data(), name.size(), wanted, name.size()) == 0;
}

// Scans the head in place: it is read for every request.
HeadInfo readHead(QByteArrayView head)
{
    HeadInfo info;
    while (!head.isEmpty()) {
        const qsizetype end = head.indexOf('\n');
        const QByteArrayView line = end < 0 ? head : head.first(end);
        head = end < 0 ? QByteArrayView() : head.sliced(end + 1);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArrayView name = trimmed(line.first(colon));
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        if (isHeader(name, "content-length")) {
            const bool digitsOnly = !value.isEmpty() && value.size() <= 18
                    && std::all_of(value.begin(), value.end(),
                                   [](char c) { return c >= '0' && c <= '9'; });
            if (!digitsOnly)
                info.valid = false;
            else
                info.contentLength = value.toLongLong();
        } else if (isHeader(name, "transfer-encoding")) {
            if (QByteArray(value.data(), value.size()).toLower().contains("chunked"))
                info.chunked = true;
        }
    }
    return info;
}

} // namespace

IntakeTcpServer::IntakeTcpServer(QObject *parent) : QTcpServer(parent)
{
    m_clock.start();
    setIdleTimeout(DefaultIdleTimeoutMsecs);
    connect(&m_sweepTimer, &QTimer::timeout, this, &IntakeTcpServer::sweepIdle);
}

void IntakeTcpServer::setIdleTimeout(int msecs)
{
    m_idleTimeoutMsecs = msecs;
    m_sweepTimer.setInterval(qBound(10, msecs / 4, 1000));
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

int IntakeTcpServer::openConnections() const
{
    return int(m_connections.size());
}

void IntakeTcpServer::requestStarted(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    ++it->openRequests;
    it->unboundedBody = -1;
}

void IntakeTcpServer::requestFinished(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    if (it->openRequests > 0)
        --it->openRequests;
    touch(*it);
}

void IntakeTcpServer::incomingConnection(qintptr handle)
{
    if (openConnections() >= m_maxConnections) {
        QTcpSocket refused;
        if (refused.setSocketDescriptor(handle))
            refused.abort();
        ++m_rejectedConnections;
        emit connectionRejected();
        return;
    }

    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        DebugLog::instance()->error(QStringLiteral("Intake connection not accepted: ")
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
    if (!m_sweepTimer.isActive())
        m_sweepTimer.start();
    addPendingConnection(socket);
}

void IntakeTcpServer::onReadyRead(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end() || it->rejected)
        return;
    touch(*it);
    // What the HTTP server has not read yet: the bytes that arrived since its last read.
    const qint64 available = socket->bytesAvailable();
    if (available <= 0)
        return;
    const QString reason = account(*it, socket->peek(available));
    if (!reason.isEmpty())
        reject(socket, *it, reason);
}

QString IntakeTcpServer::account(Connection &connection, QByteArray bytes) const
{
    while (!bytes.isEmpty()) {
        if (connection.unboundedBody >= 0) {
            connection.unboundedBody += bytes.size();
            if (connection.unboundedBody > m_maxBodyBytes)
                return QStringLiteral("Request body larger than %1 bytes").arg(m_maxBodyBytes);
            return {};
        }
        if (connection.bodyRemaining > 0) {
            const qint64 taken = qMin<qint64>(connection.bodyRemaining, bytes.size());
            connection.bodyRemaining -= taken;
            bytes.remove(0, taken);
            continue;
        }
        const qsizetype searchFrom = qMax<qsizetype>(0, connection.head.size() - 3);
        connection.head.append(bytes);
        const qsizetype blankLine = connection.head.indexOf("\r\n\r\n", searchFrom);
        if (blankLine < 0) {
            if (connection.head.size() > MaxHeadBytes)
                return QStringLiteral("Request head larger than %1 bytes").arg(MaxHeadBytes);
            return {};
        }
        const qsizetype headEnd = blankLine + 4;
        if (headEnd > MaxHeadBytes)
            return QStringLiteral("Request head larger than %1 bytes").arg(MaxHeadBytes);
        bytes = connection.head.mid(headEnd);
        connection.head.truncate(headEnd);
        const HeadInfo info = readHead(connection.head);
        connection.head.clear();
        if (!info.valid)
            return QStringLiteral("Invalid Content-Length");
        if (info.chunked) {
            connection.unboundedBody = 0;
        } else if (info.contentLength > m_maxBodyBytes) {
            return QStringLiteral("Request body larger than %1 bytes").arg(m_maxBodyBytes);
        } else {
            connection.bodyRemaining = info.contentLength;
        }
    }
    return {};
}

void IntakeTcpServer::reject(QTcpSocket *socket, Connection &connection, const QString &reason)
{
    connection.rejected = true;
    ++m_oversizedRequests;
    DebugLog::instance()->error(QStringLiteral("Intake request refused: ") + reason);

    // The HTTP server must not see any more of this connection; what the client still sends
    // is read and dropped.
    QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
    if (socket->isTransactionStarted())
        socket->rollbackTransaction();
    socket->readAll();

    auto *quiet = new QTimer(socket);
    quiet->setSingleShot(true);
    quiet->setInterval(DrainQuietMsecs);
    connect(quiet, &QTimer::timeout, socket, &QAbstractSocket::disconnectFromHost);
    connect(socket, &QIODevice::readyRead, quiet, [socket, quiet] {
        socket->readAll();
        quiet->start();
    });
    quiet->start();
    QTimer::singleShot(DrainMaxMsecs, socket, &QAbstractSocket::disconnectFromHost);

    ServerReply reply(socket);
    ServerHelper::instance()->sendError(reply, reason);
    emit requestTooLarge();
}

void IntakeTcpServer::sweepIdle()
{
    const qint64 now = m_clock.elapsed();
    QList<QPointer<QTcpSocket>> idle;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if (it->openRequests == 0 && !it->rejected && now - it->lastActivity >= m_idleTimeoutMsecs)
            idle.append(it.key());
    }
    for (const QPointer<QTcpSocket> &socket : idle) {
        if (!socket)
            continue;
        ++m_idleClosed;
        emit idleConnectionClosed();
        socket->abort();
        // The HTTP server deletes a socket when it disconnects, unless its signals were cut.
        socket->deleteLater();
    }
}

void IntakeTcpServer::onGone(QTcpSocket *socket)
{
    if (!m_connections.remove(socket) || !m_connections.isEmpty())
        return;
    m_sweepTimer.stop();
    emit allConnectionsClosed();
}

void IntakeTcpServer::touch(Connection &connection)
{
    connection.lastActivity = m_clock.elapsed();
}

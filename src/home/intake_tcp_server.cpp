#include "intake_tcp_server.h"

#include "helper/server_helper.h"
#include "helper/server_reply.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <array>

namespace {

struct HeadInfo
{
    qint64 contentLength = 0;
    bool chunked = false;
    bool headOnly = false;
    bool closeAfter = false;
    bool expectContinue = false;
    QString refusal; // why the request cannot be taken; empty when it can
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

bool hasToken(QByteArrayView value, QByteArrayView token)
{
    const QList<QByteArray> tokens = QByteArray(value.data(), value.size()).toLower().split(',');
    return std::any_of(tokens.begin(), tokens.end(), [token](const QByteArray &each) {
        return trimmed(each) == token;
    });
}

// The methods the HTTP parser takes and this server answers.
constexpr std::array<QByteArrayView, 9> Methods{ "GET", "HEAD", "POST", "PUT", "PATCH",
                                                 "DELETE", "OPTIONS", "TRACE", "CONNECT" };

// Whether the start of a request line could still become a request the parser takes: the
// parser drops the connection without a word at the first byte it cannot take.
bool couldBeRequestLine(QByteArrayView start)
{
    const qsizetype space = start.indexOf(' ');
    const QByteArrayView method = space < 0 ? start : start.first(space);
    const bool methodEnds = space >= 0 || start.contains('\r') || start.contains('\n');
    return std::any_of(Methods.begin(), Methods.end(), [&](QByteArrayView known) {
        return methodEnds ? method == known : known.startsWith(method);
    });
}

// "METHOD target HTTP/1.x"; sets the method and the minor version.
bool readRequestLine(QByteArrayView line, QByteArrayView *method, int *minorVersion)
{
    line = trimmed(line);
    const qsizetype first = line.indexOf(' ');
    const qsizetype last = line.lastIndexOf(' ');
    if (first <= 0 || last <= first + 1)
        return false;
    *method = line.first(first);
    const QByteArrayView version = line.sliced(last + 1);
    if (!std::any_of(Methods.begin(), Methods.end(), [&](QByteArrayView m) { return m == *method; }))
        return false;
    if (version.size() != 8 || !version.startsWith("HTTP/1.") || version[7] < '0' || version[7] > '9')
        return false;
    *minorVersion = version[7] - '0';
    return true;
}

// Scans the head in place: it is read for every request.
HeadInfo readHead(QByteArrayView head)
{
    HeadInfo info;
    const qsizetype lineEnd = head.indexOf('\n');
    QByteArrayView method;
    int minorVersion = 1;
    if (lineEnd < 0 || !readRequestLine(head.first(lineEnd), &method, &minorVersion)) {
        info.refusal = QStringLiteral("Not an HTTP request");
        return info;
    }
    info.headOnly = method == "HEAD";
    head = head.sliced(lineEnd + 1);

    int lengths = 0;
    bool transferEncoding = false;
    bool keepAlive = false;
    bool close = false;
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
            if (!digitsOnly) {
                info.refusal = QStringLiteral("Invalid Content-Length");
                return info;
            }
            const qint64 length = value.toLongLong();
            // Two lengths that differ would let this check and the parser read different
            // bodies.
            if (lengths++ > 0 && length != info.contentLength) {
                info.refusal = QStringLiteral("Conflicting Content-Length headers");
                return info;
            }
            info.contentLength = length;
        } else if (isHeader(name, "transfer-encoding")) {
            transferEncoding = true;
            info.chunked = QByteArray(value.data(), value.size()).toLower().endsWith("chunked");
        } else if (isHeader(name, "connection")) {
            keepAlive = keepAlive || hasToken(value, "keep-alive");
            close = close || hasToken(value, "close");
        } else if (isHeader(name, "expect")) {
            info.expectContinue = hasToken(value, "100-continue");
        }
    }
    if (transferEncoding && lengths > 0) {
        info.refusal = QStringLiteral("Both Content-Length and Transfer-Encoding");
    } else if (transferEncoding && !info.chunked) {
        info.refusal = QStringLiteral("Unsupported Transfer-Encoding");
    }
    info.closeAfter = close || (minorVersion == 0 && !keepAlive);
    return info;
}

// The end of the blank line that ends a head, or -1. The parser takes bare line feeds too.
qsizetype headEnd(const QByteArray &head, qsizetype from)
{
    for (qsizetype i = head.indexOf('\n', from); i >= 0; i = head.indexOf('\n', i + 1)) {
        qsizetype j = i + 1;
        if (j < head.size() && head.at(j) == '\r')
            ++j;
        if (j < head.size() && head.at(j) == '\n')
            return j + 1;
    }
    return -1;
}

const QByteArray ContinueLine = QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n");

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
    it->unboundedBody = -1;
    if (!it->parsed.isEmpty())
        return it->parsed.takeFirst();
    // A head this side did not see end: answered in turn all the same.
    RequestInfo info;
    info.ticket = it->nextTicket++;
    return info;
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
        socket->write(out.bytes);
        wrote = true;
        connection.closing = out.closeAfter;
    }
    if (wrote)
        socket->flush(); // out now rather than on the next turn of the event loop
    if (connection.closing) {
        connection.waiting.clear();
        // Leaves once what was written is out.
        QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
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
    // one whose head has been incomplete longest. A connection with a request being answered
    // or a body arriving is never taken.
    QTcpSocket *idlest = nullptr;
    qint64 idleSince = 0;
    QTcpSocket *slowest = nullptr;
    qint64 headSince = 0;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if (it->rejected || it->closing)
            continue;
        if (it->isIdle()) {
            if (!idlest || it->lastActivity < idleSince) {
                idlest = it.key();
                idleSince = it->lastActivity;
            }
        } else if (!it->head.isEmpty() && it->openRequests == 0 && !it->inBody()) {
            if (!slowest || it->headStarted < headSince) {
                slowest = it.key();
                headSince = it->headStarted;
            }
        }
    }
    QTcpSocket *victim = idlest ? idlest : slowest;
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
    // What the HTTP server has not read yet: the bytes that arrived since its last read.
    const qint64 available = socket->bytesAvailable();
    if (available <= 0)
        return;
    const QString reason = account(socket, *it, socket->peek(available));
    if (!reason.isEmpty())
        reject(socket, *it, reason);
}

QString IntakeTcpServer::account(QTcpSocket *socket, Connection &connection, QByteArray bytes)
{
    const qint64 now = m_clock.elapsed();
    while (!bytes.isEmpty()) {
        if (connection.unboundedBody >= 0) {
            connection.unboundedBody += bytes.size();
            connection.lastBodyProgress = now;
            if (connection.unboundedBody > m_maxBodyBytes)
                return QStringLiteral("Request body larger than %1 bytes").arg(m_maxBodyBytes);
            return {};
        }
        if (connection.bodyRemaining > 0) {
            const qint64 taken = qMin<qint64>(connection.bodyRemaining, bytes.size());
            connection.bodyRemaining -= taken;
            connection.lastBodyProgress = now;
            bytes.remove(0, taken);
            continue;
        }
        if (connection.head.isEmpty()) {
            // Blank lines between requests are skipped, as the parser does.
            qsizetype skip = 0;
            while (skip < bytes.size() && (bytes.at(skip) == '\r' || bytes.at(skip) == '\n'))
                ++skip;
            bytes.remove(0, skip);
            if (bytes.isEmpty())
                return {};
            connection.headStarted = now;
        }
        const qsizetype searchFrom = qMax<qsizetype>(0, connection.head.size() - 3);
        connection.head.append(bytes);
        if (!couldBeRequestLine(connection.head.first(qMin<qsizetype>(connection.head.size(), 16))))
            return QStringLiteral("Not an HTTP request");
        const qsizetype end = headEnd(connection.head, searchFrom);
        if (end < 0) {
            if (connection.head.size() > MaxHeadBytes)
                return QStringLiteral("Request head larger than %1 bytes").arg(MaxHeadBytes);
            return {};
        }
        if (end > MaxHeadBytes)
            return QStringLiteral("Request head larger than %1 bytes").arg(MaxHeadBytes);
        bytes = connection.head.mid(end);
        connection.head.truncate(end);
        const HeadInfo info = readHead(connection.head);
        connection.head.clear();
        RequestInfo request;
        request.ticket = connection.nextTicket++;
        request.headOnly = info.headOnly;
        request.closeAfter = info.closeAfter;
        connection.parsed.append(request);
        if (!info.refusal.isEmpty())
            return info.refusal;
        if (!info.chunked && info.contentLength > m_maxBodyBytes)
            return QStringLiteral("Request body larger than %1 bytes").arg(m_maxBodyBytes);
        connection.lastBodyProgress = now;
        if (info.chunked)
            connection.unboundedBody = 0;
        else
            connection.bodyRemaining = info.contentLength;
        // The client waits for this before sending the body; in turn, so it never lands
        // inside an earlier reply.
        if (info.expectContinue && connection.inBody() && bytes.isEmpty()
            && connection.waiting.isEmpty() && connection.openRequests == 0
            && connection.parsed.size() == 1) {
            socket->write(ContinueLine);
        }
    }
    return {};
}

void IntakeTcpServer::reject(QTcpSocket *socket, Connection &connection, const QString &reason)
{
    connection.rejected = true;
    ++m_oversizedRequests;
    ServerHelper::logError(QStringLiteral("Intake request refused: ") + reason);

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

    // In turn after the replies to the requests the HTTP server took; it answers in place of
    // the first one that server will now never see, and nothing after it is answered.
    const quint64 ticket = connection.parsed.isEmpty() ? connection.nextTicket++
                                                       : connection.parsed.first().ticket;
    connection.parsed.clear();
    ServerReply reply(socket);
    // Not closed after the reply: the drain above lets the client read it first.
    reply.setWriter([this, socket, ticket](const QByteArray &bytes) {
        deliver(socket, ticket, bytes, false);
    });
    ServerHelper::instance()->sendError(reply, reason);
    emit requestTooLarge();
}

void IntakeTcpServer::sweep()
{
    const qint64 now = m_clock.elapsed();
    QList<QPointer<QTcpSocket>> expired;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if (it->rejected)
            continue;
        const bool idle = it->openRequests == 0 && now - it->lastActivity >= m_idleTimeoutMsecs;
        const bool slowHead = !it->head.isEmpty() && now - it->headStarted >= m_headTimeoutMsecs;
        const bool stalledBody = it->inBody() && now - it->lastBodyProgress >= m_bodyTimeoutMsecs;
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

/*
 * Plays an HTTP server on a loopback address whose answers, good or broken, are chosen by the
 * test. Each accepted socket gets a buffer in m_buffers; onReadyRead() fills it until one whole
 * request is there, records and announces the request, and answer() then acts on the current mode.
 * The buffer's presence marks a connection still waiting for its request. In the endless mode,
 * streamMore() keeps feeding the socket as it drains.
 */
#include "fake_terminal.h"

#include <QTcpSocket>

#include <sys/socket.h>

FakeTerminal::FakeTerminal(const QHostAddress &address, QObject *parent)
    : QObject(parent), m_address(address)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeTerminal::onNewConnection);
}

FakeTerminal::~FakeTerminal()
{
    m_server.close();
}

bool FakeTerminal::listen(quint16 port)
{
    // Only ever loopback: tests must not reach any other host.
    if (!m_address.isLoopback())
        return false;
    if (!m_server.listen(m_address, port))
        return false;
    m_clock.start();
    return true;
}

void FakeTerminal::reset()
{
    m_mode = Mode::AnswerJson;
    m_answer = QByteArrayLiteral("{\"ok\":true}");
    m_status = 200;
    m_requests.clear();
    m_streamed = 0;
    m_streamDropped = false;
}

quint16 FakeTerminal::port() const
{
    return m_server.serverPort();
}

quint16 FakeTerminal::listenOnSharedPort(const QList<FakeTerminal *> &terminals)
{
    if (terminals.isEmpty())
        return 0;
    // Port 0 lets the system pick a port for the first terminal; the others then need the same
    // number on their own addresses. If one finds it taken, all close and a new port is tried, up
    // to 20 times.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!terminals.first()->listen(0))
            return 0;
        const quint16 port = terminals.first()->port();
        bool all = true;
        for (qsizetype i = 1; i < terminals.size() && all; ++i)
            all = terminals.at(i)->listen(port);
        if (all)
            return port;
        for (FakeTerminal *terminal : terminals)
            terminal->m_server.close();
    }
    return 0;
}

void FakeTerminal::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeTerminal::onReadyRead(QTcpSocket *socket)
{
    // A served connection has no buffer any more, so bytes after its request are left unread.
    if (!m_buffers.contains(socket))
        return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    if (buffer.size() > MaxRequestBytes) {
        // abort() emits disconnected, whose handler removes this buffer, so the reference is dead
        // afterwards.
        socket->abort();
        return;
    }
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    Request request;
    request.terminal = m_address.toString();
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0) {
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                   lines.at(i).mid(colon + 1).trimmed());
        }
    }
    bool ok = false;
    // No Content-Length header means an empty body.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong(&ok);
    if (!ok || length < 0 || length > MaxRequestBytes) {
        socket->abort();
        return;
    }
    // The 4 bytes are the blank line between head and body: with headerEnd at 100 and a length of
    // 20, the request is whole at 124 bytes.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    request.arrivedMs = m_clock.elapsed();
    m_buffers.remove(socket);

    m_requests.append(request);
    // Emitted before answering, so a directly connected slot can still pick the mode for this
    // request.
    emit received(request);

    answer(socket);
}

void FakeTerminal::answer(QTcpSocket *socket)
{
    switch (m_mode) {
    case Mode::NeverAnswer:
        return;
    case Mode::RawThenReset:
        socket->write(m_answer);
        // abort() below discards unsent data, so the bytes must reach the system first.
        socket->flush();
        Q_FALLTHROUGH();
    case Mode::Reset: {
        // No lingering: the close sends a reset instead of a FIN.
        const linger noLinger{ 1, 0 };
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger,
                     sizeof noLinger);
        socket->abort();
        return;
    }
    case Mode::HangUp:
        socket->disconnectFromHost();
        return;
    case Mode::RawAnswer:
    case Mode::RawAnswerOpen:
        socket->write(m_answer);
        if (m_mode == Mode::RawAnswer)
            socket->disconnectFromHost();
        return;
    case Mode::EndlessBody:
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                      "Content-Length: 100000000000\r\n\r\n");
        // Each write that leaves the socket's buffer makes room for more; the first streamMore()
        // call below starts the cycle.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { streamMore(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { m_streamDropped = true; });
        connect(socket, &QTcpSocket::errorOccurred, this, [this] { m_streamDropped = true; });
        streamMore(socket);
        return;
    case Mode::AnswerJson:
    case Mode::EmptyBody:
        break;
    }
    const QByteArray body = m_mode == Mode::EmptyBody ? QByteArray() : m_answer;
    socket->write("HTTP/1.1 " + QByteArray::number(m_status)
                  + " Answer\r\nContent-Type: application/json\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

void FakeTerminal::streamMore(QTcpSocket *socket)
{
    // Refilling pauses once 256 KiB (four blocks) are waiting. m_streamed runs on over connections
    // until reset(), so they share the cap.
    static const QByteArray block(64 * 1024, ' ');
    // Keeps a few blocks queued: as fast as the client reads, never faster.
    while (socket->state() == QAbstractSocket::ConnectedState
           && socket->bytesToWrite() < 4 * block.size() && m_streamed < MaxStreamedBytes) {
        socket->write(block);
        m_streamed += block.size();
    }
}

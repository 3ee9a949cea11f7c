/*
 * Plays one terminal as a loopback HTTP server. Bytes gather per socket in m_buffers until a whole
 * request is there; it is then recorded, announced through received and answered as the mode says.
 * listen() must succeed before port() gives a usable number. Terminals that need the same port on
 * different addresses start through listenOnSharedPort().
 */
#include "fake_terminal.h"

#include <QTcpSocket>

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
    // arrivedMs counts from here; reset() leaves the clock running.
    m_clock.start();
    return true;
}

void FakeTerminal::reset()
{
    m_mode = Mode::AnswerJson;
    m_answer = QByteArrayLiteral("{\"ok\":true}");
    m_status = 200;
    m_requests.clear();
}

quint16 FakeTerminal::port() const
{
    return m_server.serverPort();
}

quint16 FakeTerminal::listenOnSharedPort(const QList<FakeTerminal *> &terminals)
{
    if (terminals.isEmpty())
        return 0;
    // The port is picked free on the first address only, so another address may already have it in
    // use. Each attempt asks for a new port.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!terminals.first()->listen(0))
            return 0;
        const quint16 port = terminals.first()->port();
        bool all = true;
        for (qsizetype i = 1; i < terminals.size() && all; ++i)
            all = terminals.at(i)->listen(port);
        if (all)
            return port;
        // A server that is still listening refuses another listen(), so all are closed before the
        // next attempt.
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
    // The entry goes away once a request is complete, so later bytes on that connection are
    // ignored.
    if (!m_buffers.contains(socket))
        return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    if (buffer.size() > MaxRequestBytes) {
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
    // A missing Content-Length counts as 0, while text that is not a number drops the connection.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong(&ok);
    if (!ok || length < 0 || length > MaxRequestBytes) {
        socket->abort();
        return;
    }
    // With headerEnd 60 and length 10 the request is whole at 74 bytes; until then the next
    // readyRead parses again from the start.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    request.arrivedMs = m_clock.elapsed();
    // This ends the life of the buffer reference, so the body is copied out first.
    m_buffers.remove(socket);

    m_requests.append(request);
    emit received(request);

    if (m_mode == Mode::NeverAnswer)
        return;
    const QByteArray body = m_mode == Mode::EmptyBody ? QByteArray() : m_answer;
    socket->write("HTTP/1.1 " + QByteArray::number(m_status)
                  + " Answer\r\nContent-Type: application/json\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

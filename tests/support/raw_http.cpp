/*
 * Sends prepared bytes over a socket and cuts the replies out of what comes back. Signal handlers
 * append incoming data to m_buffer and set m_closed when the connection ends; the waiting methods
 * run the event loop and watch those two. connectTo() comes first, then send() and readResponse(),
 * which can repeat on the same connection.
 */
#include "raw_http.h"

#include <QTest>

QList<QByteArray> RawHttpConnection::Response::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &header : headers)
        names.append(header.first);
    return names;
}

QByteArray RawHttpConnection::Response::header(const QByteArray &name) const
{
    // The first match wins when a name occurs twice; headers keeps both.
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

RawHttpConnection::RawHttpConnection() : m_socket(std::make_unique<QTcpSocket>())
{
    QObject::connect(m_socket.get(), &QIODevice::readyRead, m_socket.get(),
                     [this] { m_buffer += m_socket->readAll(); });
    // Data that arrived just before the close is collected before m_closed is set, so a waiting
    // reader still finds the last reply.
    QObject::connect(m_socket.get(), &QAbstractSocket::disconnected, m_socket.get(), [this] {
        m_buffer += m_socket->readAll();
        m_closed = true;
    });
    QObject::connect(m_socket.get(), &QAbstractSocket::errorOccurred, m_socket.get(),
                     [this](QAbstractSocket::SocketError error) {
                         // A refused connection never reaches the connected state and so emits no
                         // disconnected; setting m_closed here lets connectTo() give up before its
                         // time-out.
                         if (error == QAbstractSocket::RemoteHostClosedError
                             || error == QAbstractSocket::ConnectionRefusedError)
                             m_closed = true;
                     });
}

RawHttpConnection::~RawHttpConnection()
{
    // abort() can emit disconnected, whose handler uses m_buffer and m_closed. It runs here while
    // both still exist; m_socket is declared first and so destroyed after them.
    m_socket->abort();
}

bool RawHttpConnection::connectTo(const QHostAddress &address, quint16 port, int timeoutMsecs)
{
    m_closed = false;
    m_buffer.clear();
    m_socket->connectToHost(address, port);
    // The wait also ends on m_closed, hence the second look at the state.
    return QTest::qWaitFor([this] {
        return m_socket->state() == QAbstractSocket::ConnectedState || m_closed;
    }, timeoutMsecs) && m_socket->state() == QAbstractSocket::ConnectedState;
}

void RawHttpConnection::send(const QByteArray &bytes)
{
    m_socket->write(bytes);
}

bool RawHttpConnection::takeResponse(Response *response, bool headOnly)
{
    const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    Response parsed;
    parsed.statusLine = lines.value(0).trimmed();
    qint64 length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        parsed.headers.append({ name, value });
        // For an answer to HEAD the length stays 0, so the reply ends at its blank line and the
        // header is still recorded.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 && !headOnly)
            length = value.toLongLong();
    }
    // With headEnd 40 and length 5 the response takes 49 bytes. Anything after them stays in
    // m_buffer for the next call. Without a Content-Length the body is empty.
    const qsizetype total = headEnd + 4 + length;
    if (m_buffer.size() < total)
        return false;
    parsed.body = m_buffer.mid(headEnd + 4, length);
    parsed.raw = m_buffer.left(total);
    parsed.complete = true;
    m_buffer.remove(0, total);
    *response = parsed;
    return true;
}

RawHttpConnection::Response RawHttpConnection::readResponse(int timeoutMsecs, bool headOnly)
{
    Response response;
    QTest::qWaitFor([&] { return takeResponse(&response, headOnly) || m_closed; }, timeoutMsecs);
    // Tries again only if nothing was taken, as a second success would replace the response with
    // the next one in the buffer.
    if (!response.complete)
        takeResponse(&response, headOnly);
    return response;
}

bool RawHttpConnection::waitForClosed(int timeoutMsecs)
{
    return QTest::qWaitFor([this] {
        return m_closed || m_socket->state() == QAbstractSocket::UnconnectedState;
    }, timeoutMsecs);
}

bool RawHttpConnection::isConnected() const
{
    return !m_closed && m_socket->state() == QAbstractSocket::ConnectedState;
}

void RawHttpConnection::close()
{
    m_socket->abort();
    m_closed = true;
}

QByteArray RawHttpConnection::request(const QByteArray &method, const QByteArray &target,
                                      const QByteArray &body,
                                      const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    QByteArray bytes = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto &header : headers)
        bytes += header.first + ": " + header.second + "\r\n";
    // A POST, PUT or PATCH without a body still says "Content-Length: 0"; a GET without one has no
    // such header.
    if (!body.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH")
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    bytes += "\r\n";
    bytes += body;
    return bytes;
}

RawHttpConnection::Response RawHttpConnection::exchange(const QHostAddress &address, quint16 port,
                                                        const QByteArray &bytes, int timeoutMsecs)
{
    RawHttpConnection connection;
    if (!connection.connectTo(address, port, timeoutMsecs))
        return {};
    connection.send(bytes);
    return connection.readResponse(timeoutMsecs);
}

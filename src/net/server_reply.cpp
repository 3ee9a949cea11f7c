/*
 * Gathers status and headers until send() turns them, with the body, into one run of bytes for the
 * writer or, without one, for the connected socket. send(), the destructor and move assignment all
 * end in finish(), which gives up the callback as it calls it. A move hands over socket, writer
 * and callback, so the callback has one owner at a time.
 */
#include "net/server_reply.h"

ServerReply::ServerReply(QTcpSocket *socket, std::function<void()> finished)
    : m_socket(socket), m_finished(std::move(finished))
{
}

// A moved-from std::function may still hold its target, so callback and writer are exchanged for
// empty ones. Otherwise the destructor of the source could report the end of a reply that lives on
// here.
ServerReply::ServerReply(ServerReply &&other) noexcept
    : m_socket(std::move(other.m_socket)),
      m_finished(std::exchange(other.m_finished, {})),
      m_writer(std::exchange(other.m_writer, {})),
      m_headers(std::move(other.m_headers)),
      m_status(other.m_status),
      m_sent(other.m_sent),
      m_headOnly(other.m_headOnly)
{
    other.m_socket.clear();
}

ServerReply &ServerReply::operator=(ServerReply &&other) noexcept
{
    if (this != &other) {
        // The reply being overwritten ends here, while its own callback is still in place; after
        // the assignments below that callback would be lost.
        finish();
        m_socket = std::move(other.m_socket);
        other.m_socket.clear();
        m_finished = std::exchange(other.m_finished, {});
        m_writer = std::exchange(other.m_writer, {});
        m_headers = std::move(other.m_headers);
        m_status = other.m_status;
        m_sent = other.m_sent;
        m_headOnly = other.m_headOnly;
    }
    return *this;
}

ServerReply::~ServerReply()
{
    finish();
}

void ServerReply::addHeader(const QByteArray &name, const QByteArray &value)
{
    m_headers.append({ name, value });
}

void ServerReply::setHeader(const QByteArray &name, const QByteArray &value)
{
    qsizetype first = -1;
    // The index stays put after a removal because the next header has moved into its place.
    // Setting X on A, X, B, x gives A, X, B, with the new value in second place.
    for (qsizetype i = 0; i < m_headers.size();) {
        if (m_headers.at(i).first.compare(name, Qt::CaseInsensitive) != 0) {
            ++i;
        } else if (first < 0) {
            first = i;
            m_headers[i] = { name, value };
            ++i;
        } else {
            m_headers.removeAt(i);
        }
    }
    if (first < 0)
        m_headers.append({ name, value });
}

bool ServerReply::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool ServerReply::send(const QByteArray &body)
{
    if (m_sent)
        return false;
    // Set before any bytes go out, so a send() made from within the writer or the callback returns
    // false.
    m_sent = true;
    if (m_writer) {
        m_writer(serialize(m_status, m_headers, body, !m_headOnly));
    } else if (isConnected()) {
        m_socket->write(serialize(m_status, m_headers, body, !m_headOnly));
        // Out now rather than on the next turn of the event loop: saves a wake-up per reply.
        m_socket->flush();
    }
    // Reached even when there was neither writer nor connection: the reply counts as sent, and
    // true is returned.
    finish();
    return true;
}

QByteArray ServerReply::serialize(int status, const QList<Header> &headers, const QByteArray &body,
                                  bool withBody)
{
    // Appended piece by piece into one buffer: this runs for every reply.
    const QByteArray reason = reasonPhrase(status);
    // An estimate to avoid regrowing: 64 covers the fixed text and the numbers, and the 4 per
    // header is its colon, space and CR LF.
    qsizetype size = 64 + reason.size() + body.size();
    for (const Header &header : headers)
        size += header.first.size() + header.second.size() + 4;
    QByteArray bytes;
    bytes.reserve(size);
    bytes.append("HTTP/1.1 ").append(QByteArray::number(status)).append(' ').append(reason);
    bytes.append("\r\n");
    for (const Header &header : headers)
        bytes.append(header.first).append(": ").append(header.second).append("\r\n");
    bytes.append("Content-Length: ").append(QByteArray::number(body.size())).append("\r\n\r\n");
    if (withBody)
        bytes.append(body);
    return bytes;
}

QByteArray ServerReply::reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return QByteArrayLiteral("OK");
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 404:
        return QByteArrayLiteral("Not Found");
    case 413:
        return QByteArrayLiteral("Payload Too Large");
    case 500:
        return QByteArrayLiteral("Internal Server Error");
    case 503:
        return QByteArrayLiteral("Service Unavailable");
    default:
        return QByteArrayLiteral("Unknown");
    }
}

void ServerReply::finish()
{
    // Emptied before the call, so a later or nested finish() finds nothing to run.
    if (auto finished = std::exchange(m_finished, {}))
        finished();
}

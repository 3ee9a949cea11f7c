/*
 * Runs a single HTTP exchange on its own socket. start() sets the deadline and connects, the
 * request is written once connected, and arriving bytes go to TerminalAnswer until it is complete
 * or has failed. Timeout, socket error, close and answer all lead to done(), where the first to
 * arrive decides the outcome and the rest are ignored.
 */
#include "net/terminal_post.h"

#include <QHostAddress>
#include <QNetworkProxy>

TerminalPost::TerminalPost(const QUrl &url, const QByteArray &body, int timeoutMsecs,
                           qsizetype maxAnswerBytes, QObject *parent)
    : QObject(parent), m_url(url), m_request(request(url, body)), m_answer(maxAnswerBytes)
{
    m_socket.setProxy(QNetworkProxy::NoProxy);
    // Never more in memory than the bound, whatever the terminal sends.
    m_socket.setReadBufferSize(maxAnswerBytes + 1);
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(timeoutMsecs);
    connect(&m_deadline, &QTimer::timeout, this, [this] { done(Outcome::TimedOut); });
    connect(&m_socket, &QTcpSocket::connected, this, [this] { m_socket.write(m_request); });
    connect(&m_socket, &QTcpSocket::readyRead, this, &TerminalPost::onReadyRead);
    connect(&m_socket, &QTcpSocket::disconnected, this, &TerminalPost::onClosed);
    connect(&m_socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) {
                // A close by the terminal is no failure in itself: it may be what ends the body.
                if (error == QAbstractSocket::RemoteHostClosedError)
                    onClosed();
                else
                    done(Outcome::Failed, m_socket.errorString());
            });
}

QByteArray TerminalPost::request(const QUrl &url, const QByteArray &body)
{
    // Asks to close: each update has a connection of its own, nothing is kept open.
    return "POST / HTTP/1.1\r\nHost: " + url.authority(QUrl::FullyEncoded).toLatin1()
            + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void TerminalPost::start()
{
    // Started before connecting, so the time to connect counts too.
    m_deadline.start();
    // Connects to an address, so no name lookup takes place. The URL must carry its port, as
    // port() gives -1 without one.
    m_socket.connectToHost(QHostAddress(m_url.host()), quint16(m_url.port()));
}

void TerminalPost::onReadyRead()
{
    while (m_outcome == Outcome::Pending && m_socket.bytesAvailable() > 0) {
        const QByteArray bytes = m_socket.read(16 * 1024);
        switch (m_answer.feed(bytes)) {
        case TerminalAnswer::State::Complete:
            done(Outcome::Answered);
            return;
        case TerminalAnswer::State::Failed:
            done(Outcome::Failed, m_answer.error() + QStringLiteral("; the connection was dropped"));
            return;
        case TerminalAnswer::State::Incomplete:
            break;
        }
    }
}

void TerminalPost::onClosed()
{
    if (m_outcome != Outcome::Pending)
        return;
    // Bytes that came just before the close may still be unread; they must reach the parser before
    // it is told of the end.
    onReadyRead();
    if (m_outcome != Outcome::Pending)
        return;
    if (m_answer.close() == TerminalAnswer::State::Complete)
        done(Outcome::Answered);
    else
        done(Outcome::Failed, m_answer.error());
}

void TerminalPost::done(Outcome outcome, const QString &error)
{
    if (m_outcome != Outcome::Pending)
        return;
    m_outcome = outcome;
    m_error = error;
    m_deadline.stop();
    // Disconnected first, because abort() can emit disconnected() and call back into onClosed().
    m_socket.disconnect(this);
    m_socket.abort();
    // Comes last, since the receiver reads outcome, error and answer from its slot.
    emit finished();
}

#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpSocket>

#include <functional>
#include <utility>

// One HTTP reply of the intake server: status, headers and body, written to the connection at
// most once. It holds the socket weakly, so a reply whose client has gone (while the handler
// waited for the disk, say) writes nothing and harms nothing. The finished callback runs once,
// when the reply is written or dropped, so the connection's idle clock can resume.
// A writer, when set, takes the bytes instead of the socket (to keep replies in request order).
class ServerReply
{
public:
    using Header = std::pair<QByteArray, QByteArray>;
    using Writer = std::function<void(const QByteArray &bytes)>;

    ServerReply() = default; // a reply with no connection: send() only records it
    explicit ServerReply(QTcpSocket *socket, std::function<void()> finished = {});
    ServerReply(ServerReply &&other) noexcept;
    ServerReply &operator=(ServerReply &&other) noexcept;
    ~ServerReply();

    ServerReply(const ServerReply &) = delete;
    ServerReply &operator=(const ServerReply &) = delete;

    int status() const { return m_status; }
    void setStatus(int status) { m_status = status; }

    // Appends a header line.
    void addHeader(const QByteArray &name, const QByteArray &value);
    // Replaces every earlier value of the header (names compare case-insensitively), keeping the
    // place of the first one; appends when there was none.
    void setHeader(const QByteArray &name, const QByteArray &value);
    const QList<Header> &headers() const { return m_headers; }

    bool headersSent() const { return m_sent; }
    // The client is still connected.
    bool isConnected() const;
    QTcpSocket *socket() const { return m_socket; }

    void setWriter(Writer writer) { m_writer = std::move(writer); }
    // An answer to HEAD: the headers, Content-Length of the body, and no body.
    void setHeadOnly(bool headOnly) { m_headOnly = headOnly; }
    bool isHeadOnly() const { return m_headOnly; }

    // Writes the status line, the headers, Content-Length and the body. False, writing
    // nothing, when this reply was already sent.
    bool send(const QByteArray &body);

    // The bytes send() writes.
    static QByteArray serialize(int status, const QList<Header> &headers, const QByteArray &body,
                                bool withBody = true);
    static QByteArray reasonPhrase(int status);

private:
    void finish();

    QPointer<QTcpSocket> m_socket;
    std::function<void()> m_finished;
    Writer m_writer;
    QList<Header> m_headers;
    int m_status = 200;
    bool m_sent = false;
    bool m_headOnly = false;
};

#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>

#include <memory>
#include <utility>

// A plain HTTP/1.1 client over one TCP connection for tests that check replies byte for byte.
// Every wait runs the event loop (the server under test lives on the same thread) and is
// bounded by its time-out.
class RawHttpConnection
{
public:
    struct Response
    {
        bool complete = false;
        QByteArray statusLine;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray raw; // exactly the bytes of this response

        QList<QByteArray> headerNames() const;
        QByteArray header(const QByteArray &name) const;
    };

    RawHttpConnection();
    ~RawHttpConnection();

    bool connectTo(const QHostAddress &address, quint16 port, int timeoutMsecs = 5000);
    void send(const QByteArray &bytes);
    // The next complete response (framed by its Content-Length), or one with complete false
    // when none arrived in time. headOnly: an answer to HEAD, which has no body whatever
    // its Content-Length says.
    Response readResponse(int timeoutMsecs = 5000, bool headOnly = false);
    // True when the server closed the connection within the time.
    bool waitForClosed(int timeoutMsecs);
    bool isConnected() const;
    void close();
    QTcpSocket *socket() const { return m_socket.get(); }
    // Bytes received and not yet taken by readResponse.
    QByteArray pending() const { return m_buffer; }

    static QByteArray request(const QByteArray &method, const QByteArray &target,
                              const QByteArray &body = {},
                              const QList<std::pair<QByteArray, QByteArray>> &headers = {});
    // One request on a fresh connection.
    static Response exchange(const QHostAddress &address, quint16 port, const QByteArray &bytes,
                             int timeoutMsecs = 5000);

private:
    bool takeResponse(Response *response, bool headOnly);

    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_buffer;
    bool m_closed = false;
};

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Reads one HTTP/1.x answer of a POS terminal from the bytes as they arrive, up to a bound
// on all of it (head and body): past the bound, or on bytes that are not an HTTP answer,
// it fails at once, so the caller can drop the connection. The body is framed by
// Content-Length, chunks, or the end of the connection; interim 1xx heads are skipped.
// Plain bytes in, no sockets.
class TerminalAnswer
{
public:
    enum class State { Incomplete, Complete, Failed };

    explicit TerminalAnswer(qsizetype maxBytes) : m_maxBytes(maxBytes) { }

    // Takes the next bytes of the connection.
    State feed(QByteArrayView bytes);
    // The terminal closed the connection: an answer framed by its end is complete now.
    State close();

    State state() const { return m_state; }
    int statusCode() const { return m_status; }
    QByteArray body() const { return m_body; }
    // Why it failed, for the log.
    QString error() const { return m_error; }

private:
    enum class Framing { Length, Chunked, UntilClosed, None };

    State parse();
    bool parseHead(QByteArrayView head);
    State parseChunks();
    State fail(const QString &reason);

    qsizetype m_maxBytes;
    qsizetype m_received = 0;
    QByteArray m_buffer;   // what has not been taken as a head yet, then the body as sent
    bool m_inBody = false;
    Framing m_framing = Framing::None;
    qint64 m_length = 0;
    int m_status = 0;
    QByteArray m_body;
    QString m_error;
    State m_state = State::Incomplete;
};

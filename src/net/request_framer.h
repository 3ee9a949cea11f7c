#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// Finds where the requests on one intake connection begin and end, from the bytes as they
// arrive and before the HTTP parser reads them: what each head asks of its reply, and why a
// request must be refused (a head or body over its limit, a line that is not HTTP, a length
// that two readers could read differently, a chunked body the parser would misread). Plain
// bytes in, no sockets: the fuzz target drives it as the server does.
// Each byte of the stream is taken once, in order: offset() counts them. The parser reads one
// request at a time and leaves what follows in the socket until its next turn, so the server
// feeds only what lies past unreadSeen() of the bytes the parser has not read.
class RequestFramer
{
public:
    // The HTTP parser gives up on a head past 80 KiB and then leaves the client unanswered;
    // a head past this smaller limit is refused with a reason instead.
    static constexpr qint64 MaxHeadBytes = 64 * 1024;
    // The HTTP parser keeps the first 100 header fields and silently drops the rest (a
    // Content-Length among them too): a head with more is refused.
    static constexpr int MaxHeaderFields = 100;
    // A chunk-size line, extensions included.
    static constexpr qint64 MaxChunkLineBytes = 1024;

    // What the head of one request asks of its reply.
    struct Request
    {
        quint64 ticket = 0;      // its place among the replies of its connection
        bool headOnly = false;   // HEAD: no body
        bool closeAfter = false; // Connection: close, or HTTP/1.0 without keep-alive
    };

    // Takes the bytes that arrived at now (any clock in msecs), none of them seen before; the
    // reason to refuse the request they belong to, or an empty text. The parser is then taken
    // to read on to the end of them, unless takeNext says it stopped at the end of a request.
    // A refusal ends the connection: what is fed after it is only counted. The whole requests
    // before the refused one are still there for the parser to take, and then takeRefused.
    // So does a request that asks to close: what follows its end is only counted, and the
    // server drops it unread.
    QString feed(QByteArrayView bytes, qint64 now, qint64 maxBodyBytes);
    bool refused() const { return !m_refusal.isEmpty(); }
    QString refusal() const { return m_refusal; }
    // The ticket of the request whose head asks for "100 Continue" and none of whose body has
    // come yet; it is due once the replies before it are out, and sent once.
    std::optional<quint64> continueWanted() const { return m_continueTicket; }
    void continueSent() { m_continueTicket.reset(); }

    // The HTTP parser starts its next request, having read the stream up to parserAt (-1:
    // not known). The head read here, or a fresh ticket for a head this side did not see end.
    // When the parser did not stop where this side saw the request end, the two read the
    // stream differently: this request and every later one close the connection after their
    // reply.
    Request takeNext(qint64 parserAt = -1);
    // The ticket and head-only flag of the refused request, which the parser must never see:
    // its reply follows those of the requests before it. Forgets the heads not taken.
    Request takeRefused();

    // The bytes of the stream taken so far.
    qint64 offset() const { return m_offset; }
    // Of the bytes the parser has not read yet, how many this side has already taken.
    qint64 unreadSeen() const { return m_offset - m_parserAt; }
    bool outOfStep() const { return m_outOfStep; }
    // A request that ends the connection has been read whole: nothing after it is a request.
    bool ended() const { return m_ended && m_body == Body::None && m_head.isEmpty(); }

    bool hasParsed() const { return !m_parsed.isEmpty(); }
    // The oldest head not taken has come with all its body: the parser can take it whole.
    bool nextComplete() const { return !m_parsed.isEmpty() && m_parsed.first().end >= 0; }
    bool inHead() const { return !m_head.isEmpty(); }
    qint64 headStarted() const { return m_headStarted; }
    bool inBody() const { return m_body != Body::None; }
    qint64 lastBodyProgress() const { return m_lastBodyProgress; }
    // When the body coming now began (its head ended), and how many of its bytes have come,
    // chunk framing included.
    qint64 bodyStarted() const { return m_bodyStarted; }
    qint64 bodyBytes() const { return m_bodyBytes; }

private:
    enum class Body {
        None,         // between requests or in a head
        Length,       // m_bodyRemaining bytes of a body with a length
        ChunkLine,    // a chunk-size line, in m_line
        ChunkData,    // m_bodyRemaining bytes of a chunk
        ChunkEnd,     // the line end after a chunk's data, in m_line
        LastChunkEnd, // the line end after the last chunk, in m_line
    };

    struct Parsed
    {
        Request request;
        qint64 end = -1; // the offset right after its last byte; -1 while its body comes
    };

    QString takeHead(QByteArrayView bytes, qsizetype *used, qint64 now, qint64 maxBodyBytes);
    QString takeChunked(QByteArrayView bytes, qsizetype *used, qint64 maxBodyBytes);
    void endRequest(qint64 end);
    void refuse(const QString &reason);

    QByteArray m_head;              // the current request's head so far
    QByteArray m_line;              // the current chunk-size line or line end so far
    qint64 m_headStarted = 0;       // the first byte of the head
    Body m_body = Body::None;
    qint64 m_bodyRemaining = 0;     // of the body with a length, or of the current chunk
    qint64 m_chunkedBytes = 0;      // of the chunked body so far, as sent
    quint64 m_bodyTicket = 0;       // the request the body belongs to
    qint64 m_lastBodyProgress = 0;
    qint64 m_bodyStarted = 0;
    qint64 m_bodyBytes = 0;
    qint64 m_offset = 0;
    qint64 m_parserAt = 0;
    quint64 m_nextTicket = 0;       // given to the next request head
    QList<Parsed> m_parsed;         // heads read, not yet taken by the HTTP parser
    QString m_refusal;              // why the connection ends, once it does
    Request m_refused;              // the request that refusal answers
    std::optional<quint64> m_continueTicket;
    bool m_outOfStep = false;
    bool m_ended = false;           // the last head read asks to close after its reply
};

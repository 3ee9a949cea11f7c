#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Finds where the requests on one intake connection begin and end, from the bytes as they
// arrive and before the HTTP parser reads them: what each head asks of its reply, and why a
// request must be refused (a head or body over its limit, a line that is not HTTP, a length
// that two readers could read differently). Plain bytes in, no sockets: the fuzz target
// drives it as the server does.
class RequestFramer
{
public:
    // The HTTP parser gives up on a head past 80 KiB and then leaves the client unanswered;
    // a head past this smaller limit is refused with a reason instead.
    static constexpr qint64 MaxHeadBytes = 64 * 1024;

    // What the head of one request asks of its reply.
    struct Request
    {
        quint64 ticket = 0;      // its place among the replies of its connection
        bool headOnly = false;   // HEAD: no body
        bool closeAfter = false; // Connection: close, or HTTP/1.0 without keep-alive
    };

    // Takes the bytes that arrived at now (any clock in msecs); the reason to refuse the
    // request they belong to, or an empty text. A refusal ends the connection: feed no more.
    QString feed(QByteArrayView bytes, qint64 now, qint64 maxBodyBytes);
    // The last feed ended on a head that waits for "100 Continue" before its body, with no
    // earlier request of this connection still unanswered by the parser.
    bool continueWanted() const { return m_continueWanted; }

    // The HTTP parser starts its next request: the head read here, or a fresh ticket for a
    // head this side did not see end.
    Request takeNext();
    // The ticket and head-only flag of the request a refusal answers in place of: the first
    // one the parser will now never see. Forgets the heads not taken.
    Request takeRefused();

    bool hasParsed() const { return !m_parsed.isEmpty(); }
    bool inHead() const { return !m_head.isEmpty(); }
    qint64 headStarted() const { return m_headStarted; }
    bool inBody() const { return m_bodyRemaining > 0 || m_unboundedBody >= 0; }
    qint64 lastBodyProgress() const { return m_lastBodyProgress; }

private:
    QByteArray m_head;              // the current request's head so far
    qint64 m_headStarted = 0;       // the first byte of the head
    qint64 m_bodyRemaining = 0;     // body bytes still to come, when the head gave a length
    qint64 m_unboundedBody = -1;    // bytes of a body without a length so far; -1: none
    quint64 m_unboundedTicket = 0;  // the request that body belongs to
    qint64 m_lastBodyProgress = 0;
    quint64 m_nextTicket = 0;       // given to the next request head
    QList<Request> m_parsed;        // heads read, not yet taken by the HTTP parser
    bool m_continueWanted = false;
};

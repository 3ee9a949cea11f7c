#include "request_framer.h"

#include <algorithm>
#include <array>

namespace {

struct HeadInfo
{
    qint64 contentLength = 0;
    bool chunked = false;
    bool headOnly = false;
    bool closeAfter = false;
    bool expectContinue = false;
    QString refusal; // why the request cannot be taken; empty when it can
};

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.chop(1);
    return text;
}

bool isHeader(QByteArrayView name, const char *wanted)
{
    return name.size() == qsizetype(qstrlen(wanted))
            && qstrnicmp(name.data(), name.size(), wanted, name.size()) == 0;
}

bool hasToken(QByteArrayView value, QByteArrayView token)
{
    const QList<QByteArray> tokens = QByteArray(value.data(), value.size()).toLower().split(',');
    return std::any_of(tokens.begin(), tokens.end(), [token](const QByteArray &each) {
        return trimmed(each) == token;
    });
}

// The methods the HTTP parser takes and this server answers.
constexpr std::array<QByteArrayView, 9> Methods{ "GET", "HEAD", "POST", "PUT", "PATCH",
                                                 "DELETE", "OPTIONS", "TRACE", "CONNECT" };

// Whether the start of a request line could still become a request the parser takes: the
// parser drops the connection without a word at the first byte it cannot take.
bool couldBeRequestLine(QByteArrayView start)
{
    const qsizetype space = start.indexOf(' ');
    const QByteArrayView method = space < 0 ? start : start.first(space);
    const bool methodEnds = space >= 0 || start.contains('\r') || start.contains('\n');
    return std::any_of(Methods.begin(), Methods.end(), [&](QByteArrayView known) {
        return methodEnds ? method == known : known.startsWith(method);
    });
}

// "METHOD target HTTP/1.x"; sets the method and the minor version.
bool readRequestLine(QByteArrayView line, QByteArrayView *method, int *minorVersion)
{
    line = trimmed(line);
    const qsizetype first = line.indexOf(' ');
    const qsizetype last = line.lastIndexOf(' ');
    if (first <= 0 || last <= first + 1)
        return false;
    *method = line.first(first);
    const QByteArrayView version = line.sliced(last + 1);
    if (!std::any_of(Methods.begin(), Methods.end(), [&](QByteArrayView m) { return m == *method; }))
        return false;
    if (version.size() != 8 || !version.startsWith("HTTP/1.") || version[7] < '0' || version[7] > '9')
        return false;
    *minorVersion = version[7] - '0';
    return true;
}

// Scans the head in place: it is read for every request.
HeadInfo readHead(QByteArrayView head)
{
    HeadInfo info;
    const qsizetype lineEnd = head.indexOf('\n');
    QByteArrayView method;
    int minorVersion = 1;
    if (lineEnd < 0 || !readRequestLine(head.first(lineEnd), &method, &minorVersion)) {
        info.refusal = QStringLiteral("Not an HTTP request");
        return info;
    }
    info.headOnly = method == "HEAD";
    head = head.sliced(lineEnd + 1);

    int lengths = 0;
    bool transferEncoding = false;
    bool keepAlive = false;
    bool close = false;
    while (!head.isEmpty()) {
        const qsizetype end = head.indexOf('\n');
        const QByteArrayView line = end < 0 ? head : head.first(end);
        head = end < 0 ? QByteArrayView() : head.sliced(end + 1);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArrayView name = trimmed(line.first(colon));
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        if (isHeader(name, "content-length")) {
            const bool digitsOnly = !value.isEmpty() && value.size() <= 18
                    && std::all_of(value.begin(), value.end(),
                                   [](char c) { return c >= '0' && c <= '9'; });
            if (!digitsOnly) {
                info.refusal = QStringLiteral("Invalid Content-Length");
                return info;
            }
            const qint64 length = value.toLongLong();
            // Two lengths that differ would let this check and the parser read different
            // bodies.
            if (lengths++ > 0 && length != info.contentLength) {
                info.refusal = QStringLiteral("Conflicting Content-Length headers");
                return info;
            }
            info.contentLength = length;
        } else if (isHeader(name, "transfer-encoding")) {
            transferEncoding = true;
            info.chunked = QByteArray(value.data(), value.size()).toLower().endsWith("chunked");
        } else if (isHeader(name, "connection")) {
            keepAlive = keepAlive || hasToken(value, "keep-alive");
            close = close || hasToken(value, "close");
        } else if (isHeader(name, "expect")) {
            info.expectContinue = hasToken(value, "100-continue");
        }
    }
    if (transferEncoding && lengths > 0) {
        info.refusal = QStringLiteral("Both Content-Length and Transfer-Encoding");
    } else if (transferEncoding && !info.chunked) {
        info.refusal = QStringLiteral("Unsupported Transfer-Encoding");
    }
    info.closeAfter = close || (minorVersion == 0 && !keepAlive);
    return info;
}

// The end of the blank line that ends a head, or -1. The parser takes bare line feeds too.
qsizetype headEnd(const QByteArray &head, qsizetype from)
{
    for (qsizetype i = head.indexOf('\n', from); i >= 0; i = head.indexOf('\n', i + 1)) {
        qsizetype j = i + 1;
        if (j < head.size() && head.at(j) == '\r')
            ++j;
        if (j < head.size() && head.at(j) == '\n')
            return j + 1;
    }
    return -1;
}

} // namespace

QString RequestFramer::feed(QByteArrayView input, qint64 now, qint64 maxBodyBytes)
{
    m_continueWanted = false;
    QByteArray bytes(input.data(), input.size());
    while (!bytes.isEmpty()) {
        if (m_unboundedBody >= 0) {
            m_unboundedBody += bytes.size();
            m_lastBodyProgress = now;
            if (m_unboundedBody > maxBodyBytes)
                return QStringLiteral("Request body larger than %1 bytes").arg(maxBodyBytes);
            return {};
        }
        if (m_bodyRemaining > 0) {
            const qint64 taken = qMin<qint64>(m_bodyRemaining, bytes.size());
            m_bodyRemaining -= taken;
            m_lastBodyProgress = now;
            bytes.remove(0, taken);
            continue;
        }
        if (m_head.isEmpty()) {
            // Blank lines between requests are skipped, as the parser does.
            qsizetype skip = 0;
            while (skip < bytes.size() && (bytes.at(skip) == '\r' || bytes.at(skip) == '\n'))
                ++skip;
            bytes.remove(0, skip);
            if (bytes.isEmpty())
                return {};
            m_headStarted = now;
        }
        const qsizetype searchFrom = qMax<qsizetype>(0, m_head.size() - 3);
        m_head.append(bytes);
        if (!couldBeRequestLine(m_head.first(qMin<qsizetype>(m_head.size(), 16))))
            return QStringLiteral("Not an HTTP request");
        const qsizetype end = headEnd(m_head, searchFrom);
        if (end < 0) {
            if (m_head.size() > MaxHeadBytes)
                return QStringLiteral("Request head larger than %1 bytes").arg(MaxHeadBytes);
            return {};
        }
        if (end > MaxHeadBytes)
            return QStringLiteral("Request head larger than %1 bytes").arg(MaxHeadBytes);
        bytes = m_head.mid(end);
        m_head.truncate(end);
        const HeadInfo info = readHead(m_head);
        m_head.clear();
        Request request;
        request.ticket = m_nextTicket++;
        request.headOnly = info.headOnly;
        request.closeAfter = info.closeAfter;
        m_parsed.append(request);
        if (!info.refusal.isEmpty())
            return info.refusal;
        if (!info.chunked && info.contentLength > maxBodyBytes)
            return QStringLiteral("Request body larger than %1 bytes").arg(maxBodyBytes);
        m_lastBodyProgress = now;
        if (info.chunked) {
            m_unboundedBody = 0;
            m_unboundedTicket = request.ticket;
        } else {
            m_bodyRemaining = info.contentLength;
        }
        m_continueWanted = info.expectContinue && inBody() && bytes.isEmpty()
                && m_parsed.size() == 1;
    }
    return {};
}

RequestFramer::Request RequestFramer::takeNext()
{
    Request request;
    if (!m_parsed.isEmpty())
        request = m_parsed.takeFirst();
    else
        request.ticket = m_nextTicket++;
    // The parser has the whole of a body without a length only once it starts that body's
    // request; an earlier request on the connection ends nothing.
    if (m_unboundedBody >= 0 && request.ticket >= m_unboundedTicket)
        m_unboundedBody = -1;
    return request;
}

RequestFramer::Request RequestFramer::takeRefused()
{
    Request request;
    if (!m_parsed.isEmpty()) {
        request = m_parsed.first();
    } else {
        request.ticket = m_nextTicket++;
        request.headOnly = m_head.startsWith("HEAD ");
    }
    m_parsed.clear();
    return request;
}

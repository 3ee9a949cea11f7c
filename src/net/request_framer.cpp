#include "request_framer.h"

#include <algorithm>
#include <array>
#include <optional>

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

// A character of a header name (RFC 9110 token).
bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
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

// "METHOD target HTTP/1.x"; sets the method and the minor version. Extra spaces between the
// three are taken, as the parser takes them; a space or a control character inside the
// target is not: the parser drops the connection without a word at a space there.
bool readRequestLine(QByteArrayView line, QByteArrayView *method, int *minorVersion)
{
    // One CR before the line feed; the parser drops the connection at a second.
    if (line.endsWith('\r'))
        line.chop(1);
    while (line.endsWith(' '))
        line.chop(1);
    const qsizetype first = line.indexOf(' ');
    const qsizetype last = line.lastIndexOf(' ');
    if (first <= 0 || last <= first + 1)
        return false;
    QByteArrayView target = line.sliced(first + 1, last - first - 1);
    while (target.startsWith(' '))
        target = target.sliced(1);
    while (target.endsWith(' '))
        target.chop(1);
    if (target.isEmpty()
        || !std::all_of(target.begin(), target.end(),
                        [](char c) { return uchar(c) > 0x20 && uchar(c) != 0x7F; }))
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
    // Even a refused HEAD gets no body: its client would read one as its next reply.
    info.headOnly = head.startsWith("HEAD ");
    if (lineEnd < 0 || !readRequestLine(head.first(lineEnd), &method, &minorVersion)) {
        info.refusal = QStringLiteral("Not an HTTP request");
        return info;
    }
    head = head.sliced(lineEnd + 1);

    int fields = 0;
    int lengths = 0;
    int transferEncodings = 0;
    bool keepAlive = false;
    bool close = false;
    while (!head.isEmpty()) {
        const qsizetype end = head.indexOf('\n');
        QByteArrayView line = end < 0 ? head : head.first(end);
        head = end < 0 ? QByteArrayView() : head.sliced(end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break; // the blank line that ends the head
        // A name that is not a token (white space before the colon, or no colon at all), a
        // folded line, and a NUL or CR in a value: the parser could read any of them as
        // something else than this side does.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !std::all_of(line.begin(), line.begin() + colon, isTokenChar)
            || line.sliced(colon + 1).contains('\0') || line.sliced(colon + 1).contains('\r')) {
            info.refusal = QStringLiteral("Malformed request header");
            return info;
        }
        if (++fields > RequestFramer::MaxHeaderFields) {
            info.refusal = QStringLiteral("More than %1 request headers")
                                   .arg(RequestFramer::MaxHeaderFields);
            return info;
        }
        const QByteArrayView name = line.first(colon);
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
            // Exactly one coding, chunked: any other list the parser would read its own way.
            ++transferEncodings;
            info.chunked = value.compare("chunked", Qt::CaseInsensitive) == 0;
        } else if (isHeader(name, "connection")) {
            keepAlive = keepAlive || hasToken(value, "keep-alive");
            close = close || hasToken(value, "close");
        } else if (isHeader(name, "expect")) {
            // An HTTP/1.0 client knows no interim reply.
            info.expectContinue = minorVersion > 0 && hasToken(value, "100-continue");
        }
    }
    if (transferEncodings > 0 && lengths > 0) {
        info.refusal = QStringLiteral("Both Content-Length and Transfer-Encoding");
    } else if (transferEncodings > 0 && minorVersion == 0) {
        // HTTP/1.0 has no transfer codings: its framing is to be taken as faulty.
        info.refusal = QStringLiteral("Transfer-Encoding in an HTTP/1.0 request");
    } else if (transferEncodings > 1 || (transferEncodings == 1 && !info.chunked)) {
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

// A chunk-size line without its line end: hexadecimal digits, then optional white space and
// extensions after ';'. The parser trims the digits and reads them as a number.
std::optional<qint64> chunkSize(QByteArrayView line)
{
    const qsizetype semicolon = line.indexOf(';');
    QByteArrayView digits = semicolon < 0 ? line : line.first(semicolon);
    while (!digits.isEmpty() && (digits.back() == ' ' || digits.back() == '\t'))
        digits.chop(1);
    if (digits.isEmpty() || digits.size() > 15)
        return std::nullopt;
    qint64 size = 0;
    for (const char c : digits) {
        int value = 0;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else
            return std::nullopt;
        size = size * 16 + value;
    }
    return size;
}

QString malformedChunks()
{
    return QStringLiteral("Malformed chunked body");
}

QString bodyTooLarge(qint64 maxBodyBytes)
{
    return QStringLiteral("Request body larger than %1 bytes").arg(maxBodyBytes);
}

} // namespace

QString RequestFramer::feed(QByteArrayView bytes, qint64 now, qint64 maxBodyBytes)
{
    const qint64 end = m_offset + bytes.size();
    if (refused()) {
        // Only counted, so the parser's place stays known while it takes the requests before
        // the refused one: it reads none of this.
        m_offset = end;
        return m_refusal;
    }
    while (!bytes.isEmpty()) {
        if (ended()) {
            m_offset = end;
            break;
        }
        qsizetype used = 0;
        QString refusal;
        switch (m_body) {
        case Body::None:
            refusal = takeHead(bytes, &used, now, maxBodyBytes);
            break;
        case Body::Length:
            // The client sends its body without waiting any longer.
            m_continueTicket.reset();
            used = qsizetype(qMin<qint64>(m_bodyRemaining, bytes.size()));
            m_bodyRemaining -= used;
            m_bodyBytes += used;
            m_lastBodyProgress = now;
            if (m_bodyRemaining == 0)
                endRequest(m_offset + used);
            break;
        default:
            m_continueTicket.reset();
            m_lastBodyProgress = now;
            refusal = takeChunked(bytes, &used, maxBodyBytes);
            m_bodyBytes += used;
            break;
        }
        if (!refusal.isEmpty()) {
            refuse(refusal);
            // Taken all the same: the parser's place among them is still needed while it
            // takes the requests before the refused one.
            m_offset = end;
            m_parserAt = end;
            return refusal;
        }
        m_offset += used;
        bytes = bytes.sliced(used);
    }
    m_parserAt = m_offset;
    return {};
}

QString RequestFramer::takeHead(QByteArrayView bytes, qsizetype *used, qint64 now,
                                qint64 maxBodyBytes)
{
    qsizetype at = 0;
    if (m_head.isEmpty()) {
        // Blank lines between requests are skipped, as the parser does.
        while (at < bytes.size() && (bytes.at(at) == '\r' || bytes.at(at) == '\n'))
            ++at;
        *used = at;
        if (at == bytes.size())
            return {};
        m_headStarted = now;
    }
    const qsizetype before = m_head.size();
    const qsizetype searchFrom = qMax<qsizetype>(0, before - 3);
    // One byte past the limit is enough to refuse; the rest of a long head is never copied.
    const qsizetype room = qsizetype(MaxHeadBytes) + 1 - before;
    const qsizetype taken = qMin(room, bytes.size() - at);
    m_head.append(bytes.sliced(at, taken));
    if (!couldBeRequestLine(QByteArrayView(m_head).first(qMin<qsizetype>(m_head.size(), 16))))
        return QStringLiteral("Not an HTTP request");
    const qsizetype end = headEnd(m_head, searchFrom);
    if (end < 0 || end > MaxHeadBytes) {
        if (m_head.size() > MaxHeadBytes)
            return QStringLiteral("Request head larger than %1 bytes").arg(MaxHeadBytes);
        *used = at + taken;
        return {};
    }
    *used = at + (end - before);
    m_head.truncate(end);
    const HeadInfo info = readHead(m_head);
    m_head.clear();
    Parsed parsed;
    parsed.request.ticket = m_nextTicket++;
    parsed.request.headOnly = info.headOnly;
    parsed.request.closeAfter = info.closeAfter;
    m_parsed.append(parsed);
    m_bodyTicket = parsed.request.ticket;
    if (!info.refusal.isEmpty())
        return info.refusal;
    m_ended = info.closeAfter;
    if (!info.chunked && info.contentLength > maxBodyBytes)
        return bodyTooLarge(maxBodyBytes);
    m_lastBodyProgress = now;
    m_bodyStarted = now;
    m_bodyBytes = 0;
    if (info.chunked) {
        m_body = Body::ChunkLine;
        m_chunkedBytes = 0;
        m_line.clear();
    } else if (info.contentLength > 0) {
        m_body = Body::Length;
        m_bodyRemaining = info.contentLength;
    } else {
        endRequest(m_offset + *used);
    }
    if (info.expectContinue && inBody())
        m_continueTicket = parsed.request.ticket;
    return {};
}

// One step of a chunked body: a size line, a chunk's data, or one byte of the line end after
// either. The body is counted as sent, framing included, against the limit. A step ends at
// the first byte that breaks a rule, so where the reads are cut never changes the reason.
QString RequestFramer::takeChunked(QByteArrayView bytes, qsizetype *used, qint64 maxBodyBytes)
{
    if (m_body == Body::ChunkData) {
        // Its size line made sure the data stays inside the limit.
        *used = qsizetype(qMin<qint64>(m_bodyRemaining, bytes.size()));
        m_bodyRemaining -= *used;
        m_chunkedBytes += *used;
        if (m_bodyRemaining == 0)
            m_body = Body::ChunkEnd;
        return {};
    }
    if (m_body == Body::ChunkLine) {
        const qsizetype lineFeed = bytes.indexOf('\n');
        *used = std::min({ lineFeed < 0 ? bytes.size() : lineFeed + 1,
                       qsizetype(MaxChunkLineBytes) + 1 - m_line.size(),
                       qsizetype(maxBodyBytes - m_chunkedBytes) + 1 });
        m_line.append(bytes.first(*used));
        m_chunkedBytes += *used;
        if (m_line.size() > MaxChunkLineBytes)
            return malformedChunks();
        if (m_chunkedBytes > maxBodyBytes)
            return bodyTooLarge(maxBodyBytes);
        if (!m_line.endsWith('\n'))
            return {};
        // The parser takes a size line only with CR LF at its end.
        const std::optional<qint64> size = m_line.endsWith("\r\n")
                ? chunkSize(QByteArrayView(m_line).chopped(2))
                : std::nullopt;
        m_line.clear();
        if (!size)
            return malformedChunks();
        if (m_chunkedBytes + *size > maxBodyBytes)
            return bodyTooLarge(maxBodyBytes);
        m_bodyRemaining = *size;
        m_body = *size == 0 ? Body::LastChunkEnd : Body::ChunkData;
        return {};
    }
    // Exactly CR LF: the parser reads two bytes there whatever they are, and has no place for
    // trailer fields after the last chunk.
    static constexpr QByteArrayView LineEnd("\r\n");
    *used = 1;
    m_line.append(bytes.front());
    m_chunkedBytes += 1;
    if (m_chunkedBytes > maxBodyBytes)
        return bodyTooLarge(maxBodyBytes);
    if (!LineEnd.startsWith(m_line))
        return malformedChunks();
    if (m_line.size() == LineEnd.size()) {
        m_line.clear();
        if (m_body == Body::LastChunkEnd)
            endRequest(m_offset + 1);
        else
            m_body = Body::ChunkLine;
    }
    return {};
}

void RequestFramer::endRequest(qint64 end)
{
    m_body = Body::None;
    m_bodyRemaining = 0;
    // The body's head is the last one read, unless the parser has taken it already: a long
    // pipeline must not be walked once per request.
    if (!m_parsed.isEmpty() && m_parsed.last().request.ticket == m_bodyTicket)
        m_parsed.last().end = end;
}

RequestFramer::Request RequestFramer::takeNext(qint64 parserAt)
{
    Request request;
    qint64 end = -1;
    if (!m_parsed.isEmpty()) {
        const Parsed parsed = m_parsed.takeFirst();
        request = parsed.request;
        end = parsed.end;
    } else {
        request.ticket = m_nextTicket++;
    }
    if (parserAt >= 0)
        m_parserAt = parserAt;
    // The flags of the heads read here may belong to other requests than the parser's.
    if (end < 0 || (parserAt >= 0 && parserAt != end))
        m_outOfStep = true;
    if (m_outOfStep)
        request.closeAfter = true;
    return request;
}

void RequestFramer::refuse(const QString &reason)
{
    m_refusal = reason;
    // The refused request is the last one begun: its head is still coming, or it is the
    // head read last, whose body, if any, was coming.
    if (!m_head.isEmpty()) {
        m_refused.ticket = m_nextTicket++;
        m_refused.headOnly = m_head.startsWith("HEAD ");
    } else if (!m_parsed.isEmpty() && m_parsed.last().request.ticket == m_bodyTicket
               && m_parsed.last().end < 0) {
        m_refused = m_parsed.takeLast().request;
    } else {
        m_refused.ticket = m_nextTicket++;
    }
    m_head.clear();
    m_line.clear();
    m_body = Body::None;
    m_bodyRemaining = 0;
    m_continueTicket.reset();
}

RequestFramer::Request RequestFramer::takeRefused()
{
    m_parsed.clear();
    return m_refused;
}

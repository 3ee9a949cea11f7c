/*
 * Parses an HTTP answer step by step from a growing buffer. feed() appends what fits the bound and
 * runs parse(), which cuts complete heads off the front of the buffer, lets parseHead() choose the
 * framing, and then checks whether the body is all there. close() settles an answer that was still
 * incomplete when the connection ended. Complete and Failed are final: later calls to feed() or
 * close() just return the state.
 */
#include "net/terminal_answer.h"

#include <QList>

#include <optional>

namespace {

// A line without its line end: LF, or CR LF.
QByteArrayView withoutCr(QByteArrayView line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}

// Where the head ends (just past its empty line), or -1 while it has not ended.
qsizetype headEnd(const QByteArray &buffer)
{
    // Looks for a line end directly followed by another, with or without CR. For "HTTP/1.1 200 OK"
    // and two CR LF pairs, the first LF is at 16 and the result is 19, the offset of the first
    // body byte.
    for (qsizetype at = buffer.indexOf('\n'); at >= 0; at = buffer.indexOf('\n', at + 1)) {
        if (at + 1 < buffer.size() && buffer.at(at + 1) == '\n')
            return at + 2;
        if (at + 2 < buffer.size() && buffer.at(at + 1) == '\r' && buffer.at(at + 2) == '\n')
            return at + 3;
    }
    return -1;
}

bool isDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

TerminalAnswer::State TerminalAnswer::feed(QByteArrayView bytes)
{
    if (m_state != State::Incomplete)
        return m_state;
    // Only what fits the bound is read: bytes after a complete answer are never looked at,
    // however they arrive.
    const qsizetype room = m_maxBytes - m_received;
    const QByteArrayView taken = bytes.first(qMin(bytes.size(), room));
    m_received += taken.size();
    m_buffer.append(taken);
    if (parse() == State::Incomplete && bytes.size() > room)
        return fail(QStringLiteral("the answer is larger than %1 bytes").arg(m_maxBytes));
    return m_state;
}

TerminalAnswer::State TerminalAnswer::close()
{
    if (m_state != State::Incomplete)
        return m_state;
    // Without a length or chunks, the close is the one sign that the body is whole, so what has
    // gathered is the body, even if empty.
    if (m_inBody && m_framing == Framing::UntilClosed) {
        m_body = m_buffer;
        m_state = State::Complete;
        return m_state;
    }
    if (m_received == 0)
        return fail(QStringLiteral("the connection was closed without an answer"));
    return fail(QStringLiteral("the connection was closed before the answer was complete"));
}

TerminalAnswer::State TerminalAnswer::fail(const QString &reason)
{
    // Returns the failed state so that callers can pass it straight on. No partial body is left to
    // be taken for an answer.
    m_error = reason;
    m_state = State::Failed;
    m_buffer.clear();
    m_body.clear();
    return m_state;
}

TerminalAnswer::State TerminalAnswer::parse()
{
    while (!m_inBody) {
        // Judged as soon as its first bytes are there: a peer that is no HTTP server is
        // dropped at once, not waited for.
        static const QByteArray prefix("HTTP/");
        // Compares just as many bytes as both sides have: "HT" passes for now, "HX" fails. An
        // empty buffer passes too, which matters after an interim head that used up all the bytes.
        const qsizetype known = qMin(m_buffer.size(), prefix.size());
        if (QByteArrayView(m_buffer).first(known) != QByteArrayView(prefix).first(known))
            return fail(QStringLiteral("the answer is not HTTP"));
        const qsizetype end = headEnd(m_buffer);
        if (end < 0)
            return State::Incomplete;
        const QByteArray head = m_buffer.first(end);
        // From here on the buffer starts with the next head or with the body, which is what the
        // framing code below counts on.
        m_buffer.remove(0, end);
        if (!parseHead(head))
            return m_state;
        // An interim answer ("100 Continue") comes before the real one.
        m_inBody = m_status >= 200;
    }
    switch (m_framing) {
    case Framing::None:
        m_state = State::Complete;
        break;
    case Framing::Length:
        // A length of 0 completes at once. Bytes beyond the length stay out of the body.
        if (m_buffer.size() >= m_length) {
            m_body = m_buffer.first(m_length);
            m_state = State::Complete;
        }
        break;
    case Framing::Chunked:
        return parseChunks();
    case Framing::UntilClosed:
        break;
    }
    return m_state;
}

bool TerminalAnswer::parseHead(QByteArrayView head)
{
    QList<QByteArrayView> lines;
    for (qsizetype at = 0; at < head.size();) {
        // Always found, because the head ends in LF. The views in the list point into the caller's
        // head, which outlives this call.
        const qsizetype end = head.indexOf('\n', at);
        lines.append(withoutCr(head.sliced(at, end - at)));
        at = end + 1;
    }
    // "HTTP/1.1 200 OK": the version, a space, three digits, then a space or nothing.
    const QByteArrayView statusLine = lines.value(0);
    const bool wellFormed = statusLine.size() >= 12 && statusLine.at(8) == ' '
            && isDigits(statusLine.sliced(9, 3))
            && (statusLine.size() == 12 || statusLine.at(12) == ' ');
    if (!wellFormed) {
        fail(QStringLiteral("the answer is not HTTP"));
        return false;
    }
    m_status = statusLine.sliced(9, 3).toInt();

    bool chunked = false;
    std::optional<qint64> length;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // Skips the empty line that ends the head, and lines with no colon or no name.
        if (colon <= 0)
            continue;
        const QByteArray name = line.first(colon).trimmed().toByteArray().toLower();
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (name == "content-length") {
            // At most 18 digits: the number always fits.
            if (!isDigits(value) || value.size() > 18 || (length && *length != value.toLongLong())) {
                fail(QStringLiteral("the answer has an invalid Content-Length"));
                return false;
            }
            length = value.toLongLong();
        } else if (name == "transfer-encoding") {
            // The last coding decides: "gzip, chunked" is read as chunks, and the gzip layer stays
            // in the body as it is. When the header is repeated, its last line counts.
            const QByteArray last = value.toByteArray().split(',').constLast().trimmed();
            chunked = last.compare("chunked", Qt::CaseInsensitive) == 0;
        }
    }

    // The order matters: these statuses have no body whatever their headers say, and chunks take
    // precedence over a Content-Length.
    if (m_status < 200 || m_status == 204 || m_status == 304) {
        m_framing = Framing::None;
    } else if (chunked) {
        m_framing = Framing::Chunked;
    } else if (length) {
        // Refused before it comes: more than the bound leaves room for.
        if (*length > m_maxBytes - m_received + m_buffer.size()) {
            fail(QStringLiteral("the answer is larger than %1 bytes").arg(m_maxBytes));
            return false;
        }
        m_framing = Framing::Length;
        m_length = *length;
    } else {
        m_framing = Framing::UntilClosed;
    }
    return true;
}

// Decodes into a local body and leaves m_buffer untouched, so running out of bytes can simply
// return and the next feed() starts over. "4", "Wiki", an empty-data "0" and an empty line, each
// ended by CR LF, give the body "Wiki".
TerminalAnswer::State TerminalAnswer::parseChunks()
{
    // The buffer is bounded, so reading it again from its start at each feed costs little.
    QByteArray body;
    qsizetype at = 0;
    const auto nextLine = [this, &at]() -> std::optional<QByteArrayView> {
        const qsizetype end = m_buffer.indexOf('\n', at);
        if (end < 0)
            return std::nullopt;
        const QByteArrayView line = withoutCr(QByteArrayView(m_buffer).sliced(at, end - at));
        at = end + 1;
        return line;
    };
    for (;;) {
        const std::optional<QByteArrayView> sizeLine = nextLine();
        if (!sizeLine)
            return State::Incomplete;
        QByteArrayView digits = *sizeLine;
        if (const qsizetype semicolon = digits.indexOf(';'); semicolon >= 0)
            digits = digits.first(semicolon);
        digits = digits.trimmed();
        bool ok = false;
        // Fifteen hex digits are 60 bits and always fit a qint64. An empty size leaves ok false.
        // The sign is checked separately because "-0" would otherwise pass as the last chunk.
        const qint64 size = digits.size() <= 15 ? digits.toLongLong(&ok, 16) : -1;
        if (!ok || size < 0 || digits.startsWith('-') || digits.startsWith('+'))
            return fail(QStringLiteral("the answer has a malformed chunk"));
        if (size == 0) {
            // Trailer fields, up to the empty line.
            for (;;) {
                const std::optional<QByteArrayView> trailer = nextLine();
                if (!trailer)
                    return State::Incomplete;
                if (trailer->isEmpty()) {
                    m_body = body;
                    m_state = State::Complete;
                    return m_state;
                }
            }
        }
        // Compared by subtraction: adding a huge announced size to the offset could overflow.
        if (m_buffer.size() - at < size)
            return State::Incomplete;
        body.append(QByteArrayView(m_buffer).sliced(at, size));
        at += size;
        const std::optional<QByteArrayView> rest = nextLine();
        // After the data only a line end may follow. A single byte may be the CR of a line end
        // still on its way; two bytes without an LF cannot be one.
        if (!rest)
            return m_buffer.size() - at > 1 ? fail(QStringLiteral("the answer has a malformed chunk"))
                                             : State::Incomplete;
        if (!rest->isEmpty())
            return fail(QStringLiteral("the answer has a malformed chunk"));
    }
}

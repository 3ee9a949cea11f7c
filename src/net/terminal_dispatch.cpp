/*
 * Delivers a message to terminals one at a time, as a chain of callbacks. start() sends to the
 * origin; sendToIp() posts and, when the post has finished or the address is refused, calls
 * next(), which takes the next address from the queue or ends the run. The first next() fills that
 * queue. Call start() once, because finish() schedules the object's deletion; if no address is
 * accepted, finished() is emitted before start() returns.
 */
#include "net/terminal_dispatch.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "net/terminal_post.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

namespace {

// Any JSON value is a valid answer, not only an object or an array.
std::optional<QJsonValue> decodeJson(const QByteArray &body, QString *error)
{
    // Blank text would become an empty array below and be reported less clearly.
    if (body.trimmed().isEmpty()) {
        *error = QStringLiteral("the answer is empty");
        return std::nullopt;
    }
    QJsonParseError parseError;
    // The brackets let a bare value such as 42 parse as an array element. They would also let
    // "1,2" through as two elements, hence the check that there is exactly one.
    const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray("[") + body + QByteArray("]"), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()
        || document.array().size() != 1) {
        *error = parseError.error != QJsonParseError::NoError
                ? parseError.errorString()
                : QStringLiteral("not a single JSON value");
        return std::nullopt;
    }
    return document.array().first();
}

// Qt indents by four spaces; the network log uses two.
QString indentByTwo(const QByteArray &fourSpaceText)
{
    QStringList lines = QString::fromUtf8(fourSpaceText).split(QLatin1Char('\n'));
    for (QString &line : lines) {
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == QLatin1Char(' '))
            ++spaces;
        // Halves the leading spaces, so 8 become 4. Text inside JSON strings is not touched, since
        // a line break there is written as an escape and never starts a line.
        line.remove(0, spaces / 2);
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

QString indentedText(const QJsonValue &value)
{
    if (value.isObject())
        return indentByTwo(QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented));
    if (value.isArray())
        return indentByTwo(QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented));
    // A bare value: its text inside a one-element array.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

} // namespace

TerminalDispatch::TerminalDispatch(const TerminalResponse &message, const QString &originIp,
                                   std::function<QStringList()> remainingIps, quint16 port,
                                   int timeoutMsecs, QObject *parent)
    : QObject(parent),
      m_message(message),
      m_originIp(originIp),
      m_remainingIps(std::move(remainingIps)),
      m_port(port),
      m_timeoutMsecs(timeoutMsecs)
{
}

void TerminalDispatch::start()
{
    DebugLog::instance()->info(lcTerminal,
            QStringLiteral("Sending update to order's originating terminal: ") + m_originIp);
    sendToIp(m_originIp);
}

QUrl TerminalDispatch::terminalUrl(const QString &ip, quint16 port)
{
    // Only the written-out forms: QHostAddress would also take "127.1" or "0x7f.1".
    static const QRegularExpression dottedQuad(
            QStringLiteral("^[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}$"));
    const bool looksLikeIp = ip.contains(QLatin1Char(':')) || dottedQuad.match(ip).hasMatch();
    QHostAddress address;
    if (!looksLikeIp || ip.trimmed() != ip || !address.setAddress(ip))
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPort(port);
    return url.isValid() ? url : QUrl();
}

void TerminalDispatch::sendToIp(const QString &ip)
{
    DebugLog *log = DebugLog::instance();
    log->info(lcTerminal, QStringLiteral("ip when sendToTerminal: ") + ip);

    const QUrl url = terminalUrl(ip, m_port);
    if (url.isEmpty()) {
        // "senderIp" comes from the POS message: never let it name anything but an address.
        log->info(lcTerminal, QStringLiteral("Terminal address is not an IP address, not contacted: \"")
                  + ip + QLatin1Char('"'));
        // A refused address must still move the chain on, or the terminals after it would get
        // nothing and finished() would never come.
        next();
        return;
    }

    // A copy for each terminal, so the address set here does not carry over into m_message. The
    // lambda keeps it to log the request.
    TerminalResponse message = m_message;
    message.ip = ip;
    const QString urlText = url.toString();
    // Owned by this object, so a post still under way is destroyed along with the dispatch.
    auto *post = new TerminalPost(url, message.toJsonText(), m_timeoutMsecs, MaxAnswerBytes, this);
    connect(post, &TerminalPost::finished, this, [this, post, urlText, message] {
        // Deferred because the post is still emitting its signal, and its outcome and answer are
        // read below.
        post->deleteLater();
        DebugLog *log = DebugLog::instance();
        switch (post->outcome()) {
        case TerminalPost::Outcome::TimedOut:
            log->error(lcTerminal, QStringLiteral("Error: no complete answer from ") + urlText
                       + QStringLiteral(" within ") + QString::number(m_timeoutMsecs)
                       + QStringLiteral(" ms"));
            break;
        case TerminalPost::Outcome::Pending:
        case TerminalPost::Outcome::Failed:
            log->error(lcTerminal, QStringLiteral("Error: ") + post->error() + QStringLiteral(" (")
                       + urlText + QLatin1Char(')'));
            break;
        case TerminalPost::Outcome::Answered: {
            // Every status is an answer whose body is read.
            QString parseError;
            const std::optional<QJsonValue> answer = decodeJson(post->answerBody(), &parseError);
            if (!answer) {
                log->error(lcTerminal, QStringLiteral("Error: the answer of ") + urlText
                           + QStringLiteral(" is not JSON: ") + parseError);
                // Leaves the switch, not the lambda: next() below runs for every outcome. An
                // answer that is not JSON gets an error line and no network entry.
                break;
            }
            DebugLog::NetworkEntry entry;
            entry.time = QDateTime::currentDateTime();
            entry.url = urlText;
            entry.method = QStringLiteral("POST");
            entry.requestBody = indentByTwo(message.toJsonText(QJsonDocument::Indented));
            entry.statusCode = post->statusCode();
            entry.responseBody = indentedText(*answer);
            log->network(lcTerminal, entry);
            break;
        }
        }
        next();
    });
    post->start();
}

void TerminalDispatch::next()
{
    // Runs once, after the origin was answered, failed or was refused. The origin is taken out of
    // the list so that it is not sent the message again.
    if (!m_originDone) {
        m_originDone = true;
        QStringList remaining = m_remainingIps ? m_remainingIps() : QStringList();
        remaining.removeAll(m_originIp);
        if (!remaining.isEmpty()) {
            DebugLog::instance()->info(lcTerminal, QStringLiteral("Sending update to remaining terminals: {")
                                       + remaining.join(QStringLiteral(", "))
                                       + QLatin1Char('}'));
        }
        // From here the queue only shrinks, by one address per call, so the chain comes to an end.
        m_queue = remaining;
    }
    if (m_queue.isEmpty()) {
        finish();
        return;
    }
    sendToIp(m_queue.takeFirst());
}

void TerminalDispatch::finish()
{
    emit finished();
    // Deferred because this can run inside the lambda of a post that is a child of this object, or
    // inside start() itself.
    deleteLater();
}

#include "net/terminal_dispatch.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Any JSON value is a valid answer, not only an object or an array.
std::optional<QJsonValue> decodeJson(const QByteArray &body, QString *error)
{
    if (body.trimmed().isEmpty()) {
        *error = QStringLiteral("the answer is empty");
        return std::nullopt;
    }
    QJsonParseError parseError;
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

// Every HTTP status is an answer whose body is read (Qt files 400 and 418 as protocol errors
// and 407 as a proxy error, though no proxy is used); only a connection that broke off is not.
bool isAnswer(const QNetworkReply *reply)
{
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int code = reply->error();
    return code == QNetworkReply::NoError || code > QNetworkReply::UnknownNetworkError;
}

} // namespace

TerminalDispatch::TerminalDispatch(QNetworkAccessManager *network,
                                   const TerminalResponse &message, const QString &originIp,
                                   std::function<QStringList()> remainingIps, quint16 port,
                                   int timeoutMsecs, QObject *parent)
    : QObject(parent),
      m_network(network),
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
    if (url.isEmpty() || !m_network) {
        // "senderIp" comes from the POS message: never let it name anything but an address.
        log->info(lcTerminal, QStringLiteral("Terminal address is not an IP address, not contacted: \"")
                  + ip + QLatin1Char('"'));
        next();
        return;
    }

    TerminalResponse message = m_message;
    message.ip = ip;
    const QByteArray body = message.toJsonText();
    const QString urlText = url.toString();

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("text/plain; charset=utf-8"));
    request.setTransferTimeout(m_timeoutMsecs);
    // A POST is never sent on to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply *reply = m_network->post(request, body);

    // The transfer time-out only limits silence; this one bounds the whole answer.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    deadline->setInterval(m_timeoutMsecs);
    auto timedOut = std::make_shared<bool>(false);
    connect(deadline, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    deadline->start();

    connect(reply, &QNetworkReply::finished, this,
            [this, reply, timedOut, urlText, message] {
                reply->deleteLater();
                DebugLog *log = DebugLog::instance();
                const bool transferTimedOut = *timedOut
                        || reply->error() == QNetworkReply::OperationCanceledError
                        || reply->error() == QNetworkReply::TimeoutError;
                if (transferTimedOut) {
                    log->error(lcTerminal, QStringLiteral("Error: no complete answer from ") + urlText
                               + QStringLiteral(" within ") + QString::number(m_timeoutMsecs)
                               + QStringLiteral(" ms"));
                } else if (!isAnswer(reply)) {
                    log->error(lcTerminal, QStringLiteral("Error: ") + reply->errorString()
                               + QStringLiteral(" (") + urlText + QLatin1Char(')'));
                } else {
                    QString parseError;
                    const std::optional<QJsonValue> answer = decodeJson(reply->readAll(),
                                                                        &parseError);
                    if (!answer) {
                        log->error(lcTerminal, QStringLiteral("Error: the answer of ") + urlText
                                   + QStringLiteral(" is not JSON: ") + parseError);
                    } else {
                        DebugLog::NetworkEntry entry;
                        entry.time = QDateTime::currentDateTime();
                        entry.url = urlText;
                        entry.method = QStringLiteral("POST");
                        entry.requestBody = indentByTwo(message.toJsonText(QJsonDocument::Indented));
                        entry.statusCode =
                                reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                        entry.responseBody = indentedText(*answer);
                        log->network(lcTerminal, entry);
                    }
                }
                next();
            });
}

void TerminalDispatch::next()
{
    if (!m_originDone) {
        m_originDone = true;
        QStringList remaining = m_remainingIps ? m_remainingIps() : QStringList();
        remaining.removeAll(m_originIp);
        if (!remaining.isEmpty()) {
            DebugLog::instance()->info(lcTerminal, QStringLiteral("Sending update to remaining terminals: {")
                                       + remaining.join(QStringLiteral(", "))
                                       + QLatin1Char('}'));
        }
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
    deleteLater();
}

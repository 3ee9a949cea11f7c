/*
 * Answers the intake port's HTTP requests: GET and HEAD return the kit name, OPTIONS its own
 * reply, and the remaining methods are treated as messages. With a journal feed, an order is
 * decoded and checked here, then answered once the feed reports whether it was stored; other
 * messages go to the message handler. A ServerReply is moved along this path, so whoever holds it
 * last must answer, which may happen after handleRequest has returned.
 */
#include "intake_server.h"

#include "helper/server_helper.h"
#include "home/intake_tcp_server.h"
#include "home/journal_feed.h"
#include "models/json_reader.h"
#include "models/order.h"
#include "net/intake_settings.h"

#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QTcpSocket>

IntakeServer::IntakeServer(QObject *parent) : LimitedHttpServer(parent) { }

IntakeServer::~IntakeServer() = default;

// Checks in turn the encoding, the JSON and that the top level is an object, so "[1]" is valid
// JSON but still refused. error must point to a string, as it is written unchecked; numbers may be
// null and is filled only on success.
std::optional<QJsonObject> IntakeServer::decodeMessage(const QByteArray &body, QString *error,
                                                      JsonNumbers *numbers)
{
    if (!QByteArrayView(body).isValidUtf8()) {
        *error = QStringLiteral("The request body is not valid UTF-8");
        return std::nullopt;
    }
    // Strict: Qt's own reader lets raw control characters, unknown escapes and lone
    // surrogates through, and drops the digits of long numbers.
    QString reason;
    const std::optional<JsonReader::Result> result = JsonReader::read(body, &reason);
    if (!result) {
        *error = QStringLiteral("Invalid JSON: ") + reason;
        return std::nullopt;
    }
    if (!result->value.isObject()) {
        *error = QStringLiteral("The message is not a JSON object");
        return std::nullopt;
    }
    if (numbers)
        *numbers = result->numbers();
    return result->value.toObject();
}

ServerReply IntakeServer::makeReply(QTcpSocket *socket)
{
    // A reply may be finished on the UI thread: the socket is only ever touched here.
    return LimitedHttpServer::makeReply(socket, m_replyContext ? m_replyContext.data() : this);
}

void IntakeServer::sendKitName(ServerReply &reply, QUrl url, bool mayStore)
{
    ServerHelper *helper = ServerHelper::instance();
    // True only when the query yields a clearing time; a GET with some other query is answered
    // like a plain one.
    const bool stores = url.hasQuery()
            && ServerHelper::cacheRestartFromQuery(url.query(QUrl::FullyEncoded)).has_value();
    if (stores && mayStore && m_clearingTimeHandler) {
        // The setting lives on the UI thread; the reply waits for it there.
        m_clearingTimeHandler(url, std::move(reply));
        // The reply now belongs to the handler and must not be used below.
        return;
    }
    // Without the settings snapshot the helper gets the URL itself, so for HEAD the query is
    // removed first to keep it from being stored. With the snapshot, the name and version are sent
    // and the URL is not passed on.
    if (!m_settings) {
        if (!mayStore)
            url.setQuery(QString());
        helper->sendKitName(reply, url);
        return;
    }
    const auto values = m_settings->values();
    helper->sendKitNameText(reply, values.kitName, values.fullVersion);
}

bool IntakeServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    ServerReply reply = makeReply(socket);
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        sendKitName(reply, request.url(), true);
        break;
    case QHttpServerRequest::Method::Head:
        // What a GET would answer, without its body and without storing its query.
        sendKitName(reply, request.url(), false);
        break;
    case QHttpServerRequest::Method::Options:
        ServerHelper::instance()->sendOptions(reply);
        break;
    // Without a journal feed the message is forwarded undecoded, orders included.
    default:
        if (m_journalFeed)
            takeMessage(request, std::move(reply));
        else
            forward(request, std::move(reply));
        break;
    }
    return true;
}

void IntakeServer::takeMessage(const QHttpServerRequest &request, ServerReply reply)
{
    const QByteArray body = request.body();
    QString error;
    JsonNumbers numbers;
    const std::optional<QJsonObject> message = decodeMessage(body, &error, &numbers);
    if (!message) {
        ServerHelper::instance()->fail(reply, error);
        return;
    }
    // A type that is missing or not a string reads as an empty string here, so such a message is
    // forwarded, not refused.
    if (message->value(QLatin1String("type")).toString() != QLatin1String("order")) {
        forward(request, std::move(reply));
        return;
    }
    // Refused here, before the journal: only orders that will merge are kept.
    const QString receiveType = m_settings ? m_settings->values().receiveType : QString();
    // The receive type is read once above and goes to both this check and the journal, so a
    // settings change in between cannot make the two differ.
    std::optional<Order> order = Order::fromMessage(*message, receiveType, &error, numbers);
    if (!order) {
        ServerHelper::instance()->fail(
                reply, error.isEmpty() ? QStringLiteral("Invalid order message") : error);
        return;
    }
    // The callback outlives this function, and the shared pointer keeps the reply alive until it
    // runs. It also lets the lambda be copied without copying the reply.
    auto waiting = std::make_shared<ServerReply>(std::move(reply));
    // A sequence number means the order was stored, and only then is success sent; without one the
    // sender gets the reason. The decoded order travels with the raw body, so the receiver need
    // not parse it again.
    m_journalFeed->add(body, receiveType, [waiting](std::optional<quint64> seq, const QString &text) {
        if (seq)
            ServerHelper::instance()->sendSuccessTableName(*waiting);
        else
            ServerHelper::instance()->fail(*waiting, QStringLiteral("Order not saved: ") + text);
    }, QVariant::fromValue(AcceptedOrder{ *message, std::move(*order) }));
}

void IntakeServer::forward(const QHttpServerRequest &request, ServerReply reply)
{
    if (!m_messageHandler) {
        ServerHelper::instance()->sendError(reply, QStringLiteral("No message handler"));
        return;
    }
    const QHostAddress local = serverAddress();
    // Taken before the call below, whose arguments may be evaluated in either order: the reply
    // could already be moved from when the address is worked out.
    const QTcpSocket *socket = reply.socket();
    m_messageHandler(request, std::move(reply),
                     local.isNull() && socket ? socket->localAddress().toString()
                                              : local.toString());
}

void IntakeServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // handleRequest answers everything; this only runs if that ever changes.
    ServerReply reply = makeReply(socket);
    ServerHelper::instance()->sendError(reply, QStringLiteral("Unhandled request ")
                                                       + request.url().toString());
}

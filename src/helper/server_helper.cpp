/*
 * Builds the answers of the intake server and writes them into a ServerReply. The senders with a
 * fixed body, the error sender and the kit-name sender share one path: check that the headers are
 * not out yet, set them, build the body, then hand status and body to send(), which logs and
 * reports a refusal. The kit-name answer can also finish later: a query with a clearing time moves
 * the reply into a callback of StorageHelper, which writes it once the save has ended. Log lines
 * are passed to the thread of the DebugLog object.
 */
#include "server_helper.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "storage/settings_store.h"

#include <memory>

namespace {

const QByteArray ContentType = QByteArrayLiteral("Content-Type");

} // namespace

ServerHelper *ServerHelper::instance()
{
    // Built on the first call; the language makes this initialisation happen once even when
    // several threads arrive together.
    static ServerHelper helper;
    return &helper;
}

ServerHelper::ServerHelper(QObject *parent) : QObject(parent) { }

// Has to run before send(). Callers ask for the charset where the body carries variable text
// (error message, kit name) and leave it out for the fixed ASCII bodies.
void ServerHelper::setHeaders(ServerReply &reply, bool withCharset) const
{
    reply.addHeader(QByteArrayLiteral("Access-Control-Allow-Origin"), QByteArrayLiteral("*"));
    reply.addHeader(QByteArrayLiteral("Access-Control-Allow-Headers"), QByteArrayLiteral("*"));
    reply.addHeader(QByteArrayLiteral("Access-Control-Allow-Methods"),
                    QByteArrayLiteral("HEAD,OPTIONS,GET,POST,PUT,PATCH,DELETE,CONNECT"));
    reply.setHeader(ContentType, withCharset ? QByteArrayLiteral("application/json; charset=UTF-8")
                                             : QByteArrayLiteral("application/json"));
}

bool ServerHelper::sendSuccessTableName(ServerReply &reply, QString *failure) const
{
    // Checked before setHeaders(), so a reply that is already out is not touched. The status and
    // empty body given here are not written: send() takes its refusal branch, which logs and fills
    // *failure.
    if (reply.headersSent())
        return send(reply, 200, {}, failure);
    setHeaders(reply, false);
    return send(reply, 200, successBody(), failure);
}

bool ServerHelper::sendError(ServerReply &reply, const QString &text, QString *failure) const
{
    if (reply.headersSent())
        return send(reply, 500, {}, failure);
    setHeaders(reply, true);
    return send(reply, 500, errorBody(text), failure);
}

bool ServerHelper::sendOptions(ServerReply &reply, QString *failure) const
{
    if (reply.headersSent())
        return send(reply, 200, {}, failure);
    setHeaders(reply, false);
    return send(reply, 200, optionsBody(), failure);
}

// A true result means either that the reply was written or that it was taken over for later. In
// the second case the caller's reply has been moved from and must not be used again.
bool ServerHelper::sendKitName(ServerReply &reply, const QUrl &url, QString *failure) const
{
    if (reply.headersSent())
        return send(reply, 200, {}, failure);
    StorageHelper *storage = StorageHelper::instance();
    if (url.hasQuery()) {
        // The query is taken still encoded, so an escaped "=" (%3D) does not count as a separator.
        // Decoding happens after the split, in cacheRestartFromQuery().
        if (const auto time = cacheRestartFromQuery(url.query(QUrl::FullyEncoded))) {
            // The sender is told the time is stored: the reply waits for the write (on the
            // writer's thread, so a slow disk holds up only this reply).
            auto held = std::make_shared<ServerReply>(std::move(reply));
            // std::function needs a copyable callable, which the shared pointer provides while
            // keeping the reply alive until the callback has run. The failure pointer is
            // deliberately not captured, since the caller's variable may be gone by then.
            storage->storeCacheRestart(*time, [this, held](const QString &error) {
                if (!error.isEmpty()) {
                    sendError(*held, QStringLiteral("Clearing time not saved: ") + error);
                    return;
                }
                // The name is read when the save has ended, so the answer shows the kit name of
                // that moment, not of the request.
                sendKitNameText(*held, StorageHelper::instance()->getKitName().trimmed(),
                                Helper::getAppFullVersion());
            });
            return true;
        } else {
            logInfo(QStringLiteral("GET query without \"=\" ignored: ")
                    + url.query(QUrl::FullyEncoded));
        }
    }
    return sendKitNameText(reply, storage->getKitName().trimmed(), Helper::getAppFullVersion(),
                           failure);
}

bool ServerHelper::sendKitNameText(ServerReply &reply, const QString &kitName,
                                   const QString &fullVersion, QString *failure) const
{
    if (reply.headersSent())
        return send(reply, 200, {}, failure);
    setHeaders(reply, true);
    return send(reply, 200, kitNameBody(kitName, fullVersion), failure);
}

bool ServerHelper::fail(ServerReply &reply, const QString &text) const
{
    logError(QStringLiteral("Error on receiveData: ") + text);
    return sendError(reply, text);
}

// Called on the log's own thread, the line is written at once; from another thread it is queued to
// that thread's event loop. The text is captured by value because the caller's string may be gone
// when it runs.
void ServerHelper::logInfo(const QString &text)
{
    DebugLog *log = DebugLog::instance();
    QMetaObject::invokeMethod(log, [log, text] { log->info(lcIntake, text); });
}

void ServerHelper::logError(const QString &text)
{
    DebugLog *log = DebugLog::instance();
    QMetaObject::invokeMethod(log, [log, text] { log->error(lcIntake, text); });
}

QByteArray ServerHelper::successBody()
{
    return QByteArrayLiteral("{\"success\" : true}");
}

// The body is joined by hand, so the text must pass through escapeJson(): a message holding a
// quote or line break would otherwise end the JSON string early or make it invalid.
QByteArray ServerHelper::errorBody(const QString &text)
{
    return QByteArrayLiteral("{\"success\" : false, \"errorMessage\":\"") + escapeJson(text).toUtf8()
            + QByteArrayLiteral("\"}");
}

QByteArray ServerHelper::optionsBody()
{
    return QByteArrayLiteral("Ok");
}

QByteArray ServerHelper::kitNameBody(const QString &kitName, const QString &fullVersion)
{
    return QByteArrayLiteral("{\"success\" : true, \"name\" : \"") + escapeJson(kitName).toUtf8()
            + QByteArrayLiteral("\", \"fullVersion\" : \"") + escapeJson(fullVersion).toUtf8()
            + QByteArrayLiteral("\"}");
}

QString ServerHelper::escapeJson(const QString &text)
{
    QString escaped;
    // Room for a few escapes without growing; a text with more of them still works, the string
    // just reallocates.
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            escaped += QLatin1String("\\\"");
            break;
        case u'\\':
            escaped += QLatin1String("\\\\");
            break;
        case u'\b':
            escaped += QLatin1String("\\b");
            break;
        case u'\f':
            escaped += QLatin1String("\\f");
            break;
        case u'\n':
            escaped += QLatin1String("\\n");
            break;
        case u'\r':
            escaped += QLatin1String("\\r");
            break;
        case u'\t':
            escaped += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20) {
                escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                // Characters beyond ASCII stay as they are; the body builders turn them into UTF-8
                // afterwards.
                escaped += c;
            }
        }
    }
    return escaped;
}

std::optional<QString> ServerHelper::cacheRestartFromQuery(const QString &query)
{
    const QStringList pieces = query.split(QLatin1Char('='));
    // A query with "=" but nothing after it, such as "a=", still has two pieces and yields an
    // empty text, not std::nullopt.
    if (pieces.size() < 2)
        return std::nullopt;
    // The piece is kept whole ("a=1&b=2" stores "1&b"); only the URL's own percent-escapes
    // are undone, so "04%3A30" from a browser stores 04:30.
    return QUrl::fromPercentEncoding(pieces.at(1).toUtf8());
}

// The one place where a reply is written. *failure is set only on refusal, so on success it keeps
// whatever the caller had in it.
bool ServerHelper::send(ServerReply &reply, int status, const QByteArray &body,
                        QString *failure) const
{
    if (reply.headersSent()) {
        logError(headerAlreadySent());
        if (failure)
            *failure = headerAlreadySent();
        return false;
    }
    reply.setStatus(status);
    reply.send(body);
    return true;
}

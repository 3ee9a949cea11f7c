/*
 * Serves the pickup page mostly from memory. The constructor loads the page, its style and its
 * script into a table keyed by URL path, and handleRequest looks there after trying the two paths
 * whose content can change, the state and the site's style. Replies built here all go out through
 * send, so a 404 carries the same headers as the page.
 */
#include "pickup_server.h"

#include "net/pickup_snapshot.h"
#include "net/server_reply.h"

#include <QFile>
#include <QHttpServerRequest>

namespace {

// Nothing from elsewhere: the page must work on a LAN without internet, and a script
// slipped into a number could not run.
const QByteArray SecurityPolicy = QByteArrayLiteral(
        "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
        "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");

QByteArray resource(const QString &name)
{
    QFile file(QStringLiteral(":/assets/pickup/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// With no-store the browser keeps no copy, so a changed site style or state shows on the next
// request. With nosniff it holds to contentType, so a wrong type here can make it reject a style
// or script.
void send(ServerReply &reply, int status, const QByteArray &contentType, const QByteArray &body)
{
    reply.setStatus(status);
    reply.setHeader(QByteArrayLiteral("Content-Type"), contentType);
    reply.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    reply.setHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
    reply.setHeader(QByteArrayLiteral("Content-Security-Policy"), SecurityPolicy);
    reply.setHeader(QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("no-referrer"));
    reply.send(body);
}

void notFound(ServerReply &reply)
{
    send(reply, 404, QByteArrayLiteral("text/plain; charset=utf-8"), QByteArrayLiteral("Not found\n"));
}

} // namespace

PickupServer::PickupServer(std::shared_ptr<const PickupSnapshot> snapshot,
                           const QString &siteStyleFile, QObject *parent)
    : LimitedHttpServer(parent), m_snapshot(std::move(snapshot)), m_siteStyleFile(siteStyleFile)
{
    const File page{ QByteArrayLiteral("text/html; charset=utf-8"),
                     resource(QStringLiteral("index.html")) };
    m_files.insert(QStringLiteral("/"), page);
    m_files.insert(QStringLiteral("/index.html"), page);
    m_files.insert(QStringLiteral("/pickup.css"),
                   { QByteArrayLiteral("text/css; charset=utf-8"),
                     resource(QStringLiteral("pickup.css")) });
    m_files.insert(QStringLiteral("/pickup.js"),
                   { QByteArrayLiteral("text/javascript; charset=utf-8"),
                     resource(QStringLiteral("pickup.js")) });
}

PickupServer::~PickupServer() = default;

// Returns true on each path because a reply has already been sent by then; false would pass the
// request on to missingHandler for a second one.
bool PickupServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    ServerReply reply = makeReply(socket, this);
    if (request.method() != QHttpServerRequest::Method::Get) {
        notFound(reply);
        return true;
    }
    // The path leaves out the query, so "/pickup.css?v=2" still finds "/pickup.css". The match is
    // exact, so "/Pickup.css" gets the 404.
    const QString path = request.url().path();
    if (path == QLatin1String(StatePath)) {
        // Without a snapshot, or before it holds any JSON, the reply is an empty object, so the
        // body still parses as JSON.
        const QByteArray json = m_snapshot ? m_snapshot->document().json : QByteArray();
        send(reply, 200, QByteArrayLiteral("application/json"),
             json.isEmpty() ? QByteArrayLiteral("{}") : json);
        return true;
    }
    if (path == QLatin1String(SiteStylePath)) {
        send(reply, 200, QByteArrayLiteral("text/css; charset=utf-8"), siteStyle());
        return true;
    }
    const auto file = m_files.constFind(path);
    if (file == m_files.cend()) {
        notFound(reply);
        return true;
    }
    send(reply, 200, file->contentType, file->body);
    return true;
}

QByteArray PickupServer::siteStyle() const
{
    if (m_siteStyleFile.isEmpty())
        return {};
    QFile file(m_siteStyleFile);
    // A file of exactly 262144 bytes is served, one byte more gives an empty sheet, still with
    // status 200. The bounded read below keeps the limit if the file grows after this check.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxSiteStyleBytes)
        return {};
    return file.read(MaxSiteStyleBytes);
}

// The reason is dropped, so the client cannot tell a refusal from an unknown path.
void PickupServer::sendRefusal(ServerReply &reply, const QString &)
{
    notFound(reply);
}

void PickupServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    // handleRequest answers everything; this only runs if that ever changes.
    ServerReply reply = makeReply(socket, this);
    notFound(reply);
}

#pragma once

#include "home/limited_http_server.h"

#include <QByteArray>
#include <QHash>

#include <memory>

class PickupSnapshot;
class QHttpServerRequest;

// The guests' pickup page: answers GET for the page ("/"), its style and script, and the
// current snapshot ("/state.json", which the page polls); every other method or path, and a
// request the limits refuse, gets its plain 404 and changes nothing. It only reads the
// snapshot the UI thread hands over, so it may run on the intake thread. A LimitedHttpServer,
// so the intake's limits (body size, time-outs, connection count with its drain rule) hold
// here too.
class PickupServer : public LimitedHttpServer
{
    Q_OBJECT
public:
    static constexpr auto StatePath = "/state.json";

    // The site's own style sheet, read afresh for every page load, so a restaurant restyles
    // the page without a rebuild; a file larger than this is not served.
    static constexpr qint64 MaxSiteStyleBytes = 256 * 1024;
    static constexpr auto SiteStylePath = "/site.css";

    // siteStyleFile: a CSS file laid over the page's own style (pickup.css in the data
    // folder); none when empty or missing.
    explicit PickupServer(std::shared_ptr<const PickupSnapshot> snapshot,
                          const QString &siteStyleFile = QString(), QObject *parent = nullptr);
    ~PickupServer() override;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;
    // The page's own 404, not the intake's error reply: no CORS, nothing for a POS to read.
    void sendRefusal(ServerReply &reply, const QString &reason) override;

private:
    struct File
    {
        QByteArray contentType;
        QByteArray body;
    };

    QByteArray siteStyle() const;

    std::shared_ptr<const PickupSnapshot> m_snapshot;
    QString m_siteStyleFile;
    QHash<QString, File> m_files; // by path
};

#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A tiny HTTP/1.1 server for tests, listening only on 127.0.0.1 on a free port. Each path
// answers with its route (status, body, optional delay, or no answer at all); unknown
// paths get 404. One request per connection; bodies over 1 MiB are refused.
class FakeHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Route
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMsecs = 0;
        bool silent = false; // read the request, never answer
    };

    struct Request
    {
        QByteArray method;
        QString path;
        QString query;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };

    explicit FakeHttpServer(QObject *parent = nullptr);

    bool listen();
    QUrl baseUrl() const;
    void setRoute(const QString &path, const Route &route);
    void setRoute(const QString &path, int status, const QByteArray &body);
    void clearRoutes();

    QList<Request> requests() const { return m_requests; }
    QList<Request> requestsFor(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived(const FakeHttpServer::Request &request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const Request &request);

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
};

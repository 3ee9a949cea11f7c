#pragma once

#include "models/json_numbers.h"
#include "models/order.h"
#include "net/server_reply.h"

#include "home/limited_http_server.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class IntakeSettings;
class JournalFeed;
class IntakeTcpServer;
class QHttpServerRequest;

// The HTTP side of the intake server, run on the intake thread. GET gets the kit-name reply,
// HEAD its headers and OPTIONS the options reply, whatever the path; every other method is a
// message. An "order" that passes the order check is handed to the journal's thread and
// answered when its entry is durable, without the UI thread, and without this thread waiting
// for the file; the other messages, and a GET that sets
// the clearing time, go to the handlers, which may answer from another thread.
// Listens through an IntakeTcpServer (LimitedHttpServer), which enforces the connection limits.
class IntakeServer : public LimitedHttpServer
{
    Q_OBJECT
public:
    // The handler may keep the reply and write it later, on any thread; the request is only
    // valid during the call.
    using MessageHandler = std::function<void(const QHttpServerRequest &request, ServerReply reply,
                                              const QString &serverAddress)>;
    using ClearingTimeHandler = std::function<void(const QUrl &url, ServerReply reply)>;

    // An order as this thread decoded and checked it, handed to the merge with its journal
    // entry (OrderJournal::appended), so the body is not decoded a second time there.
    struct AcceptedOrder
    {
        QJsonObject message;
        Order order;
    };

    explicit IntakeServer(QObject *parent = nullptr);
    ~IntakeServer() override;

    void setMessageHandler(MessageHandler handler) { m_messageHandler = std::move(handler); }
    void setClearingTimeHandler(ClearingTimeHandler handler)
    {
        m_clearingTimeHandler = std::move(handler);
    }
    // Orders go to the journal through the feed, which outlives this server; the answers come
    // from the settings copy.
    void setJournalFeed(JournalFeed *feed) { m_journalFeed = feed; }
    void setSettings(std::shared_ptr<const IntakeSettings> settings)
    {
        m_settings = std::move(settings);
    }
    // An object of this server's thread that outlives every reply written elsewhere: replies
    // finished on another thread are handed back through it.
    void setReplyContext(QObject *context) { m_replyContext = context; }

    // The message object of a request body judged as strict JSON, or std::nullopt with
    // *error. *numbers receives how the body wrote its numbers (decimals, digits as sent).
    static std::optional<QJsonObject> decodeMessage(const QByteArray &body, QString *error,
                                                    JsonNumbers *numbers = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    ServerReply makeReply(QTcpSocket *socket);
    void sendKitName(ServerReply &reply, QUrl url, bool mayStore);
    void takeMessage(const QHttpServerRequest &request, ServerReply reply);
    void forward(const QHttpServerRequest &request, ServerReply reply);

    JournalFeed *m_journalFeed = nullptr; // another thread's: only its add() is called
    QPointer<QObject> m_replyContext;
    std::shared_ptr<const IntakeSettings> m_settings;
    MessageHandler m_messageHandler;
    ClearingTimeHandler m_clearingTimeHandler;
};

Q_DECLARE_METATYPE(IntakeServer::AcceptedOrder)

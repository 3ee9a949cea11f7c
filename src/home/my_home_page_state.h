#pragma once

#include "helper/server_reply.h"
#include "models/order.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class ConnectivityWatcher;
class IntakeServer;
class NetworkNotifier;
class OrderBox;
class OrderNotifier;
class QHttpServerRequest;

// The home page's own state: the intake server it runs, the address the server is bound to
// and the connectivity subscription that (re)binds it. The screens show what it signals: the
// test dialog, the notify page and the styled notice.
class MyHomePageState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString serverAddress READ serverAddress NOTIFY serverAddressChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    Q_PROPERTY(bool notificationOverlayVisible READ isNotificationOverlayVisible
               WRITE setNotificationOverlayVisible NOTIFY notificationOverlayVisibleChanged)
public:
    static constexpr int DefaultCheckDelayMsecs = 100;
    // How often a server that stopped accepting is bound again, until one serves.
    static constexpr int DefaultRebindMsecs = 5000;

    MyHomePageState(OrderNotifier *store, NetworkNotifier *network, QObject *parent = nullptr);
    ~MyHomePageState() override;

    // ---- Set-up, before start() ----
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    // Where checkConnection gets the address; Helper::getIpAddress by default.
    void setAddressLookup(std::function<QString()> lookup) { m_addressLookup = std::move(lookup); }
    void setCheckDelay(int msecs) { m_checkDelayMsecs = msecs; }
    void setRebindInterval(int msecs) { m_rebindTimer.setInterval(msecs); }
    ConnectivityWatcher *connectivitySubscription() const { return m_connectivity; }

    // The home page opens: subscribes to connectivity changes; each change checks the
    // connection a short delay later.
    void start();
    // The home page ends: cancels the subscription. The server keeps running.
    void dispose();
    bool isShown() const { return m_shown; }

    QString serverAddress() const { return m_serverAddress; }
    IntakeServer *intakeServer() const;

    bool isNotificationOverlayVisible() const { return m_notificationOverlayVisible; }
    void setNotificationOverlayVisible(bool visible);

    void checkConnection();
    bool startServer(const QString &address);
    void setConnectionStatus(bool running);
    void removeServerIp();
    // Handles one message (any method other than GET and OPTIONS).
    void receiveData(const QHttpServerRequest &request, ServerReply reply,
                     const QString &serverAddress);
    // Hands the order to the store. Its save is shared with the other orders that arrive
    // before the store's previous save is on disk: one serialisation per disk write.
    void addOrder(const Order &order);
    void showNotification();

    // Orders accepted and still waiting for their save to reach the disk.
    qsizetype pendingOrderReplies() const
    {
        return qsizetype(m_pendingOrders.size() + m_unsavedOrders.size());
    }

signals:
    void serverAddressChanged();
    void shownChanged();
    void notificationOverlayVisibleChanged();
    // A server was bound (address, port) or could not be.
    void serverStarted(const QString &address, quint16 port);
    void serverFailed(const QString &address, const QString &error);

    // The screens' part: the test dialog with the message's payload, the notify page, and the
    // styled notice (title and message already in the kit language).
    void testDialogRequested(const QString &payload);
    void notifyPageRequested();
    void styledNoticeRequested(const QString &title, const QString &message);

private:
    struct PendingOrder
    {
        quint64 ticket = 0;
        ServerReply reply;
    };

    void scheduleCheck();
    void retireServer();
    // The listening socket stopped accepting (out of descriptors, say): as good as no server.
    void onAcceptError(IntakeServer *server);
    // decimals: paths of whole numbers the body wrote as decimals (1.0), which an integer
    // field must refuse although QJsonValue reads them as integers.
    void handleMessage(const QJsonObject &message, const QSet<QString> &decimals,
                       ServerReply &reply);
    void handleOrder(const QJsonObject &message, const QSet<QString> &decimals,
                     ServerReply &reply);
    void handleTableUpdate(const QJsonObject &message, ServerReply &reply);
    void scheduleSave();
    void saveOrders();
    void watchOrderBox(OrderBox *box);
    void onDurable();
    void onWriteFailed(const QString &error);
    void finishOrder(ServerReply &reply);
    void fail(ServerReply &reply, const QString &text);

    QPointer<OrderNotifier> m_store;
    QPointer<NetworkNotifier> m_network;
    ConnectivityWatcher *m_connectivity = nullptr;
    QPointer<IntakeServer> m_intakeServer;
    QPointer<OrderBox> m_watchedBox;
    std::function<QString()> m_addressLookup;
    std::vector<PendingOrder> m_pendingOrders; // saved, waiting for the disk
    std::vector<ServerReply> m_unsavedOrders;  // merged, waiting for the next save
    bool m_saveScheduled = false;
    QString m_serverAddress;
    QString m_requestedAddress; // what the last startServer was asked to bind
    QTimer m_rebindTimer;
    quint16 m_port = 8101;
    int m_checkDelayMsecs = DefaultCheckDelayMsecs;
    bool m_shown = false;
    bool m_notificationOverlayVisible = false;
};

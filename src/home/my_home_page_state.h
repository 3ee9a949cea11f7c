#pragma once

#include "models/order.h"
#include "net/server_reply.h"

#include <QAbstractSocket>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

class ConnectivityWatcher;
class IntakeServer;
class IntakeSettings;
class OrderJournal;
class NetworkNotifier;
class OrderBox;
class OrderNotifier;
class PickupBoard;
class PickupServer;
class PickupSnapshot;
class QHostAddress;
class QHttpServerRequest;

// The home page's own state: the intake server it runs on a thread of its own, the address
// the server is bound to and the connectivity subscription that (re)binds it. The guests'
// pickup page is served beside it on the same thread and address, and rebound with it. Orders are
// acknowledged on the intake thread once their journal entry is durable; this object merges
// the entries in journal order. The screens show what it signals: the test dialog, the
// notify page and the styled notice.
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
    // How long the exit waits for replies still in the sockets' buffers.
    static constexpr int ExitFlushMsecs = 2000;
    // How long the box write waits after an order merged from the journal.
    static constexpr int JournalSaveDelayMsecs = 50;

    MyHomePageState(OrderNotifier *store, NetworkNotifier *network, QObject *parent = nullptr);
    ~MyHomePageState() override;

    // ---- Set-up, before start() ----
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    // The pickup page's port on the intake's address; 0 turns it off.
    void setPickupPort(quint16 port) { m_pickupPort = port; }
    quint16 pickupPort() const { return m_pickupPort; }
    // Where checkConnection gets the address; Helper::getIpAddress by default.
    void setAddressLookup(std::function<QString()> lookup) { m_addressLookup = std::move(lookup); }
    void setCheckDelay(int msecs) { m_checkDelayMsecs = msecs; }
    void setRebindInterval(int msecs)
    {
        m_rebindTimer.setInterval(msecs);
        m_pickupRebindTimer.setInterval(msecs);
    }
    // How long a journal commit waits for another writer of the file; before orders arrive.
    void setJournalBusyTimeout(int msecs);
    ConnectivityWatcher *connectivitySubscription() const { return m_connectivity; }

    // The home page opens: subscribes to connectivity changes; each change checks the
    // connection a short delay later.
    void start();
    // The home page ends: cancels the subscription. The server keeps running.
    void dispose();
    bool isShown() const { return m_shown; }

    QString serverAddress() const { return m_serverAddress; }
    IntakeServer *intakeServer() const;
    PickupServer *pickupServer() const;
    PickupBoard *pickupBoard() const { return m_pickupBoard; }

    bool isNotificationOverlayVisible() const { return m_notificationOverlayVisible; }
    void setNotificationOverlayVisible(bool visible);

    void checkConnection();
    // Binds a new server on the intake thread; serverStarted or serverFailed tells how it went.
    void startServer(const QString &address);
    void setConnectionStatus(bool running);
    void removeServerIp();
    // Handles one message other than an order (orders are the intake thread's).
    void receiveData(const QByteArray &body, const QString &headers, ServerReply reply,
                     const QString &serverAddress);
    // Merges a durable journal entry, as an order is merged, and marks it reflected.
    void mergeEntry(quint64 seq, const QByteArray &message, const QString &receiveType,
                    const QVariant &decoded);
    // Hands the order to the store.
    void addOrder(const Order &order);
    void showNotification();

    // Orders accepted and still waiting for their journal entry to reach the disk.
    qsizetype pendingOrderReplies() const;
    OrderJournal *journal() const { return m_journal.get(); }
    QThread *intakeThread() { return &m_intakeThread; }

signals:
    void serverAddressChanged();
    void shownChanged();
    void notificationOverlayVisibleChanged();
    // A server was bound (address, port) or could not be.
    void serverStarted(const QString &address, quint16 port);
    void serverFailed(const QString &address, const QString &error);
    // The pickup page was bound beside the intake (address, port) or could not be.
    void pickupStarted(const QString &address, quint16 port);
    void pickupFailed(const QString &address, const QString &error);

    // The screens' part: the test dialog with the message's payload, the notify page, and the
    // styled notice (title and message already in the kit language).
    void testDialogRequested(const QString &payload);
    void notifyPageRequested();
    void styledNoticeRequested(const QString &title, const QString &message);

private:
    void scheduleCheck();
    void retireServer();
    // The listening socket stopped accepting (out of descriptors, say): as good as no server.
    void onAcceptError(IntakeServer *server);
    void handleMessage(const QJsonObject &message, ServerReply &reply);
    void handleTableUpdate(const QJsonObject &message, ServerReply &reply);
    // The settings the intake thread answers from.
    void refreshIntakeSettings();
    QString journalPath() const;
    void finishBind(quint64 attempt, const QString &address, IntakeServer *server,
                    const QString &error);
    // Binds the pickup page on the intake thread; finishPickupBind takes the result here.
    void startPickupServer(quint64 attempt, const QString &address, const QHostAddress &host);
    void finishPickupBind(quint64 attempt, const QString &address, PickupServer *server,
                          const QString &error, QAbstractSocket::SocketError code);
    void onPickupAcceptError(PickupServer *server);
    // The merged entries reach the order box in one save per disk write.
    void scheduleSave();
    void saveOrders();
    void watchOrderBox(OrderBox *box);
    // The box file went away under the display: the journal and the box are opened anew at
    // the path and every order of the board is written there.
    void reopenBox(const QString &path);
    void fail(ServerReply &reply, const QString &text);

    QPointer<OrderNotifier> m_store;
    QPointer<NetworkNotifier> m_network;
    ConnectivityWatcher *m_connectivity = nullptr;
    QPointer<IntakeServer> m_intakeServer;
    QPointer<PickupServer> m_pickupServer;
    QPointer<OrderBox> m_watchedBox;
    std::function<QString()> m_addressLookup;
    QThread m_intakeThread;
    // Both live on the intake thread; the context owns its servers.
    std::unique_ptr<QObject> m_intakeContext;
    std::unique_ptr<OrderJournal> m_journal;
    std::shared_ptr<IntakeSettings> m_intakeSettings;
    // Built here, read by the pickup server on the intake thread.
    std::shared_ptr<PickupSnapshot> m_pickupSnapshot;
    PickupBoard *m_pickupBoard = nullptr;
    quint64 m_lastSaveTicket = 0;
    bool m_saveWanted = false;
    bool m_saveScheduled = false;
    QString m_serverAddress;
    QString m_requestedAddress; // what the last startServer was asked to bind
    quint64 m_bindAttempt = 0;  // the last startServer: only its result counts
    QTimer m_rebindTimer;
    QTimer m_pickupRebindTimer; // the page alone, while its port cannot be had
    quint16 m_port = 8101;
    quint16 m_pickupPort = 0; // off unless set
    int m_checkDelayMsecs = DefaultCheckDelayMsecs;
    bool m_shown = false;
    bool m_notificationOverlayVisible = false;
};

#pragma once

#include "messanger/snack_bar_queue.h"
#include "notifiers/network_notifier.h"
#include "notifiers/notification_notifier.h"
#include "notifiers/order_notifier.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class MyHomePageState;
class OrderClearing;

// What the home page runs while it lives: its state with the intake server and the
// connectivity subscription, the start-up clearing with its hourly timer, and the message
// bar. The page itself draws and forwards the requests it is sent here.
class HomePageController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrderNotifier *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(NetworkNotifier *network READ network WRITE setNetwork NOTIFY networkChanged)
    Q_PROPERTY(NotificationNotifier *notifier READ notifier WRITE setNotifier NOTIFY notifierChanged)
    // The intake port; the deployment setting unless a test sets another before start().
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(bool started READ isStarted NOTIFY startedChanged)
    Q_PROPERTY(bool overlayOpen READ isOverlayOpen WRITE setOverlayOpen NOTIFY overlayOpenChanged)
    Q_PROPERTY(SnackBarQueue *snackBar READ snackBar CONSTANT)
public:
    explicit HomePageController(QObject *parent = nullptr);
    ~HomePageController() override;

    OrderNotifier *store() const { return m_store; }
    void setStore(OrderNotifier *store);
    NetworkNotifier *network() const { return m_network; }
    void setNetwork(NetworkNotifier *network);
    NotificationNotifier *notifier() const { return m_notifier; }
    void setNotifier(NotificationNotifier *notifier);
    int port() const { return m_port; }
    void setPort(int port);
    // Off in tests: the platform's network information may report changes of its own.
    void setUseNetworkInformation(bool use) { m_useNetworkInformation = use; }

    bool isStarted() const { return m_homeState != nullptr; }
    MyHomePageState *homeState() const { return m_homeState; }
    OrderClearing *clearing() const { return m_clearing; }
    SnackBarQueue *snackBar() const { return m_snackBar; }

    // The notify page is on screen: no second one opens while it is.
    bool isOverlayOpen() const { return m_overlayOpen; }
    void setOverlayOpen(bool open);

    // The page's start-up: subscribe to connectivity changes (which bind the intake server),
    // then the start-up clearing and its hourly timer. Once; the store and the network state
    // must be set.
    Q_INVOKABLE bool start();
    // The page ends: the subscription and the clearing timer are cancelled.
    Q_INVOKABLE void dispose();

signals:
    void storeChanged();
    void networkChanged();
    void notifierChanged();
    void portChanged();
    void startedChanged();
    void overlayOpenChanged();
    void testDialogRequested(const QString &payload);
    void notifyPageRequested();
    void styledNoticeRequested(const QString &title, const QString &message);

private:
    void updateOverlayGuard();

    QPointer<OrderNotifier> m_store;
    QPointer<NetworkNotifier> m_network;
    QPointer<NotificationNotifier> m_notifier;
    MyHomePageState *m_homeState = nullptr;
    OrderClearing *m_clearing = nullptr;
    SnackBarQueue *m_snackBar = nullptr;
    int m_port = 0;
    bool m_overlayOpen = false;
    bool m_useNetworkInformation = true;
};

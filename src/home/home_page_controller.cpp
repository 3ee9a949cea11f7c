/*
 * Builds the home page's running parts once its inputs are set and passes their requests on to the
 * page as signals. The setters only record their inputs; start() checks them, copies the port and
 * the network-information choice into the page state, and starts that state before the order
 * clearing. The overlay flag and the notifier's visibility are combined into one guard, which is
 * pushed to the page state whenever either changes.
 */
#include "home_page_controller.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "helper/helper.h"
#include "helper/order_clearing.h"
#include "home/connectivity_watcher.h"
#include "home/my_home_page_state.h"
#include "messanger/messanger.h"
#include "messanger/snack_bar_queue.h"
#include "notifiers/network_notifier.h"
#include "notifiers/notification_notifier.h"
#include "notifiers/order_notifier.h"

HomePageController::HomePageController(QObject *parent)
    : QObject(parent), m_snackBar(new SnackBarQueue(this)), m_port(Helper::intakePort())
{
}

HomePageController::~HomePageController()
{
    // The page state and the clearing are children of this object, deleted after this body by the
    // QObject destructor, so both can still be stopped here.
    dispose();
}

void HomePageController::setStore(OrderNotifier *store)
{
    if (m_store == store)
        return;
    m_store = store;
    emit storeChanged();
}

void HomePageController::setNetwork(NetworkNotifier *network)
{
    if (m_network == network)
        return;
    m_network = network;
    emit networkChanged();
}

void HomePageController::setNotifier(NotificationNotifier *notifier)
{
    if (m_notifier == notifier)
        return;
    // The old notifier may live on; without this its changes would keep calling
    // updateOverlayGuard.
    if (m_notifier)
        disconnect(m_notifier, nullptr, this, nullptr);
    m_notifier = notifier;
    if (m_notifier)
        connect(m_notifier, &NotificationNotifier::changed, this,
                &HomePageController::updateOverlayGuard);
    emit notifierChanged();
    // The new notifier may already be visible, which no changed signal would tell.
    updateOverlayGuard();
}

void HomePageController::setPort(int port)
{
    if (port == m_port)
        return;
    // Read by start() once: a port set after that changes the property but not the running page
    // state.
    m_port = port;
    emit portChanged();
}

void HomePageController::setOverlayOpen(bool open)
{
    if (m_overlayOpen == open)
        return;
    m_overlayOpen = open;
    emit overlayOpenChanged();
    updateOverlayGuard();
}

bool HomePageController::start()
{
    // dispose() leaves m_homeState set, so a call after it also returns true and starts nothing
    // again.
    if (m_homeState)
        return true;
    if (!m_store || !m_network) {
        DebugLog::instance()->error(lcIntake,
                QStringLiteral("The home page cannot start without the order store and the network state"));
        return false;
    }
    // Checked before the cast to quint16 below, which would silently turn 65536 into 0.
    if (m_port < 0 || m_port > 65535) {
        DebugLog::instance()->error(lcIntake, QStringLiteral("Invalid intake port %1").arg(m_port));
        return false;
    }

    m_homeState = new MyHomePageState(m_store, m_network, this);
    m_homeState->setPort(quint16(m_port));
    m_homeState->setPickupPort(Helper::pickupPort());
    m_homeState->connectivitySubscription()->setUseNetworkInformation(m_useNetworkInformation);
    connect(m_homeState, &MyHomePageState::testDialogRequested, this,
            &HomePageController::testDialogRequested);
    connect(m_homeState, &MyHomePageState::notifyPageRequested, this, [this] {
        // A notice closed between an order's merge and its save has announced its stations
        // already: one with nothing left to name would show no tile and the wrong sound.
        if (m_store && !m_store->notificationStations().isEmpty())
            emit notifyPageRequested();
    });
    connect(m_homeState, &MyHomePageState::styledNoticeRequested, this,
            [this](const QString &title, const QString &message) {
                showStyledSnackBar(m_snackBar, message, title);
                emit styledNoticeRequested(title, message);
            });
    // Tells the new state about an overlay or alert that is already showing, which
    // updateOverlayGuard had to skip while there was no state. This and the connections above come
    // before start(), so requests raised during it are not lost.
    updateOverlayGuard();
    m_homeState->start();

    m_clearing = new OrderClearing(m_store, this);
    m_clearing->start();
    emit startedChanged();
    return true;
}

void HomePageController::dispose()
{
    if (m_homeState)
        m_homeState->dispose();
    if (m_clearing)
        m_clearing->stop();
}

void HomePageController::updateOverlayGuard()
{
    if (!m_homeState)
        return;
    const bool alerting = m_notifier && m_notifier->isVisible();
    m_homeState->setNotificationOverlayVisible(m_overlayOpen || alerting);
}

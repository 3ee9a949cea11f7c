/*
 * Keeps the overlay's tiles in step with the store and carries one alert from start to exit. A
 * change in the store rebuilds the tiles and may switch the sound, while a change in the notifier
 * checks the countdown. Both the countdown and a direct call end in stopAndExit, and m_closing,
 * which is not reset here, makes that step final. The notifier has to be set before startAlert,
 * which does nothing without one.
 */
#include "notify_state.h"

#include "models/shown_text.h"
#include "models/station.h"
#include "notifiers/notification_notifier.h"
#include "notifiers/order_notifier.h"

#include <QColor>
#include <QTimer>
#include <QVariantMap>

NotifyState::NotifyState(QObject *parent) : QObject(parent) { }

void NotifyState::setStore(OrderNotifier *store)
{
    if (m_store == store)
        return;
    // A QPointer turns null when its object is destroyed, so a store that is already gone skips
    // this step. Without the disconnect, a replaced store would go on triggering refresh.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    // Orders merged while the overlay is open add their stations at once.
    if (m_store)
        connect(m_store, &OrderNotifier::changed, this, &NotifyState::refresh);
    emit storeChanged();
    refresh();
}

void NotifyState::setNotifier(NotificationNotifier *notifier)
{
    if (m_notifier == notifier)
        return;
    if (m_notifier)
        disconnect(m_notifier, nullptr, this, nullptr);
    m_notifier = notifier;
    if (m_notifier)
        connect(m_notifier, &NotificationNotifier::changed, this, &NotifyState::checkTime);
    emit notifierChanged();
}

double NotifyState::tileHeight(int stationCount, double windowHeight)
{
    // In a window 1000 high, five stations get 1000 / 5 - 20 = 180 each, and one to three get 250.
    // A count of zero takes the second path, so it never reaches the division.
    if (stationCount > 3)
        return windowHeight / stationCount - 20.0;
    return windowHeight / 4.0;
}

bool NotifyState::newestIsAbort(const QList<Station> &stations)
{
    if (stations.isEmpty())
        return false;
    const Station &newest = stations.constLast();
    // A null first product counts like no products: the station's own flag decides.
    if (!newest.orderProducts.isEmpty() && newest.orderProducts.constFirst())
        return newest.orderProducts.constFirst()->isAbort;
    return newest.isAbort;
}

void NotifyState::startAlert()
{
    // Without a notifier m_started stays false, so a later call can still begin the alert.
    if (m_started || !m_notifier)
        return;
    m_started = true;
    const QList<Station> stations = m_store ? m_store->notificationStations() : QList<Station>();
    m_alertIsAbort = newestIsAbort(stations);
    m_notifier->start(m_alertIsAbort);
}

void NotifyState::stopAndExit()
{
    if (m_closing)
        return;
    // Set before the calls below: should they make the store or the notifier signal a change,
    // refresh and checkTime already return early.
    m_closing = true;
    emit closingChanged();
    if (m_notifier)
        m_notifier->stop();
    if (m_store)
        m_store->clearNotificationStations();
    emit exitRequested();
}

void NotifyState::refresh()
{
    if (m_closing)
        return; // the tiles stay as they were while the overlay fades out
    QVariantList stations;
    if (m_store) {
        const QList<Station> list = m_store->notificationStations();
        stations.reserve(list.size());
        for (const Station &station : list) {
            QVariantMap tile;
            tile.insert(QStringLiteral("name"), ShownText::bounded(station.name).toUpper());
            tile.insert(QStringLiteral("color"), QColor::fromRgba(station.colorCode));
            tile.insert(QStringLiteral("isAbort"), station.isAbort);
            stations.append(tile);
        }
    }
    if (stations == m_stations)
        return;
    m_stations = stations;
    emit stationsChanged();
    // A cancellation that arrives while the alert runs for a new order is announced with the
    // abort sound, as the newest station decides at the start.
    if (m_started && m_notifier && m_notifier->isVisible() && !m_alertIsAbort
        && newestIsAbort(m_store->notificationStations())) {
        m_alertIsAbort = true;
        m_notifier->playNotification(true);
    }
}

void NotifyState::checkTime()
{
    // The countdown has run out: close right after this frame, once.
    if (!m_started || !m_notifier || m_closing || m_closeQueued
        || m_notifier->remainingMs() >= -1)
        return;
    // The notifier can signal again before the timer fires; this flag keeps a second close from
    // being queued.
    m_closeQueued = true;
    // The zero timer fires from the event loop, so the notifier is not stopped inside its own
    // signal. With this object as context, the call is dropped if the overlay is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_closeQueued = false;
        stopAndExit();
    });
}

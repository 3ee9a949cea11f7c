/*
 * Merges a polling timer and the platform's reachability signal into one changed() signal that
 * carries no data. The address list is refreshed by subscribe() and by a poll that finds a
 * difference, so a reachability report can arrive while the list is unchanged. cancel() keeps the
 * last list and leaves the object ready for another subscribe().
 */
#include "connectivity_watcher.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"

#include <QNetworkInformation>

ConnectivityWatcher::ConnectivityWatcher(QObject *parent) : QObject(parent)
{
    m_pollTimer.setInterval(DefaultPollIntervalMsecs);
    connect(&m_pollTimer, &QTimer::timeout, this, &ConnectivityWatcher::poll);
}

void ConnectivityWatcher::setSource(AddressDiscovery::Source source)
{
    m_source = std::move(source);
}

void ConnectivityWatcher::setPollInterval(int msecs)
{
    m_pollTimer.setInterval(msecs);
}

void ConnectivityWatcher::subscribe()
{
    if (m_subscribed)
        return;
    m_subscribed = true;
    // Read before the timer starts, so the first poll compares with real addresses and does not
    // report the starting state a second time.
    m_addresses = readAddresses();
    m_pollTimer.start();

    if (m_useNetworkInformation) {
        if (QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend()) {
            m_networkInformation = connect(QNetworkInformation::instance(),
                                           &QNetworkInformation::reachabilityChanged, this,
                                           [this] {
                                               if (m_subscribed)
                                                   emit changed();
                                           });
        } else {
            DebugLog::instance()->info(lcIntake,
                    QStringLiteral("No network information backend; polling addresses only"));
        }
    }

    // The current state, reported once; queued so the subscriber has returned first.
    QMetaObject::invokeMethod(this, [this] {
        // cancel() may run before this queued call is delivered, so the flag is checked again
        // here.
        if (m_subscribed)
            emit changed();
    }, Qt::QueuedConnection);
}

void ConnectivityWatcher::cancel()
{
    m_subscribed = false;
    m_pollTimer.stop();
    disconnect(m_networkInformation);
}

void ConnectivityWatcher::poll()
{
    if (!m_subscribed)
        return;
    QStringList addresses = readAddresses();
    // Compared as lists: the same addresses in another order would count as a change too.
    if (addresses == m_addresses)
        return;
    m_addresses = std::move(addresses);
    emit changed();
}

QStringList ConnectivityWatcher::readAddresses() const
{
    QStringList result;
    if (!m_source)
        return result;
    const QList<QHostAddress> addresses = AddressDiscovery::usableAddresses(m_source());
    for (const QHostAddress &address : addresses)
        result.append(address.toString());
    return result;
}

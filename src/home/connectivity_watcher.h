#pragma once

#include "net/address_discovery.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

// Connectivity change events for the home page. Reports once for the current state when a
// subscription starts, then whenever the set of usable local addresses changes (polled, as
// not every machine has a network manager to ask) and whenever the platform's network
// information, where a backend loads, reports a change of reachability.
class ConnectivityWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultPollIntervalMsecs = 2000;

    explicit ConnectivityWatcher(QObject *parent = nullptr);

    // Where addresses come from; tests give their own list.
    void setSource(AddressDiscovery::Source source);
    void setPollInterval(int msecs);
    int pollInterval() const { return m_pollTimer.interval(); }
    // Off by default in tests; the program turns it on.
    void setUseNetworkInformation(bool use) { m_useNetworkInformation = use; }

    // Starts watching; the first changed() follows from the event loop.
    void subscribe();
    void cancel();
    bool isSubscribed() const { return m_subscribed; }

    // Compares the addresses now (the poll does this every interval).
    void poll();
    QStringList currentAddresses() const { return m_addresses; }

signals:
    void changed();

private:
    QStringList readAddresses() const;

    AddressDiscovery::Source m_source = &AddressDiscovery::systemInterfaces;
    QTimer m_pollTimer;
    QStringList m_addresses;
    QMetaObject::Connection m_networkInformation;
    bool m_useNetworkInformation = false;
    bool m_subscribed = false;
};

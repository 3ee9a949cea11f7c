#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

// Finds the local IPv4 address the intake server binds to. The interface list comes from a
// source that tests replace; a fixed bind address, when set, replaces discovery.
class AddressDiscovery
{
public:
    struct Interface
    {
        QString name;
        QList<QHostAddress> addresses;
    };
    using Source = std::function<QList<Interface>()>;

    // The platform's interfaces in platform order, each with all its addresses.
    static QList<Interface> systemInterfaces();

    // The last IPv4 address of the list, walking interfaces and their addresses in order and
    // leaving out loopback and link-local addresses; "" when there is none.
    static QString pickAddress(const QList<Interface> &interfaces);

    // Loopback and link-local addresses left out, in the same order.
    static QList<QHostAddress> usableAddresses(const QList<Interface> &interfaces);

    explicit AddressDiscovery(Source source = &AddressDiscovery::systemInterfaces);

    void setSource(Source source);
    QList<Interface> interfaces() const;

    // An address literal that replaces discovery; empty means discover.
    void setBindAddress(const QString &address);
    QString bindAddress() const { return m_bindAddress; }

    QString getIpAddress() const;

private:
    Source m_source;
    QString m_bindAddress;
};

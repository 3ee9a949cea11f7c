/*
 * Chooses the address to bind to: a fixed one if set, otherwise one picked from the interfaces
 * that the source reports. Nothing is cached, so each getIpAddress() call without a fixed address
 * asks the source again and can give a different answer.
 */
#include "net/address_discovery.h"

#include <QNetworkInterface>

namespace {

bool isUsable(const QHostAddress &address)
{
    return !address.isNull() && !address.isLoopback() && !address.isLinkLocal();
}

} // namespace

QList<AddressDiscovery::Interface> AddressDiscovery::systemInterfaces()
{
    QList<Interface> result;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &networkInterface : all) {
        Interface entry;
        entry.name = networkInterface.name();
        const QList<QNetworkAddressEntry> entries = networkInterface.addressEntries();
        for (const QNetworkAddressEntry &address : entries)
            entry.addresses.append(address.ip());
        // An interface without addresses is kept, with an empty list.
        result.append(entry);
    }
    return result;
}

QList<QHostAddress> AddressDiscovery::usableAddresses(const QList<Interface> &interfaces)
{
    QList<QHostAddress> result;
    for (const Interface &networkInterface : interfaces) {
        for (const QHostAddress &address : networkInterface.addresses) {
            if (isUsable(address))
                result.append(address);
        }
    }
    return result;
}

// IPv6 addresses pass usableAddresses(), so the protocol is checked here. The loop doesn't stop at
// a match: of two usable IPv4 addresses, the second is returned.
QString AddressDiscovery::pickAddress(const QList<Interface> &interfaces)
{
    QString result;
    const QList<QHostAddress> addresses = usableAddresses(interfaces);
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            result = address.toString();
    }
    return result;
}

AddressDiscovery::AddressDiscovery(Source source) : m_source(std::move(source)) { }

void AddressDiscovery::setSource(Source source)
{
    m_source = std::move(source);
}

QList<AddressDiscovery::Interface> AddressDiscovery::interfaces() const
{
    // Calling an empty std::function would throw, so an unset source counts as having no
    // interfaces.
    return m_source ? m_source() : QList<Interface>();
}

void AddressDiscovery::setBindAddress(const QString &address)
{
    // Text of nothing but white space becomes empty and so turns discovery back on. The text isn't
    // parsed as an address here.
    m_bindAddress = address.trimmed();
}

QString AddressDiscovery::getIpAddress() const
{
    if (!m_bindAddress.isEmpty())
        return m_bindAddress;
    // May be empty, when no usable IPv4 address is found.
    return pickAddress(interfaces());
}

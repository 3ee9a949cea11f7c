// Which local address the intake server binds to.

#include "net/address_discovery.h"

#include <QTest>

namespace {

using Interfaces = QList<AddressDiscovery::Interface>;

// Builds one interface from address texts and keeps their order, which matters because the
// position in the list decides which address is picked.
AddressDiscovery::Interface iface(const QString &name, const QStringList &addresses)
{
    AddressDiscovery::Interface result;
    result.name = name;
    for (const QString &address : addresses)
        result.addresses.append(QHostAddress(address));
    return result;
}

} // namespace

// The cases feed AddressDiscovery a made-up interface list through a callback, so their outcome
// does not depend on the machine. The one exception is systemInterfacesGiveAnAnswer(), which uses
// the default source.
class TestAddressDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void pickAddress_data();
    void pickAddress();
    void bindAddressReplacesDiscovery();
    void sourceIsAskedEachTime();
    void systemInterfacesGiveAnAnswer();
};

void TestAddressDiscovery::pickAddress_data()
{
    QTest::addColumn<Interfaces>("interfaces");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no interfaces") << Interfaces{} << QString();
    QTest::newRow("one address") << Interfaces{ iface(QStringLiteral("eth0"), { QStringLiteral("192.168.1.20") }) }
                                 << QStringLiteral("192.168.1.20");
    QTest::newRow("later interface wins")
            << Interfaces{ iface(QStringLiteral("eth0"), { QStringLiteral("192.168.1.20") }),
                           iface(QStringLiteral("wlan0"), { QStringLiteral("10.0.0.7") }) }
            << QStringLiteral("10.0.0.7");
    QTest::newRow("later address of one interface wins")
            << Interfaces{ iface(QStringLiteral("eth0"), { QStringLiteral("192.168.1.20"), QStringLiteral("192.168.1.21") }) }
            << QStringLiteral("192.168.1.21");
    QTest::newRow("IPv6 after IPv4 is passed over")
            << Interfaces{ iface(QStringLiteral("eth0"), { QStringLiteral("192.168.1.20"), QStringLiteral("2001:db8::1") }),
                           iface(QStringLiteral("eth1"), { QStringLiteral("2001:db8::2") }) }
            << QStringLiteral("192.168.1.20");
    QTest::newRow("only IPv6") << Interfaces{ iface(QStringLiteral("eth0"), { QStringLiteral("2001:db8::1") }) }
                               << QString();
    // The excluded addresses stand last, where the last-wins rule would choose them, so this row
    // and the next fail if the filter is lost.
    QTest::newRow("loopback left out")
            << Interfaces{ iface(QStringLiteral("eth0"), { QStringLiteral("192.168.1.20") }),
                           iface(QStringLiteral("lo"), { QStringLiteral("127.0.0.1"), QStringLiteral("::1") }) }
            << QStringLiteral("192.168.1.20");
    QTest::newRow("link-local left out")
            << Interfaces{ iface(QStringLiteral("eth0"), { QStringLiteral("192.168.1.20") }),
                           iface(QStringLiteral("eth1"), { QStringLiteral("169.254.10.1"), QStringLiteral("fe80::1") }) }
            << QStringLiteral("192.168.1.20");
    // With nothing usable the answer is an empty string, not a fallback to 127.0.0.1.
    QTest::newRow("only loopback and link-local")
            << Interfaces{ iface(QStringLiteral("lo"), { QStringLiteral("127.0.0.1") }),
                           iface(QStringLiteral("eth0"), { QStringLiteral("169.254.3.3") }) }
            << QString();
    QTest::newRow("interface without addresses")
            << Interfaces{ iface(QStringLiteral("eth0"), { QStringLiteral("192.168.1.20") }), iface(QStringLiteral("eth1"), {}) }
            << QStringLiteral("192.168.1.20");
}

void TestAddressDiscovery::pickAddress()
{
    QFETCH(Interfaces, interfaces);
    QFETCH(QString, expected);
    // The same list goes through the static function and through an object with a source callback,
    // and both have to agree. The lambda holds its own copy of the list.
    QCOMPARE(AddressDiscovery::pickAddress(interfaces), expected);
    const AddressDiscovery discovery([interfaces] { return interfaces; });
    QCOMPARE(discovery.getIpAddress(), expected);
}

void TestAddressDiscovery::bindAddressReplacesDiscovery()
{
    AddressDiscovery discovery([] {
        return Interfaces{ iface(QStringLiteral("eth0"), { QStringLiteral("192.168.1.20") }) };
    });
    // The blanks around the address must be trimmed before it is returned.
    discovery.setBindAddress(QStringLiteral(" 127.0.0.1 "));
    QCOMPARE(discovery.getIpAddress(), QStringLiteral("127.0.0.1"));
    // An empty bind address takes the override away, and discovery answers again.
    discovery.setBindAddress(QString());
    QCOMPARE(discovery.getIpAddress(), QStringLiteral("192.168.1.20"));

    // The override needs no interfaces at all: the source gives an empty list here and the set
    // address still comes back.
    AddressDiscovery none([] { return Interfaces{}; });
    none.setBindAddress(QStringLiteral("127.0.0.5"));
    QCOMPARE(none.getIpAddress(), QStringLiteral("127.0.0.5"));
}

void TestAddressDiscovery::sourceIsAskedEachTime()
{
    QString current = QStringLiteral("10.0.0.1");
    AddressDiscovery discovery([&current] { return Interfaces{ iface(QStringLiteral("eth0"), { current }) }; });
    QCOMPARE(discovery.getIpAddress(), QStringLiteral("10.0.0.1"));
    current = QStringLiteral("10.0.0.2");
    QCOMPARE(discovery.getIpAddress(), QStringLiteral("10.0.0.2"));
}

void TestAddressDiscovery::systemInterfacesGiveAnAnswer()
{
    // Whatever this machine has, the answer is "" or a usable IPv4 literal.
    const QString address = AddressDiscovery().getIpAddress();
    // A machine without a network is a valid case. It has to leave here, because an empty text
    // parses to a null address, whose protocol is not IPv4.
    if (address.isEmpty())
        return;
    const QHostAddress parsed(address);
    QCOMPARE(parsed.protocol(), QAbstractSocket::IPv4Protocol);
    QVERIFY(!parsed.isLoopback());
    QVERIFY(!parsed.isLinkLocal());
}

QTEST_GUILESS_MAIN(TestAddressDiscovery)
#include "tst_address_discovery.moc"

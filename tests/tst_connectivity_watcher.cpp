// Connectivity events: one for the current state on subscribing, then one per change of the
// local addresses.

#include "home/connectivity_watcher.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Builds the list a fake source returns: one interface carrying the given addresses. An empty
// argument still yields eth0, only without addresses, unlike the offline case below, whose source
// returns no interface at all.
QList<AddressDiscovery::Interface> interfaces(const QStringList &addresses)
{
    AddressDiscovery::Interface eth;
    eth.name = QStringLiteral("eth0");
    for (const QString &address : addresses)
        eth.addresses.append(QHostAddress(address));
    return { eth };
}

} // namespace

// Each test gives a watcher a source lambda in place of the real interfaces and counts the changed
// signal with a spy that is attached before subscribe(), so no event is missed.
class TestConnectivityWatcher : public QObject
{
    Q_OBJECT

private slots:
    void oneEventOnSubscribe();
    void changes_data();
    void changes();
    void cancelStopsEvents();
    void pollTimerNotices();
};

void TestConnectivityWatcher::oneEventOnSubscribe()
{
    ConnectivityWatcher watcher;
    watcher.setSource([] { return interfaces({ QStringLiteral("10.0.0.1") }); });
    QSignalSpy changed(&watcher, &ConnectivityWatcher::changed);
    watcher.subscribe();
    QCOMPARE(changed.size(), 0); // delivered from the event loop, after subscribe returns
    watcher.subscribe();         // a second subscribe is the same subscription
    QTRY_COMPARE(changed.size(), 1);
    // QTRY_COMPARE stops at the first event. Running the event loop a little longer gives a second
    // one, caused by the repeated subscribe, time to show up.
    QTest::qWait(20);
    QCOMPARE(changed.size(), 1);

    // Also with no address at all: the current state is reported.
    ConnectivityWatcher offline;
    offline.setSource([] { return QList<AddressDiscovery::Interface>(); });
    QSignalSpy offlineChanged(&offline, &ConnectivityWatcher::changed);
    offline.subscribe();
    QTRY_COMPARE(offlineChanged.size(), 1);
}

void TestConnectivityWatcher::changes_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("events");

    QTest::newRow("unchanged") << QStringList{ QStringLiteral("10.0.0.1") } << QStringList{ QStringLiteral("10.0.0.1") } << 0;
    QTest::newRow("new address") << QStringList{ QStringLiteral("10.0.0.1") } << QStringList{ QStringLiteral("10.0.0.2") } << 1;
    QTest::newRow("address gone") << QStringList{ QStringLiteral("10.0.0.1") } << QStringList{} << 1;
    QTest::newRow("address came") << QStringList{} << QStringList{ QStringLiteral("10.0.0.1") } << 1;
    QTest::newRow("one more") << QStringList{ QStringLiteral("10.0.0.1") }
                              << QStringList{ QStringLiteral("10.0.0.1"), QStringLiteral("192.168.0.5") } << 1;
    QTest::newRow("loopback only changed") << QStringList{ QStringLiteral("10.0.0.1"), QStringLiteral("127.0.0.1") }
                                           << QStringList{ QStringLiteral("10.0.0.1"), QStringLiteral("127.0.0.2") } << 0;
    QTest::newRow("link-local only changed") << QStringList{ QStringLiteral("10.0.0.1") }
                                             << QStringList{ QStringLiteral("10.0.0.1"), QStringLiteral("169.254.1.1") } << 0;
}

void TestConnectivityWatcher::changes()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, events);

    QStringList current = before;
    ConnectivityWatcher watcher;
    // The lambda captures by reference, so assigning to current later changes what the next poll
    // sees. The variable is declared before the watcher and therefore outlives it.
    watcher.setSource([&current] { return interfaces(current); });
    QSignalSpy changed(&watcher, &ConnectivityWatcher::changed);
    watcher.subscribe();
    // The event for the initial state has to arrive first; the counts below are taken on top of
    // it.
    QTRY_COMPARE(changed.size(), 1);

    current = after;
    watcher.poll();
    // There is no waiting here, so poll() has to emit before it returns. A row with one event
    // expects 2 in total, a row with none stays at 1.
    QCOMPARE(changed.size(), 1 + events);
    watcher.poll(); // nothing new since
    QCOMPARE(changed.size(), 1 + events);
}

void TestConnectivityWatcher::cancelStopsEvents()
{
    QString current = QStringLiteral("10.0.0.1");
    ConnectivityWatcher watcher;
    watcher.setSource([&current] { return interfaces({ current }); });
    QSignalSpy changed(&watcher, &ConnectivityWatcher::changed);
    watcher.subscribe();
    // The event loop has not run since subscribe(), so the first event is still outstanding and
    // cancel() has to drop it as well.
    watcher.cancel(); // before the first event was delivered
    QVERIFY(!watcher.isSubscribed());
    current = QStringLiteral("10.0.0.2");
    // The address differs now, but without a subscription even an explicit poll must stay silent.
    watcher.poll();
    QTest::qWait(20);
    QCOMPARE(changed.size(), 0);
}

void TestConnectivityWatcher::pollTimerNotices()
{
    QString current = QStringLiteral("10.0.0.1");
    ConnectivityWatcher watcher;
    watcher.setPollInterval(20);
    watcher.setSource([&current] { return interfaces({ current }); });
    QSignalSpy changed(&watcher, &ConnectivityWatcher::changed);
    watcher.subscribe();
    QTRY_COMPARE(changed.size(), 1);
    current = QStringLiteral("10.0.0.3");
    // Nothing calls poll() in this test, so the second event can only come from the watcher's own
    // timer. The wait is far longer than the 20 ms interval to allow for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, 5000);
    QCOMPARE(watcher.currentAddresses(), QStringList{ QStringLiteral("10.0.0.3") });
}

QTEST_GUILESS_MAIN(TestConnectivityWatcher)
#include "tst_connectivity_watcher.moc"

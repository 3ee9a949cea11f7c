// The server's connection state and the no-connection panel that comes back while down.

#include "notifiers/network_notifier.h"

#include <QSignalSpy>
#include <QTest>

class TestNetworkNotifier : public QObject
{
    Q_OBJECT

private slots:
    void startsStoppedAndHidden();
    void setServerStatus_data();
    void setServerStatus();
    void closedPanelComesBackWhileDown();
    void reshowStopsOnceRunning();
    void closeAgainRestartsTheWait();
    void propertiesNotify();
};

void TestNetworkNotifier::startsStoppedAndHidden()
{
    NetworkNotifier notifier;
    QVERIFY(!notifier.isServerRunning());
    QVERIFY(!notifier.showNoConnection());
    QVERIFY(!notifier.isReshowTimerActive());
    // Five seconds is the default wait between closing the panel and its return; the tests below
    // shorten it.
    QCOMPARE(notifier.reshowInterval(), 5000);
}

void TestNetworkNotifier::setServerStatus_data()
{
    QTest::addColumn<QList<bool>>("statuses");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("panel");

    QTest::newRow("running") << QList<bool>{ true } << true << false;
    // A fresh notifier is already not running, yet the first false still opens the panel.
    QTest::newRow("down") << QList<bool>{ false } << false << true;
    QTest::newRow("down, then running") << QList<bool>{ false, true } << true << false;
    QTest::newRow("running, then down") << QList<bool>{ true, false } << false << true;
}

void TestNetworkNotifier::setServerStatus()
{
    QFETCH(QList<bool>, statuses);
    QFETCH(bool, running);
    QFETCH(bool, panel);
    NetworkNotifier notifier;
    QSignalSpy changed(&notifier, &NetworkNotifier::changed);
    for (bool status : statuses)
        notifier.setServerStatus(status);
    QCOMPARE(notifier.isServerRunning(), running);
    QCOMPARE(notifier.showNoConnection(), panel);
    // One notification for each call, even in the down row, where the running flag stays false and
    // only the panel changes.
    QCOMPARE(changed.size(), statuses.size());
}

void TestNetworkNotifier::closedPanelComesBackWhileDown()
{
    NetworkNotifier notifier;
    notifier.setReshowInterval(50);
    notifier.setServerStatus(false);
    // Created after the status call, so the counts below begin with closing the panel: 1 for the
    // close, 2 for the return.
    QSignalSpy changed(&notifier, &NetworkNotifier::changed);

    // setShowForce hides the panel and starts the wait; the server still counts as down.
    notifier.setShowForce();
    QVERIFY(!notifier.showNoConnection());
    QVERIFY(notifier.isReshowTimerActive());
    QCOMPARE(changed.size(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(notifier.showNoConnection(), 5000);
    QCOMPARE(changed.size(), 2);
    // Still down: the timer keeps running, and closing again hides it again.
    QVERIFY(notifier.isReshowTimerActive());
    notifier.setShowForce();
    QVERIFY(!notifier.showNoConnection());
    QTRY_VERIFY_WITH_TIMEOUT(notifier.showNoConnection(), 5000);
}

void TestNetworkNotifier::reshowStopsOnceRunning()
{
    NetworkNotifier notifier;
    notifier.setReshowInterval(50);
    notifier.setServerStatus(false);
    notifier.setShowForce();
    notifier.setServerStatus(true);
    // Coming back up need not stop the timer at once; the test lets a pending wait of 50 ms run
    // out and requires that it then ends without showing the panel.
    QTRY_VERIFY_WITH_TIMEOUT(!notifier.isReshowTimerActive(), 5000);
    QVERIFY(!notifier.showNoConnection());
    QVERIFY(notifier.isServerRunning());
}

void TestNetworkNotifier::closeAgainRestartsTheWait()
{
    NetworkNotifier notifier;
    notifier.setReshowInterval(1000);
    notifier.setServerStatus(false);
    notifier.setShowForce();
    QTest::qWait(600);
    notifier.setShowForce(); // the wait counts from here
    QTest::qWait(600);
    // About 1200 ms have passed since the first close but only 600 since the second. Had the first
    // wait of 1000 ms gone on, the panel would be back by now; it is due at about 1600.
    QVERIFY(!notifier.showNoConnection());
    QTRY_VERIFY_WITH_TIMEOUT(notifier.showNoConnection(), 5000);
}

void TestNetworkNotifier::propertiesNotify()
{
    NetworkNotifier notifier;
    const QMetaObject *meta = notifier.metaObject();
    // QML bindings on these properties update through their notify signal, and both share changed.
    // The names are looked up as text, so a renamed property fails here at run time.
    for (const char *name : { "isServerRunning", "showNoConnection" }) {
        const QMetaProperty property = meta->property(meta->indexOfProperty(name));
        QVERIFY2(property.isValid(), name);
        QVERIFY2(property.hasNotifySignal(), name);
        QCOMPARE(property.notifySignal().name(), QByteArray("changed"));
    }
    QSignalSpy changed(&notifier, &NetworkNotifier::changed);
    notifier.setServerStatus(true);
    QCOMPARE(notifier.property("isServerRunning").toBool(), true);
    QCOMPARE(changed.size(), 1);
}

QTEST_GUILESS_MAIN(TestNetworkNotifier)
#include "tst_network_notifier.moc"

/*
 * Runs ScreenKeeper against a real D-Bus daemon started just for this run, with a fake screensaver
 * object on one connection and the keeper on another. initTestCase stores the daemon's address,
 * which the tests that open a bus depend on. The outcome of a request is read from the
 * inhibitFinished signal, and what reached the other side from values the fakes record. The tests
 * share the one daemon, so each gives up the service name and connection names it took before the
 * next begins.
 */
#include "platform/screen_awake_backend.h"
#include "platform/screen_keeper.h"

#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

// The screensaver service, as a desktop session offers it.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QString application;
    QString reason;
    // A list rather than a flag, so a second release of the same cookie would show as {42, 42} and
    // fail the comparison.
    QList<uint> released;

public slots:
    // QtDBus delivers the call on the test's own thread, so it is served only while the event loop
    // runs, as within QTRY_COMPARE.
    uint Inhibit(const QString &applicationName, const QString &reasonForInhibit)
    {
        application = applicationName;
        reason = reasonForInhibit;
        return 42;
    }
    void UnInhibit(uint cookie) { released.append(cookie); }
};

// What a fallback was asked to do; outlives the backend that the keeper owns.
struct FallbackCalls
{
    int keepAwake = 0;
    int giveBack = 0;
};

class FakeFallback : public ScreenAwakeBackend
{
public:
    FakeFallback(FallbackCalls *calls, bool works) : m_calls(calls), m_works(works) { }
    bool keepAwake() override
    {
        // Counted even when the answer is false, which lets a test tell a fallback that failed
        // from one that was not asked.
        ++m_calls->keepAwake;
        return m_works;
    }
    void giveBack() override { ++m_calls->giveBack; }

private:
    FallbackCalls *m_calls;
    bool m_works;
};

class tst_ScreenKeeper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noBusIsSkippedSilently();
    void noServiceIsSkipped();
    void inhibitsAndReleases();
    void fallbackOnlyWithoutService_data();
    void fallbackOnlyWithoutService();

private:
    QProcess m_daemon;
    QString m_address;
};

void tst_ScreenKeeper::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // A skip here skips the whole run, including the tests that need no bus.
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    // A private bus on a unix socket of its own, gone with the test.
    m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address")});
    QVERIFY(m_daemon.waitForStarted(5000));
    // Waits for a whole line, so that a half-written address is not read; the event loop must run
    // for QProcess to collect the output.
    QVERIFY(QTest::qWaitFor([this] { return m_daemon.canReadLine(); }, 5000));
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
}

void tst_ScreenKeeper::cleanupTestCase()
{
    // The daemon may not be running: initTestCase can skip before starting it.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
    }
}

void tst_ScreenKeeper::noBusIsSkippedSilently()
{
    ScreenKeeper keeper;
    QSignalSpy finished(&keeper, &ScreenKeeper::inhibitFinished);
    keeper.inhibit(QStringLiteral("kds"), QStringLiteral("test"),
                   QDBusConnection(QStringLiteral("no-such-connection")));
    // Compared without a wait: with an unconnected bus the signal is emitted before inhibit()
    // returns.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!finished.first().first().toBool());
    QVERIFY(!keeper.isInhibited());
}

void tst_ScreenKeeper::noServiceIsSkipped()
{
    const QDBusConnection bus =
            QDBusConnection::connectToBus(m_address, QStringLiteral("keeper-alone"));
    QVERIFY(bus.isConnected());
    ScreenKeeper keeper;
    QSignalSpy finished(&keeper, &ScreenKeeper::inhibitFinished);
    keeper.inhibit(QStringLiteral("kds"), QStringLiteral("test"), bus);
    QCOMPARE(finished.size(), 0); // never waited for
    // The failure arrives through the event loop, which this runs until the signal comes or the
    // wait times out.
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(!finished.first().first().toBool());
    QVERIFY(!keeper.isInhibited());
    QDBusConnection::disconnectFromBus(QStringLiteral("keeper-alone"));
}

void tst_ScreenKeeper::inhibitsAndReleases()
{
    QDBusConnection serviceBus =
            QDBusConnection::connectToBus(m_address, QStringLiteral("screensaver-service"));
    QVERIFY(serviceBus.isConnected());
    FakeScreenSaver screenSaver;
    // The object is registered before the service name, so a caller that finds the name also finds
    // the object.
    QVERIFY(serviceBus.registerObject(ScreenKeeper::objectPath(), &screenSaver,
                                      QDBusConnection::ExportAllSlots));
    QVERIFY(serviceBus.registerService(ScreenKeeper::serviceName()));

    const QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("keeper"));
    {
        ScreenKeeper keeper;
        QSignalSpy finished(&keeper, &ScreenKeeper::inhibitFinished);
        keeper.inhibit(QStringLiteral("kds"), QStringLiteral("Showing the kitchen's orders"), bus);
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(finished.first().first().toBool());
        QVERIFY(keeper.isInhibited());
        QCOMPARE(keeper.cookie(), 42u);
        QCOMPARE(screenSaver.application, QStringLiteral("kds"));
        QCOMPARE(screenSaver.reason, QStringLiteral("Showing the kitchen's orders"));
    } // released on destruction
    // The release is a message that the fake receives only once the event loop runs again, hence
    // the retry.
    QTRY_COMPARE(screenSaver.released, QList<uint>{42});

    // The "no service" rows that follow use the same daemon and need this name to be free.
    serviceBus.unregisterService(ScreenKeeper::serviceName());
    QDBusConnection::disconnectFromBus(QStringLiteral("keeper"));
    QDBusConnection::disconnectFromBus(QStringLiteral("screensaver-service"));
}

void tst_ScreenKeeper::fallbackOnlyWithoutService_data()
{
    QTest::addColumn<QString>("bus");        // "none", "empty" (no service) or "service"
    QTest::addColumn<bool>("fallbackWorks");
    QTest::addColumn<bool>("fallbackUsed");  // keepAwake() was asked
    QTest::addColumn<bool>("fallbackActive");
    QTest::newRow("no bus") << "none" << true << true << true;
    QTest::newRow("no service") << "empty" << true << true << true;
    // The fallback is asked and refuses: keepAwake counts 1, isFallbackActive() stays false and
    // giveBack stays 0 even after the keeper is gone.
    QTest::newRow("no service, fallback cannot") << "empty" << false << true << false;
    QTest::newRow("service") << "service" << true << false << false;
}

void tst_ScreenKeeper::fallbackOnlyWithoutService()
{
    QFETCH(QString, bus);
    QFETCH(bool, fallbackWorks);
    QFETCH(bool, fallbackUsed);
    QFETCH(bool, fallbackActive);

    // Opened in every row, but only the "service" row registers anything on it.
    QDBusConnection serviceBus = QDBusConnection::connectToBus(m_address, QStringLiteral("fb-service"));
    FakeScreenSaver screenSaver;
    if (bus == QLatin1String("service")) {
        QVERIFY(serviceBus.registerObject(ScreenKeeper::objectPath(), &screenSaver,
                                          QDBusConnection::ExportAllSlots));
        QVERIFY(serviceBus.registerService(ScreenKeeper::serviceName()));
    }
    const QDBusConnection keeperBus = bus == QLatin1String("none")
            ? QDBusConnection(QStringLiteral("no-such-connection"))
            : QDBusConnection::connectToBus(m_address, QStringLiteral("fb-keeper"));

    // Declared outside the block because the counts are read after the keeper has destroyed its
    // fallback.
    FallbackCalls calls;
    {
        ScreenKeeper keeper;
        keeper.setFallback(std::make_unique<FakeFallback>(&calls, fallbackWorks));
        QSignalSpy finished(&keeper, &ScreenKeeper::inhibitFinished);
        keeper.inhibit(QStringLiteral("kds"), QStringLiteral("test"), keeperBus);
        // Serves both paths: it passes at once if the signal came during inhibit(), and otherwise
        // waits for the bus to answer.
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(calls.keepAwake, fallbackUsed ? 1 : 0);
        QCOMPARE(keeper.isFallbackActive(), fallbackActive);
        QCOMPARE(calls.giveBack, 0);
    } // the keeper goes with the program: what the fallback changed is given back
    QCOMPARE(calls.giveBack, fallbackActive ? 1 : 0);

    if (bus == QLatin1String("service"))
        serviceBus.unregisterService(ScreenKeeper::serviceName());
    // connectToBus() hands back an existing connection for a name already in use, so both names
    // are dropped for the next row.
    QDBusConnection::disconnectFromBus(QStringLiteral("fb-keeper"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fb-service"));
}

QTEST_GUILESS_MAIN(tst_ScreenKeeper)
#include "tst_screen_keeper.moc"

// The tab bar's labels, badge counts and full-screen flag.

#include "helper/storage_helper.h"
#include "notifiers/order_notifier.h"
#include "widgets/tab_bar_widget_state.h"

#include "store_fixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace StoreFixtures;

class TestTabBarWidgetState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void labelKeysInTabOrder();
    void getOrderCount_data();
    void getOrderCount();
    void countsFollowTheStore();
    void fullScreenTwiceIsFullScreenAgain();

private:
    // The directory is deleted with the test object, after cleanupTestCase() has closed the
    // storage inside it.
    QTemporaryDir m_dir;
};

void TestTabBarWidgetState::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The storage is a shared instance, so it is opened once here for all tests instead of in each
    // of them.
    QVERIFY(StorageHelper::instance()->open(m_dir.path()));
}

void TestTabBarWidgetState::cleanupTestCase()
{
    StorageHelper::instance()->close();
}

void TestTabBarWidgetState::labelKeysInTabOrder()
{
    QCOMPARE(TabBarWidgetState::labelKeys(),
             texts({ "kds_all_orders", "kds_preparing", "kds_delay", "kds_abort", "kds_ready" }));
}

void TestTabBarWidgetState::getOrderCount_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("count");

    // Two cooking lines (one delayed, one cancelled), one ready line.
    QTest::newRow("all has none") << 0 << QString();
    QTest::newRow("cooking") << 1 << QStringLiteral("2");
    QTest::newRow("delay") << 2 << QStringLiteral("1");
    QTest::newRow("abort") << 3 << QStringLiteral("1");
    QTest::newRow("ready") << 4 << QStringLiteral("1");
    // An index outside the tabs gives an empty text, not a zero and not a crash.
    QTest::newRow("below") << -1 << QString();
    QTest::newRow("above") << 5 << QString();
}

void TestTabBarWidgetState::getOrderCount()
{
    QFETCH(int, index);
    QFETCH(QString, count);

    // The store is declared before the state and so outlives it, as the state keeps working with
    // the store it was given.
    OrderNotifier store;
    OrderProductPtr delayed = line(QStringLiteral("a"), ProductStatus::inProgress, 3);
    delayed->isDelay = true;
    OrderProductPtr cancelled = line(QStringLiteral("b"), ProductStatus::inProgress);
    cancelled->isAbort = true;
    store.updateList({ oneBlockOrder({ delayed, cancelled, line(QStringLiteral("c"), ProductStatus::ready) }) });

    TabBarWidgetState state;
    state.setStore(&store);
    QCOMPARE(state.getOrderCount(index), count);
    // value() returns an empty string for an index outside the list, so the rows for -1 and 5 fit
    // both ways of asking.
    QCOMPARE(state.countTexts().value(index), count);
}

void TestTabBarWidgetState::countsFollowTheStore()
{
    OrderNotifier store;
    TabBarWidgetState state;
    state.setStore(&store);
    // With an empty store the counted tabs show 0, while the first tab stays blank.
    QCOMPARE(state.countTexts(), texts({ "", "0", "0", "0", "0" }));

    // The spy is attached after setStore(), so signals from the first fill are not counted.
    QSignalSpy counts(&state, &TabBarWidgetState::countsChanged);
    store.updateList({ oneBlockOrder({ line(QStringLiteral("a"), ProductStatus::inProgress),
                                       line(QStringLiteral("b"), ProductStatus::inProgress) }) });
    // The store's notice alone brings fresh counts once the event loop comes round; nobody
    // else asked for the views.
    QTRY_COMPARE(state.countTexts(), texts({ "", "2", "0", "0", "0" }));
    // At least one, because the number of signals for a single change is left open.
    QVERIFY(counts.count() >= 1);

    // A change that moves no count says nothing.
    counts.clear();
    store.update();
    // Notices are handled in the event loop. Without this call the zero below would hold simply
    // because nothing had been processed yet.
    QCoreApplication::processEvents();
    QCOMPARE(counts.count(), 0);
}

void TestTabBarWidgetState::fullScreenTwiceIsFullScreenAgain()
{
    TabBarWidgetState state;
    // Full screen is the starting state, so the first toggle leaves it and the second returns;
    // each sends one signal.
    QVERIFY(state.isFullScreen());
    QSignalSpy changed(&state, &TabBarWidgetState::isFullScreenChanged);
    state.toggleFullScreen();
    QVERIFY(!state.isFullScreen());
    state.toggleFullScreen();
    QVERIFY(state.isFullScreen());
    QCOMPARE(changed.count(), 2);
}

QTEST_MAIN(TestTabBarWidgetState)

#include "tst_tab_bar_widget_state.moc"

/*
 * Checks the clock that takes whole seconds off the cooking time of products in progress and
 * counts up once they are overdue. The arithmetic is tested on single records through
 * advanceProduct(). The other cases drive a whole OrderNotifier: they move the shared HandClock
 * forward by hand and call poll(), so hours pass without waiting. The store takes its starting
 * point from the time source when it is built, so later readings count from there. Only the last
 * case runs on real time and the event loop.
 */
#include "hand_clock.h"
#include "helper/storage_helper.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/monotonic_clock.h"
#include "notifiers/order_notifier.h"
#include "store_fixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace StoreFixtures;

namespace {

// What a product row's stopwatch stores after one more whole second: count down, at 0 store
// 1 and turn delayed, then count up.
void rowSecond(qint64 &cookingTime, bool &isDelay)
{
    // An overdue line has no upper limit and never goes back to counting down.
    if (isDelay) {
        ++cookingTime;
        return;
    }
    // The clamp makes 0 and negative times behave like 1: each ends at 0 here, so 1 is stored and
    // the line turns delayed. With 10 the value is 9 and the line stays on time.
    const qint64 value = qMax<qint64>(cookingTime - 1, 0);
    if (value == 0) {
        cookingTime = 1;
        isDelay = true;
    } else {
        cookingTime = value;
    }
}

} // namespace

class tst_CookingClock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { StorageHelper::instance()->close(); }

    void advanceProduct_data();
    void advanceProduct();
    void catchUpEqualsSingleSeconds();
    void countdownThroughZero();
    void onlyProductsInProgress();
    void sharedLineCountedOnce();
    void lateTickCatchesUp();
    void noDriftOverAnHour();
    void manyDelaysOneNotification();
    void stopHaltsTicks();
    void keepsGoingWhileStoreNotifies();

private:
    // A member, so that the directory outlives all the cases; cleanupTestCase() closes the storage
    // before the directory is removed with the test object.
    QTemporaryDir m_dataDir;
};

void tst_CookingClock::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    // Opened in a temporary directory, so the cases neither read nor change the settings of the
    // machine.
    QVERIFY(StorageHelper::instance()->open(m_dataDir.path()));
}

void tst_CookingClock::advanceProduct_data()
{
    QTest::addColumn<bool>("delayed");
    QTest::addColumn<qint64>("cookingTime");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("expectedTime");
    QTest::addColumn<bool>("expectedDelay");
    // The expected return value. It is true only when this very call turns the line delayed, so a
    // line that was already delayed gives false.
    QTest::addColumn<bool>("becameDelayed");

    QTest::newRow("one second off") << false << qint64(10) << qint64(1) << qint64(9) << false << false;
    QTest::newRow("down to one") << false << qint64(10) << qint64(9) << qint64(1) << false << false;
    QTest::newRow("reaches zero: stores 1") << false << qint64(10) << qint64(10) << qint64(1) << true << true;
    // Ten of the twelve seconds bring the time to zero, which stores 1, and the other two count
    // up: 1 + 2 = 3.
    QTest::newRow("past zero") << false << qint64(10) << qint64(12) << qint64(3) << true << true;
    QTest::newRow("one left") << false << qint64(1) << qint64(1) << qint64(1) << true << true;
    QTest::newRow("nothing left") << false << qint64(0) << qint64(1) << qint64(1) << true << true;
    // The first second already finds nothing left and stores 1; the next two make it 3.
    QTest::newRow("nothing left, 3 s") << false << qint64(0) << qint64(3) << qint64(3) << true << true;
    QTest::newRow("negative stored time") << false << qint64(-4) << qint64(1) << qint64(1) << true << true;
    QTest::newRow("delayed counts up") << true << qint64(1) << qint64(1) << qint64(2) << true << false;
    QTest::newRow("delayed, 10 s") << true << qint64(5) << qint64(10) << qint64(15) << true << false;
    QTest::newRow("zero seconds") << false << qint64(5) << qint64(0) << qint64(5) << false << false;
}

void tst_CookingClock::advanceProduct()
{
    QFETCH(bool, delayed);
    QFETCH(qint64, cookingTime);
    QFETCH(qint64, seconds);
    QFETCH(qint64, expectedTime);
    QFETCH(bool, expectedDelay);
    QFETCH(bool, becameDelayed);

    OrderProduct p;
    p.status = ProductStatus::inProgress;
    p.isDelay = delayed;
    p.cookingTime = cookingTime;
    // Differs from every cookingTime in the table, so a call that wrote to the wrong field would
    // show in the last check.
    p.initCookingTime = 600;
    QCOMPARE(CookingClock::advanceProduct(p, seconds), becameDelayed);
    QCOMPARE(p.cookingTime, expectedTime);
    QCOMPARE(p.isDelay, expectedDelay);
    QCOMPARE(p.initCookingTime, 600);
}

void tst_CookingClock::catchUpEqualsSingleSeconds()
{
    // n seconds at once store exactly what n row seconds would.
    for (qint64 start = 0; start <= 12; ++start) {
        for (bool delayed : { false, true }) {
            for (qint64 n = 0; n <= 20; ++n) {
                qint64 rowTime = start;
                bool rowDelay = delayed;
                for (qint64 i = 0; i < n; ++i)
                    rowSecond(rowTime, rowDelay);
                OrderProduct p;
                p.cookingTime = start;
                p.isDelay = delayed;
                CookingClock::advanceProduct(p, n);
                // Names the failing combination, for example "3 delayed +7", as the loops have no
                // data rows to do it.
                const QByteArray where = QByteArray::number(start) + (delayed ? " delayed +" : " +")
                        + QByteArray::number(n);
                QVERIFY2(p.cookingTime == rowTime && p.isDelay == rowDelay, where.constData());
            }
        }
    }
}

void tst_CookingClock::countdownThroughZero()
{
    // Shared with the store, so that moving now here moves the time the store sees.
    auto clock = std::make_shared<HandClock>();
    OrderNotifier store(clock);
    const auto p = line(QStringLiteral("p"), ProductStatus::inProgress, 1, 3);
    store.updateList({ oneBlockOrder({ p }) });
    QSignalSpy spy(&store, &OrderNotifier::changed);

    // From 3 the line stores 2, 1, then 1 again on reaching zero, then 2 and 3. The time alone
    // cannot tell the second from the third step; isDelay does.
    const QList<qint64> times{ 2, 1, 1, 2, 3 };
    const QList<bool> delays{ false, false, true, true, true };
    // Only the step that turns the line delayed makes the store notify. An ordinary second changes
    // the time silently.
    const QList<int> notifications{ 0, 0, 1, 1, 1 };
    for (int second = 0; second < times.size(); ++second) {
        clock->now += 1000;
        store.cookingClock()->poll();
        QCOMPARE(p->cookingTime, times.at(second));
        QCOMPARE(p->isDelay, delays.at(second));
        QCOMPARE(spy.count(), notifications.at(second));
    }
    QCOMPARE(p->initCookingTime, 3);
    QCOMPARE(store.cookingClock()->ticks(), 5);
}

void tst_CookingClock::onlyProductsInProgress()
{
    auto clock = std::make_shared<HandClock>();
    OrderNotifier store(clock);
    const auto cooking = line(QStringLiteral("a"), ProductStatus::inProgress, 1, 30);
    const auto waiting = line(QStringLiteral("b"), ProductStatus::new_, 1, 30);
    const auto ready = line(QStringLiteral("c"), ProductStatus::ready, 1, 30);
    const auto removed = line(QStringLiteral("d"), ProductStatus::removed, 1, 30);
    // Still inProgress but aborted, and in an aborted station that is itself new_. It must tick
    // all the same, as only the product's status counts.
    const auto aborted = line(QStringLiteral("e"), ProductStatus::inProgress, 1, 30);
    aborted->isAbort = true;
    store.updateList({ order(QStringLiteral("1"), QStringLiteral("c"),
                             { station(QStringLiteral("s"), { cooking, waiting, ready, removed }),
                               station(QStringLiteral("x"), { aborted }, StationStatus::new_, true) }) });
    // Four seconds handled by one poll: 30 - 4 = 26.
    clock->now = 4000;
    store.cookingClock()->poll();
    QCOMPARE(cooking->cookingTime, 26);
    QCOMPARE(aborted->cookingTime, 26);
    QCOMPARE(waiting->cookingTime, 30);
    QCOMPARE(ready->cookingTime, 30);
    QCOMPARE(removed->cookingTime, 30);
}

void tst_CookingClock::sharedLineCountedOnce()
{
    auto clock = std::make_shared<HandClock>();
    OrderNotifier store(clock);
    // The same message twice puts the same line records into two blocks.
    const Order message = oneBlockOrder({ line(QStringLiteral("p"), ProductStatus::inProgress, 1, 50) });
    store.acceptOrderr(message);
    store.acceptOrderr(message);
    store.duplicateLastOrder();
    const OrderProductPtr testLine = store.getOrders().last().stations.first().orderProducts.first();
    // Puts the duplicated order's line in progress, as the clock skips lines in other statuses.
    store.setProductStatus(store.getOrders().last(), store.getOrders().last().stations.first(),
                           testLine, ProductStatus::inProgress);
    // Set after the status change, so that the change cannot alter the starting value.
    testLine->cookingTime = 50;

    clock->now = 1000;
    store.cookingClock()->poll();
    // 49 and not 48: the record sits in two blocks but loses one second, so the clock must count
    // records and not their places in the orders.
    QCOMPARE(message.stations.first().orderProducts.first()->cookingTime, 49);
    QCOMPARE(testLine->cookingTime, 49);
}

void tst_CookingClock::lateTickCatchesUp()
{
    auto clock = std::make_shared<HandClock>();
    clock->now = 250; // the clock starts wherever the time source stands
    OrderNotifier store(clock);
    CookingClock *cooking = store.cookingClock();
    QCOMPARE(cooking->scheduledWaitMs(), 1000);
    const auto p = line(QStringLiteral("p"), ProductStatus::inProgress, 1, 100);
    store.updateList({ oneBlockOrder({ p }) });

    // Of the 5500 ms five whole seconds are counted, 100 - 5 = 95. The remaining 500 ms are kept,
    // which makes the next wait 500 and not 1000.
    clock->now = 250 + 5500; // the loop was busy for five and a half seconds
    cooking->poll();
    QCOMPARE(cooking->ticks(), 5);
    QCOMPARE(p->cookingTime, 95);
    QCOMPARE(cooking->scheduledWaitMs(), 500);

    clock->now = 250 + 5999; // early wake-up: nothing to do yet
    cooking->poll();
    QCOMPARE(p->cookingTime, 95);
    QCOMPARE(cooking->scheduledWaitMs(), 1);
}

void tst_CookingClock::noDriftOverAnHour()
{
    auto clock = std::make_shared<HandClock>();
    OrderNotifier store(clock);
    CookingClock *cooking = store.cookingClock();
    // More than an hour's worth, so the line never reaches zero and the time lost equals the
    // number of ticks.
    const auto p = line(QStringLiteral("p"), ProductStatus::inProgress, 1, 5000);
    store.updateList({ oneBlockOrder({ p }) });

    // Each wake-up comes after the requested wait plus 0..36 ms of lateness.
    int wakeUps = 0;
    while (clock->now < 3600 * 1000) {
        const qint64 before = cooking->ticks();
        // The lateness runs 0, 7, 14 and so on, wrapping below 37. After waking 7 ms late the next
        // wait must be 993, otherwise the lateness would add up and fewer than 3600 wake-ups would
        // fill the hour.
        clock->now += cooking->scheduledWaitMs() + (wakeUps * 7) % 37;
        cooking->poll();
        ++wakeUps;
        QCOMPARE(cooking->ticks(), before + 1); // never a skipped or doubled second
    }
    QCOMPARE(wakeUps, 3600);
    QCOMPARE(cooking->ticks(), 3600);
    QCOMPARE(p->cookingTime, 5000 - 3600);
}

void tst_CookingClock::manyDelaysOneNotification()
{
    auto clock = std::make_shared<HandClock>();
    OrderNotifier store(clock);
    const auto a = line(QStringLiteral("a"), ProductStatus::inProgress, 1, 2);
    const auto b = line(QStringLiteral("b"), ProductStatus::inProgress, 1, 2);
    // Already at zero, so it turns delayed in the first second, while "a" and "b" do so together
    // in the second.
    const auto c = line(QStringLiteral("c"), ProductStatus::inProgress, 1, 0);
    store.updateList({ oneBlockOrder({ a, b, c }) });
    QSignalSpy spy(&store, &OrderNotifier::changed);

    clock->now = 1000;
    store.cookingClock()->poll();
    QVERIFY(c->isDelay);
    QCOMPARE(c->cookingTime, 1);
    QCOMPARE(spy.count(), 1);
    clock->now = 2000;
    store.cookingClock()->poll();
    QVERIFY(a->isDelay && b->isDelay);
    QCOMPARE(c->cookingTime, 2);
    // Two lines turned delayed in this poll, yet the store notified once. That "c" went on from 1
    // to 2 adds nothing.
    QCOMPARE(spy.count(), 2);
}

void tst_CookingClock::stopHaltsTicks()
{
    auto clock = std::make_shared<HandClock>();
    OrderNotifier store(clock);
    const auto p = line(QStringLiteral("p"), ProductStatus::inProgress, 1, 20);
    store.updateList({ oneBlockOrder({ p }) });
    clock->now = 2000;
    store.cookingClock()->poll();
    QCOMPARE(p->cookingTime, 18);
    store.cookingClock()->stop();
    QVERIFY(!store.cookingClock()->isActive());
    clock->now = 9000;
    // Even a direct call does nothing after stop(): the seven seconds that passed are not taken
    // off the 18.
    store.cookingClock()->poll();
    QCOMPARE(p->cookingTime, 18);
}

void tst_CookingClock::keepsGoingWhileStoreNotifies()
{
    // Real time: the store is changed and notifies every few milliseconds.
    OrderNotifier store;
    const auto p = line(QStringLiteral("p"), ProductStatus::inProgress, 1, 100);
    const auto q = line(QStringLiteral("q"), ProductStatus::new_);
    store.updateList({ oneBlockOrder({ p, q }) });

    QTimer busy;
    int changes = 0;
    connect(&busy, &QTimer::timeout, &store, [&] {
        // A copy, so that the order and station passed on do not depend on the store's list while
        // it is being changed.
        const Order o = store.getOrders().first();
        // Odd calls start the line and even ones set it back, so each call is a real change of
        // status.
        store.setProductStatus(o, o.stations.first(), q,
                               ++changes % 2 ? ProductStatus::inProgress : ProductStatus::new_);
        store.updateCacheIfNeeded();
        store.update();
    });
    busy.start(3);
    // Runs the event loop until two seconds have been taken off. If a notification restarted the
    // current second, the time would stay at 100 and this would run into the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(p->cookingTime <= 98, 5000);
    busy.stop();
    // Shows that the store really was kept busy. A 3 ms timer can fire some 600 times in two
    // seconds, so 100 leaves room for a slow machine.
    QVERIFY(changes > 100);
}

QTEST_GUILESS_MAIN(tst_CookingClock)
#include "tst_cooking_clock.moc"

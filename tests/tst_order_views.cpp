/*
 * Checks the filtered lists and line counts that an OrderNotifier derives from its stored orders,
 * and when it brings them up to date. A test builds its own store, fills it through updateList()
 * and calls updateCacheIfNeeded() before it reads, because the lists stay as they were until that
 * call. The cooking clock is stopped except in delayEntersAtOnce(), which moves a HandClock by
 * hand and polls. The caching tests depend on a real wait of one second after a rebuild, during
 * which the stale flag stays up, so they need a running event loop. The opened BoardFixture is the
 * one piece of state the tests share.
 */
#include "helper/storage_helper.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/order_notifier.h"
#include "board_fixture.h"
#include "hand_clock.h"
#include "store_fixtures.h"

#include <QSignalSpy>
#include <QtTest>

using namespace StoreFixtures;

namespace {

// Unscoped, so a value converts to int: stationWithoutProductsInNoView() prints it, and a failure
// there reads 0 for All up to 4 for Ready.
enum View { All, Cooking, Delay, Abort, Ready };

// Hands out the store's own list by reference and asks for no rebuild, so the caller sees whatever
// the last updateCacheIfNeeded() left.
const QList<Order> &viewOf(const OrderNotifier &store, View view)
{
    switch (view) {
    case All: return store.allOrders();
    case Cooking: return store.cookingOrders();
    case Delay: return store.delayOrders();
    case Abort: return store.abortOrders();
    case Ready: return store.readyOrders();
    }
    // Reached just for a value outside the enumerators, since each case returns. Leaving out a
    // default label lets a compiler warn when a new enumerator has no case.
    return store.allOrders();
}

// Searches by pointer, not by content: a cloned line with the same hash would not be found. The
// membership checks therefore also prove that the views hold the store's own line objects.
bool viewHolds(const QList<Order> &view, const OrderProductPtr &product)
{
    for (const Order &o : view) {
        for (const Station &s : o.stations) {
            if (s.orderProducts.contains(product))
                return true;
        }
    }
    return false;
}

// Views a product is listed in, as letters A C D B(abort) R in that order.
QString membershipOf(const OrderNotifier &store, const OrderProductPtr &product)
{
    // Stays empty when no view lists the line, which is what the rows for hidden lines expect.
    QString result;
    // The sequence of these pairs fixes the sequence of letters. A line that is cooking, delayed
    // and aborted reads "ACDB", so reordering the pairs would break the expected strings in
    // membership_data().
    const QList<QPair<View, QChar>> views{ { All, u'A' }, { Cooking, u'C' }, { Delay, u'D' },
                                           { Abort, u'B' }, { Ready, u'R' } };
    for (const auto &[view, letter] : views) {
        if (viewHolds(viewOf(store, view), product))
            result.append(letter);
    }
    return result;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds a function from the slot
// of the same name ending in _data.
class tst_OrderViews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { m_board.close(); }

    void membership_data();
    void membership();
    void stationWithoutProductsInNoView();
    void orderMissingFromOneViewOnly();
    void allViewKeepsReadyLinesOfOpenStation();
    void viewsAreCopiesSharingLines();
    void counts_data();
    void counts();
    void emptyStore();
    void startsStale();

    void readersInTheSecondAfterAChange();
    void staleMarkDuringWaitSurvives();
    void staleFlagClearsAfterQuietSecond();
    void delayEntersAtOnce();
    void countsChangedSignal();
    void replaceOrdersMarksStaleSilently();

private:
    // Opened once before the first test and closed after the last. A test must not close it, or
    // the tests after it would run without it.
    BoardFixture m_board;
};

void tst_OrderViews::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so a fixture that can't open shows as
    // one failure and not as many.
    QVERIFY(m_board.open(false));
}

// A row describes one station with two lines and names the views that must list the first of them.
// Neighbouring rows often differ in one input, so a failing row points at the rule that changed.
void tst_OrderViews::membership_data()
{
    QTest::addColumn<StationStatus>("stationStatus");
    QTest::addColumn<bool>("stationIsAbort");
    QTest::addColumn<ProductStatus>("status");
    QTest::addColumn<bool>("isAbort");
    QTest::addColumn<bool>("isDelay");
    QTest::addColumn<ProductStatus>("sibling"); // the other line of the same station
    QTest::addColumn<QString>("views");

    using P = ProductStatus;
    using S = StationStatus;
    QTest::newRow("new line") << S::new_ << false << P::new_ << false << false << P::new_ << QStringLiteral("A");
    QTest::newRow("cooking line") << S::inProgress << false << P::inProgress << false << false
                                  << P::new_ << QStringLiteral("AC");
    QTest::newRow("delayed cooking line") << S::inProgress << false << P::inProgress << false
                                          << true << P::new_ << QStringLiteral("ACD");
    // The delay flag alone does not put a line in the Delay view: a line that is ready has left
    // it, though isDelay is still true.
    QTest::newRow("delayed but ready") << S::inProgress << false << P::ready << false << true
                                       << P::new_ << QStringLiteral("AR");
    QTest::newRow("station all ready") << S::ready << false << P::ready << false << false
                                       << P::ready << QStringLiteral("R");
    // Differs from the row above in the abort flag alone, and that flag moves the line from R to
    // B.
    QTest::newRow("station all ready, line aborted") << S::ready << false << P::ready << true
                                                     << false << P::ready << QStringLiteral("B");
    // The ready line stays in A because its station still has work. With the sibling ready too, as
    // in "station all ready", the A is gone.
    QTest::newRow("ready line beside a cooking one") << S::inProgress << false << P::ready
                                                     << false << false << P::inProgress << QStringLiteral("AR");
    QTest::newRow("removed, aborted") << S::inProgress << false << P::removed << true << false
                                      << P::inProgress << QStringLiteral("B");
    // With the abort flag it would be listed under B, as in the row above. Without it a removed
    // line is in no view.
    QTest::newRow("removed, not aborted") << S::inProgress << false << P::removed << false
                                          << false << P::inProgress << QStringLiteral("");
    QTest::newRow("aborted, cooking") << S::inProgress << false << P::inProgress << true << false
                                      << P::new_ << QStringLiteral("ACB");
    // Abort does not take a line out of the other views while it is still cooking, so this row has
    // the longest string of the table.
    QTest::newRow("aborted, cooking, delayed") << S::inProgress << false << P::inProgress << true
                                               << true << P::new_ << QStringLiteral("ACDB");
    // Paired with the next row: both lines are new in both rows, and the station's status alone
    // decides whether A is present.
    QTest::newRow("aborted line, station ready") << S::ready << false << P::new_ << true << false
                                                 << P::new_ << QStringLiteral("B");
    QTest::newRow("aborted line, station open") << S::new_ << false << P::new_ << true << false
                                                << P::new_ << QStringLiteral("AB");
    // An abort station keeps its ready lines out of R as well as A, so without its own abort flag
    // the line is listed nowhere.
    QTest::newRow("ready line of an abort station") << S::new_ << true << P::ready << false
                                                    << false << P::ready << QStringLiteral("");
    QTest::newRow("ready aborted line of an abort station") << S::new_ << true << P::ready << true
                                                            << false << P::ready << QStringLiteral("B");
    // The station's abort flag alone gives no B: that view goes by the flag of the line.
    QTest::newRow("new line of an abort station, not aborted") << S::new_ << true << P::new_
                                                               << false << false << P::new_ << QStringLiteral("A");
}

void tst_OrderViews::membership()
{
    QFETCH(StationStatus, stationStatus);
    QFETCH(bool, stationIsAbort);
    QFETCH(ProductStatus, status);
    QFETCH(bool, isAbort);
    QFETCH(bool, isDelay);
    QFETCH(ProductStatus, sibling);
    QFETCH(QString, views);

    OrderNotifier store;
    // With the clock stopped, isDelay keeps the value the row gives it. A poll may set the flag
    // itself, as delayEntersAtOnce() shows.
    store.cookingClock()->stop();
    const OrderProductPtr target = line(QStringLiteral("t"), status);
    target->isAbort = isAbort;
    target->isDelay = isDelay;
    const OrderProductPtr other = line(QStringLiteral("o"), sibling);
    // The sibling is aborted just when both flags are set. In "aborted, cooking" it stays a normal
    // line beside the aborted one; in "ready aborted line of an abort station" both are aborted.
    other->isAbort = isAbort && stationIsAbort;
    store.updateList({ order(QStringLiteral("1"), QStringLiteral("c"),
                             { station(QStringLiteral("s"), { target, other }, stationStatus,
                                       stationIsAbort) }) });
    store.updateCacheIfNeeded();
    // Looks up the first line alone; the sibling matters through its effect on the station.
    QCOMPARE(membershipOf(store, target), views);
}

void tst_OrderViews::stationWithoutProductsInNoView()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    // A test such as "all lines are ready" holds for a station without lines, so an empty station
    // could slip into a view by accident. The three variants cover a plain station, an abort one
    // and one marked ready.
    store.updateList({ order(QStringLiteral("1"), QStringLiteral("c"),
                             { station(QStringLiteral("empty"), {}),
                               station(QStringLiteral("emptyAbort"), {}, StationStatus::new_, true),
                               station(QStringLiteral("emptyReady"), {}, StationStatus::ready) }) });
    store.updateCacheIfNeeded();
    for (View v : { All, Cooking, Delay, Abort, Ready })
        QVERIFY2(viewOf(store, v).isEmpty(), qPrintable(QString::number(v)));
}

void tst_OrderViews::orderMissingFromOneViewOnly()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    // With one line per order, a line filtered out of a view leaves a station and an order with
    // nothing in them, and the whole order must drop out of that view.
    store.updateList({
            order(QStringLiteral("cooking"), QStringLiteral("c1"),
                  { station(QStringLiteral("s"), { line(QStringLiteral("p"), ProductStatus::inProgress) }) }),
            order(QStringLiteral("waiting"), QStringLiteral("c2"),
                  { station(QStringLiteral("s"), { line(QStringLiteral("p")) }) }),
            order(QStringLiteral("done"), QStringLiteral("c3"),
                  { station(QStringLiteral("s"), { line(QStringLiteral("p"), ProductStatus::ready) }) }),
    });
    store.updateCacheIfNeeded();
    // The remaining orders keep the sequence in which they were stored. "done" is absent although
    // no status was passed for its station: its one line is ready.
    QCOMPARE(orderIds(store.allOrders()), texts({ "cooking", "waiting" }));
    QCOMPARE(orderIds(store.cookingOrders()), texts({ "cooking" }));
    QCOMPARE(orderIds(store.readyOrders()), texts({ "done" }));
    QVERIFY(store.delayOrders().isEmpty());
    QVERIFY(store.abortOrders().isEmpty());
}

void tst_OrderViews::allViewKeepsReadyLinesOfOpenStation()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    const auto cooking = line(QStringLiteral("a"), ProductStatus::inProgress);
    const auto ready1 = line(QStringLiteral("b"), ProductStatus::ready);
    const auto ready2 = line(QStringLiteral("c"), ProductStatus::ready);
    // The ready lines stand on both sides of the cooking one, so a filter that dropped or
    // regrouped them would change the sequence compared below.
    store.updateList({ order(QStringLiteral("1"), QStringLiteral("c"),
                             { station(QStringLiteral("s"), { ready1, cooking, ready2 },
                                       StationStatus::inProgress) }) });
    store.updateCacheIfNeeded();
    QCOMPARE(store.allOrders().first().stations.first().orderProducts,
             (QList<OrderProductPtr>{ ready1, cooking, ready2 }));
    QCOMPARE(store.readyOrders().first().stations.first().orderProducts,
             (QList<OrderProductPtr>{ ready1, ready2 }));
    // Counts are of lines, not orders or stations: this single station gives 2 ready and 1
    // cooking.
    QCOMPARE(store.readyCount(), 2);
    QCOMPARE(store.cookingCount(), 1);
}

void tst_OrderViews::viewsAreCopiesSharingLines()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    // The three stations meet different fates in the All view: x is ready and drops out, y loses
    // its removed line, z stays whole. Station y therefore moves from index 1 in the store to
    // index 0 in the view.
    Order a = order(QStringLiteral("1"), QStringLiteral("c1"),
                    { station(QStringLiteral("x"), { line(QStringLiteral("p"), ProductStatus::ready) }),
                      station(QStringLiteral("y"), { line(QStringLiteral("q")), line(QStringLiteral("r"), ProductStatus::removed) }),
                      station(QStringLiteral("z"), { line(QStringLiteral("s")) }) });
    a.tableName = QStringLiteral("T9");
    a.waiterName = QStringLiteral("Ana");
    a.stations[1].colorCode = 0xFF112233;
    a.stations[1].comment = QStringLiteral("no salt");
    store.updateList({ a, order(QStringLiteral("2"), QStringLiteral("c2"),
                                { station(QStringLiteral("w"), { line(QStringLiteral("t")) }) }) });
    store.updateCacheIfNeeded();

    const QList<Order> &all = store.allOrders();
    QCOMPARE(orderIds(all), texts({ "1", "2" }));
    // A reference into the store's list, so the test must not let the store rebuild while it is in
    // use.
    const Order &copy = all.first();
    QCOMPARE(copy.tableName, QStringLiteral("T9"));
    QCOMPARE(copy.waiterName, QStringLiteral("Ana"));
    QCOMPARE(stationHashes(copy), texts({ "y", "z" }));
    const Station &y = copy.stations.first();
    QCOMPARE(y.colorCode, 0xFF112233u);
    QCOMPARE(y.comment, QStringLiteral("no salt"));
    QCOMPARE(y.orderProducts.size(), 1); // the removed line is filtered out
    // The line is the store's own record; the station list is not.
    const Station &storedY = store.getOrders().first().stations.at(1);
    QCOMPARE(y.orderProducts.first().data(), storedY.orderProducts.first().data());
    // Filtering worked on a copy of the station: the view shows one line of y while the store
    // still has both.
    QCOMPARE(storedY.orderProducts.size(), 2);
    // Written through the view and read back through the store. Code that edits a line taken from
    // a view edits the stored order.
    y.orderProducts.first()->cookingTime = 44;
    QCOMPARE(storedY.orderProducts.first()->cookingTime, 44);
}

// The expected numbers are for one order; counts() stores the same lines in two orders and doubles
// them.
void tst_OrderViews::counts_data()
{
    QTest::addColumn<QList<qint64>>("quantities");
    QTest::addColumn<ProductStatus>("status");
    QTest::addColumn<int>("cooking");
    QTest::addColumn<int>("ready");

    QTest::newRow("quantity 5 counts once") << QList<qint64>{ 5 } << ProductStatus::inProgress << 1 << 0;
    QTest::newRow("three lines") << QList<qint64>{ 1, 3, 2 } << ProductStatus::inProgress << 3 << 0;
    QTest::newRow("ready lines") << QList<qint64>{ 4, 4 } << ProductStatus::ready << 0 << 2;
    QTest::newRow("new lines count nowhere") << QList<qint64>{ 2 } << ProductStatus::new_ << 0 << 0;
}

void tst_OrderViews::counts()
{
    QFETCH(QList<qint64>, quantities);
    QFETCH(ProductStatus, status);
    QFETCH(int, cooking);
    QFETCH(int, ready);

    OrderNotifier store;
    store.cookingClock()->stop();
    QList<OrderProductPtr> lines;
    // The name uses the list's size before the append, so three quantities give p0, p1 and p2,
    // which are distinct within the station.
    for (qint64 q : quantities)
        lines.append(line(QStringLiteral("p") + QString::number(lines.size()), status, q));
    // The same block twice in two orders counts twice.
    store.updateList({ order(QStringLiteral("1"), QStringLiteral("c1"), { station(QStringLiteral("s"), lines) }),
                       order(QStringLiteral("2"), QStringLiteral("c2"), { station(QStringLiteral("s"), lines) }) });
    store.updateCacheIfNeeded();
    // Row "three lines" expects 3 per order, so 6 here. Both orders hold the same line objects,
    // which shows that counting does not merge equal pointers.
    QCOMPARE(store.cookingCount(), 2 * cooking);
    QCOMPARE(store.readyCount(), 2 * ready);
    QCOMPARE(store.delayedCount(), 0);
    QCOMPARE(store.abortCount(), 0);
    // The stored count must agree with counting the list afresh, or a badge could differ from the
    // tab it belongs to.
    QCOMPARE(OrderNotifier::countProducts(store.cookingOrders()), qsizetype(2 * cooking));
    // Reads through Qt's property system by name. An unknown name would give an invalid value that
    // converts to 0, which the rows with cooking lines would catch.
    QCOMPARE(store.property("cookingCount").toInt(), 2 * cooking);
}

void tst_OrderViews::emptyStore()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    store.updateCacheIfNeeded();
    for (View v : { All, Cooking, Delay, Abort, Ready })
        QVERIFY(viewOf(store, v).isEmpty());
    // One sum stands for four checks: counts can't be negative, so a total of 0 means that all
    // four are 0.
    QCOMPARE(store.cookingCount() + store.delayedCount() + store.abortCount() + store.readyCount(), 0);
    QCOMPARE(OrderNotifier::countProducts({}), qsizetype(0));
}

void tst_OrderViews::startsStale()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    // A new store counts as stale, so the first reader gets a rebuild without anyone having to
    // mark it.
    QVERIFY(store.isCacheDirty());
    store.updateList({ oneBlockOrder({ line(QStringLiteral("p"), ProductStatus::inProgress) }) });
    QVERIFY(store.allOrders().isEmpty()); // nothing is built before a reader asks
    store.updateCacheIfNeeded();
    QCOMPARE(store.allOrders().size(), 1);
    QCOMPARE(store.cookingCount(), 1);
}

// The first rebuild starts a one-second wait. A change inside that wait must reach the next reader
// at once and not when the wait ends.
void tst_OrderViews::readersInTheSecondAfterAChange()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    const auto p = line(QStringLiteral("p"), ProductStatus::inProgress);
    store.updateList({ oneBlockOrder({ p }) });
    store.updateCacheIfNeeded();
    QCOMPARE(store.cookingCount(), 1);

    // The change comes right after the first rebuild, so the wait is still running when the next
    // reader asks.
    store.setProductStatus(store.getOrders().first(), store.getOrders().first().stations.first(),
                           p, ProductStatus::ready);
    store.updateCacheIfNeeded();
    QCOMPARE(store.cookingCount(), 0);
    QCOMPARE(store.readyCount(), 1);
    // A second reader in the same second: still fresh, and the flag is still up.
    QVERIFY(store.isCacheDirty());
    store.updateCacheIfNeeded();
    QCOMPARE(store.readyCount(), 1);
    QCOMPARE(orderIds(store.readyOrders()), texts({ "1" }));
}

// Timeline in milliseconds: rebuild at 0, change at 300, wait over at about 1000, first read at
// about 1300. If the end of the wait cleared the flag regardless, the change at 300 would be lost.
void tst_OrderViews::staleMarkDuringWaitSurvives()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    const auto p = line(QStringLiteral("p"), ProductStatus::new_);
    store.updateList({ oneBlockOrder({ p }) });
    store.updateCacheIfNeeded(); // starts a one-second wait
    QCOMPARE(store.cookingCount(), 0);

    // qWait() keeps the event loop running, so the store's timer can fire; a plain sleep would
    // hold it back.
    QTest::qWait(300);
    // A change inside that wait, with no reader until the wait is over.
    store.setProductStatus(store.getOrders().first(), store.getOrders().first().stations.first(),
                           p, ProductStatus::inProgress);
    QTest::qWait(1000);
    // The flag must outlive the end of the wait here, because no rebuild has taken in the new
    // status yet.
    QVERIFY(store.isCacheDirty());
    store.updateCacheIfNeeded();
    QCOMPARE(store.cookingCount(), 1);
    QVERIFY(viewHolds(store.cookingOrders(), p));
}

void tst_OrderViews::staleFlagClearsAfterQuietSecond()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    const auto p = line(QStringLiteral("p"), ProductStatus::inProgress);
    store.updateList({ oneBlockOrder({ p }) });
    store.updateCacheIfNeeded();
    QVERIFY(store.isCacheDirty());
    // The wait is one second; the limit of three leaves room for a slow machine and ends early
    // once the flag is down.
    QTRY_VERIFY_WITH_TIMEOUT(!store.isCacheDirty(), 3000);

    // Clean: a reader gets the lists it already had, without a rebuild.
    const QList<Order> before = store.cookingOrders();
    store.updateCacheIfNeeded();
    // Compares addresses, not contents: a rebuild with equal orders would fail. constData() is
    // used because it does not detach the list.
    QVERIFY(store.cookingOrders().constData() == before.constData());
}

void tst_OrderViews::delayEntersAtOnce()
{
    // The cooking clock turns the product overdue while the views are clean (a quiet second
    // after the last rebuild): the Delay tab and its count have it at the next read.
    auto clock = std::make_shared<HandClock>();
    OrderNotifier store(clock);
    // The last argument acts as a limit in seconds: p is overdue after 10 000 ms on the hand
    // clock, while q with 600 stays in time throughout.
    const auto p = line(QStringLiteral("p"), ProductStatus::inProgress, 1, 10);
    const auto q = line(QStringLiteral("q"), ProductStatus::inProgress, 1, 600);
    store.updateList({ oneBlockOrder({ p, q }) });
    store.updateCacheIfNeeded();
    QCOMPARE(store.delayedCount(), 0);
    // The flag has to be down first. Left up by the first rebuild, it would hide a cooking clock
    // that forgets to mark the lists stale.
    QTRY_VERIFY_WITH_TIMEOUT(!store.isCacheDirty(), 3000);

    QSignalSpy counts(&store, &OrderNotifier::countsChanged);
    // One second short of p's limit: polling now must change nothing.
    clock->now += 9000;
    store.cookingClock()->poll();
    store.updateCacheIfNeeded();
    QCOMPARE(store.delayedCount(), 0);
    clock->now += 1000;
    store.cookingClock()->poll();
    // The poll itself sets the flag on the line; the rebuild after it just sorts the line into the
    // view.
    QVERIFY(p->isDelay);
    store.updateCacheIfNeeded();
    QCOMPARE(store.delayedCount(), 1);
    QVERIFY(viewHolds(store.delayOrders(), p));
    QVERIFY(!viewHolds(store.delayOrders(), q));
    QCOMPARE(store.cookingCount(), 2);
    // Two polls and two reads give one signal, since the counts changed once. The spy was attached
    // after the first rebuild, whose own signal is not included.
    QCOMPARE(counts.count(), 1);

    // The same for a delay marked through the store.
    QTRY_VERIFY_WITH_TIMEOUT(!store.isCacheDirty(), 3000);
    const Order o = store.getOrders().first();
    // q is far from its limit, so its delay can come from this call alone. p remains listed, which
    // makes the count 2.
    store.setProductIsDelay(o, o.stations.first(), q);
    store.updateCacheIfNeeded();
    QCOMPARE(store.delayedCount(), 2);
    QVERIFY(viewHolds(store.delayOrders(), q));
}

void tst_OrderViews::countsChangedSignal()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    QSignalSpy spy(&store, &OrderNotifier::countsChanged);
    store.updateList({ oneBlockOrder({ line(QStringLiteral("p"), ProductStatus::inProgress) }) });
    store.updateCacheIfNeeded();
    // The step from 0 to 1 cooking line gives the first signal.
    QCOMPARE(spy.count(), 1);
    // Marks the lists stale with no change in the orders, so the signal must depend on the counts
    // and not on the refresh.
    store.markCacheDirty();
    store.updateCacheIfNeeded(); // the same counts again
    QCOMPARE(spy.count(), 1);
}

void tst_OrderViews::replaceOrdersMarksStaleSilently()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    const Order kept = order(QStringLiteral("1"), QStringLiteral("c1"),
                             { station(QStringLiteral("s"), { line(QStringLiteral("p"), ProductStatus::inProgress) }) });
    store.updateList({ kept, order(QStringLiteral("2"), QStringLiteral("c2"),
                                   { station(QStringLiteral("t"), { line(QStringLiteral("q"), ProductStatus::inProgress) }) }) });
    store.updateCacheIfNeeded();
    // Waits for a lowered flag, so that the stale mark found after replaceOrders() can have come
    // from that call alone.
    QTRY_VERIFY_WITH_TIMEOUT(!store.isCacheDirty(), 3000);
    QCOMPARE(store.cookingCount(), 2);

    QSignalSpy spy(&store, &OrderNotifier::changed);
    store.replaceOrders({ kept });
    // Whoever calls replaceOrders() gets no changed signal to react to; the new orders show at the
    // next updateCacheIfNeeded().
    QCOMPARE(spy.count(), 0);
    QVERIFY(store.isCacheDirty());
    store.updateCacheIfNeeded();
    QCOMPARE(store.cookingCount(), 1);
    QCOMPARE(orderIds(store.allOrders()), texts({ "1" }));
}

// Runs the tests under a QCoreApplication: the timers get their event loop, and no display is
// needed.
QTEST_GUILESS_MAIN(tst_OrderViews)
#include "tst_order_views.moc"

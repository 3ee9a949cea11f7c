/*
 * Tests the clearing of finished and cancelled order lines: first the cut-off arithmetic and the
 * parsing of the two settings, then single runs over a small store, then the object that repeats
 * the run on a timer. A run reads the restart time and the day count from the storage singleton,
 * turns them and the given moment into a cut-off, and takes lines out of the notifier's orders.
 * Settings, stored orders and the debug log are process-wide, so init() resets the two settings
 * and the log before each test. Fixed moments passed as "now" or through setClock() keep the
 * expected dates independent of the real day.
 */
#include "debug/debug_log.h"
#include "helper/helper.h"
#include "helper/order_clearing.h"
#include "helper/storage_helper.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/order_notifier.h"
#include "storage/order_box.h"
#include "store_fixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace StoreFixtures;

namespace {

// The run of the worked example: 14 March 10:00.
const QDateTime exampleNow = local(2024, 3, 14, 10, 0);

// Drops the kind of each line, so tests can compare wording alone; errorCount() covers the kinds.
QStringList logTexts()
{
    QStringList texts;
    for (const DebugLog::Line &line : DebugLog::instance()->lines())
        texts.append(line.text);
    return texts;
}

// Adds each comparison as 0 or 1, so the result is the number of error lines logged since init()
// last emptied the log.
int errorCount()
{
    int count = 0;
    for (const DebugLog::Line &line : DebugLog::instance()->lines())
        count += line.kind == DebugLog::Kind::Error;
    return count;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a ProductStatus through the data table of lineRemoval. It
// has to stand at global scope and before the first use of the type in a column.
Q_DECLARE_METATYPE(ProductStatus)

class tst_OrderClearing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // Qt Test pairs slots by name: cutoff_data() fills the table, then cutoff() runs once per row.
    // Renaming one of a pair without the other leaves the test with no rows to fetch from.
    void cutoff_data();
    void cutoff();
    void parseRestartTime_data();
    void parseRestartTime();
    void parseDays_data();
    void parseDays();

    void lineRemoval_data();
    void lineRemoval();
    void readyLineWaitsForNextDay();
    void emptiedStationStaysEmptiedOrderLeaves();
    void runLogLines();
    void settingsAsRead_data();
    void settingsAsRead();
    void notifiesOnlyWhenAsked_data();
    void notifiesOnlyWhenAsked();
    void helperFacadeClears();

    void startRunNotifiesAndStoresHorizontal();
    void hourlyRunsNotify();
    void stopEndsHourlyRuns();

private:
    // The store is a child of the test object, yet the tests delete it themselves at their end.
    // The parent matters when a failing QCOMPARE or QVERIFY returns early and skips that delete:
    // the store is then freed with the test object.
    OrderNotifier *newStore(const QList<Order> &orders);

    // Removes the directory when the test object is destroyed, which is after cleanupTestCase()
    // has closed the storage that lives in it.
    QTemporaryDir m_dataDir;
};

void tst_OrderClearing::initTestCase()
{
    // Runs once before the first test. A failure here makes Qt Test skip the tests, so none of
    // them runs against a storage that did not open.
    QVERIFY(m_dataDir.isValid());
    QString error;
    QVERIFY2(StorageHelper::instance()->open(m_dataDir.path(), &error), qPrintable(error));
}

// Runs before each test function and also before each data row. settingsAsRead() leaves malformed
// values in the shared settings, so without this reset later tests would compute a different
// cut-off. With 00:00 and 1 day, a run at exampleNow cuts off at 13 March 00:00.
void tst_OrderClearing::init()
{
    StorageHelper::instance()->setCacheRestart(QStringLiteral("00:00"));
    StorageHelper::instance()->setClearCacheValue(QStringLiteral("1"));
    // Emptied last, so anything logged while the settings were written does not count in the log
    // checks.
    DebugLog::instance()->clear();
}

void tst_OrderClearing::cleanupTestCase()
{
    StorageHelper::instance()->close();
}

// The clock is stopped before the orders go in, so it is not running while a test inspects the
// list or counts signals. Spies are attached by the tests after this call and therefore do not see
// the signals of the initial fill.
OrderNotifier *tst_OrderClearing::newStore(const QList<Order> &orders)
{
    auto *store = new OrderNotifier(this);
    store->cookingClock()->stop();
    store->updateList(orders);
    return store;
}

// ---- The cut-off ----

void tst_OrderClearing::cutoff_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("days");
    QTest::addColumn<QTime>("restart");
    QTest::addColumn<QDateTime>("expected");
    // The date of "now" goes back by the day count and the restart time replaces its time of day:
    // 14 March 10:00 less 1 day at 00:00 is 13 March 00:00. The 10:00 plays no part.
    QTest::newRow("worked example") << exampleNow << 1 << QTime(0, 0) << local(2024, 3, 13);
    // Five days back from 5 March is 29 February, and 25 more is 4 February. The common-year row
    // below starts from the same day and lands on 3 February.
    QTest::newRow("30 days into February, leap year")
            << local(2024, 3, 5, 8, 0) << 30 << QTime(6, 30) << local(2024, 2, 4, 6, 30);
    QTest::newRow("30 days into February, common year")
            << local(2023, 3, 5, 8, 0) << 30 << QTime(0, 0) << local(2023, 2, 3);
    // The cut-off can lie much less than a day back: 31 December 23:15 is only 75 minutes before 1
    // January 00:30, because whole calendar days are counted and not 24-hour spans.
    QTest::newRow("into the year before")
            << local(2024, 1, 1, 0, 30) << 1 << QTime(23, 15) << local(2023, 12, 31, 23, 15);
    QTest::newRow("same day") << exampleNow << 0 << QTime(4, 0) << local(2024, 3, 14, 4, 0);
    // The cut-off is not limited to the present: with 0 days and 22:00 it lies twelve hours after
    // "now".
    QTest::newRow("restart later than now")
            << exampleNow << 0 << QTime(22, 0) << local(2024, 3, 14, 22, 0);
    // From 1 March 2023 to 1 March 2024 is 366 days, so 365 days back ends on 2 March and not on
    // the same date.
    QTest::newRow("a year back over 29 February")
            << local(2024, 3, 1, 12, 0) << 365 << QTime(0, 0) << local(2023, 3, 2);
    QTest::newRow("31 days from 31 May") << local(2024, 5, 31, 12, 0) << 31 << QTime(9, 5)
                                         << local(2024, 4, 30, 9, 5);
}

void tst_OrderClearing::cutoff()
{
    QFETCH(QDateTime, now);
    QFETCH(int, days);
    QFETCH(QTime, restart);
    QFETCH(QDateTime, expected);
    // Compared as milliseconds since the epoch, so that only the moment counts and not the time
    // zone form the value is held in.
    const QDateTime result = OrderClearing::cutoff(now, days, restart);
    QCOMPARE(result.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    // "now" given in UTC means the same moment, read on the local calendar.
    QCOMPARE(OrderClearing::cutoff(now.toUTC(), days, restart).toMSecsSinceEpoch(),
             expected.toMSecsSinceEpoch());
}

void tst_OrderClearing::parseRestartTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QTime>("expected");
    // Accepted texts are two numbers around one colon, within 0 to 23 and 0 to 59. For refused
    // ones the parser still returns a usable time, midnight, and reports the refusal through the
    // flag.
    QTest::newRow("midnight") << QStringLiteral("00:00") << true << QTime(0, 0);
    QTest::newRow("morning") << QStringLiteral("06:30") << true << QTime(6, 30);
    // A single digit is a plain number and not a leading digit: "7:5" is 07:05, not 07:50.
    QTest::newRow("single digits") << QStringLiteral("7:5") << true << QTime(7, 5);
    QTest::newRow("last minute") << QStringLiteral("23:59") << true << QTime(23, 59);
    QTest::newRow("blanks around parts") << QStringLiteral(" 6 : 30 ") << true << QTime(6, 30);
    QTest::newRow("empty") << QString() << false << QTime(0, 0);
    QTest::newRow("no colon") << QStringLiteral("0600") << false << QTime(0, 0);
    QTest::newRow("not numbers") << QStringLiteral("ab:cd") << false << QTime(0, 0);
    QTest::newRow("hour 24") << QStringLiteral("24:00") << false << QTime(0, 0);
    QTest::newRow("minute 60") << QStringLiteral("12:60") << false << QTime(0, 0);
    QTest::newRow("negative hour") << QStringLiteral("-1:30") << false << QTime(0, 0);
    QTest::newRow("with seconds") << QStringLiteral("12:30:45") << false << QTime(0, 0);
    QTest::newRow("missing minute") << QStringLiteral("12:") << false << QTime(0, 0);
    // Too big for a 32-bit int, so this covers the failed conversion, while "24:00" covers a
    // number that converts but is out of range.
    QTest::newRow("huge hour") << QStringLiteral("99999999999:00") << false << QTime(0, 0);
    // QString::toInt() accepts a leading plus, so a parser resting on that call alone would let
    // this through.
    QTest::newRow("plus sign") << QStringLiteral("+6:30") << false << QTime(0, 0);
}

void tst_OrderClearing::parseRestartTime()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QTime, expected);
    // Starts as the opposite of the expected flag, so the test fails if the parser leaves the flag
    // unwritten.
    bool parsed = !ok;
    QCOMPARE(OrderClearing::parseRestartTime(text, &parsed), expected);
    QCOMPARE(parsed, ok);
}

void tst_OrderClearing::parseDays_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("expected");
    QTest::newRow("default") << QStringLiteral("1") << true << 1;
    QTest::newRow("a week") << QStringLiteral("7") << true << 7;
    QTest::newRow("thirty") << QStringLiteral("30") << true << 30;
    // Zero is a valid count, not a missing one: it puts the cut-off on the current day. Refused
    // texts fall back to 1, the same value init() stores.
    QTest::newRow("zero") << QStringLiteral("0") << true << 0;
    QTest::newRow("empty") << QString() << false << 1;
    QTest::newRow("word") << QStringLiteral("one") << false << 1;
    QTest::newRow("negative") << QStringLiteral("-3") << false << 1;
    QTest::newRow("decimal") << QStringLiteral("1.5") << false << 1;
    QTest::newRow("too large") << QStringLiteral("99999999999") << false << 1;
}

void tst_OrderClearing::parseDays()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, expected);
    bool parsed = !ok;
    QCOMPARE(OrderClearing::parseDays(text, &parsed), expected);
    QCOMPARE(parsed, ok);
}

// ---- One run ----

void tst_OrderClearing::lineRemoval_data()
{
    using S = ProductStatus;
    // Two independent rules are tabled here. An ordinary line goes when it is ready and was
    // received before the cut-off; a cancelled one goes when it is ready itself or its station is
    // confirmed, whatever its age.
    QTest::addColumn<ProductStatus>("status");
    QTest::addColumn<bool>("isAbort");
    QTest::addColumn<QDateTime>("received");
    QTest::addColumn<bool>("removed");
    // The line stands in an abort station that a cook has confirmed (status ready).
    QTest::addColumn<bool>("confirmed");
    // Cut-off of every row: 13 March 00:00.
    QTest::newRow("ready, 12 March 23:59") << S::ready << false << local(2024, 3, 12, 23, 59)
                                           << true << false;
    // Together with the next row this fixes the comparison as strictly "before": 23:59:59.999 on
    // 12 March goes, 00:00:00.000 on 13 March stays.
    QTest::newRow("ready, a millisecond before") << S::ready << false
                                                 << local(2024, 3, 12, 23, 59, 59, 999) << true << false;
    QTest::newRow("ready, at the cut-off") << S::ready << false << local(2024, 3, 13) << false << false;
    QTest::newRow("ready, 13 March 08:00") << S::ready << false << local(2024, 3, 13, 8, 0)
                                           << false << false;
    // Age alone does not clear a line. New, in progress and removed ones stay even after a year,
    // since an ordinary line has to be ready.
    QTest::newRow("new, a year old") << S::new_ << false << local(2023, 3, 1) << false << false;
    QTest::newRow("in progress, a year old") << S::inProgress << false << local(2023, 3, 1)
                                             << false << false;
    QTest::newRow("removed status, old") << S::removed << false << local(2023, 3, 1) << false << false;
    // Unconfirmed cancellations stay, whatever their age, until a cook confirms them.
    QTest::newRow("aborted, a minute ago") << S::new_ << true << local(2024, 3, 14, 9, 59)
                                           << false << false;
    QTest::newRow("aborted in progress, later") << S::inProgress << true
                                                << local(2024, 3, 15) << false << false;
    QTest::newRow("aborted, a year old") << S::new_ << true << local(2023, 3, 1) << false << false;
    // Here the line's own ready status serves as the confirmation, as its station is still new.
    QTest::newRow("aborted ready, old") << S::ready << true << local(2023, 1, 1) << true << false;
    QTest::newRow("aborted, confirmed a minute ago") << S::new_ << true
                                                    << local(2024, 3, 14, 9, 59) << true << true;
    // Received on 15 March, a day after the run, and still removed: the date is not consulted for
    // a confirmed cancellation.
    QTest::newRow("aborted in progress, confirmed") << S::inProgress << true
                                                    << local(2024, 3, 15) << true << true;
    // Lines of a confirmed abort station that are not cancellations follow the cut-off.
    QTest::newRow("not aborted, new, in a confirmed abort station")
            << S::new_ << false << local(2023, 3, 1) << false << true;
}

void tst_OrderClearing::lineRemoval()
{
    QFETCH(ProductStatus, status);
    QFETCH(bool, isAbort);
    QFETCH(QDateTime, received);
    QFETCH(bool, removed);
    QFETCH(bool, confirmed);

    // A new line from 2020 that no rule removes. It keeps the order in the store after the
    // candidate goes, so constFirst() below has an order and a station to return, and it shows
    // that the run takes out single lines rather than whole stations.
    OrderProductPtr keeper = receivedLine(QStringLiteral("keep"), ProductStatus::new_,
                                          local(2020, 1, 1));
    OrderProductPtr candidate = receivedLine(QStringLiteral("x"), status, received, isAbort);
    OrderNotifier *store = newStore(
            {order(QStringLiteral("1"), QStringLiteral("c1"),
                   {station(QStringLiteral("s"), {keeper, candidate},
                            confirmed ? StationStatus::ready : StationStatus::new_, confirmed)})});
    OrderClearing::clearCache(store, true, exampleNow);

    const QStringList expected = removed ? QStringList{QStringLiteral("keep")}
                                         : QStringList{QStringLiteral("keep"), QStringLiteral("x")};
    QCOMPARE(hashesOf(store->getOrders().constFirst().stations.constFirst()), expected);
    delete store;
}

void tst_OrderClearing::readyLineWaitsForNextDay()
{
    // Received at 08:00 on 13 March. Runs on 14 March cut off at 13 March 00:00, eight hours too
    // early to catch it; the run at 15 March 00:00 cuts off at 14 March 00:00 and does. The line
    // thus stays for 40 hours, although the setting says 1 day.
    OrderProductPtr product = receivedLine(QStringLiteral("x"), ProductStatus::ready,
                                           local(2024, 3, 13, 8, 0));
    // A line still to make keeps the order on the board.
    OrderProductPtr open = receivedLine(QStringLiteral("o"), ProductStatus::new_,
                                        local(2024, 3, 1));
    OrderNotifier *store = newStore({order(QStringLiteral("1"), QStringLiteral("c1"),
                                           {station(QStringLiteral("s"), {product}),
                                            station(QStringLiteral("t"), {open})})});
    // Every run through 14 March keeps it; the first run on 15 March removes it.
    for (const QDateTime &now : {exampleNow, local(2024, 3, 14, 23, 59)}) {
        // The store is kept between runs, so this also shows that repeated runs on one day do not
        // wear the list down.
        OrderClearing::clearCache(store, true, now);
        QCOMPARE(store->getOrders().constFirst().stations.constFirst().orderProducts.size(), 1);
    }
    OrderClearing::clearCache(store, true, local(2024, 3, 15, 0, 0));
    QVERIFY(store->getOrders().constFirst().stations.constFirst().orderProducts.isEmpty());
    delete store;
}

// "cancelled" lines below are confirmed ones (ready): only those are cleared. An order left
// with no line leaves the store and the box; a block emptied in an order that keeps a line stays.
void tst_OrderClearing::emptiedStationStaysEmptiedOrderLeaves()
{
    OrderProductPtr open = receivedLine(QStringLiteral("o"), ProductStatus::new_,
                                        local(2024, 3, 1));
    // Ready and older than the 13 March cut-off. The same line stands in both stations of the
    // first order, so the run has to take it out of each.
    OrderProductPtr done = receivedLine(QStringLiteral("d"), ProductStatus::ready,
                                        local(2024, 3, 1));
    // Received after the cut-off, so only the rule for cancellations can remove it.
    OrderProductPtr cancelled = receivedLine(QStringLiteral("a"), ProductStatus::ready,
                                             local(2024, 3, 14, 9, 0), true);
    OrderProductPtr later = receivedLine(QStringLiteral("n"), ProductStatus::inProgress,
                                         local(2024, 3, 14, 9, 30));
    OrderNotifier *store = newStore(
            {order(QStringLiteral("1"), QStringLiteral("c1"),
                   {station(QStringLiteral("emptied"), {done}),
                    station(QStringLiteral("open"), {open, done})}),
             order(QStringLiteral("2"), QStringLiteral("c2"),
                   {station(QStringLiteral("abort"), {cancelled}, StationStatus::new_, true)}),
             order(QStringLiteral("3"), QStringLiteral("c3"),
                   {station(QStringLiteral("later"), {later})})});

    OrderClearing::clearCache(store, false, exampleNow);

    const QList<Order> orders = store->getOrders();
    // The second order held nothing but the cancelled line and is gone. The first still has an
    // open line in its other station, so it keeps both stations, the emptied one included.
    QCOMPARE(orderIds(orders), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    QCOMPARE(stationHashes(orders.at(0)),
             (QStringList{QStringLiteral("emptied"), QStringLiteral("open")}));
    QVERIFY(orders.at(0).stations.at(0).orderProducts.isEmpty());
    QCOMPARE(hashesOf(orders.at(0).stations.at(1)), QStringList{QStringLiteral("o")});
    QCOMPARE(hashesOf(orders.at(1).stations.at(0)), QStringList{QStringLiteral("n")});
    // Renumbered: the list position is the index.
    QCOMPARE(orders.at(1).index, 1);

    // The cleared list is what was stored, empty stations included.
    OrderBox *box = StorageHelper::instance()->orderBox();
    // The ticket is read after the run, so the wait covers the write of the cleared list. Reading
    // back without it could return the orders as they stood before.
    QVERIFY(box->waitForDurable(box->lastTicket(), 10000));
    bool ok = false;
    const QList<Order> stored = StorageHelper::instance()->getLastOrders(&ok);
    QVERIFY(ok);
    QCOMPARE(orderIds(stored), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    QCOMPARE(stationHashes(stored.at(0)),
             (QStringList{QStringLiteral("emptied"), QStringLiteral("open")}));
    QVERIFY(stored.at(0).stations.at(0).orderProducts.isEmpty());
    QCOMPARE(hashesOf(stored.at(0).stations.at(1)), QStringList{QStringLiteral("o")});
    QCOMPARE(hashesOf(stored.at(1).stations.at(0)), QStringList{QStringLiteral("n")});
    delete store;
}

void tst_OrderClearing::runLogLines()
{
    // An empty store still runs and logs, so the lines describe the settings and the cut-off, not
    // what was removed. The whole log is compared: any extra line logged while building the store
    // or during the run would fail the test.
    OrderNotifier *store = newStore({});
    OrderClearing::clearCache(store, true, exampleNow);
    const QStringList expected{
        QStringLiteral("clearCache cacheRestart -> 00:00, days -> 1"),
        QStringLiteral("oncekiTarix -> 2024-03-13 00:00:00.000 timestamp -> ")
                + QString::number(local(2024, 3, 13).toMSecsSinceEpoch()),
    };
    QCOMPARE(logTexts(), expected);
    delete store;
}

void tst_OrderClearing::settingsAsRead_data()
{
    QTest::addColumn<QString>("restart");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QDateTime>("cutoff");
    QTest::addColumn<int>("errors");
    // Each setting falls back on its own. "25:00" with 2 days gives 12 March 00:00, so the valid
    // day count is kept; "week" with 06:15 gives 13 March 06:15, so the valid time is kept. Each
    // malformed setting logs one error.
    QTest::newRow("restart time used") << QStringLiteral("06:15") << QStringLiteral("1")
                                       << local(2024, 3, 13, 6, 15) << 0;
    QTest::newRow("days used") << QStringLiteral("00:00") << QStringLiteral("7")
                               << local(2024, 3, 7) << 0;
    QTest::newRow("restart without colon") << QStringLiteral("0615") << QStringLiteral("1")
                                           << local(2024, 3, 13) << 1;
    QTest::newRow("restart not numeric") << QStringLiteral("six:15") << QStringLiteral("1")
                                         << local(2024, 3, 13) << 1;
    QTest::newRow("restart out of range") << QStringLiteral("25:00") << QStringLiteral("2")
                                          << local(2024, 3, 12) << 1;
    QTest::newRow("restart empty") << QString() << QStringLiteral("1") << local(2024, 3, 13) << 1;
    QTest::newRow("days not numeric") << QStringLiteral("06:15") << QStringLiteral("week")
                                      << local(2024, 3, 13, 6, 15) << 1;
    QTest::newRow("days negative") << QStringLiteral("00:00") << QStringLiteral("-5")
                                   << local(2024, 3, 13) << 1;
    QTest::newRow("both malformed") << QStringLiteral("x") << QString() << local(2024, 3, 13)
                                    << 2;
}

void tst_OrderClearing::settingsAsRead()
{
    QFETCH(QString, restart);
    QFETCH(QString, days);
    QFETCH(QDateTime, cutoff);
    QFETCH(int, errors);
    StorageHelper::instance()->setCacheRestart(restart);
    StorageHelper::instance()->setClearCacheValue(days);

    // One ready line just before the expected cut-off and one at it.
    OrderProductPtr before = receivedLine(QStringLiteral("before"), ProductStatus::ready,
                                          cutoff.addMSecs(-1));
    // The two lines are a millisecond apart, so exactly one of them surviving pins the cut-off the
    // run really used.
    OrderProductPtr at = receivedLine(QStringLiteral("at"), ProductStatus::ready, cutoff);
    OrderNotifier *store = newStore({order(QStringLiteral("1"), QStringLiteral("c1"),
                                           {station(QStringLiteral("s"), {before, at})})});
    OrderClearing::clearCache(store, true, exampleNow);

    QCOMPARE(hashesOf(store->getOrders().constFirst().stations.constFirst()),
             QStringList{QStringLiteral("at")});
    QCOMPARE(errorCount(), errors);
    // The log shows the settings as stored, not the values used in their place: for "0615" the
    // first line reads 0615 while the second gives a cut-off at 00:00.
    QVERIFY(logTexts().contains(QStringLiteral("clearCache cacheRestart -> ") + restart
                                + QStringLiteral(", days -> ") + days));
    QVERIFY(logTexts().contains(QStringLiteral("oncekiTarix -> ")
                                + cutoff.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                                + QStringLiteral(" timestamp -> ")
                                + QString::number(cutoff.toMSecsSinceEpoch())));
    delete store;
}

void tst_OrderClearing::notifiesOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("sendUpdate");
    QTest::newRow("sendUpdate") << true;
    QTest::newRow("quiet") << false;
}

void tst_OrderClearing::notifiesOnlyWhenAsked()
{
    QFETCH(bool, sendUpdate);
    OrderProductPtr cancelled = receivedLine(QStringLiteral("a"), ProductStatus::ready,
                                             exampleNow, true);
    OrderNotifier *store = newStore({order(QStringLiteral("1"), QStringLiteral("c1"),
                                           {station(QStringLiteral("s"), {cancelled})})});
    // Builds the views once before the run, which gives abortCount() its starting value of 1. The
    // spy comes after it, so only signals from the run are counted.
    store->updateCacheIfNeeded();
    QCOMPARE(store->abortCount(), 1);
    QSignalSpy changed(store, &OrderNotifier::changed);

    OrderClearing::clearCache(store, sendUpdate, exampleNow);

    QCOMPARE(changed.count(), sendUpdate ? 1 : 0);
    // Either way the next rebuild of the views no longer shows the removed line.
    QVERIFY(store->isCacheDirty());
    // Even the quiet run marks the views as outdated, so a caller that passes false can rebuild
    // them later and get the right count without a signal.
    store->updateCacheIfNeeded();
    QCOMPARE(store->abortCount(), 0);
    delete store;
}

void tst_OrderClearing::helperFacadeClears()
{
    // The facade takes no moment, so the lines are dated from the real clock. Neither outcome
    // depends on the day of the test: a confirmed cancellation goes at any age, and a line in
    // progress stays even after 40 days.
    OrderProductPtr cancelled = receivedLine(QStringLiteral("a"), ProductStatus::ready,
                                             QDateTime::currentDateTime(), true);
    OrderProductPtr open = receivedLine(QStringLiteral("o"), ProductStatus::inProgress,
                                        QDateTime::currentDateTime().addDays(-40));
    OrderNotifier *store = newStore({order(QStringLiteral("1"), QStringLiteral("c1"),
                                           {station(QStringLiteral("s"), {cancelled, open})})});
    QSignalSpy changed(store, &OrderNotifier::changed);
    Helper::instance()->clearCache(store);
    QCOMPARE(hashesOf(store->getOrders().constFirst().stations.constFirst()),
             QStringList{QStringLiteral("o")});
    // The facade has no sendUpdate argument; the one signal shows that it runs the notifying form.
    QCOMPARE(changed.count(), 1);
    delete store;
}

// ---- The home page's clearing ----

void tst_OrderClearing::startRunNotifiesAndStoresHorizontal()
{
    // Set to the other value first, so that "horizontal" below can only come from start().
    StorageHelper::instance()->setHomeView(QStringLiteral("vertical"));
    OrderProductPtr cancelled = receivedLine(QStringLiteral("a"), ProductStatus::ready,
                                             exampleNow, true);
    OrderNotifier *store = newStore(
            {order(QStringLiteral("1"), QStringLiteral("c1"),
                   {station(QStringLiteral("s"), {cancelled}, StationStatus::ready, true)})});
    QSignalSpy changed(store, &OrderNotifier::changed);
    OrderClearing clearing(store);
    // Has to come before start(), because the first run happens inside that call and already asks
    // the clock.
    clearing.setClock([] { return exampleNow; });
    QCOMPARE(clearing.interval(), std::chrono::milliseconds(std::chrono::hours(1)));
    QVERIFY(!clearing.isActive());

    clearing.start();

    QVERIFY(store->getOrders().constFirst().stations.constFirst().orderProducts.isEmpty());
    // The board is already built from the store: it is told at once.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(StorageHelper::instance()->getHomeView(), QStringLiteral("horizontal"));
    // start() both performs a run and arms the timer; before it the object was idle with its
    // one-hour interval already set.
    QVERIFY(clearing.isActive());
    QCOMPARE(clearing.interval(), std::chrono::milliseconds(std::chrono::hours(1)));
    QVERIFY(logTexts().contains(QStringLiteral("oncekiTarix -> 2024-03-13 00:00:00.000 timestamp -> ")
                                + QString::number(local(2024, 3, 13).toMSecsSinceEpoch())));
    delete store;
}

void tst_OrderClearing::hourlyRunsNotify()
{
    OrderNotifier *store = newStore({});
    OrderClearing clearing(store);
    clearing.setClock([] { return exampleNow; });
    // Shortened before start() so that a tick comes within the wait below instead of after an
    // hour.
    clearing.setInterval(std::chrono::milliseconds(20));
    QSignalSpy cleared(&clearing, &OrderClearing::cleared);
    clearing.start();
    // No event loop has run yet, so this one signal comes from the run inside start() and not from
    // the timer.
    QCOMPARE(cleared.count(), 1);

    // Lines that arrive after the start go at the next tick, and the board is told.
    OrderProductPtr cancelled = receivedLine(QStringLiteral("a"), ProductStatus::ready,
                                             exampleNow, true);
    store->updateList({order(QStringLiteral("1"), QStringLiteral("c1"),
                             {station(QStringLiteral("s"), {cancelled})})});
    // Attached after updateList(), so the count below belongs to the tick alone. The tick cannot
    // come in between, since timers fire only once wait() runs the event loop.
    QSignalSpy changed(store, &OrderNotifier::changed);
    QVERIFY(cleared.wait(2000));
    QVERIFY(store->getOrders().constFirst().stations.constFirst().orderProducts.isEmpty());
    QCOMPARE(changed.count(), 1);
    delete store;
}

void tst_OrderClearing::stopEndsHourlyRuns()
{
    OrderNotifier *store = newStore({});
    {
        OrderClearing clearing(store);
        clearing.setInterval(std::chrono::milliseconds(10));
        QSignalSpy cleared(&clearing, &OrderClearing::cleared);
        clearing.start();
        clearing.stop();
        QVERIFY(!clearing.isActive());
        // Six intervals pass with the event loop running. The count stays at the one run made
        // inside start(), so stop() ended the ticks.
        QTest::qWait(60);
        QCOMPARE(cleared.count(), 1);
    }
    // A clearing whose store is gone runs without touching anything.
    OrderClearing orphan(store);
    delete store;
    // start() has to cope with a store deleted after the constructor received it: the run does
    // nothing and the timer is armed all the same.
    orphan.start();
    QVERIFY(orphan.isActive());
}

// Creates a QCoreApplication: the timers and signal waits need its event loop, but no display is
// required.
QTEST_GUILESS_MAIN(tst_OrderClearing)
#include "tst_order_clearing.moc"

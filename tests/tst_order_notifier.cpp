/*
 * Runs Qt Test cases against OrderNotifier, the store of kitchen orders: merging repeated
 * receipts, changing statuses, taking cancelled quantities off, refreshing views and making
 * load-test copies. A case builds orders with the StoreFixtures helpers, hands them over through
 * acceptOrderr or updateList, and then checks getOrders, the line objects it still holds pointers
 * to, the number of changed signals and the DebugLog text. StorageHelper, OrderHelper and DebugLog
 * are shared by the whole run, so init resets the position type, terminal posting and log before
 * each case. Every store has its cooking clock stopped right after it is built, and
 * updateCacheIfNeeded runs before a filtered view or its count is read.
 */
#include "debug/debug_log.h"
#include "fake_terminal.h"
#include "helper/order_helper.h"
#include "helper/storage_helper.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/order_notifier.h"
#include "storage/order_box.h"
#include "store_fixtures.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace StoreFixtures;

namespace {

// A body that is not a valid JSON object comes back as an empty object. Lookups on it then give
// empty strings and arrays, so a malformed request shows up as a failed comparison in the calling
// test and not as a crash.
QJsonObject bodyOf(const FakeTerminal::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Matches the whole text of a line, not a part of it. The lines are taken once into a local, so
// both iterators belong to the same list. Because init clears the log, a match comes from the
// running case.
bool logHas(const QString &text)
{
    const auto lines = DebugLog::instance()->lines();
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&text](const DebugLog::Line &l) { return l.text == text; });
}

// The store gets a parent as a second owner. The caller deletes it at the end of the test, but a
// failed QCOMPARE returns early and skips that delete, and then the parent destroys the store.
OrderNotifier *newStore(QObject *parent)
{
    auto *store = new OrderNotifier(parent);
    // The clock would move cooking times under the tests' feet; its own tests drive it.
    store->cookingClock()->stop();
    return store;
}

// Works on its own copy of the station, so the fixture passed in stays as it was. isAbort is
// written on every call: leaving out the third argument turns an abort station into an ordinary
// one.
Station named(Station s, const QString &name, bool isAbort = false)
{
    s.name = name;
    s.isAbort = isAbort;
    return s;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and uses a slot called x_data as
// the table of rows for x. QFETCH looks columns up by name and type, so a column renamed or
// retyped in the _data slot must change in the test as well. initTestCase, init and
// cleanupTestCase are hooks, not cases.
class tst_OrderNotifier : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // Accepting and merging
    void placement_data();
    void placement();
    void repeatedReceiptMovesToNewestPlace_data();
    void repeatedReceiptMovesToNewestPlace();
    void repeatedReceiptTakesTableNameEvenEmpty();
    void sameMessageTwiceDoublesStations();
    void indicesRenumberedAfterAccept();
    void checkIfExistWithoutMatch();
    void notificationStations_data();
    void notificationStations();
    void clearNotificationStations();
    void acceptSavesAndReturnsTicket();
    void mergeIntoCopyKeepsOtherOrders();
    void updateTableName_data();
    void updateTableName();
    void updateTableNameRightAfterArrival();
    void updateListReplacesAndNotifies();

    // Status updates and station removal
    void setProductStatus_data();
    void setProductStatus();
    void setProductStatusReachesRepeatedBlocks();
    void setStationStatus_data();
    void setStationStatus();
    void setStationStatusPostsChangedLinesOnly();
    void setStationStatusSameStatusPostsNothing();
    void setProductIsDelayNotifies();
    void setProductTimeIsSilent();
    void removeStationArithmetic_data();
    void removeStationArithmetic();
    void removeStationReadiesAbortBlock();
    void removeStationConfirmsOnlyItsOwnCancellation();
    void removeStationUnknownReceipt();
    void openStationsAndSameOrder();

    // Maintenance and test tools
    void deleteAllOrders();
    void duplicateLastOrderTwice();
    void duplicatesShareOneLine();
    void duplicatesSurviveReload();
    void testOrderRecord();
    void debugMode();

private:
    // One directory serves the whole run, so orders saved by one case are still in storage when
    // the next one starts. A case that reads storage back has to save or delete first.
    QTemporaryDir m_dataDir;
};

void tst_OrderNotifier::initTestCase()
{
    // Checked before open, which needs an existing path. A failure in initTestCase makes Qt Test
    // skip all cases, so none of them runs against a storage that did not open.
    QVERIFY(m_dataDir.isValid());
    QString error;
    QVERIFY2(StorageHelper::instance()->open(m_dataDir.path(), &error), qPrintable(error));
}

void tst_OrderNotifier::init()
{
    // A case may change these settings and then return early on a failed check, before its own
    // restoring line. Setting them here keeps such a failure from spreading: the next case again
    // appends new orders at the end and posts nothing to a terminal.
    StorageHelper::instance()->setPositionType(QStringLiteral("right"));
    StorageHelper::instance()->setSendNotfToTerminal(QStringLiteral("disabled"));
    DebugLog::instance()->clear();
}

void tst_OrderNotifier::cleanupTestCase()
{
    // Closing has to happen while the directory still exists. QTemporaryDir removes it when the
    // test object is destroyed, which comes after this hook.
    StorageHelper::instance()->close();
}

// ---- Accepting and merging ----

void tst_OrderNotifier::placement_data()
{
    // Only the value "left" puts a new order in front. With it the list grows A, then B A, then C
    // B A. The last two rows pin the fallback: an unknown or empty setting behaves like "right".
    QTest::addColumn<QString>("positionType");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("left") << QStringLiteral("left") << texts({ "C", "B", "A" });
    QTest::newRow("right") << QStringLiteral("right") << texts({ "A", "B", "C" });
    QTest::newRow("unknown value") << QStringLiteral("middle") << texts({ "A", "B", "C" });
    QTest::newRow("empty value") << QString() << texts({ "A", "B", "C" });
}

void tst_OrderNotifier::placement()
{
    QFETCH(QString, positionType);
    QFETCH(QStringList, expected);
    // Replaces the "right" that init has just set. There is no need to put it back, since init
    // runs again before the next row.
    StorageHelper::instance()->setPositionType(positionType);

    OrderNotifier *store = newStore(this);
    for (const QString &id : texts({ "A", "B", "C" }))
        store->acceptOrderr(order(id, id, { station(id + QStringLiteral("-s"), { line(id) }) }));
    QCOMPARE(orderIds(store->getOrders()), expected);
    delete store;
}

void tst_OrderNotifier::repeatedReceiptMovesToNewestPlace_data()
{
    QTest::addColumn<QString>("positionType");
    QTest::addColumn<QStringList>("expected");
    // Before the repeat the list is A B C for "right" and C B A for "left". The repeat removes A
    // from its place and enters A2 as if it were a new order, at the end or at the front, while B
    // and C keep their order relative to each other.
    QTest::newRow("right") << QStringLiteral("right") << texts({ "B", "C", "A2" });
    QTest::newRow("left") << QStringLiteral("left") << texts({ "A2", "C", "B" });
}

void tst_OrderNotifier::repeatedReceiptMovesToNewestPlace()
{
    QFETCH(QString, positionType);
    QFETCH(QStringList, expected);
    StorageHelper::instance()->setPositionType(positionType);
    OrderNotifier store;
    store.cookingClock()->stop();

    // This order and the later one have different ids, A and A2, but the same cid. The cid is what
    // makes the store treat the second message as more of the same receipt.
    Order a = order(QStringLiteral("A"), QStringLiteral("cid-a"),
                    { station(QStringLiteral("a1"), { line(QStringLiteral("p1")) }),
                      station(QStringLiteral("a2"), { line(QStringLiteral("p2")) }) });
    a.waiterName = QStringLiteral("Old Waiter");
    a.tableName = QStringLiteral("T1");
    a.orderNumber = QStringLiteral("017");
    store.acceptOrderr(a);
    store.acceptOrderr(order(QStringLiteral("B"), QStringLiteral("cid-b"),
                             { station(QStringLiteral("b1"), { line(QStringLiteral("p3")) }) }));
    store.acceptOrderr(order(QStringLiteral("C"), QStringLiteral("cid-c"),
                             { station(QStringLiteral("c1"), { line(QStringLiteral("p4")) }) }));

    // Each field that is compared below differs from the first message, so the result shows for
    // each of them which of the two messages it was taken from.
    Order again = order(QStringLiteral("A2"), QStringLiteral("cid-a"),
                        { station(QStringLiteral("n1"), { line(QStringLiteral("p5")) }),
                          station(QStringLiteral("n2"), { line(QStringLiteral("p6")) }) });
    again.waiterName = QStringLiteral("New Waiter");
    again.tableName = QStringLiteral("T7");
    again.orderNumber = QStringLiteral("999");
    store.acceptOrderr(again);

    QCOMPARE(orderIds(store.getOrders()), expected);
    // The merged order is a mix: id and table name come from the newer message, waiter name and
    // order number stay from the older one. Code that replaces the whole record with the newer
    // message would break the last two.
    const Order merged = store.getSameOrder(QStringLiteral("cid-a"));
    QCOMPARE(merged.id, QStringLiteral("A2"));
    QCOMPARE(merged.tableName, QStringLiteral("T7"));
    QCOMPARE(merged.waiterName, QStringLiteral("Old Waiter"));
    QCOMPARE(merged.orderNumber, QStringLiteral("017"));
    // The newer message's blocks go in front as a group and keep their own order, n1 before n2,
    // followed by the blocks already held. The cancellation tests further down build on this
    // newest-first order.
    QCOMPARE(stationHashes(merged), (texts({ "n1", "n2", "a1", "a2" })));
    QCOMPARE(store.getOrders().size(), 3);
}

void tst_OrderNotifier::repeatedReceiptTakesTableNameEvenEmpty()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    Order a = order(QStringLiteral("1"), QStringLiteral("cid"), { station(QStringLiteral("s"), { line(QStringLiteral("p")) }) });
    a.tableName = QStringLiteral("Table 4");
    store.acceptOrderr(a);
    // This message sets no table name. The merge does not treat the empty value as "unchanged", so
    // it overwrites "Table 4".
    store.acceptOrderr(order(QStringLiteral("2"), QStringLiteral("cid"), { station(QStringLiteral("t"), { line(QStringLiteral("q")) }) }));
    QCOMPARE(store.getOrders().size(), 1);
    QCOMPARE(store.getOrders().first().tableName, QString());
}

void tst_OrderNotifier::sameMessageTwiceDoublesStations()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    const Order message = order(QStringLiteral("1"), QStringLiteral("cid"),
                                { station(QStringLiteral("s1"), { line(QStringLiteral("p")) }),
                                  station(QStringLiteral("s2"), { line(QStringLiteral("q")) }) });
    // The very same record is accepted twice. Nothing is filtered by order id or station hash: the
    // second call merges by cid and puts s1 and s2 in front of the s1 and s2 already there, giving
    // four blocks in one order.
    store.acceptOrderr(message);
    store.acceptOrderr(message);
    QCOMPARE(store.getOrders().size(), 1);
    QCOMPARE(stationHashes(store.getOrders().first()), (texts({ "s1", "s2", "s1", "s2" })));
}

void tst_OrderNotifier::indicesRenumberedAfterAccept()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    // Loaded orders keep whatever indices were stored until the next accepted order.
    QList<Order> loaded;
    for (int i = 0; i < 3; ++i) {
        Order o = order(QString::number(i), QStringLiteral("cid") + QString::number(i),
                        { station(QStringLiteral("x"), { line(QStringLiteral("p")) }),
                          station(QStringLiteral("y"), { line(QStringLiteral("q")) }) });
        // 7 and 5 lie outside the valid positions of three orders with two blocks each, so an
        // index that was not rewritten cannot pass for a correct one.
        o.index = 7;
        o.stations[0].index = 5;
        o.stations[1].index = 5;
        loaded.append(o);
    }
    store.updateList(loaded);
    // updateList takes the records as they are. Code that uses index as a position must not rely
    // on it straight after a load.
    QCOMPARE(store.getOrders().at(1).index, 7);

    // The cid matches the middle order, which still claims index 7. The merge has to take it out
    // of its real place, position 1, and append the result, which leaves 0, 2, new.
    store.acceptOrderr(order(QStringLiteral("new"), QStringLiteral("cid1"),
                             { station(QStringLiteral("z"), { line(QStringLiteral("r")) }) }));
    const QList<Order> &orders = store.getOrders();
    QCOMPARE(orderIds(orders), (texts({ "0", "2", "new" })));
    // After the accept, index equals position for all orders and for the blocks inside them. The
    // merged order holds z, x, y, so its blocks are numbered 0 to 2.
    for (qsizetype i = 0; i < orders.size(); ++i) {
        QCOMPARE(orders.at(i).index, i);
        for (qsizetype j = 0; j < orders.at(i).stations.size(); ++j)
            QCOMPARE(orders.at(i).stations.at(j).index, j);
    }
}

void tst_OrderNotifier::checkIfExistWithoutMatch()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    store.updateList({ order(QStringLiteral("1"), QStringLiteral("ABC"),
                             { station(QStringLiteral("s"), { line(QStringLiteral("p")) }) }) });
    // cids compare exactly, case included.
    const Order result = store.checkIfExist(order(QStringLiteral("2"), QStringLiteral("abc"),
                                                  { station(QStringLiteral("t"), {}) }));
    // A miss is reported by a placeholder order with id "-1", which isNotFound recognises. Callers
    // have to test for it before using the result. The stored order keeps its id and its single
    // block.
    QVERIFY(result.isNotFound());
    QCOMPARE(result.id, QStringLiteral("-1"));
    QCOMPARE(store.getOrders().first().id, QStringLiteral("1"));
    QCOMPARE(stationHashes(store.getOrders().first()), texts({ "s" }));

    // On a match the returned order already carries the merge: the id of the message passed in,
    // and its block t ahead of the stored block s.
    const Order found = store.checkIfExist(order(QStringLiteral("9"), QStringLiteral("ABC"),
                                                 { station(QStringLiteral("t"), {}) }));
    QCOMPARE(found.id, QStringLiteral("9"));
    QCOMPARE(stationHashes(found), (texts({ "t", "s" })));
}

void tst_OrderNotifier::notificationStations_data()
{
    QTest::addColumn<QList<Station>>("first");
    QTest::addColumn<QList<Station>>("second");
    QTest::addColumn<QStringList>("expected"); // name + "!" for abort entries

    // All five stations have different hashes, so only the name and the abort flag can make two of
    // them count as the same entry.
    const Station grill = named(station(QStringLiteral("g1"), {}), QStringLiteral("Grill"));
    const Station grill2 = named(station(QStringLiteral("g2"), {}), QStringLiteral("Grill"));
    const Station abortGrill = named(station(QStringLiteral("g3"), {}), QStringLiteral("Grill"), true);
    const Station bar = named(station(QStringLiteral("b1"), {}), QStringLiteral("Bar"));
    const Station lowerGrill = named(station(QStringLiteral("g4"), {}), QStringLiteral("grill"));

    // An entry is identified by name together with isAbort. A second ordinary Grill is dropped,
    // while an abort Grill or a "grill" in lower case counts as another entry. The third row has
    // both Grills in one message, so the check must also see entries added earlier in the same
    // call.
    QTest::newRow("second ordinary Grill not added")
            << QList<Station>{ grill } << QList<Station>{ grill2 } << texts({ "Grill" });
    QTest::newRow("abort Grill added")
            << QList<Station>{ grill } << QList<Station>{ abortGrill }
            << texts({ "Grill", "Grill!" });
    QTest::newRow("two Grills in one message add one")
            << QList<Station>{ grill, bar, grill2 } << QList<Station>{}
            << texts({ "Grill", "Bar" });
    QTest::newRow("names compare by case")
            << QList<Station>{ grill } << QList<Station>{ lowerGrill }
            << texts({ "Grill", "grill" });
}

void tst_OrderNotifier::notificationStations()
{
    QFETCH(QList<Station>, first);
    QFETCH(QList<Station>, second);
    QFETCH(QStringList, expected);

    OrderNotifier store;
    store.cookingClock()->stop();
    store.acceptOrderr(order(QStringLiteral("1"), QStringLiteral("c1"), first));
    // An empty second list stands for "no second message", not for an order without blocks.
    if (!second.isEmpty())
        store.acceptOrderr(order(QStringLiteral("2"), QStringLiteral("c2"), second));

    QStringList names;
    // The exclamation mark turns the abort flag into text, so one string list compares names,
    // flags and order together.
    for (const Station &s : store.notificationStations())
        names.append(s.name + (s.isAbort ? QStringLiteral("!") : QString()));
    QCOMPARE(names, expected);
    QVERIFY(logHas(QStringLiteral("add station to notificationStations: Grill")));
    const auto lines = DebugLog::instance()->lines();
    // The log must hold exactly one such line per entry. A station that is skipped as a duplicate
    // must not be logged as added: for Grill, Bar, Grill the count is 2, not 3.
    const auto added = std::count_if(lines.cbegin(), lines.cend(), [](const DebugLog::Line &l) {
        return l.text.startsWith(QStringLiteral("add station to notificationStations: "));
    });
    QCOMPARE(added, expected.size());
}

void tst_OrderNotifier::clearNotificationStations()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    QSignalSpy spy(&store, &OrderNotifier::changed);
    // Clearing an empty list has to work too, since nothing has been accepted yet.
    store.clearNotificationStations();
    QVERIFY(store.notificationStations().isEmpty());

    store.acceptOrderr(order(QStringLiteral("1"), QStringLiteral("c"),
                             { named(station(QStringLiteral("s"), { line(QStringLiteral("p")) }),
                                     QStringLiteral("Grill")) }));
    QCOMPARE(store.notificationStations().size(), 1);
    // Drops the signals caused by accepting the order, so the count below belongs to
    // clearNotificationStations alone. That call empties the list without a changed signal and
    // leaves the orders themselves in place.
    spy.clear();
    store.clearNotificationStations();
    QVERIFY(store.notificationStations().isEmpty());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(store.getOrders().size(), 1);
}

void tst_OrderNotifier::acceptSavesAndReturnsTicket()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    QSignalSpy spy(&store, &OrderNotifier::changed);
    // The 2 and the 90 are the line's count and cooking time. Both are read back from storage
    // below, together with the table name, to show that the nested records are saved as well.
    Order a = order(QStringLiteral("41"), QStringLiteral("cid-41"),
                    { station(QStringLiteral("s"), { line(QStringLiteral("p"), ProductStatus::inProgress, 2, 90) }) });
    a.tableName = QStringLiteral("Terrace");
    // acceptOrderr returns the ticket of the save it started. Tickets are above 0 and grow with
    // each save, so a caller can wait for one particular save.
    const quint64 first = store.acceptOrderr(a);
    QVERIFY(first > 0);
    QVERIFY(spy.count() >= 1);
    QVERIFY(store.isCacheDirty());
    const quint64 second = store.acceptOrderr(order(QStringLiteral("42"), QStringLiteral("cid-42"),
                                                    { station(QStringLiteral("t"), { line(QStringLiteral("q")) }) }));
    QVERIFY(second > first);
    // Waits up to 10 seconds for the second save to reach the disk. Reading back without the wait
    // could find an older list.
    QVERIFY(StorageHelper::instance()->orderBox()->waitForDurable(second, 10000));

    bool ok = false;
    const QList<Order> stored = StorageHelper::instance()->getLastOrders(&ok);
    QVERIFY(ok);
    // Earlier cases saved their orders into the same storage. An exact match with 41 and 42
    // therefore also shows that a save replaces the stored list and does not add to it.
    QCOMPARE(orderIds(stored), (texts({ "41", "42" })));
    QCOMPARE(stored.first().tableName, QStringLiteral("Terrace"));
    QCOMPARE(stored.first().stations.first().orderProducts.first()->count, 2);
    QCOMPARE(stored.first().stations.first().orderProducts.first()->cookingTime, 90);
}

void tst_OrderNotifier::mergeIntoCopyKeepsOtherOrders()
{
    // Load-test copies all carry index 0; a merge into one of them must not remove
    // whatever order happens to sit at position 0.
    OrderNotifier store;
    store.cookingClock()->stop();
    store.acceptOrderr(order(QStringLiteral("real"), QStringLiteral("cid-real"),
                             { station(QStringLiteral("s"), { line(QStringLiteral("p")) }) }));
    // Adds 200 copies of the built-in test order, not of the order "real", which gives 201
    // entries.
    store.duplicateLastOrder();
    QCOMPARE(store.getOrders().size(), 201);
    QCOMPARE(store.getOrders().at(5).index, 0);

    // Copy 4 sits at position 5 because "real" comes first. Its index of 0 points at "real", so a
    // merge that trusted the index would remove the wrong order.
    const QString copyCid = OrderNotifier::testOrder().cid + QStringLiteral("_copy_4");
    store.acceptOrderr(order(QStringLiteral("merged"), copyCid,
                             { station(QStringLiteral("n"), { line(QStringLiteral("q")) }) }));
    const QList<Order> &orders = store.getOrders();
    // A merge takes one entry out and puts one in, so the size stays at 201. The result stands
    // last, as for any repeated receipt with "right", and the final count makes sure that the old
    // copy with this cid is gone.
    QCOMPARE(orders.size(), 201);
    QCOMPARE(orders.first().id, QStringLiteral("real"));
    QCOMPARE(orders.last().id, QStringLiteral("merged"));
    QCOMPARE(orders.last().cid, copyCid);
    QCOMPARE(stationHashes(orders.last()).first(), QStringLiteral("n"));
    QCOMPARE(std::count_if(orders.cbegin(), orders.cend(),
                           [&copyCid](const Order &o) { return o.cid == copyCid; }),
             1);
}

void tst_OrderNotifier::updateTableName_data()
{
    QTest::addColumn<QString>("cid");
    QTest::addColumn<QString>("foundId"); // empty: not found
    QTest::addColumn<QStringList>("tableNames");
    // Orders 1 and 3 share the cid "open". Both must be renamed, while the call returns the first
    // of them, so the expected id is 1.
    QTest::newRow("renames every order of the receipt")
            << QStringLiteral("open") << QStringLiteral("1") << texts({ "Patio", "Old 2", "Patio" });
    QTest::newRow("unknown receipt") << QStringLiteral("nope") << QString()
                                     << texts({ "Old 1", "Old 2", "Old 3" });
    // Only on the Ready tab, where the runners look: the food goes to the new table.
    QTest::newRow("every station ready") << QStringLiteral("done") << QStringLiteral("2")
                                         << texts({ "Old 1", "Patio", "Old 3" });
}

void tst_OrderNotifier::updateTableName()
{
    QFETCH(QString, cid);
    QFETCH(QString, foundId);
    QFETCH(QStringList, tableNames);
    const bool found = !foundId.isEmpty();

    OrderNotifier store;
    store.cookingClock()->stop();
    // Two orders with one cid can stand side by side here because updateList does not merge. The
    // same records sent through acceptOrderr would become a single order.
    QList<Order> orders{
        order(QStringLiteral("1"), QStringLiteral("open"),
              { station(QStringLiteral("s"), { line(QStringLiteral("p")) }) }),
        order(QStringLiteral("2"), QStringLiteral("done"),
              { station(QStringLiteral("t"), { line(QStringLiteral("q"), ProductStatus::ready) },
                        StationStatus::ready) }),
        order(QStringLiteral("3"), QStringLiteral("open"),
              { station(QStringLiteral("u"), { line(QStringLiteral("r")) }) }),
    };
    for (int i = 0; i < orders.size(); ++i)
        orders[i].tableName = QStringLiteral("Old ") + QString::number(i + 1);
    store.updateList(orders);
    store.updateCacheIfNeeded();

    // The spy is created after the list is loaded, so the signal from updateList is not counted.
    // This matters for the unknown receipt, where the expected count is 0.
    QSignalSpy spy(&store, &OrderNotifier::changed);
    // The result is empty when no order has the cid. In that case the call sends no changed signal
    // and leaves a log line with the cid; otherwise it returns the first renamed order and
    // notifies.
    const std::optional<Order> result = store.updateTableName(cid, QStringLiteral("Patio"));
    QCOMPARE(result.has_value(), found);
    if (found) {
        QCOMPARE(result->id, foundId);
        QVERIFY(spy.count() >= 1);
    } else {
        QCOMPARE(spy.count(), 0);
        QVERIFY(logHas(QStringLiteral("order not found: ") + cid));
    }
    QStringList names;
    for (const Order &o : store.getOrders())
        names.append(o.tableName);
    QCOMPARE(names, tableNames);
}

void tst_OrderNotifier::updateTableNameRightAfterArrival()
{
    // No screen has read the views since the order came in.
    OrderNotifier store;
    store.cookingClock()->stop();
    // Refreshes the views while the store is still empty, so they do not contain the order
    // accepted next. updateTableName must find it all the same, without the caller refreshing
    // first.
    store.updateCacheIfNeeded();
    store.acceptOrderr(order(QStringLiteral("5"), QStringLiteral("fresh"),
                             { station(QStringLiteral("s"), { line(QStringLiteral("p")) }) }));
    const std::optional<Order> result = store.updateTableName(QStringLiteral("fresh"),
                                                              QStringLiteral("Bar 2"));
    QVERIFY(result.has_value());
    QCOMPARE(result->id, QStringLiteral("5"));
    QCOMPARE(store.getOrders().first().tableName, QStringLiteral("Bar 2"));
}

void tst_OrderNotifier::updateListReplacesAndNotifies()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    QSignalSpy spy(&store, &OrderNotifier::changed);
    // The list is taken over in the order given and replaces the old one. It sends one changed
    // signal and marks the views as outdated; update() then adds a second signal.
    store.updateList({ order(QStringLiteral("x"), QStringLiteral("x")),
                       order(QStringLiteral("y"), QStringLiteral("y")) });
    QCOMPARE(orderIds(store.getOrders()), (texts({ "x", "y" })));
    QCOMPARE(spy.count(), 1);
    QVERIFY(store.isCacheDirty());
    store.update();
    QCOMPARE(spy.count(), 2);
    // An empty list is a valid replacement and removes all orders. It is not treated as "nothing
    // to do".
    store.updateList({});
    QVERIFY(store.getOrders().isEmpty());
}

// ---- Status updates and station removal ----

void tst_OrderNotifier::setProductStatus_data()
{
    // The rule behind the rows: only a move back to new restores the full cooking time and clears
    // the delay flag. The other moves leave both alone, so a line that went overdue is still
    // marked as delayed once it is ready.
    QTest::addColumn<ProductStatus>("from");
    QTest::addColumn<bool>("delayed");
    QTest::addColumn<ProductStatus>("to");
    QTest::addColumn<qint64>("cookingTime");
    QTest::addColumn<bool>("delayedAfter");

    // Stored cookingTime 7 of a line received with 300.
    QTest::newRow("overdue in progress -> new: full time again, no longer delayed")
            << ProductStatus::inProgress << true << ProductStatus::new_ << qint64(300) << false;
    QTest::newRow("overdue ready -> new: full time again, no longer delayed")
            << ProductStatus::ready << true << ProductStatus::new_ << qint64(300) << false;
    QTest::newRow("ready -> new restores the time")
            << ProductStatus::ready << false << ProductStatus::new_ << qint64(300) << false;
    QTest::newRow("in progress -> ready keeps the time and the delay")
            << ProductStatus::inProgress << true << ProductStatus::ready << qint64(7) << true;
    QTest::newRow("new -> in progress keeps the time")
            << ProductStatus::new_ << false << ProductStatus::inProgress << qint64(7) << false;
}

void tst_OrderNotifier::setProductStatus()
{
    QFETCH(ProductStatus, from);
    QFETCH(bool, delayed);
    QFETCH(ProductStatus, to);
    QFETCH(qint64, cookingTime);
    QFETCH(bool, delayedAfter);

    OrderNotifier store;
    store.cookingClock()->stop();
    // The test keeps this pointer and the store holds the same line object, so the changes made by
    // the store can be read from target directly.
    OrderProductPtr target = line(QStringLiteral("p"), from, 1, 300);
    // Set after the line is built with 300. The received time stays 300 while the remaining time
    // is 7, so a restored value can be told from one that was left alone.
    target->cookingTime = 7;
    target->isDelay = delayed;
    // A line still to start keeps the block in the All view whatever the target's status.
    OrderProductPtr other = line(QStringLiteral("q"), ProductStatus::new_, 1, 300);
    other->cookingTime = 7;
    store.updateList({ oneBlockOrder({ target, other }) });
    store.updateCacheIfNeeded();
    // Takes the records from a view, as a card on the screen would, and passes those copies back.
    // The store has to find its own order and block from them.
    const Order viewOrder = store.allOrders().first();
    const Station viewStation = viewOrder.stations.first();

    QSignalSpy spy(&store, &OrderNotifier::changed);
    // Only the addressed line may change, so the second line of the same block is checked as well.
    // One call gives one changed signal and marks the views as outdated.
    store.setProductStatus(viewOrder, viewStation, viewStation.orderProducts.first(), to);
    QCOMPARE(target->status, to);
    QCOMPARE(target->cookingTime, cookingTime);
    QCOMPARE(target->isDelay, delayedAfter);
    QCOMPARE(other->status, ProductStatus::new_);
    QCOMPARE(other->cookingTime, 7);
    QCOMPARE(spy.count(), 1);
    QVERIFY(store.isCacheDirty());
}

void tst_OrderNotifier::setProductStatusReachesRepeatedBlocks()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    // Three separate line objects with one product hash. The first two sit in two blocks of order
    // 1 that share a station hash, the third in order 2 under the same station hash.
    const auto first = line(QStringLiteral("p"));
    const auto second = line(QStringLiteral("p"));
    const auto elsewhere = line(QStringLiteral("p"));
    store.updateList({
            order(QStringLiteral("1"), QStringLiteral("c"),
                  { station(QStringLiteral("s"), { first }), station(QStringLiteral("s"), { second }) }),
            order(QStringLiteral("2"), QStringLiteral("d"), { station(QStringLiteral("s"), { elsewhere }) }),
    });
    // The arguments are freshly built records, so the match is made on ids and hashes and not on
    // object identity. Both blocks with hash s in order 1 are reached; the line in order 2 is not.
    store.setProductStatus(order(QStringLiteral("1"), QStringLiteral("c")),
                           station(QStringLiteral("s"), {}), line(QStringLiteral("p")),
                           ProductStatus::ready);
    QCOMPARE(first->status, ProductStatus::ready);
    QCOMPARE(second->status, ProductStatus::ready);
    QCOMPARE(elsewhere->status, ProductStatus::new_);

    // Records that match nothing change nothing, but still mark and notify.
    QSignalSpy spy(&store, &OrderNotifier::changed);
    // Here the cid is right but the order id is 9. Nothing may change, so a matching cid alone is
    // not enough to address a line.
    store.setProductStatus(order(QStringLiteral("9"), QStringLiteral("c")),
                           station(QStringLiteral("s"), {}), line(QStringLiteral("p")),
                           ProductStatus::inProgress);
    QCOMPARE(first->status, ProductStatus::ready);
    QCOMPARE(elsewhere->status, ProductStatus::new_);
    QCOMPARE(spy.count(), 1);
}

void tst_OrderNotifier::setStationStatus_data()
{
    QTest::addColumn<StationStatus>("stationFrom");
    QTest::addColumn<QList<ProductStatus>>("linesFrom");
    QTest::addColumn<ProductStatus>("productTo");
    QTest::addColumn<StationStatus>("stationTo");
    QTest::addColumn<QList<ProductStatus>>("linesAfter");

    using P = ProductStatus;
    using S = StationStatus;
    // When the block's status changes, each line that is not ready takes the new product status,
    // and ready lines stay ready even if the block goes back to in progress. When the block
    // already has the requested status, the lines are not touched at all, so in the third row the
    // new lines stay new.
    QTest::newRow("start a block, ready line stays ready")
            << S::new_ << QList<P>{ P::new_, P::inProgress, P::ready } << P::inProgress
            << S::inProgress << QList<P>{ P::inProgress, P::inProgress, P::ready };
    QTest::newRow("finish a block")
            << S::inProgress << QList<P>{ P::new_, P::inProgress, P::ready } << P::ready
            << S::ready << QList<P>{ P::ready, P::ready, P::ready };
    QTest::newRow("same status changes no line")
            << S::inProgress << QList<P>{ P::new_, P::ready, P::new_ } << P::inProgress
            << S::inProgress << QList<P>{ P::new_, P::ready, P::new_ };
    QTest::newRow("ready block back in progress")
            << S::ready << QList<P>{ P::ready, P::new_ } << P::inProgress << S::inProgress
            << QList<P>{ P::ready, P::inProgress };
}

void tst_OrderNotifier::setStationStatus()
{
    QFETCH(StationStatus, stationFrom);
    QFETCH(QList<ProductStatus>, linesFrom);
    QFETCH(ProductStatus, productTo);
    QFETCH(StationStatus, stationTo);
    QFETCH(QList<ProductStatus>, linesAfter);

    OrderNotifier store;
    store.cookingClock()->stop();
    QList<OrderProductPtr> lines;
    for (int i = 0; i < linesFrom.size(); ++i)
        lines.append(line(QStringLiteral("p") + QString::number(i), linesFrom.at(i), 1, 60));
    // Has the same product hash as the first line of the block that is changed, but sits in
    // another block. It shows that the change stays inside the addressed station.
    const OrderProductPtr untouched = line(QStringLiteral("p0"), ProductStatus::new_);
    store.updateList({ order(QStringLiteral("1"), QStringLiteral("c"),
                             { station(QStringLiteral("s"), lines, stationFrom),
                               station(QStringLiteral("other"), { untouched }) }) });
    store.updateCacheIfNeeded();

    // The card passes a view copy that may hold fewer lines; the stored block moves whole.
    Order viewOrder = store.allOrders().first();
    Station viewStation = viewOrder.stations.first();
    // Shortens only the copy. In the rows with two or three lines the others must still move, so
    // the store has to walk its own stored lines and not those it was handed.
    viewStation.orderProducts = viewStation.orderProducts.mid(0, 1);
    QSignalSpy spy(&store, &OrderNotifier::changed);
    store.setStationStatus(viewOrder, viewStation, productTo, stationTo);

    QCOMPARE(store.getOrders().first().stations.first().status, stationTo);
    QList<ProductStatus> after;
    for (const OrderProductPtr &p : lines)
        after.append(p->status);
    QCOMPARE(after, linesAfter);
    // Moving a whole block leaves the remaining time of its lines at 60.
    for (const OrderProductPtr &p : lines)
        QCOMPARE(p->cookingTime, 60);
    QCOMPARE(untouched->status, ProductStatus::new_);
    QCOMPARE(store.getOrders().first().stations.at(1).status, StationStatus::new_);
    QCOMPARE(spy.count(), 1);
    QVERIFY(store.isCacheDirty());
}

void tst_OrderNotifier::setStationStatusPostsChangedLinesOnly()
{
    // The fake terminal listens on a second loopback address, which some systems do not set up by
    // default; there the test is skipped. Port 0 leaves the choice of a free port to the system,
    // so the real port has to be passed to OrderHelper afterwards.
    FakeTerminal terminal(QHostAddress(QStringLiteral("127.0.0.2")));
    if (!terminal.listen(0))
        QSKIP("127.0.0.2 is not available on this machine");
    OrderHelper::instance()->setTerminalPort(terminal.port());
    OrderHelper::instance()->setTerminalTimeout(3000);
    StorageHelper::instance()->setSendNotfToTerminal(QStringLiteral("enabled"));

    OrderNotifier store;
    store.cookingClock()->stop();
    // One line for each starting status, plus a second new one. On the move to in progress a and d
    // change, b already has the status and c stays ready, so only a and d may be posted.
    const auto a = line(QStringLiteral("a"), ProductStatus::new_, 1, 120);
    const auto b = line(QStringLiteral("b"), ProductStatus::inProgress, 1, 120);
    const auto c = line(QStringLiteral("c"), ProductStatus::ready, 1, 120);
    const auto d = line(QStringLiteral("d"), ProductStatus::new_, 1, 120);
    Order o = order(QStringLiteral("77"), QStringLiteral("c77"),
                    { station(QStringLiteral("s"), { a, b, c, d }) });
    // The sender's address is where the update is posted, so it must be the one the fake terminal
    // listens on. The block id 12 set below is expected back as station_id in each posted product.
    o.senderIp = QStringLiteral("127.0.0.2");
    o.brand = QStringLiteral("alpha");
    o.stations[0].id = 12;
    store.updateList({ o });

    // Connected before the status change, so the finished signal cannot be missed.
    QSignalSpy finished(OrderHelper::instance(), &OrderHelper::terminalUpdateFinished);
    store.setStationStatus(o, o.stations.first(), ProductStatus::inProgress,
                           StationStatus::inProgress);
    // Both waits run the event loop, which the network exchange needs. The request can arrive
    // before OrderHelper has dealt with the reply; waiting for the finished signal as well ends
    // the exchange before the local terminal is destroyed.
    QTRY_COMPARE_WITH_TIMEOUT(terminal.requests().size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);

    const QJsonObject data = bodyOf(terminal.requests().first())[QStringLiteral("payload")].toObject()
                                     [QStringLiteral("data")].toObject();
    QCOMPARE(data[QStringLiteral("cid")].toString(), QStringLiteral("c77"));
    const QJsonArray products = data[QStringLiteral("products")].toArray();
    QStringList hashes;
    for (const QJsonValue &p : products) {
        hashes.append(p[QStringLiteral("product_hash")].toString());
        QCOMPARE(p[QStringLiteral("status")].toString(), QStringLiteral("IN_PROGRESS"));
        QCOMPARE(p[QStringLiteral("station_id")].toInt(), 12);
    }
    QCOMPARE(hashes, (texts({ "a", "d" })));
    StorageHelper::instance()->setSendNotfToTerminal(QStringLiteral("disabled"));
}

void tst_OrderNotifier::setStationStatusSameStatusPostsNothing()
{
    FakeTerminal terminal(QHostAddress(QStringLiteral("127.0.0.2")));
    if (!terminal.listen(0))
        QSKIP("127.0.0.2 is not available on this machine");
    OrderHelper::instance()->setTerminalPort(terminal.port());
    StorageHelper::instance()->setSendNotfToTerminal(QStringLiteral("enabled"));

    OrderNotifier store;
    store.cookingClock()->stop();
    // The line is new although its block is marked ready. That mismatch makes it visible if the
    // call with an unchanged block status touches the lines anyway.
    const auto a = line(QStringLiteral("a"), ProductStatus::new_);
    Order o = order(QStringLiteral("78"), QStringLiteral("c78"),
                    { station(QStringLiteral("same"), { a }, StationStatus::ready),
                      station(QStringLiteral("next"), { line(QStringLiteral("n")) }) });
    o.senderIp = QStringLiteral("127.0.0.2");
    store.updateList({ o });

    QSignalSpy finished(OrderHelper::instance(), &OrderHelper::terminalUpdateFinished);
    store.setStationStatus(o, o.stations.at(0), ProductStatus::ready, StationStatus::ready);
    QCOMPARE(a->status, ProductStatus::new_);
    // A real change after it: the terminal must see that one message alone.
    store.setStationStatus(o, o.stations.at(1), ProductStatus::ready, StationStatus::ready);
    // One finished update, one request and the hash "n" together show that the first call sent
    // nothing. Had it posted, line a would appear in a request.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    QCOMPARE(terminal.requests().size(), 1);
    const QJsonArray products = bodyOf(terminal.requests().first())[QStringLiteral("payload")].toObject()
                                        [QStringLiteral("data")].toObject()
                                        [QStringLiteral("products")].toArray();
    QCOMPARE(products.size(), 1);
    QCOMPARE(products.first()[QStringLiteral("product_hash")].toString(), QStringLiteral("n"));
    StorageHelper::instance()->setSendNotfToTerminal(QStringLiteral("disabled"));
}

void tst_OrderNotifier::setProductIsDelayNotifies()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    const auto p = line(QStringLiteral("p"), ProductStatus::inProgress, 1, 5);
    // A separate line object with the same product hash, in a second block with the same station
    // hash. The delay flag has to reach both, as setProductStatus does for repeated blocks.
    const auto twin = line(QStringLiteral("p"), ProductStatus::inProgress, 1, 5);
    store.updateList({ order(QStringLiteral("1"), QStringLiteral("c"),
                             { station(QStringLiteral("s"), { p }), station(QStringLiteral("s"), { twin }) }) });
    QSignalSpy spy(&store, &OrderNotifier::changed);
    store.setProductIsDelay(store.getOrders().first(), store.getOrders().first().stations.first(), p);
    QVERIFY(p->isDelay);
    QVERIFY(twin->isDelay);
    // Being delayed is a flag beside the status: the line stays in progress. Both lines are marked
    // by one call, which sends a single changed signal.
    QCOMPARE(p->status, ProductStatus::inProgress);
    QCOMPARE(spy.count(), 1);
}

void tst_OrderNotifier::setProductTimeIsSilent()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    const auto p = line(QStringLiteral("p"), ProductStatus::inProgress, 1, 50);
    const auto other = line(QStringLiteral("q"), ProductStatus::inProgress, 1, 50);
    store.updateList({ oneBlockOrder({ p, other }) });
    QSignalSpy spy(&store, &OrderNotifier::changed);
    // Writes the remaining time of the one line and sends no changed signal. initCookingTime must
    // stay at 50, because that is the value a line gets back when it returns to new.
    store.setProductTime(store.getOrders().first(), store.getOrders().first().stations.first(), p, 33);
    QCOMPARE(p->cookingTime, 33);
    QCOMPARE(p->initCookingTime, 50);
    QCOMPARE(other->cookingTime, 50);
    QCOMPARE(spy.count(), 0);
}

void tst_OrderNotifier::removeStationArithmetic_data()
{
    // The cancelled amount is taken from the newest block first and the rest from the older one.
    // With 3 of 2+2 the newest line uses up 2 and leaves, and the remaining 1 takes the older line
    // from 2 to 1. An amount larger than what is open, such as 9 of 1+1, removes both lines and
    // the surplus is dropped. A count that reaches exactly 0 also removes the line, hence -1.
    QTest::addColumn<qint64>("newest");
    QTest::addColumn<qint64>("older");
    QTest::addColumn<qint64>("cancelled");
    // Remaining count per block; -1 when the line is gone.
    QTest::addColumn<qint64>("newestAfter");
    QTest::addColumn<qint64>("olderAfter");

    QTest::newRow("3 of 2+2") << qint64(2) << qint64(2) << qint64(3) << qint64(-1) << qint64(1);
    QTest::newRow("1 of 2+2") << qint64(2) << qint64(2) << qint64(1) << qint64(1) << qint64(2);
    QTest::newRow("2 of 2+2") << qint64(2) << qint64(2) << qint64(2) << qint64(-1) << qint64(2);
    QTest::newRow("4 of 2+2") << qint64(2) << qint64(2) << qint64(4) << qint64(-1) << qint64(-1);
    QTest::newRow("more than open") << qint64(1) << qint64(1) << qint64(9) << qint64(-1) << qint64(-1);
    QTest::newRow("1 of 1+3") << qint64(1) << qint64(3) << qint64(1) << qint64(-1) << qint64(3);
}

void tst_OrderNotifier::removeStationArithmetic()
{
    QFETCH(qint64, newest);
    QFETCH(qint64, older);
    QFETCH(qint64, cancelled);
    QFETCH(qint64, newestAfter);
    QFETCH(qint64, olderAfter);

    // A POS may repeat the hash of the block it cancels from or give the cancellation its own:
    // the kitchen is left with the same food either way.
    for (const char *cancelHash : { "new", "cancel" }) {
        // The store and the lines are built anew for each hash, because removeStation changes the
        // counts and statuses in the line objects themselves.
        OrderNotifier store;
        store.cookingClock()->stop();
        // The two burger lines have different statuses so that a reduced line can be seen to keep
        // its own: the newest must still be in progress after losing part of its count.
        const auto newestLine = line(QStringLiteral("burger"), ProductStatus::inProgress, newest);
        const auto olderLine = line(QStringLiteral("burger"), ProductStatus::new_, older);
        // A product that is not cancelled. It must keep its count of 2, and it keeps the block
        // "old" alive even when the burger line there is gone.
        const auto keep = line(QStringLiteral("fries"), ProductStatus::new_, 2);
        const auto abortLine = line(QStringLiteral("burger"), ProductStatus::new_, cancelled);
        abortLine->isAbort = true;

        // Arrival order: older block, then a block with more, then the cancellation: newest
        // first.
        store.acceptOrderr(order(QStringLiteral("1"), QStringLiteral("rc"),
                                 { station(QStringLiteral("old"), { olderLine, keep }) }));
        store.acceptOrderr(order(QStringLiteral("2"), QStringLiteral("rc"),
                                 { station(QStringLiteral("new"), { newestLine }) }));
        store.acceptOrderr(order(QStringLiteral("3"), QStringLiteral("rc"),
                                 { station(QString::fromLatin1(cancelHash), { abortLine },
                                           StationStatus::new_, true) }));

        store.updateCacheIfNeeded();
        // The three messages share one cid, so the view shows them as one order. The cancellation
        // came last and was merged in front, which makes it the first block.
        const Order viewOrder = store.abortOrders().first();
        store.removeStation(viewOrder, viewOrder.stations.first());

        const Order stored = store.getSameOrder(QStringLiteral("rc"));
        // A block goes only when no line is left in it.
        QStringList expectedBlocks{ QString::fromLatin1(cancelHash) };
        if (newestAfter >= 0)
            expectedBlocks.append(QStringLiteral("new"));
        expectedBlocks.append(QStringLiteral("old"));
        QCOMPARE(stationHashes(stored), expectedBlocks);
        QCOMPARE(stored.stations.first().status, StationStatus::ready);
        QCOMPARE(abortLine->status, ProductStatus::ready);
        // The test's pointer keeps the line object alive after the store has dropped it from the
        // block. Its count is then 0 and not -1, which is only the table's mark for "gone"; qMax
        // translates between the two.
        QCOMPARE(newestLine->count, qMax<qint64>(newestAfter, 0));
        if (newestAfter >= 0) {
            // productCount is the number of lines in the block, not the quantity ordered: it is 1
            // whether the burger count is 1 or 2.
            QCOMPARE(stored.stations.at(1).productCount, 1);
            QCOMPARE(newestLine->status, ProductStatus::inProgress);
        }
        const Station &old = stored.stations.last();
        QList<qint64> oldCounts;
        for (const OrderProductPtr &p : old.orderProducts)
            oldCounts.append(p->count);
        // The burger line comes first if it is still there, then the fries with 2. For 3 of 2+2
        // this is 1, 2 with a productCount of 2; for 4 of 2+2 it is just 2 with a productCount of
        // 1.
        QList<qint64> expectedOld;
        if (olderAfter >= 0)
            expectedOld.append(olderAfter);
        expectedOld.append(2);
        QCOMPARE(oldCounts, expectedOld);
        QCOMPARE(old.productCount, expectedOld.size());
    }
}

void tst_OrderNotifier::removeStationReadiesAbortBlock()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    const auto pizza = line(QStringLiteral("pizza"), ProductStatus::inProgress, 1);
    const auto soup = line(QStringLiteral("soup"), ProductStatus::new_, 3);
    const auto soupAbort = line(QStringLiteral("soup"), ProductStatus::new_, 1);
    soupAbort->isAbort = true;
    const auto pizzaAbort = line(QStringLiteral("pizza"), ProductStatus::new_, 1);
    pizzaAbort->isAbort = true;

    store.acceptOrderr(order(QStringLiteral("10"), QStringLiteral("r"),
                             { station(QStringLiteral("hot"), { pizza }),
                               station(QStringLiteral("cold"), { soup }) }));
    // One cancellation under the hash "hot" names products from two blocks: the pizza from "hot"
    // and a soup from "cold". The soup can only be found by looking beyond the block with the same
    // hash.
    store.acceptOrderr(order(QStringLiteral("11"), QStringLiteral("r"),
                             { station(QStringLiteral("hot"), { pizzaAbort, soupAbort },
                                       StationStatus::new_, true) }));
    store.updateCacheIfNeeded();
    const Order viewOrder = store.abortOrders().first();
    const Station viewAbort = viewOrder.stations.first();
    QVERIFY(viewAbort.isAbort);

    QSignalSpy spy(&store, &OrderNotifier::changed);
    store.removeStation(viewOrder, viewAbort);

    const Order stored = store.getSameOrder(QStringLiteral("r"));
    // The order had three blocks: the cancellation "hot", the ordinary "hot" and "cold". The
    // ordinary "hot" went with its only line, so the "hot" that is left is the cancellation, as
    // the isAbort check confirms.
    QCOMPARE(stationHashes(stored), (texts({ "hot", "cold" })));
    const Station &abortBlock = stored.stations.first();
    QVERIFY(abortBlock.isAbort);
    QCOMPARE(abortBlock.status, StationStatus::ready);
    QCOMPARE(pizzaAbort->status, ProductStatus::ready);
    QCOMPARE(soupAbort->status, ProductStatus::ready);
    // The cancelled soup came off the other block; the pizza line reached 0 and left.
    QCOMPARE(soup->count, 2);
    QCOMPARE(pizza->count, 0);
    QCOMPARE(stored.stations.at(1).productCount, 1);
    // A single removeStation call sends changed twice.
    QCOMPARE(spy.count(), 2);
    QVERIFY(store.isCacheDirty());
    QVERIFY(logHas(QStringLiteral("✅ Found Abort Station: hot")));

    // The acknowledged cancellation leaves the All view and stays in the Abort view.
    store.updateCacheIfNeeded();
    for (const Order &o : store.allOrders())
        QVERIFY(!stationHashes(o).contains(QStringLiteral("hot")));
    // One abort block holds two lines, so the expected 2 shows that abortCount does not count
    // blocks.
    QCOMPARE(store.abortCount(), 2);
}

void tst_OrderNotifier::removeStationConfirmsOnlyItsOwnCancellation()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    const auto beer = line(QStringLiteral("beer"), ProductStatus::new_, 2);
    const auto steak = line(QStringLiteral("steak"), ProductStatus::new_, 2);
    const auto beerAbort = line(QStringLiteral("beer"), ProductStatus::new_, 1);
    beerAbort->isAbort = true;
    const auto steakAbort = line(QStringLiteral("steak"), ProductStatus::new_, 1);
    steakAbort->isAbort = true;

    // The receipt gets two cancellations that are open at the same time. Each uses the station
    // hash of the block it cancels from, so a hash alone does not tell a cancellation from an
    // ordinary block.
    store.acceptOrderr(order(QStringLiteral("10"), QStringLiteral("r"),
                             { station(QStringLiteral("bar"), { beer }),
                               station(QStringLiteral("grill"), { steak }) }));
    // The bar's cancellation arrives first, the grill's second: merged in front, the bar's
    // is the last abort block of the order.
    store.acceptOrderr(order(QStringLiteral("11"), QStringLiteral("r"),
                             { station(QStringLiteral("bar"), { beerAbort }, StationStatus::new_,
                                       true) }));
    store.acceptOrderr(order(QStringLiteral("12"), QStringLiteral("r"),
                             { station(QStringLiteral("grill"), { steakAbort },
                                       StationStatus::new_, true) }));
    // The blocks now stand as grill abort, bar abort, bar, grill. The first one is passed on
    // below, so code that acted on the last abort block would confirm the bar's cancellation
    // instead.
    const Order stored = store.getSameOrder(QStringLiteral("r"));
    const Station grillAbort = stored.stations.first();
    QCOMPARE(grillAbort.stationHash, QStringLiteral("grill"));
    QVERIFY(grillAbort.isAbort);

    store.removeStation(stored, grillAbort);

    QCOMPARE(steakAbort->status, ProductStatus::ready);
    QCOMPARE(steak->count, 1);
    // The bar's cancellation is still waiting for its cook, with its quantity not taken off.
    QCOMPARE(beerAbort->status, ProductStatus::new_);
    QCOMPARE(beer->count, 2);
    const Order after = store.getSameOrder(QStringLiteral("r"));
    // Looks for the block by flag and hash together, since the ordinary bar block has the same
    // hash as the cancellation.
    for (const Station &s : after.stations) {
        if (s.isAbort && s.stationHash == QStringLiteral("bar"))
            QCOMPARE(s.status, StationStatus::new_);
    }
}

void tst_OrderNotifier::removeStationUnknownReceipt()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    const auto p = line(QStringLiteral("p"), ProductStatus::new_, 2);
    store.updateList({ order(QStringLiteral("1"), QStringLiteral("known"),
                             { station(QStringLiteral("s"), { p }) }) });
    const auto cancel = line(QStringLiteral("p"), ProductStatus::new_, 2);
    cancel->isAbort = true;
    // Order id, station hash and product hash all match the stored order; only the cid differs.
    // The receipt is looked up by cid, so the call must leave the count, the block and its
    // productCount alone.
    store.removeStation(order(QStringLiteral("1"), QStringLiteral("gone")),
                        station(QStringLiteral("s"), { cancel }, StationStatus::new_, true));
    QCOMPARE(p->count, 2);
    QCOMPARE(stationHashes(store.getOrders().first()), texts({ "s" }));
    QCOMPARE(store.getOrders().first().stations.first().productCount, 1);
}

void tst_OrderNotifier::openStationsAndSameOrder()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    // Mixes abort and ordinary blocks, with one abort block new and one ready. getOpenStations
    // leaves out both abort blocks whatever their status and keeps the others in order.
    const Order mixed = order(QStringLiteral("1"), QStringLiteral("dup"),
                              { station(QStringLiteral("a"), {}, StationStatus::new_, true),
                                station(QStringLiteral("b"), {}),
                                station(QStringLiteral("c"), {}, StationStatus::ready, true),
                                station(QStringLiteral("d"), {}) });
    QStringList open;
    for (const Station &s : store.getOpenStations(mixed))
        open.append(s.stationHash);
    QCOMPARE(open, (texts({ "b", "d" })));

    // updateList lets two orders with the cid "dup" stand side by side. getSameOrder returns the
    // first in list order, and it compares the cid by case.
    store.updateList({ order(QStringLiteral("x"), QStringLiteral("other")), mixed,
                       order(QStringLiteral("2"), QStringLiteral("dup")) });
    QCOMPARE(store.getSameOrder(QStringLiteral("dup")).id, QStringLiteral("1"));
    QVERIFY(store.getSameOrder(QStringLiteral("DUP")).isNotFound());
}

// ---- Maintenance and test tools ----

void tst_OrderNotifier::deleteAllOrders()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    // One line in progress and one ready, so that the cooking and ready views have something to
    // lose. The cooking count of 1 below confirms that they were filled before the deletion.
    store.acceptOrderr(order(QStringLiteral("1"), QStringLiteral("c1"),
                             { station(QStringLiteral("s"), { line(QStringLiteral("p"), ProductStatus::inProgress) }) }));
    store.acceptOrderr(order(QStringLiteral("2"), QStringLiteral("c2"),
                             { station(QStringLiteral("t"), { line(QStringLiteral("q"), ProductStatus::ready) }) }));
    store.updateCacheIfNeeded();
    QCOMPARE(store.cookingCount(), 1);

    QSignalSpy spy(&store, &OrderNotifier::changed);
    store.deleteAllOrders();
    // deleteAllOrders sends changed twice, and it empties the notification stations along with the
    // orders.
    QCOMPARE(spy.count(), 2);
    QVERIFY(store.getOrders().isEmpty());
    QVERIFY(store.notificationStations().isEmpty());
    store.updateCacheIfNeeded();
    QVERIFY(store.allOrders().isEmpty());
    QVERIFY(store.cookingOrders().isEmpty());
    QVERIFY(store.readyOrders().isEmpty());
    QCOMPARE(store.cookingCount() + store.delayedCount() + store.abortCount() + store.readyCount(), 0);

    // The test takes no ticket from deleteAllOrders, so it waits for the newest ticket the box has
    // given out. The ok flag then tells an empty stored list from a failed read, which would give
    // an empty list too.
    OrderBox *box = StorageHelper::instance()->orderBox();
    QVERIFY(box->waitForDurable(box->lastTicket(), 10000));
    bool ok = false;
    QVERIFY(StorageHelper::instance()->getLastOrders(&ok).isEmpty());
    QVERIFY(ok);
}

void tst_OrderNotifier::duplicateLastOrderTwice()
{
    StorageHelper::instance()->setPositionType(QStringLiteral("left"));
    OrderNotifier store;
    store.cookingClock()->stop();
    store.acceptOrderr(order(QStringLiteral("first"), QStringLiteral("c"),
                             { station(QStringLiteral("s"), { line(QStringLiteral("p")) }) }));
    QSignalSpy spy(&store, &OrderNotifier::changed);
    store.duplicateLastOrder();
    // A second run adds another 200 copies instead of replacing the first ones: 1 + 2 * 200 = 401
    // entries. Each call sends changed twice, so the spy counts 4.
    store.duplicateLastOrder();
    QCOMPARE(spy.count(), 4);
    QVERIFY(logHas(QStringLiteral("200 orders duplicated successfully.")));

    const QList<Order> &orders = store.getOrders();
    QCOMPARE(orders.size(), 401);
    QCOMPARE(orders.first().id, QStringLiteral("first")); // appended whatever the position
    const Order source = OrderNotifier::testOrder();
    for (int batch = 0; batch < 2; ++batch) {
        // Samples both ends of a batch. The leading 1 skips the order "first": batch 1 with i =
        // 199 gives 1 + 200 + 199 = 400, the last position.
        for (int i : { 0, 1, 199 }) {
            const Order &copy = orders.at(1 + batch * 200 + i);
            // Numbering starts again at 0 in the second batch, so ids and cids occur twice in the
            // list.
            QCOMPARE(copy.id, QStringLiteral("2500_copy_") + QString::number(i));
            QCOMPARE(copy.cid, source.cid + QStringLiteral("_copy_") + QString::number(i));
            QCOMPARE(copy.tableName, source.tableName);
            QCOMPARE(copy.index, 0);
            QCOMPARE(copy.stations.size(), 1);
            QCOMPARE(copy.stations.first().index, 0);
            QCOMPARE(copy.stations.first().stationHash, source.stations.first().stationHash);
        }
    }
    // A later merge by cid matches the first copy in list order.
    QCOMPARE(store.getSameOrder(source.cid + QStringLiteral("_copy_3")).id,
             QStringLiteral("2500_copy_3"));
    // Both batches contain an id 2500_copy_3, so the id alone cannot tell which of them was found.
    // The address of the line object is compared with the one at position 4, which is 1 + 3 and
    // lies in the first batch.
    QCOMPARE(&*store.getSameOrder(source.cid + QStringLiteral("_copy_3")).stations.first()
                       .orderProducts.first(),
             &*orders.at(4).stations.first().orderProducts.first());
}

void tst_OrderNotifier::duplicatesShareOneLine()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    store.duplicateLastOrder();
    const QList<Order> &orders = store.getOrders();
    // The 200 copies made by one call differ in id and cid, but their blocks point to one and the
    // same line object.
    const OrderProductPtr shared = orders.first().stations.first().orderProducts.first();
    for (const Order &o : orders)
        QCOMPARE(o.stations.first().orderProducts.first().data(), shared.data());

    // The status is set through copy 17 and read through copy 150. Anyone who changes a line of a
    // copy changes it for the whole batch.
    store.setProductStatus(orders.at(17), orders.at(17).stations.first(), shared,
                           ProductStatus::inProgress);
    QCOMPARE(orders.at(150).stations.first().orderProducts.first()->status,
             ProductStatus::inProgress);
    store.updateCacheIfNeeded();
    // The count goes by the orders that show the line, not by distinct line objects, so one shared
    // line in progress counts 200 times.
    QCOMPARE(store.cookingCount(), 200);
}

void tst_OrderNotifier::duplicatesSurviveReload()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    store.deleteAllOrders();
    store.duplicateLastOrder();
    // Saves the list explicitly and keeps the ticket, so the wait below covers exactly these 200
    // copies.
    const quint64 ticket = store.saveOrders();
    QVERIFY(StorageHelper::instance()->orderBox()->waitForDurable(ticket, 10000));

    bool ok = false;
    const QList<Order> loaded = StorageHelper::instance()->getLastOrders(&ok);
    QVERIFY(ok);
    QCOMPARE(loaded.size(), 200);
    QCOMPARE(loaded.at(42).id, QStringLiteral("2500_copy_42"));
    QCOMPARE(loaded.at(42).stations.first().index, 0);

    // A second store plays the restarted program: it gets the loaded orders through updateList and
    // rebuilds its views from them alone.
    OrderNotifier restarted;
    restarted.cookingClock()->stop();
    restarted.updateList(loaded);
    restarted.updateCacheIfNeeded();
    // The test order's block and its line are both ready. All 200 copies therefore belong in the
    // Ready view, and the All view has nothing to show.
    QCOMPARE(restarted.readyCount(), 200);
    QVERIFY(restarted.allOrders().isEmpty());
}

void tst_OrderNotifier::testOrderRecord()
{
    // Fixes the built-in record field by field because other tests lean on it: the copies take
    // their ids from "2500" and their cids from this cid, and the reload test needs the ready
    // status of block and line. The spaces at the start of the table and waiter names are part of
    // the values.
    const Order o = OrderNotifier::testOrder();
    QCOMPARE(o.id, QStringLiteral("2500"));
    QCOMPARE(o.cid, QStringLiteral("7c091893-cf3d-474f-8f2a-064b8bae1401"));
    QCOMPARE(o.orderNumber, QStringLiteral("002"));
    QCOMPARE(o.tableName, QStringLiteral(" Zal 1 / Masa 9"));
    QCOMPARE(o.waiterName, QStringLiteral(" Ferolt..... Test"));
    QCOMPARE(o.brand, QStringLiteral("alpha"));
    QCOMPARE(o.senderIp, QStringLiteral("192.168.1.44"));
    QCOMPARE(o.guestCount, 1);
    QCOMPARE(o.stationId, 1);
    QCOMPARE(o.stations.size(), 1);
    const Station &s = o.stations.first();
    QCOMPARE(s.stationHash, QStringLiteral("1f392716-d5dd-4c2d-a7be-ecc78249ccfd"));
    QCOMPARE(s.name, QStringLiteral("Kitchen"));
    QCOMPARE(s.terminalName, QStringLiteral("Tavik-Desk"));
    QCOMPARE(s.status, StationStatus::ready);
    QCOMPARE(s.colorCode, 0xFF3F8DFDu);
    QCOMPARE(s.orderProducts.size(), 1);
    const OrderProduct &p = *s.orderProducts.first();
    QCOMPARE(p.productHash, QStringLiteral("248"));
    QCOMPARE(p.receiptProductCid, QStringLiteral("bbd35bc9-7b18-4aab-8424-e043794b522c"));
    QCOMPARE(p.name, QStringLiteral("Salad Shrimp"));
    // The number does not fit into 32 bits, so it is written as a 64-bit constant and createdAt
    // has to keep that width.
    QCOMPARE(p.createdAt, Q_INT64_C(1741948317629));
    QCOMPARE(p.status, ProductStatus::ready);
    QCOMPARE(p.batchId, QStringLiteral("1"));
    QCOMPARE(p.portionSize, QStringLiteral("1"));
    QCOMPARE(p.cookingNote, QStringLiteral("test"));
    // Each call builds records of its own.
    QVERIFY(OrderNotifier::testOrder().stations.first().orderProducts.first().data()
            != s.orderProducts.first().data());
}

void tst_OrderNotifier::debugMode()
{
    OrderNotifier store;
    store.cookingClock()->stop();
    // Debug mode is off in a new store. The call turns it on and sends one changed signal, so
    // anything bound to the flag is told about it.
    QVERIFY(!store.isDebugMode());
    QSignalSpy spy(&store, &OrderNotifier::changed);
    store.updateDebugMoide();
    QVERIFY(store.isDebugMode());
    QCOMPARE(spy.count(), 1);
    // Reads the flag by name through Qt's property system, as QML does. A property that is renamed
    // or no longer declared would give an invalid value, which converts to false and fails here.
    QCOMPARE(store.property("isDebugMode").toBool(), true);
}

// Starts the tests with a QCoreApplication, which gives the network tests their event loop without
// needing a display. The moc include after it is required because the Q_OBJECT class is defined in
// a source file and not in a header.
QTEST_GUILESS_MAIN(tst_OrderNotifier)
#include "tst_order_notifier.moc"

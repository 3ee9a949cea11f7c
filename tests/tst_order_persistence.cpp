// The store and the order box together: what a save writes, and what a restart gets back.
#include "helper/helper.h"
#include "helper/order_clearing.h"
#include "helper/storage_helper.h"
#include "killed_child.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/order_notifier.h"
#include "platform/crash_reporter.h"
#include "storage/order_box.h"
#include "store_fixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QUuid>
#include <QtTest>

#include <functional>
#include <memory>

using namespace StoreFixtures;

namespace {

// Set in the environment of a child run of this program: it then plays intake and store on
// the named data folder until it is killed.
constexpr char JournalChildVariable[] = "KDS_TEST_JOURNAL_CHILD";
// The time at which each test's hand-set clock starts, and the arrival time written with each
// journal entry. Sharing one value lets a test tell an order's arrival from the moment a later
// start reads it.
constexpr qint64 StartMs = 1760000000000;

// The box file inside a test's data folder. The name has to match the file StorageHelper opens
// there, because the tests read and damage the same file through connections of their own.
QString boxPath(const QString &dir)
{
    return dir + QStringLiteral("/orders.sqlite");
}

// Opens a second connection to a box file, runs the body on it and removes the connection again.
// If the file can't be opened, the failure is recorded and the body is not run. The checks in here
// return from this helper, not from the calling test.
void withConnection(const QString &path, const std::function<void(QSqlDatabase &)> &body)
{
    // Qt replaces an existing connection when a name is used again, so each call takes a fresh one
    // and leaves the connections of the store alone.
    const QString name = QUuid::createUuid().toString();
    {
        // The handle lives in its own block because removeDatabase() below must not run while a
        // QSqlDatabase for that name still exists.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // The store may be writing through its own connection at this moment. SQLite then waits up
        // to five seconds for the lock instead of failing at once as busy.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        body(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Runs one statement and records a test failure with the SQL and the database's message. The
// return after a failure leaves only this helper, so the statements after the call still run.
void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    QVERIFY2(query.exec(sql), qPrintable(sql + QStringLiteral(": ") + query.lastError().text()));
}

// An "order" message as a POS sends it (the simulator's first sample): one receipt, one
// block, one line.
QByteArray orderMessage(int receipt, const QString &cid, const QString &product)
{
    // An unreadable sample gives an empty message, not a failed check, since this helper also runs
    // in the child process.
    QFile sample(QFINDTESTDATA("../tools/pos-sim/samples/01-dine-in-order.json"));
    if (!sample.open(QIODevice::ReadOnly))
        return {};
    QJsonObject message = QJsonDocument::fromJson(sample.readAll()).object();
    // QJson values are copies: changing the line does not change the receipt it came from. The
    // pieces are therefore put back from the inside out, the line into the list, the list into the
    // receipt and the receipt into the payload.
    QJsonObject receiptMap = message.value(QStringLiteral("payload")).toArray().at(0).toObject();
    QJsonObject line = receiptMap.value(QStringLiteral("list")).toArray().at(0).toObject();
    line.insert(QStringLiteral("productHash"), product);
    receiptMap.insert(QStringLiteral("receiptId"), receipt);
    receiptMap.insert(QStringLiteral("receiptCid"), cid);
    // The block's hash follows the product, so two messages for one receipt with different
    // products bring two different blocks. Product "b" gives "kitchen-b".
    receiptMap.insert(QStringLiteral("stationHash"), QStringLiteral("kitchen-%1").arg(product));
    receiptMap.insert(QStringLiteral("list"), QJsonArray{line});
    message.insert(QStringLiteral("payload"), QJsonArray{receiptMap});
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

// Appends a journal entry as the intake does; returns its seq.
quint64 appendJournal(QSqlDatabase &db, const QByteArray &message)
{
    // Tests may append before the box has a journal, so the table is made on demand. AUTOINCREMENT
    // keeps SQLite from giving out the number of a trimmed entry again; plain row ids could come
    // back once the highest rows are deleted.
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS journal (seq INTEGER PRIMARY KEY "
                            "AUTOINCREMENT, message BLOB NOT NULL, receive_type TEXT NOT NULL, "
                            "received_ms INTEGER NOT NULL)"));
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "INSERT INTO journal (message, receive_type, received_ms) VALUES (?, ?, ?)"));
    query.addBindValue(message);
    query.addBindValue(QStringLiteral("manual"));
    // A fixed arrival time, whatever the store's clock says when the entry is read.
    query.addBindValue(StartMs);
    // Zero can stand for failure because the automatic numbering of a new table starts at 1. The
    // child relies on this to end its run.
    if (!query.exec())
        return 0;
    return query.lastInsertId().toULongLong();
}

// The board as JSON in list order. Taken before and after a restart, two of these compare each
// field that toJson() writes as well as the order of the receipts.
QJsonArray listOf(const OrderNotifier &store)
{
    QJsonArray list;
    for (const Order &order : store.getOrders())
        list.append(order.toJson());
    return list;
}

// Saves and blocks until the write behind the returned ticket has landed. False means the write
// was refused or did not land within ten seconds, so a test can expect either outcome. The box
// must be open.
bool saveAndWait(OrderNotifier &store)
{
    return StorageHelper::instance()->orderBox()->waitForDurable(store.saveOrders(), 10000);
}

// The child: each round appends an entry to the journal, merges it, marks it and saves,
// then reports the entry as durable. Bounded even if nobody kills it.
int runJournalChild(const QString &dir)
{
    // The exit code tells how the run ended: 2 when the box did not open, 3 when a round failed, 0
    // when the child reached its own limit without being killed.
    if (!StorageHelper::instance()->open(dir))
        return 2;
    OrderNotifier store;
    store.cookingClock()->stop();
    store.loadStoredOrders();
    QTextStream out(stdout);
    bool ok = true;
    withConnection(boxPath(dir), [&](QSqlDatabase &db) {
        QElapsedTimer clock;
        clock.start();
        // Ends after 5000 receipts or 30 seconds, whichever comes first, so a child whose parent
        // has gone does not run on.
        for (int receipt = 1; receipt <= 5000 && clock.elapsed() < 30000; ++receipt) {
            const QByteArray message =
                orderMessage(receipt, QStringLiteral("cid-%1").arg(receipt), QStringLiteral("p"));
            // The entry is in the journal before the store hears of the order. A kill between here
            // and the save leaves the entry for the next start to merge; a kill after the save
            // must not get it merged a second time.
            const quint64 seq = appendJournal(db, message);
            const auto order = Order::fromMessageText(message, QStringLiteral("manual"));
            if (seq == 0 || !order) {
                ok = false;
                return;
            }
            store.mergeOrder(*order);
            // The mark is set before the save so that the orders and the number of the last merged
            // entry go out with the same save. Marked afterwards, a kill in between could leave a
            // saved order whose entry still looks unmerged.
            store.setJournalSeq(seq);
            const quint64 ticket = store.saveOrders();
            // Only even receipts wait for the disk. After an odd one the child goes straight on,
            // so the kill can also fall while a write is under way. The odd receipt may be
            // reported all the same, because its journal entry is already committed.
            if (receipt % 2 == 0 && !StorageHelper::instance()->orderBox()->waitForDurable(ticket)) {
                ok = false;
                return;
            }
            // Qt::endl flushes, so the parent can read the number at once. A number left in the
            // buffer would be lost with the kill.
            out << receipt << Qt::endl;
        }
    });
    return ok ? 0 : 3;
}

} // namespace

// Each test builds a store, saves, and then makes the next start with reopened() on the same
// folder, checking the board, the box file or both. Between the two it may move the clock, change
// the file with SQL or append journal entries. The stores share the one StorageHelper, so only one
// box is open through it at a time.
class tst_OrderPersistence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each row of a data-driven test as well, so each
    // row starts with an empty folder and the clock at StartMs.
    void init();
    void cleanup();

    void saveWritesWhatChanged_data();
    void saveWritesWhatChanged();
    void cooksChangesReachTheDiskByThemselves_data();
    void cooksChangesReachTheDiskByThemselves();
    void cookingClockWritesNothing();
    void countdownsAdvanceOverTheTimeOff_data();
    void countdownsAdvanceOverTheTimeOff();
    void timeOffIsCountedFromTheRowNotTheLastStart();
    void journalEntriesAreMergedOnceInOrder();
    void journalOrdersKeepTheirArrival();
    void storedListIsTheBoardsList_data();
    void storedListIsTheBoardsList();
    void unreadJournalEntriesAreKept();
    void killedStoreAppliesEveryEntryOnce_data();
    void killedStoreAppliesEveryEntryOnce();
    void unreadableBoxIsKeptWhole_data();
    void unreadableBoxIsKeptWhole();
    void unreadableRowsAreSetAsideTheOthersRestored_data();
    void unreadableRowsAreSetAsideTheOthersRestored();
    void damagedBoxIsNamedOnTheBoard();
    void failedWriteWarnsUntilAWriteLands();
    void firstLayoutBoxKeepsStatusesAndCountdowns();

private:
    // A store that has loaded nothing yet, with its cooking clock stopped and its wall clock in
    // the hands of the test.
    std::unique_ptr<OrderNotifier> newStore();
    // A fresh store on the same box, as the next start makes it.
    std::unique_ptr<OrderNotifier> reopened();
    // Saves orders "1", "2" and "3", closes the box and runs the SQL on its file.
    void storeThreeAndDamage(const QString &damage);
    // Counts the rows the next statements insert and delete.
    void watchWrites();
    // Inserted rows first, then deleted ones, since the last watchWrites().
    QPair<int, int> writesSeen();

    // Held by pointer so that each test can have a folder of its own; it is released only after
    // the box in it is closed.
    std::unique_ptr<QTemporaryDir> m_dir;
    // One folder for the whole run, so crash reports pile up from test to test and a test has to
    // count from what was there before.
    QTemporaryDir m_reports;
    // What the stores of newStore() take for the current time. Moving it between a save and
    // reopened() plays the time the device was off.
    qint64 m_wallMs = StartMs;
};

void tst_OrderPersistence::initTestCase()
{
    QVERIFY(m_reports.isValid());
    QVERIFY(CrashReporter::instance()->install(m_reports.path(), QStringLiteral("test")));
}

void tst_OrderPersistence::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QString error;
    QVERIFY2(StorageHelper::instance()->open(m_dir->path(), &error), qPrintable(error));
    // With "right", new orders join the end of the list, and the ids the tests expect are written
    // in that order. It is set for each test because one of them changes it.
    StorageHelper::instance()->setPositionType(QStringLiteral("right"));
    StorageHelper::instance()->setSendNotfToTerminal(QStringLiteral("disabled"));
    m_wallMs = StartMs;
}

void tst_OrderPersistence::cleanup()
{
    // The box is closed first, so that no file in the folder is still open when the folder is
    // deleted.
    StorageHelper::instance()->close();
    m_dir.reset();
}

std::unique_ptr<OrderNotifier> tst_OrderPersistence::newStore()
{
    auto store = std::make_unique<OrderNotifier>();
    // Without this, real seconds passing during a test could move the countdowns that it compares
    // exactly.
    store->cookingClock()->stop();
    // The lambda reads the member at each call, so a store that already exists sees the clock move
    // too.
    store->setWallClock([this] { return m_wallMs; });
    return store;
}

std::unique_ptr<OrderNotifier> tst_OrderPersistence::reopened()
{
    // Closing comes first, so that the new start reads what reached the file and not what the old
    // connection still had in hand.
    StorageHelper::instance()->close();
    QString error;
    // Trouble in opening or loading is only logged and the store is returned regardless. Some
    // tests start on a damaged box, so the caller has to check the orders and the warning itself.
    if (!StorageHelper::instance()->open(m_dir->path(), &error))
        qWarning() << error;
    // The clock has to be in place before loading, because loading moves the countdowns on by the
    // time since their rows were written.
    auto store = newStore();
    if (!store->loadStoredOrders())
        qWarning() << "the stored orders did not load";
    return store;
}

// A failed check in here returns only to the calling test, which has to ask currentTestFailed()
// before it goes on.
void tst_OrderPersistence::storeThreeAndDamage(const QString &damage)
{
    {
        auto store = newStore();
        for (int i = 1; i <= 3; ++i)
            store->mergeOrder(order(QString::number(i), QStringLiteral("c%1").arg(i)));
        QVERIFY(saveAndWait(*store));
    }
    // The damage is done on a closed box, as if the file had been changed between two starts.
    StorageHelper::instance()->close();
    withConnection(boxPath(m_dir->path()), [&damage](QSqlDatabase &db) { exec(db, damage); });
}

// The triggers live in the box file itself, so they also see what the store writes through its own
// connection. Updates are not counted. When a row is replaced, SQLite fires the delete trigger
// only with recursive triggers on, which is how a changed order can show as one insert and no
// delete.
void tst_OrderPersistence::watchWrites()
{
    withConnection(boxPath(m_dir->path()), [](QSqlDatabase &db) {
        exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS seen (what TEXT)"));
        // The triggers and the table stay in the file after the first call, so emptying the table
        // starts the count again from zero.
        exec(db, QStringLiteral("DELETE FROM seen"));
        exec(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS seen_insert AFTER INSERT ON "
                                "order_box BEGIN INSERT INTO seen VALUES ('insert'); END"));
        exec(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS seen_delete AFTER DELETE ON "
                                "order_box BEGIN INSERT INTO seen VALUES ('delete'); END"));
    });
}

QPair<int, int> tst_OrderPersistence::writesSeen()
{
    // Stays at -1 when the counts can't be read, so a failed query can't pass for "nothing was
    // written".
    QPair<int, int> seen{-1, -1};
    withConnection(boxPath(m_dir->path()), [&seen](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT (SELECT count(*) FROM seen WHERE what = "
                                          "'insert'), (SELECT count(*) FROM seen WHERE what = "
                                          "'delete')")));
        QVERIFY(query.next());
        seen = {query.value(0).toInt(), query.value(1).toInt()};
    });
    return seen;
}

using StoreEdit = std::function<void(OrderNotifier &)>;
// Lets a data row carry the edit itself, since QFETCH hands its values over through QVariant.
Q_DECLARE_METATYPE(StoreEdit)

void tst_OrderPersistence::saveWritesWhatChanged_data()
{
    QTest::addColumn<StoreEdit>("edit");
    // Both numbers count rows of order_box, one for each order: a change to one of the five orders
    // should cost one row, not five.
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("deleted");

    // Returns the order by value, so the edit keeps a whole order to name even while the store
    // changes its own list.
    const auto first = [](OrderNotifier &store) { return store.getOrders().at(0); };
    // A save with nothing to write must still give a ticket that counts as durable.
    QTest::newRow("nothing") << StoreEdit([](OrderNotifier &) { }) << 0 << 0;
    QTest::newRow("product status") << StoreEdit([first](OrderNotifier &store) {
        const Order order = first(store);
        store.setProductStatus(order, order.stations.at(0), order.stations.at(0).orderProducts.at(0),
                               ProductStatus::inProgress);
    }) << 1 << 0;
    QTest::newRow("station status") << StoreEdit([first](OrderNotifier &store) {
        const Order order = first(store);
        store.setStationStatus(order, order.stations.at(0), ProductStatus::ready,
                               StationStatus::ready);
    }) << 1 << 0;
    QTest::newRow("delay flag") << StoreEdit([first](OrderNotifier &store) {
        const Order order = first(store);
        store.setProductIsDelay(order, order.stations.at(0),
                                order.stations.at(0).orderProducts.at(0));
    }) << 1 << 0;
    QTest::newRow("table rename") << StoreEdit([](OrderNotifier &store) {
        QVERIFY(store.updateTableName(QStringLiteral("c3"), QStringLiteral("Terrace")));
    }) << 1 << 0;
    // The receipt is already stored, so the extra station goes into its row and no sixth order
    // appears.
    QTest::newRow("merge into a stored receipt") << StoreEdit([](OrderNotifier &store) {
        store.mergeOrder(order(QStringLiteral("2"), QStringLiteral("c2"),
                               {station(QStringLiteral("extra"), {line(QStringLiteral("x"))})}));
    }) << 1 << 0;
    QTest::newRow("new receipt") << StoreEdit([](OrderNotifier &store) {
        store.mergeOrder(order(QStringLiteral("9"), QStringLiteral("c9"),
                               {station(QStringLiteral("s9"), {line(QStringLiteral("y"))})}));
    }) << 1 << 0;
    // Index 4 is order "5", the one set up with two stations. Taking one away leaves the other, so
    // the row is rewritten and not deleted.
    QTest::newRow("station removal") << StoreEdit([](OrderNotifier &store) {
        const Order order = store.getOrders().at(4);
        store.removeStation(order, order.stations.at(0));
    }) << 1 << 0;
    // Takes the old ready line out of orders 2 and 4. Each of them still has a new line, so two
    // rows are rewritten and none is deleted.
    QTest::newRow("clearing") << StoreEdit([](OrderNotifier &store) {
        OrderClearing::clearCache(&store, false, QDateTime::currentDateTime().addDays(3));
    }) << 2 << 0;
    QTest::newRow("delete all") << StoreEdit([](OrderNotifier &store) {
        store.deleteAllOrders();
    }) << 0 << 5;
    // One call is expected to add 200 orders, and the five already stored are not written again.
    QTest::newRow("load test") << StoreEdit([](OrderNotifier &store) {
        store.duplicateLastOrder();
    }) << 200 << 0;
}

void tst_OrderPersistence::saveWritesWhatChanged()
{
    QFETCH(StoreEdit, edit);
    QFETCH(int, inserted);
    QFETCH(int, deleted);

    {
        auto store = newStore();
        for (int i = 1; i <= 5; ++i) {
            // Orders 2 and 4 hold a ready line received long ago: the clearing takes it.
            const ProductStatus status = i % 2 == 0 ? ProductStatus::ready : ProductStatus::new_;
            QList<OrderProductPtr> lines{
                receivedLine(QStringLiteral("p%1").arg(i), status, local(2020, 1, 1)),
                receivedLine(QStringLiteral("q%1").arg(i), ProductStatus::new_,
                             QDateTime::currentDateTime())};
            QList<Station> stations{station(QStringLiteral("s%1").arg(i), lines)};
            // Gives the last order a second station with the same hash, for the removal case to
            // take away.
            if (i == 5)
                stations.prepend(station(QStringLiteral("s%1").arg(i), {lines.at(0)},
                                         StationStatus::new_, true));
            store->mergeOrder(order(QString::number(i), QStringLiteral("c%1").arg(i), stations));
        }
        QVERIFY(saveAndWait(*store));
    }
    // The edit is made on a store that loaded its orders, so the count also shows that loading
    // leaves none of the five marked as changed.
    auto store = reopened();
    QCOMPARE(store->getOrders().size(), 5);
    watchWrites();

    edit(*store);
    QVERIFY(saveAndWait(*store));
    QCOMPARE(writesSeen(), qMakePair(inserted, deleted));

    // The stored index is the list position again after a restart.
    store->reorder();
    const QJsonArray expected = listOf(*store);
    QCOMPARE(listOf(*reopened()), expected);
}

void tst_OrderPersistence::cooksChangesReachTheDiskByThemselves_data()
{
    // The expected text is the station's status, a colon, then the status of each line with "!"
    // behind an overdue one. "new_:new_,new_!" is a new station with two new lines, the second of
    // them overdue.
    QTest::addColumn<StoreEdit>("edit");
    QTest::addColumn<QString>("stored"); // what the next start reads of the first order

    const auto first = [](OrderNotifier &store) { return store.getOrders().at(0); };
    QTest::newRow("product started") << StoreEdit([first](OrderNotifier &store) {
        const Order order = first(store);
        store.setProductStatus(order, order.stations.at(0), order.stations.at(0).orderProducts.at(0),
                               ProductStatus::inProgress);
    }) << QStringLiteral("new_:inProgress,new_");
    // Finishing the station takes both of its lines along, hence three times "ready".
    QTest::newRow("station finished") << StoreEdit([first](OrderNotifier &store) {
        const Order order = first(store);
        store.setStationStatus(order, order.stations.at(0), ProductStatus::ready,
                               StationStatus::ready);
    }) << QStringLiteral("ready:ready,ready");
    QTest::newRow("countdown ran out") << StoreEdit([first](OrderNotifier &store) {
        const Order order = first(store);
        store.setProductIsDelay(order, order.stations.at(0),
                                order.stations.at(0).orderProducts.at(1));
    }) << QStringLiteral("new_:new_,new_!");
}

// A cook's change is on disk shortly after it, with no other save to carry it: a power cut
// right after a rush must not put the board back to where the last order left it.
void tst_OrderPersistence::cooksChangesReachTheDiskByThemselves()
{
    QFETCH(StoreEdit, edit);
    QFETCH(QString, stored);
    {
        auto store = newStore();
        store->mergeOrder(order(QStringLiteral("1"), QStringLiteral("c1"),
                                {station(QStringLiteral("s"), {line(QStringLiteral("a")),
                                                               line(QStringLiteral("b"))})}));
        QVERIFY(saveAndWait(*store));
    }
    auto store = reopened();
    edit(*store);
    // The save is not made inside the edit but put off for a moment. Pending here means that the
    // edit asked for it, since the test itself never calls saveOrders() on this store.
    QVERIFY(store->isStatusSavePending());
    // Runs the event loop while it waits, which the put-off save needs in order to happen.
    QTRY_VERIFY(!store->isStatusSavePending());

    // Read by another start (closing the box waits for the write under way, and saves
    // nothing of its own), as after a power cut: nothing else was saved.
    auto next = reopened();
    QCOMPARE(next->getOrders().size(), 1);
    const Station &s = next->getOrders().first().stations.first();
    QStringList lines;
    for (const OrderProductPtr &p : s.orderProducts)
        lines.append(statusName(p->status) + (p->isDelay ? QStringLiteral("!") : QString()));
    QCOMPARE(statusName(s.status) + QLatin1Char(':') + lines.join(QLatin1Char(',')), stored);
}

void tst_OrderPersistence::cookingClockWritesNothing()
{
    // Time that stands still until the test moves it, so five seconds of cooking take no real
    // time.
    struct HandClock : MonotonicClock
    {
        qint64 now = 0;
        qint64 elapsedMs() const override { return now; }
    };
    auto clock = std::make_shared<HandClock>();
    {
        // Built directly and not with newStore(), which would leave out the hand clock and stop
        // the cooking clock that this test has to poll.
        OrderNotifier store(clock);
        store.mergeOrder(oneBlockOrder({line(QStringLiteral("p"), ProductStatus::inProgress, 1, 3)}));
        QVERIFY(saveAndWait(store));
        watchWrites();
        // The line starts with 3 seconds left. Five polls, one second apart, take it past zero and
        // into the overdue count.
        for (int second = 1; second <= 5; ++second) {
            clock->now = second * 1000;
            store.cookingClock()->poll();
        }
        // The countdown ran out and turned into an overdue count, in memory only.
        QVERIFY(store.getOrders().at(0).stations.at(0).orderProducts.at(0)->isDelay);
        // Even an explicit save finds nothing to write. A row need not follow the ticking, because
        // the next start works the countdown out from the time the row was written.
        QVERIFY(saveAndWait(store));
        QCOMPARE(writesSeen(), qMakePair(0, 0));
    }
}

void tst_OrderPersistence::countdownsAdvanceOverTheTimeOff_data()
{
    QTest::addColumn<ProductStatus>("status");
    QTest::addColumn<qint64>("cookingTime");
    QTest::addColumn<bool>("isDelay");
    QTest::addColumn<qint64>("offMs");
    QTest::addColumn<qint64>("expectedTime");
    QTest::addColumn<bool>("expectedDelay");

    // Only whole seconds count: 120500 ms is 120 seconds, and 300 - 120 leaves 180.
    QTest::newRow("power cut mid countdown")
        << ProductStatus::inProgress << qint64(300) << false << qint64(120500) << qint64(180)
        << false;
    // 60 seconds are used up and 40 are left over. The overdue count starts at 1 and not at 0, so
    // 1 + 40 gives 41.
    QTest::newRow("ran out while off")
        << ProductStatus::inProgress << qint64(60) << false << qint64(100000) << qint64(41) << true;
    // The boundary: at exactly zero the line is already overdue, with the count at 1.
    QTest::newRow("ran out exactly") << ProductStatus::inProgress << qint64(60) << false
                                     << qint64(60000) << qint64(1) << true;
    // An overdue line counts up, so the time off is added: 75 + 30 = 105.
    QTest::newRow("already overdue") << ProductStatus::inProgress << qint64(75) << true
                                     << qint64(30000) << qint64(105) << true;
    // 999 ms is no full second yet, so nothing moves.
    QTest::newRow("less than a second") << ProductStatus::inProgress << qint64(300) << false
                                        << qint64(999) << qint64(300) << false;
    // The row seems to come from an hour ahead. A negative gap counts as none; subtracted as it
    // is, it would turn 300 into 3900.
    QTest::newRow("clock went backwards") << ProductStatus::inProgress << qint64(300) << false
                                          << qint64(-3600000) << qint64(300) << false;
    // Time off counts only for lines in progress. This one and the ready one below keep their
    // value after two minutes.
    QTest::newRow("not started") << ProductStatus::new_ << qint64(300) << false << qint64(120000)
                                 << qint64(300) << false;
    QTest::newRow("ready") << ProductStatus::ready << qint64(20) << false << qint64(120000)
                           << qint64(20) << false;
}

void tst_OrderPersistence::countdownsAdvanceOverTheTimeOff()
{
    QFETCH(ProductStatus, status);
    QFETCH(qint64, cookingTime);
    QFETCH(bool, isDelay);
    QFETCH(qint64, offMs);
    QFETCH(qint64, expectedTime);
    QFETCH(bool, expectedDelay);

    {
        auto store = newStore();
        OrderProductPtr product = line(QStringLiteral("p"), status, 1, cookingTime);
        product->initCookingTime = 300;
        product->isDelay = isDelay;
        store->mergeOrder(oneBlockOrder({product}));
        QVERIFY(saveAndWait(*store));
    }
    // The row was written at StartMs, so this shift is exactly the gap that the next start has to
    // account for.
    m_wallMs += offMs;
    auto store = reopened();
    QCOMPARE(store->getOrders().size(), 1);
    const OrderProductPtr product = store->getOrders().at(0).stations.at(0).orderProducts.at(0);
    QCOMPARE(product->cookingTime, expectedTime);
    QCOMPARE(product->isDelay, expectedDelay);
    QCOMPARE(product->status, status);
}

void tst_OrderPersistence::timeOffIsCountedFromTheRowNotTheLastStart()
{
    {
        auto store = newStore();
        store->mergeOrder(oneBlockOrder({line(QStringLiteral("p"), ProductStatus::inProgress, 1, 300)}));
        QVERIFY(saveAndWait(*store));
    }
    // Two starts without a save in between: the second must not add the first gap twice.
    m_wallMs += 100000;
    {
        auto store = reopened();
        QVERIFY(saveAndWait(*store));
    }
    // The row said 300 at StartMs. The first start, 100 seconds later, shows 200, and this one, at
    // 150 seconds, must show 150. If 200 were kept together with the old time, the same gap would
    // be taken off again and leave 50.
    m_wallMs += 50000;
    auto store = reopened();
    QCOMPARE(store->getOrders().at(0).stations.at(0).orderProducts.at(0)->cookingTime, 150);
}

void tst_OrderPersistence::journalEntriesAreMergedOnceInOrder()
{
    {
        auto store = newStore();
        store->mergeOrder(order(QStringLiteral("1"), QStringLiteral("cid-1"),
                                {station(QStringLiteral("stored"), {line(QStringLiteral("s"))})}));
        QVERIFY(saveAndWait(*store));
    }
    // The entries are added while no store runs, as if they had been taken in but not merged
    // before the device went off.
    StorageHelper::instance()->close();
    withConnection(boxPath(m_dir->path()), [](QSqlDatabase &db) {
        QCOMPARE(appendJournal(db, orderMessage(2, QStringLiteral("cid-2"), QStringLiteral("a"))),
                 quint64(1));
        // Adds a block to the stored receipt: merged, not a second order.
        QCOMPARE(appendJournal(db, orderMessage(1, QStringLiteral("cid-1"), QStringLiteral("b"))),
                 quint64(2));
        QCOMPARE(appendJournal(db, orderMessage(3, QStringLiteral("cid-3"), QStringLiteral("c"))),
                 quint64(3));
        // The payload is no list of receipts, so no order can come of it. It must neither stop the
        // start nor stay behind in the journal to be tried again each time.
        QCOMPARE(appendJournal(db, QByteArrayLiteral("{\"type\": \"order\", \"payload\": 5}")),
                 quint64(4));
    });

    auto store = reopened();
    // Receipt 1 is stored. Entry 1 puts 2 behind it, entry 2 adds to receipt 1 and so moves it to
    // the end, and entry 3 puts 3 last: 2, 1, 3. Another order of merging would show here.
    QCOMPARE(orderIds(store->getOrders()), texts({"2", "1", "3"}));
    QCOMPARE(stationHashes(store->getOrders().at(1)), texts({"kitchen-b", "stored"}));
    // Coloured as the live intake colours them, not left black.
    for (const Order &o : store->getOrders()) {
        for (const Station &s : o.stations) {
            // The block named "stored" was merged straight from a fixture and never came through
            // the journal, so its colour is not checked.
            if (s.stationHash != QStringLiteral("stored"))
                QVERIFY2(s.colorCode != 0xFF000000u && s.colorCode != 0u, qPrintable(s.stationHash));
        }
    }
    // The start itself queues the write that stores the merged orders and trims the journal. No
    // ticket was returned to the test, so it waits for the latest one before it looks.
    QVERIFY(StorageHelper::instance()->orderBox()->waitForDurable(
        StorageHelper::instance()->orderBox()->lastTicket(), 10000));
    const auto journal = StorageHelper::instance()->orderBox()->readJournal();
    QVERIFY(journal.has_value());
    QVERIFY(journal->isEmpty());

    // One more start must give the same list. An entry merged again would show as an extra line or
    // a changed order.
    const QJsonArray expected = listOf(*store);
    QCOMPARE(listOf(*reopened()), expected);
}

void tst_OrderPersistence::journalOrdersKeepTheirArrival()
{
    {
        auto store = newStore();
        QVERIFY(saveAndWait(*store));
    }
    StorageHelper::instance()->close();
    withConnection(boxPath(m_dir->path()), [](QSqlDatabase &db) {
        // The entry says it arrived at StartMs. Stamped with the time of the start instead, its
        // lines would be an hour too young.
        QVERIFY(appendJournal(db, orderMessage(7, QStringLiteral("cid-7"), QStringLiteral("a"))) > 0);
    });
    // The start comes an hour after the order arrived.
    m_wallMs = StartMs + 3600 * 1000;
    auto store = reopened();
    QCOMPARE(store->getOrders().size(), 1);
    for (const Station &s : store->getOrders().at(0).stations) {
        for (const OrderProductPtr &line : s.orderProducts)
            QCOMPARE(line->createdAt, StartMs);
    }
    QVERIFY(StorageHelper::instance()->orderBox()->waitForDurable(
            StorageHelper::instance()->orderBox()->lastTicket(), 10000));
    // And keep it through the save and the next start.
    const QJsonArray stored = *OrderBox::readFile(boxPath(m_dir->path()));
    // First order, its first station, its first line, read from the file itself so that nothing a
    // store does while loading can cover up a wrong time.
    const QJsonObject line = stored.at(0)[QLatin1String("stations")][0]
                                     [QLatin1String("orderProducts")][0].toObject();
    QCOMPARE(line.value(QStringLiteral("createdAt")).toInteger(), StartMs);
}

void tst_OrderPersistence::storedListIsTheBoardsList_data()
{
    QTest::addColumn<QString>("position");
    QTest::newRow("new orders left") << QStringLiteral("left");
    QTest::newRow("new orders right") << QStringLiteral("right");
}

void tst_OrderPersistence::storedListIsTheBoardsList()
{
    QFETCH(QString, position);
    // Replaces the "right" from init(), so that both ends of the list are tried.
    StorageHelper::instance()->setPositionType(position);
    auto store = newStore();
    for (int i = 1; i <= 3; ++i) {
        // A save after each merge gives the three orders their rows one at a time, as on a running
        // board.
        store->mergeOrder(order(QString::number(i), QStringLiteral("c%1").arg(i)));
        QVERIFY(saveAndWait(*store));
    }
    watchWrites();
    // An addition to a stored receipt moves it to the end it is placed at.
    store->mergeOrder(order(QStringLiteral("1"), QStringLiteral("c1"),
                            {station(QStringLiteral("more"), {line(QStringLiteral("m"))})}));
    QVERIFY(saveAndWait(*store));
    // Only the moved order is written, not every order whose place number changed.
    QCOMPARE(writesSeen().first, 1);

    // With "left", the board goes from 3, 2, 1 to 1, 3, 2: each place number changes while one row
    // is written. The place in the list therefore has to be worked out on reading and can't be
    // taken from what an unchanged row says.
    const QJsonArray board = listOf(*store);
    for (qsizetype i = 0; i < board.size(); ++i)
        QCOMPARE(board.at(i)[QLatin1String("index")].toInt(-1), int(i));
    // Reading the file from outside and reading through the open box are two ways in, and both
    // must give the board's order and numbers.
    QCOMPARE(*OrderBox::readFile(boxPath(m_dir->path())), board);
    QCOMPARE(*StorageHelper::instance()->orderBox()->read(), board);
}

void tst_OrderPersistence::unreadJournalEntriesAreKept()
{
    {
        auto store = newStore();
        QVERIFY(saveAndWait(*store));
    }
    StorageHelper::instance()->close();
    // A journal the start cannot read (a column it reads is missing): entries 1 and 2 were
    // there before the start, 3 is the order that arrives live afterwards.
    withConnection(boxPath(m_dir->path()), [](QSqlDatabase &db) {
        // Dropping the table also makes SQLite forget its numbering, so the three entries below
        // get the numbers 1 to 3.
        exec(db, QStringLiteral("DROP TABLE IF EXISTS journal"));
        exec(db, QStringLiteral("CREATE TABLE journal (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "message BLOB NOT NULL, receive_type TEXT NOT NULL)"));
        for (const char *message : {"m1", "m2", "m3"}) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("INSERT INTO journal (message, receive_type) VALUES (?, ?)"));
            query.addBindValue(QByteArray(message));
            query.addBindValue(QStringLiteral("manual"));
            QVERIFY(query.exec());
        }
    });
    auto store = reopened();
    // No value means that the journal could not be read, which is not the same as an empty
    // journal. Taken for empty, its entries would count as done.
    QVERIFY(!StorageHelper::instance()->orderBox()->readJournal());

    store->mergeOrder(order(QStringLiteral("3"), QStringLiteral("cid-3"),
                            {station(QStringLiteral("live"), {line(QStringLiteral("a"))})}));
    // The live order marks entry 3 as merged. Trimming everything up to 3 would throw away 1 and
    // 2, which no store has read.
    store->setJournalSeq(3);
    QVERIFY(saveAndWait(*store));

    QList<quint64> left;
    withConnection(boxPath(m_dir->path()), [&left](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT seq FROM journal ORDER BY seq")));
        while (query.next())
            left.append(query.value(0).toULongLong());
    });
    // Only the entry merged live is trimmed; the unread ones wait for a start that reads them.
    QCOMPARE(left, (QList<quint64>{ 1, 2 }));
}

void tst_OrderPersistence::killedStoreAppliesEveryEntryOnce_data()
{
    // The first number is the receipt the child must have reported before it is killed; the second
    // adds a short wait, so that the kills fall at different points of a round.
    QTest::addColumn<int>("durableBeforeKill");
    QTest::addColumn<int>("extraDelayMs");
    QTest::newRow("early") << 2 << 0;
    QTest::newRow("mid save") << 20 << 3;
    QTest::newRow("later") << 60 << 11;
}

void tst_OrderPersistence::killedStoreAppliesEveryEntryOnce()
{
    QFETCH(int, durableBeforeKill);
    QFETCH(int, extraDelayMs);
    // The child needs the box to itself, so this process lets go of it first.
    StorageHelper::instance()->close();

    QString problem;
    const int lastReported =
            runAndKillChild(QString::fromLatin1(JournalChildVariable), m_dir->path(),
                            durableBeforeKill, extraDelayMs, &problem);
    // Guards against a child that failed or ended early, after which the checks below would prove
    // little.
    QVERIFY2(lastReported >= durableBeforeKill, qPrintable(problem));

    auto store = reopened();
    // Receipts 1..n, each once with its one block: nothing lost, nothing applied twice.
    const QList<Order> &orders = store->getOrders();
    // There may be more orders than were reported, because the child can append an entry and be
    // killed before it reports it. There may not be fewer: a reported receipt had its journal
    // entry on disk.
    QVERIFY2(orders.size() >= lastReported,
             qPrintable(QStringLiteral("%1 < %2").arg(orders.size()).arg(lastReported)));
    // The order at i must be receipt i + 1, so one missing or doubled receipt shifts those after
    // it and fails the comparison.
    for (qsizetype i = 0; i < orders.size(); ++i) {
        QCOMPARE(orders.at(i).cid, QStringLiteral("cid-%1").arg(i + 1));
        QCOMPARE(orders.at(i).stations.size(), 1);
    }
    QVERIFY(StorageHelper::instance()->orderBox()->waitForDurable(
        StorageHelper::instance()->orderBox()->lastTicket(), 10000));
    QCOMPARE(StorageHelper::instance()->orderBox()->readJournal()->size(), 0);
}

void tst_OrderPersistence::unreadableBoxIsKeptWhole_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("table"); // where the three orders are found afterwards

    // The rows are untouched, but the table the start reads no longer exists, so the read as a
    // whole fails and not a single order.
    QTest::newRow("a read that fails")
        << QStringLiteral("ALTER TABLE order_box RENAME TO order_box_old")
        << QStringLiteral("order_box_old");
}

void tst_OrderPersistence::unreadableBoxIsKeptWhole()
{
    QFETCH(QString, damage);
    QFETCH(QString, table);
    storeThreeAndDamage(damage);
    if (QTest::currentTestFailed())
        return;
    // The report folder is shared by the whole run, so only the difference means anything.
    const qsizetype reportsBefore = CrashReporter::instance()->pendingReports().size();

    auto store = reopened();
    QVERIFY(store->getOrders().isEmpty());
    QVERIFY(!store->storageWarning().isEmpty());
    QCOMPARE(CrashReporter::instance()->pendingReports().size(), reportsBefore + 1);
    const QString aside = store->keptAsidePath();
    // Checked before the file is opened, as Qt's SQLite driver would create a missing file and
    // leave an empty database in its place.
    QVERIFY(QFileInfo::exists(aside));

    // Later saves go to a fresh box; the copy keeps all three rows as they were.
    store->mergeOrder(order(QStringLiteral("4"), QStringLiteral("c4")));
    QVERIFY(saveAndWait(*store));
    // Clearing the board is the harshest thing a later save can carry, and it must not reach the
    // copy either.
    store->deleteAllOrders();
    store->mergeOrder(order(QStringLiteral("5"), QStringLiteral("c5")));
    QVERIFY(saveAndWait(*store));
    QCOMPARE(orderIds(reopened()->getOrders()), texts({"5"}));
    withConnection(aside, [&table](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM ") + table));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 3);
    });
}

void tst_OrderPersistence::unreadableRowsAreSetAsideTheOthersRestored_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("restored");
    QTest::addColumn<int>("keptAside");
    QTest::addColumn<QStringList>("reasons"); // what each kept row's error says, in order
    // This text does not parse at all. The number in the reason counts from 0, so the first row is
    // "order 0".
    QTest::newRow("the first row is not JSON")
        << QStringLiteral("UPDATE order_box SET value = 'not json' "
                          "WHERE position = (SELECT min(position) FROM order_box)")
        << texts({"2", "3"}) << 1 << texts({"order 0 is not JSON"});
    // Valid JSON, but a list where an order has to be a map, so it fails at a later check with a
    // reason of its own. OFFSET 1 picks the second row by place, which is order "2".
    QTest::newRow("a row in the middle is not a map")
        << QStringLiteral("UPDATE order_box SET value = '[1]' WHERE position = "
                          "(SELECT position FROM order_box ORDER BY place LIMIT 1 OFFSET 1)")
        << texts({"1", "3"}) << 1 << texts({"order 1 is not a map"});
    QTest::newRow("two rows")
        << QStringLiteral("UPDATE order_box SET value = '{' WHERE position IN "
                          "(SELECT position FROM order_box ORDER BY place LIMIT 2)")
        << texts({"3"}) << 2 << texts({"order 0 is not JSON", "order 1 is not JSON"});
    // The row with the lowest place gets the broken text and the other one the list. Each kept row
    // must then carry its own reason, not a shared one or that of its neighbour.
    QTest::newRow("two rows, each damaged its own way")
        << QStringLiteral("UPDATE order_box SET value = CASE place WHEN (SELECT min(place) FROM "
                          "order_box) THEN '{' ELSE '[2]' END WHERE position IN "
                          "(SELECT position FROM order_box ORDER BY place LIMIT 2)")
        << texts({"3"}) << 2 << texts({"order 0 is not JSON", "order 1 is not a map"});
}

void tst_OrderPersistence::unreadableRowsAreSetAsideTheOthersRestored()
{
    QFETCH(QString, damage);
    QFETCH(QStringList, restored);
    QFETCH(int, keptAside);
    QFETCH(QStringList, reasons);
    storeThreeAndDamage(damage);
    if (QTest::currentTestFailed())
        return;

    auto store = reopened();
    QCOMPARE(orderIds(store->getOrders()), restored);
    // Each kept row says what is wrong with it, and only that.
    withConnection(boxPath(m_dir->path()), [&reasons](QSqlDatabase &db) {
        QSqlQuery query(db);
        // In the order in which the rows were set aside, which is how the expected reasons are
        // listed.
        QVERIFY(query.exec(QStringLiteral("SELECT error FROM corrupt_boxes ORDER BY id")));
        QStringList errors;
        while (query.next())
            errors << query.value(0).toString();
        // Equal lengths are settled first, because the loop below reads the reasons by the index
        // of the errors.
        QCOMPARE(errors.size(), reasons.size());
        for (qsizetype i = 0; i < errors.size(); ++i)
            QVERIFY2(errors.at(i).contains(reasons.at(i)) && !errors.at(i).contains(QLatin1Char(';')),
                     qPrintable(errors.at(i)));
    });
    // The board says how many are missing and where they are.
    const QString warning = store->storageWarning();
    QVERIFY2(warning.contains(QString::number(keptAside)) && warning.contains(QStringLiteral("corrupt_boxes"))
                     && warning.contains(boxPath(m_dir->path())),
             qPrintable(warning));
    withConnection(boxPath(m_dir->path()), [keptAside](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM corrupt_boxes")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), keptAside);
    });

    // The readable ones stay through the next saves and starts; the kept rows stay kept.
    store->mergeOrder(order(QStringLiteral("4"), QStringLiteral("c4")));
    QVERIFY(saveAndWait(*store));
    // The store of the first start is gone before the next one is made, as after a real restart.
    store.reset();
    auto again = reopened();
    QCOMPARE(orderIds(again->getOrders()), restored + texts({"4"}));
    // The damaged rows are out of order_box by now, so this start has nothing to set aside and
    // does not warn again, although the kept rows are still there.
    QVERIFY(again->storageWarning().isEmpty());
    withConnection(boxPath(m_dir->path()), [keptAside](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM corrupt_boxes")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), keptAside);
    });
}

void tst_OrderPersistence::damagedBoxIsNamedOnTheBoard()
{
    // init() has already opened a good box, which must be let go before its file is overwritten.
    StorageHelper::instance()->close();
    QFile damaged(boxPath(m_dir->path()));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // The text is there for a reason: SQLite takes an empty file for a new database, while 1700
    // bytes without its header are refused.
    damaged.write(QByteArray("no database here\n").repeated(100));
    damaged.close();

    QString error;
    // Opening succeeds even so: the bad file is moved aside under a new name and a fresh box takes
    // its place. The damage shows in damagedBoxKeptAs(), not in the result.
    QVERIFY2(StorageHelper::instance()->open(m_dir->path(), &error), qPrintable(error));
    const QString keptAs = StorageHelper::instance()->damagedBoxKeptAs();
    QVERIFY(keptAs.startsWith(boxPath(m_dir->path()) + QStringLiteral(".damaged-")));
    QVERIFY(QFileInfo(keptAs).isFile());
    auto store = newStore();
    // Loading works because the new box is merely empty. The warning comes from what happened
    // while opening.
    QVERIFY(store->loadStoredOrders());
    QVERIFY2(store->storageWarning().contains(keptAs), qPrintable(store->storageWarning()));
    // Raised before the translations are in: worded again once they are.
    QSignalSpy warning(store.get(), &OrderNotifier::storageWarningChanged);
    emit Helper::instance()->translationsChanged();
    QCOMPARE(warning.size(), 1);
    store->mergeOrder(order(QStringLiteral("1"), QStringLiteral("c1")));
    QVERIFY(saveAndWait(*store));
    // Once the new box has been read well, the next start says nothing.
    QCOMPARE(orderIds(reopened()->getOrders()), texts({"1"}));
    QVERIFY(StorageHelper::instance()->damagedBoxKeptAs().isEmpty());
}

void tst_OrderPersistence::failedWriteWarnsUntilAWriteLands()
{
    auto store = newStore();
    store->mergeOrder(order(QStringLiteral("1"), QStringLiteral("c1")));
    QVERIFY(saveAndWait(*store));
    QVERIFY(store->storageWarning().isEmpty());
    QSignalSpy warning(store.get(), &OrderNotifier::storageWarningChanged);

    const QString path = boxPath(m_dir->path());
    // Makes SQLite refuse each insert into order_box with a text the test can recognise. The file
    // stays open and readable, so only the writing fails.
    withConnection(path, [](QSqlDatabase &db) {
        exec(db, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON order_box "
                                "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
    });
    store->mergeOrder(order(QStringLiteral("2"), QStringLiteral("c2")));
    QVERIFY(!saveAndWait(*store));
    // Says that orders are not saved, and why.
    QTRY_VERIFY(store->storageWarning().contains(QStringLiteral("disk says no")));
    QVERIFY(store->storageWarning().contains(Helper::instance()->getTranslatedText(
            QStringLiteral("kds_orders_not_saved"), QStringLiteral("en"))));
    QVERIFY(!warning.isEmpty());

    withConnection(path, [](QSqlDatabase &db) { exec(db, QStringLiteral("DROP TRIGGER refuse")); });
    // Order 2 is still unsaved, as its write was refused. The next save has to carry it along with
    // order 3, which is why the list at the end holds all three.
    store->mergeOrder(order(QStringLiteral("3"), QStringLiteral("c3")));
    QVERIFY(saveAndWait(*store));
    QTRY_VERIFY(store->storageWarning().isEmpty());
    QCOMPARE(orderIds(reopened()->getOrders()), texts({"1", "2", "3"}));
}

void tst_OrderPersistence::firstLayoutBoxKeepsStatusesAndCountdowns()
{
    StorageHelper::instance()->close();
    // The box made by init() has to go first, because QFile::copy() does not overwrite an existing
    // file.
    QVERIFY(QFile::remove(boxPath(m_dir->path())));
    QVERIFY(QFile::copy(QFINDTESTDATA("fixtures/orders-first-layout.sqlite"),
                        boxPath(m_dir->path())));
    QFile expectedFile(QFINDTESTDATA("fixtures/orders-first-layout.json"));
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    const QJsonArray expected = QJsonDocument::fromJson(expectedFile.readAll()).array();

    // When those rows were written is unknown: a day later nothing has moved.
    m_wallMs = QDateTime::currentMSecsSinceEpoch() + 24 * 3600 * 1000;
    auto store = reopened();
    // Taking over the older layout is an ordinary start, not damage, so the board must not warn.
    QVERIFY(store->storageWarning().isEmpty());
    // If the day were counted as time off, a line with a few minutes left would come back overdue
    // and differ from the expected list.
    QCOMPARE(listOf(*store), expected);
    bool cooking = false;
    bool overdue = false;
    for (const Order &order : store->getOrders()) {
        for (const Station &station : order.stations) {
            for (const OrderProductPtr &product : station.orderProducts) {
                cooking = cooking || (product->status == ProductStatus::inProgress && !product->isDelay);
                overdue = overdue || product->isDelay;
            }
        }
    }
    QVERIFY(cooking && overdue); // the fixture holds both kinds of countdown

    // A change after the upgrade is kept with the rest.
    QVERIFY(store->updateTableName(store->getOrders().at(0).cid, QStringLiteral("Moved")));
    // This writes to a box that began in the older layout; the restart below shows that the
    // changed order and the untouched ones can be read back together.
    QVERIFY(saveAndWait(*store));
    const QJsonArray changed = listOf(*store);
    QCOMPARE(listOf(*reopened()), changed);
}

int main(int argc, char *argv[])
{
    // The application object comes first because the database driver, the event loop and the
    // put-off saves depend on it, in the child as well.
    QCoreApplication app(argc, argv);
    // Tells QFINDTESTDATA where the sources are. It stands before the child's branch because the
    // child looks up the sample message too.
    QTEST_SET_MAIN_SOURCE_PATH
    const QString childDir = qEnvironmentVariable(JournalChildVariable);
    // A run started with the variable set only plays the child and never gets to the tests, so it
    // can't start children of its own.
    if (!childDir.isEmpty())
        return runJournalChild(childDir);
    tst_OrderPersistence test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_order_persistence.moc"

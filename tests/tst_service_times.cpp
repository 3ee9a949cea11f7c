// Speed-of-service records: how the order box writes and folds them, the layout upgrade that
// adds them, the times the real store operations give them (start, finish, recall, back to
// new, a cancellation), across a restart, their 90-day age limit at the clearing, and the
// statistics screen's read after a save.
#include "board_fixture.h"
#include "helper/order_clearing.h"
#include "helper/storage_helper.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/order_notifier.h"
#include "notifiers/recall_history.h"
#include "screens/statistics_state.h"
#include "screens/tabs/board_actions.h"
#include "screens/tabs/order_list_model.h"
#include "storage/order_box.h"
#include "store_fixtures.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace StoreFixtures;

namespace {

constexpr qint64 Second = 1000;
// A qint64 because the age rows multiply it: 400 days are 34,560,000,000 ms, far beyond a 32-bit
// int.
constexpr qint64 Day = 24 * 60 * 60 * Second;

using Mark = ServiceTimeChange::Mark;

// A change with fixed header texts, so that the tests can check those texts too after writing and
// folding. Only the block's hash and the two marks with their times vary.
ServiceTimeChange change(const QString &hash, Mark started, qint64 startedMs, Mark finished,
                         qint64 finishedMs)
{
    ServiceTimeChange c;
    c.receiptCid = QStringLiteral("cid");
    c.stationHash = hash;
    c.receiptId = QStringLiteral("7");
    c.orderNumber = QStringLiteral("007");
    c.stationName = QStringLiteral("Grill");
    c.lineCount = 2;
    c.receivedMs = 1;
    c.started = started;
    c.startedMs = startedMs;
    c.finished = finished;
    c.finishedMs = finishedMs;
    return c;
}

// "F10 C S5 K": fill with 10, clear, set 5, keep.
QList<std::pair<Mark, qint64>> steps(const QString &text)
{
    // Each word is a letter for the mark followed by its time. C and K have no digits, so their
    // time reads as 0; a letter other than F, S or C counts as keep.
    QList<std::pair<Mark, qint64>> result;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QChar kind = word.at(0);
        const qint64 ms = word.mid(1).toLongLong();
        const Mark mark = kind == QLatin1Char('F') ? Mark::Fill
                : kind == QLatin1Char('S')         ? Mark::Set
                : kind == QLatin1Char('C')         ? Mark::Clear
                                                   : Mark::Keep;
        result.append({ mark, ms });
    }
    return result;
}

// Looks for hash and receipt together, because the tests share one box and reuse the hash "k" for
// different receipts. The first match is returned, or nothing.
std::optional<ServiceTime> rowOf(const QList<ServiceTime> &rows, const QString &hash,
                                 const QString &cid = QStringLiteral("cid"))
{
    for (const ServiceTime &row : rows) {
        if (row.stationHash == hash && row.receiptCid == cid)
            return row;
    }
    return std::nullopt;
}

// Gives a missing time a word of its own, so it cannot be confused with a time of 0.
QString timeText(std::optional<qint64> ms)
{
    return ms ? QString::number(*ms) : QStringLiteral("none");
}

} // namespace

// The storage and its box stay open across all the tests, while the store is built anew by the
// tests that need one. Rows of earlier tests are therefore still in the box, and each test keeps
// to its own receipt cid.
class tst_ServiceTimes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void foldedChangesWriteLikeSingleOnes_data();
    void foldedChangesWriteLikeSingleOnes();
    void olderBoxIsUpgraded();

    void receivedWithTheOrder_data();
    void receivedWithTheOrder();
    void startFinishRecallAndBackToNew();
    void cancellationIsNotTimed();
    void cancelledLineDoesNotHoldTheFinish();
    void recordsOlderThan90DaysGoAtTheClearing_data();
    void recordsOlderThan90DaysGoAtTheClearing();
    void statisticsIncludeUnsavedChanges();

private:
    void makeStore();
    // The record of block "k" of receipt m_cid as the box holds it after a save.
    std::optional<ServiceTime> saved(const QString &hash = QStringLiteral("k"));
    Station card() const;
    // Saves the orders as a side effect, through saved(), so each check also moves the box up to
    // the store's present state.
    QString times(const QString &hash = QStringLiteral("k"));

    // The receipt that saved() and times() look up. A test has to set it before the first check,
    // or the row is not found.
    QString m_cid;

    BoardFixture m_board;
    // The store's wall clock in milliseconds. Tests move time by assigning to it.
    qint64 m_now = 0;
    // Comes before the history and the actions, which are handed a plain pointer to it, so they
    // are destroyed first.
    std::unique_ptr<OrderNotifier> m_store;
    std::unique_ptr<RecallHistory> m_history;
    std::unique_ptr<BoardActions> m_actions;
};

// Runs once. The translations are loaded after the language is set, and the tests stop here if
// they cannot be.
void tst_ServiceTimes::initTestCase()
{
    QVERIFY(m_board.open(false));
    // The recall's message reads its text.
    StorageHelper::instance()->setKitLanguage(QStringLiteral("en"));
    QVERIFY(BoardFixture::loadBundledTranslations());
}

// Sets the options again before each row, because receivedWithTheOrder() changes the position
// type. The clock returns to 1000 seconds, the "received 1000" of the expected texts.
void tst_ServiceTimes::init()
{
    StorageHelper::instance()->setSendNotfToTerminal(QStringLiteral("disabled"));
    StorageHelper::instance()->setManagementType(QStringLiteral("singleBulk"));
    StorageHelper::instance()->setPositionType(QStringLiteral("right"));
    m_now = 1000 * Second;
}

// Takes the objects down in the reverse order of makeStore(), since the actions and the history
// point to the store. startFinishRecallAndBackToNew() also calls it in the middle of its run to
// stand for the program ending; the second call by Qt Test then resets what that test built
// afterwards.
void tst_ServiceTimes::cleanup()
{
    m_actions.reset();
    m_history.reset();
    m_store.reset();
}

void tst_ServiceTimes::cleanupTestCase()
{
    m_board.close();
}

// Builds a store with the history and actions that work on it. Calling it again after cleanup()
// gives a store without orders until loadStoredOrders() is called.
void tst_ServiceTimes::makeStore()
{
    m_store = std::make_unique<OrderNotifier>();
    // Stops the ticking clock, so nothing happens in the store between the steps of a test.
    m_store->cookingClock()->stop();
    // Reads m_now at each call and does not copy it, so a later assignment reaches the store at
    // once.
    m_store->setWallClock([this] { return m_now; });
    m_history = std::make_unique<RecallHistory>();
    m_history->setStore(m_store.get());
    m_actions = std::make_unique<BoardActions>();
    m_actions->setStore(m_store.get());
    // The actions need the same history that the test recalls from, or recall() would not know of
    // their steps.
    m_actions->setHistory(m_history.get());
}

// Has the store save, waits until that is on disk and reads the row back from the box, so the
// tests judge what was stored and not what the store remembers. A save that times out, a failed
// read and a missing row all give an empty result.
std::optional<ServiceTime> tst_ServiceTimes::saved(const QString &hash)
{
    OrderBox *box = StorageHelper::instance()->orderBox();
    if (!box->waitForDurable(m_store->saveOrders(), 10000))
        return std::nullopt;
    const std::optional<QList<ServiceTime>> rows = box->readServiceTimes(0);
    return rows ? rowOf(*rows, hash, m_cid) : std::nullopt;
}

// Puts the three times into one line, in whole seconds, so a single comparison covers them and a
// failure shows all three. With 1,060,000 ms the start reads "started 1060".
QString tst_ServiceTimes::times(const QString &hash)
{
    const std::optional<ServiceTime> row = saved(hash);
    if (!row)
        return QStringLiteral("no row");
    return QStringLiteral("received %1 started %2 finished %3")
            .arg(timeText(row->receivedMs / Second),
                 timeText(row->startedMs ? std::optional<qint64>(*row->startedMs / Second)
                                         : std::nullopt),
                 timeText(row->finishedMs ? std::optional<qint64>(*row->finishedMs / Second)
                                          : std::nullopt));
}

// The first block of the first order in the All tab, or an empty block if there is none. Callers
// fetch it anew for each action, so that they pass the block as it stands then.
Station tst_ServiceTimes::card() const
{
    const QList<Order> &view = OrderListModel::view(m_store.get(), OrderListModel::Tab::All);
    return view.isEmpty() || view.first().stations.isEmpty() ? Station()
                                                             : view.first().stations.first();
}

// The rows spell out what the marks do. Fill writes only into an empty time, so F10 F20 leaves 10;
// Set replaces what is there, so F10 S20 gives 20; Clear empties it, after which a Fill works
// again, so F10 C F30 gives 30; Keep changes nothing.
void tst_ServiceTimes::foldedChangesWriteLikeSingleOnes_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("expected");

    QTest::newRow("fill") << "F10" << "10";
    QTest::newRow("a second fill keeps the first") << "F10 F20" << "10";
    QTest::newRow("fill, clear") << "F10 C" << "none";
    QTest::newRow("fill, clear, fill") << "F10 C F30" << "30";
    QTest::newRow("set, then fill keeps the set") << "S5 F7" << "5";
    QTest::newRow("clear, then fill") << "C F8" << "8";
    QTest::newRow("fill, set, clear") << "F10 S20 C" << "none";
    QTest::newRow("fill, set") << "F10 S20" << "20";
    QTest::newRow("keep on a new row") << "K" << "none";
    QTest::newRow("fill, keep") << "F10 K" << "10";
}

// Writes the same sequence to two blocks, step by step to one and folded into a single change to
// the other. Both must end alike, since the store may gather several changes before a save.
void tst_ServiceTimes::foldedChangesWriteLikeSingleOnes()
{
    QFETCH(QString, sequence);
    QFETCH(QString, expected);

    // A box of its own for each row, so both blocks begin without a record.
    QTemporaryDir dir;
    OrderBox box;
    QVERIFY(box.open(dir.filePath(QStringLiteral("orders.sqlite"))));
    // The same steps on both times: once a write per step, once folded into one write.
    std::optional<ServiceTimeChange> folded;
    for (const auto &[mark, ms] : steps(sequence)) {
        OrderBoxChanges one;
        one.serviceTimes.append(change(QStringLiteral("single"), mark, ms, mark, ms));
        // Waiting after each step makes it a write of its own, which meets in the database what
        // the step before has left there.
        QVERIFY(box.waitForDurable(box.putChanges(one)));
        const ServiceTimeChange step = change(QStringLiteral("folded"), mark, ms, mark, ms);
        // The first step becomes the change itself and the later ones are absorbed in order. Order
        // matters: fill then clear leaves nothing, while clear then fill leaves the fill.
        if (folded)
            folded->absorb(step);
        else
            folded = step;
    }
    OrderBoxChanges all;
    // folded is set here, because each row has at least one step.
    all.serviceTimes.append(*folded);
    QVERIFY(box.waitForDurable(box.putChanges(all)));

    const std::optional<QList<ServiceTime>> rows = box.readServiceTimes(0);
    QVERIFY(rows);
    for (const QString &hash : { QStringLiteral("single"), QStringLiteral("folded") }) {
        const std::optional<ServiceTime> row = rowOf(*rows, hash);
        // Checked before the row is used, and the hash in the message tells which of the two
        // blocks is missing.
        QVERIFY2(row, qPrintable(hash));
        QCOMPARE(timeText(row->startedMs), expected);
        QCOMPARE(timeText(row->finishedMs), expected);
        // The header texts must survive the folding as well as the times.
        QCOMPARE(row->receivedMs, qint64(1));
        QCOMPARE(row->receiptId, QStringLiteral("7"));
        QCOMPARE(row->orderNumber, QStringLiteral("007"));
        QCOMPARE(row->stationName, QStringLiteral("Grill"));
        QCOMPARE(row->lineCount, qint64(2));
    }
}

// Makes a file of the older layout by taking the new table out of a current one, then checks a
// read before the upgrade, the upgrade on opening, and the writing of records after it.
void tst_ServiceTimes::olderBoxIsUpgraded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orders.sqlite"));
    const QJsonArray orders{ QJsonObject{ { QStringLiteral("receiptId"), QStringLiteral("r1") } } };
    {
        // The inner scope closes this box before the file is changed through a connection of its
        // own.
        OrderBox box;
        QVERIFY(box.open(path));
        QVERIFY(box.waitForDurable(box.put(orders)));
    }
    // Back to the layout before the records.
    {
        // A named connection, so it stays apart from the default one and can be removed by its
        // name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("DROP TABLE service_times")));
        // The version number has to go back together with the table; otherwise the box would take
        // the file for a current one and have no reason to add the table.
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = 1")));
        db.close();
    }
    // Stands outside the block on purpose: Qt wants all database and query objects of a connection
    // to be gone before it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("old"));

    // A reader of the old layout finds no records, and changes nothing.
    QString error;
    const auto before = OrderBox::readServiceTimesFile(path, 0, &error);
    // A file without the table is an empty result and not an error, so the two are checked apart:
    // first that there is a list, then that it has no entries.
    QVERIFY2(before, qPrintable(error));
    QVERIFY(before->isEmpty());

    OrderBox box;
    QVERIFY(box.open(path, &error));
    // The upgrade must leave the orders as they were.
    QCOMPARE(box.read(), std::optional<QJsonArray>(orders));
    OrderBoxChanges changes;
    // A write to the new table, which shows that the upgrade made it usable and did not just raise
    // the version.
    changes.serviceTimes.append(change(QStringLiteral("k"), Mark::Fill, 5, Mark::Keep, 0));
    QVERIFY(box.waitForDurable(box.putChanges(changes)));
    const auto rows = box.readServiceTimes(0);
    QVERIFY(rows);
    QCOMPARE(rows->size(), 1);
    QCOMPARE(rows->first().startedMs, std::optional<qint64>(5));
    box.close();
    // Reads the file once more by its path, now in the new layout and with the box closed.
    const auto after = OrderBox::readServiceTimesFile(path, 0, &error);
    QVERIFY(after);
    QCOMPARE(after->size(), 1);
}

// The time of receipt comes from the clock for an order that arrives now, and from the journal for
// one accepted earlier. The position option puts new orders at either end of the list, and the
// record must not depend on it.
void tst_ServiceTimes::receivedWithTheOrder_data()
{
    QTest::addColumn<ProductStatus>("arrivesAs");
    QTest::addColumn<bool>("fromJournal");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("expected");

    QTest::newRow("manual receive") << ProductStatus::new_ << false << "right"
                                    << "received 1000 started none finished none";
    QTest::newRow("manual receive, new orders in front")
            << ProductStatus::new_ << false << "left" << "received 1000 started none finished none";
    // Lines that arrive in progress count as started at once, so the start equals the receipt.
    QTest::newRow("automatic receive: started on arrival") << ProductStatus::inProgress << false
                                                           << "right"
                                                           << "received 1000 started 1000 finished none";
    // The clock stands at 1000, but the entry was accepted at 400, and the earlier time is the one
    // that must be stored.
    QTest::newRow("journal entry: received when it was accepted")
            << ProductStatus::new_ << true << "left" << "received 400 started none finished none";
}

void tst_ServiceTimes::receivedWithTheOrder()
{
    QFETCH(ProductStatus, arrivesAs);
    QFETCH(bool, fromJournal);
    QFETCH(QString, position);
    QFETCH(QString, expected);

    // Has to come before the order is accepted, since it decides at which end the order is put.
    StorageHelper::instance()->setPositionType(position);
    // The rows share one box, so each needs a receipt of its own; otherwise a row could find the
    // times of the one before.
    m_cid = QStringLiteral("c-arrival-") + QString::fromLatin1(QTest::currentDataTag());
    makeStore();
    // An order already on the board, so that the new one takes one end of the list.
    m_store->acceptOrderr(order(QStringLiteral("0"), m_cid + QStringLiteral("-before"),
                                { station(QStringLiteral("k"), { line(QStringLiteral("z")) }) }));
    const Order o = order(QStringLiteral("1"), m_cid,
                          { station(QStringLiteral("k"), { line(QStringLiteral("a"), arrivesAs),
                                                           line(QStringLiteral("b"), arrivesAs) }) });
    // Both ways bring in the same order. Only the merge is told when it was accepted.
    if (fromJournal)
        m_store->mergeOrder(o, 400 * Second);
    else
        m_store->acceptOrderr(o);
    QCOMPARE(times(), expected);
    const std::optional<ServiceTime> row = saved();
    QVERIFY(row);
    QCOMPARE(row->receiptCid, m_cid);
    QCOMPARE(row->receiptId, QStringLiteral("1"));
    QCOMPARE(row->stationName, QStringLiteral("Station k"));
    // The block's lines a and b, counted by line.
    QCOMPARE(row->lineCount, qint64(2));
}

// Follows one block with two lines through its life. The start is the first moment a line leaves
// "new" and stays until all lines are new again; the finish is there only while the whole block is
// ready.
void tst_ServiceTimes::startFinishRecallAndBackToNew()
{
    makeStore();
    // Kept as shared pointers, so the test can press the button for a line and see its status
    // change.
    const OrderProductPtr a = line(QStringLiteral("a"));
    const OrderProductPtr b = line(QStringLiteral("b"));
    m_cid = QStringLiteral("c-flow");
    m_store->acceptOrderr(order(QStringLiteral("1"), m_cid,
                                { station(QStringLiteral("k"), { a, b }) }));
    QCOMPARE(times(), QStringLiteral("received 1000 started none finished none"));

    m_now = 1060 * Second;
    QVERIFY(m_actions->productButton(QStringLiteral("1"), a)); // start a
    QCOMPARE(times(), QStringLiteral("received 1000 started 1060 finished none"));

    m_now = 1100 * Second;
    // The second press on the same line makes it ready. One ready line does not finish the block
    // while b is still new.
    QVERIFY(m_actions->productButton(QStringLiteral("1"), a)); // finish a, b still new
    QCOMPARE(times(), QStringLiteral("received 1000 started 1060 finished none"));

    m_now = 1150 * Second;
    // b begins at 1150, but the block already has its start from a, and that first start is kept.
    QVERIFY(m_actions->receiveAll(QStringLiteral("1"), card())); // b in progress
    QCOMPARE(times(), QStringLiteral("received 1000 started 1060 finished none"));

    m_now = 1200 * Second;
    // Makes the remaining line ready, so the whole block is done and gets its finish at 1200.
    QVERIFY(m_actions->stationReady(QStringLiteral("1"), card()));
    QCOMPARE(times(), QStringLiteral("received 1000 started 1060 finished 1200"));

    m_now = 1300 * Second;
    m_history->recall(); // b back in progress: the finish goes, the start stays
    QCOMPARE(b->status, ProductStatus::inProgress);
    QCOMPARE(times(), QStringLiteral("received 1000 started 1060 finished none"));

    m_now = 1350 * Second;
    // Finishing again after the recall stores the new moment, 1350, and not the old 1200.
    QVERIFY(m_actions->stationReady(QStringLiteral("1"), card()));
    QCOMPARE(times(), QStringLiteral("received 1000 started 1060 finished 1350"));

    // A restart: the store reads its orders back and knows where each block stands.
    cleanup();
    // Fetched before close(), so that the same folder can be opened again as the restarted program
    // would do.
    const QString dataDir = StorageHelper::instance()->dataDir();
    StorageHelper::instance()->close();
    QVERIFY(StorageHelper::instance()->open(dataDir));
    makeStore();
    // Moved on before loading: if reading the orders back set any time anew, a 1400 would show in
    // the next check.
    m_now = 1400 * Second;
    QVERIFY(m_store->loadStoredOrders());
    QCOMPARE(times(), QStringLiteral("received 1000 started 1060 finished 1350"));

    // After the restart the pointers a and b belong to the old store, so the lines have to be
    // looked up in the new one by hash. An unknown hash gives a null pointer.
    const auto storedLine = [this](const QString &hash) {
        for (const Station &s : m_store->getOrders().first().stations)
            for (const OrderProductPtr &l : s.orderProducts)
                if (l->productHash == hash)
                    return l;
        return OrderProductPtr();
    };
    QVERIFY(m_actions->changeStatus(QVariant::fromValue(storedLine(QStringLiteral("b"))),
                                    QStringLiteral("new_")));
    // a is still ready: the block was begun, only its finish goes.
    QCOMPARE(times(), QStringLiteral("received 1000 started 1060 finished none"));

    m_now = 1450 * Second;
    // Now no line is begun any more, so the start goes too; the time of receipt stays.
    QVERIFY(m_actions->changeStatus(QVariant::fromValue(storedLine(QStringLiteral("a"))),
                                    QStringLiteral("new_")));
    QCOMPARE(times(), QStringLiteral("received 1000 started none finished none"));

    m_now = 1500 * Second;
    // With the start cleared, this one counts as the first again and is stored as 1500.
    QVERIFY(m_actions->changeStatus(QVariant::fromValue(storedLine(QStringLiteral("a"))),
                                    QStringLiteral("inProgress")));
    QCOMPARE(times(), QStringLiteral("received 1000 started 1500 finished none"));

    m_now = 1600 * Second;
    // a alone does not finish the block. b then goes straight from new to ready, which completes
    // it at 1600.
    QVERIFY(m_actions->changeStatus(QVariant::fromValue(storedLine(QStringLiteral("a"))),
                                    QStringLiteral("ready")));
    QVERIFY(m_actions->changeStatus(QVariant::fromValue(storedLine(QStringLiteral("b"))),
                                    QStringLiteral("ready")));
    QCOMPARE(times(), QStringLiteral("received 1000 started 1500 finished 1600"));
}

// A cancellation arrives as a second block under the same receipt and station hash. It must
// neither change the kitchen block's record nor get one of its own, even after it has been
// confirmed.
void tst_ServiceTimes::cancellationIsNotTimed()
{
    makeStore();
    m_cid = QStringLiteral("c-cancel");
    m_store->acceptOrderr(order(QStringLiteral("2"), m_cid,
                                { station(QStringLiteral("k"), { line(QStringLiteral("a"), ProductStatus::new_, 2),
                                                                 line(QStringLiteral("b")) }) }));
    m_now = 1100 * Second;
    // A separate object with the same line hash, so marking it as cancelled does not touch the
    // line already in the store.
    OrderProductPtr cancelled = line(QStringLiteral("a"), ProductStatus::new_, 2);
    cancelled->isAbort = true;
    m_store->acceptOrderr(order(QStringLiteral("2"), QStringLiteral("c-cancel"),
                                { station(QStringLiteral("k"), { cancelled }, StationStatus::new_, true) }));
    // The cancellation, a block of its own with the same hash, adds nothing to the times.
    QCOMPARE(times(), QStringLiteral("received 1000 started none finished none"));
    // Still the two lines of the kitchen's block; the cancelled one is not added.
    QCOMPARE(saved()->lineCount, qint64(2));

    m_now = 1200 * Second;
    // Both blocks have the hash "k", and card() would return whichever comes first, so the
    // cancellation is picked by its flag.
    Station abortCard;
    for (const Station &s : OrderListModel::view(m_store.get(), OrderListModel::Tab::All).first().stations)
        if (s.isAbort)
            abortCard = s;
    QVERIFY(m_actions->abortAll(QStringLiteral("2"), abortCard));
    // Its lines are ready now; the kitchen's block was never finished.
    QCOMPARE(times(), QStringLiteral("received 1000 started none finished none"));
    // times() above has just saved, so the box can be read directly. Counting rows catches an
    // extra record, which a lookup by hash would pass over.
    const std::optional<QList<ServiceTime>> rows =
            StorageHelper::instance()->orderBox()->readServiceTimes(0);
    QVERIFY(rows);
    QCOMPARE(std::count_if(rows->cbegin(), rows->cend(),
                           [](const ServiceTime &r) { return r.receiptCid == QLatin1String("c-cancel"); }),
             1);
}

// A POS may send a cancelled line inside a kitchen block; the guests see the order Ready once
// the rest is made, and the block is finished then too.
void tst_ServiceTimes::cancelledLineDoesNotHoldTheFinish()
{
    // bread is cancelled and is not touched again in this test, so if the finish waited for all
    // lines it would not come.
    makeStore();
    const OrderProductPtr soup = line(QStringLiteral("soup"));
    OrderProductPtr bread = line(QStringLiteral("bread"));
    bread->isAbort = true;
    m_cid = QStringLiteral("c-mixed");
    m_store->acceptOrderr(order(QStringLiteral("3"), m_cid,
                                { station(QStringLiteral("k"), { soup, bread }) }));
    m_now = 1060 * Second;
    QVERIFY(m_actions->productButton(QStringLiteral("3"), soup)); // start
    m_now = 1100 * Second;
    // soup is the only line left to make; with it ready, the block is finished at 1100.
    QVERIFY(m_actions->productButton(QStringLiteral("3"), soup)); // ready
    QCOMPARE(times(), QStringLiteral("received 1000 started 1060 finished 1100"));
}

// The limit is inclusive: a record exactly 90 days old stays, and one millisecond more removes it.
void tst_ServiceTimes::recordsOlderThan90DaysGoAtTheClearing_data()
{
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("kept");

    QTest::newRow("89 days") << 89 * Day << true;
    QTest::newRow("exactly 90 days") << 90 * Day << true;
    QTest::newRow("90 days and a millisecond") << 90 * Day + 1 << false;
    QTest::newRow("400 days") << 400 * Day << false;
}

// Saves one block of the given age and a fresh one, runs the clearing at a fixed moment and looks
// at which records are left.
void tst_ServiceTimes::recordsOlderThan90DaysGoAtTheClearing()
{
    QFETCH(qint64, ageMs);
    QFETCH(bool, kept);

    makeStore();
    const qint64 clearingAt = QDateTime(QDate(2027, 1, 2), QTime(4, 0)).toMSecsSinceEpoch();
    const QString cid = QStringLiteral("c-age-%1").arg(ageMs);
    // The store takes the time of receipt from the clock, so setting the clock back gives the
    // record its age.
    m_now = clearingAt - ageMs;
    m_store->acceptOrderr(order(QStringLiteral("3"), cid,
                                { station(QStringLiteral("age"), { line(QStringLiteral("a")) }) }));
    // A newer block saved beside it stays in any case.
    m_now = clearingAt;
    m_store->acceptOrderr(order(QStringLiteral("4"), cid + QStringLiteral("-new"),
                                { station(QStringLiteral("age"), { line(QStringLiteral("a")) }) }));
    // saved() looks for this receipt, and its save covers the newer order too.
    m_cid = cid;
    // Without this check, the rows that expect a removal could pass because the record had not
    // been written at all.
    QVERIFY(saved(QStringLiteral("age")));

    OrderClearing::clearCache(m_store.get(), false, QDateTime::fromMSecsSinceEpoch(clearingAt));
    OrderBox *box = StorageHelper::instance()->orderBox();
    // The clearing only hands its changes to the box. Waiting for the last ticket makes sure that
    // they are done before the read.
    QVERIFY(box->waitForDurable(box->lastTicket()));
    const std::optional<QList<ServiceTime>> rows = box->readServiceTimes(0);
    QVERIFY(rows);
    // Goes by receipt, because both blocks have the same station hash.
    const auto has = [&rows](const QString &receipt) {
        return std::any_of(rows->cbegin(), rows->cend(),
                           [&receipt](const ServiceTime &r) { return r.receiptCid == receipt; });
    };
    QCOMPARE(has(cid), kept);
    QVERIFY(has(cid + QStringLiteral("-new")));
}

// Starts and finishes a block without saving and then opens the statistics. The figures can
// include it only if loading has the store write its changes first.
void tst_ServiceTimes::statisticsIncludeUnsavedChanges()
{
    makeStore();
    // Noon in local time, so the hour added below for the screen's clock does not pass midnight
    // and "today" stays the same day.
    const qint64 today = QDateTime(QDate(2027, 1, 2), QTime(12, 0)).toMSecsSinceEpoch();
    m_now = today;
    const OrderProductPtr a = line(QStringLiteral("a"));
    m_store->acceptOrderr(order(QStringLiteral("5"), QStringLiteral("c-stats"),
                                { station(QStringLiteral("stats"), { a }) }));
    m_now = today + 60 * Second;
    QVERIFY(m_actions->productButton(QStringLiteral("5"), a));
    // Started at 60 and finished at 150 seconds, which makes the 90 seconds expected below.
    m_now = today + 150 * Second;
    QVERIFY(m_actions->productButton(QStringLiteral("5"), a));
    // Not saved yet: the screen has the store save before it reads.
    QCOMPARE(a->status, ProductStatus::ready);

    StatisticsState state;
    state.setStore(m_store.get());
    // A fixed time one hour after the order, so the figures do not depend on the day the test
    // runs.
    state.setClock([today] { return QDateTime::fromMSecsSinceEpoch(today + 3600 * Second); });
    state.load();
    // Loading ends later, so the check is repeated while the event loop runs, until it holds or
    // the time limit passes.
    QTRY_VERIFY(state.loaded());
    QCOMPARE(state.error(), QString());
    // At least one and not exactly one, because the shared box may hold blocks from other tests.
    QVERIFY(state.finishedToday() >= 1);
    bool found = false;
    // The station name is used by this test alone, so its figures can be compared exactly.
    for (const QVariant &entry : state.stations()) {
        const QVariantMap station = entry.toMap();
        if (station.value(QStringLiteral("name")).toString() != QLatin1String("Station stats"))
            continue;
        found = true;
        QCOMPARE(station.value(QStringLiteral("finished")).toInt(), 1);
        QCOMPARE(station.value(QStringLiteral("averageSeconds")).toInt(), 90);
        QCOMPARE(station.value(QStringLiteral("p90Seconds")).toInt(), 90);
    }
    // Without this, a missing station would skip the comparisons in the loop and the test would
    // pass.
    QVERIFY(found);
    const QVariantList hours = state.hours();
    QCOMPARE(hours.size(), 24);
    // The hour is worked out in local time, as the entries are, which keeps the index right in any
    // zone.
    const int hour = QDateTime::fromMSecsSinceEpoch(today).time().hour();
    QVERIFY(hours.at(hour).toMap().value(QStringLiteral("orders")).toInt() >= 1);
}

// Unlike the tests run without a GUI, this one gets the fuller application object, as it works
// with the board's own classes.
QTEST_MAIN(tst_ServiceTimes)
#include "tst_service_times.moc"

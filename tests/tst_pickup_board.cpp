// The guests' view of the store: which number an order shows, when it is preparing or ready,
// how long it stays ready, and that the page's document follows the store.

#include "board_fixture.h"
#include "hand_clock.h"
#include "helper/storage_helper.h"
#include "models/order.h"
#include "models/order_product.h"
#include "models/station.h"
#include "net/pickup_snapshot.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/order_notifier.h"
#include "notifiers/pickup_board.h"
#include "storage/order_box.h"
#include "storage/settings_store.h"
#include "store_fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

// Lets an Order travel through a test table as a column of stage_data(). The macro has to stand
// outside any namespace and before the first use of the type there.
Q_DECLARE_METATYPE(Order)

using namespace StoreFixtures;
using Stage = PickupBoard::Stage;

namespace {

// In milliseconds, the unit of both the hand clock and the wall clock in these tests. Being
// qint64, it keeps products such as 40 * Minute in 64 bits.
constexpr qint64 Minute = 60 * 1000;

Order numbered(const QString &id, const QString &cid, const QString &orderNumber,
               const QList<Station> &stations)
{
    Order result = order(id, cid, stations);
    result.orderNumber = orderNumber;
    return result;
}

// Hashes come from cid: "a" gives station "a-s" and line "a-l". Calling it again with the same cid
// describes the same order with new line objects, as a repeated delivery to the store would.
Order readyOrder(const QString &id, const QString &cid)
{
    return numbered(id, cid, id, { station(cid + QStringLiteral("-s"),
                                           { line(cid + QStringLiteral("-l"), ProductStatus::ready) },
                                           StationStatus::ready) });
}

// Uses the same hashes as readyOrder(). Storing newOrder() and later readyOrder() with one cid
// therefore reads as the same line having become ready.
Order newOrder(const QString &id, const QString &cid)
{
    return numbered(id, cid, id, { station(cid + QStringLiteral("-s"),
                                           { line(cid + QStringLiteral("-l")) }) });
}

// Cancelling is a flag beside the status, so a cancelled line can still be new or in progress. The
// stage has to look at both.
OrderProductPtr cancelledLine(const QString &hash, ProductStatus status)
{
    OrderProductPtr result = line(hash, status);
    result->isAbort = true;
    return result;
}

// Text that isn't valid JSON gives an empty object, so a broken document fails the checks that
// expect numbers or titles, but not those that expect an empty list.
QJsonObject documentOf(const PickupSnapshot &snapshot)
{
    return QJsonDocument::fromJson(snapshot.document().json).object();
}

// A missing key reads as an empty list. The entries must be JSON strings: a bare number would turn
// into an empty text here and fail the comparison.
QStringList listOf(const QJsonObject &document, const char *name)
{
    QStringList numbers;
    for (const QJsonValue &value : document.value(QLatin1String(name)).toArray())
        numbers.append(value.toString());
    return numbers;
}

} // namespace

class tst_PickupBoard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this before every test function and again before every row of a table, so
    // settings written by one row don't reach the next.
    void init();

    void displayNumber_data();
    void displayNumber();
    void stage_data();
    void stage();
    void listsAndDocument();
    void oneEntryPerReceipt();
    void readyTimeOut_data();
    void readyTimeOut();
    void backToPreparingStartsTheMinutesAfresh();
    void droppedByTheStore();
    void readyInTheOrderTheyBecameReady();
    void readyMomentSurvivesARestart_data();
    void readyMomentSurvivesARestart();
    void storeChangesAreCoalesced();

private:
    // Member order matters: members are destroyed in reverse, so the board goes before the store
    // it points to. The test keeps a share of the snapshot to read what was published, and of the
    // clock to move the time.
    struct Board
    {
        std::unique_ptr<OrderNotifier> store;
        std::shared_ptr<PickupSnapshot> snapshot = std::make_shared<PickupSnapshot>();
        std::shared_ptr<HandClock> clock = std::make_shared<HandClock>();
        std::unique_ptr<PickupBoard> board;
    };
    static Board boardWith(const QList<Order> &orders);

    BoardFixture m_fixture;
};

tst_PickupBoard::Board tst_PickupBoard::boardWith(const QList<Order> &orders)
{
    Board result;
    result.store = BoardFixture::storeWith(orders);
    // The board gets a plain pointer to the store. Returning the struct moves the unique_ptr but
    // not the store behind it, so the pointer stays valid. The first lists are built here, which
    // is why tests can read them without calling rebuild().
    result.board = std::make_unique<PickupBoard>(result.store.get(), result.snapshot, result.clock);
    return result;
}

void tst_PickupBoard::initTestCase()
{
    QVERIFY(m_fixture.open(false));
    // The titles compared in listsAndDocument() come from these translations, in English and in
    // Azerbaijani.
    QVERIFY(BoardFixture::loadBundledTranslations());
}

void tst_PickupBoard::cleanupTestCase()
{
    m_fixture.close();
}

void tst_PickupBoard::init()
{
    // listsAndDocument() leaves the language at "az", and other tests compare English text.
    StorageHelper::instance()->setKitLanguage(QStringLiteral("en"));
    // readyTimeOut() stores its minutes in the shared settings. Its "default" row needs the key
    // absent, not merely set to some number.
    StorageHelper::instance()->settings()->remove(SettingsStore::Space::Pickup,
                                                  QStringLiteral("readyMinutes"));
}

// The number is picked in three steps: order number, then daily number, then receipt id. An empty
// text or the exact word "null" passes the choice to the next step.
void tst_PickupBoard::displayNumber_data()
{
    QTest::addColumn<QString>("orderNumber");
    QTest::addColumn<QString>("dailyId");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char *name, const char *orderNumber, const char *dailyId,
                        const char *id, const char *expected) {
        QTest::newRow(name) << QString::fromLatin1(orderNumber) << QString::fromLatin1(dailyId)
                            << QString::fromLatin1(id) << QString::fromLatin1(expected);
    };
    row("order number", "101", "7", "50001", "101");
    // The text "0" is not empty, so it is shown and the daily number 7 is not used.
    row("order number 0 is a number", "0", "7", "50001", "0");
    row("empty order number: daily number", "", "7", "50001", "7");
    row("\"null\" order number: daily number", "null", "7", "50001", "7");
    row("no daily number either: receipt id", "null", "", "50001", "50001");
    // Both ways of having no number in one row: the order number is empty, the daily number is
    // "null", and the receipt id remains.
    row("\"null\" daily number: receipt id", "", "null", "50001", "50001");
    // The comparison is case-sensitive, so only the lower-case word means that there is no number.
    row("\"NULL\" is a number as sent", "NULL", "7", "50001", "NULL");
}

void tst_PickupBoard::displayNumber()
{
    QFETCH(QString, orderNumber);
    QFETCH(QString, dailyId);
    QFETCH(QString, id);
    QFETCH(QString, expected);
    // An order without stations is enough, because the number depends on the order's own fields
    // and not on its lines.
    Order subject = order(id, QStringLiteral("c"));
    subject.orderNumber = orderNumber;
    subject.dailyId = dailyId;
    QCOMPARE(PickupBoard::displayNumber(subject), expected);
}

// Cancelled and removed lines are left out first. Of the lines that remain, one that isn't ready
// makes the order Preparing, all ready makes it Ready, and no line left gives None.
void tst_PickupBoard::stage_data()
{
    QTest::addColumn<Order>("subject");
    QTest::addColumn<Stage>("expected");

    const auto ready = [](const char *hash) {
        return line(QString::fromLatin1(hash), ProductStatus::ready);
    };
    const auto open = [](const char *hash, ProductStatus status = ProductStatus::new_) {
        return line(QString::fromLatin1(hash), status);
    };
    QTest::newRow("every line new") << oneBlockOrder({ open("a"), open("b") }) << Stage::Preparing;
    QTest::newRow("one in progress, one ready")
            << oneBlockOrder({ open("a", ProductStatus::inProgress), ready("b") })
            << Stage::Preparing;
    QTest::newRow("every line ready") << oneBlockOrder({ ready("a"), ready("b") }) << Stage::Ready;
    // The cancelled line is still new, but nobody will make it; counted in, it would hold the
    // order in Preparing for good.
    QTest::newRow("ready, and a cancelled line still new")
            << oneBlockOrder({ ready("a"), cancelledLine(QStringLiteral("b"), ProductStatus::new_) })
            << Stage::Ready;
    QTest::newRow("ready, and a removed line")
            << oneBlockOrder({ ready("a"), open("b", ProductStatus::removed) }) << Stage::Ready;
    // The line in the second station has no abort flag of its own. It is the station's flag, the
    // last argument, that keeps it from holding the order back.
    QTest::newRow("ready, and a cancellation block still new")
            << order(QStringLiteral("1"), QStringLiteral("c"),
                     { station(QStringLiteral("s"), { ready("a") }, StationStatus::ready),
                       station(QStringLiteral("x"), { open("a2") }, StationStatus::new_, true) })
            << Stage::Ready;
    // The stage belongs to the whole order: guests can't collect it while another station is still
    // working.
    QTest::newRow("one station ready, another new")
            << order(QStringLiteral("1"), QStringLiteral("c"),
                     { station(QStringLiteral("s"), { ready("a") }, StationStatus::ready),
                       station(QStringLiteral("t"), { line(QStringLiteral("b")) }) })
            << Stage::Preparing;
    // Neither line counts, one being cancelled and the other removed. None keeps such an order out
    // of both lists, where "all ready" would be true of an empty set.
    QTest::newRow("only cancelled lines")
            << oneBlockOrder({ cancelledLine(QStringLiteral("a"), ProductStatus::inProgress),
                               line(QStringLiteral("b"), ProductStatus::removed) })
            << Stage::None;
    QTest::newRow("no lines at all") << order(QStringLiteral("1"), QStringLiteral("c")) << Stage::None;
}

void tst_PickupBoard::stage()
{
    QFETCH(Order, subject);
    QFETCH(Stage, expected);
    // stageOf() is static and works from the order alone, with no store, clock or time limit. The
    // limit on ready orders is applied by the board afterwards.
    QCOMPARE(PickupBoard::stageOf(subject), expected);
}

void tst_PickupBoard::listsAndDocument()
{
    Order preparing = newOrder(QStringLiteral("50001"), QStringLiteral("c1"));
    preparing.tableName = QStringLiteral("Table 7");
    preparing.waiterName = QStringLiteral("Anna");
    preparing.stations[0].orderProducts[0]->name = QStringLiteral("Caesar salad");
    Order ready = readyOrder(QStringLiteral("50002"), QStringLiteral("c2"));
    // Makes the number fall back to the daily one, so the ready list shows "12" and not "50002".
    ready.orderNumber = QStringLiteral("null");
    ready.dailyId = QStringLiteral("12");
    // Stage None, so it must appear in neither list; the exact comparisons below would show it.
    const Order cancelled = oneBlockOrder({ cancelledLine(QStringLiteral("z"), ProductStatus::new_) });
    Board subject = boardWith({ preparing, ready, cancelled });

    QCOMPARE(subject.board->preparing(), texts({ "50001" }));
    QCOMPARE(subject.board->ready(), texts({ "12" }));
    // The raw bytes are kept beside the parsed object so that the search for hidden texts covers
    // the whole document, keys included.
    const QByteArray json = subject.snapshot->document().json;
    const QJsonObject document = documentOf(*subject.snapshot);
    QCOMPARE(listOf(document, "preparing"), texts({ "50001" }));
    QCOMPARE(listOf(document, "ready"), texts({ "12" }));
    QCOMPARE(document.value(QLatin1String("preparingTitle")).toString(), QStringLiteral("Preparing"));
    QCOMPARE(document.value(QLatin1String("readyTitle")).toString(), QStringLiteral("Ready"));
    QCOMPARE(document.value(QLatin1String("pageTitle")).toString(), QStringLiteral("Orders"));
    // Guests see numbers only.
    for (const char *hidden : { "Table 7", "Anna", "Caesar salad", "c1" })
        QVERIFY2(!json.contains(hidden), hidden);

    // The titles follow the kit language.
    StorageHelper::instance()->setKitLanguage(QStringLiteral("az"));
    // The titles are put into the document by a rebuild, so the new language shows after this
    // call.
    subject.board->rebuild();
    QCOMPARE(documentOf(*subject.snapshot).value(QLatin1String("readyTitle")).toString(),
             QStringLiteral("Hazırdır"));
}

void tst_PickupBoard::oneEntryPerReceipt()
{
    // Two records of one receipt (the store merges by it) show one number.
    Board subject = boardWith({ newOrder(QStringLiteral("7"), QStringLiteral("c")),
                                newOrder(QStringLiteral("7"), QStringLiteral("c")),
                                newOrder(QStringLiteral("8"), QStringLiteral("d")) });
    // The repeated "7" is shown once, at its first position, and the order of a different receipt
    // is not affected.
    QCOMPARE(subject.board->preparing(), texts({ "7", "8" }));
}

void tst_PickupBoard::readyTimeOut_data()
{
    QTest::addColumn<int>("storedMinutes"); // 0: not stored
    QTest::addColumn<int>("expectedMinutes");

    // 0 is just the table's mark for "nothing stored"; readyTimeOut() does not write it to the
    // settings.
    QTest::newRow("default") << 0 << 10;
    QTest::newRow("stored 3") << 3 << 3;
    QTest::newRow("stored 60") << 60 << 60;
}

void tst_PickupBoard::readyTimeOut()
{
    QFETCH(int, storedMinutes);
    QFETCH(int, expectedMinutes);
    // Stored before the board is made, so that the board starts out with this limit.
    if (storedMinutes > 0)
        StorageHelper::instance()->setPickupReadyMinutes(storedMinutes);

    Board subject = boardWith({ readyOrder(QStringLiteral("1"), QStringLiteral("a")) });
    QCOMPARE(subject.board->readyMinutes(), expectedMinutes);
    QCOMPARE(subject.board->ready(), texts({ "1" }));

    // A second order turns ready later: each keeps its own minutes.
    subject.clock->now = 2 * Minute;
    // updateList() takes the full set of orders, so the first one is sent again. Its line is a new
    // object and still ready, and this must not restart its minutes.
    subject.store->updateList({ readyOrder(QStringLiteral("1"), QStringLiteral("a")),
                                readyOrder(QStringLiteral("2"), QStringLiteral("b")) });
    subject.board->rebuild();
    QCOMPARE(subject.board->ready(), texts({ "1", "2" }));

    // With the default of 10 minutes this is 599 999 ms, the last moment at which the order is
    // shown; at 600 000 ms it is gone. The limit itself already counts as over.
    subject.clock->now = expectedMinutes * Minute - 1;
    subject.board->rebuild();
    QCOMPARE(subject.board->ready(), texts({ "1", "2" }));
    subject.clock->now = expectedMinutes * Minute;
    subject.board->rebuild();
    QCOMPARE(subject.board->ready(), texts({ "2" }));
    QCOMPARE(listOf(documentOf(*subject.snapshot), "ready"), texts({ "2" }));
    // The second order became ready at minute 2, so with a limit of 10 it leaves at minute 12.
    subject.clock->now = (expectedMinutes + 2) * Minute;
    subject.board->rebuild();
    QCOMPARE(subject.board->ready(), QStringList());
    // Gone for good while the store keeps it: it does not come back by itself.
    subject.clock->now = (expectedMinutes + 30) * Minute;
    // The store still has both orders as ready. A board that simply forgot expired entries would
    // take them for newly ready and show them again.
    subject.board->rebuild();
    QCOMPARE(subject.board->ready(), QStringList());
}

void tst_PickupBoard::backToPreparingStartsTheMinutesAfresh()
{
    Board subject = boardWith({ readyOrder(QStringLiteral("1"), QStringLiteral("a")) });
    // Ready at minute 0, preparing again at 8, ready again at 9: with ten minutes the order has to
    // stay until 19.
    subject.board->setReadyMinutes(10);
    subject.clock->now = 8 * Minute;
    // The POS adds a line to the receipt: it is being prepared again.
    Order grown = readyOrder(QStringLiteral("1"), QStringLiteral("a"));
    // Put in front, so stations[0] below means the added station and not the one that was ready
    // from the start.
    grown.stations.prepend(station(QStringLiteral("t"), { line(QStringLiteral("extra")) }));
    subject.store->updateList({ grown });
    subject.board->rebuild();
    QCOMPARE(subject.board->preparing(), texts({ "1" }));
    QCOMPARE(subject.board->ready(), QStringList());

    // Changes the line alone and leaves the station's status as it was: the stage is judged by the
    // lines.
    grown.stations[0].orderProducts[0]->status = ProductStatus::ready;
    subject.store->updateList({ grown });
    // The clock is set before the rebuild because the board takes the ready moment from it; the
    // other way round it would still read minute 8.
    subject.clock->now = 9 * Minute;
    subject.board->rebuild();
    QCOMPARE(subject.board->preparing(), QStringList());
    QCOMPARE(subject.board->ready(), texts({ "1" }));
    // Ten minutes from the second time it was ready, not the first.
    subject.clock->now = 18 * Minute;
    subject.board->rebuild();
    QCOMPARE(subject.board->ready(), texts({ "1" }));
    subject.clock->now = 19 * Minute;
    subject.board->rebuild();
    QCOMPARE(subject.board->ready(), QStringList());
}

// The page shows the newest ready number first: the list runs from the longest ready.
void tst_PickupBoard::readyInTheOrderTheyBecameReady()
{
    // "1" arrived first but is made last.
    Order first = newOrder(QStringLiteral("1"), QStringLiteral("a"));
    Board subject = boardWith({ first, readyOrder(QStringLiteral("2"), QStringLiteral("b")) });
    QCOMPARE(subject.board->ready(), texts({ "2" }));
    subject.clock->now = Minute;
    // The order holds its lines by pointer, so this edits the line objects themselves; the
    // updateList() below then hands the order over in its new state.
    for (const OrderProductPtr &line : first.stations[0].orderProducts)
        line->status = ProductStatus::ready;
    subject.store->updateList({ first, readyOrder(QStringLiteral("2"), QStringLiteral("b")) });
    subject.board->rebuild();
    // Sorting by arrival or by number would give "1" first. "2" leads because it was ready at
    // minute 0 and "1" at minute 1.
    QCOMPARE(subject.board->ready(), texts({ "2", "1" }));
    QCOMPARE(listOf(documentOf(*subject.snapshot), "ready"), texts({ "2", "1" }));
    // The placeholder stays in the published text: whoever shows the document has to put the
    // number in.
    QCOMPARE(documentOf(*subject.snapshot).value(QLatin1String("moreText")).toString(),
             QStringLiteral("+%1 more"));
}

void tst_PickupBoard::droppedByTheStore()
{
    Board subject = boardWith({ readyOrder(QStringLiteral("1"), QStringLiteral("a")),
                                newOrder(QStringLiteral("2"), QStringLiteral("b")) });
    QCOMPARE(subject.board->ready(), texts({ "1" }));
    subject.clock->now = Minute;
    // An empty list removes every order from the store, including the one whose ready minutes are
    // still running.
    subject.store->updateList({});
    subject.board->rebuild();
    QCOMPARE(subject.board->ready(), QStringList());
    QCOMPARE(subject.board->preparing(), QStringList());
    // The published document has to be emptied along with the board's lists, since it is what the
    // page shows.
    QCOMPARE(listOf(documentOf(*subject.snapshot), "ready"), QStringList());

    // The same receipt again later is a new arrival: its minutes start now.
    subject.clock->now = 20 * Minute;
    // With ten minutes as the limit, a ready moment kept from minute 0 would have run out by
    // minute 20 and the order would stay hidden.
    subject.store->updateList({ readyOrder(QStringLiteral("1"), QStringLiteral("a")) });
    subject.board->rebuild();
    QCOMPARE(subject.board->ready(), texts({ "1" }));
}

// The time left is ten minutes less the time since the order became ready, kept between 0 and 10:
// 4 minutes leave 6, and 12 leave 0.
void tst_PickupBoard::readyMomentSurvivesARestart_data()
{
    QTest::addColumn<qint64>("offAfter"); // wall-clock time from ready to the restart
    QTest::addColumn<qint64>("stillReady"); // on the board's clock after the restart

    QTest::newRow("restarted 4 minutes after ready") << 4 * Minute << 6 * Minute;
    QTest::newRow("restarted at once") << qint64(0) << 10 * Minute;
    QTest::newRow("restarted 12 minutes after ready") << 12 * Minute << qint64(0);
    // A wall clock set back gives no negative age: the minutes start now.
    QTest::newRow("clock set back by 5 minutes") << -5 * Minute << 10 * Minute;
}

void tst_PickupBoard::readyMomentSurvivesARestart()
{
    QFETCH(qint64, offAfter);
    QFETCH(qint64, stillReady);
    // A fixed moment in local time. The checks use differences from it alone, so the time zone of
    // the machine does not matter.
    const qint64 readyAt = QDateTime(QDate(2027, 1, 2), QTime(12, 0)).toMSecsSinceEpoch();
    // The order arrives three minutes before it is ready. Minutes counted from the arrival would
    // end too early and fail the rows.
    qint64 wallNow = readyAt - 3 * Minute;
    // Captures by reference, so assigning wallNow moves the time for both stores and the board.
    // The variable is declared before them and outlives them.
    const auto wallClock = [&wallNow] { return wallNow; };
    // The row's name makes the hashes differ from row to row, because all rows write to the same
    // order box.
    const QString cid = QStringLiteral("restart-%1").arg(QString::fromLatin1(QTest::currentDataTag()));
    {
        // The display before the restart: the order arrives, then its line is ready.
        OrderNotifier store;
        store.cookingClock()->stop();
        store.setWallClock(wallClock);
        store.updateList({ newOrder(QStringLiteral("41"), cid),
                           newOrder(QStringLiteral("42"), cid + QStringLiteral("-open")) });
        // Moved before the update, so that the store notes the line as ready at this moment. Order
        // 42 stays new and shows that loading doesn't make everything ready.
        wallNow = readyAt;
        store.updateList({ readyOrder(QStringLiteral("41"), cid),
                           newOrder(QStringLiteral("42"), cid + QStringLiteral("-open")) });
        OrderBox *box = StorageHelper::instance()->orderBox();
        // Waits until the save is on storage. Closing the box before that could lose the ready
        // moment the test is about.
        QVERIFY(box->waitForDurable(store.saveOrders()));
    }
    // The restart: the box is opened afresh and the store reads its orders back.
    OrderBox *box = StorageHelper::instance()->orderBox();
    // The path is read while the box is still open, and the same file is opened again below.
    const QString path = box->path();
    box->close();
    QVERIFY(box->open(path));
    wallNow = readyAt + offAfter;
    OrderNotifier store;
    store.cookingClock()->stop();
    // Set before loading, so the store already runs on the test's time when it reads the orders
    // back.
    store.setWallClock(wallClock);
    QVERIFY(store.loadStoredOrders());
    QCOMPARE(store.getOrders().size(), 2);

    auto snapshot = std::make_shared<PickupSnapshot>();
    auto clock = std::make_shared<HandClock>();
    // The hand clock is new and knows nothing of the time before the restart. The age of a ready
    // order can come from the wall clock alone, hence the extra argument.
    PickupBoard board(&store, snapshot, clock, wallClock);
    QCOMPARE(board.preparing(), texts({ "42" }));
    // The limit ran out before the restart, so the order must be missing from the first lists on;
    // there is no later moment to check.
    if (stillReady == 0) {
        QCOMPARE(board.ready(), QStringList());
        return;
    }
    QCOMPARE(board.ready(), texts({ "41" }));
    clock->now = stillReady - 1;
    // Both clocks move together, as in real running. The line at the end of the test sets the wall
    // time from readyAt again, so this step isn't counted twice.
    wallNow += clock->now;
    board.rebuild();
    QCOMPARE(board.ready(), texts({ "41" }));
    clock->now = stillReady;
    wallNow = readyAt + offAfter + stillReady;
    board.rebuild();
    QCOMPARE(board.ready(), QStringList());
}

void tst_PickupBoard::storeChangesAreCoalesced()
{
    Board subject = boardWith({});
    // Attached after the board has built its first lists, so it counts rebuilds caused by the
    // store's changes alone.
    QSignalSpy rebuilt(subject.board.get(), &PickupBoard::rebuilt);
    const quint64 before = subject.snapshot->document().revision;
    // A burst of changes: one rebuild, and the page sees the last state.
    for (int i = 1; i <= 5; ++i) {
        // The list grows from one order to five. A rebuild that used an early state would show
        // fewer than five numbers.
        QList<Order> orders;
        for (int n = 1; n <= i; ++n)
            orders.append(newOrder(QString::number(n), QString::number(n)));
        subject.store->updateList(orders);
    }
    // The loop above never returned to the event loop, so a rebuild that waits on a timer can't
    // have run; a count above 0 would mean one made directly.
    QCOMPARE(rebuilt.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(rebuilt.count(), 1, 2000);
    QCOMPARE(subject.board->preparing(), texts({ "1", "2", "3", "4", "5" }));
    // One rebuild publishes one document: five changes raise the revision by 1.
    QCOMPARE(subject.snapshot->document().revision, before + 1);
    // Three times the gathering period is enough for a second, late rebuild to show up if the
    // burst had left one pending.
    QTest::qWait(3 * PickupBoard::DefaultCoalesceMsecs);
    QCOMPARE(rebuilt.count(), 1);
}

// The gathering of changes needs an event loop but no windows, which a QCoreApplication provides.
QTEST_GUILESS_MAIN(tst_PickupBoard)
#include "tst_pickup_board.moc"

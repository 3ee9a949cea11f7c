/*
 * Drives OrderHelper's product and station transitions and checks both the records they change and
 * the status messages they post. A test builds orders from shared product records, puts them into
 * a fresh OrderNotifier and calls the helper with a view of the order. It then reads the same
 * records again, while a TerminalFixture keeps the messages that arrived. The fixture and the
 * settings are shared by the whole run, so init() resets them before each row. Messages travel
 * asynchronously: messages() waits for those already started and has to be called after the
 * transitions. The item width checks at the end need neither store nor terminal.
 */
#include "debug/debug_log.h"
#include "helper/order_helper.h"
#include "helper/storage_helper.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/order_notifier.h"
#include "store_fixtures.h"
#include "terminal_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <tuple>

using namespace StoreFixtures;

namespace {

// One status message as a terminal saw it: the wire status and the products it names.
struct Message
{
    // Taken from the product entries, as the last one read; a message that names no products
    // leaves it empty.
    QString status;
    QStringList hashes;
    QList<QJsonObject> products;

    // Lets messages() sort its result. The product objects take no part, so two messages with
    // equal status and hashes count as equal here even if their figures differ.
    friend bool operator<(const Message &a, const Message &b)
    {
        return std::tie(a.status, a.hashes) < std::tie(b.status, b.hashes);
    }
};

// One line for a whole list, so a failed comparison shows everything that was sent: two messages
// read "READY:a; READY:b", one message for two products "READY:a,b", and no messages an empty
// string.
QString describe(const QList<Message> &messages)
{
    QStringList parts;
    for (const Message &m : messages)
        parts.append(m.status + QLatin1Char(':') + m.hashes.join(QLatin1Char(',')));
    return parts.join(QStringLiteral("; "));
}

// Names the helper call under test: Start is inProgress(), Finish is ready() and BackToNew is
// new_().
enum class Transition { Start, Finish, BackToNew };

// The lines are named by their position, "0", "1" and so on, because the size is read before the
// append. Distinct names keep them from being taken for the same product.
QList<OrderProductPtr> linesWith(const QList<ProductStatus> &statuses)
{
    QList<OrderProductPtr> lines;
    for (ProductStatus status : statuses)
        lines.append(line(QString::number(lines.size()), status));
    return lines;
}

} // namespace

// Qt Test passes row values through QVariant, so these enums have to be known to the meta-type
// system before addColumn() and QFETCH can use them.
Q_DECLARE_METATYPE(Transition)
Q_DECLARE_METATYPE(ProductStatus)
Q_DECLARE_METATYPE(StationStatus)

class tst_OrderHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void receiveIfAll_data();
    void receiveIfAll();
    void receiveIfAllIsDelay_data();
    void receiveIfAllIsDelay();

    void productTransition_data();
    void productTransition();
    void startingLastNewProductStartsStation();
    void startingFromFilteredViewStartsOnlyTheTappedProduct();
    void productNotInStoreStillPosts();
    void receiveAllSkipsReadyProducts();
    void finishingEveryRowLeavesStationThenReadyPostsNothing();
    void stationTransitionDoesNothing_data();
    void stationTransitionDoesNothing();
    void abortAllPostsNothing();
    void disabledChangesRecordsPostsNothing();

    void itemWidthFor_data();
    void itemWidthFor();
    void itemWidthIsFixedByTheFirstLaidOutWindow();

private:
    // Gives a store that holds these orders with the fixture's address as their sender, and with
    // its clock stopped. The product records stay shared with the caller.
    OrderNotifier *newStore(const QList<Order> &orders);
    // Waits for every message started so far and returns them sorted.
    QList<Message> messages();

    // Holds the settings for the whole run; unlike the terminals it is not renewed between rows.
    QTemporaryDir m_dataDir;
    TerminalFixture *m_terminals = nullptr;
};

void tst_OrderHelper::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    QString error;
    // The settings must be open before the first init(), which writes one of them.
    QVERIFY2(StorageHelper::instance()->open(m_dataDir.path(), &error), qPrintable(error));
    m_terminals = new TerminalFixture(this);
    QVERIFY(m_terminals->isListening());
}

void tst_OrderHelper::init()
{
    // Written before every row because disabledChangesRecordsPostsNothing() turns it off, and the
    // setting would otherwise stay off for the tests after it.
    StorageHelper::instance()->setSendNotfToTerminal(QStringLiteral("enabled"));
    m_terminals->reset();
}

void tst_OrderHelper::cleanupTestCase()
{
    StorageHelper::instance()->close();
}

OrderNotifier *tst_OrderHelper::newStore(const QList<Order> &orders)
{
    // Tests delete the store at their end. The parent covers the other way out: a failed check
    // returns early and skips that delete, and the store then goes with the test object.
    auto *store = new OrderNotifier(this);
    // A running clock would change cooking times while a test waits for its messages, and exact
    // values such as 250 would no longer hold.
    store->cookingClock()->stop();
    QList<Order> fromA = orders;
    // The list is a copy, so the sender address is not written into the caller's orders. Copying
    // an Order still shares its OrderProductPtr records, which is why tests can check a product
    // through their own pointer.
    for (Order &o : fromA)
        o.senderIp = TerminalFixture::ipA();
    store->updateList(fromA);
    return store;
}

QList<Message> tst_OrderHelper::messages()
{
    // The count is taken at the time of the call, so a transition made later is not waited for.
    const int started = TerminalFixture::startedUpdates();
    // A timeout gives a list of one made-up message instead of an empty list. A test that expects
    // a real message then fails with "timed out" in its output.
    if (!m_terminals->waitForUpdates(started))
        return {{QStringLiteral("timed out"), {}, {}}};
    QList<Message> list;
    for (const QJsonObject &body : m_terminals->bodies()) {
        Message message;
        // A key that is missing on the way gives an undefined value and finally an empty array, so
        // a malformed body becomes a message without products instead of a crash.
        const QJsonArray products = body[QStringLiteral("payload")][QStringLiteral("data")]
                                        [QStringLiteral("products")]
                                                .toArray();
        for (const QJsonValue &product : products) {
            message.products.append(product.toObject());
            message.hashes.append(product[QStringLiteral("product_hash")].toString());
            message.status = product[QStringLiteral("status")].toString();
        }
        list.append(message);
    }
    // Arrival order is not fixed when several messages are under way; sorting gives the expected
    // strings one form, such as READY:a before READY:b.
    std::sort(list.begin(), list.end());
    return list;
}

// ---- Predicates ----

void tst_OrderHelper::receiveIfAll_data()
{
    using S = ProductStatus;
    QTest::addColumn<QList<ProductStatus>>("statuses");
    QTest::addColumn<bool>("allInProgress");
    QTest::addColumn<bool>("allNew");
    // With no products both predicates hold, since no line contradicts them. Code that asks about
    // an empty block gets yes to both questions.
    QTest::newRow("empty") << QList<S>{} << true << true;
    QTest::newRow("all in progress") << QList<S>{S::inProgress, S::inProgress} << true << false;
    QTest::newRow("all new") << QList<S>{S::new_, S::new_} << false << true;
    QTest::newRow("new and in progress") << QList<S>{S::new_, S::inProgress} << false << false;
    // A single ready line makes both false: ready counts neither as new nor as in progress.
    QTest::newRow("one ready") << QList<S>{S::ready} << false << false;
    QTest::newRow("in progress and ready") << QList<S>{S::inProgress, S::ready} << false << false;
    QTest::newRow("new and ready") << QList<S>{S::ready, S::new_} << false << false;
}

void tst_OrderHelper::receiveIfAll()
{
    QFETCH(QList<ProductStatus>, statuses);
    QFETCH(bool, allInProgress);
    QFETCH(bool, allNew);
    const QList<OrderProductPtr> lines = linesWith(statuses);
    QCOMPARE(OrderHelper::receiveIfAllIsInProgress(lines), allInProgress);
    QCOMPARE(OrderHelper::receiveIfAllIsNew(lines), allNew);
}

void tst_OrderHelper::receiveIfAllIsDelay_data()
{
    using S = ProductStatus;
    QTest::addColumn<QList<ProductStatus>>("statuses");
    QTest::addColumn<QList<bool>>("delays");
    QTest::addColumn<bool>("expected");
    // The answer is about lines in progress: it is false once one of them is on time. With none in
    // progress it is true, even if no line is delayed.
    QTest::newRow("no products") << QList<S>{} << QList<bool>{} << true;
    QTest::newRow("running") << QList<S>{S::inProgress} << QList<bool>{false} << false;
    QTest::newRow("overdue") << QList<S>{S::inProgress} << QList<bool>{true} << true;
    QTest::newRow("one of two running")
            << QList<S>{S::inProgress, S::inProgress} << QList<bool>{true, false} << false;
    QTest::newRow("nothing in progress")
            << QList<S>{S::new_, S::ready} << QList<bool>{false, false} << true;
    // The ready line does not count, so the overdue one decides alone.
    QTest::newRow("delayed but ready, other overdue")
            << QList<S>{S::ready, S::inProgress} << QList<bool>{true, true} << true;
}

void tst_OrderHelper::receiveIfAllIsDelay()
{
    QFETCH(QList<ProductStatus>, statuses);
    QFETCH(QList<bool>, delays);
    QFETCH(bool, expected);
    const QList<OrderProductPtr> lines = linesWith(statuses);
    // linesWith() sets no delays, so they are added here by position; a row needs as many delays
    // as statuses.
    for (qsizetype i = 0; i < lines.size(); ++i)
        lines.at(i)->isDelay = delays.at(i);
    QCOMPARE(OrderHelper::receiveIfAllIsDelay(station(QStringLiteral("s"), lines)), expected);
}

// ---- Product transitions ----

void tst_OrderHelper::productTransition_data()
{
    using S = ProductStatus;
    QTest::addColumn<Transition>("transition");
    QTest::addColumn<ProductStatus>("from");
    QTest::addColumn<bool>("isDelay");
    QTest::addColumn<qint64>("cookingTime"); // of a planned 600
    QTest::addColumn<ProductStatus>("to");
    QTest::addColumn<qint64>("cookingTimeAfter");
    QTest::addColumn<QString>("wire");
    QTest::addColumn<bool>("isDelayAfter");

    // Starting keeps the time that is left and the delay flag, finishing does too, and going back
    // to new restores the planned 600 and clears the flag.
    QTest::newRow("start new") << Transition::Start << S::new_ << false << qint64(600)
                               << S::inProgress << qint64(600) << QStringLiteral("IN_PROGRESS")
                               << false;
    QTest::newRow("start ready (dialog)") << Transition::Start << S::ready << false << qint64(250)
                                          << S::inProgress << qint64(250)
                                          << QStringLiteral("IN_PROGRESS") << false;
    // With isDelay set, cookingTime is the time over the plan: 40 here means 640 s in total, and
    // it stays overdue after the restart.
    QTest::newRow("restart overdue") << Transition::Start << S::new_ << true << qint64(40)
                                     << S::inProgress << qint64(40)
                                     << QStringLiteral("IN_PROGRESS") << true;
    QTest::newRow("finish in progress") << Transition::Finish << S::inProgress << false
                                        << qint64(250) << S::ready << qint64(250)
                                        << QStringLiteral("READY") << false;
    QTest::newRow("finish new (dialog)") << Transition::Finish << S::new_ << false << qint64(600)
                                         << S::ready << qint64(600) << QStringLiteral("READY")
                                         << false;
    QTest::newRow("back to new from in progress")
            << Transition::BackToNew << S::inProgress << false << qint64(250) << S::new_
            << qint64(600) << QStringLiteral("NEW") << false;
    // Posted with the whole planned time left, and counting down again once restarted.
    QTest::newRow("back to new from overdue: on time again")
            << Transition::BackToNew << S::inProgress << true << qint64(75) << S::new_
            << qint64(600) << QStringLiteral("NEW") << false;
    QTest::newRow("back to new from ready") << Transition::BackToNew << S::ready << false
                                            << qint64(10) << S::new_ << qint64(600)
                                            << QStringLiteral("NEW") << false;
}

void tst_OrderHelper::productTransition()
{
    QFETCH(Transition, transition);
    QFETCH(ProductStatus, from);
    QFETCH(bool, isDelay);
    QFETCH(qint64, cookingTime);
    QFETCH(ProductStatus, to);
    QFETCH(qint64, cookingTimeAfter);
    QFETCH(QString, wire);
    QFETCH(bool, isDelayAfter);

    // The arguments after the status are the count and the planned time, so this is one piece
    // planned at 600 s.
    OrderProductPtr product = line(QStringLiteral("p"), from, 1, 600);
    product->cookingTime = cookingTime;
    product->isDelay = isDelay;
    // A second product still new keeps starting "p" from starting the station.
    OrderProductPtr other = line(QStringLiteral("q"), ProductStatus::new_);
    // Run once with a new and once with a ready block, to show that a single product's change
    // leaves the block's status alone in both. The first pass has changed the shared record, so
    // status, time and flag are set again for the second.
    for (StationStatus stationStatus : {StationStatus::new_, StationStatus::ready}) {
        m_terminals->reset();
        product->status = from;
        product->cookingTime = cookingTime;
        product->isDelay = isDelay;
        const Order o = order(QStringLiteral("1"), QStringLiteral("c1"),
                              {station(QStringLiteral("s"), {product, other}, stationStatus)});
        OrderNotifier *store = newStore({o});
        // A reference into o, which outlives it in this pass. The helper gets this view, while the
        // store holds its own copy of the block around the same product records.
        const Station &view = o.stations.constFirst();
        switch (transition) {
        case Transition::Start: OrderHelper::instance()->inProgress(store, o, view, product); break;
        case Transition::Finish: OrderHelper::instance()->ready(store, o, view, product); break;
        case Transition::BackToNew: OrderHelper::instance()->new_(store, o, view, product); break;
        }

        QCOMPARE(product->status, to);
        QCOMPARE(product->cookingTime, cookingTimeAfter);
        QCOMPARE(product->isDelay, isDelayAfter);
        QCOMPARE(other->status, ProductStatus::new_);
        QCOMPARE(store->getOrders().constFirst().stations.constFirst().status, stationStatus);

        const QList<Message> sent = messages();
        // Checked before constFirst() is used, which must not be called on an empty list; a failed
        // comparison returns here.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.constFirst().status, wire);
        QCOMPARE(sent.constFirst().hashes, QStringList{QStringLiteral("p")});
        // The figures are those of the record after the change.
        const QJsonObject entry = sent.constFirst().products.constFirst();
        // The difference is the time left, negative once overdue, and cookingTime the time used.
        // Started with 250 left, the message says 250 and 350; for the overdue restart with 40 it
        // says -40 and 640.
        QCOMPARE(entry[QStringLiteral("cookingTime_diff")].toInteger(),
                 isDelayAfter ? -cookingTimeAfter : cookingTimeAfter);
        QCOMPARE(entry[QStringLiteral("cookingTime")].toInteger(),
                 isDelayAfter ? 600 + cookingTimeAfter : 600 - cookingTimeAfter);
        // Deleted inside the loop so that the next pass starts with a store of its own.
        delete store;
    }
}

void tst_OrderHelper::startingLastNewProductStartsStation()
{
    // The other line is already in progress, so starting "b" leaves no new line and the block
    // follows. In productTransition() the line "q" stays new and prevents exactly this.
    OrderProductPtr running = line(QStringLiteral("a"), ProductStatus::inProgress, 1, 300);
    OrderProductPtr last = line(QStringLiteral("b"), ProductStatus::new_, 1, 300);
    const Order o = order(QStringLiteral("1"), QStringLiteral("c1"),
                          {station(QStringLiteral("s"), {running, last})});
    OrderNotifier *store = newStore({o});

    OrderHelper::instance()->inProgress(store, o, o.stations.constFirst(), last);

    QCOMPARE(store->getOrders().constFirst().stations.constFirst().status,
             StationStatus::inProgress);
    QCOMPARE(last->status, ProductStatus::inProgress);
    // The station change alters no other product, so only the product's own message goes.
    const QList<Message> sent = messages();
    QCOMPARE(describe(sent), QStringLiteral("IN_PROGRESS:b"));
    delete store;
}

void tst_OrderHelper::startingFromFilteredViewStartsOnlyTheTappedProduct()
{
    OrderProductPtr shown = line(QStringLiteral("a"));
    OrderProductPtr hidden = line(QStringLiteral("b"), ProductStatus::new_, 1, 120);
    // Partly used time: 90 of 120. A start or a reset of this line by mistake would show in its
    // status or in this figure.
    hidden->cookingTime = 90;
    OrderProductPtr done = line(QStringLiteral("c"), ProductStatus::ready);
    const Order stored = order(QStringLiteral("1"), QStringLiteral("c1"),
                               {station(QStringLiteral("s"), {shown, hidden, done})});
    OrderNotifier *store = newStore({stored});

    // A tab's copy of the station that holds only the product it shows: the stored block's
    // own lines decide, so the product the cook did not tap stays new and the block unstarted.
    Order view = stored;
    // first() detaches the copied station list, so the shortened product list stays in the view
    // and the stored block keeps its three lines.
    view.stations.first().orderProducts = {shown};
    OrderHelper::instance()->inProgress(store, view, view.stations.constFirst(), shown);

    QCOMPARE(store->getOrders().constFirst().stations.constFirst().status, StationStatus::new_);
    QCOMPARE(shown->status, ProductStatus::inProgress);
    QCOMPARE(hidden->status, ProductStatus::new_);
    QCOMPARE(hidden->cookingTime, 90);
    QCOMPARE(done->status, ProductStatus::ready);
    QCOMPARE(describe(messages()), QStringLiteral("IN_PROGRESS:a"));
    delete store;
}

void tst_OrderHelper::productNotInStoreStillPosts()
{
    // Same product hash as the line of the missing order, so a match by hash alone would wrongly
    // change this record.
    OrderProductPtr storedLine = line(QStringLiteral("p"));
    OrderNotifier *store = newStore({order(QStringLiteral("1"), QStringLiteral("c1"),
                                           {station(QStringLiteral("s"), {storedLine})})});
    // A view of an order the store no longer holds, with a record of its own.
    OrderProductPtr viewLine = line(QStringLiteral("p"), ProductStatus::new_, 3, 200);
    Order gone = order(QStringLiteral("2"), QStringLiteral("c2"),
                       {station(QStringLiteral("s"), {viewLine})});
    // This order does not pass through newStore(), so it needs the fixture's address set by hand
    // for its message to arrive there.
    gone.senderIp = TerminalFixture::ipA();

    OrderHelper::instance()->ready(store, gone, gone.stations.constFirst(), viewLine);

    // Neither record changes, since the store has no such order to update, yet the message goes
    // out with the new status.
    QCOMPARE(storedLine->status, ProductStatus::new_);
    QCOMPARE(viewLine->status, ProductStatus::new_);
    const QList<Message> sent = messages();
    QCOMPARE(describe(sent), QStringLiteral("READY:p"));
    // The figures come from the view's record: its count is 3, while the stored line has 1. The
    // cid checked next is likewise that of the missing order.
    QCOMPARE(sent.constFirst().products.constFirst()[QStringLiteral("count")].toInteger(), 3);
    QCOMPARE(m_terminals->bodies().constFirst()[QStringLiteral("payload")][QStringLiteral("data")]
                     [QStringLiteral("cid")]
                             .toString(),
             QStringLiteral("c2"));
    delete store;
}

// ---- Station transitions ----

void tst_OrderHelper::receiveAllSkipsReadyProducts()
{
    OrderProductPtr finished = line(QStringLiteral("a"), ProductStatus::ready);
    OrderProductPtr waiting = line(QStringLiteral("b"), ProductStatus::new_, 1, 300);
    // 120 of 300 s left. Receiving the block starts this line but does not refill its time, so 120
    // is expected afterwards.
    waiting->cookingTime = 120;
    const Order o = order(QStringLiteral("1"), QStringLiteral("c1"),
                          {station(QStringLiteral("s"), {finished, waiting})});
    OrderNotifier *store = newStore({o});

    OrderHelper::instance()->receiveAll(store, o, o.stations.constFirst());

    QCOMPARE(store->getOrders().constFirst().stations.constFirst().status,
             StationStatus::inProgress);
    QCOMPARE(finished->status, ProductStatus::ready);
    QCOMPARE(waiting->status, ProductStatus::inProgress);
    QCOMPARE(waiting->cookingTime, 120);
    // One message that names just "b": the ready line did not change and is not reported again.
    QCOMPARE(describe(messages()), QStringLiteral("IN_PROGRESS:b"));
    delete store;
}

void tst_OrderHelper::finishingEveryRowLeavesStationThenReadyPostsNothing()
{
    OrderProductPtr a = line(QStringLiteral("a"), ProductStatus::inProgress);
    OrderProductPtr b = line(QStringLiteral("b"), ProductStatus::inProgress);
    const Order o = order(QStringLiteral("1"), QStringLiteral("c1"),
                          {station(QStringLiteral("s"), {a, b}, StationStatus::inProgress)});
    OrderNotifier *store = newStore({o});
    const Station &view = o.stations.constFirst();

    // Finishing the last open line does not make the block ready by itself; that takes the
    // separate call to setStationReady() below. Starting is different, as the last new line does
    // start its block.
    OrderHelper::instance()->ready(store, o, view, a);
    OrderHelper::instance()->ready(store, o, view, b);
    QCOMPARE(store->getOrders().constFirst().stations.constFirst().status,
             StationStatus::inProgress);
    QCOMPARE(describe(messages()), QStringLiteral("READY:a; READY:b"));

    // Comes after messages() has waited, so a late READY message from the first part cannot be
    // counted in the second.
    m_terminals->reset();
    OrderHelper::instance()->setStationReady(store, o, view);
    QCOMPARE(store->getOrders().constFirst().stations.constFirst().status, StationStatus::ready);
    // Both lines were ready already, so the block's change alters no product and nothing is
    // posted. The count is of updates started, so no wait is needed to see that it is zero.
    QCOMPARE(TerminalFixture::startedUpdates(), 0);
    delete store;
}

void tst_OrderHelper::stationTransitionDoesNothing_data()
{
    QTest::addColumn<bool>("receive");          // receive all, else ready
    QTest::addColumn<StationStatus>("status");   // of the stored station
    QTest::addColumn<bool>("known");             // the store holds the station
    // The line in these rows is new in every case, so a receive that went through would show in
    // the product as well as in the block.
    QTest::newRow("receive all, already in progress")
            << true << StationStatus::inProgress << true;
    QTest::newRow("ready, already ready") << false << StationStatus::ready << true;
    QTest::newRow("receive all, unknown station") << true << StationStatus::new_ << false;
    QTest::newRow("ready, unknown station") << false << StationStatus::inProgress << false;
}

void tst_OrderHelper::stationTransitionDoesNothing()
{
    QFETCH(bool, receive);
    QFETCH(StationStatus, status);
    QFETCH(bool, known);
    OrderProductPtr a = line(QStringLiteral("a"), ProductStatus::new_);
    const Order o = order(QStringLiteral("1"), QStringLiteral("c1"),
                          {station(QStringLiteral("s"), {a}, status)});
    OrderNotifier *store = newStore({o});
    // The unknown case names a block "other" that the store does not hold, around the very record
    // of the stored block "s". The helper must find no block and leave that record alone.
    const Station view = station(known ? QStringLiteral("s") : QStringLiteral("other"), {a},
                                 status);

    if (receive)
        OrderHelper::instance()->receiveAll(store, o, view);
    else
        OrderHelper::instance()->setStationReady(store, o, view);

    QCOMPARE(store->getOrders().constFirst().stations.constFirst().status, status);
    QCOMPARE(a->status, ProductStatus::new_);
    QCOMPARE(TerminalFixture::startedUpdates(), 0);
    delete store;
}

void tst_OrderHelper::abortAllPostsNothing()
{
    // Both blocks carry a line "p" with count 2, one open in "s" and one in the cancelled block
    // "x". The cancelled quantity is taken from the open line: 2 - 2 = 0.
    OrderProductPtr open = line(QStringLiteral("p"), ProductStatus::inProgress, 2);
    OrderProductPtr cancelled = line(QStringLiteral("p"), ProductStatus::new_, 2);
    const Order o = order(QStringLiteral("1"), QStringLiteral("c1"),
                          {station(QStringLiteral("s"), {open}, StationStatus::inProgress),
                           station(QStringLiteral("x"), {cancelled}, StationStatus::new_, true)});
    OrderNotifier *store = newStore({o});

    // The second block is passed, the one marked as cancelled by the last argument of station().
    OrderHelper::instance()->abortAll(store, o, o.stations.at(1));

    const Order after = store->getOrders().constFirst();
    // Every line of "s" was cancelled: the block has nothing left and goes.
    QCOMPARE(stationHashes(after), (QStringList{QStringLiteral("x")}));
    // The block "s" has left the store, but the test's own pointer keeps the record alive and
    // shows the count it ended with.
    QCOMPARE(open->count, 0);
    // "x" moved to position 0 when "s" was removed. It and its line end as ready, so no open work
    // remains in the order.
    QCOMPARE(after.stations.at(0).status, StationStatus::ready);
    QCOMPARE(cancelled->status, ProductStatus::ready);
    QCOMPARE(TerminalFixture::startedUpdates(), 0);
    delete store;
}

void tst_OrderHelper::disabledChangesRecordsPostsNothing()
{
    // Affects this test alone, as init() switches it back on before the next one.
    StorageHelper::instance()->setSendNotfToTerminal(QStringLiteral("disabled"));
    OrderProductPtr a = line(QStringLiteral("a"));
    OrderProductPtr b = line(QStringLiteral("b"));
    const Order o = order(QStringLiteral("1"), QStringLiteral("c1"),
                          {station(QStringLiteral("s"), {a, b})});
    OrderNotifier *store = newStore({o});

    // Starting "a" leaves "b" new, so the block is still new when receiveAll() comes and "b" is
    // started there. Both calls would post if the setting were enabled.
    OrderHelper::instance()->inProgress(store, o, o.stations.constFirst(), a);
    OrderHelper::instance()->receiveAll(store, o, o.stations.constFirst());
    QCOMPARE(a->status, ProductStatus::inProgress);
    QCOMPARE(b->status, ProductStatus::inProgress);
    QCOMPARE(store->getOrders().constFirst().stations.constFirst().status,
             StationStatus::inProgress);
    OrderHelper::instance()->ready(store, o, o.stations.constFirst(), a);
    QCOMPARE(a->status, ProductStatus::ready);
    // Checked once at the end: the count covers the three calls since init() reset the terminals.
    QCOMPARE(TerminalFixture::startedUpdates(), 0);
    delete store;
}

// ---- Item width ----

void tst_OrderHelper::itemWidthFor_data()
{
    QTest::addColumn<double>("windowWidth");
    QTest::addColumn<double>("itemWidth");
    // The width is a share of the window, divided by 3.7 and held between 355 and 455. 1920 gives
    // about 518.9 and is cut to 455, 1280 gives about 345.9 and is raised to 355, and 1500 lies
    // between at about 405.4.
    QTest::newRow("1920") << 1920.0 << 455.0;
    QTest::newRow("1280") << 1280.0 << 355.0;
    QTest::newRow("1500") << 1500.0 << 1500.0 / 3.7;
    // The limits are met at 1683.5 and 1313.5, so 1683 and 1314 still use the division: about
    // 454.9 and 355.1.
    QTest::newRow("just under the top") << 1683.0 << 1683.0 / 3.7;
    QTest::newRow("just over the bottom") << 1314.0 << 1314.0 / 3.7;
    QTest::newRow("narrow") << 800.0 << 355.0;
}

void tst_OrderHelper::itemWidthFor()
{
    QFETCH(double, windowWidth);
    QFETCH(double, itemWidth);
    QCOMPARE(OrderHelper::itemWidthFor(windowWidth), itemWidth);
}

void tst_OrderHelper::itemWidthIsFixedByTheFirstLaidOutWindow()
{
    // The width is kept in the singleton, so this test relies on no earlier one having called
    // getItemWidth() with a real window width. itemWidthFor() is static and leaves nothing behind.
    OrderHelper *helper = OrderHelper::instance();
    // A window that is not laid out yet gives the minimum without fixing it.
    QCOMPARE(helper->getItemWidth(0.0), 355.0);
    QCOMPARE(helper->getItemWidth(1920.0), 455.0);
    // On its own 1280 would give 355; the result stays 455 because the call with 1920 came first.
    QCOMPARE(helper->getItemWidth(1280.0), 455.0);
}

// Runs with a QCoreApplication, so no display is needed, while the event loop that the terminal
// traffic relies on is there.
QTEST_GUILESS_MAIN(tst_OrderHelper)
#include "tst_order_helper.moc"

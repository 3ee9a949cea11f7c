/*
 * Plays whole kitchen stories against an order store and checks what the tabs show and which
 * status messages reach the terminals. Messages built by receipt() go through parsed() into
 * mergeOrder(), BoardActions presses the buttons, and cards() and food() read the outcome back
 * through OrderListModel::view(). Every test makes its own store, but the terminals in m_board are
 * shared and gather messages until they are reset. A test that checks the messages of a later
 * press therefore calls heardNothingYet() first, so that only the new ones are compared.
 */
#include "board_fixture.h"
#include "hand_clock.h"
#include "pos_fixtures.h"
#include "status_messages.h"
#include "store_fixtures.h"

#include "helper/helper.h"
#include "helper/order_clearing.h"
#include "helper/storage_helper.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/order_notifier.h"
#include "notifiers/recall_history.h"
#include "screens/tabs/board_actions.h"
#include "screens/tabs/order_list_model.h"

#include <QtTest>

#include <memory>

// The store as the kitchen meets it: orders arrive as the intake parses the POS messages,
// cooks press the buttons of the cards a tab shows, and the POS terminals hear of it. Each
// case checks the food the board then shows and what the terminals received.

using Tab = OrderListModel::Tab;

namespace {

// The default of receipt(), and the id the tests hand to BoardActions with a card or line; the two
// must agree for a press to find its order.
const QString ReceiptId = QStringLiteral("R-1");

// insert() replaces a count the fixture's line already has, so the parser reads the caller's
// number.
QJsonObject productLine(const QString &hash, qint64 count, bool isAbort = false)
{
    QJsonObject line = PosFixtures::line(hash, 1, isAbort);
    line.insert(QStringLiteral("count"), count);
    return line;
}

// A message for receipt "cid-1" from terminal A with the given blocks.
QJsonObject receipt(const QJsonArray &blocks, const QString &receiptId = ReceiptId)
{
    // Only the receipt id varies here; the cid stays the fixture's. Two messages with different
    // receipt ids thus still belong to one receipt, which the recall test relies on, while a
    // separate receipt must have its cid replaced too.
    QJsonObject message = PosFixtures::message(blocks);
    message = PosFixtures::withValue(message, QStringLiteral("senderIp"),
                                     QJsonValue(TerminalFixture::ipA()));
    return PosFixtures::withValue(message, QStringLiteral("payload/0/receiptId"),
                                  QJsonValue(receiptId));
}

// The order the intake hands to the store.
Order parsed(const QJsonObject &message)
{
    QString error;
    const std::optional<Order> order =
            Order::fromMessage(message, QStringLiteral("manual"), &error);
    // QVERIFY leaves by a plain return, which a function with a result cannot use. A refused
    // message means the test's own input is wrong, so the whole program stops.
    if (!order)
        qFatal("test message refused: %s", qPrintable(error));
    return Helper::setStationColor(*order);
}

// The station cards a tab shows, of the given kind, in board order.
QList<Station> cards(OrderNotifier *store, Tab tab, bool isAbort = false)
{
    // The stations are copies made at the time of the call, so a test reads the cards again to see
    // a new card status. Their line pointers lead to the lines the store works on, whose changes
    // show at once.
    QList<Station> shown;
    for (const Order &order : OrderListModel::view(store, tab)) {
        for (const Station &station : order.stations) {
            // A call returns either the food cards or the cancellation cards, never a mix, so the
            // sizes the tests compare count one kind only.
            if (station.isAbort == isAbort)
                shown.append(station);
        }
    }
    return shown;
}

// "hash x count" of every line a tab shows to cook (cancellation cards left out).
QStringList food(OrderNotifier *store, Tab tab)
{
    QStringList lines;
    for (const Station &station : cards(store, tab)) {
        // Nothing is added up across cards: a block of one burger that was sent twice gives
        // "burger x1" two times.
        for (const OrderProductPtr &line : station.orderProducts)
            lines.append(line->productHash + QStringLiteral(" x") + QString::number(line->count));
    }
    return lines;
}

} // namespace

class tst_KitchenSeams : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void confirmedCancellationLeavesWhatIsOwed_data();
    void confirmedCancellationLeavesWhatIsOwed();
    void sampleStoryKeepsTheLemonadesOwed();
    void repeatedMessageIsCookedOnce();
    void lineBackToNewIsOnTimeAgain();
    void tableMoveFindsReceiptOnAnyTab_data();
    void tableMoveFindsReceiptOnAnyTab();
    void recallAfterAdditionUnderNewId();
    void clearedOrderLeavesAndItsTerminalHearsNoMore();

private:
    // Once the updates under way are answered, the terminals forget them.
    bool heardNothingYet();

    // Opened once for all the tests, so messages left by one test would be counted in the next
    // without the settling in cleanup() and the reset in init().
    BoardFixture m_board;
};

void tst_KitchenSeams::initTestCase()
{
    // When a check fails in initTestCase(), Qt Test runs none of the tests.
    QVERIFY(m_board.open());
    QVERIFY(BoardFixture::loadBundledTranslations());
}

void tst_KitchenSeams::init()
{
    // These settings sit in a singleton that outlives each test, so they are set again before
    // every one and no test depends on what ran earlier.
    StorageHelper::instance()->setSendNotfToTerminal(QStringLiteral("enabled"));
    StorageHelper::instance()->setManagementType(QStringLiteral("singleBulk"));
    StorageHelper::instance()->setPositionType(QStringLiteral("right"));
    m_board.resetTerminals();
}

void tst_KitchenSeams::cleanup()
{
    // Waiting here keeps a late update of this test from arriving after the next init() has reset
    // the terminals. Updates that do not settle fail the test that caused them.
    QVERIFY(m_board.settleTerminals());
}

bool tst_KitchenSeams::heardNothingYet()
{
    // Settling must come before the reset: an update still under way would otherwise arrive
    // afterwards and be counted with the next press. On failure the terminals keep what they
    // heard.
    if (!m_board.settleTerminals())
        return false;
    m_board.resetTerminals();
    return true;
}

void tst_KitchenSeams::cleanupTestCase()
{
    m_board.close();
}

void tst_KitchenSeams::confirmedCancellationLeavesWhatIsOwed_data()
{
    QTest::addColumn<int>("copies"); // how often the POS sent the Bar block
    QTest::addColumn<qint64>("cancelled");
    QTest::addColumn<QString>("cancelHash");
    QTest::addColumn<QStringList>("owed"); // what the All tab shows to cook afterwards

    // The Bar block: 3 lemonade and 1 water; the cancellation comes under the block's own hash
    // (as a POS repeats it) or under a hash of its own. A block sent twice holds the food once:
    // both its cards lose what was cancelled.
    for (int copies : { 1, 2 }) {
        for (const char *hash : { "bar", "bar-cancel" }) {
            const QString h = QString::fromLatin1(hash);
            QStringList partly;
            QStringList whole;
            for (int i = 0; i < copies; ++i) {
                partly << QStringLiteral("lemon x2") << QStringLiteral("water x1");
                whole << QStringLiteral("water x1");
            }
            QTest::addRow("1 of 3, hash %s, sent %dx", hash, copies)
                    << copies << qint64(1) << h << partly;
            QTest::addRow("3 of 3, hash %s, sent %dx", hash, copies)
                    << copies << qint64(3) << h << whole;
        }
    }
}

void tst_KitchenSeams::confirmedCancellationLeavesWhatIsOwed()
{
    QFETCH(int, copies);
    QFETCH(qint64, cancelled);
    QFETCH(QString, cancelHash);
    QFETCH(QStringList, owed);

    auto store = BoardFixture::storeWith({});
    for (int i = 0; i < copies; ++i) {
        store->mergeOrder(parsed(receipt({ PosFixtures::station(
                QStringLiteral("bar"), { productLine(QStringLiteral("lemon"), 3),
                                         productLine(QStringLiteral("water"), 1) }) })));
    }
    // Even under the hash "bar" the cancellation must become a card of its own and not merge into
    // the Bar card, as the single red card below shows.
    store->mergeOrder(parsed(receipt({ PosFixtures::station(
            cancelHash, { productLine(QStringLiteral("lemon"), cancelled, true) }) })));

    BoardActions actions;
    actions.setStore(store.get());
    actions.setTab(Tab::Abort);
    const QList<Station> red = cards(store.get(), Tab::Abort, true);
    // The size is checked first because first() must not be called on an empty list.
    QCOMPARE(red.size(), 1);
    // Confirming is what takes the food away. For two copies and one cancelled lemonade, each
    // lemon line goes from 3 to 2; the 1 is not shared out between the cards.
    QVERIFY(actions.abortAll(ReceiptId, red.first()));

    QCOMPARE(food(store.get(), Tab::All), owed);
    // The acknowledged card turned ready and offers nothing more.
    QVERIFY(cards(store.get(), Tab::All, true).isEmpty());
    const QList<Station> acknowledged = cards(store.get(), Tab::Abort, true);
    QCOMPARE(acknowledged.size(), 1);
    QCOMPARE(acknowledged.first().status, StationStatus::ready);
    // A second press is refused and must not subtract again, which would turn "lemon x2" into
    // "lemon x1".
    QVERIFY(!actions.abortAll(ReceiptId, acknowledged.first()));
    QCOMPARE(food(store.get(), Tab::All), owed);
    // Confirming a cancellation is not reported to the terminals as a product status.
    QCOMPARE(statusMessages(m_board.terminals()), QStringList());
}

void tst_KitchenSeams::sampleStoryKeepsTheLemonadesOwed()
{
    // The simulator's samples as the intake reads their text: 3 lemonade at the Bar, desserts
    // added, then 1 lemonade cancelled under the Bar block's own hash.
    auto store = BoardFixture::storeWith({});
    // The order of the names is the order of the story: the cancellation comes last, when the
    // lemonades it refers to are in the store.
    for (const char *name : { "01-dine-in-order", "03-add-desserts", "04-cancel-lemonade" }) {
        QFile sample(QFINDTESTDATA(QStringLiteral("../tools/pos-sim/samples/%1.json")
                                           .arg(QString::fromLatin1(name))));
        QVERIFY2(sample.open(QIODevice::ReadOnly), name);
        QString error;
        const std::optional<Order> order =
                Order::fromMessageText(sample.readAll(), QStringLiteral("manual"), &error);
        QVERIFY2(order, qPrintable(error));
        store->mergeOrder(Helper::setStationColor(*order));
    }
    BoardActions actions;
    actions.setStore(store.get());
    actions.setTab(Tab::Abort);
    const QList<Station> red = cards(store.get(), Tab::Abort, true);
    QCOMPARE(red.size(), 1);
    // The id has to match the receipt id inside the sample files.
    QVERIFY(actions.abortAll(QStringLiteral("50001"), red.first()));

    QStringList bar;
    // The samples fill other stations as well, so only the Bar cards are gathered. One cancelled
    // out of 3 leaves 2.
    for (const Station &card : cards(store.get(), Tab::All)) {
        if (card.name == QLatin1String("Bar")) {
            for (const OrderProductPtr &line : card.orderProducts)
                bar.append(line->name + QStringLiteral(" x") + QString::number(line->count));
        }
    }
    QCOMPARE(bar, QStringList{ QStringLiteral("Lemonade x2") });
    QCOMPARE(cards(store.get(), Tab::All).size(), 4);
}

void tst_KitchenSeams::repeatedMessageIsCookedOnce()
{
    auto store = BoardFixture::storeWith({});
    const QJsonObject message = receipt({ PosFixtures::station(
            QStringLiteral("grill"), { productLine(QStringLiteral("burger"), 1),
                                       productLine(QStringLiteral("fries"), 2) }) });
    // Unanswered, the POS sent it again; then it cancelled one fries under the block's hash.
    store->mergeOrder(parsed(message));
    store->mergeOrder(parsed(message));
    store->mergeOrder(parsed(receipt({ PosFixtures::station(
            QStringLiteral("grill"), { productLine(QStringLiteral("fries"), 1, true) }) })));

    BoardActions actions;
    actions.setStore(store.get());
    // The repeat makes a second card instead of raising the counts of the first. The cancellation
    // card is not counted here.
    QCOMPARE(cards(store.get(), Tab::All).size(), 2);

    // Receiving one card starts its copy too, yet the terminal gets one message that names each
    // product once.
    QVERIFY(actions.receiveAll(ReceiptId, cards(store.get(), Tab::All).first()));
    QCOMPARE(statusMessages(m_board.terminals()),
             QStringList{ QStringLiteral("IN_PROGRESS:burger,fries") });
    // The cancelled fries have not been confirmed, so both cards still show 2.
    QCOMPARE(food(store.get(), Tab::Cooking),
             (QStringList{ QStringLiteral("burger x1"), QStringLiteral("fries x2"),
                           QStringLiteral("burger x1"), QStringLiteral("fries x2") }));

    // Finishing the burger on the second card finishes the copy on the first.
    QVERIFY(heardNothingYet());
    const Station second = cards(store.get(), Tab::All).last();
    // One button moves a line a step at a time, from new to in progress and then to ready. The
    // burger was started by receiveAll(), so this press finishes it.
    QVERIFY(actions.productButton(ReceiptId, second.orderProducts.first()));
    QCOMPARE(statusMessages(m_board.terminals()), QStringList{ QStringLiteral("READY:burger") });

    QVERIFY(heardNothingYet());
    // The burger is ready already, so only the fries are reported, although the whole card is
    // finished.
    QVERIFY(actions.stationReady(ReceiptId, cards(store.get(), Tab::All).first()));
    QCOMPARE(statusMessages(m_board.terminals()), QStringList{ QStringLiteral("READY:fries") });
    QCOMPARE(food(store.get(), Tab::All), QStringList());

    // The cancellation moved with none of it: it waits for its own confirmation.
    const QList<Station> red = cards(store.get(), Tab::Abort, true);
    QCOMPARE(red.size(), 1);
    QCOMPARE(red.first().status, StationStatus::new_);
    QCOMPARE(red.first().orderProducts.first()->status, ProductStatus::new_);
}

void tst_KitchenSeams::lineBackToNewIsOnTimeAgain()
{
    // This clock moves only when the test adds milliseconds to it, so minutes of cooking pass
    // without waiting.
    auto clock = std::make_shared<HandClock>();
    OrderNotifier store(clock);
    store.mergeOrder(parsed(receipt({ PosFixtures::station(
            QStringLiteral("grill"), { productLine(QStringLiteral("steak"), 1),
                                       productLine(QStringLiteral("salad"), 1) }) }))); // 300 s
    BoardActions actions;
    actions.setStore(&store);
    const OrderProductPtr steak = cards(&store, Tab::All).first().orderProducts.first();
    QVERIFY(actions.productButton(ReceiptId, steak));
    clock->now += 375 * 1000;
    // poll() makes the cooking clock act on the moved time at once. The steak is planned for 300 s
    // and has now been cooking for 375 s, which makes it overdue.
    store.cookingClock()->poll();
    QVERIFY(steak->isDelay);
    QCOMPARE(food(&store, Tab::Delay), QStringList{ QStringLiteral("steak x1") });

    QVERIFY(heardNothingYet());
    // changeStatus() takes the line wrapped in a QVariant and the new status by its name.
    QVERIFY(actions.changeStatus(QVariant::fromValue(steak), QStringLiteral("new_")));
    QCOMPARE(statusMessages(m_board.terminals()), QStringList{ QStringLiteral("NEW:steak") });
    // The terminals were reset just before, so the first body is the one about the steak going
    // back to new.
    const QJsonObject entry = m_board.terminals()->bodies().first()[QStringLiteral("payload")]
                                      .toObject()[QStringLiteral("data")]
                                      .toObject()[QStringLiteral("products")]
                                      .toArray()
                                      .first()
                                      .toObject();
    // The update carries the full 300 s and a cooking time of 0, with no trace of the 375 s
    // already spent.
    QCOMPARE(entry[QStringLiteral("cookingTime_diff")].toInteger(), 300);
    QCOMPARE(entry[QStringLiteral("cookingTime")].toInteger(), 0);
    QCOMPARE(food(&store, Tab::Delay), QStringList());

    // Started again, it counts down from its planned time and is not overdue.
    QVERIFY(heardNothingYet());
    QVERIFY(actions.productButton(ReceiptId, steak));
    clock->now += 20 * 1000;
    store.cookingClock()->poll();
    QVERIFY(!steak->isDelay);
    // 300 - 20 = 280. Had the first start been kept, 395 s would have passed and the steak would
    // be overdue again.
    QCOMPARE(steak->cookingTime, 280);
    QCOMPARE(food(&store, Tab::Delay), QStringList());
    QCOMPARE(food(&store, Tab::Cooking), QStringList{ QStringLiteral("steak x1") });
}

void tst_KitchenSeams::tableMoveFindsReceiptOnAnyTab_data()
{
    QTest::addColumn<int>("finished"); // lines finished of the two
    QTest::newRow("nothing ready (All tab)") << 0;
    QTest::newRow("partly ready") << 1;
    QTest::newRow("all ready (Ready tab only)") << 2;
}

void tst_KitchenSeams::tableMoveFindsReceiptOnAnyTab()
{
    QFETCH(int, finished);

    auto store = BoardFixture::storeWith({});
    store->mergeOrder(parsed(receipt({ PosFixtures::station(
            QStringLiteral("grill"), { productLine(QStringLiteral("steak"), 1),
                                       productLine(QStringLiteral("salad"), 1) }) })));
    BoardActions actions;
    actions.setStore(store.get());
    // The lines are taken from the store and not from a tab, since a finished line may have left
    // the tab it was on.
    for (int i = 0; i < finished; ++i) {
        const OrderProductPtr line =
                store->getOrders().first().stations.first().orderProducts.at(i);
        QVERIFY(actions.changeStatus(QVariant::fromValue(line), QStringLiteral("ready")));
    }
    // A screen read the views before the move, as the board does after every change.
    OrderListModel::view(store.get(), Tab::Ready);

    // The lookup goes by the receipt's cid, while the order that comes back is checked by its
    // receipt id.
    const std::optional<Order> moved =
            store->updateTableName(QStringLiteral("cid-1"), QStringLiteral("Terrace 2"));
    QVERIFY(moved.has_value());
    QCOMPARE(moved->id, ReceiptId);
    QCOMPARE(store->getOrders().first().tableName, QStringLiteral("Terrace 2"));
    for (Tab tab : { Tab::All, Tab::Ready }) {
        for (const Order &shown : OrderListModel::view(store.get(), tab))
            QCOMPARE(shown.tableName, QStringLiteral("Terrace 2"));
    }
    // The loop above checks nothing when a view is empty, so the tab that must hold the receipt is
    // checked here: Ready once both lines are finished, All for none or one.
    QVERIFY(!OrderListModel::view(store.get(), finished == 2 ? Tab::Ready : Tab::All).isEmpty());
}

void tst_KitchenSeams::recallAfterAdditionUnderNewId()
{
    auto store = BoardFixture::storeWith({});
    RecallHistory history;
    history.setStore(store.get());
    BoardActions actions;
    actions.setStore(store.get());
    // Joining the history to the actions lets the press below be recalled. Both work on the same
    // store.
    actions.setHistory(&history);

    store->mergeOrder(parsed(receipt({ PosFixtures::station(
            QStringLiteral("grill"), { productLine(QStringLiteral("steak"), 1),
                                       productLine(QStringLiteral("salad"), 1) }) })));
    const OrderProductPtr steak = cards(store.get(), Tab::All).first().orderProducts.first();
    QVERIFY(actions.productButton(ReceiptId, steak));
    QCOMPARE(steak->status, ProductStatus::inProgress);

    // The POS adds a dessert to the receipt under a new receipt id.
    store->mergeOrder(parsed(receipt({ PosFixtures::station(
            QStringLiteral("pastry"), { productLine(QStringLiteral("cake"), 1) }) },
            QStringLiteral("R-2"))));
    QVERIFY(heardNothingYet());

    const QString nothing = Helper::instance()->getTranslatedText(
            QStringLiteral("kds_recall_nothing"), StorageHelper::instance()->getKitLanguage());
    // recall() answers with a text, so it is compared with the translated answer for having
    // nothing to recall. The call itself does the undoing and is made just once.
    QVERIFY(history.recall() != nothing);
    QCOMPARE(steak->status, ProductStatus::new_);
    QCOMPARE(history.recalledOrder(), QStringLiteral("R-2"));
    QCOMPARE(statusMessages(m_board.terminals()), QStringList{ QStringLiteral("NEW:steak") });
    // The addition stays as it came.
    QCOMPARE(store->getOrders().size(), 1);
    // The added block stands in front of the older grill block, and the recall has not removed it.
    QCOMPARE(store->getOrders().first().stations.first().stationHash, QStringLiteral("pastry"));
}

void tst_KitchenSeams::clearedOrderLeavesAndItsTerminalHearsNoMore()
{
    auto store = BoardFixture::storeWith({});
    store->mergeOrder(parsed(receipt({ PosFixtures::station(
            QStringLiteral("grill"), { productLine(QStringLiteral("steak"), 1) }) })));
    // Another receipt from terminal B, finished and then cleared days later.
    QJsonObject other = receipt({ PosFixtures::station(
            QStringLiteral("bar"), { productLine(QStringLiteral("beer"), 1) }) },
            QStringLiteral("R-9"));
    // With the fixture's cid this message would join the first order instead of making a second
    // one.
    other = PosFixtures::withValue(other, QStringLiteral("payload/0/receiptCid"),
                                   QJsonValue(QStringLiteral("cid-9")));
    // A terminal of its own lets arrivals() tell the two receipts apart at the end.
    other = PosFixtures::withValue(other, QStringLiteral("senderIp"),
                                   QJsonValue(TerminalFixture::ipB()));
    store->mergeOrder(parsed(other));

    BoardActions actions;
    actions.setStore(store.get());
    const Station bar = cards(store.get(), Tab::All).last();
    // The presses below go to the last card, so this makes sure that it is the one from R-9.
    QCOMPARE(bar.stationHash, QStringLiteral("bar"));
    QVERIFY(actions.receiveAll(QStringLiteral("R-9"), bar));
    QVERIFY(actions.stationReady(QStringLiteral("R-9"), cards(store.get(), Tab::All).last()));

    // The later time is passed in, so nothing has to wait. Both orders are equally old by then,
    // but only the finished one goes; R-1 still has a steak to cook and stays.
    OrderClearing::clearCache(store.get(), true, QDateTime::currentDateTime().addDays(3));
    QCOMPARE(StoreFixtures::orderIds(store->getOrders()), QStringList{ ReceiptId });

    QVERIFY(heardNothingYet());
    QVERIFY(actions.receiveAll(ReceiptId, cards(store.get(), Tab::All).first()));
    QCOMPARE(statusMessages(m_board.terminals()),
             QStringList{ QStringLiteral("IN_PROGRESS:steak") });
    // Terminal A alone is told about the steak; B, whose order was cleared, gets nothing.
    QCOMPARE(m_board.terminals()->arrivals(), QStringList{ TerminalFixture::ipA() });
}

QTEST_MAIN(tst_KitchenSeams)
#include "tst_kitchen_seams.moc"

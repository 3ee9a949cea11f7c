// Recall: each kind of change a cook makes through the board's actions, undone one at a time,
// with its status updates to a fake terminal on 127.0.0.2, and the five-minute and ten-change
// limits on a clock the test moves by hand.
#include "board_fixture.h"
#include "hand_clock.h"
#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/monotonic_clock.h"
#include "notifiers/order_notifier.h"
#include "notifiers/recall_history.h"
#include "screens/tabs/board_actions.h"
#include "screens/tabs/order_list_model.h"
#include "status_messages.h"
#include "store_fixtures.h"
#include "terminal_fixture.h"
#include "translations/translations.h"

#include <QtTest>

#include <memory>

using namespace StoreFixtures;

namespace {

// StartA and FinishA lead to the same button call in press(); the status the line has at that
// moment decides which of the two happens, so a row must pair them with a matching start status.
enum class Press { StartA, FinishA, ReceiveAll, StationReady, AbortAll, DialogNewA };

} // namespace

// QtTest carries data columns as QVariant, so the enums used as column types need to be known to
// the meta-type system before addColumn and QFETCH name them.
Q_DECLARE_METATYPE(Press)
Q_DECLARE_METATYPE(ProductStatus)
Q_DECLARE_METATYPE(StationStatus)

class tst_RecallHistory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void recallsEachKindOfChange_data();
    void recallsEachKindOfChange();
    void fiveMinuteLimit_data();
    void fiveMinuteLimit();
    void tenChangeLimit();
    void unchangedPressIsNotRecorded();
    void laterChangesToTheOrderStay_data();
    void laterChangesToTheOrderStay();

private:
    void makeStore(StationStatus status, ProductStatus products, bool withAbort = false);
    bool press(Press what);
    // Every station and line of the store: statuses, counts, cooking times, delay marks.
    QString state() const;
    // The cancellation card when isAbort is true, else the ordinary one.
    Station card(bool isAbort) const;

    BoardFixture m_board;
    // Shared with the history, so moving its now forward in a test ages the recorded changes
    // without waiting.
    std::shared_ptr<HandClock> m_clock;
    // The history and the actions are handed raw pointers to the store, and the actions one to the
    // history. Declared in this order, the members are destroyed users first, as cleanup() does
    // too.
    std::unique_ptr<OrderNotifier> m_store;
    std::unique_ptr<RecallHistory> m_history;
    std::unique_ptr<BoardActions> m_actions;
    // The very line object in the store, not a copy: tests pass it to the actions and read its
    // status after a recall.
    OrderProductPtr m_a;
};

void tst_RecallHistory::initTestCase()
{
    // A failure here makes QtTest skip the test functions, since none can work without the board.
    QVERIFY(m_board.open());
    StorageHelper::instance()->setKitLanguage(QStringLiteral("en"));
    // The recall texts are compared word for word in English, so both the kit language and the
    // bundled texts have to be in place.
    QVERIFY(BoardFixture::loadBundledTranslations());
}

// Runs before each data row, not just each test function, so no row inherits settings or terminal
// messages from the one before.
void tst_RecallHistory::init()
{
    StorageHelper::instance()->setSendNotfToTerminal(QStringLiteral("enabled"));
    StorageHelper::instance()->setManagementType(QStringLiteral("singleBulk"));
    m_board.resetTerminals();
}

void tst_RecallHistory::cleanup()
{
    // Settled while the store, history and actions still exist; they are then released in the
    // reverse of the order in which they point to one another.
    QVERIFY(m_board.settleTerminals());
    m_actions.reset();
    m_history.reset();
    m_store.reset();
}

void tst_RecallHistory::cleanupTestCase()
{
    m_board.close();
}

// Builds order 1 with station k holding lines a (count 2) and b (count 1), both in the given
// product status, and wires a fresh clock, history and actions to it. With withAbort, a second
// card of the same station cancels one of the two a. Call it first in a test: the other helpers
// use what it creates.
void tst_RecallHistory::makeStore(StationStatus status, ProductStatus products, bool withAbort)
{
    m_a = line(QStringLiteral("a"), products, 2, 300);
    // Part way through its countdown.
    m_a->cookingTime = 123;
    // 123 is neither zero nor the 300 the line was made with, so a recall that cleared or
    // restarted the countdown would show up in state().
    OrderProductPtr b = line(QStringLiteral("b"), products, 1, 120);
    QList<Station> stations{ station(QStringLiteral("k"), { m_a, b }, status) };
    if (withAbort) {
        OrderProductPtr cancelled = line(QStringLiteral("a"), ProductStatus::new_, 1);
        cancelled->isAbort = true;
        stations.append(station(QStringLiteral("k"), { cancelled }, StationStatus::new_, true));
    }
    Order o = order(QStringLiteral("1"), QStringLiteral("c1"), stations);
    // Ties the order to the fake terminal, whose received messages the tests compare.
    o.senderIp = TerminalFixture::ipA();
    m_store = BoardFixture::storeWith({ o });
    m_clock = std::make_shared<HandClock>();
    m_history = std::make_unique<RecallHistory>();
    m_history->setStore(m_store.get());
    m_history->setClock(m_clock);
    m_actions = std::make_unique<BoardActions>();
    m_actions->setStore(m_store.get());
    m_actions->setHistory(m_history.get());
}

// Looks the card up in the All tab's view on each call, so a press acts on the station as it is
// now and not as makeStore built it. Needs at least one order in the view; without a matching card
// it gives a default Station.
Station tst_RecallHistory::card(bool isAbort) const
{
    for (const Station &s : OrderListModel::view(m_store.get(), OrderListModel::Tab::All)
                 .first()
                 .stations) {
        if (s.isAbort == isAbort)
            return s;
    }
    return {};
}

// Returns the action's own answer: true when it changed something, false when the button was
// refused, which unchangedPressIsNotRecorded() relies on.
bool tst_RecallHistory::press(Press what)
{
    const QString id = QStringLiteral("1");
    switch (what) {
    case Press::StartA:
    case Press::FinishA:
        return m_actions->productButton(id, m_a);
    case Press::ReceiveAll:
        return m_actions->receiveAll(id, card(false));
    case Press::StationReady:
        return m_actions->stationReady(id, card(false));
    case Press::AbortAll:
        return m_actions->abortAll(id, card(true));
    case Press::DialogNewA:
        return m_actions->changeStatus(QVariant::fromValue(m_a), QStringLiteral("new_"));
    }
    // Reached by no enumerator; it gives the function a result on every path.
    return false;
}

// Flattens the store to one string so that before and after can be compared whole. A new station
// bar with one line z reads "bar=new_[z:new_x1@0]": status, count after x, cooking time after @,
// and a "!" if delayed. Stations are joined by "; ".
QString tst_RecallHistory::state() const
{
    QStringList parts;
    for (const Order &o : m_store->getOrders()) {
        for (const Station &s : o.stations) {
            QStringList lines;
            for (const OrderProductPtr &p : s.orderProducts)
                lines.append(QStringLiteral("%1:%2x%3@%4%5")
                                     .arg(p->productHash, statusName(p->status))
                                     .arg(p->count)
                                     .arg(p->cookingTime)
                                     .arg(p->isDelay ? QStringLiteral("!") : QString()));
            parts.append(QStringLiteral("%1%2=%3[%4]")
                                 .arg(s.isAbort ? QStringLiteral("abort ") : QString(),
                                      s.stationHash, statusName(s.status), lines.join(u' ')));
        }
    }
    return parts.join(QStringLiteral("; "));
}

void tst_RecallHistory::recallsEachKindOfChange_data()
{
    QTest::addColumn<StationStatus>("station");
    QTest::addColumn<ProductStatus>("products");
    QTest::addColumn<bool>("withAbort");
    QTest::addColumn<Press>("what");
    // What the terminal gets from the recall, not from the press before it.
    QTest::addColumn<QStringList>("posted");
    QTest::addColumn<QString>("text");

    const auto newS = StationStatus::new_;
    const auto cookingS = StationStatus::inProgress;
    QTest::newRow("a product started")
            << newS << ProductStatus::new_ << false << Press::StartA
            << texts({ "NEW:a" }) << QStringLiteral("Order 1, Station k: back to new");
    QTest::newRow("a product finished: its countdown resumes")
            << cookingS << ProductStatus::inProgress << false << Press::FinishA
            << texts({ "IN_PROGRESS:a" }) << QStringLiteral("Order 1, Station k: back to in progress");
    QTest::newRow("a station received")
            << newS << ProductStatus::new_ << false << Press::ReceiveAll
            << texts({ "NEW:a,b" }) << QStringLiteral("Order 1, Station k: back to new");
    QTest::newRow("a station made ready")
            << cookingS << ProductStatus::inProgress << false << Press::StationReady
            << texts({ "IN_PROGRESS:a,b" })
            << QStringLiteral("Order 1, Station k: back to in progress");
    // The one row with an abort card; its empty list checks that taking a cancellation back sends
    // the terminal nothing.
    QTest::newRow("a cancellation confirmed: quantities back, nothing posted")
            << newS << ProductStatus::new_ << true << Press::AbortAll << QStringList()
            << QStringLiteral("Order 1, Station k: back to new");
    QTest::newRow("the dialog's new: the time it had")
            << cookingS << ProductStatus::inProgress << false << Press::DialogNewA
            << texts({ "IN_PROGRESS:a" }) << QStringLiteral("Order 1, Station k: back to in progress");
}

void tst_RecallHistory::recallsEachKindOfChange()
{
    QFETCH(StationStatus, station);
    QFETCH(ProductStatus, products);
    QFETCH(bool, withAbort);
    QFETCH(Press, what);
    QFETCH(QStringList, posted);
    QFETCH(QString, text);
    makeStore(station, products, withAbort);
    const QString before = state();
    QVERIFY(press(what));
    // Without this a press that did nothing would let the comparison after the recall pass for no
    // reason.
    QVERIFY(state() != before);
    QVERIFY(m_board.settleTerminals());
    // Drops the messages the press itself caused, so the list compared below holds the recall's
    // alone.
    m_board.resetTerminals();

    m_clock->now += 60 * 1000;
    QCOMPARE(m_history->recall(), text);

    QCOMPARE(state(), before);
    QCOMPARE(statusMessages(m_board.terminals()), posted);
    // One change, one recall.
    m_board.resetTerminals();
    // The second recall must find nothing, leave the store alone and post nothing.
    const QString after = state();
    QCOMPARE(m_history->recall(), QStringLiteral("Nothing to recall"));
    QCOMPARE(state(), after);
    QCOMPARE(statusMessages(m_board.terminals()), QStringList());
}

void tst_RecallHistory::fiveMinuteLimit_data()
{
    QTest::addColumn<qint64>("waitMs");
    QTest::addColumn<bool>("recalled");
    QTest::newRow("at once") << qint64(0) << true;
    // The limit is inclusive: 300000 ms is still recalled, 300001 ms is not.
    QTest::newRow("five minutes to the millisecond") << qint64(5 * 60 * 1000) << true;
    QTest::newRow("just over five minutes") << qint64(5 * 60 * 1000 + 1) << false;
}

void tst_RecallHistory::fiveMinuteLimit()
{
    QFETCH(qint64, waitMs);
    QFETCH(bool, recalled);
    makeStore(StationStatus::new_, ProductStatus::new_);
    const QString before = state();
    QVERIFY(press(Press::StartA));
    // A change too old to recall must stay fully in place, so the late row is compared with this
    // state and not with the starting one.
    const QString changed = state();
    m_clock->now += waitMs;
    m_history->recall();
    QCOMPARE(state(), recalled ? before : changed);
}

// Eleven seconds pass in all, far below five minutes, so the count limit alone can stop the
// recalls.
void tst_RecallHistory::tenChangeLimit()
{
    makeStore(StationStatus::new_, ProductStatus::new_);
    // Eleven changes: a started, finished, back to new by the dialog, started... each one
    // second apart.
    QStringList states{ state() };
    for (int i = 0; i < 11; ++i) {
        m_clock->now += 1000;
        // The button takes a from new to in progress to ready, and the dialog takes it back to
        // new, so changes 3, 6 and 9 go through the dialog.
        QVERIFY(m_a->status == ProductStatus::ready
                        ? m_actions->changeStatus(QVariant::fromValue(m_a), QStringLiteral("new_"))
                        : press(Press::StartA));
        states.append(state());
    }
    // Back through the last ten, one at a time; the first change stays.
    for (int i = 10; i >= 1; --i) {
        // states[i] is the store after change i. The first recall undoes change 11 and lands on
        // states[10]; the tenth undoes change 2 and lands on states[1], with a started.
        m_history->recall();
        QCOMPARE(state(), states.at(i));
    }
    QCOMPARE(m_history->recall(), QStringLiteral("Nothing to recall"));
    QCOMPARE(state(), states.at(1));
}

void tst_RecallHistory::unchangedPressIsNotRecorded()
{
    makeStore(StationStatus::new_, ProductStatus::new_);
    QVERIFY(press(Press::StartA));
    // A station button the card does not offer changes nothing: nothing new to recall.
    QVERIFY(!press(Press::StationReady));
    // Had the refused press been recorded, this recall would be spent on it and a would still be
    // in progress.
    m_history->recall();
    QCOMPARE(m_a->status, ProductStatus::new_);
    QCOMPARE(m_history->recall(), QStringLiteral("Nothing to recall"));
}

void tst_RecallHistory::laterChangesToTheOrderStay_data()
{
    QTest::addColumn<bool>("withAbort");
    QTest::addColumn<Press>("what");
    QTest::newRow("a product started") << false << Press::StartA;
    QTest::newRow("a cancellation confirmed") << true << Press::AbortAll;
}

// What happened to the order after the change is not the change: a block the POS added and
// another line's running countdown stay as they are when the change goes back.
void tst_RecallHistory::laterChangesToTheOrderStay()
{
    QFETCH(bool, withAbort);
    QFETCH(Press, what);
    makeStore(StationStatus::new_, ProductStatus::new_, withAbort);
    // A running line in a station of its own, which neither press touches. The pointer is kept so
    // the test can move its countdown later.
    OrderProductPtr grill = line(QStringLiteral("g"), ProductStatus::inProgress, 1, 200);
    {
        QList<Order> orders = m_store->getOrders();
        orders.first().stations.append(
                station(QStringLiteral("grill"), { grill }, StationStatus::inProgress));
        m_store->updateList(orders);
    }
    const QString before = state();
    QVERIFY(press(what));
    QVERIFY(state() != before);

    // The cooking clock moves the other line on, and the POS adds a block to the receipt.
    grill->cookingTime = 150;
    // Same receipt ids as the stored order, so the merge adds the bar block to that order.
    Order addition = order(QStringLiteral("1"), QStringLiteral("c1"),
                           { station(QStringLiteral("bar"), { line(QStringLiteral("z")) }) });
    addition.senderIp = TerminalFixture::ipA();
    m_store->mergeOrder(addition);
    QVERIFY(state().contains(QStringLiteral("bar=new_[z:new_x1@0]")));

    m_clock->now += 1000;
    m_history->recall();
    // A recall that put back a snapshot of the whole order would return this to 200.
    QCOMPARE(grill->cookingTime, qint64(150));
    QVERIFY2(state().contains(QStringLiteral("bar=new_[z:new_x1@0]")), qPrintable(state()));
    // Everything the change touched is as it was.
    QString expected = before;
    // Expected is the state before the press, with the grill's later 150 in place of 200; the bar
    // block is cut from the actual state instead.
    expected.replace(QStringLiteral("g:inProgressx1@200"), QStringLiteral("g:inProgressx1@150"));
    QString now = state();
    // The cut text includes the "; " after the block, so it matches only while the bar station is
    // listed ahead of another one.
    now.remove(QStringLiteral("bar=new_[z:new_x1@0]; "));
    QCOMPARE(now, expected);
}

QTEST_GUILESS_MAIN(tst_RecallHistory)
#include "tst_recall_history.moc"

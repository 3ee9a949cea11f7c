/*
 * Presses the buttons of the order board by calling BoardActions directly, without a window, and
 * checks three results: the returned bool, the statuses in the store, and the messages that
 * reached the fake terminals. The helper newStore builds a one-order store and keeps its two
 * product records in m_a and m_b; the store holds the same records, so a test sees a change
 * through them. The helpers cardOf and tabIds read a tab the way the board shows it. Settings live
 * in a singleton and messages pile up in the fixture, so init resets both before a test or data
 * row.
 */
#include "helper/storage_helper.h"
#include "notifiers/order_notifier.h"
#include "screens/tabs/board_actions.h"
#include "screens/tabs/order_list_model.h"
#include "status_messages.h"
#include "board_fixture.h"
#include "store_fixtures.h"

#include <QtTest>

#include <memory>

using namespace StoreFixtures;
using Tab = OrderListModel::Tab;

namespace {

// The button a data row presses; allTabPressesByManagementType turns it into the matching
// BoardActions call.
enum class Press { ReceiveAll, StationReady, AbortAll, ProductButton };

} // namespace

// QVariant must know these enums, or addColumn, QFETCH and the << of a row cannot carry them. The
// macro has to stand outside the unnamed namespace and after the enum's definition.
Q_DECLARE_METATYPE(Press)
Q_DECLARE_METATYPE(ProductStatus)
Q_DECLARE_METATYPE(StationStatus)

class tst_BoardActions : public QObject
{
    Q_OBJECT
private slots:
    // QtTest finds these four by name: the first and last run once for the whole program, init and
    // cleanup run around each test and, in a data-driven test, around each of its rows.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // A slot with the suffix _data fills the table for the slot of the same name and is not run as
    // a test itself.
    void allTabPressesByManagementType_data();
    void allTabPressesByManagementType();
    void otherTabsOfferProductButtonsOnly_data();
    void otherTabsOfferProductButtonsOnly();
    void productButtonStartsAndFinishes();
    void readyCheckMarkDoesNothing();
    void receiveAllSkipsReadyProducts();
    void abortAllTakesQuantitiesOffAndPostsNothing();
    void abortStationRefusesOtherButtons();
    void stalePressesChangeNothing();
    void productMovesBetweenTabs();

private:
    // Order "1" from terminal A: station "k" (products a, b) and, when asked, an abort
    // station "k" cancelling one of a.
    std::unique_ptr<OrderNotifier> newStore(StationStatus status, ProductStatus products,
                                            bool withAbort = false);
    static QStringList tabIds(OrderNotifier *store, Tab tab);
    // The tab's copy of the open (or abort) block "k" as its card shows it; an empty station
    // when the tab shows none.
    static Station cardOf(OrderNotifier *store, Tab tab, bool isAbort = false);

    // Shared by the whole run, while stores are locals of a test and are gone by the time cleanup
    // runs.
    BoardFixture m_board;
    // The records of the latest newStore call. They are shared with that store, so writing to them
    // changes what the store holds; the next call replaces them.
    OrderProductPtr m_a;
    OrderProductPtr m_b;
};

// If this check fails, QtTest runs none of the tests.
void tst_BoardActions::initTestCase()
{
    QVERIFY(m_board.open());
}

void tst_BoardActions::init()
{
    // The tests below change these values, and the singleton keeps them, so a row must not rely on
    // what the one before it left. Tests that set no management type themselves run with
    // singleBulk.
    StorageHelper::instance()->setSendNotfToTerminal(QStringLiteral("enabled"));
    StorageHelper::instance()->setManagementType(QStringLiteral("singleBulk"));
    m_board.resetTerminals();
}

void tst_BoardActions::cleanup()
{
    // Messages still under way must not land in the next test.
    QVERIFY(m_board.settleTerminals());
}

void tst_BoardActions::cleanupTestCase()
{
    m_board.close();
}

// Station and product statuses are given apart, so a row can pair them freely. Product a has count
// 2 and 300 as its cooking time; the abort tests need the 2, since one cancelled piece must leave
// 1. The caller owns the returned store.
std::unique_ptr<OrderNotifier> tst_BoardActions::newStore(StationStatus status,
                                                          ProductStatus products, bool withAbort)
{
    m_a = line(QStringLiteral("a"), products, 2, 300);
    m_b = line(QStringLiteral("b"), products, 1, 120);
    QList<Station> stations{station(QStringLiteral("k"), {m_a, m_b}, status)};
    // The abort block has the same hash "k" as the open block but its own record for a, with count
    // 1, so m_a stays untouched until the cancellation is confirmed. It goes in front: with an
    // abort, stations.first() is the abort block and stations.last() the open one, and the tests
    // count on that.
    if (withAbort) {
        OrderProductPtr cancelled = line(QStringLiteral("a"), ProductStatus::new_, 1);
        cancelled->isAbort = true;
        stations.prepend(station(QStringLiteral("k"), {cancelled}, StationStatus::new_, true));
    }
    Order o = order(QStringLiteral("1"), QStringLiteral("c1"), stations);
    o.senderIp = TerminalFixture::ipA();
    return BoardFixture::storeWith({o});
}


// Flattens a tab to its product hashes, in the order the tab shows them. An empty list means that
// the tab shows no product.
QStringList tst_BoardActions::tabIds(OrderNotifier *store, Tab tab)
{
    QStringList where;
    for (const Order &o : OrderListModel::view(store, tab)) {
        for (const Station &s : o.stations) {
            for (const OrderProductPtr &p : s.orderProducts)
                where.append(p->productHash);
        }
    }
    return where;
}

// Takes the first block whose isAbort matches, which is enough because newStore makes at most one
// of each kind. The default Station returned otherwise is passed on to BoardActions by some tests,
// which expect a press on it to be refused.
Station tst_BoardActions::cardOf(OrderNotifier *store, Tab tab, bool isAbort)
{
    for (const Order &o : OrderListModel::view(store, tab)) {
        for (const Station &s : o.stations) {
            if (s.isAbort == isAbort)
                return s;
        }
    }
    return Station();
}

// Values must be streamed in the order and with the exact types of the columns. A refused press
// repeats its before statuses as the after statuses and expects no message.
void tst_BoardActions::allTabPressesByManagementType_data()
{
    QTest::addColumn<QString>("management");
    QTest::addColumn<Press>("press");
    QTest::addColumn<StationStatus>("stationBefore");
    QTest::addColumn<ProductStatus>("productsBefore");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<StationStatus>("stationAfter");
    QTest::addColumn<ProductStatus>("productsAfter");
    QTest::addColumn<QStringList>("messages");

    using S = StationStatus;
    using P = ProductStatus;
    const QStringList none;
    // The station buttons behave alike in these two modes, so the four rows are made once for
    // each, eight in total. Two products changed by one press share one message,
    // "IN_PROGRESS:a,b", not two.
    for (const char *type : {"bulk", "singleBulk"}) {
        const QByteArray t(type);
        QTest::newRow((t + ": receive all").constData())
                << QString::fromLatin1(type) << Press::ReceiveAll << S::new_ << P::new_ << true
                << S::inProgress << P::inProgress << texts({"IN_PROGRESS:a,b"});
        QTest::newRow((t + ": ready").constData())
                << QString::fromLatin1(type) << Press::StationReady << S::inProgress
                << P::inProgress << true << S::ready << P::ready << texts({"READY:a,b"});
        QTest::newRow((t + ": receive all of a cooking station is not offered").constData())
                << QString::fromLatin1(type) << Press::ReceiveAll << S::inProgress
                << P::inProgress << false << S::inProgress << P::inProgress << none;
        QTest::newRow((t + ": ready of a new station is not offered").constData())
                << QString::fromLatin1(type) << Press::StationReady << S::new_ << P::new_
                << false << S::new_ << P::new_ << none;
    }
    // The same new station that accepts receive all under bulk and singleBulk must refuse it here:
    // the management type decides, not the status.
    QTest::newRow("single: no receive all")
            << QStringLiteral("single") << Press::ReceiveAll << S::new_ << P::new_ << false
            << S::new_ << P::new_ << none;
    QTest::newRow("single: no ready") << QStringLiteral("single") << Press::StationReady
                                      << S::inProgress << P::inProgress << false << S::inProgress
                                      << P::inProgress << none;
    // The product button of a new product in a new station starts it; the last one to start
    // starts the station, which alters nothing more.
    QTest::newRow("single: product button")
            << QStringLiteral("single") << Press::ProductButton << S::new_ << P::new_ << true
            << S::new_ << P::new_ << texts({"IN_PROGRESS:a"});
    QTest::newRow("singleBulk: product button")
            << QStringLiteral("singleBulk") << Press::ProductButton << S::new_ << P::new_ << true
            << S::new_ << P::new_ << texts({"IN_PROGRESS:a"});
    // In the All tab, bulk leaves just the station buttons. The Cooking and Delay tabs differ, see
    // otherTabsOfferProductButtonsOnly.
    QTest::newRow("bulk: no product button")
            << QStringLiteral("bulk") << Press::ProductButton << S::new_ << P::new_ << false
            << S::new_ << P::new_ << none;
}

void tst_BoardActions::allTabPressesByManagementType()
{
    QFETCH(QString, management);
    QFETCH(Press, press);
    QFETCH(StationStatus, stationBefore);
    QFETCH(ProductStatus, productsBefore);
    QFETCH(bool, accepted);
    QFETCH(StationStatus, stationAfter);
    QFETCH(ProductStatus, productsAfter);
    QFETCH(QStringList, messages);

    StorageHelper::instance()->setManagementType(management);
    auto store = newStore(stationBefore, productsBefore);
    BoardActions actions;
    // BoardActions gets a plain pointer, so the store is declared first and therefore destroyed
    // last.
    actions.setStore(store.get());
    actions.setTab(Tab::All);

    const QString id = QStringLiteral("1");
    // The card is fetched for refused presses too. The refusal then has to come from the rule
    // under test and not from a missing card.
    const Station shown = cardOf(store.get(), Tab::All);
    bool result = false;
    switch (press) {
    case Press::ReceiveAll: result = actions.receiveAll(id, shown); break;
    case Press::StationReady: result = actions.stationReady(id, shown); break;
    case Press::AbortAll: result = actions.abortAll(id, shown); break;
    case Press::ProductButton: result = actions.productButton(id, m_a); break;
    }
    QCOMPARE(result, accepted);
    QCOMPARE(store->getOrders().first().stations.first().status, stationAfter);
    // The column productsAfter cannot describe a lone product press, which moves a and leaves b.
    // In "single: product button" it is new_, which holds for b, while a is inProgress; the
    // station also stays new_ because b has not started.
    if (press == Press::ProductButton && accepted)
        QCOMPARE(m_a->status, ProductStatus::inProgress);
    else
        QCOMPARE(m_a->status, productsAfter);
    QCOMPARE(m_b->status, productsAfter);
    QCOMPARE(statusMessages(m_board.terminals()), messages);
}

// Four tabs by three management types give twelve rows, named after the enum key, such as
// "Cooking/single".
void tst_BoardActions::otherTabsOfferProductButtonsOnly_data()
{
    QTest::addColumn<Tab>("tab");
    QTest::addColumn<QString>("management");
    for (Tab tab : {Tab::Cooking, Tab::Delay, Tab::Ready, Tab::Abort}) {
        for (const char *type : {"single", "bulk", "singleBulk"}) {
            const QByteArray name = QByteArray(QMetaEnum::fromType<Tab>().valueToKey(int(tab)))
                    + '/' + type;
            QTest::newRow(name.constData()) << tab << QString::fromLatin1(type);
        }
    }
}

void tst_BoardActions::otherTabsOfferProductButtonsOnly()
{
    QFETCH(Tab, tab);
    QFETCH(QString, management);
    StorageHelper::instance()->setManagementType(management);
    auto store = newStore(StationStatus::inProgress, ProductStatus::inProgress);
    // The mark is written straight into the record, past the store, so the store has to be told
    // before the tabs are read again. It puts a in the Delay tab as well as in Cooking.
    m_a->isDelay = true;
    store->markCacheDirty();
    BoardActions actions;
    actions.setStore(store.get());
    actions.setTab(tab);
    const QString id = QStringLiteral("1");
    const Station shown = cardOf(store.get(), tab);

    // In the All tab, bulk and singleBulk would accept ready for this very station, so the refusal
    // here comes from the tab. In the Ready and Abort tabs the card is an empty station, which
    // must be refused as well.
    QVERIFY(!actions.stationReady(id, shown));
    QVERIFY(!actions.receiveAll(id, shown));
    QCOMPARE(store->getOrders().first().stations.first().status, StationStatus::inProgress);

    // The product is in the Cooking and Delay tabs only; elsewhere there is nothing to press.
    const bool inTab = tab == Tab::Cooking || tab == Tab::Delay;
    // This holds for bulk too, although the All tab refuses product buttons in that mode.
    QCOMPARE(actions.productButton(id, m_a), inTab);
    QCOMPARE(m_a->status, inTab ? ProductStatus::ready : ProductStatus::inProgress);
    QCOMPARE(statusMessages(m_board.terminals()), inTab ? texts({"READY:a"}) : QStringList());
}

// One button takes a product from new to in progress to ready. The station follows when its last
// new product starts: after b alone it is still new_, after a as well it is inProgress.
void tst_BoardActions::productButtonStartsAndFinishes()
{
    auto store = newStore(StationStatus::new_, ProductStatus::new_);
    BoardActions actions;
    actions.setStore(store.get());
    const QString id = QStringLiteral("1");

    QVERIFY(actions.productButton(id, m_b));
    QCOMPARE(m_b->status, ProductStatus::inProgress);
    QCOMPARE(store->getOrders().first().stations.first().status, StationStatus::new_);
    QCOMPARE(statusMessages(m_board.terminals()), texts({"IN_PROGRESS:b"}));

    // Starting the last new product starts the station; that change alters no other product,
    // so only a's own message goes.
    m_board.resetTerminals();
    QVERIFY(actions.productButton(id, m_a));
    QCOMPARE(m_a->status, ProductStatus::inProgress);
    QCOMPARE(store->getOrders().first().stations.first().status, StationStatus::inProgress);
    QCOMPARE(statusMessages(m_board.terminals()), texts({"IN_PROGRESS:a"}));

    // The same button finishes a product in progress; the station is left as it is.
    m_board.resetTerminals();
    QVERIFY(actions.productButton(id, m_a));
    QCOMPARE(m_a->status, ProductStatus::ready);
    // Finishing leaves the line's cooking time at the 300 that newStore gave it.
    QCOMPARE(m_a->cookingTime, 300);
    QCOMPARE(store->getOrders().first().stations.first().status, StationStatus::inProgress);
    QCOMPARE(statusMessages(m_board.terminals()), texts({"READY:a"}));
}

// Ready is the end of the button's cycle: a further press is refused and does not wrap round to
// new.
void tst_BoardActions::readyCheckMarkDoesNothing()
{
    auto store = newStore(StationStatus::inProgress, ProductStatus::inProgress);
    m_a->status = ProductStatus::ready;
    store->markCacheDirty();
    BoardActions actions;
    actions.setStore(store.get());
    QVERIFY(!actions.productButton(QStringLiteral("1"), m_a));
    QCOMPARE(m_a->status, ProductStatus::ready);
    QCOMPARE(statusMessages(m_board.terminals()), QStringList());
}

// Receive all must not take a finished product back to in progress. With a ready and b new the
// press is still accepted, but it changes and reports b alone.
void tst_BoardActions::receiveAllSkipsReadyProducts()
{
    auto store = newStore(StationStatus::new_, ProductStatus::new_);
    m_a->status = ProductStatus::ready;
    store->markCacheDirty();
    BoardActions actions;
    actions.setStore(store.get());
    QVERIFY(actions.receiveAll(QStringLiteral("1"), cardOf(store.get(), Tab::All)));
    QCOMPARE(m_a->status, ProductStatus::ready);
    QCOMPARE(m_b->status, ProductStatus::inProgress);
    QCOMPARE(statusMessages(m_board.terminals()), texts({"IN_PROGRESS:b"}));
}

void tst_BoardActions::abortAllTakesQuantitiesOffAndPostsNothing()
{
    // The loop runs inside one test, so init does not run between its passes; each pass sets the
    // mode, empties the terminals and builds a new store itself.
    for (const char *type : {"single", "bulk", "singleBulk"}) {
        StorageHelper::instance()->setManagementType(QString::fromLatin1(type));
        m_board.resetTerminals();
        auto store = newStore(StationStatus::new_, ProductStatus::new_, true);
        // The order matters: the Abort tab confirms the cancellation, then the All tab must find
        // nothing left to confirm. A new BoardActions for each tab shows that the refusal comes
        // from the store and not from something the object remembers.
        for (Tab tab : {Tab::Abort, Tab::All}) {
            BoardActions actions;
            actions.setStore(store.get());
            actions.setTab(tab);
            if (tab == Tab::All) {
                // Already acknowledged from the Abort tab: the card offers nothing any more.
                QVERIFY(!actions.abortAll(QStringLiteral("1"), cardOf(store.get(), tab, true)));
                continue;
            }
            QVERIFY2(actions.abortAll(QStringLiteral("1"), cardOf(store.get(), tab, true)), type);
        }
        const Order stored = store->getOrders().first();
        // One of the two a is off; the block keeps what is still owed. The abort block is ready.
        QCOMPARE(stored.stations.size(), 2);
        QVERIFY(stored.stations.first().isAbort);
        QCOMPARE(stored.stations.first().status, StationStatus::ready);
        QCOMPARE(hashesOf(stored.stations.last()),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // Two pieces less the one cancelled leaves 1, seen through the record shared with the
        // store.
        QCOMPARE(m_a->count, 1);
        QCOMPARE(statusMessages(m_board.terminals()), QStringList());
    }
}

void tst_BoardActions::abortStationRefusesOtherButtons()
{
    auto store = newStore(StationStatus::new_, ProductStatus::new_, true);
    // Only the abort block is left: its card offers abort all and nothing else.
    store->updateList({[&] {
        Order o = store->getOrders().first();
        o.stations.removeLast();
        return o;
    }()});
    BoardActions actions;
    actions.setStore(store.get());
    const Station shown = cardOf(store.get(), Tab::All, true);
    // On an empty list value(0) gives a null pointer instead of failing an assertion, so the check
    // below can report a missing card.
    const OrderProductPtr cancelled = shown.orderProducts.value(0);
    QVERIFY(cancelled);
    QVERIFY(!actions.receiveAll(QStringLiteral("1"), shown));
    QVERIFY(!actions.stationReady(QStringLiteral("1"), shown));
    QVERIFY(!actions.productButton(QStringLiteral("1"), cancelled));
    // The dialog's path is closed as well: changeStatus takes the record and the status name as
    // text, and refuses a line of an abort block.
    QVERIFY(!actions.changeStatus(QVariant::fromValue(cancelled), QStringLiteral("inProgress")));
    QCOMPARE(store->getOrders().first().stations.first().orderProducts.first()->status,
             ProductStatus::new_);
    QCOMPARE(statusMessages(m_board.terminals()), QStringList());
}

void tst_BoardActions::stalePressesChangeNothing()
{
    auto store = newStore(StationStatus::inProgress, ProductStatus::inProgress);
    BoardActions actions;
    actions.setStore(store.get());
    actions.setTab(Tab::Cooking);
    const QString id = QStringLiteral("1");

    QVERIFY(actions.productButton(id, m_a));
    QCOMPARE(statusMessages(m_board.terminals()), texts({"READY:a"}));
    // A second tap on the finished row, before the card is redrawn: a has left the tab.
    m_board.resetTerminals();
    QVERIFY(!actions.productButton(id, m_a));
    // The record is a valid one, but no order has the id "2".
    QVERIFY(!actions.productButton(QStringLiteral("2"), m_b));
    // A record with the same hashes that the store does not hold.
    QVERIFY(!actions.productButton(id, line(QStringLiteral("b"), ProductStatus::inProgress)));
    // The dialog's choice of the status the line has already: nothing to post.
    QVERIFY(actions.changeStatus(QVariant::fromValue(m_a), QStringLiteral("ready")));
    QVERIFY(!actions.changeStatus(
            QVariant::fromValue(line(QStringLiteral("a"), ProductStatus::inProgress)),
            QStringLiteral("new_")));
    QVERIFY(!actions.changeStatus(QVariant(), QStringLiteral("new_")));
    QCOMPARE(m_a->status, ProductStatus::ready);
    QCOMPARE(statusMessages(m_board.terminals()), QStringList());

    // Without setStore there is nothing to act on, and the press must come back as false.
    BoardActions noStore;
    QVERIFY(!noStore.receiveAll(id, cardOf(store.get(), Tab::Cooking)));
}

// Follows a through its whole life and checks after the steps which tabs list it. The terminals
// are not reset in between, so the last check sees the messages of the whole walk.
void tst_BoardActions::productMovesBetweenTabs()
{
    auto store = newStore(StationStatus::new_, ProductStatus::new_);
    BoardActions all;
    all.setStore(store.get());
    const QString id = QStringLiteral("1");
    const QVariant a = QVariant::fromValue(m_a);

    QCOMPARE(tabIds(store.get(), Tab::All), texts({"a", "b"}));
    QCOMPARE(tabIds(store.get(), Tab::Cooking), QStringList());

    QVERIFY(all.productButton(id, m_a));
    QCOMPARE(tabIds(store.get(), Tab::Cooking), texts({"a"}));
    QCOMPARE(tabIds(store.get(), Tab::Ready), QStringList());

    QVERIFY(all.productButton(id, m_a));
    QCOMPARE(tabIds(store.get(), Tab::Cooking), QStringList());
    QCOMPARE(tabIds(store.get(), Tab::Ready), texts({"a"}));
    QCOMPARE(tabIds(store.get(), Tab::All), texts({"a", "b"}));

    BoardActions ready;
    ready.setStore(store.get());
    ready.setTab(Tab::Ready);
    // The way back: the dialog can return a finished product to new, which the product button
    // cannot. The press is made from a second BoardActions on the Ready tab, and both work on the
    // same store.
    QVERIFY(ready.changeStatus(a, QStringLiteral("new_")));
    QCOMPARE(tabIds(store.get(), Tab::Ready), QStringList());
    QCOMPARE(tabIds(store.get(), Tab::All), texts({"a", "b"}));

    QVERIFY(all.changeStatus(a, QStringLiteral("inProgress")));
    m_a->isDelay = true;
    // Product a is already in progress, so this press starts and reports b alone. Product a then
    // shows in Cooking and Delay at once, because of its delay mark.
    QVERIFY(all.receiveAll(id, cardOf(store.get(), Tab::All)));
    QCOMPARE(tabIds(store.get(), Tab::Cooking), texts({"a", "b"}));
    QCOMPARE(tabIds(store.get(), Tab::Delay), texts({"a"}));

    QVERIFY(all.stationReady(id, cardOf(store.get(), Tab::All)));
    // A station with every product ready leaves the All tab.
    QCOMPARE(tabIds(store.get(), Tab::All), QStringList());
    QCOMPARE(tabIds(store.get(), Tab::Ready), texts({"a", "b"}));
    QCOMPARE(tabIds(store.get(), Tab::Delay), QStringList());
    // Six messages, listed alphabetically and not in the order of the steps. Product a is started
    // twice, by its button and by the dialog, hence the repeated first entry; the final station
    // press reports both products in one message.
    QCOMPARE(statusMessages(m_board.terminals()), texts({"IN_PROGRESS:a", "IN_PROGRESS:a", "IN_PROGRESS:b", "NEW:a", "READY:a",
                            "READY:a,b"}));
}

// No window is needed, so a core application will do. The moc include below is required because a
// class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(tst_BoardActions)
#include "tst_board_actions.moc"

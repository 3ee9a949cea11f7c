/*
 * Runs OrderListModel on an OrderNotifier store with a clock that is moved by hand, and checks
 * which rows, cards and signals come out. Orders go into the store, which builds a view per tab;
 * the model turns a view into rows, and a row hands out a StationListModel whose stations hand out
 * ProductListModels. Changes to the store reach an active model later, through the event loop, so
 * tests wait with QTRY macros, while clock ticks, tab changes and activation show at once. Many
 * checks compare model pointers, because an update should keep the cards it need not replace.
 * StorageHelper is a process-wide instance that the tests share, so its management type is set
 * again before each one.
 */
#include "hand_clock.h"
#include "helper/storage_helper.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/order_notifier.h"
#include "screens/tabs/order_list_model.h"
#include "store_fixtures.h"
#include "widgets/board_rules.h"
#include "widgets/product_list_model.h"
#include "widgets/station_list_model.h"
#include "widgets/tab_bar_widget_state.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace StoreFixtures;
using Tab = OrderListModel::Tab;

namespace {

// Goes through data() and the role, as a view would, instead of asking the store. The result is
// therefore what the model currently shows, which may lag behind the store until the event loop
// has run.
QStringList rowIds(const OrderListModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.data(model.index(row), OrderListModel::OrderIdRole).toString());
    return ids;
}

// Takes the base class so that the same helper reads order, station and product models, all of
// them at column 0.
QVariant role(const QAbstractItemModel *model, int row, int role)
{
    return model->data(model->index(row, 0), role);
}

// Rows whose role set in a dataChanged signal included the role.
QList<int> rowsChangedIn(const QSignalSpy &spy, int role)
{
    QList<int> rows;
    for (const QList<QVariant> &args : spy) {
        // The arguments of dataChanged are the first index, the last index and the roles. Qt
        // defines an empty role list as "anything may have changed", so such a signal counts for
        // whichever role is asked.
        const auto roles = args.at(2).value<QList<int>>();
        if (roles.isEmpty() || roles.contains(role)) {
            // A signal over rows 1 to 3 adds 1, 2 and 3. Rows are not made unique, so a comparison
            // with {0} also proves that the role was announced in a single signal.
            for (int r = args.at(0).toModelIndex().row(); r <= args.at(1).toModelIndex().row(); ++r)
                rows.append(r);
        }
    }
    return rows;
}

// The station models of every row, made now; null once a model is gone.
QList<QPointer<StationListModel>> cardsOf(const OrderListModel &model)
{
    QList<QPointer<StationListModel>> cards;
    // Asking is what makes a row's stations: in overdueLineLeavesOtherTabsRowsAlone two rows exist
    // but just one was asked, and the count of models made is 1. Tests that count models rely on
    // this call having covered all rows.
    for (int row = 0; row < model.rowCount(); ++row)
        cards.append(model.stations(row));
    return cards;
}

} // namespace

class tst_OrderListModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void rowsFollowTheTabView_data();
    void rowsFollowTheTabView();
    void headerRoles();
    void statusChangeKeepsTheCards();
    void newBlockMakesThatOrdersCardsAgain();
    void ordersLeaveAndArriveInPlace();
    void reorderMovesRowsAndKeepsCards();
    void headerChangeKeepsCards();
    void sameReceiptTwiceKeepsTwoRows();
    void inactiveModelCatchesUpWhenShown();
    void clockTickRedrawsOnlyRunningTimes();
    void delayShowsWithoutNewCards();
    void burstOfOrdersBuildsTheViewsOnce();
    void overdueLineLeavesOtherTabsRowsAlone();
    void managementTypeChangeGivesNewButtons();
    void emptyViewAndTabChange();
    void noResetForAnAcceptedOrderOrAStatusChange_data();
    void noResetForAnAcceptedOrderOrAStatusChange();

private:
    // Four orders that cover the tabs: new, cooking, cooking overdue + ready, aborted.
    QList<Order> boardOrders() const;
    // Needs the clock from init(), so it cannot be used in initTestCase(). The store and the test
    // hold the same HandClock; moving it in the test moves the store's time.
    std::unique_ptr<OrderNotifier> newStore(const QList<Order> &orders);

    QTemporaryDir m_dataDir;
    std::shared_ptr<HandClock> m_clock;
};

void tst_OrderListModel::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    // Opened once for the whole run in a temporary directory, so the settings the tests write do
    // not touch those of an installed program.
    QVERIFY(StorageHelper::instance()->open(m_dataDir.path()));
}

void tst_OrderListModel::init()
{
    // managementTypeChangeGivesNewButtons leaves "single" behind in the shared helper. Without
    // this line the tests after it would see other buttons than they expect.
    StorageHelper::instance()->setManagementType(QStringLiteral("singleBulk"));
    // A new clock for each test, so the seconds one test added do not carry over into the next.
    m_clock = std::make_shared<HandClock>();
}

void tst_OrderListModel::cleanupTestCase()
{
    // Closed here because m_dataDir deletes its directory when the test object is destroyed.
    StorageHelper::instance()->close();
}

// The orders are built anew at each call, so a test may change its products without affecting
// another. Several tests rely on the positions: 10, 11, 12 and 13 are rows 0 to 3 on the All tab.
QList<Order> tst_OrderListModel::boardOrders() const
{
    Order fresh = order(QStringLiteral("10"), QStringLiteral("c10"),
                        {station(QStringLiteral("k"), {line(QStringLiteral("a"))})});
    // One product is running with 300 s left and the other has not started, so finishing the first
    // leaves nothing cooking in this order.
    Order cooking = order(QStringLiteral("11"), QStringLiteral("c11"),
                          {station(QStringLiteral("k"),
                                   {line(QStringLiteral("b"), ProductStatus::inProgress, 1, 300),
                                    line(QStringLiteral("c"))},
                                   StationStatus::inProgress)});
    OrderProductPtr overdue = line(QStringLiteral("d"), ProductStatus::inProgress, 1, 40);
    // The delay mark is set by hand, which puts the order on the Delay tab without moving the
    // clock.
    overdue->isDelay = true;
    Order late = order(QStringLiteral("12"), QStringLiteral("c12"),
                       {station(QStringLiteral("k"),
                                {overdue, line(QStringLiteral("e"), ProductStatus::ready)},
                                StationStatus::inProgress),
                        station(QStringLiteral("bar"),
                                {line(QStringLiteral("f"), ProductStatus::ready)},
                                StationStatus::ready)});
    // Order 13 has the product g twice: in a live station and in an aborted one for the same k.
    // This is how the Abort tab shows one station of it while the All tab shows two.
    OrderProductPtr cancelled = line(QStringLiteral("g"));
    cancelled->isAbort = true;
    Order aborted = order(QStringLiteral("13"), QStringLiteral("c13"),
                          {station(QStringLiteral("k"), {line(QStringLiteral("g"), ProductStatus::new_, 2)}),
                           station(QStringLiteral("k"), {cancelled}, StationStatus::new_, true)});
    return {fresh, cooking, late, aborted};
}

std::unique_ptr<OrderNotifier> tst_OrderListModel::newStore(const QList<Order> &orders)
{
    auto store = std::make_unique<OrderNotifier>(m_clock);
    store->updateList(orders);
    return store;
}

void tst_OrderListModel::rowsFollowTheTabView_data()
{
    QTest::addColumn<Tab>("tab");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QList<int>>("stationCounts");
    // Order 12 has two stations but counts 1 here: its bar station holds nothing but a ready
    // product and is left out. On the Ready tab the same order counts 2, as both of its stations
    // have a ready product.
    QTest::newRow("all") << Tab::All << texts({"10", "11", "12", "13"}) << QList<int>{1, 1, 1, 2};
    QTest::newRow("cooking") << Tab::Cooking << texts({"11", "12"}) << QList<int>{1, 1};
    QTest::newRow("delay") << Tab::Delay << texts({"12"}) << QList<int>{1};
    QTest::newRow("abort") << Tab::Abort << texts({"13"}) << QList<int>{1};
    QTest::newRow("ready") << Tab::Ready << texts({"12"}) << QList<int>{2};
}

void tst_OrderListModel::rowsFollowTheTabView()
{
    QFETCH(Tab, tab);
    QFETCH(QStringList, ids);
    QFETCH(QList<int>, stationCounts);
    auto store = newStore(boardOrders());
    OrderListModel model;
    // The tester follows the model's signals and checks that they agree with its contents, for
    // example that the announced row counts are true. Declared after the model, it is destroyed
    // before it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The tab is set before the store, so the first fill is already that of the tab under test.
    model.setTab(tab);
    model.setStore(store.get());

    QCOMPARE(rowIds(model), ids);
    QCOMPARE(model.count(), ids.size());
    QCOMPARE(model.isAllTab(), tab == Tab::All);
    for (int row = 0; row < model.rowCount(); ++row) {
        QCOMPARE(role(&model, row, OrderListModel::StationCountRole).toInt(),
                 stationCounts.at(row));
        // The role carries a plain QObject pointer in its QVariant. The cast gives null for any
        // other type, which the next check reports before the pointer is used.
        auto *stations = qobject_cast<StationListModel *>(
                role(&model, row, OrderListModel::StationsRole).value<QObject *>());
        QVERIFY(stations);
        QCOMPARE(stations->rowCount(), stationCounts.at(row));
        // Each card's rows are exactly the view's lines: the store's own records.
        const Order &viewOrder = OrderListModel::view(store.get(), tab).at(row);
        for (int s = 0; s < stations->rowCount(); ++s) {
            ProductListModel *rows = stations->products(s);
            QCOMPARE(rows->station().orderProducts, viewOrder.stations.at(s).orderProducts);
        }
    }
}

void tst_OrderListModel::headerRoles()
{
    Order o = order(QStringLiteral("7"), QStringLiteral("c7"),
                    {station(QStringLiteral("k"), {line(QStringLiteral("a"))})});
    // The word "null" as text must count as no order number, just as the empty daily id below
    // counts as none; both are to stay hidden in the header.
    o.orderNumber = QStringLiteral("null");
    o.dailyId = QString();
    o.waiterName = QStringLiteral("Anna");
    o.tableName = QStringLiteral("T4");
    o.guestCount = 3;
    o.saleType = QStringLiteral("Delivery");
    Order other = order(QStringLiteral("8"), QStringLiteral("c8"),
                        {station(QStringLiteral("k"), {line(QStringLiteral("b"))})});
    other.orderNumber = QStringLiteral("A-12");
    other.dailyId = QStringLiteral("45");
    // A sale type other than a known name falls back to Table. The first order's "Delivery" is
    // recognised, and this one checks the fallback.
    other.saleType = QStringLiteral("takeaway");
    auto store = newStore({o, other});
    OrderListModel model;
    model.setStore(store.get());

    QCOMPARE(role(&model, 0, OrderListModel::ShowOrderNumberRole).toBool(), false);
    QCOMPARE(role(&model, 0, OrderListModel::ShowDailyIdRole).toBool(), false);
    QCOMPARE(role(&model, 0, OrderListModel::WaiterTableRole).toString(), QStringLiteral("Anna / T4"));
    QCOMPARE(role(&model, 0, OrderListModel::GuestCountRole).toInt(), 3);
    QCOMPARE(role(&model, 0, OrderListModel::SaleTypeRole).toInt(),
             int(BoardRules::SaleType::Delivery));
    QCOMPARE(role(&model, 1, OrderListModel::ShowOrderNumberRole).toBool(), true);
    QCOMPARE(role(&model, 1, OrderListModel::OrderNumberRole).toString(), QStringLiteral("A-12"));
    QCOMPARE(role(&model, 1, OrderListModel::ShowDailyIdRole).toBool(), true);
    QCOMPARE(role(&model, 1, OrderListModel::DailyIdRole).toString(), QStringLiteral("45"));
    QCOMPARE(role(&model, 1, OrderListModel::SaleTypeRole).toInt(),
             int(BoardRules::SaleType::Table));
}

void tst_OrderListModel::statusChangeKeepsTheCards()
{
    auto store = newStore(boardOrders());
    OrderListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setStore(store.get());
    const QList<QPointer<StationListModel>> cards = cardsOf(model);
    // One station model for each of the four rows, even for order 13 with its two stations. Later
    // counts are read against this 4.
    QCOMPARE(model.stationModelsMade(), 4);
    QCOMPARE(role(cards.at(0), 0, StationListModel::StatusRole).toString(), QStringLiteral("new_"));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // A status change shows at three levels, so each has its own spy: the order rows, the stations
    // of order 10's card, and the products of its first station.
    QSignalSpy cardChanges(cards.at(0), &QAbstractItemModel::dataChanged);
    QSignalSpy rowChanges(cards.at(0)->products(0), &QAbstractItemModel::dataChanged);
    // Order 10's station is received whole: the station and its product start.
    const Order shown = OrderListModel::view(store.get(), Tab::All).at(0);
    store->setStationStatus(shown, shown.stations.first(), ProductStatus::inProgress,
                            StationStatus::inProgress);
    // Several changes in one pass are one update, after the pass.
    store->update();
    // Nothing has been announced yet, because the model waits for the event loop. This is what
    // lets the status change and the extra update() above become a single update.
    QCOMPARE(changed.count(), 0);
    // Exactly one entry for row 0, although the store was changed and then notified once more.
    QTRY_COMPARE(rowsChangedIn(rowChanges, ProductListModel::StatusRole), QList<int>{0});
    QCOMPARE(rowsChangedIn(rowChanges, ProductListModel::ShowButtonRole), QList<int>{0});
    QCOMPARE(rowsChangedIn(cardChanges, StationListModel::StatusRole), QList<int>{0});
    QCOMPARE(rowsChangedIn(cardChanges, StationListModel::ButtonRole), QList<int>{0});
    // No card is made again, not even the changed order's: its rows are updated in place.
    QCOMPARE(rowsChangedIn(changed, OrderListModel::StationsRole), QList<int>{});
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(removed.count(), 0);
    // Lets an update that is still queued run first, so that the comparison below would catch
    // cards replaced a moment late.
    QCoreApplication::processEvents();
    // The saved QPointer turns null when its model is deleted, so the comparison fails both for a
    // replaced card and for a deleted one.
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(model.stations(row), cards.at(row).data());
    QCOMPARE(model.stationModelsMade(), 4);
    QCOMPARE(role(cards.at(0), 0, StationListModel::StatusRole).toString(),
             QStringLiteral("inProgress"));
    QCOMPARE(role(cards.at(0)->products(0), 0, ProductListModel::StatusRole).toString(),
             QStringLiteral("inProgress"));
}

void tst_OrderListModel::newBlockMakesThatOrdersCardsAgain()
{
    auto store = newStore(boardOrders());
    OrderListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setStore(store.get());
    const QList<QPointer<StationListModel>> cards = cardsOf(model);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // An addition to receipt c11 brings a block for the bar: the card changes shape.
    store->mergeOrder(order(QStringLiteral("11"), QStringLiteral("c11"),
                            {station(QStringLiteral("bar"), {line(QStringLiteral("h"))})}));
    // Waits for the announcement on the order row itself; the stations inside a card cannot grow
    // without a new card, so the signal has to name StationsRole.
    QTRY_VERIFY(!rowsChangedIn(changed, OrderListModel::StationsRole).isEmpty());
    // The row is looked up again instead of being taken as 1, so the test does not depend on where
    // the merge leaves the order.
    const int row = int(rowIds(model).indexOf(QStringLiteral("11")));
    QVERIFY(row >= 0);
    QCOMPARE(rowsChangedIn(changed, OrderListModel::StationsRole), QList<int>{row});
    // Order 11 was row 1 when the cards were saved. Its old model may outlive the signal for a
    // moment, so its end is waited for and not checked at once.
    QTRY_VERIFY(cards.at(1).isNull());
    QCOMPARE(model.stations(row)->count(), 2);
    // The 4 models from the start and one new for order 11; the other three orders keep theirs.
    QCOMPARE(model.stationModelsMade(), 5);
}

void tst_OrderListModel::ordersLeaveAndArriveInPlace()
{
    auto store = newStore(boardOrders());
    OrderListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setTab(Tab::Cooking);
    model.setStore(store.get());
    QCOMPARE(rowIds(model), texts({"11", "12"}));
    // Order 12 is at row 1 here and moves to row 0 when order 11 leaves. The same pointer must
    // then come back from row 0.
    StationListModel *kept = model.stations(1);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy counted(&model, &OrderListModel::countChanged);
    // Finishing order 11's only running product takes it off the Cooking tab.
    const Order shown = OrderListModel::view(store.get(), Tab::Cooking).at(0);
    // Product b becomes ready and c has not started, so nothing in order 11 is cooking any more
    // and its row leaves this tab.
    store->setProductStatus(shown, shown.stations.first(), shown.stations.first().orderProducts.first(),
                            ProductStatus::ready);
    QTRY_COMPARE(removed.count(), 1);
    // rowsRemoved carries the parent, the first row and the last row, so 0 and 0 mean that just
    // the front row went.
    QCOMPARE(removed.first().at(1).toInt(), 0);
    QCOMPARE(removed.first().at(2).toInt(), 0);
    QCOMPARE(rowIds(model), texts({"12"}));
    QCOMPARE(model.stations(0), kept);

    // Two new cooking orders at the back arrive as one insertion after the kept row.
    QList<Order> list = store->getOrders();
    for (const char *id : {"20", "21"}) {
        list.append(order(QString::fromLatin1(id), QStringLiteral("c") + QString::fromLatin1(id),
                          {station(QStringLiteral("k"),
                                   {line(QStringLiteral("z"), ProductStatus::inProgress)})}));
    }
    // updateList() takes the whole list, so the new orders are added to a copy of the current one;
    // passing just the two would drop the others.
    store->updateList(list);
    QTRY_COMPARE(inserted.count(), 1);
    // First row 1 and last row 2: the two new rows come as one block behind order 12, and not as
    // two signals.
    QCOMPARE(inserted.first().at(1).toInt(), 1);
    QCOMPARE(inserted.first().at(2).toInt(), 2);
    QCOMPARE(rowIds(model), texts({"12", "20", "21"}));
    QCOMPARE(model.stations(0), kept);
    // One signal for the removal, from 2 rows to 1, and one for the insertion, from 1 to 3. The
    // count is announced per change and not per row.
    QCOMPARE(counted.count(), 2);
}

void tst_OrderListModel::reorderMovesRowsAndKeepsCards()
{
    auto store = newStore(boardOrders());
    OrderListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setStore(store.get());
    QList<StationListModel *> cards;
    for (int row = 0; row < model.rowCount(); ++row)
        cards.append(model.stations(row));

    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QList<Order> list = store->getOrders();
    list.move(3, 0); // the last order comes to the front, as a merge with position "top" does
    // Traced through: 10, 11, 12, 13 becomes 13, 10, 11, 12 after the first move and 13, 10, 12,
    // 11 after this one.
    list.move(2, 3);
    store->updateList(list);
    QTRY_COMPARE(rowIds(model), texts({"13", "10", "12", "11"}));
    // How many moves the model uses is left open; what matters is that it moves rows, since a
    // reset or a removal with a new insertion would lose the cards.
    QVERIFY(moved.count() >= 1);
    QCOMPARE(reset.count(), 0);
    // The saved list follows the old order, so index 3 is order 13, index 0 is 10, index 2 is 12
    // and index 1 is 11.
    QCOMPARE(model.stations(0), cards.at(3));
    QCOMPARE(model.stations(1), cards.at(0));
    QCOMPARE(model.stations(2), cards.at(2));
    QCOMPARE(model.stations(3), cards.at(1));
}

void tst_OrderListModel::headerChangeKeepsCards()
{
    auto store = newStore(boardOrders());
    OrderListModel model;
    model.setStore(store.get());
    StationListModel *cards = model.stations(2);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The receipt id c12 belongs to order 12, which is row 2 on the All tab. The result must hold
    // a value, or the update found nothing to change and the waits below would be pointless.
    QVERIFY(store->updateTableName(QStringLiteral("c12"), QStringLiteral("Terrace 2")).has_value());
    QTRY_COMPARE(rowsChangedIn(changed, OrderListModel::WaiterTableRole), QList<int>{2});
    QCOMPARE(rowsChangedIn(changed, OrderListModel::StationsRole), QList<int>{});
    QCOMPARE(model.stations(2), cards);
    // Just the end of the text is checked, because the part before the slash is the waiter's name,
    // which comes from the fixture.
    QVERIFY(role(&model, 2, OrderListModel::WaiterTableRole).toString().endsWith(
            QStringLiteral(" / Terrace 2")));
}

void tst_OrderListModel::sameReceiptTwiceKeepsTwoRows()
{
    const Order twice = order(QStringLiteral("5"), QStringLiteral("c5"),
                              {station(QStringLiteral("k"), {line(QStringLiteral("a"))})});
    auto store = newStore({twice, twice});
    OrderListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setStore(store.get());
    QCOMPARE(rowIds(model), texts({"5", "5"}));
    StationListModel *first = model.stations(0);
    StationListModel *second = model.stations(1);
    // Both rows carry the same ids, so a model that found its cards by id alone would hand out one
    // card for both.
    QVERIFY(first != second);

    store->update();
    // Nothing changes in this update, so there is no signal to wait for; the event loop is simply
    // given a turn. Matching old rows to new ones by id must not swap the two or drop one.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(rowIds(model), texts({"5", "5"}));
    QCOMPARE(model.stations(0), first);
    QCOMPARE(model.stations(1), second);
}

void tst_OrderListModel::inactiveModelCatchesUpWhenShown()
{
    auto store = newStore(boardOrders());
    OrderListModel model;
    model.setTab(Tab::Cooking);
    model.setStore(store.get());
    model.setActive(false);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    const Order fresh = OrderListModel::view(store.get(), Tab::All).at(0);
    store->setProductStatus(fresh, fresh.stations.first(), fresh.stations.first().orderProducts.first(),
                            ProductStatus::inProgress);
    // That nothing happens cannot be waited for, so the event loop gets 20 ms in which a wrong
    // update would have shown itself.
    QTest::qWait(20);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(rowIds(model), texts({"11", "12"}));

    model.setActive(true);
    // Checked without waiting: activating the model has to bring its rows up to date before the
    // call returns, so that the tab is not shown with old rows.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(rowIds(model), texts({"10", "11", "12"}));
}

void tst_OrderListModel::clockTickRedrawsOnlyRunningTimes()
{
    auto store = newStore(boardOrders());
    OrderListModel model;
    model.setStore(store.get());
    StationListModel *cooking = model.stations(1); // order 11: b running 300 s, c new
    StationListModel *idle = model.stations(0);    // order 10: nothing running
    ProductListModel *rows = cooking->products(0);
    QCOMPARE(role(cooking, 0, StationListModel::TimerSecondsRole).toLongLong(), 300);
    QCOMPARE(role(cooking, 0, StationListModel::TimerDelayRole).toBool(), false);

    QSignalSpy rowChanges(rows, &QAbstractItemModel::dataChanged);
    QSignalSpy cardChanges(cooking, &QAbstractItemModel::dataChanged);
    QSignalSpy idleChanges(idle, &QAbstractItemModel::dataChanged);
    // The clock counts in milliseconds, so this is 2 s and the running product goes from 300 to
    // 298. poll() then makes the tick by hand, without waiting for a timer.
    m_clock->now += 2000;
    store->cookingClock()->poll();

    QCOMPARE(role(rows, 0, ProductListModel::CookingTimeRole).toLongLong(), 298);
    // Product c has not started, so it shows 0 and must not be part of the redraw.
    QCOMPARE(role(rows, 1, ProductListModel::CookingTimeRole).toLongLong(), 0);
    // One signal for the tick although two seconds have passed, and it covers row 0 alone.
    QCOMPARE(rowChanges.count(), 1);
    QCOMPARE(rowChanges.first().at(0).toModelIndex().row(), 0);
    QCOMPARE(rowChanges.first().at(1).toModelIndex().row(), 0);
    QVERIFY(rowChanges.first().at(2).value<QList<int>>().contains(ProductListModel::CookingTimeRole));
    QCOMPARE(rowsChangedIn(cardChanges, StationListModel::TimerSecondsRole), QList<int>{0});
    QCOMPARE(role(cooking, 0, StationListModel::TimerSecondsRole).toLongLong(), 298);
    QCOMPARE(idleChanges.count(), 0);
}

void tst_OrderListModel::delayShowsWithoutNewCards()
{
    // With 2 s left, the product runs out at the second of the two ticks below.
    OrderProductPtr soon = line(QStringLiteral("a"), ProductStatus::inProgress, 1, 2);
    auto store = newStore({order(QStringLiteral("1"), QStringLiteral("c1"),
                                 {station(QStringLiteral("k"), {soon}, StationStatus::inProgress)})});
    OrderListModel model;
    model.setStore(store.get());
    StationListModel *cards = model.stations(0);
    ProductListModel *rows = cards->products(0);
    QCOMPARE(model.stationModelsMade(), 1);

    QSignalSpy rowChanges(rows, &QAbstractItemModel::dataChanged);
    // The seconds are polled one at a time, as a running clock would do, and not as one jump of 2
    // s.
    for (int second = 0; second < 2; ++second) {
        m_clock->now += 1000;
        store->cookingClock()->poll();
    }
    // The store marked the product delayed and notified; the same cards show it.
    QTRY_VERIFY(role(rows, 0, ProductListModel::IsDelayRole).toBool());
    QTRY_VERIFY(role(cards, 0, StationListModel::TimerDelayRole).toBool());
    // The time left falls from 2 to 1, and the tick that uses it up turns the count around: the
    // product is now delayed and shows 1, counting upwards, and not 0.
    QCOMPARE(role(rows, 0, ProductListModel::CookingTimeRole).toLongLong(), 1);
    QCOMPARE(role(cards, 0, StationListModel::TimerSecondsRole).toLongLong(), 1);
    QCOMPARE(model.stations(0), cards);
    // Still the one model from the start: becoming delayed is an update inside the card.
    QCOMPARE(model.stationModelsMade(), 1);
    QVERIFY(!rowsChangedIn(rowChanges, ProductListModel::IsDelayRole).isEmpty());

    // From there the card counts up with the product.
    m_clock->now += 1000;
    store->cookingClock()->poll();
    QCOMPARE(role(rows, 0, ProductListModel::CookingTimeRole).toLongLong(), 2);
    QCOMPARE(role(cards, 0, StationListModel::TimerSecondsRole).toLongLong(), 2);
}

void tst_OrderListModel::burstOfOrdersBuildsTheViewsOnce()
{
    auto store = newStore({});
    OrderListModel all;
    all.setStore(store.get());
    OrderListModel cooking;
    cooking.setTab(Tab::Cooking);
    cooking.setStore(store.get());
    TabBarWidgetState tabBar;
    tabBar.setStore(store.get());
    // The setting of the stores may have left updates queued. They are worked off first, so that
    // the revision noted next belongs to a board at rest.
    QCoreApplication::processEvents();
    const quint64 before = store->viewsRevision();

    // Accepted orders are handed over one by one; a burst lands before the board reads.
    constexpr int Burst = 40;
    // Order, receipt, station and product get their own ids, from 100 to 139, so that no two
    // merges fall together and the count at the end is the full 40.
    for (int n = 0; n < Burst; ++n) {
        const QString id = QString::number(100 + n);
        store->mergeOrder(order(id, QStringLiteral("c") + id,
                                { station(QStringLiteral("k") + id,
                                          { line(QStringLiteral("p") + id,
                                                 ProductStatus::inProgress, 1, 300) },
                                          StationStatus::inProgress) }));
    }
    // No reader made the views again for each order.
    QCOMPARE(store->viewsRevision(), before);
    QTRY_COMPARE(all.count(), Burst);
    QCOMPARE(cooking.count(), Burst);
    // Entry 1 of the tab bar's texts is the Cooking tab; the products are all in progress, so it
    // shows 40 as well.
    QCOMPARE(tabBar.countTexts().value(1), QString::number(Burst));
    // The two lists and the tab bar all read the store after the burst, yet the views were built
    // once for the three of them together. A build per reader would give 3 and a build per order
    // 40.
    QCOMPARE(store->viewsRevision(), before + 1);
}

void tst_OrderListModel::overdueLineLeavesOtherTabsRowsAlone()
{
    // Order 1 runs out in 2 s, order 2 has an hour left.
    const OrderProductPtr soon = line(QStringLiteral("a"), ProductStatus::inProgress, 1, 2);
    const OrderProductPtr later = line(QStringLiteral("b"), ProductStatus::inProgress, 1, 3600);
    auto store = newStore({ order(QStringLiteral("1"), QStringLiteral("c1"),
                                  { station(QStringLiteral("k"), { soon }, StationStatus::inProgress) }),
                            order(QStringLiteral("2"), QStringLiteral("c2"),
                                  { station(QStringLiteral("k"), { later }, StationStatus::inProgress) }) });
    OrderListModel all;
    all.setStore(store.get());
    OrderListModel delay;
    delay.setTab(Tab::Delay);
    delay.setStore(store.get());
    // Just row 0 is asked for its stations. The count of 1 at the end depends on this, as the
    // second row never makes a model here.
    StationListModel *cards = all.stations(0);
    QCOMPARE(role(cards, 0, StationListModel::TimerDelayRole).toBool(), false);
    QCOMPARE(delay.count(), 0);
    const quint64 built = store->viewsRevision();

    QSignalSpy allRows(&all, &QAbstractItemModel::dataChanged);
    for (int second = 0; second < 2; ++second) {
        m_clock->now += 1000;
        store->cookingClock()->poll();
    }
    // The Delay tab takes the order in at once; the All tab keeps its rows and cards, and
    // the station's own timer now counts up.
    QTRY_COMPARE(rowIds(delay), texts({ "1" }));
    // The Delay tab gained a row while the revision stayed the same, so the overdue product did
    // not cause the views to be built again.
    QCOMPARE(store->viewsRevision(), built);
    QCOMPARE(rowIds(all), texts({ "1", "2" }));
    QCOMPARE(all.stations(0), cards);
    // The All tab's order rows stay silent: the delay is reported by the station model inside the
    // card, which the next two checks read.
    QCOMPARE(allRows.count(), 0);
    QCOMPARE(role(cards, 0, StationListModel::TimerDelayRole).toBool(), true);
    QCOMPARE(role(cards, 0, StationListModel::TimerSecondsRole).toLongLong(), 1);
    QCOMPARE(all.stationModelsMade(), 1);
}

void tst_OrderListModel::managementTypeChangeGivesNewButtons()
{
    auto store = newStore(boardOrders());
    OrderListModel model;
    model.setStore(store.get());
    StationListModel *cards = model.stations(0);
    // Under "singleBulk" both ways are offered: a button for the whole station and one on the
    // product. The steps below take them away in turn, "bulk" the product's and "single" the
    // station's.
    QCOMPARE(role(cards, 0, StationListModel::ButtonRole).toInt(),
             int(BoardRules::StationButton::ReceiveAll));
    QCOMPARE(role(cards->products(0), 0, ProductListModel::ShowButtonRole).toBool(), true);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    StorageHelper::instance()->setManagementType(QStringLiteral("bulk"));
    store->update(); // the settings screen notifies after storing the choice
    // All four rows once each: the buttons depend on the setting for the whole board, so here the
    // cards are made again, unlike for a change of status.
    QTRY_COMPARE(rowsChangedIn(changed, OrderListModel::StationsRole), (QList<int>{0, 1, 2, 3}));
    // Fetched again because the pointer from before belongs to a card that has been replaced.
    cards = model.stations(0);
    QCOMPARE(role(cards, 0, StationListModel::ButtonRole).toInt(),
             int(BoardRules::StationButton::ReceiveAll));
    QCOMPARE(role(cards->products(0), 0, ProductListModel::ShowButtonRole).toBool(), false);

    StorageHelper::instance()->setManagementType(QStringLiteral("single"));
    store->update();
    // The station model is asked for inside the macro, so each attempt reads the current card; a
    // pointer taken before the wait would belong to the card that goes away.
    QTRY_COMPARE(role(model.stations(0), 0, StationListModel::ButtonRole).toInt(),
                 int(BoardRules::StationButton::None));
    // The abort station keeps its abort-all button under every management type.
    QCOMPARE(role(model.stations(3), 1, StationListModel::ButtonRole).toInt(),
             int(BoardRules::StationButton::AbortAll));
}

void tst_OrderListModel::emptyViewAndTabChange()
{
    auto store = newStore({});
    OrderListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setStore(store.get());
    QCOMPARE(model.count(), 0);

    store->updateList(boardOrders());
    QTRY_COMPARE(model.count(), 4);
    model.setTab(Tab::Ready);
    // Checked without waiting, as setTab() fills the rows before it returns. Order 12 is the one
    // with ready products.
    QCOMPARE(rowIds(model), texts({"12"}));
    store->deleteAllOrders();
    QTRY_COMPARE(model.count(), 0);
    // A row that does not exist gives a null pointer, so a caller that asks with an old row number
    // has to check the result.
    QCOMPARE(model.stations(0), nullptr);
}

void tst_OrderListModel::noResetForAnAcceptedOrderOrAStatusChange_data()
{
    QTest::addColumn<Tab>("tab");
    QTest::addColumn<bool>("emptyBoard");
    for (Tab tab : {Tab::All, Tab::Cooking}) {
        for (bool empty : {true, false}) {
            // The enum key makes the row names readable, such as "All, empty board"; this needs
            // the Tab enum to be known to Qt's meta-object system.
            const QByteArray name = QByteArray(QMetaEnum::fromType<Tab>().valueToKey(int(tab)))
                    + (empty ? ", empty board" : ", busy board");
            QTest::newRow(name.constData()) << tab << empty;
        }
    }
}

void tst_OrderListModel::noResetForAnAcceptedOrderOrAStatusChange()
{
    QFETCH(Tab, tab);
    QFETCH(bool, emptyBoard);
    auto store = newStore(emptyBoard ? QList<Order>() : boardOrders());
    OrderListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setTab(tab);
    model.setStore(store.get());
    // The starting count differs with the data row: 0 on an empty board, 4 on the busy All tab and
    // 2 on the busy Cooking tab. The later checks are therefore relative to it.
    const int before = model.count();
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    // An accepted order with one product cooking arrives in both tabs.
    store->mergeOrder(order(QStringLiteral("30"), QStringLiteral("c30"),
                            {station(QStringLiteral("k"),
                                     {line(QStringLiteral("y"), ProductStatus::inProgress)},
                                     StationStatus::inProgress)}));
    QTRY_COMPARE(inserted.count(), 1);
    QCOMPARE(model.count(), before + 1);

    // Finishing it takes it off both tabs again: one removed row.
    const QList<Order> &view = OrderListModel::view(store.get(), tab);
    // Looked up by id because the position of order 30 depends on how many orders the board
    // started with.
    const auto shown = std::find_if(view.cbegin(), view.cend(), [](const Order &o) {
        return o.id == QLatin1String("30");
    });
    QVERIFY(shown != view.cend());
    // Copied out of the view, because the status change below alters the store's views and the
    // iterator must not be relied on across it.
    const Order order30 = *shown;
    store->setProductStatus(order30, order30.stations.first(),
                            order30.stations.first().orderProducts.first(), ProductStatus::ready);
    // With its one product ready, the order has nothing left to do and leaves the All tab too,
    // just as order 12's finished bar station is left out there.
    QTRY_COMPARE(removed.count(), 1);
    QCOMPARE(model.count(), before);
    // Inserting and removing must do for both changes. A reset would make an attached view drop
    // and rebuild everything it shows, including the orders that did not change.
    QCOMPARE(reset.count(), 0);
}

// The models need an event loop but no window system, so the test runs with a QCoreApplication.
QTEST_GUILESS_MAIN(tst_OrderListModel)
#include "tst_order_list_model.moc"

/*
 * Checks how open order lines are added up into one row per product, first on plain order lists
 * and then on a live store. Orders built from the fixtures go into an OrderNotifier, the model
 * follows that store, and shown() turns its rows into short texts to compare. The live tests also
 * count the model's signals, since a view depends on rows being changed, added and removed in
 * place. The storage singleton has to be open before the first case and is shared by all of them.
 */
#include "helper/storage_helper.h"
#include "notifiers/order_notifier.h"
#include "store_fixtures.h"
#include "widgets/all_day_summary_model.h"
#include "widgets/station_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace StoreFixtures;
using Row = AllDaySummaryModel::Row;

namespace {

// Time stands at 0, so nothing the store derives from this clock can change while a test runs.
class StillClock : public MonotonicClock
{
public:
    qint64 elapsedMs() const override { return 0; }
};

// Takes a line from the shared fixtures and sets the name and modifiers that decide which row it
// falls into. The result is a shared pointer, so a test can still change the line or put the same
// one into two blocks.
OrderProductPtr named(const char *hash, const QString &name, qint64 count,
                      ProductStatus status = ProductStatus::new_,
                      const QList<Modifier> &modifiers = {})
{
    OrderProductPtr product = line(QString::fromLatin1(hash), status, count);
    product->name = name;
    product->modifiers = modifiers;
    return product;
}

Modifier modifier(const QString &key, const QStringList &titles)
{
    Modifier group;
    group.key = key;
    for (const QString &title : titles)
        group.ingredients.append(Ingredient{title, true});
    return group;
}

// "name|modifiers|new|inProgress" per row, for compact expectations.
QStringList shown(const QList<Row> &rows)
{
    QStringList lines;
    for (const Row &row : rows) {
        // Two burgers not yet started and one in progress, without modifiers, give "Burger||2|1".
        // Name and modifiers go in with one call, and the counts then take the remaining markers.
        lines.append(QStringLiteral("%1|%2|%3|%4")
                             .arg(row.name, row.modifiers)
                             .arg(row.newCount)
                             .arg(row.inProgressCount));
    }
    return lines;
}

QStringList shown(const AllDaySummaryModel &model)
{
    return shown(model.rows());
}

} // namespace

// The data-driven case tests the sums alone through the static summarize(); the other three run
// the model against a store and follow it through changes.
class tst_AllDaySummaryModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void sums_data();
    void sums();
    void mergedBlocksAndConfirmedCancellations();
    void followsTheStoreInPlace();
    void highlightMarksTheCardsUntilTappedAgain();

private:
    // The caller owns the store. Each test declares it before the model that points to it, so the
    // model is destroyed first.
    std::unique_ptr<OrderNotifier> storeWith(const QList<Order> &orders)
    {
        auto store = std::make_unique<OrderNotifier>(std::make_shared<StillClock>());
        store->updateList(orders);
        return store;
    }

    QTemporaryDir m_dataDir;
};

void tst_AllDaySummaryModel::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    // The storage is one object for the whole process, so it is opened once for all cases, on a
    // folder that belongs to this test.
    QVERIFY(StorageHelper::instance()->open(m_dataDir.path()));
    StorageHelper::instance()->setManagementType(QStringLiteral("singleBulk"));
}

void tst_AllDaySummaryModel::cleanupTestCase()
{
    // Has to happen while the folder still exists: m_dataDir deletes it when the test object is
    // destroyed.
    StorageHelper::instance()->close();
}

void tst_AllDaySummaryModel::sums_data()
{
    QTest::addColumn<QList<Order>>("orders");
    QTest::addColumn<QStringList>("rows");

    const QString burger = QStringLiteral("Burger");
    const QString fries = QStringLiteral("Fries");
    const QList<Modifier> noOnion = {modifier(QStringLiteral("Without"), {QStringLiteral("onion")})};
    const QList<Modifier> twoSauces = {
            modifier(QStringLiteral("Sauce"), {QStringLiteral("garlic"), QStringLiteral("chili")})};

    // Burgers add up to 2 new from the first order and 1 in progress from the second, fries to 1 +
    // 1 new. Rows are sorted by new and in progress together, so 3 burgers come before 2 fries.
    QTest::newRow("across orders and blocks, largest first")
            << QList<Order>{order(QStringLiteral("1"), QStringLiteral("c1"),
                                  {station(QStringLiteral("grill"), {named("a", burger, 2)}),
                                   station(QStringLiteral("fry"), {named("b", fries, 1)})}),
                            order(QStringLiteral("2"), QStringLiteral("c2"),
                                  {station(QStringLiteral("grill"),
                                           {named("c", burger, 1, ProductStatus::inProgress)}),
                                   station(QStringLiteral("fry"), {named("d", fries, 1)})})}
            << texts({"Burger||2|1", "Fries||2|0"});
    // Name and modifiers together make the product. The burgers without onion add up to 1 + 2 = 3
    // and so stand above the single plain one.
    QTest::newRow("modifiers make another product")
            << QList<Order>{oneBlockOrder({named("a", burger, 1), named("b", burger, 1, ProductStatus::new_, noOnion),
                                           named("c", burger, 2, ProductStatus::inProgress, noOnion)})}
            << texts({"Burger|Without: onion|1|2", "Burger||1|0"});
    QTest::newRow("modifier groups in one line")
            << QList<Order>{oneBlockOrder({named("a", fries, 3, ProductStatus::new_, twoSauces)})}
            << texts({"Fries|Sauce: garlic, chili|3|0"});
    // Both products total 1 and the fries come first in the order, so burgers on top can only come
    // from sorting by name.
    QTest::newRow("ties by name") << QList<Order>{oneBlockOrder({named("a", fries, 1), named("b", burger, 1)})}
                                  << texts({"Burger||1|0", "Fries||1|0"});

    // This line is new and has a count of 1, so its status alone would let it in. If it were
    // counted, the row below would show 5 instead of 4.
    OrderProductPtr cancelled = named("x", burger, 1);
    cancelled->isAbort = true;
    QTest::newRow("ready, removed and cancelled lines are nothing to make")
            << QList<Order>{order(QStringLiteral("1"), QStringLiteral("c1"),
                                  {station(QStringLiteral("grill"),
                                           {named("a", burger, 4),
                                            named("b", burger, 5, ProductStatus::ready),
                                            named("c", burger, 6, ProductStatus::removed)}),
                                   station(QStringLiteral("grill"), {cancelled},
                                           StationStatus::new_, true)})}
            << texts({"Burger||4|0"});

    // A line record shared by two blocks is one line to make.
    OrderProductPtr shared = named("s", fries, 2);
    // Both blocks hold the same pointer, and adding up block by block would give 4. In the next
    // row the repeated block is built from separate objects, so comparing pointers is not enough
    // there: its fries are 2 from the first order and 1 from the second, 3 in all.
    QTest::newRow("a shared line counts once")
            << QList<Order>{order(QStringLiteral("1"), QStringLiteral("c1"),
                                  {station(QStringLiteral("a"), {shared}),
                                   station(QStringLiteral("b"), {shared})})}
            << texts({"Fries||2|0"});
    // A POS that repeated its message: the block came twice, its food is made once.
    QTest::newRow("a block sent twice counts once")
            << QList<Order>{order(QStringLiteral("1"), QStringLiteral("c1"),
                                  {station(QStringLiteral("pizza"), {named("p", fries, 2)}),
                                   station(QStringLiteral("grill"), {named("g", burger, 1)}),
                                   station(QStringLiteral("pizza"), {named("p", fries, 2)})}),
                            order(QStringLiteral("2"), QStringLiteral("c2"),
                                  {station(QStringLiteral("pizza"), {named("p", fries, 1)})})}
            << texts({"Fries||3|0", "Burger||1|0"});
    QTest::newRow("nothing") << QList<Order>{} << QStringList();
}

void tst_AllDaySummaryModel::sums()
{
    QFETCH(QList<Order>, orders);
    QFETCH(QStringList, rows);
    // The whole list is compared, so the order of the rows is checked along with the sums.
    QCOMPARE(shown(AllDaySummaryModel::summarize(orders)), rows);
}

void tst_AllDaySummaryModel::mergedBlocksAndConfirmedCancellations()
{
    // A receipt sent, then an addition to it: the store merges the blocks into one order.
    auto store = storeWith({});
    store->mergeOrder(order(QStringLiteral("1"), QStringLiteral("c1"),
                            {station(QStringLiteral("grill-1"), {named("a", QStringLiteral("Burger"), 2)})}));
    store->mergeOrder(order(QStringLiteral("1"), QStringLiteral("c1"),
                            {station(QStringLiteral("grill-2"), {named("b", QStringLiteral("Burger"), 3)})}));
    // Makes sure the two messages did end up as two blocks of one order, which is the situation
    // the sums below are about.
    QCOMPARE(store->getOrders().size(), 1);
    QCOMPARE(store->getOrders().first().stations.size(), 2);

    AllDaySummaryModel model;
    // Watches the model's signals and indexes through every later change and reports a broken
    // model contract as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setStore(store.get());
    QCOMPARE(shown(model), texts({"Burger||5|0"}));

    // A cancellation arrives: it is nothing to make, and until a cook confirms it the lines
    // it names stay on the board as they are.
    Station cancel = station(QStringLiteral("grill-2"), {named("b", QStringLiteral("Burger"), 3)});
    // This line is a new object with the same hash as the stored one, so marking it as cancelled
    // leaves the line already in the store untouched.
    cancel.orderProducts.first()->isAbort = true;
    cancel.isAbort = true;
    store->mergeOrder(order(QStringLiteral("1"), QStringLiteral("c1"), {cancel}));
    // refresh() brings the rows up to date at once, so there is no need to wait for the event loop
    // before comparing.
    model.refresh();
    QCOMPARE(shown(model), texts({"Burger||5|0"}));

    // Confirmed: its quantities come off the open lines.
    const Order stored = store->getOrders().first();
    // The search runs on a copy of the order, so the iterator stays valid while removeStation()
    // changes the store.
    const auto abortStation = std::find_if(stored.stations.cbegin(), stored.stations.cend(),
                                           [](const Station &s) { return s.isAbort; });
    QVERIFY(abortStation != stored.stations.cend());
    // Removing the cancellation block is what confirms it: its 3 burgers come off the 5, which
    // leaves 2.
    store->removeStation(stored, *abortStation);
    model.refresh();
    QCOMPARE(shown(model), texts({"Burger||2|0"}));
}

void tst_AllDaySummaryModel::followsTheStoreInPlace()
{
    OrderProductPtr burger = named("a", QStringLiteral("Burger"), 2);
    OrderProductPtr fries = named("b", QStringLiteral("Fries"), 1);
    auto store = storeWith({order(QStringLiteral("1"), QStringLiteral("c1"),
                                  {station(QStringLiteral("grill"), {burger}),
                                   station(QStringLiteral("fry"), {fries})})});
    AllDaySummaryModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setStore(store.get());
    QCOMPARE(shown(model), texts({"Burger||2|0", "Fries||1|0"}));

    // The spies are attached after setStore(), so the first filling of the model is not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);

    // A cook starts the burgers: the row changes where it stands, on the next turn of the loop.
    const Order stored = store->getOrders().first();
    store->setProductStatus(stored, stored.stations.at(0), stored.stations.at(0).orderProducts.first(),
                            ProductStatus::inProgress);
    // The model updates itself later from the event loop, so the comparison is retried until it
    // holds. The burgers still total 2 and keep their place, and one dataChanged has to be enough.
    QTRY_COMPARE(shown(model), texts({"Burger||0|2", "Fries||1|0"}));
    QCOMPARE(changes.count(), 1);

    // A new order with more fries than burgers moves the fries up and adds a row.
    store->mergeOrder(order(QStringLiteral("2"), QStringLiteral("c2"),
                            {station(QStringLiteral("fry"), {named("c", QStringLiteral("Fries"), 4)}),
                             station(QStringLiteral("bar"), {named("d", QStringLiteral("Cola"), 1)})}));
    QTRY_COMPARE(shown(model), texts({"Fries||5|0", "Burger||0|2", "Cola||1|0"}));
    // Only the cola is a new row. The fries go from 1 to 5 and pass the burgers, but as an
    // existing row, not as one inserted again.
    QCOMPARE(inserts.count(), 1);

    // The burgers are done: their row goes.
    const Order first = store->getOrders().first().id == QStringLiteral("1")
            ? store->getOrders().first() : store->getOrders().last();
    // The order was looked up by its id, so the test does not depend on where the store puts a
    // newly merged order.
    store->setProductStatus(first, first.stations.at(0), first.stations.at(0).orderProducts.first(),
                            ProductStatus::ready);
    QTRY_COMPARE(shown(model), texts({"Fries||5|0", "Cola||1|0"}));
    // The counts cover the whole test so far. One removal means that moving the fries up did not
    // take a row out, and no reset means that a view never had to rebuild its list.
    QCOMPARE(removes.count(), 1);
    QCOMPARE(resets.count(), 0);

    // A closed panel does not follow the store; it catches up when it opens.
    model.setActive(false);
    store->updateList({});
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives a
    // wrongly scheduled update time to run before the count is checked.
    QTest::qWait(20);
    QCOMPARE(model.count(), 2);
    // Opening catches up within the call itself, as the next line compares without waiting.
    model.setActive(true);
    QCOMPARE(model.count(), 0);
}

void tst_AllDaySummaryModel::highlightMarksTheCardsUntilTappedAgain()
{
    const QList<Modifier> noOnion = {modifier(QStringLiteral("Without"), {QStringLiteral("onion")})};
    OrderProductPtr plain = named("a", QStringLiteral("Burger"), 1);
    OrderProductPtr noOnionBurger = named("b", QStringLiteral("Burger"), 1, ProductStatus::new_, noOnion);
    // Two blocks hold a burger, but with different modifiers, so a highlight that went by name
    // alone would mark both.
    const Order o = order(QStringLiteral("1"), QStringLiteral("c1"),
                          {station(QStringLiteral("grill"), {plain}),
                           station(QStringLiteral("grill-2"), {noOnionBurger}),
                           station(QStringLiteral("fry"), {named("c", QStringLiteral("Fries"), 1)})});
    auto store = storeWith({o});
    AllDaySummaryModel model;
    model.setStore(store.get());
    QSignalSpy highlighted(&model, &AllDaySummaryModel::highlightedKeyChanged);

    const QString key = AllDaySummaryModel::productKey(*plain);
    model.toggleHighlight(key);
    QCOMPARE(model.highlightedKey(), key);
    // All three products total 1, so the row is found by its key rather than by an assumed
    // position; -1 means that the product has no row.
    const int row = [&] {
        for (int r = 0; r < model.count(); ++r)
            if (model.rows().at(r).key == key)
                return r;
        return -1;
    }();
    QVERIFY(row >= 0);
    QVERIFY(model.data(model.index(row), AllDaySummaryModel::HighlightedRole).toBool());

    // The station cards say which of them hold it: only the plain burger's, not the one
    // without onion, and not the fries'.
    StationListModel cards(store->getOrders().first(), true, QStringLiteral("singleBulk"), 0);
    // The card model knows nothing of the summary model. The two are linked only by the product
    // key, which each card lists for the lines it holds.
    QList<bool> holds;
    for (int s = 0; s < cards.rowCount(); ++s) {
        holds.append(cards.data(cards.index(s), StationListModel::SummaryKeysRole)
                             .toStringList()
                             .contains(key));
    }
    QCOMPARE(holds, QList<bool>({true, false, false}));

    // Tapped again: let go.
    model.toggleHighlight(key);
    // Toggling the key that is already highlighted clears it. The signal count of 2 below stands
    // for one change per tap.
    QCOMPARE(model.highlightedKey(), QString());
    QVERIFY(!model.data(model.index(row), AllDaySummaryModel::HighlightedRole).toBool());
    QCOMPARE(highlighted.count(), 2);

    // A highlighted product that is all made leaves nothing to mark.
    model.toggleHighlight(key);
    const Order stored = store->getOrders().first();
    store->setProductStatus(stored, stored.stations.at(0), stored.stations.at(0).orderProducts.first(),
                            ProductStatus::ready);
    // The product's only line is ready, so its row goes, and the highlight has to go with it
    // rather than stay on a key that no row has.
    model.refresh();
    QCOMPARE(model.highlightedKey(), QString());
    // The cards are built again from the store's present order. The first one held just the plain
    // burger, which is now ready, so it has no keys left to offer.
    StationListModel after(store->getOrders().first(), true, QStringLiteral("singleBulk"), 0);
    QVERIFY(after.data(after.index(0), StationListModel::SummaryKeysRole).toStringList().isEmpty());
}

QTEST_GUILESS_MAIN(tst_AllDaySummaryModel)
#include "tst_all_day_summary_model.moc"

/*
 * Checks the list model that presents the stations of one order as cards: the values its roles
 * return, the button chosen for a card, and the running of its timers. threeStations() supplies
 * the same order to all the tests, and role() reads the model the way a view would. Clock readings
 * are passed to the constructor, tick() and restart() as plain numbers, so no test has to wait for
 * real time to pass.
 */
#include "store_fixtures.h"
#include "widgets/board_rules.h"
#include "widgets/product_list_model.h"
#include "widgets/station_list_model.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>
#include <QtTest>

using namespace StoreFixtures;

namespace {

// Inside the body the parameter hides the function of the same name.
QVariant role(const QAbstractItemModel &model, int row, int role)
{
    return model.data(model.index(row, 0), role);
}

// The tests depend on these row positions: row 0 is in progress with two timed products, row 1 has
// neither a comment nor a running status set here, and row 2 is an abort station. Rows 0 and 2 are
// both built with "g", so that text does not tell them apart.
Order threeStations()
{
    Station grill = station(QStringLiteral("g"),
                            {line(QStringLiteral("a"), ProductStatus::inProgress, 1, 300),
                             line(QStringLiteral("b"), ProductStatus::inProgress, 1, 540)},
                            StationStatus::inProgress);
    grill.name = QStringLiteral("Grill küche");
    // The lower-case "ü" checks that the upper-cased name handles letters outside ASCII too.
    grill.colorCode = 0xFF2CB16D;
    grill.comment = QStringLiteral("No onions");
    Station bar = station(QStringLiteral("b"), {line(QStringLiteral("c"))});
    // The top byte, 0x80, makes this colour half transparent, unlike the opaque one in row 0.
    bar.colorCode = 0x803F8DFD;
    Station cancel = station(QStringLiteral("g"), {line(QStringLiteral("a"))}, StationStatus::new_,
                             true);
    return order(QStringLiteral("1"), QStringLiteral("c1"), {grill, bar, cancel});
}

} // namespace

class tst_StationListModel : public QObject
{
    Q_OBJECT
private slots:
    void roles();
    void buttonsByTabAndManagement_data();
    void buttonsByTabAndManagement();
    void timersTickAndRestart();
};

void tst_StationListModel::roles()
{
    StationListModel model(threeStations(), true, QStringLiteral("singleBulk"), 0);
    // The tester follows the model's signals and checks that it keeps the item model contract,
    // reporting breaches as test failures. It is declared after the model, so it is destroyed
    // first.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(role(model, 0, StationListModel::NameRole).toString(), QStringLiteral("GRILL KÜCHE"));
    QCOMPARE(role(model, 0, StationListModel::ColorRole).value<QColor>(), QColor(0x2C, 0xB1, 0x6D));
    // A QColor built directly from a 32-bit number ignores the alpha byte and turns opaque, so
    // this line fails if the model converts the colour that way.
    QCOMPARE(role(model, 1, StationListModel::ColorRole).value<QColor>().alpha(), 0x80);
    QCOMPARE(role(model, 0, StationListModel::ShowCommentRole).toBool(), true);
    QCOMPARE(role(model, 0, StationListModel::CommentRole).toString(), QStringLiteral("No onions"));
    QCOMPARE(role(model, 1, StationListModel::ShowCommentRole).toBool(), false);
    QCOMPARE(role(model, 2, StationListModel::IsAbortRole).toBool(), true);
    QCOMPARE(role(model, 0, StationListModel::StatusRole).toString(), QStringLiteral("inProgress"));
    // Only the third card is the order's last station.
    QCOMPARE(role(model, 0, StationListModel::IsLastStationRole).toBool(), false);
    QCOMPARE(role(model, 1, StationListModel::IsLastStationRole).toBool(), false);
    QCOMPARE(role(model, 2, StationListModel::IsLastStationRole).toBool(), true);
    // The role carries a plain QObject pointer, so it has to be cast back, and a null result must
    // stop the test before rows is used.
    auto *rows = qobject_cast<ProductListModel *>(
            role(model, 1, StationListModel::ProductsRole).value<QObject *>());
    QVERIFY(rows);
    QCOMPARE(rows, model.products(1));
    // With the station model as parent, the product model is deleted along with it, so a pointer
    // taken from this role must not outlive the station model.
    QCOMPARE(rows->parent(), &model);
    QCOMPARE(rows->count(), 1);
    // Row 3 is one past the end and must give null.
    QCOMPARE(model.products(3), nullptr);
}

// Each list holds one expected button per row of threeStations(), in row order. The abort station
// keeps AbortAll in all four cases; the other two rows have buttons only on the "all" tab, and
// only when the management text is not "single".
void tst_StationListModel::buttonsByTabAndManagement_data()
{
    using B = BoardRules::StationButton;
    QTest::addColumn<bool>("isAllTab");
    QTest::addColumn<QString>("management");
    QTest::addColumn<QList<B>>("buttons");
    QTest::newRow("all/singleBulk") << true << QStringLiteral("singleBulk")
                                    << QList<B>{B::Finish, B::ReceiveAll, B::AbortAll};
    QTest::newRow("all/bulk") << true << QStringLiteral("bulk")
                              << QList<B>{B::Finish, B::ReceiveAll, B::AbortAll};
    QTest::newRow("all/single") << true << QStringLiteral("single")
                                << QList<B>{B::None, B::None, B::AbortAll};
    QTest::newRow("cooking/bulk") << false << QStringLiteral("bulk")
                                  << QList<B>{B::None, B::None, B::AbortAll};
}

void tst_StationListModel::buttonsByTabAndManagement()
{
    QFETCH(bool, isAllTab);
    QFETCH(QString, management);
    QFETCH(QList<BoardRules::StationButton>, buttons);
    StationListModel model(threeStations(), isAllTab, management, 0);
    // The role returns the button as a number, hence the cast of the expected value.
    // buttons.at(row) needs a list at least as long as the model.
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(role(model, row, StationListModel::ButtonRole).toInt(), int(buttons.at(row)));
}

void tst_StationListModel::timersTickAndRestart()
{
    // The order is kept in a variable because its products are changed further down.
    const Order o = threeStations();
    StationListModel model(o, true, QStringLiteral("singleBulk"), 10);
    // The longer of the two product times, 300 and 540, is shown.
    QCOMPARE(role(model, 0, StationListModel::TimerSecondsRole).toLongLong(), 540);
    QCOMPARE(role(model, 0, StationListModel::TimerDelayRole).toBool(), false);

    // The spy is created after the model, so it counts just the signals sent from the first tick
    // on.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.tick(13);
    // Three seconds have passed since the start at 10: 540 - (13 - 10) = 537.
    QCOMPARE(role(model, 0, StationListModel::TimerSecondsRole).toLongLong(), 537);
    // Only the station in progress redraws its timer.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 0);

    // Both products overdue now: a restart counts up from the largest overdue time.
    for (const OrderProductPtr &p : o.stations.first().orderProducts) {
        // The order is const, but its stations hold pointers, so the products can still be
        // changed. The model picks up the new values at restart().
        p->isDelay = true;
        p->cookingTime = 20;
    }
    // Different overdue times show that the largest is taken: 25, not 20.
    o.stations.first().orderProducts.at(1)->cookingTime = 25;
    model.restart(13);
    QCOMPARE(role(model, 0, StationListModel::TimerDelayRole).toBool(), true);
    QCOMPARE(role(model, 0, StationListModel::TimerSecondsRole).toLongLong(), 25);
    model.tick(15);
    // Time now counts from the restart at 13, and upwards: 25 + (15 - 13) = 27.
    QCOMPARE(role(model, 0, StationListModel::TimerSecondsRole).toLongLong(), 27);
}

QTEST_GUILESS_MAIN(tst_StationListModel)
#include "tst_station_list_model.moc"

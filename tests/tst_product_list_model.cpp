/*
 * Checks a list model built over one station's product lines: what its roles return and when it
 * emits dataChanged. The tests build lines and a station from fixtures, hand the station to the
 * model with a tab flag and a management string, then read row values through the role() helper.
 * The tests keep their own pointers to the lines, so they can change a record behind the model and
 * see what a later read gives. Functions ending in _data fill a table, and QtTest runs the
 * matching test once for each row.
 */
#include "store_fixtures.h"
#include "widgets/product_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace StoreFixtures;

namespace {

// Builds the index without a parent and in column 0, since the model is read as a flat list.
QVariant role(const QAbstractItemModel &model, int row, int role)
{
    return model.data(model.index(row, 0), role);
}

} // namespace

// Lets the cookingTimeShown table carry this type through addColumn and QFETCH. The macro has to
// stand at global scope, so it cannot move into the anonymous namespace above.
Q_DECLARE_METATYPE(StationStatus)

class tst_ProductListModel : public QObject
{
    Q_OBJECT
private slots:
    void rowRoles();
    void liveValuesFollowTheRecord();
    void buttonColumn_data();
    void buttonColumn();
    void cookingTimeShown_data();
    void cookingTimeShown();
    void tickRedrawsRunningRowsOnly();
};

void tst_ProductListModel::rowRoles()
{
    // The soup sets the optional fields and the bread leaves them alone, so one model shows both
    // outcomes of the tag and note roles.
    OrderProductPtr soup = line(QStringLiteral("a"), ProductStatus::new_, 2, 600);
    soup->name = QStringLiteral("Soup");
    soup->portionSize = QStringLiteral("0.5");
    soup->isSoldByWeight = true;
    soup->isSet = true;
    soup->showSecondTag = true;
    soup->cookingNote = QStringLiteral("Extra hot");
    soup->createdAt = 1700000000000;
    // One ingredient is on and one is off, so a status that was fixed or taken from the wrong
    // ingredient would fail below.
    soup->modifiers = {Modifier{QStringLiteral("Sauce"),
                                {Ingredient{QStringLiteral("Garlic"), true},
                                 Ingredient{QStringLiteral("Chili"), false}}}};
    OrderProductPtr bread = line(QStringLiteral("b"));
    // This is the four-letter text "null", not a missing value. ShowNoteRole has to treat it as no
    // note, which row 1 checks.
    bread->cookingNote = QStringLiteral("null");
    ProductListModel model(station(QStringLiteral("s"), {soup, bread}), true,
                           QStringLiteral("singleBulk"));
    // Checks the model's indexes and signals against Qt's model rules for as long as it lives, and
    // reports a breach as a failure of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.count(), 2);
    QCOMPARE(role(model, 0, ProductListModel::ProductHashRole).toString(), QStringLiteral("a"));
    QCOMPARE(role(model, 0, ProductListModel::QuantityRole).toInt(), 2);
    QCOMPARE(role(model, 0, ProductListModel::NameRole).toString(), QStringLiteral("Soup"));
    QCOMPARE(role(model, 0, ProductListModel::PortionSizeRole).toString(), QStringLiteral("0.5"));
    QCOMPARE(role(model, 0, ProductListModel::IsSoldByWeightRole).toBool(), true);
    QCOMPARE(role(model, 0, ProductListModel::IsSetRole).toBool(), true);
    // The tag comes out as a number: 2 for the soup with showSecondTag set, 0 for the bread.
    QCOMPARE(role(model, 0, ProductListModel::ServingTagRole).toInt(), 2);
    QCOMPARE(role(model, 1, ProductListModel::ServingTagRole).toInt(), 0);
    QCOMPARE(role(model, 0, ProductListModel::ShowNoteRole).toBool(), true);
    QCOMPARE(role(model, 1, ProductListModel::ShowNoteRole).toBool(), false);
    // The value does not fit in 32 bits, so it has to be read as a 64-bit number.
    QCOMPARE(role(model, 0, ProductListModel::CreatedAtRole).toLongLong(), 1700000000000);

    // Modifiers arrive as nested plain values: a list of maps with "key" and "ingredients", the
    // latter again a list of maps with "title" and "status". Ingredient order is kept, so Garlic
    // stays at 0 and Chili at 1.
    const QVariantList modifiers = role(model, 0, ProductListModel::ModifiersRole).toList();
    QCOMPARE(modifiers.size(), 1);
    const QVariantMap sauce = modifiers.first().toMap();
    QCOMPARE(sauce.value(QStringLiteral("key")).toString(), QStringLiteral("Sauce"));
    const QVariantList ingredients = sauce.value(QStringLiteral("ingredients")).toList();
    QCOMPARE(ingredients.size(), 2);
    QCOMPARE(ingredients.at(0).toMap().value(QStringLiteral("title")).toString(),
             QStringLiteral("Garlic"));
    QCOMPARE(ingredients.at(0).toMap().value(QStringLiteral("status")).toBool(), true);
    QCOMPARE(ingredients.at(1).toMap().value(QStringLiteral("status")).toBool(), false);
}

void tst_ProductListModel::liveValuesFollowTheRecord()
{
    OrderProductPtr p = line(QStringLiteral("a"), ProductStatus::new_, 1, 90);
    ProductListModel model(station(QStringLiteral("s"), {p}), false, QStringLiteral("bulk"));
    QCOMPARE(role(model, 0, ProductListModel::StatusRole).toString(), QStringLiteral("new_"));
    // The record is changed directly and the model is not told. The reads below must still give
    // the new values, so the model may not answer from a copy made at construction.
    p->status = ProductStatus::inProgress;
    p->cookingTime = 42;
    p->isDelay = true;
    QCOMPARE(role(model, 0, ProductListModel::StatusRole).toString(), QStringLiteral("inProgress"));
    QCOMPARE(role(model, 0, ProductListModel::IsInProgressRole).toBool(), true);
    QCOMPARE(role(model, 0, ProductListModel::CookingTimeRole).toLongLong(), 42);
    QCOMPARE(role(model, 0, ProductListModel::IsDelayRole).toBool(), true);

    // Attached only now, so the count covers refreshLive() alone.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.refreshLive();
    QCOMPARE(changed.count(), 1);
    // The third argument of dataChanged lists the changed roles. A view may skip roles missing
    // from it, so the live ones have to be there.
    const QList<int> roles = changed.first().at(2).value<QList<int>>();
    QVERIFY(roles.contains(ProductListModel::IsDelayRole));
    QVERIFY(roles.contains(ProductListModel::StatusRole));
    p->status = ProductStatus::ready;
    QCOMPARE(role(model, 0, ProductListModel::IsReadyRole).toBool(), true);
}

void tst_ProductListModel::buttonColumn_data()
{
    QTest::addColumn<bool>("isAbort");
    QTest::addColumn<bool>("isAllTab");
    QTest::addColumn<QString>("management");
    QTest::addColumn<bool>("shown");
    // With "bulk" the button depends on the tab: hidden on the all tab, shown elsewhere. With
    // "single" it shows on the all tab too, and an abort station hides it.
    QTest::newRow("all/bulk: no button") << false << true << QStringLiteral("bulk") << false;
    QTest::newRow("cooking/bulk: button") << false << false << QStringLiteral("bulk") << true;
    QTest::newRow("all/single: button") << false << true << QStringLiteral("single") << true;
    QTest::newRow("abort station: never") << true << false << QStringLiteral("single") << false;
}

void tst_ProductListModel::buttonColumn()
{
    QFETCH(bool, isAbort);
    QFETCH(bool, isAllTab);
    QFETCH(QString, management);
    QFETCH(bool, shown);
    ProductListModel model(station(QStringLiteral("s"), {line(QStringLiteral("a"))},
                                   StationStatus::new_, isAbort),
                           isAllTab, management);
    QCOMPARE(role(model, 0, ProductListModel::ShowButtonRole).toBool(), shown);
}

void tst_ProductListModel::cookingTimeShown_data()
{
    QTest::addColumn<StationStatus>("stationStatus");
    QTest::addColumn<bool>("shown");
    // The product line is the same in both rows, so the station's status alone decides the result.
    QTest::newRow("new product of a cooking station") << StationStatus::inProgress << true;
    QTest::newRow("new product of a new station") << StationStatus::new_ << false;
}

void tst_ProductListModel::cookingTimeShown()
{
    QFETCH(StationStatus, stationStatus);
    QFETCH(bool, shown);
    ProductListModel model(station(QStringLiteral("s"), {line(QStringLiteral("a"))}, stationStatus),
                           true, QStringLiteral("singleBulk"));
    QCOMPARE(role(model, 0, ProductListModel::ShowCookingTimeRole).toBool(), shown);
}

void tst_ProductListModel::tickRedrawsRunningRowsOnly()
{
    // Rows 1 and 3 are running, with a ready row between them and new rows at both ends.
    const QList<OrderProductPtr> lines{line(QStringLiteral("a")),
                                       line(QStringLiteral("b"), ProductStatus::inProgress),
                                       line(QStringLiteral("c"), ProductStatus::ready),
                                       line(QStringLiteral("d"), ProductStatus::inProgress),
                                       line(QStringLiteral("e"))};
    ProductListModel model(station(QStringLiteral("s"), lines), true, QStringLiteral("single"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.tick();
    // One signal spans the first to the last running row, here 1 to 3. The ready row 2 falls
    // inside that range, while rows 0 and 4 stay out of it.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 3);

    // With no row running there is no range to report, so tick() must stay silent. The spy is
    // cleared first to drop the earlier signal.
    for (const OrderProductPtr &p : lines)
        p->status = ProductStatus::new_;
    changed.clear();
    model.tick();
    QCOMPARE(changed.count(), 0);
}

QTEST_GUILESS_MAIN(tst_ProductListModel)
#include "tst_product_list_model.moc"

/*
 * Pins down the rules that decide what a card on the board shows and offers: its buttons, texts,
 * tags and status choices. The rules are plain functions that take a station, product, order or
 * string and return a value, so they are called directly and no window is built. Most tests are
 * pairs in which the _data slot lists inputs with the expected result and its partner makes one
 * call per row. The board fixture is opened before the first test and closed after the last, and
 * the product name rows need it open because they read translated words.
 */
#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "board_fixture.h"
#include "store_fixtures.h"
#include "widgets/board_rules.h"

#include <QtTest>

using namespace StoreFixtures;
using Button = BoardRules::StationButton;

// Lets values of these enums travel through test columns and QFETCH; it has to come before their
// first use as a column type.
Q_DECLARE_METATYPE(StationStatus)
Q_DECLARE_METATYPE(ProductStatus)

class tst_BoardRules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void stationButton_data();
    void stationButton();
    void productButton_data();
    void productButton();
    void cookingTimeShown_data();
    void cookingTimeShown();
    void productName_data();
    void productName();
    void servingTag();
    void shownText_data();
    void shownText();
    void saleType_data();
    void saleType();
    void hasCookingProduct();
    void offeredStatuses_data();
    void offeredStatuses();
    void statusNames();

private:
    // Shared by all tests for the whole run; no test changes it after it is opened.
    BoardFixture m_board;
};

void tst_BoardRules::initTestCase()
{
    // If this fails Qt Test runs none of the tests, so the _data slots can count on an open
    // fixture.
    QVERIFY(m_board.open(false));
}

void tst_BoardRules::cleanupTestCase()
{
    m_board.close();
}

// For a normal station the answer depends on tab, management type and status; for an abort station
// on the status alone.
void tst_BoardRules::stationButton_data()
{
    QTest::addColumn<bool>("isAbort");
    QTest::addColumn<StationStatus>("status");
    QTest::addColumn<bool>("isAllTab");
    QTest::addColumn<QString>("management");
    QTest::addColumn<Button>("expected");

    using S = StationStatus;
    const QString single = QStringLiteral("single");
    const QString bulk = QStringLiteral("bulk");
    const QString both = QStringLiteral("singleBulk");
    // With "single" the products are handled one by one, so the station as a whole gets no button.
    QTest::newRow("all/single: nothing") << false << S::new_ << true << single << Button::None;
    QTest::newRow("all/bulk new: receive") << false << S::new_ << true << bulk << Button::ReceiveAll;
    // A station that is ready offers receiving again, the same button as a new one; only cooking
    // changes it to finish.
    QTest::newRow("all/bulk ready: receive")
            << false << S::ready << true << bulk << Button::ReceiveAll;
    QTest::newRow("all/bulk cooking: finish")
            << false << S::inProgress << true << bulk << Button::Finish;
    QTest::newRow("all/singleBulk new: receive")
            << false << S::new_ << true << both << Button::ReceiveAll;
    QTest::newRow("all/singleBulk cooking: finish")
            << false << S::inProgress << true << both << Button::Finish;
    // The rule excludes "single" rather than listing the types that allow the button, so an
    // unknown value such as "x" behaves like bulk.
    QTest::newRow("all/unknown type counts as not single")
            << false << S::new_ << true << QStringLiteral("x") << Button::ReceiveAll;
    // Away from the All tab a normal station has no button, even while cooking in bulk, where the
    // All tab would offer finish.
    QTest::newRow("cooking tab/bulk: nothing")
            << false << S::inProgress << false << bulk << Button::None;
    QTest::newRow("ready tab/singleBulk: nothing")
            << false << S::ready << false << both << Button::None;
    // The three types, two tabs and three statuses make 18 rows. The abort button shows until the
    // cancellation is ready and then goes, whatever the type or tab.
    for (const QString &type : {single, bulk, both}) {
        for (bool allTab : {true, false}) {
            // The tag is put together at run time; newRow() copies the text, so the temporary only
            // has to last for the statement.
            const QByteArray where = (allTab ? "all/" : "other/") + type.toLatin1();
            QTest::newRow(("abort new " + where).constData())
                    << true << S::new_ << allTab << type << Button::AbortAll;
            QTest::newRow(("abort cooking " + where).constData())
                    << true << S::inProgress << allTab << type << Button::AbortAll;
            QTest::newRow(("abort ready " + where).constData())
                    << true << S::ready << allTab << type << Button::None;
        }
    }
}

void tst_BoardRules::stationButton()
{
    QFETCH(bool, isAbort);
    QFETCH(StationStatus, status);
    QFETCH(bool, isAllTab);
    QFETCH(QString, management);
    QFETCH(Button, expected);
    // The station always holds the same single product, so only the columns of the row can change
    // the answer.
    const Station s = station(QStringLiteral("s"), {line(QStringLiteral("p"))}, status, isAbort);
    QCOMPARE(BoardRules::stationButton(s, isAllTab, management), expected);
}

// Product buttons are the counterpart of the station button: "bulk" hides them on the All tab,
// while "singleBulk" shows both kinds.
void tst_BoardRules::productButton_data()
{
    QTest::addColumn<bool>("isAbort");
    QTest::addColumn<bool>("isAllTab");
    QTest::addColumn<QString>("management");
    QTest::addColumn<bool>("expected");
    QTest::newRow("all/single") << false << true << QStringLiteral("single") << true;
    QTest::newRow("all/bulk") << false << true << QStringLiteral("bulk") << false;
    QTest::newRow("all/singleBulk") << false << true << QStringLiteral("singleBulk") << true;
    // The bulk restriction holds on the All tab only; on the other tabs, where the station button
    // is missing, products keep theirs.
    QTest::newRow("cooking/bulk") << false << false << QStringLiteral("bulk") << true;
    // An abort station never shows product buttons in these rows, not even with "single"; it is
    // confirmed as a whole by its own button.
    QTest::newRow("abort station, all/single") << true << true << QStringLiteral("single") << false;
    QTest::newRow("abort station, other tab") << true << false << QStringLiteral("single") << false;
}

void tst_BoardRules::productButton()
{
    QFETCH(bool, isAbort);
    QFETCH(bool, isAllTab);
    QFETCH(QString, management);
    QFETCH(bool, expected);
    // The station is new in each row, so the status plays no part in this table.
    const Station s = station(QStringLiteral("s"), {line(QStringLiteral("p"))},
                              StationStatus::new_, isAbort);
    QCOMPARE(BoardRules::showProductButton(s, isAllTab, management), expected);
}

// The time shows when either the product or its station is in progress; one of the two is enough.
void tst_BoardRules::cookingTimeShown_data()
{
    QTest::addColumn<ProductStatus>("product");
    QTest::addColumn<StationStatus>("station");
    QTest::addColumn<bool>("expected");
    QTest::newRow("new in new station") << ProductStatus::new_ << StationStatus::new_ << false;
    // A new product counts here because its station is already cooking.
    QTest::newRow("new in cooking station")
            << ProductStatus::new_ << StationStatus::inProgress << true;
    QTest::newRow("cooking in new station")
            << ProductStatus::inProgress << StationStatus::new_ << true;
    // A station that is ready is not cooking, so a new product left in it shows no time.
    QTest::newRow("new in ready station") << ProductStatus::new_ << StationStatus::ready << false;
}

void tst_BoardRules::cookingTimeShown()
{
    QFETCH(ProductStatus, product);
    QFETCH(StationStatus, station);
    QFETCH(bool, expected);
    QCOMPARE(BoardRules::showsCookingTime(product, station), expected);
}

// The words come from the same translations the rule uses, so the rows check how the name is put
// together and survive a change of wording.
void tst_BoardRules::productName_data()
{
    const QString en = QStringLiteral("en");
    const QString weight = Helper::instance()->getTranslatedText(QStringLiteral("weight"), en);
    const QString kg = Helper::instance()->getTranslatedText(QStringLiteral("kg_short"), en);
    const QString portion = Helper::instance()->getTranslatedText(QStringLiteral("portion"), en);
    QTest::addColumn<QString>("portionSize");
    QTest::addColumn<bool>("byWeight");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one portion") << QStringLiteral("1") << false << QStringLiteral("Soup");
    // A size of exactly "1" adds nothing to the name, also for goods sold by weight.
    QTest::newRow("one, sold by weight") << QStringLiteral("1") << true << QStringLiteral("Soup");
    // The unit follows the number without a space, as in "0.5" directly followed by the translated
    // kg.
    QTest::newRow("by weight") << QStringLiteral("0.5") << true
                               << QStringLiteral("Soup / ") + weight + QStringLiteral(": 0.5") + kg;
    QTest::newRow("portions") << QStringLiteral("2") << false
                              << QStringLiteral("Soup / ") + portion + QStringLiteral(": 2");
    // An empty size is not taken as one portion: the label is still added, with nothing after the
    // colon.
    QTest::newRow("empty portion") << QString() << false
                                   << QStringLiteral("Soup / ") + portion + QStringLiteral(": ");
}

void tst_BoardRules::productName()
{
    QFETCH(QString, portionSize);
    QFETCH(bool, byWeight);
    QFETCH(QString, expected);
    // The language has to match the one productName_data() used for the expected words.
    QCOMPARE(BoardRules::productName(QStringLiteral("Soup"), portionSize, byWeight,
                                     QStringLiteral("en")),
             expected);
}

void tst_BoardRules::servingTag()
{
    // A product as constructed carries neither tag, which gives 0. The same object is then changed
    // step by step, so the last check sees both tags set.
    OrderProduct p;
    QCOMPARE(BoardRules::servingTag(p), 0);
    p.showThirdTag = true;
    QCOMPARE(BoardRules::servingTag(p), 3);
    p.showSecondTag = true; // the second serving wins when both are set
    QCOMPARE(BoardRules::servingTag(p), 2);
}

// Text is hidden when it is empty or exactly "null". The comparison respects case, and blanks are
// not trimmed, so "Null" and a single space are both shown.
void tst_BoardRules::shownText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("null text") << QStringLiteral("null") << false;
    QTest::newRow("Null is a value") << QStringLiteral("Null") << true;
    QTest::newRow("value") << QStringLiteral("17") << true;
    QTest::newRow("space") << QStringLiteral(" ") << true;
}

void tst_BoardRules::shownText()
{
    QFETCH(QString, text);
    QFETCH(bool, shown);
    QCOMPARE(BoardRules::isShownText(text), shown);
}

// Only the exact spellings "Takeaway" and "Delivery" are recognised. Any other text in the table,
// including other cases and the empty string, counts as a table order.
void tst_BoardRules::saleType_data()
{
    QTest::addColumn<QString>("saleType");
    QTest::addColumn<BoardRules::SaleType>("expected");
    QTest::newRow("Takeaway") << QStringLiteral("Takeaway") << BoardRules::SaleType::Takeaway;
    QTest::newRow("Delivery") << QStringLiteral("Delivery") << BoardRules::SaleType::Delivery;
    QTest::newRow("lower-case takeaway") << QStringLiteral("takeaway") << BoardRules::SaleType::Table;
    QTest::newRow("DELIVERY") << QStringLiteral("DELIVERY") << BoardRules::SaleType::Table;
    QTest::newRow("Dine in") << QStringLiteral("Dine in") << BoardRules::SaleType::Table;
    QTest::newRow("empty") << QString() << BoardRules::SaleType::Table;
}

void tst_BoardRules::saleType()
{
    QFETCH(QString, saleType);
    QFETCH(BoardRules::SaleType, expected);
    QCOMPARE(BoardRules::saleType(saleType), expected);
}

void tst_BoardRules::hasCookingProduct()
{
    // One station with a new product and one that is ready: a mix of statuses without anything in
    // progress must not count as cooking.
    const Order idle = order(QStringLiteral("1"), QStringLiteral("c"),
                             {station(QStringLiteral("a"), {line(QStringLiteral("p"))}),
                              station(QStringLiteral("b"),
                                      {line(QStringLiteral("q"), ProductStatus::ready)},
                                      StationStatus::ready)});
    QVERIFY(!BoardRules::hasCookingProduct(idle));

    Order stationCooking = idle;
    // Only the station's status changes; its product q is still ready. The station alone is enough
    // for the order to count.
    stationCooking.stations[1].status = StationStatus::inProgress;
    QVERIFY(BoardRules::hasCookingProduct(stationCooking));

    // The reverse case: the station is not cooking but its second product is, so the search must
    // go past the first product.
    const Order productCooking =
            order(QStringLiteral("2"), QStringLiteral("c2"),
                  {station(QStringLiteral("a"), {line(QStringLiteral("p")),
                                                 line(QStringLiteral("q"),
                                                      ProductStatus::inProgress)})});
    QVERIFY(BoardRules::hasCookingProduct(productCooking));
}

// The dialog offers new, in progress and ready in that order, without the current status. Removed
// is never among them, so a removed product gets all three.
void tst_BoardRules::offeredStatuses_data()
{
    using S = ProductStatus;
    QTest::addColumn<ProductStatus>("current");
    QTest::addColumn<QList<ProductStatus>>("offered");
    QTest::newRow("new") << S::new_ << QList<S>{S::inProgress, S::ready};
    QTest::newRow("in progress") << S::inProgress << QList<S>{S::new_, S::ready};
    QTest::newRow("ready") << S::ready << QList<S>{S::new_, S::inProgress};
    QTest::newRow("removed") << S::removed << QList<S>{S::new_, S::inProgress, S::ready};
}

void tst_BoardRules::offeredStatuses()
{
    QFETCH(ProductStatus, current);
    QFETCH(QList<ProductStatus>, offered);
    QCOMPARE(BoardRules::offeredStatuses(current), offered);
}

void tst_BoardRules::statusNames()
{
    QCOMPARE(BoardRules::statusLabelKey(ProductStatus::new_), QStringLiteral("new"));
    QCOMPARE(BoardRules::statusLabelKey(ProductStatus::inProgress), QStringLiteral("in_progress"));
    QCOMPARE(BoardRules::statusLabelKey(ProductStatus::ready), QStringLiteral("kds_ready"));
    // Removed has no label of its own and shares the one for ready.
    QCOMPARE(BoardRules::statusLabelKey(ProductStatus::removed), QStringLiteral("kds_ready"));

    // Each status must survive the way to its name and back, including removed.
    for (ProductStatus s : {ProductStatus::new_, ProductStatus::inProgress, ProductStatus::ready,
                            ProductStatus::removed}) {
        QCOMPARE(BoardRules::statusFromName(statusName(s)), s);
    }
    // A name that matches no status is read as ready.
    QCOMPARE(BoardRules::statusFromName(QStringLiteral("cooking")), ProductStatus::ready);

    // Differs from statusFromName() in one point: that one reads "removed" back as removed, while
    // a dialog choice of that name becomes ready.
    QCOMPARE(BoardRules::dialogTarget(QStringLiteral("new_")), ProductStatus::new_);
    QCOMPARE(BoardRules::dialogTarget(QStringLiteral("inProgress")), ProductStatus::inProgress);
    QCOMPARE(BoardRules::dialogTarget(QStringLiteral("ready")), ProductStatus::ready);
    // Anything else finishes the product; the dialog never offers removed.
    QCOMPARE(BoardRules::dialogTarget(QStringLiteral("removed")), ProductStatus::ready);
}

// Runs with a core application only, so these tests need no display.
QTEST_GUILESS_MAIN(tst_BoardRules)
#include "tst_board_rules.moc"

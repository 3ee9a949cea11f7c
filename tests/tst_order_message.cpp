/*
 * Checks how a JSON order message becomes an Order with its stations, product lines and groups,
 * and which messages are refused with which text. The message tests start from a valid message out
 * of PosFixtures, change a value by its slash-separated path, and read the result in one of three
 * ways: Order::fromMessage on a decoded object, Order::fromMessageText on raw bytes, or an HTTP
 * post to IntakeFixture followed by a look into its store. The way matters, because a decoded
 * QJsonObject no longer tells 1.0 from 1, so rules about decimals are checked from text. The test
 * class has no data members, so the tests do not depend on the order they run in.
 */
#include "models/json_form.h"
#include "models/json_reader.h"
#include "models/order.h"
#include "intake_fixture.h"
#include "pos_fixtures.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QtTest>

using PosFixtures::json;
using PosFixtures::withValue;

namespace {

// The exact text that makes new lines and stations start as new_. The receiveType test expects
// inProgress for "auto", for an empty text and for "Manual" with a capital.
const QString kManual = QStringLiteral("manual");

// Parses and fails the test with the parser's error when the message is refused.
Order parse(const QJsonObject &message, const QString &receiveType = kManual)
{
    // A refusal is logged and turned into Order::notFound(), which has no stations. Callers
    // therefore check isNotFound() or the number of stations before they index into the order;
    // stations.at(0) on the not-found order would be out of range.
    QString error;
    const std::optional<Order> order = Order::fromMessage(message, receiveType, &error);
    if (!order)
        qWarning("message refused: %s", qPrintable(error));
    return order.value_or(Order::notFound());
}

// A value column of the tables: JSON text, or "<missing>" for a key that is not there.
std::optional<QJsonValue> valueOf(const QString &text)
{
    // No value and the JSON value null are two different inputs here. "<missing>" gives nullopt,
    // which makes withValue take the key out, while "null" gives a QJsonValue that leaves the key
    // in place holding null. Tables that list both rows rely on this difference.
    if (text == QLatin1String("<missing>"))
        return std::nullopt;
    return json(text);
}

// Reads the literals as UTF-8 and keeps their order, because the tables compare whole lists and
// not sets.
QStringList strings(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

// Each line's hash carries its index in the input, so the order after sorting can be read from the
// hashes. Positions {3, 1, 2} make p0 at 3, p1 at 1 and p2 at 2, which sort to p1, p2, p0.
QJsonArray positionsLines(const QList<qint64> &positions)
{
    QJsonArray lines;
    for (qsizetype i = 0; i < positions.size(); ++i)
        lines.append(PosFixtures::line(QStringLiteral("p%1").arg(i), positions.at(i)));
    return lines;
}

// The message as text with the value at path written as valueText, or removed for
// "<missing>": a decimal such as 1.0 stays a decimal only in text.
QByteArray messageText(const QJsonObject &message, const QString &path, const QString &valueText)
{
    // A removed key leaves no place to write text into, so this case is finished by withValue
    // alone and never reaches the marker.
    if (valueText == QLatin1String("<missing>"))
        return QJsonDocument(withValue(message, path, std::nullopt)).toJson(QJsonDocument::Compact);
    // The value is first set to a marker string and then swapped in the finished text. For
    // guestCount and "4.0", the serialiser writes "guestCount":"@value@" and the replacement gives
    // "guestCount":4.0. Going through QJsonValue instead would lose the ".0". The marker must not
    // occur as a value elsewhere in the message, since each occurrence is replaced.
    const QString marker = QStringLiteral("@value@");
    const QByteArray text =
            QJsonDocument(withValue(message, path, marker)).toJson(QJsonDocument::Compact);
    // The quotes around the marker are replaced along with it, so valueText must bring its own
    // when it stands for a string. It goes in unchecked, which lets messageBodies write malformed
    // JSON on purpose. The copy is needed because replace() changes the array it is called on.
    return QByteArray(text).replace("\"" + marker.toUtf8() + "\"", valueText.toUtf8());
}

// The intake answers a refused message with 500, whatever the reason among those tested here. The
// tests compare the whole status line, so the version and the phrase count too.
const QByteArray kErrorStatus("HTTP/1.1 500 Internal Server Error");
const QByteArray kSuccessStatus("HTTP/1.1 200 OK");

// Replies are compared byte for byte, so the uneven spaces around the colons are part of the
// expected value. The text is put in without JSON escaping: an expected message with a quote or a
// backslash in it would have to be written here as it appears in the reply.
QByteArray errorBody(const QString &text)
{
    return "{\"success\" : false, \"errorMessage\":\"" + text.toUtf8() + "\"}";
}

// Waits until the store holds one order and gives it; the not-found order when none came.
Order onlyOrder(OrderNotifier &store)
{
    // qWaitFor keeps the event loop running for up to 5000 ms, so the order may reach the store
    // after the HTTP reply was read. The wait ends as soon as the store is not empty; the size
    // check then turns two or more orders into the not-found order, whose id "-1" fails the
    // comparisons in the callers.
    if (!QTest::qWaitFor([&store] { return !store.getOrders().isEmpty(); }, 5000)
        || store.getOrders().size() != 1)
        return Order::notFound();
    return store.getOrders().constFirst();
}

// Posts a message that must be refused, then one that must be taken: once the second is in
// the store, the first would be there before it had it been applied.
void checkRefusedAndNothingStored(IntakeFixture &intake, const QByteArray &body, const QString &refusal)
{
    // QVERIFY and QCOMPARE leave only the function they stand in, so a failure here returns to the
    // calling test, which carries on. A caller should have nothing left to do after this call, as
    // valueRanges does by returning at once.
    const RawHttpConnection::Response reply = intake.post(body);
    QVERIFY(reply.complete);
    QCOMPARE(reply.statusLine, kErrorStatus);
    QCOMPARE(reply.body, errorBody(refusal));
    // The second message needs a receipt id of its own to be told from the first. Had the refused
    // one been stored as well, the store would hold two orders, onlyOrder would give the not-found
    // order, and the last comparison would see "-1" instead of "next".
    const QJsonObject next =
            withValue(PosFixtures::simpleMessage(), QStringLiteral("payload/0/receiptId"), json(QStringLiteral("\"next\"")));
    QCOMPARE(intake.post(QJsonDocument(next).toJson(QJsonDocument::Compact)).statusLine, kSuccessStatus);
    QCOMPARE(onlyOrder(intake.store()).id, QStringLiteral("next"));
}

} // namespace

// Qt Test finds the tests through the private slots. A slot ending in _data is not run as a test:
// it fills the table for the slot of the same name, which then runs once per row and reads its
// columns with QFETCH by name and type. A column renamed or retyped in one of the two must be
// changed in the other. There is no init or cleanup slot, so each test builds what it needs.
class tst_OrderMessage : public QObject
{
    Q_OBJECT

private slots:
    void integerTypes_data();
    void integerTypes();
    void textForm_data();
    void textForm();

    void completeMessage();
    void receiveType_data();
    void receiveType();
    void statusFromString_data();
    void statusFromString();
    void statusNames();
    void notFoundOrder();

    void failures_data();
    void failures();
    void isSoldByWeight_data();
    void isSoldByWeight();
    void headerFromFirstElementOnly();
    void textKeysNeverFail_data();
    void textKeysNeverFail();
    void quoteCleaning_data();
    void quoteCleaning();
    void cookingNote_data();
    void cookingNote();
    void sortingAndTags_data();
    void sortingAndTags();
    void tagsPerStation();
    void stationAbortFromFirstSortedLine();
    void mainNames_data();
    void mainNames();
    void emptyIngredientGroupEmptiesModifiers_data();
    void emptyIngredientGroupEmptiesModifiers();
    void rpmsGroups_data();
    void rpmsGroups();
    void linesAreSeparateRecords();
    void decimalsGivenWithDecodedMessage();
    void messageTextErrors_data();
    void messageTextErrors();
    void decimalInForgivingGroups();
    void decimalInTextKeys();
    void messageBodies_data();
    void messageBodies();
    void valueRanges_data();
    void valueRanges();
    void rangesInKeptGroups_data();
    void rangesInKeptGroups();
    void nestingLimit_data();
    void nestingLimit();
    void markInsideValuesKept_data();
    void markInsideValuesKept();
};

// An integer here means a whole number that fits in qint64, however it is written. Rows with
// isInteger false carry 0 as a filler in the value column; the test does not compare against it.
void tst_OrderMessage::integerTypes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isInteger");
    QTest::addColumn<qint64>("value");
    QTest::newRow("1") << "1" << true << qint64(1);
    QTest::newRow("-1") << "-1" << true << qint64(-1);
    QTest::newRow("0") << "0" << true << qint64(0);
    // Qt keeps a whole decimal as an integer: only the text tells them apart (JsonReader).
    QTest::newRow("1.0") << "1.0" << true << qint64(1);
    // An exponent does not make a number a decimal: 1e2 is whole and reads as 100.
    QTest::newRow("1e2") << "1e2" << true << qint64(100);
    QTest::newRow("1.5") << "1.5" << false << qint64(0);
    QTest::newRow("int64 max") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
    // One more than the largest qint64. It must be reported as no integer at all, not wrapped to a
    // negative number or cut down to the maximum.
    QTest::newRow("past int64") << "9223372036854775808" << false << qint64(0);
    // Larger than the signed 32-bit maximum of 2147483647, so a conversion through int on the way
    // would show up as a wrong value.
    QTest::newRow("ARGB colour") << "4282355197" << true << qint64(4282355197);
    QTest::newRow("true") << "true" << false << qint64(0);
    QTest::newRow("string") << "\"1\"" << false << qint64(0);
    QTest::newRow("null") << "null" << false << qint64(0);
}

void tst_OrderMessage::integerTypes()
{
    QFETCH(QString, text);
    QFETCH(bool, isInteger);
    QFETCH(qint64, value);
    const QJsonValue parsed = json(text);
    QCOMPARE(JsonForm::isInteger(parsed), isInteger);
    // The two functions must agree: toInteger gives a value exactly when isInteger is true, and
    // nullopt otherwise. That way a refused value cannot be mistaken for a real 0.
    QCOMPARE(JsonForm::toInteger(parsed), isInteger ? std::optional<qint64>(value) : std::nullopt);
}

// The text form is what fields that take any JSON value store. A string gives its content without
// the JSON quotes and escapes, an array gives compact JSON, and both null and a missing key give
// the four letters "null", not an empty text. An empty string stays empty.
void tst_OrderMessage::textForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("string") << "\"ab \\\"c\\\"\"" << "ab \"c\"";
    QTest::newRow("empty string") << "\"\"" << "";
    QTest::newRow("integer") << "42" << "42";
    QTest::newRow("negative") << "-7" << "-7";
    QTest::newRow("large integer") << "4282355197" << "4282355197";
    QTest::newRow("decimal") << "1.5" << "1.5";
    // JsonForm::text gets a bare QJsonValue here, which no longer knows about the ".0", so "2" is
    // the expected form. A message read through Order::fromMessageText keeps the digits as
    // written; decimalInTextKeys expects "12.0" there.
    QTest::newRow("whole decimal") << "2.0" << "2";
    QTest::newRow("true") << "true" << "true";
    QTest::newRow("false") << "false" << "false";
    QTest::newRow("null") << "null" << "null";
    QTest::newRow("missing") << "<missing>" << "null";
    QTest::newRow("array") << "[1, \"a\"]" << "[1,\"a\"]";
}

void tst_OrderMessage::textForm()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const std::optional<QJsonValue> value = valueOf(text);
    // QJsonValue::Undefined is what Qt returns for a key that is not in an object, so it plays the
    // missing key for a function that takes a plain QJsonValue.
    QCOMPARE(JsonForm::text(value.value_or(QJsonValue(QJsonValue::Undefined))), expected);
}

// Reads one full message and compares the fields of the order, its stations, lines, modifiers and
// groups. The expected texts come from the defaults in PosFixtures, so a change to those defaults
// has to be followed here.
void tst_OrderMessage::completeMessage()
{
    using namespace PosFixtures;
    QJsonObject first = line(QStringLiteral("p1"), 1);
    // Set on the first line only. The second keeps the fixture's value, which must read as false,
    // so the test sees both results within one station.
    first.insert(QLatin1String("isSoldByWeight"), qint64(1));
    const QJsonObject second = line(QStringLiteral("p2"), 2, true);
    // The qualified name is needed although the namespace is already in use. The variable being
    // declared is also called message and is in scope in its own initialiser, so a bare
    // message(...) would mean the variable and not compile.
    const QJsonObject message = PosFixtures::message(
            {station(QStringLiteral("s1"), {first, second}, 5),
             withValue(station(QStringLiteral("s2"), {line(QStringLiteral("p3"))}, 6),
                       QStringLiteral("stationName"), json(QStringLiteral("\"Bar\"")))});

    // createdAt is taken from the clock during parsing. Reading the clock before and after gives
    // bounds that hold on a slow machine too, where a fixed tolerance might not.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // Filled beforehand to prove that a successful parse clears the caller's text. Without the
    // clearing, a string reused from an earlier refusal would still show the old error next to a
    // valid order.
    QString error = QStringLiteral("left over");
    const std::optional<Order> parsed = Order::fromMessage(message, kManual, &error);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QVERIFY2(parsed, qPrintable(error));
    QVERIFY(error.isEmpty());
    const Order &order = *parsed;

    QCOMPARE(order.id, QStringLiteral("R-1"));
    QCOMPARE(order.dailyId, QStringLiteral("17"));
    QCOMPARE(order.orderNumber, QStringLiteral("A-17"));
    QCOMPARE(order.cid, QStringLiteral("cid-1"));
    QCOMPARE(order.saleType, QStringLiteral("Dine in"));
    QCOMPARE(order.tableName, QStringLiteral("T5"));
    QCOMPARE(order.waiterName, QStringLiteral("Ann"));
    QCOMPARE(order.brand, QStringLiteral("Brand"));
    QCOMPARE(order.senderIp, QStringLiteral("127.0.0.1"));
    QCOMPARE(order.guestCount, 4);
    // The order has a station id of its own, taken from the first payload element: 5 from s1, not
    // 6 from s2.
    QCOMPARE(order.stationId, 5);
    QCOMPARE(order.index, 0);
    QCOMPARE(order.stations.size(), 2);

    const Station &station = order.stations.at(0);
    QCOMPARE(station.id, 5);
    QCOMPARE(station.stationHash, QStringLiteral("s1"));
    QCOMPARE(station.name, QStringLiteral("Kitchen"));
    QCOMPARE(station.terminalName, QStringLiteral("POS 1"));
    QCOMPARE(station.comment, QStringLiteral("fast"));
    QCOMPARE(station.status, StationStatus::new_);
    QCOMPARE(station.productCount, 2);
    QCOMPARE(station.index, 0);
    QCOMPARE(station.isAbort, false);
    QCOMPARE(station.colorCode, 0xFF000000u);
    QCOMPARE(order.stations.at(1).id, 6);
    QCOMPARE(order.stations.at(1).name, QStringLiteral("Bar"));
    QCOMPARE(order.stations.at(1).productCount, 1);

    const OrderProduct &p1 = *station.orderProducts.at(0);
    QCOMPARE(p1.productHash, QStringLiteral("p1"));
    QCOMPARE(p1.productId, 101);
    QCOMPARE(p1.receiptProductCid, QStringLiteral("rp-p1"));
    QCOMPARE(p1.count, 2);
    QCOMPARE(p1.name, QStringLiteral("Burger"));
    QCOMPARE(p1.position, 1);
    QCOMPARE(p1.cookingNote, QStringLiteral("Grill;  no salt"));
    QCOMPARE(p1.cookingTime, 300);
    // Both times start from the message's cookingTime. Later tests read initCookingTime from the
    // store to see which value was taken.
    QCOMPARE(p1.initCookingTime, 300);
    QCOMPARE(p1.isAbort, false);
    QCOMPARE(p1.portionSize, QStringLiteral("L"));
    QCOMPARE(p1.isSoldByWeight, true);
    QCOMPARE(p1.batchId, QStringLiteral("batch-1"));
    QCOMPARE(p1.status, ProductStatus::new_);
    QVERIFY(p1.createdAt >= before && p1.createdAt <= after);
    QCOMPARE(p1.isDelay, false);
    QCOMPARE(p1.showSecondTag, false);
    QCOMPARE(p1.showThirdTag, false);
    QCOMPARE(p1.isSet, false);

    QCOMPARE(p1.modifiers.size(), 1);
    QCOMPARE(p1.modifiers.at(0).key, QStringLiteral("Sauce"));
    // The line is not a set, and without main names each ingredient gets the status true. The
    // mainNames table shows how the statuses change once main names are given.
    QCOMPARE(p1.modifiers.at(0).ingredients,
             (QList<Ingredient>{{QStringLiteral("Ketchup"), true}, {QStringLiteral("Mayo"), true}}));

    QCOMPARE(p1.rpmsGroups.size(), 1);
    const RpmGroup &group = p1.rpmsGroups.at(0);
    // The group fields are optionals, so a key that was absent or null can be told from a real 0,
    // false or empty text. The expected values are wrapped in std::optional to make QCOMPARE
    // compare the same types.
    QCOMPARE(group.id, std::optional<qint64>(3));
    QCOMPARE(group.cid, std::optional<QString>(QStringLiteral("group-3")));
    QVERIFY(group.rpms.has_value());
    QCOMPARE(group.rpms->size(), 1);
    QCOMPARE(group.rpms->at(0).id, std::optional<qint64>(7));
    QCOMPARE(group.rpms->at(0).cid, std::optional<QString>(QStringLiteral("rpm-7")));
    QCOMPARE(group.rpms->at(0).isMain, std::optional<bool>(true));
    QCOMPARE(group.rpms->at(0).count, std::optional<qint64>(1));

    const OrderProduct &p2 = *station.orderProducts.at(1);
    QCOMPARE(p2.productHash, QStringLiteral("p2"));
    // The second line is the cancelled one and the station's isAbort is still false above, since
    // the station follows its first line after sorting.
    QCOMPARE(p2.isAbort, true);
    QCOMPARE(p2.isSoldByWeight, false);
    QCOMPARE(p2.showSecondTag, true);
}

void tst_OrderMessage::receiveType_data()
{
    QTest::addColumn<QString>("receiveType");
    QTest::addColumn<bool>("isNew");
    QTest::newRow("manual") << "manual" << true;
    QTest::newRow("auto") << "auto" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("other case") << "Manual" << false;
}

// Checks the two status functions by themselves and then a whole parse, so a parser that ignored
// the receive type or applied it to the first line only would be noticed.
void tst_OrderMessage::receiveType()
{
    QFETCH(QString, receiveType);
    QFETCH(bool, isNew);
    const ProductStatus lineStatus = isNew ? ProductStatus::new_ : ProductStatus::inProgress;
    const StationStatus stationStatus = isNew ? StationStatus::new_ : StationStatus::inProgress;
    QCOMPARE(OrderProduct::getStatus(receiveType), lineStatus);
    QCOMPARE(Station::getStatus(receiveType), stationStatus);

    using namespace PosFixtures;
    const Order order = parse(message({station(QStringLiteral("s1"),
                                               {line(QStringLiteral("p1")), line(QStringLiteral("p2"))})}),
                              receiveType);
    // This check also guards the next one: a refused message gives an order without stations and
    // stops the test here, before at(0) is called.
    QCOMPARE(order.stations.size(), 1);
    QCOMPARE(order.stations.at(0).status, stationStatus);
    for (const OrderProductPtr &line : order.stations.at(0).orderProducts)
        QCOMPARE(line->status, lineStatus);
}

// Names that are not exactly "new_" or "inProgress" read as ready. This covers "removed", an empty
// text, "new" without the underscore and a different case, so a stored name that is not recognised
// never brings a line back as new work.
void tst_OrderMessage::statusFromString_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected"); // 0 new, 1 in progress, 2 ready
    QTest::newRow("new_") << "new_" << 0;
    QTest::newRow("inProgress") << "inProgress" << 1;
    QTest::newRow("ready") << "ready" << 2;
    QTest::newRow("removed") << "removed" << 2;
    QTest::newRow("empty") << "" << 2;
    QTest::newRow("null") << "null" << 2;
    QTest::newRow("new") << "new" << 2;
    QTest::newRow("INPROGRESS") << "INPROGRESS" << 2;
}

void tst_OrderMessage::statusFromString()
{
    QFETCH(QString, name);
    QFETCH(int, expected);
    // One int column serves two enums, which works because both number new_, inProgress and ready
    // as 0, 1 and 2. Inserting a value before ready in either enum breaks these rows.
    QCOMPARE(int(OrderProduct::getStatusFromString(name)), expected);
    QCOMPARE(int(Station::getStatusFromString(name)), expected);
}

void tst_OrderMessage::statusNames()
{
    QCOMPARE(statusName(ProductStatus::new_), QStringLiteral("new_"));
    QCOMPARE(statusName(ProductStatus::inProgress), QStringLiteral("inProgress"));
    QCOMPARE(statusName(ProductStatus::ready), QStringLiteral("ready"));
    QCOMPARE(statusName(ProductStatus::removed), QStringLiteral("removed"));
    QCOMPARE(statusName(StationStatus::new_), QStringLiteral("new_"));
    QCOMPARE(statusName(StationStatus::inProgress), QStringLiteral("inProgress"));
    QCOMPARE(statusName(StationStatus::ready), QStringLiteral("ready"));
    // Names read back as the status they name (removed excepted: it never comes back).
    for (ProductStatus status : {ProductStatus::new_, ProductStatus::inProgress, ProductStatus::ready})
        QCOMPARE(OrderProduct::getStatusFromString(statusName(status)), status);
    for (StationStatus status : {StationStatus::new_, StationStatus::inProgress, StationStatus::ready})
        QCOMPARE(Station::getStatusFromString(statusName(status)), status);
}

// The not-found order is recognised by content and not by a null pointer: its id and cid are "-1",
// the other texts are empty, the numbers are 0 and it has no stations.
void tst_OrderMessage::notFoundOrder()
{
    const Order order = Order::notFound();
    QCOMPARE(order.id, QStringLiteral("-1"));
    QCOMPARE(order.cid, QStringLiteral("-1"));
    for (const QString &text : {order.dailyId, order.orderNumber, order.saleType, order.tableName,
                                order.waiterName, order.brand, order.senderIp})
        QCOMPARE(text, QString());
    QCOMPARE(order.guestCount, 0);
    QCOMPARE(order.stationId, 0);
    QCOMPARE(order.index, 0);
    QVERIFY(order.stations.isEmpty());
    QVERIFY(order.isNotFound());
    // The counter-check: an order parsed from the simple message must not count as not found.
    // Without it, an isNotFound() that answered true for everything would pass.
    QVERIFY(!PosFixtures::simpleMessage().isEmpty() && !parse(PosFixtures::simpleMessage()).isNotFound());
}

// Each row breaks one place in a valid message and gives the exact refusal. The path column uses
// slashes and the error uses dots and brackets for the same place: payload/0/list/1/count is
// reported as payload[0].list[1].count, with indexes from 0 in both. The message has two stations,
// the first with two lines, so the rows can prove that the index in the error is the right one.
void tst_OrderMessage::failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");

    const QString l = QStringLiteral("payload/0/list/0/");
    QTest::newRow("type missing") << "type" << "<missing>"
                                  << "type: expected a string, got nothing (the key is missing)";
    QTest::newRow("type number") << "type" << "1" << "type: expected a string, got an integer";
    QTest::newRow("payload missing") << "payload" << "<missing>"
                                     << "payload: expected an array, got nothing (the key is missing)";
    QTest::newRow("payload object") << "payload" << "{}" << "payload: expected an array, got an object";
    QTest::newRow("payload empty") << "payload" << "[]" << "payload: the order has no station blocks";
    QTest::newRow("station not object") << "payload/0" << "[1]"
                                        << "payload[0]: expected an object, got an array";
    QTest::newRow("guestCount missing") << "payload/0/guestCount" << "<missing>"
                                        << "payload[0].guestCount: expected an integer, got nothing (the key is missing)";
    // Being whole is not enough for an integer key: 4.0 is refused because of how it is written.
    // JsonForm::isInteger accepts 1.0 as a value, so this refusal depends on the message being
    // read from text.
    QTest::newRow("guestCount decimal") << "payload/0/guestCount" << "4.0"
                                        << "payload[0].guestCount: expected an integer, got a decimal number";
    QTest::newRow("guestCount text") << "payload/0/guestCount" << "\"4\""
                                     << "payload[0].guestCount: expected an integer, got a string";
    QTest::newRow("stationId null") << "payload/0/stationId" << "null"
                                    << "payload[0].stationId: expected an integer, got null";
    // stationId is required in each payload element, unlike the header keys such as guestCount,
    // which are read from the first element only.
    QTest::newRow("second stationId missing") << "payload/1/stationId" << "<missing>"
                                              << "payload[1].stationId: expected an integer, got nothing (the key is missing)";
    QTest::newRow("list missing") << "payload/0/list" << "<missing>"
                                  << "payload[0].list: expected an array, got nothing (the key is missing)";
    QTest::newRow("list text") << "payload/0/list" << "\"x\""
                               << "payload[0].list: expected an array, got a string";
    QTest::newRow("list empty") << "payload/1/list" << "[]"
                                << "payload[1].list: a station needs at least one product line";
    QTest::newRow("line not object") << "payload/0/list/1" << "5"
                                     << "payload[0].list[1]: expected an object, got an integer";
    QTest::newRow("product_id decimal") << l + QLatin1String("product_id") << "101.0"
                                        << "payload[0].list[0].product_id: expected an integer, got a decimal number";
    QTest::newRow("rp_cid missing") << l + QLatin1String("rp_cid") << "<missing>"
                                    << "payload[0].list[0].rp_cid: expected a string, got nothing (the key is missing)";
    // rp_cid takes strings only. Most other text keys of a line accept null or a number in their
    // text form, so this key must not be moved over to that kind of reading.
    QTest::newRow("rp_cid null") << l + QLatin1String("rp_cid") << "null"
                                 << "payload[0].list[0].rp_cid: expected a string, got null";
    QTest::newRow("rp_cid number") << l + QLatin1String("rp_cid") << "12"
                                   << "payload[0].list[0].rp_cid: expected a string, got an integer";
    QTest::newRow("count decimal") << l + QLatin1String("count") << "1.5"
                                   << "payload[0].list[0].count: expected an integer, got a decimal number";
    QTest::newRow("second line count") << "payload/0/list/1/count" << "true"
                                       << "payload[0].list[1].count: expected an integer, got a boolean";
    QTest::newRow("position text") << l + QLatin1String("position") << "\"2\""
                                   << "payload[0].list[0].position: expected an integer, got a string";
    QTest::newRow("cookingTime null") << l + QLatin1String("cookingTime") << "null"
                                      << "payload[0].list[0].cookingTime: expected an integer, got null";
    QTest::newRow("isAbort integer") << l + QLatin1String("isAbort") << "1"
                                     << "payload[0].list[0].isAbort: expected a boolean, got an integer";
    QTest::newRow("isAbort missing") << l + QLatin1String("isAbort") << "<missing>"
                                     << "payload[0].list[0].isAbort: expected a boolean, got nothing (the key is missing)";
    QTest::newRow("cookingType missing") << l + QLatin1String("cookingType") << "<missing>"
                                         << "payload[0].list[0].cookingType: expected an array, got nothing (the key is missing)";
    QTest::newRow("cookingType text") << l + QLatin1String("cookingType") << "\"Grill\""
                                      << "payload[0].list[0].cookingType: expected an array, got a string";
    QTest::newRow("rpmGroups missing") << l + QLatin1String("rpmGroups") << "<missing>"
                                       << "payload[0].list[0].rpmGroups: expected an array, got nothing (the key is missing)";
    QTest::newRow("mainRPMNames missing") << l + QLatin1String("mainRPMNames") << "<missing>"
                                          << "payload[0].list[0].mainRPMNames: expected an array, got nothing (the key is missing)";
    QTest::newRow("mainRPMNames null") << l + QLatin1String("mainRPMNames") << "null"
                                       << "payload[0].list[0].mainRPMNames: expected an array, got null";
    QTest::newRow("group not array") << l + QLatin1String("rpmGroups") << "[\"Sauce\"]"
                                     << "payload[0].list[0].rpmGroups[0]: expected an array, got a string";
    // A group is an array of a caption and an array of ingredients. Fewer than two elements are
    // refused with their number, so [["A", ["x"]], []] fails at index 1 with 0 elements. Elements
    // past the second are ignored, as the modifiers table shows.
    QTest::newRow("short group") << l + QLatin1String("rpmGroups") << "[[\"Sauce\"]]"
                                 << "payload[0].list[0].rpmGroups[0]: expected [caption, [ingredients]], got 1 element(s)";
    QTest::newRow("empty group") << l + QLatin1String("rpmGroups") << "[[\"A\", [\"x\"]], []]"
                                 << "payload[0].list[0].rpmGroups[1]: expected [caption, [ingredients]], got 0 element(s)";
    QTest::newRow("ingredients not array") << l + QLatin1String("rpmGroups") << "[[\"Sauce\", \"Ketchup\"]]"
                                           << "payload[0].list[0].rpmGroups[0][1]: expected an array, got a string";
}

void tst_OrderMessage::failures()
{
    QFETCH(QString, path);
    QFETCH(QString, value);
    QFETCH(QString, error);
    using namespace PosFixtures;
    const QJsonObject valid = message({station(QStringLiteral("s1"),
                                               {line(QStringLiteral("p1")), line(QStringLiteral("p2"))}),
                                       station(QStringLiteral("s2"), {line(QStringLiteral("p3"))}, 2)});
    // The unchanged message has to be accepted first. Otherwise a mistake in the fixture could
    // refuse it for a different reason, and the rows would say nothing about the value they
    // change.
    QVERIFY(Order::fromMessage(valid, kManual).has_value());

    QString actual;
    const std::optional<Order> order =
            Order::fromMessageText(messageText(valid, path, value), kManual, &actual);
    QVERIFY(!order.has_value());
    QCOMPARE(actual, error);
    // The caller may not want the text.
    QVERIFY(!Order::fromMessageText(messageText(valid, path, value), kManual).has_value());
}

// The key must be an integer, but any integer in range is accepted and only 1 means true: 2 and -1
// read as false. A JSON true is refused, even though it looks like the natural value. The expected
// column has no meaning in rows that are not accepted.
void tst_OrderMessage::isSoldByWeight_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << "1" << true << true;
    QTest::newRow("0") << "0" << true << false;
    QTest::newRow("2") << "2" << true << false;
    QTest::newRow("-1") << "-1" << true << false;
    QTest::newRow("true") << "true" << false << false;
    QTest::newRow("1.0") << "1.0" << false << false;
    QTest::newRow("\"1\"") << "\"1\"" << false << false;
    QTest::newRow("null") << "null" << false << false;
    QTest::newRow("missing") << "<missing>" << false << false;
}

void tst_OrderMessage::isSoldByWeight()
{
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    QFETCH(bool, expected);
    const QByteArray text = messageText(PosFixtures::simpleMessage(),
                                        QStringLiteral("payload/0/list/0/isSoldByWeight"), value);
    QString error;
    const std::optional<Order> order = Order::fromMessageText(text, kManual, &error);
    // Compared before the order is used, since a refused message leaves the optional empty. For
    // refusals only the start of the error is compared, because its end names the type that was
    // found and differs from row to row.
    QCOMPARE(order.has_value(), accepted);
    if (accepted)
        QCOMPARE(order->stations.at(0).orderProducts.at(0)->isSoldByWeight, expected);
    else
        QVERIFY(error.startsWith(QLatin1String("payload[0].list[0].isSoldByWeight: expected an integer")));
}

// The header fields come from payload[0] alone. The second element lacks most of them and holds a
// wrong receiptId and a guestCount of the wrong type; the message must still be accepted, which
// shows that later headers are not even checked.
void tst_OrderMessage::headerFromFirstElementOnly()
{
    using namespace PosFixtures;
    QJsonObject second = station(QStringLiteral("s2"), {line(QStringLiteral("p2"))}, 9);
    for (const char *key : {"receiptId", "dailyId", "orderNumber", "receiptCid", "saleType",
                            "tableName", "waiterName", "guestCount"})
        second.remove(QLatin1String(key));
    // These inserts have to come after the loop, which removes the same two keys. The text in
    // guestCount would refuse the message if it stood in the first element.
    second.insert(QLatin1String("receiptId"), QStringLiteral("other"));
    second.insert(QLatin1String("guestCount"), QStringLiteral("not a number"));

    const Order order = parse(message({station(QStringLiteral("s1"), {line(QStringLiteral("p1"))}, 3),
                                       second}));
    QCOMPARE(order.id, QStringLiteral("R-1"));
    QCOMPARE(order.guestCount, 4);
    QCOMPARE(order.stationId, 3);
    QCOMPARE(order.tableName, QStringLiteral("T5"));
    QCOMPARE(order.stations.size(), 2);
    QCOMPARE(order.stations.at(1).id, 9);
    QCOMPARE(order.stations.at(1).stationHash, QStringLiteral("s2"));
}

// These keys accept any JSON type and store its text form. A missing key is stored as "null" just
// like an explicit null, so code that looks for an absent name or id has to compare with that text
// and not with an empty one.
void tst_OrderMessage::textKeysNeverFail_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("receiptId missing") << "payload/0/receiptId" << "<missing>" << "null";
    QTest::newRow("receiptId null") << "payload/0/receiptId" << "null" << "null";
    QTest::newRow("receiptId number") << "payload/0/receiptId" << "1234" << "1234";
    QTest::newRow("receiptId decimal") << "payload/0/receiptId" << "12.5" << "12.5";
    QTest::newRow("dailyId bool") << "payload/0/dailyId" << "true" << "true";
    QTest::newRow("orderNumber number") << "payload/0/orderNumber" << "-3" << "-3";
    QTest::newRow("receiptCid missing") << "payload/0/receiptCid" << "<missing>" << "null";
    QTest::newRow("brand missing") << "brand" << "<missing>" << "null";
    QTest::newRow("senderIp number") << "senderIp" << "5" << "5";
    QTest::newRow("stationHash number") << "payload/0/stationHash" << "77" << "77";
    QTest::newRow("stationName missing") << "payload/0/stationName" << "<missing>" << "null";
    QTest::newRow("productHash number") << "payload/0/list/0/productHash" << "8" << "8";
    QTest::newRow("name missing") << "payload/0/list/0/name" << "<missing>" << "null";
    QTest::newRow("portionSize decimal") << "payload/0/list/0/portionSize" << "0.5" << "0.5";
    QTest::newRow("batch_id missing") << "payload/0/list/0/batch_id" << "<missing>" << "null";
}

void tst_OrderMessage::textKeysNeverFail()
{
    QFETCH(QString, path);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const Order order = parse(withValue(PosFixtures::simpleMessage(), path, valueOf(value)));
    QVERIFY(!order.isNotFound());
    const Station &station = order.stations.at(0);
    const OrderProduct &line = *station.orderProducts.at(0);
    // Maps the last part of the path to the field that should have received the value:
    // "payload/0/list/0/name" looks up "name". Adding a row for a new key needs an entry here as
    // well.
    const QHash<QString, QString> read = {
        {QStringLiteral("receiptId"), order.id},
        {QStringLiteral("dailyId"), order.dailyId},
        {QStringLiteral("orderNumber"), order.orderNumber},
        {QStringLiteral("receiptCid"), order.cid},
        {QStringLiteral("brand"), order.brand},
        {QStringLiteral("senderIp"), order.senderIp},
        {QStringLiteral("stationHash"), station.stationHash},
        {QStringLiteral("stationName"), station.name},
        {QStringLiteral("productHash"), line.productHash},
        {QStringLiteral("name"), line.name},
        {QStringLiteral("portionSize"), line.portionSize},
        {QStringLiteral("batch_id"), line.batchId},
    };
    const QString key = path.section(QLatin1Char('/'), -1);
    // QHash::value gives an empty text for an unknown key. Checking contains() first makes a
    // forgotten entry fail as such and not as a wrong value.
    QVERIFY(read.contains(key));
    QCOMPARE(read.value(key), expected);
}

// Cleaning turns double quotes into apostrophes in the fields marked true. Ids, hashes, brand,
// portion size, cooking types and captions must keep their quotes, so a value written back or
// compared with the sender's stays the same.
void tst_OrderMessage::quoteCleaning_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("cleaned");
    QTest::newRow("saleType") << "saleType" << true;
    QTest::newRow("tableName") << "tableName" << true;
    QTest::newRow("waiterName") << "waiterName" << true;
    QTest::newRow("stationName") << "stationName" << true;
    QTest::newRow("terminalName") << "terminalName" << true;
    QTest::newRow("comment") << "comment" << true;
    QTest::newRow("name") << "name" << true;
    QTest::newRow("cookingNote") << "cookingNote" << true;
    QTest::newRow("ingredient") << "ingredient" << true;
    QTest::newRow("receiptId") << "receiptId" << false;
    QTest::newRow("dailyId") << "dailyId" << false;
    QTest::newRow("orderNumber") << "orderNumber" << false;
    QTest::newRow("receiptCid") << "receiptCid" << false;
    QTest::newRow("brand") << "brand" << false;
    QTest::newRow("senderIp") << "senderIp" << false;
    QTest::newRow("stationHash") << "stationHash" << false;
    QTest::newRow("productHash") << "productHash" << false;
    QTest::newRow("portionSize") << "portionSize" << false;
    QTest::newRow("batch_id") << "batch_id" << false;
    QTest::newRow("cookingType") << "cookingType" << false;
    QTest::newRow("caption") << "caption" << false;
}

void tst_OrderMessage::quoteCleaning()
{
    QFETCH(QString, field);
    QFETCH(bool, cleaned);
    // Has quotes around a word and one at the very end, so replacing only the first one or only a
    // matched pair would be caught: the cleaned form is say 'hi' '.
    const QString raw = QStringLiteral("say \"hi\" \"");
    const QString expected = cleaned ? QStringLiteral("say 'hi' '") : raw;

    const QHash<QString, QString> paths = {
        {QStringLiteral("saleType"), QStringLiteral("payload/0/saleType")},
        {QStringLiteral("tableName"), QStringLiteral("payload/0/tableName")},
        {QStringLiteral("waiterName"), QStringLiteral("payload/0/waiterName")},
        {QStringLiteral("receiptId"), QStringLiteral("payload/0/receiptId")},
        {QStringLiteral("dailyId"), QStringLiteral("payload/0/dailyId")},
        {QStringLiteral("orderNumber"), QStringLiteral("payload/0/orderNumber")},
        {QStringLiteral("receiptCid"), QStringLiteral("payload/0/receiptCid")},
        {QStringLiteral("brand"), QStringLiteral("brand")},
        {QStringLiteral("senderIp"), QStringLiteral("senderIp")},
        {QStringLiteral("stationName"), QStringLiteral("payload/0/stationName")},
        {QStringLiteral("terminalName"), QStringLiteral("payload/0/terminalName")},
        {QStringLiteral("comment"), QStringLiteral("payload/0/comment")},
        {QStringLiteral("stationHash"), QStringLiteral("payload/0/stationHash")},
        {QStringLiteral("productHash"), QStringLiteral("payload/0/list/0/productHash")},
        {QStringLiteral("name"), QStringLiteral("payload/0/list/0/name")},
        {QStringLiteral("portionSize"), QStringLiteral("payload/0/list/0/portionSize")},
        {QStringLiteral("batch_id"), QStringLiteral("payload/0/list/0/batch_id")},
    };

    QJsonObject message = PosFixtures::simpleMessage();
    const QString linePath = QStringLiteral("payload/0/list/0/");
    // The note and the cooking types meet in one field: give each its own test.
    message = withValue(message, linePath + QLatin1String("cookingType"), QJsonArray());
    if (paths.contains(field)) {
        message = withValue(message, paths.value(field), raw);
    } else if (field == QLatin1String("cookingNote")) {
        message = withValue(message, linePath + field, raw);
    } else if (field == QLatin1String("cookingType")) {
        // The type and the note end up in the same cookingNote field. The note is set to null so
        // that the field holds the type alone, followed by its "; ".
        message = withValue(message, linePath + QLatin1String("cookingType"), QJsonArray{raw});
        message = withValue(message, linePath + QLatin1String("cookingNote"), QJsonValue());
    } else {
        // Reached for "caption" and "ingredient". One group with one ingredient is written, the
        // raw text goes into the slot under test and the other slot gets a short filler, so a
        // quote found in the result can come from one place only.
        message = withValue(message, linePath + QLatin1String("rpmGroups"),
                            QJsonArray{QJsonArray{field == QLatin1String("caption") ? raw : QStringLiteral("c"),
                                                  QJsonArray{field == QLatin1String("ingredient")
                                                                     ? raw
                                                                     : QStringLiteral("i")}}});
    }

    const Order order = parse(message);
    QVERIFY(!order.isNotFound());
    const Station &station = order.stations.at(0);
    const OrderProduct &line = *station.orderProducts.at(0);
    // The whole map is built for each row, including the entries the row does not ask for. The
    // notes must therefore stay at least two characters long in all rows, because chopped(2)
    // requires it. The modifiers are read with value(0), which gives an empty default where at(0)
    // would be out of range.
    const QHash<QString, QString> read = {
        {QStringLiteral("saleType"), order.saleType},
        {QStringLiteral("tableName"), order.tableName},
        {QStringLiteral("waiterName"), order.waiterName},
        {QStringLiteral("receiptId"), order.id},
        {QStringLiteral("dailyId"), order.dailyId},
        {QStringLiteral("orderNumber"), order.orderNumber},
        {QStringLiteral("receiptCid"), order.cid},
        {QStringLiteral("brand"), order.brand},
        {QStringLiteral("senderIp"), order.senderIp},
        {QStringLiteral("stationName"), station.name},
        {QStringLiteral("terminalName"), station.terminalName},
        {QStringLiteral("comment"), station.comment},
        {QStringLiteral("stationHash"), station.stationHash},
        {QStringLiteral("productHash"), line.productHash},
        {QStringLiteral("name"), line.name},
        {QStringLiteral("portionSize"), line.portionSize},
        {QStringLiteral("batch_id"), line.batchId},
        {QStringLiteral("cookingNote"), line.cookingNote},
        // A type ends with "; ", which is not part of the value itself.
        {QStringLiteral("cookingType"), line.cookingNote.chopped(2)},
        {QStringLiteral("caption"), line.modifiers.value(0).key},
        {QStringLiteral("ingredient"), line.modifiers.value(0).ingredients.value(0).title},
    };
    QVERIFY(read.contains(field));
    QCOMPARE(read.value(field), expected);
}

// Each type is written as its text plus "; ", and a note that follows types gets one more space in
// front. "Grill; " + "Spicy; " + " well done" gives "Grill; Spicy;  well done", with two spaces. A
// note without types has no space in front.
void tst_OrderMessage::cookingNote_data()
{
    QTest::addColumn<QString>("types");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("expected");
    QTest::newRow("neither") << "[]" << "null" << "";
    QTest::newRow("note missing, no types") << "[]" << "<missing>" << "";
    QTest::newRow("note alone") << "[]" << "\"well done\"" << "well done";
    QTest::newRow("one type, null note") << "[\"Grill\"]" << "null" << "Grill; ";
    QTest::newRow("one type, missing note") << "[\"Grill\"]" << "<missing>" << "Grill; ";
    QTest::newRow("types and note") << "[\"Grill\", \"Spicy\"]" << "\"well done\""
                                    << "Grill; Spicy;  well done";
    // The note counts as absent when it is missing, null or the string "null", since all three
    // have the same text form. An empty string is a note: it adds its separating space and gives
    // "Grill;  " with two spaces at the end.
    QTest::newRow("note text null") << "[\"Grill\"]" << "\"null\"" << "Grill; ";
    QTest::newRow("empty note after type") << "[\"Grill\"]" << "\"\"" << "Grill;  ";
    // A null among the types is kept as the word "null", while a null note is dropped. The types
    // are joined by text form without the check the note gets.
    QTest::newRow("text forms") << "[1, true, null]" << "5" << "1; true; null;  5";
    QTest::newRow("quoted note") << "[]" << "\"no \\\"ice\\\"\"" << "no 'ice'";
}

void tst_OrderMessage::cookingNote()
{
    QFETCH(QString, types);
    QFETCH(QString, note);
    QFETCH(QString, expected);
    QJsonObject message = withValue(PosFixtures::simpleMessage(),
                                    QStringLiteral("payload/0/list/0/cookingType"), json(types));
    // valueOf is used for the note because the table leaves the key out in some rows. cookingType
    // is read with json, as a message without that key would be refused.
    message = withValue(message, QStringLiteral("payload/0/list/0/cookingNote"), valueOf(note));
    const Order order = parse(message);
    QVERIFY(!order.isNotFound());
    QCOMPARE(order.stations.at(0).orderProducts.at(0)->cookingNote, expected);
}

// Lines are sorted by position in ascending order, and lines with equal positions keep their order
// from the message. After that the first line at position 2 gets the second tag and the first at
// position 3 the third tag. The tag columns follow the sorted order, not the order of the
// positions column.
void tst_OrderMessage::sortingAndTags_data()
{
    QTest::addColumn<QList<qint64>>("positions");
    QTest::addColumn<QStringList>("sortedHashes");
    QTest::addColumn<QList<bool>>("secondTags");
    QTest::addColumn<QList<bool>>("thirdTags");

    QTest::newRow("3,1,2") << QList<qint64>{3, 1, 2} << strings({"p1", "p2", "p0"})
                           << QList<bool>{false, true, false} << QList<bool>{false, false, true};
    QTest::newRow("1,2,2,3,3") << QList<qint64>{1, 2, 2, 3, 3}
                               << strings({"p0", "p1", "p2", "p3", "p4"})
                               << QList<bool>{false, true, false, false, false}
                               << QList<bool>{false, false, false, true, false};
    // p0 to p4 have positions 3, 2, 3, 2, 1 and sort to p4, p1, p3, p0, p2. p1 is the first at
    // position 2 and p0 the first at position 3, so the tags fall on sorted indexes 1 and 3. An
    // unstable sort could swap p1 with p3 or p0 with p2.
    QTest::newRow("stable") << QList<qint64>{3, 2, 3, 2, 1}
                            << strings({"p4", "p1", "p3", "p0", "p2"})
                            << QList<bool>{false, true, false, false, false}
                            << QList<bool>{false, false, false, true, false};
    // A tag depends on the position number itself and not on the place in the list: the second and
    // third lines here have positions 1 and 4 and get no tag.
    QTest::newRow("no serving 2 or 3") << QList<qint64>{4, 0, 1} << strings({"p1", "p2", "p0"})
                                       << QList<bool>{false, false, false}
                                       << QList<bool>{false, false, false};
    QTest::newRow("only serving 3") << QList<qint64>{3, 3} << strings({"p0", "p1"})
                                    << QList<bool>{false, false} << QList<bool>{true, false};
    // Positions are not limited to positive numbers; -1 sorts before 2, and the line at 2 still
    // gets its tag.
    QTest::newRow("negative first") << QList<qint64>{2, -1} << strings({"p1", "p0"})
                                    << QList<bool>{false, true} << QList<bool>{false, false};
}

void tst_OrderMessage::sortingAndTags()
{
    QFETCH(QList<qint64>, positions);
    QFETCH(QStringList, sortedHashes);
    QFETCH(QList<bool>, secondTags);
    QFETCH(QList<bool>, thirdTags);

    const Order order = parse(PosFixtures::message(
            {PosFixtures::station(QStringLiteral("s1"), positionsLines(positions))}));
    QVERIFY(!order.isNotFound());
    const Station &station = order.stations.at(0);
    QStringList hashes;
    QList<bool> second;
    QList<bool> third;
    for (const OrderProductPtr &line : station.orderProducts) {
        hashes.append(line->productHash);
        second.append(line->showSecondTag);
        third.append(line->showThirdTag);
    }
    QCOMPARE(hashes, sortedHashes);
    QCOMPARE(second, secondTags);
    QCOMPARE(third, thirdTags);
    // The station's own flags must say whether any of its lines carries the tag. They are compared
    // with the expected columns, so they cannot drift away from the lines.
    QCOMPARE(station.secondTagSet, secondTags.contains(true));
    QCOMPARE(station.thirdTagSet, thirdTags.contains(true));
    QCOMPARE(station.productCount, positions.size());
}

// Tags are given out afresh for each station. The second station has its lines as 3, 2, so it also
// shows that its sorting comes before its tagging; a flag carried over from the first station
// would leave it without tags.
void tst_OrderMessage::tagsPerStation()
{
    using namespace PosFixtures;
    const Order order = parse(message({station(QStringLiteral("s1"), positionsLines({2, 3})),
                                       station(QStringLiteral("s2"), positionsLines({3, 2}), 2)}));
    QCOMPARE(order.stations.size(), 2);
    for (const Station &station : order.stations) {
        QVERIFY(station.orderProducts.at(0)->showSecondTag);
        QVERIFY(station.orderProducts.at(1)->showThirdTag);
    }
}

// A station is cancelled when its first line after sorting is. In abortSecond, b comes second in
// the message but has position 1, so it sorts to the front and the station is cancelled. In
// abortLast, b stays last and its cancellation does not reach the station.
void tst_OrderMessage::stationAbortFromFirstSortedLine()
{
    using namespace PosFixtures;
    const QJsonArray abortSecond{line(QStringLiteral("a"), 2, false), line(QStringLiteral("b"), 1, true)};
    const QJsonArray abortLast{line(QStringLiteral("a"), 1, false), line(QStringLiteral("b"), 2, true)};
    const Order order = parse(message({station(QStringLiteral("s1"), abortSecond),
                                       station(QStringLiteral("s2"), abortLast)}));
    QCOMPARE(order.stations.size(), 2);
    QCOMPARE(order.stations.at(0).isAbort, true);
    QCOMPARE(order.stations.at(1).isAbort, false);
}

// With main names given, an ingredient's status tells whether its text is among them, and the line
// becomes a set. Without main names all statuses are true and the line is no set.
void tst_OrderMessage::mainNames_data()
{
    QTest::addColumn<QString>("mainNames");
    QTest::addColumn<QString>("ingredients");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<bool>>("statuses");
    QTest::addColumn<bool>("isSet");

    QTest::newRow("main A, ingredients A B") << "[\"A\"]" << "[\"A\", \"B\"]" << strings({"A", "B"})
                                             << QList<bool>{true, false} << true;
    QTest::newRow("no main names") << "[]" << "[\"A\", \"B\"]" << strings({"A", "B"})
                                   << QList<bool>{true, true} << false;
    // Names are matched before quotes are cleaned. Both ingredients are shown as a 'b', but only
    // the first was sent with the double quotes of the main name, so only that one is true.
    // Cleaning first would make both match.
    QTest::newRow("compared before cleaning") << "[\"a \\\"b\\\"\"]" << "[\"a \\\"b\\\"\", \"a 'b'\"]"
                                              << strings({"a 'b'", "a 'b'"})
                                              << QList<bool>{true, false} << true;
    // The match is exact: neither a different case nor a trailing space is forgiven. The line is
    // still a set, because isSet depends on main names being given and not on one being found.
    QTest::newRow("exact text") << "[\"a\"]" << "[\"A\", \"a \"]" << strings({"A", "a "})
                                << QList<bool>{false, false} << true;
    // Both sides are compared in their text form, so the number 5 matches the number 5 and the
    // string "5" alike.
    QTest::newRow("number as text") << "[5]" << "[5, \"5\", 6]" << strings({"5", "5", "6"})
                                    << QList<bool>{true, true, false} << true;
    QTest::newRow("main name outside groups") << "[\"X\"]" << "[\"A\"]" << strings({"A"})
                                              << QList<bool>{false} << true;
}

void tst_OrderMessage::mainNames()
{
    QFETCH(QString, mainNames);
    QFETCH(QString, ingredients);
    QFETCH(QStringList, titles);
    QFETCH(QList<bool>, statuses);
    QFETCH(bool, isSet);
    const QString linePath = QStringLiteral("payload/0/list/0/");
    QJsonObject message = withValue(PosFixtures::simpleMessage(), linePath + QLatin1String("mainRPMNames"),
                                    json(mainNames));
    message = withValue(message, linePath + QLatin1String("rpmGroups"),
                        QJsonArray{QJsonArray{QStringLiteral("Set"), json(ingredients)}});
    const Order order = parse(message);
    QVERIFY(!order.isNotFound());
    const OrderProduct &line = *order.stations.at(0).orderProducts.at(0);
    QCOMPARE(line.isSet, isSet);
    QCOMPARE(line.modifiers.size(), 1);
    QStringList actualTitles;
    QList<bool> actualStatuses;
    for (const Ingredient &ingredient : line.modifiers.at(0).ingredients) {
        actualTitles.append(ingredient.title);
        actualStatuses.append(ingredient.status);
    }
    QCOMPARE(actualTitles, titles);
    QCOMPARE(actualStatuses, statuses);
}

// A single group with no ingredients empties the modifiers of the whole line, wherever it stands
// among the groups; the filled groups do not survive it. The message itself is still accepted,
// unlike with a group that has fewer than two elements.
void tst_OrderMessage::emptyIngredientGroupEmptiesModifiers_data()
{
    QTest::addColumn<QString>("groups");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("no groups") << "[]" << QStringList();
    QTest::newRow("two filled") << "[[\"Sauce\", [\"Ketchup\"]], [\"Side\", [\"Fries\"]]]"
                                << strings({"Sauce", "Side"});
    QTest::newRow("one empty of two") << "[[\"Sauce\", [\"Ketchup\"]], [\"Side\", []]]" << QStringList();
    QTest::newRow("first empty") << "[[\"Sauce\", []], [\"Side\", [\"Fries\"]]]" << QStringList();
    QTest::newRow("extra elements ignored") << "[[\"Sauce\", [\"Ketchup\"], \"extra\"]]"
                                            << strings({"Sauce"});
    QTest::newRow("caption text form") << "[[12, [\"x\"]], [null, [\"y\"]]]" << strings({"12", "null"});
}

void tst_OrderMessage::emptyIngredientGroupEmptiesModifiers()
{
    QFETCH(QString, groups);
    QFETCH(QStringList, keys);
    const Order order = parse(withValue(PosFixtures::simpleMessage(),
                                        QStringLiteral("payload/0/list/0/rpmGroups"), json(groups)));
    QVERIFY(!order.isNotFound());
    QStringList actual;
    for (const Modifier &modifier : order.stations.at(0).orderProducts.at(0)->modifiers)
        actual.append(modifier.key);
    QCOMPARE(actual, keys);
}

// "rpmsGroups" is a different key from "rpmGroups": the first fills the groups checked here and
// forgives errors, the second fills the modifiers and refuses the message. One element of a wrong
// type drops the whole list, valid neighbours included, so [{"id": 1}, {"id": "2"}] leaves
// nothing.
void tst_OrderMessage::rpmsGroups_data()
{
    QTest::addColumn<QString>("groups");
    QTest::addColumn<QString>("expected"); // the groups written back, or "[]"

    // The expected keys stand in alphabetical order because QJsonObject keeps its keys sorted,
    // whatever order they were sent in.
    QTest::newRow("full") << R"([{"id": 1, "cid": "g", "rpms": [{"id": 2, "cid": "r", "isMain": false, "count": 3}]}])"
                          << R"([{"cid":"g","id":1,"rpms":[{"cid":"r","count":3,"id":2,"isMain":false}]}])";
    QTest::newRow("nulls stay absent") << R"([{"id": null, "cid": null, "rpms": [{"id": null, "cid": null, "isMain": null, "count": null}]}])"
                                       << R"([{"cid":null,"id":null,"rpms":[{"cid":null,"count":null,"id":null,"isMain":null}]}])";
    QTest::newRow("missing values") << R"([{"rpms": [{}]}])"
                                    << R"([{"cid":null,"id":null,"rpms":[{"cid":null,"count":null,"id":null,"isMain":null}]}])";
    // An absent id or cid is written back as null, but an absent rpms is left out altogether. This
    // keeps a missing or null rpms apart from an empty array, which is written back as [].
    QTest::newRow("rpms missing") << R"([{"id": 1}])" << R"([{"cid":null,"id":1}])";
    QTest::newRow("rpms null") << R"([{"id": 1, "rpms": null}])" << R"([{"cid":null,"id":1}])";
    QTest::newRow("rpms empty") << R"([{"id": 1, "rpms": []}])" << R"([{"cid":null,"id":1,"rpms":[]}])";
    QTest::newRow("two groups") << R"([{"id": 1}, {"id": 2}])" << R"([{"cid":null,"id":1},{"cid":null,"id":2}])";
    QTest::newRow("key missing") << "<missing>" << "[]";
    QTest::newRow("null") << "null" << "[]";
    QTest::newRow("not an array") << R"({"id": 1})" << "[]";
    QTest::newRow("element not an object") << R"([{"id": 1}, 5])" << "[]";
    QTest::newRow("group id text") << R"([{"id": 1}, {"id": "2"}])" << "[]";
    QTest::newRow("group cid number") << R"([{"cid": 5}])" << "[]";
    QTest::newRow("rpms object") << R"([{"rpms": {}}])" << "[]";
    QTest::newRow("entry not object") << R"([{"rpms": [1]}])" << "[]";
    QTest::newRow("entry count decimal") << R"([{"rpms": [{"count": 1.5}]}])" << "[]";
    QTest::newRow("entry isMain integer") << R"([{"rpms": [{"isMain": 1}]}])" << "[]";
    QTest::newRow("entry cid bool") << R"([{"rpms": [{"cid": true}]}])" << "[]";
}

void tst_OrderMessage::rpmsGroups()
{
    QFETCH(QString, groups);
    QFETCH(QString, expected);
    const Order order = parse(withValue(PosFixtures::simpleMessage(),
                                        QStringLiteral("payload/0/list/0/rpmsGroups"), valueOf(groups)));
    // Only the group list is forgiving: the rest of the line is read as usual.
    QVERIFY(!order.isNotFound());
    const OrderProduct &line = *order.stations.at(0).orderProducts.at(0);
    QCOMPARE(line.modifiers.size(), 1);
    QCOMPARE(line.cookingNote, QStringLiteral("Grill;  no salt"));

    // The groups are compared through toJson(), so each row checks reading and writing together
    // and the absent values become visible in the text.
    QJsonArray written;
    for (const RpmGroup &group : line.rpmsGroups)
        written.append(group.toJson());
    QCOMPARE(QString::fromUtf8(QJsonDocument(written).toJson(QJsonDocument::Compact)), expected);
}

// Two identical lines in one station stay two records; nothing is merged by hash. The station
// holds pointers, so if both pointed to one record, changing the count or an ingredient's title
// through the first would change the second too.
void tst_OrderMessage::linesAreSeparateRecords()
{
    using namespace PosFixtures;
    const QJsonObject twin = line(QStringLiteral("p1"));
    const Order order = parse(message({station(QStringLiteral("s1"), {twin, twin})}));
    const Station &station = order.stations.at(0);
    QCOMPARE(station.orderProducts.size(), 2);
    QVERIFY(station.orderProducts.at(0) != station.orderProducts.at(1));
    station.orderProducts.at(0)->modifiers[0].ingredients[0].title = QStringLiteral("changed");
    station.orderProducts.at(0)->count = 99;
    QCOMPARE(station.orderProducts.at(1)->modifiers.at(0).ingredients.at(0).title,
             QStringLiteral("Ketchup"));
    QCOMPARE(station.orderProducts.at(1)->count, 2);
}

// fromMessage sees only a decoded object, in which 3.0 and 3 look the same. The reader therefore
// returns the decimals it met beside the value, and a caller that decodes the message itself has
// to pass them on, or count 3.0 is accepted as 3.
void tst_OrderMessage::decimalsGivenWithDecodedMessage()
{
    // The intake server decodes once, routes by "type", then hands the decimals on.
    const QByteArray text = messageText(PosFixtures::simpleMessage(),
                                        QStringLiteral("payload/0/list/0/count"), QStringLiteral("3.0"));
    const std::optional<JsonReader::Result> decoded = JsonReader::read(text);
    QVERIFY(decoded);
    const QJsonObject message = decoded->value.toObject();
    // Qt alone cannot see the decimal.
    QVERIFY(Order::fromMessage(message, kManual).has_value());

    // The same object as above is now refused, so the difference comes from decimalNumbers alone.
    // Leaving out that argument does not cause an error; it just switches this check off.
    QString error;
    QVERIFY(!Order::fromMessage(message, kManual, &error, decoded->decimalNumbers));
    QCOMPARE(error, QStringLiteral("payload[0].list[0].count: expected an integer, got a decimal number"));
}

// Covers text that fails before any key is read. The first row breaks off after 9 bytes, which is
// the offset in the error. "[]" is valid JSON but no object. The byte 0xFF cannot occur in UTF-8,
// so the last row is refused as text and not as JSON.
void tst_OrderMessage::messageTextErrors_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("not JSON") << QByteArray("{\"type\": ")
                              << "The JSON document has an improper structure: missing or "
                                 "superfluous commas, braces, missing keys, etc. at offset 9";
    QTest::newRow("array") << QByteArray("[]") << "message: expected an object";
    QTest::newRow("bad UTF-8") << QByteArray("{\"type\": \"\xff\"}") << "The input is not valid UTF-8";
}

void tst_OrderMessage::messageTextErrors()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QString actual;
    QVERIFY(!Order::fromMessageText(text, kManual, &actual));
    QCOMPARE(actual, error);
}

// A decimal in an integer key of these groups empties the group list but does not refuse the
// order, which is the opposite of what happens with count or position. Both levels are tried, the
// group's id and the count of an entry inside it, and the line's own count must still be read.
void tst_OrderMessage::decimalInForgivingGroups()
{
    const QJsonObject groups = withValue(PosFixtures::simpleMessage(), QStringLiteral("payload/0/list/0/rpmsGroups"),
                                         json(QStringLiteral(R"([{"id": 1, "rpms": [{"count": 1}]}])")));
    for (const QString &path : {QStringLiteral("payload/0/list/0/rpmsGroups/0/id"),
                                QStringLiteral("payload/0/list/0/rpmsGroups/0/rpms/0/count")}) {
        QString error;
        const std::optional<Order> order =
                Order::fromMessageText(messageText(groups, path, QStringLiteral("1.0")), kManual, &error);
        QVERIFY2(order, qPrintable(error));
        const OrderProduct &line = *order->stations.at(0).orderProducts.at(0);
        QVERIFY2(line.rpmsGroups.isEmpty(), qPrintable(path));
        QCOMPARE(line.count, 2);
    }
    // The same groups with a plain 1 are kept. This proves that the lists above were emptied by
    // the decimal and not by something else in the group.
    const std::optional<Order> whole =
            Order::fromMessageText(messageText(groups, QStringLiteral("payload/0/list/0/rpmsGroups/0/id"),
                                               QStringLiteral("1")),
                                   kManual);
    QVERIFY(whole);
    QCOMPARE(whole->stations.at(0).orderProducts.at(0)->rpmsGroups.size(), 1);
}

void tst_OrderMessage::decimalInTextKeys()
{
    // A whole decimal where any value is welcome is read, in Qt's text form.
    const std::optional<Order> order = Order::fromMessageText(
            messageText(PosFixtures::simpleMessage(), QStringLiteral("payload/0/receiptId"),
                        QStringLiteral("12.0")),
            kManual);
    QVERIFY(order);
    // The id keeps the digits as they were sent, so it is "12.0" and not "12".
    QCOMPARE(order->id, QStringLiteral("12.0"));
}

// Bodies given as bytes, for things a QJsonObject cannot express: a byte order mark, raw control
// characters, broken escapes and numbers whose spelling matters. Rows that are refused leave the
// last two columns empty, and the test returns before it reads them.
void tst_OrderMessage::messageBodies_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("field");     // receiptId, portionSize or cookingNote
    QTest::addColumn<QString>("expected");  // the field's stored text

    const QByteArray bom("\xEF\xBB\xBF");
    const QJsonObject simple = PosFixtures::simpleMessage();
    // The value text is written into the message as it stands, so it has to include the JSON
    // quotes for a string. "\\t" in the source is the JSON escape for a tab, while "\t" is a raw
    // tab, which JSON does not allow inside a string.
    const auto at = [&simple](const char *path, const char *valueText) {
        return messageText(simple, QString::fromUtf8(path), QString::fromUtf8(valueText));
    };
    const char *weight = "payload/0/list/0/isSoldByWeight";
    const char *table = "payload/0/tableName";

    QTest::newRow("weight 1") << at(weight, "1") << true << "receiptId" << "R-1";
    // Used together with the next two rows: a leading mark must not hide a decimal. 1 is accepted
    // and 1.0 refused, with or without the three bytes in front.
    QTest::newRow("weight 1, mark first") << bom + at(weight, "1") << true << "receiptId" << "R-1";
    QTest::newRow("weight 1.0") << at(weight, "1.0") << false << "" << "";
    QTest::newRow("weight 1.0, mark first") << bom + at(weight, "1.0") << false << "" << "";
    // A NUL would end the C string early, so the byte 0x01 is written in its place and swapped in
    // the finished byte array, which can hold a NUL.
    QTest::newRow("raw NUL") << at(table, "\"T\x01\"").replace('\x01', '\0') << false << "" << "";
    QTest::newRow("raw line feed") << at(table, "\"T\n1\"") << false << "" << "";
    QTest::newRow("raw tab") << at(table, "\"T\t1\"") << false << "" << "";
    QTest::newRow("escaped tab") << at(table, "\"T\\t1\"") << true << "receiptId" << "R-1";
    QTest::newRow("unknown escape") << at(table, "\"\\q\"") << false << "" << "";
    QTest::newRow("lone surrogate") << at(table, "\"\\ud800\"") << false << "" << "";
    // Larger than any qint64, and a double would round its last digits. As receiptId is a text
    // key, the digits must arrive as sent.
    QTest::newRow("long receipt id") << at("payload/0/receiptId", "12345678901234567890") << true
                                     << "receiptId" << "12345678901234567890";
    QTest::newRow("small portion") << at("payload/0/list/0/portionSize", "1e-7") << true
                                   << "portionSize" << "1e-7";
    // The trailing zero survives: 0.50 becomes the type text "0.50; ", followed by the fixture's
    // note with its leading space.
    QTest::newRow("decimal cooking type") << at("payload/0/list/0/cookingType/0", "0.50") << true
                                          << "cookingNote" << "0.50;  no salt";
}

void tst_OrderMessage::messageBodies()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QString error;
    const std::optional<Order> order = Order::fromMessageText(text, kManual, &error);
    QVERIFY2(order.has_value() == accepted, qPrintable(error));
    // The error text is empty exactly when the message is accepted, so a caller gets no refusal
    // without a reason and no reason beside a valid order.
    QCOMPARE(error.isEmpty(), accepted);
    if (!accepted)
        return;
    const OrderProduct &line = *order->stations.at(0).orderProducts.at(0);
    // A field name other than the first two falls through to cookingNote. A row for a new field
    // needs its own branch, or it would be compared with the note.
    const QString stored = field == QLatin1String("receiptId") ? order->id
            : field == QLatin1String("portionSize")            ? line.portionSize
                                                               : line.cookingNote;
    QCOMPARE(stored, expected);
}

// The limits for each integer key, with both ends and the first value outside them.
// 9007199254740991 is 2^53 - 1; up to there a double holds each whole number exactly. count runs
// from 1 to that number, cookingTime from 0 to 86400, and the other keys from its negative to
// itself.
void tst_OrderMessage::valueRanges_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("value");   // JSON text
    QTest::addColumn<bool>("isAbort");    // the line is a cancellation
    QTest::addColumn<QString>("refusal"); // the error text; empty: taken

    const QString max = QStringLiteral("9007199254740991");
    const QString count = QStringLiteral("payload/0/list/0/count");
    const QString countError = QStringLiteral(
            "payload[0].list[0].count: expected an integer from 1 to 9007199254740991, got %1");
    QTest::newRow("count 1") << count << "1" << false << QString();
    QTest::newRow("count at the top") << count << max << false << QString();
    QTest::newRow("count 0") << count << "0" << false << countError.arg(0);
    QTest::newRow("count -5") << count << "-5" << false << countError.arg(-5);
    QTest::newRow("count past the top") << count << "9007199254740992" << false
                                        << countError.arg(QStringLiteral("9007199254740992"));
    // A cancellation is marked by isAbort and not by a negative count: its count must be 1 or more
    // like any other, so -1 is refused here too.
    QTest::newRow("cancellation 1") << count << "1" << true << QString();
    QTest::newRow("cancellation -1") << count << "-1" << true << countError.arg(-1);
    QTest::newRow("cancellation 0") << count << "0" << true << countError.arg(0);
    // Large numbers are passed to arg() as text, because the refusal must repeat the value digit
    // by digit as it was sent.
    QTest::newRow("cancellation -2^63") << count << "-9223372036854775808" << true
                                        << countError.arg(QStringLiteral("-9223372036854775808"));

    const QString cooking = QStringLiteral("payload/0/list/0/cookingTime");
    const QString cookingError = QStringLiteral(
            "payload[0].list[0].cookingTime: expected an integer from 0 to 86400, got %1");
    QTest::newRow("cookingTime 0") << cooking << "0" << false << QString();
    QTest::newRow("cookingTime a day") << cooking << "86400" << false << QString();
    QTest::newRow("cookingTime -1") << cooking << "-1" << false << cookingError.arg(-1);
    QTest::newRow("cookingTime past a day") << cooking << "86401" << false << cookingError.arg(86401);
    QTest::newRow("cookingTime 2^63-1") << cooking << "9223372036854775807" << false
                                        << cookingError.arg(QStringLiteral("9223372036854775807"));

    // Every other integer: the range the display keeps.
    const QString rangeError =
            QStringLiteral("%1: expected an integer from -9007199254740991 to 9007199254740991, got %2");
    const QString productId = QStringLiteral("payload/0/list/0/product_id");
    QTest::newRow("product_id at the bottom") << productId << "-9007199254740991" << false << QString();
    QTest::newRow("product_id at the top") << productId << max << false << QString();
    struct Past
    {
        const char *name;
        const char *path;
        // The same place as path, in the notation of the error text.
        const char *shown;
        const char *value;
    };
    for (const Past &past : {
                 // Some of these values do not fit in qint64 either, such as 9223372036854775808.
                 // They must get the same range error with their digits unchanged, and not be
                 // called a decimal number because they were held as a double.
                 Past{ "product_id 2^53", "payload/0/list/0/product_id", "payload[0].list[0].product_id", "9007199254740992" },
                 Past{ "product_id -2^53", "payload/0/list/0/product_id", "payload[0].list[0].product_id", "-9007199254740992" },
                 Past{ "product_id -2^63-1", "payload/0/list/0/product_id", "payload[0].list[0].product_id", "-9223372036854775809" },
                 Past{ "product_id 2^63", "payload/0/list/0/product_id", "payload[0].list[0].product_id", "9223372036854775808" },
                 Past{ "position 2^53", "payload/0/list/0/position", "payload[0].list[0].position", "9007199254740992" },
                 Past{ "isSoldByWeight -2^53", "payload/0/list/0/isSoldByWeight", "payload[0].list[0].isSoldByWeight", "-9007199254740992" },
                 Past{ "guestCount 2^53", "payload/0/guestCount", "payload[0].guestCount", "9007199254740992" },
                 Past{ "stationId -2^53", "payload/0/stationId", "payload[0].stationId", "-9007199254740992" },
         }) {
        QTest::newRow(past.name) << QString::fromUtf8(past.path) << QString::fromUtf8(past.value) << false
                                 << rangeError.arg(QString::fromUtf8(past.shown), QString::fromUtf8(past.value));
    }
}

// Sends the message through the real intake, so a value has to pass the HTTP side, the parser and
// the store. isAbort is set before the text is made, because the value under test has to be
// written last to keep its spelling.
void tst_OrderMessage::valueRanges()
{
    QFETCH(QString, path);
    QFETCH(QString, value);
    QFETCH(bool, isAbort);
    QFETCH(QString, refusal);
    IntakeFixture intake;
    QVERIFY(intake.open());
    const QJsonObject message = withValue(PosFixtures::simpleMessage(),
                                          QStringLiteral("payload/0/list/0/isAbort"), QJsonValue(isAbort));
    const QByteArray body = messageText(message, path, value);
    if (!refusal.isEmpty()) {
        checkRefusedAndNothingStored(intake, body, refusal);
        return;
    }
    const RawHttpConnection::Response reply = intake.post(body);
    QCOMPARE(reply.statusLine, kSuccessStatus);
    const Order order = onlyOrder(intake.store());
    QCOMPARE(order.stations.size(), 1);
    const OrderProduct &line = *order.stations.constFirst().orderProducts.constFirst();
    // Covers the three keys that have accepted rows. Anything that is not count or cookingTime is
    // compared with productId, so an accepted row for another key, such as position, needs a
    // branch here first.
    const qint64 stored = path.endsWith(QLatin1String("/count"))         ? line.count
            : path.endsWith(QLatin1String("/cookingTime"))               ? line.initCookingTime
                                                                         : line.productId;
    QCOMPARE(stored, value.toLongLong());
}

// The ranges inside rpmsGroups. Ids and counts share the general range, so a count of -3 is kept
// here although a line's own count must be at least 1. A single value outside the range, at either
// level, leaves the line with no groups.
void tst_OrderMessage::rangesInKeptGroups_data()
{
    QTest::addColumn<QString>("groups"); // the "rpmsGroups" text
    QTest::addColumn<int>("kept");       // groups the line keeps
    QTest::newRow("in range") << R"([{"id":9007199254740991,"cid":"g","rpms":[{"id":-9007199254740991,"count":-3}]}])" << 1;
    QTest::newRow("group id 2^53") << R"([{"id":9007199254740992,"cid":"g"}])" << 0;
    QTest::newRow("entry id -2^53") << R"([{"id":1,"rpms":[{"id":-9007199254740992}]}])" << 0;
    QTest::newRow("entry count -2^63") << R"([{"id":1,"rpms":[{"count":-9223372036854775808}]}])" << 0;
    QTest::newRow("entry count -2^63-1") << R"([{"id":1,"rpms":[{"count":-9223372036854775809}]}])" << 0;
}

void tst_OrderMessage::rangesInKeptGroups()
{
    QFETCH(QString, groups);
    QFETCH(int, kept);
    IntakeFixture intake;
    QVERIFY(intake.open());
    // The groups are only kept: a value out of range empties them, and the order is taken.
    const RawHttpConnection::Response reply = intake.post(
            messageText(PosFixtures::simpleMessage(), QStringLiteral("payload/0/list/0/rpmsGroups"), groups));
    QCOMPARE(reply.statusLine, kSuccessStatus);
    const Order order = onlyOrder(intake.store());
    QCOMPARE(order.stations.size(), 1);
    QCOMPARE(order.stations.constFirst().orderProducts.constFirst()->rpmsGroups.size(), kept);
}

void tst_OrderMessage::nestingLimit_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("depth");   // of the innermost array, the message object being 0
    QTest::addColumn<bool>("taken");
    // A line's value stands at depth 5.
    const QString groups = QStringLiteral("payload/0/list/0/rpmsGroups");
    QTest::newRow("rpmsGroups at the limit") << groups << 64 << true;
    // rpmsGroups forgives wrong content, but the depth is checked while the JSON is read, so going
    // past it refuses the whole message for this key as for any other.
    QTest::newRow("rpmsGroups past the limit") << groups << 65 << false;
    QTest::newRow("note past the limit") << QStringLiteral("payload/0/list/0/cookingNote") << 65 << false;
    // "brand" stands at depth 1.
    QTest::newRow("brand at the limit") << QStringLiteral("brand") << 64 << true;
}

void tst_OrderMessage::nestingLimit()
{
    QFETCH(QString, path);
    QFETCH(int, depth);
    QFETCH(bool, taken);
    IntakeFixture intake;
    QVERIFY(intake.open());
    // The number of slashes plus one is the depth at which the value stands: 4 slashes in the
    // rpmsGroups path give 5. The first array is at that depth already, so reaching 64 takes 64 -
    // 5 + 1 = 60 arrays, and "brand" at depth 1 takes 64.
    const int valueDepth = int(path.count(QLatin1Char('/'))) + 1;
    const int arrays = depth - valueDepth + 1;
    const QString nested = QString(arrays, QLatin1Char('[')) + QString(arrays, QLatin1Char(']'));
    const QByteArray body = messageText(PosFixtures::simpleMessage(), path, nested);
    if (!taken) {
        const RawHttpConnection::Response reply = intake.post(body);
        QCOMPARE(reply.statusLine, kErrorStatus);
        // The offset at the end of the error depends on the message, so only the start is
        // compared. chopped(2) takes the closing quote and brace off the expected body to make it
        // a prefix.
        QVERIFY2(reply.body.startsWith(errorBody(QStringLiteral(
                         "Invalid JSON: arrays and objects nested more than 64 levels deep at offset ")).chopped(2)),
                 reply.body.constData());
        return;
    }
    QCOMPARE(intake.post(body).statusLine, kSuccessStatus);
    const Order order = onlyOrder(intake.store());
    QCOMPARE(order.stations.size(), 1);
    // The nested arrays are no valid groups, so the list ends up empty while the order is taken.
    // "brand" accepts any value and stores its compact JSON, which for empty nested arrays is the
    // very text that was sent.
    if (path.endsWith(QLatin1String("rpmsGroups")))
        QVERIFY(order.stations.constFirst().orderProducts.constFirst()->rpmsGroups.isEmpty());
    else
        QCOMPARE(order.brand, nested);
}

void tst_OrderMessage::markInsideValuesKept_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("value"); // JSON text
    QTest::addColumn<QString>("kept");
    const QString mark(QChar(0xFEFF));
    QTest::newRow("table name, raw") << "payload/0/tableName" << "\"\xEF\xBB\xBFT7\"" << mark + QStringLiteral("T7");
    QTest::newRow("table name, escaped") << "payload/0/tableName" << "\"\\uFEFFT7\"" << mark + QStringLiteral("T7");
    QTest::newRow("product name, raw") << "payload/0/list/0/name" << "\"\xEF\xBB\xBFSoup\"" << mark + QStringLiteral("Soup");
    QTest::newRow("receipt id, twice") << "payload/0/receiptId" << "\"\xEF\xBB\xBF\\uFEFF1\"" << mark + mark + QStringLiteral("1");
    QTest::newRow("mark alone") << "payload/0/list/0/name" << "\"\\ufeff\"" << mark;
    QTest::newRow("mark in the middle") << "payload/0/list/0/name" << "\"a\xEF\xBB\xBF\"" << QStringLiteral("a") + mark;
}

void tst_OrderMessage::markInsideValuesKept()
{
    QFETCH(QString, path);
    QFETCH(QString, value);
    QFETCH(QString, kept);
    IntakeFixture intake;
    QVERIFY(intake.open());
    // The mark before the whole body is dropped; those inside values are text like any other.
    const QByteArray body = "\xEF\xBB\xBF" + messageText(PosFixtures::simpleMessage(), path, value);
    QCOMPARE(intake.post(body).statusLine, kSuccessStatus);
    const Order order = onlyOrder(intake.store());
    QCOMPARE(order.stations.size(), 1);
    // Takes the order as an argument so that the same choice of field serves the order in the
    // store now and the one read again after the restart. Paths other than tableName and receiptId
    // are taken to be the product name.
    const auto stored = [&path](const Order &order) {
        return path.endsWith(QLatin1String("tableName")) ? order.tableName
                : path.endsWith(QLatin1String("receiptId")) ? order.id
                                                            : order.stations.constFirst().orderProducts.constFirst()->name;
    };
    QCOMPARE(stored(order), kept);
    // And so they stay in the box, read again after a restart.
    const std::unique_ptr<OrderNotifier> reloaded = intake.restarted();
    // The restarted store is a new object and may be null when it could not be opened, so it is
    // checked before use. Comparing again here catches a mark that was kept in memory but lost on
    // the way to storage or back.
    QVERIFY(reloaded);
    QCOMPARE(reloaded->getOrders().size(), 1);
    QCOMPARE(reloaded->getOrders().constFirst().stations.size(), 1);
    QCOMPARE(stored(reloaded->getOrders().constFirst()), kept);
}

// Starts a QCoreApplication without a GUI, which still provides the event loop that the intake and
// qWaitFor run on. The .moc include after it is needed because a class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(tst_OrderMessage)
#include "tst_order_message.moc"

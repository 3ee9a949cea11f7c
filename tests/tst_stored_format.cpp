/*
 * Checks how orders are written to and read back from their stored JSON form, and how records are
 * copied. Most checks start from busyOrder(), which parses a message and then moves fields off
 * their defaults, so that a lost field shows up as a difference. From there the data goes through
 * toJson and fromJson, and in some tests also through StoredFormat::encode and decode, which deal
 * in text. Table-driven tests feed small JSON maps to the fromJson functions to pin the fallback
 * for missing or mistyped values. The remaining tests cover key order in the text, decode errors
 * and what the copy functions carry over, reset or share.
 */
#include "models/json_text.h"
#include "models/language.h"
#include "models/order.h"
#include "models/stored_format.h"
#include "pos_fixtures.h"

#include <QJsonDocument>
#include <QtTest>

using PosFixtures::json;

namespace {

// A parsed order with every field away from its default, as the store holds it after a while.
Order busyOrder()
{
    using namespace PosFixtures;
    // This line goes second in station s1, where roundTrip expects to read it back with
    // showSecondTag and isSet on; the third line, p3, is expected with showThirdTag on.
    QJsonObject withMainNames = line(QStringLiteral("p2"), 2, true);
    withMainNames.insert(QLatin1String("mainRPMNames"), QJsonArray{QStringLiteral("Ketchup")});
    // Three shapes of group in one list: null id with no rpms key, an id with an empty rpms list,
    // and no id or cid with one entry that has just isMain. rpmGroupAbsentValues and the object
    // counts in encodeKeyOrder depend on exactly these three.
    withMainNames.insert(QLatin1String("rpmsGroups"),
                         json(QStringLiteral(R"([{"id": null, "cid": "g"}, {"id": 4, "rpms": []},
                                                  {"rpms": [{"isMain": false}]}])")));
    // The order is parsed rather than filled in by hand because parsing also yields values not set
    // below, such as the station's secondTagSet and thirdTagSet, which tagFlagsNotStored and
    // fromStation need to be true.
    const QJsonObject message = PosFixtures::message(
            {station(QStringLiteral("s1"), {line(QStringLiteral("p1")), withMainNames,
                                            line(QStringLiteral("p3"), 3)}),
             station(QStringLiteral("s2"), {line(QStringLiteral("p4"))}, 2)});
    QString error;
    std::optional<Order> order = Order::fromMessage(message, QStringLiteral("auto"), &error);
    Q_ASSERT_X(order, "busyOrder", qPrintable(error));
    // The copy tests expect index to go back to 0, so it must start from something else for that
    // check to mean anything.
    order->index = 3;
    Station &first = order->stations[0];
    // Equal to ff3f8dfd in hexadecimal and above 2147483647, so the value would not survive a trip
    // through a signed 32-bit integer.
    first.colorCode = 4282355197u;
    first.status = StationStatus::ready;
    first.index = 1;
    // Deliberately unequal to the station's three lines: a reader or copier that recounted the
    // lines would give 3 and fail.
    first.productCount = 7;
    // The reference goes through the shared pointer, so the changes land in the record the order
    // itself holds.
    OrderProduct &line = *first.orderProducts[0];
    line.status = ProductStatus::ready;
    line.cookingTime = 12;
    line.isDelay = true;
    // Too large for 32 bits and with odd trailing digits, so both a narrowed integer and a value
    // rounded to whole thousands would be noticed.
    line.createdAt = 1700000000123;
    // A station without a stored status reads back as ready, so new_ on the second station proves
    // that the status was really written and read.
    order->stations[1].status = StationStatus::new_;
    order->stations[1].orderProducts[0]->status = ProductStatus::new_;
    // Copying an Order shares its line records, but every call parses the message again, so a test
    // may change the lines it gets without touching those of another test.
    return *order;
}

// The keys of every object in the text, object by object, in the order written; a tiny
// scanner, because parsing the text again would sort them.
QList<QStringList> keySequences(const QByteArray &text)
{
    // Works as a stack: open gathers the keys of each bracket not yet closed, and isObject tells
    // whether that bracket was a brace. A finished object moves to done when it closes, so inner
    // objects come before the outer one. For {"a": {"b": 1}} the result is [b], then [a]. The text
    // must be well-formed JSON, since brackets and quotes are assumed to match.
    QList<QStringList> done;
    QList<QStringList> open;
    QList<bool> isObject;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '{' || c == '[') {
            isObject.append(c == '{');
            // Arrays get a list too, though it stays empty, so that both stacks grow and shrink
            // together and the pops below stay matched.
            open.append(QStringList());
        } else if (c == '}' || c == ']') {
            // takeLast pops the kind on every closing bracket, while the keys are kept just for
            // objects; the list itself is dropped afterwards in both cases.
            if (isObject.takeLast())
                done.append(open.last());
            open.removeLast();
        } else if (c == '"') {
            qsizetype end = i + 1;
            // A backslash jumps over the character after it, so an escaped quote does not end the
            // string. In "a\"b" the scan goes from a to the backslash, then straight to b, and
            // stops at the last quote.
            while (text.at(end) != '"')
                end += text.at(end) == '\\' ? 2 : 1;
            // Keys and string values look alike up to here; what tells a key apart is the colon
            // that follows, possibly after white space.
            qsizetype next = end + 1;
            while (next < text.size() && QChar::isSpace(uchar(text.at(next))))
                ++next;
            // The bound is tested first because a string may be the last thing in the text. The
            // key is taken as raw bytes between the quotes, with escapes left as written.
            if (next < text.size() && text.at(next) == ':')
                open.last().append(QString::fromUtf8(text.mid(i + 1, end - i - 1)));
            // Leaves i on the closing quote, and the loop then steps past it. Without this jump,
            // brackets inside strings would be counted as structure and the closing quote would be
            // taken for an opening one.
            i = end;
        }
    }
    return done;
}

// For tests that need a map: toObject gives an empty object when the text holds some other JSON
// value, so a wrong literal in a row would look like a map with everything missing.
QJsonObject mapFrom(const QString &text)
{
    return json(text).toObject();
}

} // namespace

// Qt Test runs the private slots as tests in the order declared. A slot whose name ends in _data
// is not a test itself but fills the table of rows for the slot it is named after, which then runs
// once per row.
class tst_StoredFormat : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void rpmGroupAbsentValues();
    void orderDefaults_data();
    void orderDefaults();
    void stationDefaults_data();
    void stationDefaults();
    void lineDefaults_data();
    void lineDefaults();
    void modifierDefaults();
    void rpmGroupsReadBackEmptyOnAnyBadValue_data();
    void rpmGroupsReadBackEmptyOnAnyBadValue();
    void tagFlagsNotStored();

    void fromOrder();
    void copyWith();
    void copyWithGivenValues();
    void fromStation();
    void language_data();
    void language();

    void encodeKeyOrder_data();
    void encodeKeyOrder();
    void encodeReadsBackTheSameValue_data();
    void encodeReadsBackTheSameValue();
    void decodeFailures_data();
    void decodeFailures();
    void emptyList();
};

void tst_StoredFormat::roundTrip_data()
{
    // The first row stays with QJsonObject values; the second also passes through the encoder and
    // decoder. If just the second fails, the fault lies in the text step and not in toJson or
    // fromJson.
    QTest::addColumn<bool>("throughText");
    QTest::newRow("map") << false;
    QTest::newRow("stored text") << true;
}

void tst_StoredFormat::roundTrip()
{
    QFETCH(bool, throughText);
    const Order source = busyOrder();
    QJsonObject map = source.toJson();
    if (throughText) {
        // The encoder takes a list, so the single map is wrapped in an array and taken out again
        // at index 0.
        const std::optional<QJsonArray> decoded =
                StoredFormat::decode(StoredFormat::encode(QJsonArray{map}));
        QVERIFY(decoded);
        map = decoded->at(0).toObject();
    }
    const Order back = Order::fromJson(map);
    // Compares everything at once but is blind to a field that toJson leaves out, since it would
    // be absent on both sides. The checks on single members below cover that gap.
    QCOMPARE(back.toJson(), source.toJson());

    QCOMPARE(back.id, source.id);
    QCOMPARE(back.cid, source.cid);
    QCOMPARE(back.guestCount, 4);
    QCOMPARE(back.index, 3);
    QCOMPARE(back.stations.size(), 2);
    // Expected values from here on are mostly literals from busyOrder, so a mistake shared by
    // writer and reader cannot cancel itself out.
    const Station &station = back.stations.at(0);
    QCOMPARE(station.colorCode, 4282355197u);
    QCOMPARE(station.status, StationStatus::ready);
    QCOMPARE(station.index, 1);
    QCOMPARE(station.productCount, 7);
    QCOMPARE(station.isAbort, false);
    QCOMPARE(back.stations.at(1).status, StationStatus::new_);
    QCOMPARE(station.orderProducts.size(), 3);
    // The pointers are dereferenced to compare contents; comparing the pointers themselves would
    // fail, as the last check of this test requires.
    for (qsizetype i = 0; i < station.orderProducts.size(); ++i)
        QCOMPARE(*station.orderProducts.at(i), *source.stations.at(0).orderProducts.at(i));
    const OrderProduct &line = *station.orderProducts.at(0);
    QCOMPARE(line.status, ProductStatus::ready);
    QCOMPARE(line.createdAt, 1700000000123);
    QCOMPARE(line.cookingTime, 12);
    // Comes from the fixture, while cookingTime was set to 12 by hand: the two times must not be
    // swapped or derived from one another when read.
    QCOMPARE(line.initCookingTime, 300);
    QCOMPARE(line.isDelay, true);
    QCOMPARE(station.orderProducts.at(1)->status, ProductStatus::inProgress);
    QCOMPARE(station.orderProducts.at(1)->showSecondTag, true);
    QCOMPARE(station.orderProducts.at(2)->showThirdTag, true);
    QCOMPARE(station.orderProducts.at(1)->isSet, true);
    QCOMPARE(back.stations.at(1).orderProducts.at(0)->status, ProductStatus::new_);
    // Records read back are new records, not the source's.
    QVERIFY(station.orderProducts.at(0) != source.stations.at(0).orderProducts.at(0));
}

void tst_StoredFormat::rpmGroupAbsentValues()
{
    const Order source = busyOrder();
    // The reference points into a line record owned by source, so source has to outlive it.
    const QList<RpmGroup> &groups = source.stations.at(0).orderProducts.at(1)->rpmsGroups;
    QCOMPARE(groups.size(), 3);
    QCOMPARE(groups.at(0).id, std::nullopt);
    // Absent rpms and an empty list are different states: this group has none, the next one has a
    // list of length zero, and both must stay that way through storage.
    QCOMPARE(groups.at(0).rpms, std::nullopt);

    const QJsonObject first = groups.at(0).toJson();
    // An unset id is written as an explicit null. For a missing key, value() gives an undefined
    // value, for which isNull() is false, so this also proves that the key is present.
    QVERIFY(first.value(QLatin1String("id")).isNull());
    QCOMPARE(first.value(QLatin1String("cid")).toString(), QStringLiteral("g"));
    // Unlike id and cid, an absent rpms list is left out of the map altogether; the second group
    // shows that an empty one is written as [].
    QVERIFY(!first.contains(QLatin1String("rpms")));
    const QJsonObject second = groups.at(1).toJson();
    QVERIFY(second.value(QLatin1String("cid")).isNull());
    QCOMPARE(second.value(QLatin1String("rpms")), QJsonValue(QJsonArray()));
    const QJsonObject entry = groups.at(2).toJson().value(QLatin1String("rpms")).toArray().at(0).toObject();
    // The input entry had isMain alone, yet all four keys are written, with null for those not
    // set.
    QCOMPARE(entry, mapFrom(QStringLiteral(R"({"id": null, "cid": null, "isMain": false, "count": null})")));

    const Order back = Order::fromJson(source.toJson());
    QCOMPARE(back.stations.at(0).orderProducts.at(1)->rpmsGroups, groups);
}

void tst_StoredFormat::orderDefaults_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // Expected texts here are the four letters null, not a null QString: a missing or null text
    // field reads as that word, and a number such as 12 turns into its digits.
    QTest::newRow("receiptId missing") << "{}" << "id" << "null";
    QTest::newRow("receiptId null") << R"({"receiptId": null})" << "id" << "null";
    QTest::newRow("receiptId number") << R"({"receiptId": 12})" << "id" << "12";
    QTest::newRow("receiptCid missing") << "{}" << "cid" << "null";
    QTest::newRow("tableName missing") << "{}" << "tableName" << "null";
    QTest::newRow("senderIp kept") << R"({"senderIp": "127.0.0.2"})" << "senderIp" << "127.0.0.2";
    QTest::newRow("guestCount missing") << "{}" << "guestCount" << "0";
    // Integer fields do not convert: the text "4" and the decimal 4.5 both fall back to 0 instead
    // of being parsed or rounded to 4.
    QTest::newRow("guestCount text") << R"({"guestCount": "4"})" << "guestCount" << "0";
    QTest::newRow("guestCount decimal") << R"({"guestCount": 4.5})" << "guestCount" << "0";
    QTest::newRow("stationId missing") << "{}" << "stationId" << "0";
    QTest::newRow("index") << R"({"index": 7})" << "index" << "7";
    QTest::newRow("index bool") << R"({"index": true})" << "index" << "0";
    QTest::newRow("stations missing") << "{}" << "stations" << "";
    QTest::newRow("stations not list") << R"({"stations": {"stationHash": "s"}})" << "stations" << "";
    QTest::newRow("stations read") << R"({"stations": [{"stationHash": "a"}, {"stationHash": "b"}]})"
                                   << "stations" << "a,b";
    // Lists are read whole or not at all. The good station "a" is dropped as well because the
    // second element is no map.
    QTest::newRow("one station not a map") << R"({"stations": [{"stationHash": "a"}, 5]})"
                                           << "stations" << "";
}

void tst_StoredFormat::orderDefaults()
{
    QFETCH(QString, map);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const Order order = Order::fromJson(mapFrom(map));
    QStringList hashes;
    // Joining the hashes lets one text column check the number, the order and the identity of the
    // stations together.
    for (const Station &station : order.stations)
        hashes.append(station.stationHash);
    // Turns every checked member into text, so that one table of rows can address any of them by
    // name.
    const QHash<QString, QString> read = {
        {QStringLiteral("id"), order.id},
        {QStringLiteral("cid"), order.cid},
        {QStringLiteral("tableName"), order.tableName},
        {QStringLiteral("senderIp"), order.senderIp},
        {QStringLiteral("guestCount"), QString::number(order.guestCount)},
        {QStringLiteral("stationId"), QString::number(order.stationId)},
        {QStringLiteral("index"), QString::number(order.index)},
        {QStringLiteral("stations"), hashes.join(QLatin1Char(','))},
    };
    // A misspelt field name in a row would otherwise be looked up as an empty string and compared
    // as if it had been read.
    QVERIFY(read.contains(field));
    QCOMPARE(read.value(field), expected);
}

void tst_StoredFormat::stationDefaults_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // A station without a usable id gets -1, while the order's own stationId falls back to 0.
    QTest::newRow("stationId missing") << "{}" << "id" << "-1";
    QTest::newRow("stationId text") << R"({"stationId": "3"})" << "id" << "-1";
    QTest::newRow("stationId") << R"({"stationId": 3})" << "id" << "3";
    QTest::newRow("stationHash missing") << "{}" << "stationHash" << "null";
    QTest::newRow("stationName missing") << "{}" << "name" << "null";
    QTest::newRow("comment number") << R"({"comment": 5})" << "comment" << "5";
    QTest::newRow("status missing") << "{}" << "status" << "ready";
    QTest::newRow("status new_") << R"({"status": "new_"})" << "status" << "new_";
    QTest::newRow("status inProgress") << R"({"status": "inProgress"})" << "status" << "inProgress";
    // Unknown, missing and non-text station statuses all end as ready. Lines differ: see the
    // status rows of lineDefaults_data.
    QTest::newRow("status unknown") << R"({"status": "cooking"})" << "status" << "ready";
    QTest::newRow("status number") << R"({"status": 0})" << "status" << "ready";
    QTest::newRow("productCount missing") << "{}" << "productCount" << "1";
    // The default of 1 stands in for a missing count and does not act as a minimum, so a stored 0
    // stays 0.
    QTest::newRow("productCount") << R"({"productCount": 0})" << "productCount" << "0";
    QTest::newRow("index missing") << "{}" << "index" << "0";
    QTest::newRow("isAbort missing") << "{}" << "isAbort" << "false";
    QTest::newRow("isAbort text") << R"({"isAbort": "true"})" << "isAbort" << "false";
    QTest::newRow("isAbort") << R"({"isAbort": true})" << "isAbort" << "true";
    QTest::newRow("colorCode missing") << "{}" << "colorCode" << "ff000000";
    QTest::newRow("colorCode") << R"({"colorCode": 4282355197})" << "colorCode" << "ff3f8dfd";
    // Zero is a valid colour and must not be mistaken for a missing one.
    QTest::newRow("colorCode zero") << R"({"colorCode": 0})" << "colorCode" << "0";
    QTest::newRow("colorCode text") << R"({"colorCode": "0xFFFF4747"})" << "colorCode" << "ff000000";
    QTest::newRow("colorCode negative") << R"({"colorCode": -1})" << "colorCode" << "ff000000";
    // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit value can hold. It
    // gives the default ff000000 rather than wrapping round to 0, just as -1 does.
    QTest::newRow("colorCode past 32 bits") << R"({"colorCode": 4294967296})" << "colorCode" << "ff000000";
    QTest::newRow("lines missing") << "{}" << "orderProducts" << "";
    QTest::newRow("lines read") << R"({"orderProducts": [{"productHash": "a"}, {"productHash": "b"}]})"
                                << "orderProducts" << "a,b";
    QTest::newRow("one line not a map") << R"({"orderProducts": [{"productHash": "a"}, []]})"
                                        << "orderProducts" << "";
    QTest::newRow("lines not a list") << R"({"orderProducts": "a"})" << "orderProducts" << "";
}

void tst_StoredFormat::stationDefaults()
{
    QFETCH(QString, map);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const Station station = Station::fromJson(mapFrom(map));
    QStringList hashes;
    for (const OrderProductPtr &line : station.orderProducts)
        hashes.append(line->productHash);
    const QHash<QString, QString> read = {
        {QStringLiteral("id"), QString::number(station.id)},
        {QStringLiteral("stationHash"), station.stationHash},
        {QStringLiteral("name"), station.name},
        {QStringLiteral("comment"), station.comment},
        {QStringLiteral("status"), statusName(station.status)},
        {QStringLiteral("productCount"), QString::number(station.productCount)},
        {QStringLiteral("index"), QString::number(station.index)},
        {QStringLiteral("isAbort"), station.isAbort ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("colorCode"), QString::number(station.colorCode, 16)},
        {QStringLiteral("orderProducts"), hashes.join(QLatin1Char(','))},
    };
    QVERIFY(read.contains(field));
    QCOMPARE(read.value(field), expected);
}

void tst_StoredFormat::lineDefaults_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("productHash missing") << "{}" << "productHash" << "null";
    QTest::newRow("product_id missing") << "{}" << "productId" << "0";
    QTest::newRow("rp_cid missing") << "{}" << "receiptProductCid" << "null";
    QTest::newRow("count missing") << "{}" << "count" << "1";
    QTest::newRow("count text") << R"({"count": "2"})" << "count" << "1";
    QTest::newRow("count") << R"({"count": 0})" << "count" << "0";
    QTest::newRow("position missing") << "{}" << "position" << "0";
    QTest::newRow("times missing") << "{}" << "times" << "0/0";
    QTest::newRow("times") << R"({"cookingTime": 90, "initCookingTime": 300})" << "times" << "90/300";
    // The two times are accepted as a pair. If either is missing or not a number, both become 0,
    // so the valid 90 in this row is dropped too.
    QTest::newRow("no initCookingTime") << R"({"cookingTime": 90})" << "times" << "0/0";
    QTest::newRow("no cookingTime") << R"({"initCookingTime": 300})" << "times" << "0/0";
    QTest::newRow("initCookingTime text") << R"({"cookingTime": 90, "initCookingTime": "300"})"
                                          << "times" << "0/0";
    QTest::newRow("cookingNote missing") << "{}" << "cookingNote" << "null";
    QTest::newRow("isAbort missing") << "{}" << "isAbort" << "false";
    // Flags accept a JSON boolean only; the number 1 and the text "true" count as false.
    QTest::newRow("isSoldByWeight integer") << R"({"isSoldByWeight": 1})" << "isSoldByWeight" << "false";
    QTest::newRow("isSoldByWeight") << R"({"isSoldByWeight": true})" << "isSoldByWeight" << "true";
    QTest::newRow("createdAt missing") << "{}" << "createdAt" << "0";
    QTest::newRow("createdAt") << R"({"createdAt": 1700000000123})" << "createdAt" << "1700000000123";
    QTest::newRow("status missing") << "{}" << "status" << "new_";
    // For lines the fallback depends on the kind of value: no text at all (missing, null or a
    // number) gives new_, while any text other than new_ and inProgress gives ready, even
    // "removed".
    QTest::newRow("status null") << R"({"status": null})" << "status" << "new_";
    QTest::newRow("status number") << R"({"status": 2})" << "status" << "new_";
    QTest::newRow("status new_") << R"({"status": "new_"})" << "status" << "new_";
    QTest::newRow("status inProgress") << R"({"status": "inProgress"})" << "status" << "inProgress";
    QTest::newRow("status ready") << R"({"status": "ready"})" << "status" << "ready";
    QTest::newRow("status removed") << R"({"status": "removed"})" << "status" << "ready";
    QTest::newRow("status other text") << R"({"status": "cooking"})" << "status" << "ready";
    QTest::newRow("isDelay") << R"({"isDelay": true})" << "isDelay" << "true";
    QTest::newRow("isDelay missing") << "{}" << "isDelay" << "false";
    QTest::newRow("showSecondTag") << R"({"showSecondTag": true})" << "showSecondTag" << "true";
    QTest::newRow("showThirdTag text") << R"({"showThirdTag": "true"})" << "showThirdTag" << "false";
    QTest::newRow("isSet") << R"({"isSet": true})" << "isSet" << "true";
    QTest::newRow("modifiers missing") << "{}" << "modifiers" << "";
    QTest::newRow("modifiers read") << R"({"modifiers": [{"key": "A"}, {"key": "B"}]})" << "modifiers" << "A,B";
    // As with stations, one bad element costs the whole list, so the valid modifier "A" is lost as
    // well.
    QTest::newRow("one modifier not a map") << R"({"modifiers": [{"key": "A"}, "B"]})" << "modifiers" << "";
    QTest::newRow("rpmsGroups missing") << "{}" << "rpmsGroups" << "0";
    // Just the number of groups is compared here. The empty map counts as a group, since each of
    // its members may be absent.
    QTest::newRow("rpmsGroups read") << R"({"rpmsGroups": [{"id": 1}, {}]})" << "rpmsGroups" << "2";
    QTest::newRow("batch_id missing") << "{}" << "batchId" << "null";
}

void tst_StoredFormat::lineDefaults()
{
    QFETCH(QString, map);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const OrderProductPtr line = OrderProduct::fromJson(mapFrom(map));
    // fromJson returns a shared pointer for a line, unlike the other record types, so it is
    // checked before being dereferenced below.
    QVERIFY(line);
    QStringList keys;
    for (const Modifier &modifier : line->modifiers)
        keys.append(modifier.key);
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    const QHash<QString, QString> read = {
        {QStringLiteral("productHash"), line->productHash},
        {QStringLiteral("productId"), QString::number(line->productId)},
        {QStringLiteral("receiptProductCid"), line->receiptProductCid},
        {QStringLiteral("count"), QString::number(line->count)},
        {QStringLiteral("position"), QString::number(line->position)},
        {QStringLiteral("times"), QStringLiteral("%1/%2").arg(line->cookingTime).arg(line->initCookingTime)},
        {QStringLiteral("cookingNote"), line->cookingNote},
        {QStringLiteral("isAbort"), flag(line->isAbort)},
        {QStringLiteral("isSoldByWeight"), flag(line->isSoldByWeight)},
        {QStringLiteral("createdAt"), QString::number(line->createdAt)},
        {QStringLiteral("status"), statusName(line->status)},
        {QStringLiteral("isDelay"), flag(line->isDelay)},
        {QStringLiteral("showSecondTag"), flag(line->showSecondTag)},
        {QStringLiteral("showThirdTag"), flag(line->showThirdTag)},
        {QStringLiteral("isSet"), flag(line->isSet)},
        {QStringLiteral("modifiers"), keys.join(QLatin1Char(','))},
        {QStringLiteral("rpmsGroups"), QString::number(line->rpmsGroups.size())},
        {QStringLiteral("batchId"), line->batchId},
    };
    QVERIFY(read.contains(field));
    QCOMPARE(read.value(field), expected);
}

void tst_StoredFormat::modifierDefaults()
{
    const Modifier empty = Modifier::fromJson(QJsonObject());
    QCOMPARE(empty.key, QStringLiteral("null"));
    QVERIFY(empty.ingredients.isEmpty());

    const Modifier read = Modifier::fromJson(mapFrom(QStringLiteral(
            R"({"key": "Sauce", "ingredients": [{"title": "A", "status": true}, {"status": "yes"}, {}]})")));
    QCOMPARE(read.key, QStringLiteral("Sauce"));
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // of its own arguments.
    QCOMPARE(read.ingredients, (QList<Ingredient>{{QStringLiteral("A"), true},
                                                  {QStringLiteral("null"), false},
                                                  {QStringLiteral("null"), false}}));

    // The non-map ingredient "B" empties the ingredient list, including the valid "A", but leaves
    // the key of the modifier as read.
    const Modifier foreign = Modifier::fromJson(mapFrom(QStringLiteral(
            R"({"key": "Sauce", "ingredients": [{"title": "A", "status": true}, "B"]})")));
    QCOMPARE(foreign.key, QStringLiteral("Sauce"));
    QVERIFY(foreign.ingredients.isEmpty());

    const Modifier notList = Modifier::fromJson(mapFrom(QStringLiteral(R"({"ingredients": {"title": "A"}})")));
    QVERIFY(notList.ingredients.isEmpty());

    // The quotes in the key travel as plain characters, because this trip stays in QJsonObject and
    // does not produce text.
    const Modifier source{QStringLiteral("K \"x\""), {{QStringLiteral("a"), true}, {QStringLiteral("b"), false}}};
    QCOMPARE(Modifier::fromJson(source.toJson()), source);
}

void tst_StoredFormat::rpmGroupsReadBackEmptyOnAnyBadValue_data()
{
    QTest::addColumn<QString>("groups");
    QTest::addColumn<int>("size");
    QTest::newRow("good") << R"([{"id": 1, "cid": "a", "rpms": [{"id": 2, "cid": "b", "isMain": true, "count": 3}]}, {}])" << 2;
    // Groups are stricter than plain fields: a wrong type does not fall back to a default for that
    // one member but discards the list, here including the valid first group.
    QTest::newRow("group id text") << R"([{"id": 1}, {"id": "2"}])" << 0;
    QTest::newRow("group cid number") << R"([{"cid": 1}])" << 0;
    QTest::newRow("rpms not list") << R"([{"rpms": 1}])" << 0;
    // The check reaches down to the entries: a null where a map is expected also empties the outer
    // list of groups.
    QTest::newRow("entry not map") << R"([{"rpms": [null]}])" << 0;
    QTest::newRow("entry isMain text") << R"([{"rpms": [{"isMain": "true"}]}])" << 0;
    QTest::newRow("entry count decimal") << R"([{"rpms": [{"count": 0.5}]}])" << 0;
    QTest::newRow("group not map") << R"([{}, []])" << 0;
    QTest::newRow("not a list") << R"({"id": 1})" << 0;
}

void tst_StoredFormat::rpmGroupsReadBackEmptyOnAnyBadValue()
{
    QFETCH(QString, groups);
    QFETCH(int, size);
    QJsonObject map = busyOrder().stations.at(0).orderProducts.at(0)->toJson();
    // Replaces the fixture's own groups in an otherwise valid line, so whatever changes in the
    // result comes from the groups of the row.
    map.insert(QLatin1String("rpmsGroups"), json(groups));
    const OrderProductPtr line = OrderProduct::fromJson(map);
    QCOMPARE(line->rpmsGroups.size(), size);
    // Nothing else of the line suffers.
    QCOMPARE(line->modifiers.size(), 1);
    QCOMPARE(line->productHash, QStringLiteral("p1"));
}

void tst_StoredFormat::tagFlagsNotStored()
{
    const Order source = busyOrder();
    // Makes sure that the flag is on beforehand; otherwise finding it false after reading would
    // prove nothing.
    QVERIFY(source.stations.at(0).secondTagSet);
    const QJsonObject map = source.stations.at(0).toJson();
    QVERIFY(!map.contains(QLatin1String("secondTagSet")));
    QVERIFY(!map.contains(QLatin1String("thirdTagSet")));
    // A station read from storage therefore has both flags off even if its lines carry
    // showSecondTag or showThirdTag, which are stored with the lines.
    const Station back = Station::fromJson(map);
    QCOMPARE(back.secondTagSet, false);
    QCOMPARE(back.thirdTagSet, false);
}

void tst_StoredFormat::fromOrder()
{
    const Order source = busyOrder();
    const Order copy = Order::fromOrder(source);
    QCOMPARE(copy.id, source.id);
    QCOMPARE(copy.cid, source.cid);
    QCOMPARE(copy.dailyId, source.dailyId);
    QCOMPARE(copy.orderNumber, source.orderNumber);
    QCOMPARE(copy.saleType, source.saleType);
    QCOMPARE(copy.tableName, source.tableName);
    QCOMPARE(copy.waiterName, source.waiterName);
    QCOMPARE(copy.guestCount, source.guestCount);
    QCOMPARE(copy.stationId, source.stationId);
    QCOMPARE(copy.brand, source.brand);
    QCOMPARE(copy.senderIp, source.senderIp);
    // The descriptive fields are copied, but the index of 3 is reset and the stations are left
    // out, so the result is an order without content yet.
    QCOMPARE(copy.index, 0);
    QVERIFY(copy.stations.isEmpty());
    QCOMPARE(source.stations.size(), 2);
}

void tst_StoredFormat::copyWith()
{
    Order source = busyOrder();
    source.tableName = QStringLiteral("T9");
    // With just an id given, the other arguments default to the values of the source; index is the
    // exception and starts again from 0.
    const Order copy = source.copyWith(QStringLiteral("R-2"));
    QCOMPARE(copy.id, QStringLiteral("R-2"));
    QCOMPARE(copy.cid, source.cid);
    QCOMPARE(copy.tableName, QStringLiteral("T9"));
    QCOMPARE(copy.dailyId, source.dailyId);
    QCOMPARE(copy.brand, source.brand);
    QCOMPARE(copy.senderIp, source.senderIp);
    QCOMPARE(copy.guestCount, source.guestCount);
    QCOMPARE(copy.index, 0);
    QCOMPARE(source.index, 3);

    // The same line records: a change through the copy shows in the source.
    QCOMPARE(copy.stations.size(), source.stations.size());
    // data() yields the raw pointer, so this compares identity and not equal content: the copy has
    // its own lists but the same line records.
    for (qsizetype s = 0; s < copy.stations.size(); ++s) {
        const QList<OrderProductPtr> &lines = copy.stations.at(s).orderProducts;
        QCOMPARE(lines.size(), source.stations.at(s).orderProducts.size());
        for (qsizetype l = 0; l < lines.size(); ++l)
            QCOMPARE(lines.at(l).data(), source.stations.at(s).orderProducts.at(l).data());
    }
    // Works on a const copy because the line is reached through a pointer. Code that changes a
    // line of such a copy changes the original order too.
    copy.stations.at(0).orderProducts.at(0)->status = ProductStatus::inProgress;
    QCOMPARE(source.stations.at(0).orderProducts.at(0)->status, ProductStatus::inProgress);
}

void tst_StoredFormat::copyWithGivenValues()
{
    const Order source = busyOrder();
    // fromStation drops the lines, so the station handed over has its hash and settings but no
    // products.
    const Station only = Station::fromStation(source.stations.at(1));
    // The arguments are id, cid, stations and table name, in that order; a value given replaces
    // that of the source, and waiterName, which cannot be given here, is still carried over.
    const Order copy = source.copyWith(QStringLiteral("R-3"), QStringLiteral("cid-3"),
                                       QList<Station>{only}, QStringLiteral("Bar"));
    QCOMPARE(copy.id, QStringLiteral("R-3"));
    QCOMPARE(copy.cid, QStringLiteral("cid-3"));
    QCOMPARE(copy.tableName, QStringLiteral("Bar"));
    QCOMPARE(copy.stations.size(), 1);
    QCOMPARE(copy.stations.at(0).stationHash, QStringLiteral("s2"));
    QCOMPARE(copy.waiterName, source.waiterName);
    QCOMPARE(source.cid, QStringLiteral("cid-1"));
    QCOMPARE(source.stations.size(), 2);
}

void tst_StoredFormat::fromStation()
{
    Station source = busyOrder().stations.at(0);
    // Set to a value other than 0 so that the reset checked at the end is visible.
    source.index = 4;
    source.comment = QStringLiteral("quick");
    QVERIFY(source.secondTagSet && source.thirdTagSet);
    const Station copy = Station::fromStation(source);
    QCOMPARE(copy.stationHash, source.stationHash);
    QCOMPARE(copy.id, source.id);
    QCOMPARE(copy.name, source.name);
    QCOMPARE(copy.terminalName, source.terminalName);
    QCOMPARE(copy.comment, QStringLiteral("quick"));
    QCOMPARE(copy.status, StationStatus::ready);
    QCOMPARE(copy.colorCode, 4282355197u);
    // Copied as it stands, not counted from the lines: it remains 7 although the new station has
    // none.
    QCOMPARE(copy.productCount, 7);
    QCOMPARE(copy.isAbort, source.isAbort);
    QVERIFY(copy.orderProducts.isEmpty());
    // The tag flags go together with the lines: both were true in the source and start as false in
    // the copy.
    QCOMPARE(copy.secondTagSet, false);
    QCOMPARE(copy.thirdTagSet, false);
    QCOMPARE(copy.index, 0);
    QCOMPARE(source.orderProducts.size(), 3);
}

void tst_StoredFormat::language_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("active");
    QTest::newRow("active") << R"({"name": "en", "title": "English", "active": true})" << true << "en"
                            << "English" << true;
    QTest::newRow("inactive") << R"({"name": "uz", "title": "O'zbek", "active": false})" << true << "uz"
                              << "O'zbek" << false;
    QTest::newRow("texts missing") << R"({"active": true})" << true << "null" << "null" << true;
    // active is the one required member. Missing texts become "null", but without a JSON boolean
    // here no language is returned at all, and the last three columns of the row go unused.
    QTest::newRow("active missing") << R"({"name": "en", "title": "English"})" << false << "" << "" << false;
    QTest::newRow("active text") << R"({"name": "en", "active": "true"})" << false << "" << "" << false;
    QTest::newRow("active integer") << R"({"name": "en", "active": 1})" << false << "" << "" << false;
}

void tst_StoredFormat::language()
{
    QFETCH(QString, map);
    QFETCH(bool, read);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(bool, active);
    const std::optional<Language> language = Language::fromJson(mapFrom(map));
    // Compared in both directions, so a row that should be refused fails if a language comes back;
    // the value is looked at only when one is expected.
    QCOMPARE(language.has_value(), read);
    if (read)
        QCOMPARE(*language, (Language{name, title, active}));
}

void tst_StoredFormat::encodeKeyOrder_data()
{
    QTest::addColumn<int>("format");
    // The format is carried in the table as an int and cast back to JsonFormat by the tests that
    // use it.
    QTest::newRow("compact") << int(QJsonDocument::Compact);
    QTest::newRow("indented") << int(QJsonDocument::Indented);
}

void tst_StoredFormat::encodeKeyOrder()
{
    QFETCH(int, format);
    const Order order = busyOrder();
    const QByteArray text =
            StoredFormat::encode(QList<Order>{order}, QJsonDocument::JsonFormat(format));
    const QList<QStringList> objects = keySequences(text);

    // The lists are found by position: 0 is the order map, 1 the station map and 2 the line map.
    // The first and last keys checked next would expose a change in that sequence.
    const QList<QStringList> &orders = StoredFormat::keyOrders();
    const QStringList orderKeys = orders.at(0);
    const QStringList stationKeys = orders.at(1);
    const QStringList lineKeys = orders.at(2);
    QCOMPARE(orderKeys.first(), QStringLiteral("receiptId"));
    QCOMPARE(orderKeys.last(), QStringLiteral("stations"));
    QCOMPARE(stationKeys.first(), QStringLiteral("stationId"));
    QCOMPARE(stationKeys.last(), QStringLiteral("orderProducts"));
    QCOMPARE(lineKeys.first(), QStringLiteral("productHash"));
    QCOMPARE(lineKeys.last(), QStringLiteral("batch_id"));

    // Objects close inner first: the order map is the last one in the text.
    QCOMPARE(objects.last(), orderKeys);
    // Counting whole key sequences checks the order of the keys and their completeness together: a
    // map with one key missing or moved would no longer be counted.
    QCOMPARE(objects.count(stationKeys), 2);
    QCOMPARE(objects.count(lineKeys), 4);
    // One modifier for each of the four lines, and two ingredients in each modifier, which makes
    // the 8 below.
    QCOMPARE(objects.count(QStringList{QStringLiteral("key"), QStringLiteral("ingredients")}), 4);
    QCOMPARE(objects.count(QStringList{QStringLiteral("title"), QStringLiteral("status")}), 8);
    const QStringList fullGroup{QStringLiteral("id"), QStringLiteral("cid"), QStringLiteral("rpms")};
    const QStringList groupWithoutRpms{QStringLiteral("id"), QStringLiteral("cid")};
    const QStringList entry{QStringLiteral("id"), QStringLiteral("cid"), QStringLiteral("isMain"),
                            QStringLiteral("count")};
    // p1, p3, p4 carry the fixture's group; p2 its own three.
    QCOMPARE(objects.count(fullGroup), 5);
    QCOMPARE(objects.count(groupWithoutRpms), 1);
    QCOMPARE(objects.count(entry), 4);
    // The counts add up to 29: order, stations, lines, modifiers, ingredients, groups and entries.
    // An object with any other key sequence would push the total above the sum and fail here.
    QCOMPARE(objects.size(), 1 + 2 + 4 + 4 + 8 + 6 + 4);
}

void tst_StoredFormat::encodeReadsBackTheSameValue_data()
{
    // Runs the same two formats, so a format added there is tested here too.
    encodeKeyOrder_data();
}

void tst_StoredFormat::encodeReadsBackTheSameValue()
{
    QFETCH(int, format);
    // The second element is the placeholder order, recognised further down by its id "-1"; it adds
    // a case that was not parsed from a message.
    const QJsonArray orders{busyOrder().toJson(), Order::notFound().toJson()};
    const QByteArray text = StoredFormat::encode(orders, QJsonDocument::JsonFormat(format));
    QString error;
    const std::optional<QJsonArray> decoded = StoredFormat::decode(text, &error);
    QVERIFY2(decoded, qPrintable(error));
    // Equality of JSON objects ignores the order of keys, so this tests the values alone;
    // encodeKeyOrder looks after the sequence.
    QCOMPARE(*decoded, orders);
    // Same text as Qt's own writer but for the key order: same length, same bytes sorted.
    const QByteArray qt = QJsonDocument(orders).toJson(QJsonDocument::JsonFormat(format));
    QCOMPARE(text.size(), qt.size());
    QByteArray sortedText = text;
    QByteArray sortedQt = qt;
    // Sorting the bytes removes the effect of key order, so any difference left is one of
    // escaping, number format or spacing. It could not show values that changed places, which the
    // comparison of the decoded list does.
    std::sort(sortedText.begin(), sortedText.end());
    std::sort(sortedQt.begin(), sortedQt.end());
    QCOMPARE(sortedText, sortedQt);

    const QList<Order> back = StoredFormat::fromJson(*decoded);
    QCOMPARE(back.size(), 2);
    QCOMPARE(back.at(0).toJson(), orders.at(0).toObject());
    QCOMPARE(back.at(1).id, QStringLiteral("-1"));
}

void tst_StoredFormat::decodeFailures_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << QByteArray() << "stored orders: illegal value at offset 0";
    // The text is 15 bytes long, so the reported offset is its end, where the parser ran out of
    // input.
    QTest::newRow("truncated") << QByteArray("[{\"receiptId\": ") << "stored orders: unterminated object at offset 15";
    QTest::newRow("object") << QByteArray("{\"orders\": []}") << "stored orders: expected a list of orders";
    // A wrong element is reported with its zero-based position: 5 is the second element, hence
    // [1]. The parser's own errors give a byte offset instead.
    QTest::newRow("element not a map") << QByteArray("[{}, 5]") << "stored orders[1]: expected an order map";
}

void tst_StoredFormat::decodeFailures()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    // Starts with a text that no row expects, so a failure that did not write its message would be
    // caught.
    QString actual = QStringLiteral("left over");
    QVERIFY(!StoredFormat::decode(text, &actual));
    QCOMPARE(actual, error);
}

void tst_StoredFormat::emptyList()
{
    QCOMPARE(StoredFormat::encode(QJsonArray()), QByteArray("[]"));
    // Filled beforehand because decode has to clear the text on success; a caller reusing one
    // variable must not find the message of an earlier failure.
    QString error = QStringLiteral("left over");
    const std::optional<QJsonArray> decoded = StoredFormat::decode("[]", &error);
    QVERIFY(decoded);
    QVERIFY(decoded->isEmpty());
    QVERIFY(error.isEmpty());
    // An empty list is a valid stored value and leads to no orders, in contrast to an empty text,
    // which decodeFailures treats as an error.
    QVERIFY(StoredFormat::fromJson(*decoded).isEmpty());
}

// Runs the tests under QCoreApplication, so no display is needed. The include after it brings in
// the meta-object code that Q_OBJECT requires for a class defined in a source file.
QTEST_GUILESS_MAIN(tst_StoredFormat)
#include "tst_stored_format.moc"

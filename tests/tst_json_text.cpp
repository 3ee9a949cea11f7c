/*
 * Checks the text that JsonText makes of a QJsonValue. Without key orders the yardstick is
 * QJsonDocument::toJson, byte for byte and in both formats. With key orders the expected text is
 * spelled out, since QJsonObject keeps its keys sorted and Qt has no other order to offer. The
 * writer is used both as an object that holds its orders and as a static call that is given them.
 * Values and order lists are written as JSON in the rows and turned into Qt types by json() and
 * keyOrdersFrom().
 */
#include "models/json_text.h"
#include "pos_fixtures.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using PosFixtures::json;

namespace {

// Turns [["b","a"],["c"]] into two lists. The order of the lists matters as much as that of the
// keys, because a tie between lists goes to the earlier one.
QList<QStringList> keyOrdersFrom(const QString &text)
{
    QList<QStringList> orders;
    for (const QJsonValue &list : json(text).toArray()) {
        QStringList keys;
        for (const QJsonValue &key : list.toArray())
            keys.append(key.toString());
        orders.append(keys);
    }
    return orders;
}

// Builds U+0000 to U+001F one by one; QString carries its length, so the leading NUL does not cut
// it short.
QString allControlCharacters()
{
    QString text;
    for (char16_t c = 0; c < 0x20; ++c)
        text.append(QChar(c));
    return text;
}

} // namespace

class tst_JsonText : public QObject
{
    Q_OBJECT

private slots:
    void sameTextAsQt_data();
    void sameTextAsQt();
    void keyOrders_data();
    void keyOrders();
    void indentedWithKeyOrder();
    void scalarsAtTopLevel();
    void reusedWriterAppends();
};

void tst_JsonText::sameTextAsQt_data()
{
    QTest::addColumn<QJsonValue>("value");

    QJsonObject strings;
    strings.insert(QStringLiteral("control"), allControlCharacters());
    strings.insert(QStringLiteral("quote and backslash"), QStringLiteral("a\"b\\c/d"));
    // U+007F lies outside the range built by allControlCharacters(), so it gets a row entry of its
    // own.
    strings.insert(QStringLiteral("delete"), QString(QChar(0x7f)));
    strings.insert(QStringLiteral("latin"), QStringLiteral("Caf\u00e9 \u00fc\u00df"));
    strings.insert(QStringLiteral("bmp"), QStringLiteral("\u20ac \u4e2d\u6587 \uffff"));
    strings.insert(QStringLiteral("pair"), QString::fromUtf8("\xf0\x9f\x8d\x94 burger"));
    // d83c and df54 are the two halves of the pair that encodes the burger above. Alone they have
    // no UTF-8 form, and the writer must do with them what Qt does. A high half is tried both
    // before another character and at the very end, where there is no next one to look at.
    strings.insert(QStringLiteral("lone high"), QString(QChar(0xd83c)) + QStringLiteral("x"));
    strings.insert(QStringLiteral("lone high at end"), QStringLiteral("x") + QChar(0xd83c));
    strings.insert(QStringLiteral("lone low"), QString(QChar(0xdf54)));
    strings.insert(QStringLiteral("escaped \"key\"\n"), QStringLiteral(""));
    QTest::newRow("strings") << QJsonValue(strings);

    // Includes both ends of the signed 64-bit range, a value that fits 32 bits only when unsigned,
    // and 1e20, which no 64-bit integer can hold.
    QTest::newRow("numbers") << json(QStringLiteral(
            "[0, -1, 9223372036854775807, -9223372036854775808, 1.5, -0.25, 1e300, 0.1, 1e-7,"
            " 123456789.125, 4282355197, 1e20]"));
    QTest::newRow("literals") << json(QStringLiteral("[true, false, null]"));
    QTest::newRow("empty containers") << json(QStringLiteral(R"({"a": {}, "b": [], "c": [{}, []]})"));
    QTest::newRow("nested") << json(QStringLiteral(
            R"([{"z": 1, "a": [1, [2, [3, {"k": "v"}]]], "m": {"n": {"o": null}}}, [], "x"])"));
    QTest::newRow("empty array") << QJsonValue(QJsonArray());
    QTest::newRow("empty object") << QJsonValue(QJsonObject());
}

void tst_JsonText::sameTextAsQt()
{
    QFETCH(QJsonValue, value);
    for (const QJsonDocument::JsonFormat format : {QJsonDocument::Compact, QJsonDocument::Indented}) {
        // A QJsonDocument is built from an array or an object, so rows here must be one of the
        // two; scalars are tested in scalarsAtTopLevel().
        const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray())
                                                       : QJsonDocument(value.toObject());
        QCOMPARE(JsonText().write(value, format), document.toJson(format));
        QCOMPARE(JsonText::write(value, {}, format), document.toJson(format));
    }
}

// For an object the list sharing the most keys with it is used, the first one on a tie. Listed
// keys come in list order, the others follow sorted, and listed names the object lacks are
// skipped.
void tst_JsonText::keyOrders_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("orders");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("terminal message") << R"({"payload": {}, "type": "t", "ip": "127.0.0.1", "fn": "f", "brand": "b"})"
                                      << R"([["brand", "fn", "type", "ip", "payload"]])"
                                      << QByteArray(R"({"brand":"b","fn":"f","type":"t","ip":"127.0.0.1","payload":{}})");
    QTest::newRow("subset of a list") << R"({"c": 3, "a": 1})" << R"([["c", "b", "a"]])"
                                      << QByteArray(R"({"c":3,"a":1})");
    // The lists share one, two and two keys with the object; the second is the first to reach two,
    // so b comes before a.
    QTest::newRow("first list holding all") << R"({"b": 2, "a": 1})" << R"([["b", "c"], ["b", "a"], ["a", "b"]])"
                                            << QByteArray(R"({"b":2,"a":1})");
    // ["b","a","q"] matches two keys and the others one each. y and z are left over and follow in
    // sorted order, so the list ["y"] has no effect.
    QTest::newRow("most keys, the rest sorted") << R"({"z": 0, "y": 0, "b": 2, "a": 1})"
                                                << R"([["a"], ["b", "a", "q"], ["y"]])"
                                                << QByteArray(R"({"b":2,"a":1,"y":0,"z":0})");
    QTest::newRow("tie goes to the first") << R"({"z": 0, "b": 2, "a": 1})" << R"([["b", "a"], ["a", "b"]])"
                                           << QByteArray(R"({"b":2,"a":1,"z":0})");
    QTest::newRow("no shared key") << R"({"z": 0, "a": 1})" << R"([["b", "c"]])" << QByteArray(R"({"a":1,"z":0})");
    // The choice is made anew for each object at any depth: the outer one takes the third list,
    // the one in the array the second, and inner the first.
    QTest::newRow("each object its own list") << R"({"inner": {"y": 2, "x": 1}, "outer": [{"q": 1, "p": 2}]})"
                                              << R"([["x", "y"], ["p", "q"], ["outer", "inner"]])"
                                              << QByteArray(R"({"outer":[{"p":2,"q":1}],"inner":{"x":1,"y":2}})");
    // A key named twice in a list must still be written once.
    QTest::newRow("repeated key in a list") << R"({"b": 2, "a": 1})" << R"([["b", "b", "a"]])"
                                            << QByteArray(R"({"b":2,"a":1})");
    QTest::newRow("empty object") << "{}" << R"([["a"]])" << QByteArray("{}");
}

void tst_JsonText::keyOrders()
{
    QFETCH(QString, value);
    QFETCH(QString, orders);
    QFETCH(QByteArray, expected);
    const QByteArray text = JsonText::write(json(value), keyOrdersFrom(orders), QJsonDocument::Compact);
    QCOMPARE(text, expected);
    // Only the order differs: the text reads back as the same value.
    QCOMPARE(QJsonDocument::fromJson(text).object(), json(value).toObject());
}

void tst_JsonText::indentedWithKeyOrder()
{
    const QJsonValue value = json(QStringLiteral(R"({"b": [1, {"d": true, "c": null}], "a": "x"})"));
    // Both lists run against the sorted order, so the nested object shows that its own list is
    // applied in the indented format too.
    const QByteArray text = JsonText::write(value, {{QStringLiteral("b"), QStringLiteral("a")},
                                                    {QStringLiteral("d"), QStringLiteral("c")}},
                                            QJsonDocument::Indented);
    QCOMPARE(text, QByteArray("{\n"
                              "    \"b\": [\n"
                              "        1,\n"
                              "        {\n"
                              "            \"d\": true,\n"
                              "            \"c\": null\n"
                              "        }\n"
                              "    ],\n"
                              "    \"a\": \"x\"\n"
                              "}\n"));
}

void tst_JsonText::scalarsAtTopLevel()
{
    const JsonText writer;
    // A scalar gets no line feed at the end, unlike an indented object or array.
    QCOMPARE(writer.write(QJsonValue(qint64(5)), QJsonDocument::Indented), QByteArray("5"));
    QCOMPARE(writer.write(QJsonValue(QStringLiteral("a\tb"))), QByteArray("\"a\\tb\""));
    QCOMPARE(writer.write(QJsonValue()), QByteArray("null"));
    // JSON has no undefined, so it is written as null.
    QCOMPARE(writer.write(QJsonValue(QJsonValue::Undefined)), QByteArray("null"));
    QCOMPARE(writer.write(QJsonValue(false)), QByteArray("false"));
    QCOMPARE(writer.write(QJsonValue(2.5)), QByteArray("2.5"));
    QByteArray out;
    JsonText::appendString(u"\u00e9\"", &out);
    // appendString() adds the quotes itself: the accented letter becomes two UTF-8 bytes and the
    // inner quote is escaped, six bytes in all.
    QCOMPARE(out, QByteArray("\"\xc3\xa9\\\"\""));
}

void tst_JsonText::reusedWriterAppends()
{
    const JsonText writer({{QStringLiteral("b"), QStringLiteral("a")}});
    QCOMPARE(writer.keyOrders().size(), 1);
    // The text already present must stay: write() appends to the buffer and puts nothing between
    // two values.
    QByteArray out("x=");
    writer.write(json(QStringLiteral(R"({"a": 1, "b": 2})")), QJsonDocument::Compact, &out);
    writer.write(json(QStringLiteral(R"([{"a": 3, "b": 4}])")), QJsonDocument::Compact, &out);
    QCOMPARE(out, QByteArray(R"(x={"b":2,"a":1}[{"b":4,"a":3}])"));
}

QTEST_GUILESS_MAIN(tst_JsonText)
#include "tst_json_text.moc"

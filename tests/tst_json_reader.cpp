#include "models/json_reader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

class tst_JsonReader : public QObject
{
    Q_OBJECT

private slots:
    void decimalNumbers_data();
    void decimalNumbers();
    void readGivesQtsValue();
    void readFailures_data();
    void readFailures();
};

void tst_JsonReader::decimalNumbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("paths");

    const auto list = [](std::initializer_list<const char *> items) {
        QStringList paths;
        for (const char *item : items)
            paths.append(QString::fromUtf8(item));
        return paths;
    };
    QTest::newRow("none") << QByteArray(R"({"a": 1, "b": [2, 3], "c": "1.0"})") << QStringList();
    QTest::newRow("nested") << QByteArray(R"({"payload": [{"list": [{"count": 1}, {"count": 1.0}]}]})")
                            << list({"payload[0].list[1].count"});
    QTest::newRow("forms") << QByteArray(R"({"a": 2e1, "b": 2E+1, "c": -0.0, "d": 10.00, "e": 1.5, "f": 1e-1, "g": 1e300})")
                           << list({"a", "b", "c", "d"});
    QTest::newRow("top-level array") << QByteArray(R"([1.0, [2, 3.0], {"x": 4.0}])")
                                     << list({"[0]", "[1][1]", "[2].x"});
    QTest::newRow("escaped key") << QByteArray(R"({"co\u0075nt": 1.0, "a\"b": 2.0, "a.b": 3.0})")
                                 << list({"count", "a\"b", "a.b"});
    QTest::newRow("non-ASCII key") << QByteArray("{\"Men\xc3\xbc\": 1.0}") << list({"Men\xc3\xbc"});
    QTest::newRow("spaces") << QByteArray(" \n{ \"a\" :\t[ 1.0 , 2 ] ,\r\n\"b\" : { } } ") << list({"a[0]"});
    QTest::newRow("repeated key, integer last") << QByteArray(R"({"a": 1.0, "a": 1})") << QStringList();
    QTest::newRow("repeated key, decimal last") << QByteArray(R"({"a": 1, "a": 1.0})") << list({"a"});
    QTest::newRow("strings with numbers") << QByteArray(R"({"a": "x\"1.0", "b": ["2.0", 3], "c": true, "d": null, "e": false})")
                                          << QStringList();
}

void tst_JsonReader::decimalNumbers()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, paths);
    const std::optional<JsonReader::Result> result = JsonReader::read(text);
    QVERIFY(result);
    QStringList found = result->decimalNumbers.values();
    found.sort();
    paths.sort();
    QCOMPARE(found, paths);
}

void tst_JsonReader::readGivesQtsValue()
{
    const QByteArray text = R"({"b": [1, 1.0, 1.5, "x"], "a": {"c": null}})";
    QString error = QStringLiteral("left over");
    const std::optional<JsonReader::Result> result = JsonReader::read(text, &error);
    QVERIFY(result);
    QVERIFY(error.isEmpty());
    QCOMPARE(result->value, QJsonValue(QJsonDocument::fromJson(text).object()));

    const std::optional<JsonReader::Result> array = JsonReader::read("[1, 2]");
    QVERIFY(array);
    QCOMPARE(array->value, QJsonValue(QJsonArray{1, 2}));
}

void tst_JsonReader::readFailures_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << QByteArray() << "illegal value at offset 0";
    QTest::newRow("cut") << QByteArray(R"({"a": 1.)") << "invalid termination by number at offset 8";
    QTest::newRow("bad UTF-8") << QByteArray("[\"\xc3\"]") << "invalid UTF8 string at offset 2";
}

void tst_JsonReader::readFailures()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QString actual;
    QVERIFY(!JsonReader::read(text, &actual));
    QCOMPARE(actual, error);
}

QTEST_GUILESS_MAIN(tst_JsonReader)
#include "tst_json_reader.moc"

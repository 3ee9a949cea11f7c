/*
 * Tests what JsonReader makes of JSON text: the value, the paths of whole numbers written with a
 * fraction or an exponent, the original spelling of numbers, and the error when text is refused.
 * In most tests a data function fills a table and the test of the same name runs once per row,
 * fetching the columns by name. Values are also held against what QJsonDocument gives for the same
 * bytes, so the reader must agree with Qt on accepted input. The last test covers parse(), which
 * returns a document without the details about numbers. The tests share no state and can run alone
 * or in any order.
 */
#include "models/json_reader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

// Qt Test finds the tests by running the private slots, and calls a slot ending in _data just
// before the one it is named after. A test declared elsewhere in the class would not run.
class tst_JsonReader : public QObject
{
    Q_OBJECT

private slots:
    void decimalNumbers_data();
    void decimalNumbers();
    void readGivesQtsValue();
    void readFailures_data();
    void readFailures();
    void strictness_data();
    void strictness();
    void longNumbersReadAsQtDoes_data();
    void longNumbersReadAsQtDoes();
    void numberTexts_data();
    void numberTexts();
    void storedTextKeepsMarks_data();
    void storedTextKeepsMarks();
};

void tst_JsonReader::decimalNumbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("paths");

    // The paths are decoded as UTF-8 because one row has a key with a non-ASCII letter.
    const auto list = [](std::initializer_list<const char *> items) {
        QStringList paths;
        for (const char *item : items)
            paths.append(QString::fromUtf8(item));
        return paths;
    };
    QTest::newRow("none") << QByteArray(R"({"a": 1, "b": [2, 3], "c": "1.0"})") << QStringList();
    QTest::newRow("nested") << QByteArray(R"({"payload": [{"list": [{"count": 1}, {"count": 1.0}]}]})")
                            << list({"payload[0].list[1].count"});
    // 2e1, 2E+1, -0.0 and 10.00 are whole numbers in decimal spelling, so their paths are
    // expected. 1.5 and 1e-1 have a real fraction and are not. 1e300 is whole too, yet it stays
    // off the list.
    QTest::newRow("forms") << QByteArray(R"({"a": 2e1, "b": 2E+1, "c": -0.0, "d": 10.00, "e": 1.5, "f": 1e-1, "g": 1e300})")
                           << list({"a", "b", "c", "d"});
    QTest::newRow("top-level array") << QByteArray(R"([1.0, [2, 3.0], {"x": 4.0}])")
                                     << list({"[0]", "[1][1]", "[2].x"});
    QTest::newRow("escaped key") << QByteArray(R"({"co\u0075nt": 1.0, "a\"b": 2.0, "a.b": 3.0})")
                                 << list({"count", "a\"b", "a.b"});
    QTest::newRow("non-ASCII key") << QByteArray("{\"Men\xc3\xbc\": 1.0}") << list({"Men\xc3\xbc"});
    QTest::newRow("spaces") << QByteArray(" \n{ \"a\" :\t[ 1.0 , 2 ] ,\r\n\"b\" : { } } ") << list({"a[0]"});
    // The last of two equal keys wins, as in the value. The 1.0 read first must leave no path
    // behind once the integer replaces it.
    QTest::newRow("repeated key, integer last") << QByteArray(R"({"a": 1.0, "a": 1})") << QStringList();
    QTest::newRow("repeated key, decimal last") << QByteArray(R"({"a": 1, "a": 1.0})") << list({"a"});
    // The escaped quote must not end the string, or the 1.0 after it would be taken for a number.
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
    // Both lists are sorted so that the order in which the reader hands out its paths does not
    // matter.
    found.sort();
    paths.sort();
    QCOMPARE(found, paths);
}

void tst_JsonReader::readGivesQtsValue()
{
    const QByteArray text = R"({"b": [1, 1.0, 1.5, "x"], "a": {"c": null}})";
    // The error starts out filled, so the check below proves that a successful read clears it.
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
    QTest::newRow("empty") << QByteArray() << "Empty: no JSON found";
    // The offset is that of the number's first byte, not of the place where the text ends: the 1
    // is byte 6, counted from zero.
    QTest::newRow("cut") << QByteArray(R"({"a": 1.)") << "Problem while parsing a number at offset 6";
    // Offsets count from the start of the bytes passed in. The mark takes three bytes, so the 6 of
    // the row above becomes 9.
    QTest::newRow("cut, after a mark") << QByteArray("\xEF\xBB\xBF{\"a\": 1.")
                                       << "Problem while parsing a number at offset 9";
    // The byte C3 opens a two-byte sequence, but a quote follows it instead of a continuation
    // byte.
    QTest::newRow("bad UTF-8") << QByteArray("[\"\xc3\"]") << "The input is not valid UTF-8";
    // Beyond what a double holds, as RFC 8259 allows a reader to limit; Qt's decoder refuses
    // the same numbers.
    QTest::newRow("too close to zero") << QByteArray(R"({"":3e-339})")
                                       << "The JSON number is too large or too small to fit within the requested type. at offset 4";
    // 2222222222 is above 2147483647, the largest signed 32-bit integer. Such an exponent must end
    // in the ordinary range error, not wrap round to another value.
    QTest::newRow("exponent past 32 bits") << QByteArray("[512e-2222222222]")
                                           << "The JSON number is too large or too small to fit within the requested type. at offset 1";
    QTest::newRow("negative, too close to zero") << QByteArray(R"({"a": [-1e-400]})")
                                                 << "The JSON number is too large or too small to fit within the requested type. at offset 7";
    QTest::newRow("too large") << QByteArray("[1e400]")
                               << "The JSON number is too large or too small to fit within the requested type. at offset 1";
    // This is above the largest double by more than half a step, so rounding gives infinity. The
    // strictness table has the largest double itself, ending in 57e308, as valid.
    QTest::newRow("rounds past the largest") << QByteArray("[1.7976931348623159e308]")
                                             << "The JSON number is too large or too small to fit within the requested type. at offset 1";
}

void tst_JsonReader::readFailures()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QString actual;
    // The messages are compared word for word, so a change to the reader's wording or offsets has
    // to be made in the table too.
    QVERIFY(!JsonReader::read(text, &actual));
    QCOMPARE(actual, error);
}

void tst_JsonReader::strictness_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    const QByteArray bom("\xEF\xBB\xBF");
    QTest::newRow("plain object") << QByteArray(R"({"a": "x"})") << true;
    QTest::newRow("mark before object") << bom + R"({"a": "x"})" << true;
    // One mark is dropped; a second one is then a stray character outside any string.
    QTest::newRow("two marks") << bom + bom + R"({"a": "x"})" << false;
    QTest::newRow("mark after space") << " " + bom + R"({"a": "x"})" << false;
    QTest::newRow("escaped controls") << QByteArray(R"({"a": "\n\t\u0000"})") << true;
    QTest::newRow("pair of surrogates") << QByteArray(R"({"a": "\ud83d\ude00"})") << true;
    // The length is given because the constructor would otherwise stop at the NUL, and the row
    // would test a cut text instead of a control character in a string.
    QTest::newRow("raw NUL in string") << QByteArray("{\"a\": \"x\0y\"}", 12) << false;
    QTest::newRow("raw line feed in string") << QByteArray("{\"a\": \"x\ny\"}") << false;
    QTest::newRow("raw tab in string") << QByteArray("{\"a\": \"x\ty\"}") << false;
    QTest::newRow("raw tab in key") << QByteArray("{\"a\tb\": 1}") << false;
    QTest::newRow("unknown escape") << QByteArray(R"({"a": "\q"})") << false;
    QTest::newRow("lone high surrogate") << QByteArray(R"({"a": "\ud800"})") << false;
    QTest::newRow("lone low surrogate") << QByteArray(R"({"a": "\udc00"})") << false;
    QTest::newRow("leading zero") << QByteArray(R"({"a": 01})") << false;
    QTest::newRow("bare fraction") << QByteArray(R"({"a": 1.})") << false;
    QTest::newRow("trailing comma") << QByteArray(R"({"a": 1,})") << false;
    QTest::newRow("text after value") << QByteArray(R"({"a": 1} x)") << false;
    QTest::newRow("second value") << QByteArray(R"({"a": 1}{})") << false;
    // RFC 8259 allows a bare scalar as a whole text, but this reader takes only an object or an
    // array at the top.
    QTest::newRow("scalar") << QByteArray("1") << false;
    QTest::newRow("cut atom") << QByteArray(R"({"a": tru})") << false;
    QTest::newRow("mark inside strings") << QByteArray("{\"\xEF\xBB\xBFk\": \"\xEF\xBB\xBFv\"}") << true;
    // C0 AF is a two-byte spelling of the slash. UTF-8 allows only the shortest form of a
    // character.
    QTest::newRow("overlong UTF-8") << QByteArray("{\"a\": \"\xc0\xaf\"}") << false;
    QTest::newRow("smallest double") << QByteArray(R"({"a": 5e-324})") << true;
    // The smallest double is about 4.94e-324. 3e-324 is more than half of that, so it rounds up to
    // it and not down to zero.
    QTest::newRow("rounds up to the smallest") << QByteArray(R"({"a": 3e-324})") << true;
    QTest::newRow("largest double") << QByteArray(R"({"a": 1.7976931348623157e308})") << true;
    // Zero stays zero under any exponent, so nothing is lost and the range error must not be
    // raised.
    QTest::newRow("zero, far exponent") << QByteArray(R"({"a": 0e-99999999999, "b": -0.0e5000})") << true;
    // The exponent alone would fit, but the zeros in the fraction push the value below the
    // smallest double. It must not pass as a zero because its one nonzero digit comes so late.
    QTest::newRow("long fraction of zeros, then a digit")
            << QByteArray(R"({"a": 0.00000000000000000000000000000000000001e-300})") << false;
    // A body of brackets alone once ran the reader out of stack.
    QTest::newRow("nested 64 deep")
            << QByteArray("{\"a\": ") + QByteArray(64, '[') + QByteArray(64, ']') + "}" << true;
    // The object around the brackets is a level as well: 64 brackets make 65 levels and are
    // accepted, 65 make 66 and are refused.
    QTest::newRow("nested 65 deep")
            << QByteArray("{\"a\": ") + QByteArray(65, '[') + QByteArray(65, ']') + "}" << false;
    QTest::newRow("brackets only") << QByteArray(100000, '[') << false;
    QTest::newRow("brackets closed") << QByteArray(100000, '[') + QByteArray(100000, ']') << false;
}

void tst_JsonReader::strictness()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QString error;
    const std::optional<JsonReader::Result> result = JsonReader::read(text, &error);
    QCOMPARE(result.has_value(), valid);
    QCOMPARE(error.isEmpty(), valid);
    if (!valid)
        return;
    // Only a mark before the whole text is dropped; one that starts a key or a string is
    // a character of it.
    const QJsonObject object = result->value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The expected result is derived from the row's own bytes. A new valid row must therefore
        // write a marked key right after the opening brace, and a marked string after a colon and
        // one space.
        QCOMPARE(it.key().startsWith(QChar(0xFEFF)), text.contains("{\"\xEF\xBB\xBF"));
        if (it.value().isString())
            QCOMPARE(it.value().toString().startsWith(QChar(0xFEFF)),
                     text.contains(": \"\xEF\xBB\xBF"));
    }
}

void tst_JsonReader::longNumbersReadAsQtDoes_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<double>("value"); // the nearest double
    QTest::newRow("40 nines after 0.0") << QByteArray("0.09999999999999999999999999999999999999999") << 0.1;
    QTest::newRow("20 nines after 0.0") << QByteArray("0.099999999999999999999") << 0.1;
    // This lies just far enough below 0.1 to have a double of its own, unlike the two rows above,
    // which round to 0.1.
    QTest::newRow("17 digits") << QByteArray("0.09999999999999999") << 0.09999999999999999;
    QTest::newRow("20-digit integer") << QByteArray("12345678901234567890") << 12345678901234567890.0;
    QTest::newRow("long fraction, exponent") << QByteArray("1.00000000000000000000000000001e-5") << 1e-5;
    QTest::newRow("long, near the largest") << QByteArray("1.797693134862315700000000000001e308")
                                            << 1.7976931348623157e308;
}

void tst_JsonReader::longNumbersReadAsQtDoes()
{
    QFETCH(QByteArray, number);
    QFETCH(double, value);
    const QByteArray text = "{\"a\": " + number + "}";
    const std::optional<JsonReader::Result> result = JsonReader::read(text);
    QVERIFY(result);
    // QCOMPARE lets doubles differ by about one part in 10^12. The comparison with Qt's value
    // below is the exact one.
    QCOMPARE(result->value.toObject().value(QLatin1String("a")).toDouble(), value);
    QCOMPARE(result->value, QJsonValue(QJsonDocument::fromJson(text).object()));
    QCOMPARE(result->numberTexts.value(QStringLiteral("a")), QString::fromLatin1(number));
}

void tst_JsonReader::numberTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("sent");     // "" when the value's own text form is right
    QTest::addColumn<bool>("decimal");
    QTest::newRow("integer") << QByteArray(R"({"a": 123})") << "a" << "" << false;
    // The number is above 9223372036854775807, the largest signed 64-bit integer, and a double
    // cannot hold all its digits, so the spelling is kept.
    QTest::newRow("beyond 64 bits") << QByteArray(R"({"a": 12345678901234567890})") << "a"
                                    << "12345678901234567890" << false;
    QTest::newRow("far beyond") << QByteArray(R"({"a": [123456789012345678901234567890]})") << "a[0]"
                                << "123456789012345678901234567890" << false;
    QTest::newRow("small exponent") << QByteArray(R"({"a": 1e-7})") << "a" << "1e-7" << false;
    QTest::newRow("whole decimal") << QByteArray(R"({"a": 1.0})") << "a" << "1.0" << true;
    // The final zero is kept and the white space after the number is not. 2.50 is not whole, so it
    // does not count as decimal.
    QTest::newRow("fraction, spaces after") << QByteArray("{\"a\": 2.50 \n}") << "a" << "2.50" << false;
    // Without a fraction or an exponent this is no decimal, unlike -0.0 in the first table, but
    // its spelling is still kept.
    QTest::newRow("negative zero") << QByteArray(R"({"a": -0})") << "a" << "-0" << false;
    QTest::newRow("after mark") << QByteArray("\xEF\xBB\xBF{\"a\": 1.0}") << "a" << "1.0" << true;
    // The second object replaces the first one whole, so what was recorded for a.b inside the
    // first must go too, both the text 1.0 and the decimal path.
    QTest::newRow("repeated key, integer last") << QByteArray(R"({"a": {"b": 1.0}, "a": {"b": 1}})")
                                                << "a.b" << "" << false;
}

void tst_JsonReader::numberTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, path);
    QFETCH(QString, sent);
    QFETCH(bool, decimal);
    const std::optional<JsonReader::Result> result = JsonReader::read(text);
    QVERIFY(result);
    // A path without an entry gives an empty string, which is what the rows with an empty third
    // column expect.
    QCOMPARE(result->numberTexts.value(path), sent);
    QCOMPARE(result->decimalNumbers.contains(path), decimal);
    QCOMPARE(result->numbers().text(path).value_or(QString()), sent);
}

void tst_JsonReader::storedTextKeepsMarks_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("key");   // the one key of the object; empty: refused
    QTest::addColumn<QString>("value");
    const QString mark(QChar(0xFEFF));
    QTest::newRow("starting a value") << QByteArray("{\"k\":\"\xEF\xBB\xBFv\"}") << "k" << mark + QLatin1Char('v');
    QTest::newRow("starting a key") << QByteArray("{\"\xEF\xBB\xBFk\":\"v\"}") << mark + QLatin1Char('k') << "v";
    QTest::newRow("a value of marks") << QByteArray("{\"k\":\"\xEF\xBB\xBF\xEF\xBB\xBF\"}") << "k" << mark + mark;
    // The escape and the raw bytes must give the same character.
    QTest::newRow("escaped") << QByteArray("{\"k\":\"\\uFEFFv\"}") << "k" << mark + QLatin1Char('v');
    QTest::newRow("before the text") << QByteArray("\xEF\xBB\xBF{\"k\":\"\xEF\xBB\xBFv\"}") << "k" << mark + QLatin1Char('v');
    // Between the colon and the value the mark is neither white space nor part of a string, so the
    // text is refused.
    QTest::newRow("outside strings") << QByteArray("{\"k\":\xEF\xBB\xBF\"v\"}") << "" << "";
}

void tst_JsonReader::storedTextKeepsMarks()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QString error;
    const std::optional<QJsonDocument> document = JsonReader::parse(text, &error);
    // An empty key in the table stands for refusal, so this table cannot hold an accepted object
    // whose key is empty.
    QCOMPARE(document.has_value(), !key.isEmpty());
    QCOMPARE(error.isEmpty(), !key.isEmpty());
    if (!document)
        return;
    QCOMPARE(document->object().keys(), QStringList{ key });
    QCOMPARE(document->object().value(key).toString(), value);
}

// The tests need no GUI, so this main sets up only a core application. The moc output is included
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(tst_JsonReader)
#include "tst_json_reader.moc"

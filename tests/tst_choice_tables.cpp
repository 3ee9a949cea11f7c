/*
 * Pins the choice tables returned by Constant: their row counts, their order, and the names and
 * strings stored in each row. Three of the tests are data driven: a _data slot fills a table, and
 * Qt Test runs the slot of the same name once per row, where QFETCH reads the columns. The other
 * two walk a table in a loop, one looking up sound files in the Qt resources and one recomputing
 * day counts from the titles. The tests share no state, so they can run in any order.
 */
#include "constant/choice_tables.h"

#include <QFile>
#include <QSet>
#include <QtTest>

class tst_ChoiceTables : public QObject
{
    Q_OBJECT

private slots:
    void textSizes_data();
    void textSizes();
    void soundLists_data();
    void soundLists();
    void soundAssetsAreBundled();
    void dates_data();
    void dates();
    void dateValuesMatchTheirTitles();
};

void tst_ChoiceTables::textSizes_data()
{
    // The column names and types must match the QFETCH calls in textSizes(), which look them up by
    // name at run time.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("storedText");

    QTest::newRow("small") << 0 << QStringLiteral("kds_small") << QStringLiteral("-2");
    QTest::newRow("medium") << 1 << QStringLiteral("kds_medium") << QStringLiteral("0");
    QTest::newRow("large") << 2 << QStringLiteral("kds_large") << QStringLiteral("2");
    QTest::newRow("extra large") << 3 << QStringLiteral("kds_extra_large") << QStringLiteral("4");
}

void tst_ChoiceTables::textSizes()
{
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(QString, storedText);
    // QCOMPARE leaves the function when it fails, so a table that is too short is reported here
    // before at() can run past its end.
    QCOMPARE(Constant::textSizes().size(), 4);
    const TextSize &entry = Constant::textSizes().at(position);
    QCOMPARE(entry.name, name);
    // The stored "textSize" is the decimal text of value.
    QCOMPARE(QString::number(entry.value), storedText);
}

void tst_ChoiceTables::soundLists_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");

    // The silent entry has no path. A null QString compares equal to an empty one, so the table
    // may hold either.
    QTest::newRow("silent") << 0 << QStringLiteral("kds_silent") << QString();
    QTest::newRow("back") << 1 << QStringLiteral("Back notification") << QStringLiteral("assets/sounds/back.wav");
    QTest::newRow("bell") << 2 << QStringLiteral("Bell alert") << QStringLiteral("assets/sounds/bell.wav");
    QTest::newRow("door bell") << 3 << QStringLiteral("Door bell alert")
                               << QStringLiteral("assets/sounds/door_bell.wav");
    QTest::newRow("pop") << 4 << QStringLiteral("Pop notification")
                         << QStringLiteral("assets/sounds/pop_alert.mp3");
    QTest::newRow("remove") << 5 << QStringLiteral("Remove alert") << QStringLiteral("assets/sounds/remove.wav");
}

void tst_ChoiceTables::soundLists()
{
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(QString, path);
    // Both lists must hold the same six rows in the same order, so one data table serves for both.
    for (const QList<Sound> *list : { &Constant::notificationSounds(), &Constant::abortSounds() }) {
        QCOMPARE(list->size(), 6);
        QCOMPARE(list->at(position).name, name);
        QCOMPARE(list->at(position).value, path);
    }
}

void tst_ChoiceTables::soundAssetsAreBundled()
{
    for (const Sound &sound : Constant::notificationSounds()) {
        if (sound.value.isEmpty())
            continue;
        // The tables store paths without a prefix; ":/" turns "assets/sounds/back.wav" into the
        // resource path ":/assets/sounds/back.wav".
        QVERIFY2(QFile::exists(QStringLiteral(":/") + sound.value), qPrintable(sound.value));
    }
}

void tst_ChoiceTables::dates_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("value");

    const char *rows[][2] = { { "1 day", "1" },  { "2 day", "2" },   { "3 day", "3" },
                              { "4 day", "4" },  { "5 day", "5" },   { "6 day", "6" },
                              { "1 week", "7" }, { "2 week", "14" }, { "3 week", "21" },
                              { "1 month", "30" } };
    int position = 0;
    for (const auto &row : rows) {
        // The running position ties each row to its index in Constant::dates(), so the order of
        // the array above is part of what is tested.
        QTest::newRow(row[0]) << position++ << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
    }
}

void tst_ChoiceTables::dates()
{
    QFETCH(int, position);
    QFETCH(QString, title);
    QFETCH(QString, value);
    QCOMPARE(Constant::dates().size(), 10);
    QCOMPARE(Constant::dates().at(position).title, title);
    QCOMPARE(Constant::dates().at(position).value, value);
}

void tst_ChoiceTables::dateValuesMatchTheirTitles()
{
    // A title is a count, one blank and a unit word that is itself a translation key.
    const QHash<QString, int> unitDays = { { QStringLiteral("day"), 1 },
                                           { QStringLiteral("week"), 7 },
                                           { QStringLiteral("month"), 30 } };
    QSet<QString> values;
    for (const DateChoice &date : Constant::dates()) {
        const QStringList parts = date.title.split(QLatin1Char(' '));
        QCOMPARE(parts.size(), 2);
        QVERIFY2(unitDays.contains(parts.at(1)), qPrintable(date.title));
        bool ok = false;
        const int count = parts.at(0).toInt(&ok);
        QVERIFY(ok);
        // For "2 week" the parts are "2" and "week", so the stored value has to be 2 * 7, written
        // as "14".
        QCOMPARE(date.value, QString::number(count * unitDays.value(parts.at(1))));
        values.insert(date.value);
    }
    // The set drops duplicates, so equal sizes mean that no two choices stand for the same number
    // of days. Adding "7 day" beside "1 week" would fail here.
    QCOMPARE(values.size(), Constant::dates().size());
}

QTEST_GUILESS_MAIN(tst_ChoiceTables)
#include "tst_choice_tables.moc"

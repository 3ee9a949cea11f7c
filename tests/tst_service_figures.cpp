// The manager's figures from speed-of-service records: the nearest-rank percentile, the day
// and week boundaries at local midnight, per-station make times, today's hours, no data.
#include "models/service_figures.h"
#include "storage/service_time_export.h"

#include <QTimeZone>
#include <QtTest>

namespace {

// Baku: UTC+4 all year, so the boundaries do not depend on the machine's zone.
const QTimeZone Zone(4 * 3600);

// A moment in January 2027, given by its day. Omitted parts are zero, so at(12, 0) is midnight at
// the start of the 12th.
QDateTime at(int day, int hour, int minute = 0, int second = 0, int msec = 0)
{
    return QDateTime(QDate(2027, 1, day), QTime(hour, minute, second, msec), Zone);
}

// 15:30 on the 12th. Today therefore starts at midnight on the 12th, and the week, which is today
// and the six days before it, at midnight on the 6th.
const QDateTime Now = at(12, 15, 30);

qint64 ms(const QDateTime &moment)
{
    return moment.toMSecsSinceEpoch();
}

// Builds one block that starts a minute after it is received and finishes makeSeconds later.
// Without makeSeconds it has no start, and with finished false it has no finish, whatever
// makeSeconds says.
ServiceTime record(const QString &station, const QString &cid, const QDateTime &received,
                   std::optional<qint64> makeSeconds, bool finished = true)
{
    ServiceTime r;
    r.receiptCid = cid;
    // Joins station and receipt, so two stations of one receipt differ here while sharing
    // receiptCid.
    r.stationHash = station + QStringLiteral("-") + cid;
    r.receiptId = cid;
    r.stationName = station;
    r.lineCount = 1;
    r.receivedMs = ms(received);
    const qint64 startedMs = r.receivedMs + 60 * 1000;
    if (makeSeconds)
        r.startedMs = startedMs;
    // A block that was not started still gets a finish, 60 + 45 = 105 seconds after it was
    // received.
    if (finished)
        r.finishedMs = startedMs + makeSeconds.value_or(45) * 1000;
    return r;
}

} // namespace

class tst_ServiceFigures : public QObject
{
    Q_OBJECT
private slots:
    void percentile_data();
    void percentile();
    void dayBoundaries_data();
    void dayBoundaries();
    void stationMakeTimes();
    void todayByHour();
    void noRecords();
    void screenAndExportAgree_data();
    void screenAndExportAgree();
};

// Nearest rank takes the value at position p/100 times the count, rounded up, in sorted order. Ten
// values at 90 give the 9th; eleven give 9.9, so the 10th; four give 3.6, so the 4th, which is the
// slow one. Two values at 1 give 0.02, which rounds up to the first.
void tst_ServiceFigures::percentile_data()
{
    QTest::addColumn<QList<qint64>>("values");
    QTest::addColumn<double>("p");
    QTest::addColumn<qint64>("expected"); // -1: none

    QTest::newRow("no values") << QList<qint64>{} << 90.0 << qint64(-1);
    QTest::newRow("one value") << QList<qint64>{ 42 } << 90.0 << qint64(42);
    QTest::newRow("ten values, 90th is the 9th") << QList<qint64>{ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }
                                                 << 90.0 << qint64(9);
    QTest::newRow("eleven values, rank rounds up to the 10th")
            << QList<qint64>{ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } << 90.0 << qint64(10);
    QTest::newRow("100th is the largest") << QList<qint64>{ 3, 1, 2 } << 100.0 << qint64(3);
    QTest::newRow("unsorted, median") << QList<qint64>{ 30, 10, 20 } << 50.0 << qint64(20);
    QTest::newRow("one slow block of four reaches the 90th")
            << QList<qint64>{ 5, 5, 5, 100 } << 90.0 << qint64(100);
    QTest::newRow("tiny p is the smallest") << QList<qint64>{ 7, 9 } << 1.0 << qint64(7);
}

void tst_ServiceFigures::percentile()
{
    QFETCH(QList<qint64>, values);
    QFETCH(double, p);
    QFETCH(qint64, expected);
    const std::optional<qint64> result = ServiceFigures::percentile(values, p);
    // An absent result becomes -1, a number that none of the rows holds as a value.
    QCOMPARE(result.value_or(-1), expected);
}

// The two int columns are counts for a single block: 1 if it falls inside the period and 0 if not.
// The rows sit on both sides of each midnight, one millisecond apart.
void tst_ServiceFigures::dayBoundaries_data()
{
    QTest::addColumn<QDateTime>("finished");
    QTest::addColumn<int>("today");
    QTest::addColumn<int>("week");

    QTest::newRow("midnight today") << at(12, 0) << 1 << 1;
    QTest::newRow("last millisecond of yesterday") << at(11, 23, 59, 59, 999) << 0 << 1;
    QTest::newRow("just now") << at(12, 15, 29) << 1 << 1;
    QTest::newRow("midnight six days ago") << at(6, 0) << 0 << 1;
    QTest::newRow("last millisecond seven days ago") << at(5, 23, 59, 59, 999) << 0 << 0;
    QTest::newRow("eight days ago") << at(4, 12) << 0 << 0;
}

void tst_ServiceFigures::dayBoundaries()
{
    QFETCH(QDateTime, finished);
    QFETCH(int, today);
    QFETCH(int, week);

    // record() would put the finish 240 seconds too early (60 + 300 after a receipt 600 before),
    // so both marks are set again below. In the row for midnight today the block is received at
    // 23:50 and started at 23:55 the day before: the finish alone decides the day.
    ServiceTime r = record(QStringLiteral("Grill"), QStringLiteral("c"), finished.addSecs(-600), 300);
    r.startedMs = ms(finished) - 300 * 1000;
    r.finishedMs = ms(finished);
    const ServiceFigures figures({ r }, Now);
    QCOMPARE(figures.finishedToday(), today);
    QCOMPARE(figures.finishedWeek(), week);
    // A block finished in the week shows in its station's figures; one before it does not.
    QCOMPARE(figures.stations().size(), week);
}

// Mixes timed blocks with ones that must drop out of some figures, and checks the totals against
// the two stations.
void tst_ServiceFigures::stationMakeTimes()
{
    const QList<ServiceTime> records{
        record(QStringLiteral("Grill"), QStringLiteral("a"), at(12, 9), 60),
        record(QStringLiteral("Grill"), QStringLiteral("b"), at(11, 9), 120),
        record(QStringLiteral("Grill"), QStringLiteral("c"), at(10, 9), 181),
        // Finished without being started: counted, but with no make time.
        record(QStringLiteral("Grill"), QStringLiteral("d"), at(12, 10), std::nullopt),
        // Not finished: neither.
        record(QStringLiteral("Grill"), QStringLiteral("e"), at(12, 11), 999, false),
        record(QStringLiteral("Bar, \"front\""), QStringLiteral("a"), at(12, 9), 30),
        // Finished before the week.
        record(QStringLiteral("Bar, \"front\""), QStringLiteral("f"), at(1, 9), 500),
    };
    const ServiceFigures figures(records, Now);
    // Grill a, b, c and d, and Bar a. The unfinished e is left out, and so is Bar f from the 1st.
    QCOMPARE(figures.finishedWeek(), 5);
    // Grill a and d, and Bar a.
    QCOMPARE(figures.finishedToday(), 3);
    QCOMPARE(figures.stations().size(), 2);

    // Bar is listed first although the records begin with Grill. The reference points into
    // figures, so it is good for as long as figures lives.
    const ServiceFigures::StationFigures &bar = figures.stations().at(0);
    QCOMPARE(bar.name, QStringLiteral("Bar, \"front\""));
    QCOMPARE(bar.finished, 1);
    QCOMPARE(bar.timed, 1);
    // With the block from the 1st included, the average would be (30 + 500) / 2 = 265.
    QCOMPARE(bar.averageSeconds.value_or(-1), 30.0);
    QCOMPARE(bar.p90Seconds.value_or(-1), qint64(30));

    const ServiceFigures::StationFigures &grill = figures.stations().at(1);
    QCOMPARE(grill.name, QStringLiteral("Grill"));
    // Four finished but three timed: d has a finish and no start, so it adds to the count and
    // stays out of the average and the percentile.
    QCOMPARE(grill.finished, 4);
    QCOMPARE(grill.timed, 3);
    QCOMPARE(grill.averageSeconds.value_or(-1), (60.0 + 120.0 + 181.0) / 3);
    // Three values at the 90th percentile give 2.7, rounded up to the third, which is the largest.
    QCOMPARE(grill.p90Seconds.value_or(-1), qint64(181));
}

// Orders are counted by receipt in the hour they were received, while the average runs over the
// blocks that have a make time.
void tst_ServiceFigures::todayByHour()
{
    const QList<ServiceTime> records{
        // One receipt with two stations counts once.
        record(QStringLiteral("Grill"), QStringLiteral("a"), at(12, 12, 10), 100),
        record(QStringLiteral("Bar"), QStringLiteral("a"), at(12, 12, 11), 50),
        record(QStringLiteral("Grill"), QStringLiteral("b"), at(12, 12, 59, 59), 300, false),
        record(QStringLiteral("Grill"), QStringLiteral("c"), at(12, 0, 0), 90),
        // Yesterday's last minute is not today's.
        record(QStringLiteral("Grill"), QStringLiteral("d"), at(11, 23, 59), 10),
    };
    const ServiceFigures figures(records, Now);
    // One entry for each hour, quiet ones included, with the index equal to the hour, so a reader
    // may index straight by hour.
    QCOMPARE(figures.hours().size(), 24);
    for (int hour = 0; hour < 24; ++hour)
        QCOMPARE(figures.hours().at(hour).hour, hour);
    // Receipts a and b. The two stations of a count once, and b counts although it is unfinished;
    // it came in at 12:59:59 and was started after 13:00, and still belongs to 12.
    QCOMPARE(figures.hours().at(12).orders, 2);
    // The average is per block and not per receipt: (100 + 50) / 2, with nothing from the
    // unfinished b.
    QCOMPARE(figures.hours().at(12).averageMakeSeconds.value_or(-1), 75.0);
    QCOMPARE(figures.hours().at(0).orders, 1);
    QCOMPARE(figures.hours().at(0).averageMakeSeconds.value_or(-1), 90.0);
    QCOMPARE(figures.hours().at(23).orders, 0);
    // No data is an absent average, not zero, which would read as an instant kitchen.
    QVERIFY(!figures.hours().at(23).averageMakeSeconds);
    QVERIFY(!figures.hours().at(13).averageMakeSeconds);
}

// Without records the counts are zero and the station list is empty, but the 24 hours are still
// there with no averages.
void tst_ServiceFigures::noRecords()
{
    const ServiceFigures figures({}, Now);
    QCOMPARE(figures.finishedToday(), 0);
    QCOMPARE(figures.finishedWeek(), 0);
    QVERIFY(figures.stations().isEmpty());
    QCOMPARE(figures.hours().size(), 24);
    for (const ServiceFigures::HourFigures &hour : figures.hours()) {
        QCOMPARE(hour.orders, 0);
        QVERIFY(!hour.averageMakeSeconds);
    }
}

// Both moments are cut to whole seconds before they are subtracted. From 0.700 to 3.221 gives 3 -
// 0 = 3, from 0.900 to 1.418 gives 1, and from 0 to 2.999 gives 2, where rounding the length would
// give 3.
void tst_ServiceFigures::screenAndExportAgree_data()
{
    QTest::addColumn<qint64>("startedOffsetMs");
    QTest::addColumn<qint64>("finishedOffsetMs");
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("2.521 s across three seconds") << qint64(700) << qint64(3221) << qint64(3);
    QTest::newRow("0.518 s across a second") << qint64(900) << qint64(1418) << qint64(1);
    QTest::newRow("2.999 s within") << qint64(0) << qint64(2999) << qint64(2);
}

// A manager who checks the screen against the export sees one make time per block.
void tst_ServiceFigures::screenAndExportAgree()
{
    QFETCH(qint64, startedOffsetMs);
    QFETCH(qint64, finishedOffsetMs);
    QFETCH(qint64, seconds);

    // The make time of 0 is a placeholder, as both marks are replaced below. They are counted from
    // 09:01:00.000, a whole second, so the offsets alone decide where the seconds change.
    ServiceTime r = record(QStringLiteral("Grill"), QStringLiteral("a"), at(12, 9), 0);
    r.startedMs = ms(at(12, 9)) + 60 * 1000 + startedOffsetMs;
    r.finishedMs = ms(at(12, 9)) + 60 * 1000 + finishedOffsetMs;
    const ServiceFigures figures({ r }, Now);
    QCOMPARE(figures.stations().size(), 1);
    // With a single block the average is that block's own make time, so it can be held against the
    // export's column.
    QCOMPARE(figures.stations().first().averageSeconds.value_or(-1), double(seconds));

    // Row 0 holds the column names and row 1 the block. Lines end in CR LF, so the cut at LF
    // leaves a CR that trimmed() takes off.
    const QList<QByteArray> rows = ServiceTimeExport::csv({ r }, Zone).split('\n');
    QVERIFY(rows.size() >= 2);
    // A plain cut at commas works because no field of this record contains a comma or a quote.
    const QList<QByteArray> columns = rows.at(1).trimmed().split(',');
    QCOMPARE(columns.size(), 8);
    QCOMPARE(columns.at(6).toLongLong(), seconds); // started to finished
}

QTEST_GUILESS_MAIN(tst_ServiceFigures)
#include "tst_service_figures.moc"

/*
 * Checks the time shown for a station, from its products to the displayed text.
 * `StationTimer::start` derives a start value and a direction from the products and remembers the
 * tick it was started at; `secondsAt` then works out the value for a given tick, and
 * `FormatHelper::formatDuration` turns it into text. Ticks are passed in as plain numbers, so the
 * tests need no real clock and no waiting.
 */
#include "helper/format_helper.h"
#include "store_fixtures.h"
#include "widgets/station_timer.h"

#include <QtTest>

using namespace StoreFixtures;

namespace {

OrderProductPtr cooking(const char *hash, qint64 seconds, bool isDelay = false)
{
    OrderProductPtr p = line(QString::fromLatin1(hash), ProductStatus::inProgress, 1, seconds);
    p->isDelay = isDelay;
    return p;
}

// Carries seconds although it is not being cooked, so a timer that wrongly counted it would show a
// different start value.
OrderProductPtr idle(const char *hash, ProductStatus status, qint64 seconds)
{
    return line(QString::fromLatin1(hash), status, 1, seconds);
}

} // namespace

class tst_StationTimer : public QObject
{
    Q_OBJECT
private slots:
    void startValue_data();
    void startValue();
    void countsDownAndStopsAtZero();
    void countsUpWhenDelayed();
    void shownText();
};

// The start value is the largest time among the products in progress, or 0 without any. The timer
// counts as delayed unless at least one product in progress is not delayed: 30 on time with 700
// delayed starts at 700 and is not delayed.
void tst_StationTimer::startValue_data()
{
    QTest::addColumn<QList<OrderProductPtr>>("products");
    QTest::addColumn<bool>("isDelay");
    QTest::addColumn<qint64>("start");

    QTest::newRow("largest of two running")
            << QList<OrderProductPtr>{cooking("a", 300), cooking("b", 540)} << false << qint64(540);
    QTest::newRow("a delayed one counts in the largest")
            << QList<OrderProductPtr>{cooking("a", 30), cooking("b", 700, true)} << false
            << qint64(700);
    QTest::newRow("all running ones delayed")
            << QList<OrderProductPtr>{cooking("a", 12, true), cooking("b", 80, true)} << true
            << qint64(80);
    QTest::newRow("new and ready products are not timed")
            << QList<OrderProductPtr>{idle("a", ProductStatus::new_, 900),
                                      idle("b", ProductStatus::ready, 800), cooking("c", 60)}
            << false << qint64(60);
    // With nothing in progress there is no product on time, so the delayed case applies and
    // counting starts from 0.
    QTest::newRow("nothing in progress: delayed from 0")
            << QList<OrderProductPtr>{idle("a", ProductStatus::ready, 900)} << true << qint64(0);
    QTest::newRow("no products") << QList<OrderProductPtr>{} << true << qint64(0);
}

void tst_StationTimer::startValue()
{
    QFETCH(QList<OrderProductPtr>, products);
    QFETCH(bool, isDelay);
    QFETCH(qint64, start);
    const StationTimer timer = StationTimer::start(
            station(QStringLiteral("s"), products, StationStatus::inProgress), 7);
    QCOMPARE(timer.isDelay(), isDelay);
    QCOMPARE(timer.startSeconds(), start);
    // Asking at the starting tick, 7, means zero seconds have passed, so the start value comes
    // back unchanged.
    QCOMPARE(timer.secondsAt(7), start);
}

void tst_StationTimer::countsDownAndStopsAtZero()
{
    const StationTimer timer =
            StationTimer::start(station(QStringLiteral("s"), {cooking("a", 3)}), 100);
    // Elapsed time is the tick minus 100: 3 - 1 = 2 at 101. At 110 the difference would be -7,
    // which is held at 0.
    QCOMPARE(timer.secondsAt(101), 2);
    QCOMPARE(timer.secondsAt(103), 0);
    QCOMPARE(timer.secondsAt(110), 0);
    // A tick from before the start (a clock restarted meanwhile) shows the start value.
    QCOMPARE(timer.secondsAt(90), 3);
}

void tst_StationTimer::countsUpWhenDelayed()
{
    const StationTimer timer =
            StationTimer::start(station(QStringLiteral("s"), {cooking("a", 5, true)}), 0);
    QCOMPARE(timer.secondsAt(1), 6);
    // A delayed timer adds the elapsed time instead, 5 + 60 = 65.
    QCOMPARE(timer.secondsAt(60), 65);
}

void tst_StationTimer::shownText()
{
    // Two products with 300 and 540 seconds left show 09:00 and count down.
    const StationTimer timer = StationTimer::start(
            station(QStringLiteral("s"), {cooking("a", 300), cooking("b", 540)}), 0);
    QCOMPARE(FormatHelper::formatDuration(timer.secondsAt(0)), QStringLiteral("09:00"));
    // 540 seconds are nine full minutes; one second later 539 is 8 minutes and 59 seconds.
    QCOMPARE(FormatHelper::formatDuration(timer.secondsAt(1)), QStringLiteral("08:59"));
    // From an hour on the hours are shown: 3,900 seconds read 1:05:00.
    const StationTimer longOne =
            StationTimer::start(station(QStringLiteral("s"), {cooking("a", 3900)}), 0);
    QCOMPARE(FormatHelper::formatDuration(longOne.secondsAt(0)), QStringLiteral("1:05:00"));
}

QTEST_GUILESS_MAIN(tst_StationTimer)
#include "tst_station_timer.moc"

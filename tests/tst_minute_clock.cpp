// The tab bar's clock: it turns at the start of each minute and never drifts.

#include "widgets/minute_clock.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The 10th of March 2024 unless told otherwise; the day is a parameter so that a row can cross
// midnight.
QDateTime at(int hour, int minute, int second, int msec = 0, int day = 10)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second, msec));
}

} // namespace

class TestMinuteClock : public QObject
{
    Q_OBJECT

private slots:
    void nextTick_data();
    void nextTick();
    void showsTheTimeAndAimsAtTheNextMinute();
    void earlyWakeWaitsForTheMinute();
    void lateWakeShowsTheNewMinute();
    void clockSetBackShowsTheNewTimeAtOnce();
    void turnsOnTheMinuteWithARealTimer();
};

void TestMinuteClock::nextTick_data()
{
    QTest::addColumn<QDateTime>("last");
    QTest::addColumn<QDateTime>("next");

    // A time exactly on a minute aims at the following one, 60000 ms away; 0 ms would wake the
    // clock again at once.
    QTest::newRow("on the minute") << at(12, 0, 0) << at(12, 1, 0);
    QTest::newRow("mid minute") << at(12, 0, 30, 500) << at(12, 1, 0);
    QTest::newRow("last millisecond") << at(12, 0, 59, 999) << at(12, 1, 0);
    QTest::newRow("a late tick") << at(12, 1, 0, 40) << at(12, 2, 0);
    // The date has to roll over too: from 23:59:10 on the 10th it is 50000 ms to 00:00:00 on the
    // 11th.
    QTest::newRow("midnight") << at(23, 59, 10) << at(0, 0, 0, 0, 11);
}

void TestMinuteClock::nextTick()
{
    QFETCH(QDateTime, last);
    QFETCH(QDateTime, next);
    QCOMPARE(MinuteClock::nextTick(last), next);
    QCOMPARE(MinuteClock::msecsToNextTick(last), last.msecsTo(next));
}

void TestMinuteClock::showsTheTimeAndAimsAtTheNextMinute()
{
    QDateTime now = at(9, 5, 30, 250);
    MinuteClock clock;
    // The clock reads now through a reference, so a test moves time by assigning to it and then
    // calling tick() by hand.
    clock.setClock([&] { return now; });
    QCOMPARE(clock.text(), QStringLiteral("09:05"));
    QCOMPARE(clock.nextTickAt(), at(9, 6, 0));
    QVERIFY(clock.isRunning());
}

void TestMinuteClock::earlyWakeWaitsForTheMinute()
{
    QDateTime now = at(12, 0, 30);
    MinuteClock clock;
    clock.setClock([&] { return now; });
    QSignalSpy changed(&clock, &MinuteClock::textChanged);
    // A wake 5 ms short of 12:01 must change nothing and keep the timer running for the rest of
    // the minute.
    now = at(12, 0, 59, 995);
    clock.tick();
    QCOMPARE(clock.text(), QStringLiteral("12:00"));
    QCOMPARE(clock.nextTickAt(), at(12, 1, 0));
    QVERIFY(clock.isRunning());
    QCOMPARE(changed.count(), 0);
}

void TestMinuteClock::lateWakeShowsTheNewMinute()
{
    QDateTime now = at(12, 0, 30);
    MinuteClock clock;
    clock.setClock([&] { return now; });
    QSignalSpy changed(&clock, &MinuteClock::textChanged);
    now = at(12, 1, 0, 20);
    clock.tick();
    QCOMPARE(clock.text(), QStringLiteral("12:01"));
    // The target is the next full minute and not one minute after the wake, so being 20 ms late
    // does not add up.
    QCOMPARE(clock.nextTickAt(), at(12, 2, 0));
    QCOMPARE(changed.count(), 1);
}

void TestMinuteClock::clockSetBackShowsTheNewTimeAtOnce()
{
    QDateTime now = at(12, 0, 30);
    MinuteClock clock;
    clock.setClock([&] { return now; });
    // The old target of 12:01 is now more than an hour away; waiting for it would leave 12:00 on
    // show.
    now = at(11, 0, 10);
    clock.tick();
    QCOMPARE(clock.text(), QStringLiteral("11:00"));
    QCOMPARE(clock.nextTickAt(), at(11, 1, 0));
}

void TestMinuteClock::turnsOnTheMinuteWithARealTimer()
{
    // A clock 300 ms before the turn of a minute, running at real speed.
    const QDateTime start = QDateTime::currentDateTime();
    // Adding this fixed distance to the real time makes the clock start at about 14:59:59.700 and
    // run on from there.
    const qint64 offset = start.msecsTo(at(14, 59, 59, 700));
    MinuteClock clock;
    clock.setClock([offset] { return QDateTime::currentDateTime().addMSecs(offset); });
    QCOMPARE(clock.text(), QStringLiteral("14:59"));
    QTRY_COMPARE_WITH_TIMEOUT(clock.text(), QStringLiteral("15:00"), 3000);
    QCOMPARE(clock.nextTickAt(), at(15, 1, 0));
}

QTEST_MAIN(TestMinuteClock)

#include "tst_minute_clock.moc"

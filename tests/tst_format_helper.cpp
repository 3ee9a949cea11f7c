// Text sizes, durations and clock times as the board shows them.

#include "helper/format_helper.h"
#include "helper/helper.h"

#include <QDateTime>
#include <QTest>

// Runs the same table rows through FormatHelper and through Helper, so the two entry points must
// give the same text; only formatClock is checked on FormatHelper alone.
class TestFormatHelper : public QObject
{
    Q_OBJECT

private slots:
    void getTextSize_data();
    void getTextSize();
    void formatDuration_data();
    void formatDuration();
    void formatTime12_data();
    void formatTime12();
    void formatClock();
};

void TestFormatHelper::getTextSize_data()
{
    QTest::addColumn<double>("base");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<double>("size");

    // The setting is a signed number in text form that is added to the base: 14 with "-2" gives
    // 12.
    QTest::newRow("small") << 14.0 << QStringLiteral("-2") << 12.0;
    QTest::newRow("medium") << 14.0 << QStringLiteral("0") << 14.0;
    QTest::newRow("large") << 14.0 << QStringLiteral("2") << 16.0;
    QTest::newRow("extra large") << 18.0 << QStringLiteral("4") << 22.0;
    // Text that is not a number, or no text, leaves the base size unchanged.
    QTest::newRow("unreadable") << 14.0 << QStringLiteral("big") << 14.0;
    QTest::newRow("empty") << 14.0 << QString() << 14.0;
}

void TestFormatHelper::getTextSize()
{
    QFETCH(double, base);
    QFETCH(QString, setting);
    QFETCH(double, size);
    QCOMPARE(FormatHelper::getTextSize(base, setting), size);
    QCOMPARE(Helper::getTextSize(base, setting), size);
}

void TestFormatHelper::formatDuration_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00");
    QTest::newRow("seconds") << qint64(59) << QStringLiteral("00:59");
    QTest::newRow("a minute") << qint64(60) << QStringLiteral("01:00");
    QTest::newRow("last of the hour") << qint64(3599) << QStringLiteral("59:59");
    QTest::newRow("an hour") << qint64(3600) << QStringLiteral("1:00:00");
    QTest::newRow("an hour and more") << qint64(3661) << QStringLiteral("1:01:01");
    // 89 * 60 + 57 is 5397 seconds: one hour takes 3600, and the 1797 left are 29 minutes and 57
    // seconds.
    QTest::newRow("a long braise") << qint64(89 * 60 + 57) << QStringLiteral("1:29:57");
    QTest::newRow("past ten hours") << qint64(10 * 3600 + 5) << QStringLiteral("10:00:05");
    // The sign stands once before the whole text, and the parts come from the magnitude: 75 is 1
    // minute 15.
    QTest::newRow("negative") << qint64(-75) << QStringLiteral("-01:15");
    QTest::newRow("an hour late") << qint64(-(65 * 60 + 6)) << QStringLiteral("-1:05:06");
    // The magnitude of this value is one more than qint64 can hold, so negating it as a qint64
    // would overflow; the text must still be exact.
    QTest::newRow("lowest") << std::numeric_limits<qint64>::min()
                            << QStringLiteral("-2562047788015215:30:08");
}

void TestFormatHelper::formatDuration()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(FormatHelper::formatDuration(seconds), text);
    QCOMPARE(Helper::formatDuration(seconds), text);
}

void TestFormatHelper::formatTime12_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");

    QTest::newRow("after midnight") << QTime(0, 5) << QStringLiteral("12:05 AM");
    // Seconds are dropped, not rounded: 9:07:59 stays 09:07.
    QTest::newRow("morning") << QTime(9, 7, 59) << QStringLiteral("09:07 AM");
    QTest::newRow("noon") << QTime(12, 0) << QStringLiteral("12:00 PM");
    QTest::newRow("afternoon") << QTime(13, 30) << QStringLiteral("01:30 PM");
    QTest::newRow("late") << QTime(23, 59) << QStringLiteral("11:59 PM");
}

void TestFormatHelper::formatTime12()
{
    QFETCH(QTime, time);
    QFETCH(QString, text);
    // QDateTime reads the date and time as local time, so the rows expect the same text in
    // whatever time zone the test runs.
    const qint64 msecs = QDateTime(QDate(2024, 5, 6), time).toMSecsSinceEpoch();
    QCOMPARE(FormatHelper::formatTime12(msecs), text);
    QCOMPARE(Helper::formatTime12(msecs), text);
}

void TestFormatHelper::formatClock()
{
    QCOMPARE(FormatHelper::formatClock(QDateTime(QDate(2024, 5, 6), QTime(7, 3)).toMSecsSinceEpoch()),
             QStringLiteral("07:03"));
    QCOMPARE(FormatHelper::formatClock(QDateTime(QDate(2024, 5, 6), QTime(19, 45, 59)).toMSecsSinceEpoch()),
             QStringLiteral("19:45"));
}

// The moc include below is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFormatHelper)

#include "tst_format_helper.moc"

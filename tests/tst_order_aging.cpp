/*
 * Checks how the age of an open order is worked out, coloured and printed. The static parts of
 * OrderAging (level, text and oldest waiting line) are tested as plain functions from tables. A
 * live OrderAging is then driven by a fake clock and by thresholds kept in StorageHelper. That
 * storage is a singleton opened once in a temporary folder, so the feature settings are wiped
 * before each data row; otherwise one row's thresholds would leak into the next. Times of lines
 * and of the clock are in milliseconds, ages and thresholds handed to levelFor in seconds, and
 * stored settings in minutes.
 */
#include "helper/storage_helper.h"
#include "storage/settings_store.h"
#include "store_fixtures.h"
#include "widgets/order_aging.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace StoreFixtures;

namespace {

// In milliseconds, to be added to Noon or to a createdAt. It is qint64 so that products such as 20
// * Minute are computed in 64 bits and match the qint64 test columns without a cast.
constexpr qint64 Minute = 60 * 1000;
// Noon of a fixed day, as milliseconds since the epoch.
const qint64 Noon = QDateTime(QDate(2027, 1, 2), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();

// Builds on the shared line() fixture and overwrites just the fields that decide waiting time, so
// a row can say when a line came in and whether it is a cancellation.
OrderProductPtr lineAt(const QString &hash, ProductStatus status, qint64 createdAt,
                       bool isAbort = false)
{
    OrderProductPtr product = line(hash, status);
    product->createdAt = createdAt;
    product->isAbort = isAbort;
    return product;
}

} // namespace

class tst_OrderAging : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void levelFor_data();
    void levelFor();
    void formatAge_data();
    void formatAge();
    void waitingSinceIsTheOldestLineStillToMake_data();
    void waitingSinceIsTheOldestLineStillToMake();
    void ageFollowsTheClockAndTheSettings_data();
    void ageFollowsTheClockAndTheSettings();
    void unreadableStoredTimesGiveTheDefaults_data();
    void unreadableStoredTimesGiveTheDefaults();

private:
    // One folder serves the whole run. It must outlive the open storage, which is why
    // cleanupTestCase closes the storage before this member is destroyed with the test object.
    QTemporaryDir m_dataDir;
};

void tst_OrderAging::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    QVERIFY(StorageHelper::instance()->open(m_dataDir.path()));
}

// Qt Test runs this before each data row, not just before each test function. The row that sets 2
// and 4 minutes would otherwise leave them for "clock behind the line", which expects the
// defaults.
void tst_OrderAging::init()
{
    SettingsStore *settings = StorageHelper::instance()->settings();
    for (const QString &key : settings->keys(SettingsStore::Space::Features))
        settings->remove(SettingsStore::Space::Features, key);
}

void tst_OrderAging::cleanupTestCase()
{
    StorageHelper::instance()->close();
}

// Both limits are inclusive, and the rows sit on either side of each: with 300 and 600, an age of
// 299 is Fresh, 300 is Warning, 599 is still Warning and 600 is Late.
void tst_OrderAging::levelFor_data()
{
    QTest::addColumn<qint64>("age");
    QTest::addColumn<qint64>("warning");
    QTest::addColumn<qint64>("late");
    QTest::addColumn<int>("level");
    QTest::newRow("just in") << qint64(0) << qint64(300) << qint64(600) << int(OrderAging::Fresh);
    QTest::newRow("a second short of warning")
            << qint64(299) << qint64(300) << qint64(600) << int(OrderAging::Fresh);
    QTest::newRow("at the warning time")
            << qint64(300) << qint64(300) << qint64(600) << int(OrderAging::Warning);
    QTest::newRow("a second short of late")
            << qint64(599) << qint64(300) << qint64(600) << int(OrderAging::Warning);
    QTest::newRow("at the late time")
            << qint64(600) << qint64(300) << qint64(600) << int(OrderAging::Late);
    QTest::newRow("hours late") << qint64(7200) << qint64(300) << qint64(600) << int(OrderAging::Late);
    // Limits in the wrong order must not hide a late order. The age 400 is below the warning time
    // 500 but past the late time 300, and the answer is Late, so the late limit has to win over
    // the warning limit.
    QTest::newRow("late time under the warning time")
            << qint64(400) << qint64(500) << qint64(300) << int(OrderAging::Late);
}

void tst_OrderAging::levelFor()
{
    QFETCH(qint64, age);
    QFETCH(qint64, warning);
    QFETCH(qint64, late);
    QFETCH(int, level);
    QCOMPARE(int(OrderAging::levelFor(age, warning, late)), level);
}

// Below an hour the text is minutes and seconds, two digits each. From 3600 seconds on an unpadded
// hour comes first: 125 * 60 + 7 = 7507 seconds is 2 hours, 5 minutes and 7 seconds, so "2:05:07".
// A negative age is shown as zero.
void tst_OrderAging::formatAge_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00");
    QTest::newRow("seconds") << qint64(9) << QStringLiteral("00:09");
    QTest::newRow("minutes") << qint64(7 * 60 + 32) << QStringLiteral("07:32");
    QTest::newRow("an hour") << qint64(3600) << QStringLiteral("1:00:00");
    QTest::newRow("past two hours") << qint64(125 * 60 + 7) << QStringLiteral("2:05:07");
    QTest::newRow("negative") << qint64(-5) << QStringLiteral("00:00");
}

void tst_OrderAging::formatAge()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(OrderAging::formatAge(seconds), text);
}

void tst_OrderAging::waitingSinceIsTheOldestLineStillToMake_data()
{
    QTest::addColumn<Order>("order");
    QTest::addColumn<qint64>("since");

    // The smaller the number, the longer the wait: early is 20 minutes before Noon, late just 2.
    // Rows that must ignore a line give it the early stamp, so counting it by mistake would change
    // the result.
    const qint64 early = Noon - 20 * Minute;
    const qint64 middle = Noon - 10 * Minute;
    const qint64 late = Noon - 2 * Minute;

    QTest::newRow("one new line")
            << oneBlockOrder({lineAt(QStringLiteral("a"), ProductStatus::new_, middle)}) << middle;
    QTest::newRow("oldest of new and in progress, across blocks")
            << order(QStringLiteral("1"), QStringLiteral("c"),
                     {station(QStringLiteral("s"),
                              {lineAt(QStringLiteral("a"), ProductStatus::new_, late)}),
                      station(QStringLiteral("t"),
                              {lineAt(QStringLiteral("b"), ProductStatus::inProgress, middle)})})
            << middle;
    QTest::newRow("a ready line no longer counts")
            << oneBlockOrder({lineAt(QStringLiteral("a"), ProductStatus::ready, early),
                              lineAt(QStringLiteral("b"), ProductStatus::new_, late)})
            << late;
    QTest::newRow("a removed line no longer counts")
            << oneBlockOrder({lineAt(QStringLiteral("a"), ProductStatus::removed, early),
                              lineAt(QStringLiteral("b"), ProductStatus::inProgress, late)})
            << late;
    // The cancelled line is new and older than the other one, so neither its status nor its age
    // would exclude it. The result is late just because the cancellation is skipped.
    QTest::newRow("a cancellation is nothing to make")
            << order(QStringLiteral("1"), QStringLiteral("c"),
                     {station(QStringLiteral("s"),
                              {lineAt(QStringLiteral("a"), ProductStatus::new_, late)}),
                      station(QStringLiteral("x"),
                              {lineAt(QStringLiteral("b"), ProductStatus::new_, early, true)},
                              StationStatus::new_, true)})
            << late;
    // Zero stands for "nothing is waiting". The level and text methods take the same zero and
    // answer None and an empty string, as the last checks of ageFollowsTheClockAndTheSettings
    // show.
    QTest::newRow("all ready: no age")
            << oneBlockOrder({lineAt(QStringLiteral("a"), ProductStatus::ready, early)})
            << qint64(0);
    QTest::newRow("no stations: no age") << order(QStringLiteral("1"), QStringLiteral("c")) << qint64(0);
}

void tst_OrderAging::waitingSinceIsTheOldestLineStillToMake()
{
    QFETCH(Order, order);
    QFETCH(qint64, since);
    QCOMPARE(OrderAging::waitingSince(order), since);
}

void tst_OrderAging::ageFollowsTheClockAndTheSettings_data()
{
    QTest::addColumn<int>("warningMinutes"); // 0: the defaults (5 and 10)
    QTest::addColumn<int>("lateMinutes");
    QTest::addColumn<qint64>("waitedMs");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");

    // 4 * 60000 + 59999 = 299999 ms is one millisecond short of five minutes. It must count as 299
    // whole seconds; rounding up would give "05:00" and turn the order amber too early.
    QTest::newRow("defaults, fresh") << 0 << 0 << 4 * Minute + 59'999 << int(OrderAging::Fresh)
                                     << QStringLiteral("04:59");
    QTest::newRow("defaults, amber at 5 minutes")
            << 0 << 0 << 5 * Minute << int(OrderAging::Warning) << QStringLiteral("05:00");
    QTest::newRow("defaults, red at 10 minutes")
            << 0 << 0 << 10 * Minute << int(OrderAging::Late) << QStringLiteral("10:00");
    QTest::newRow("set to 2 and 4, amber") << 2 << 4 << 3 * Minute << int(OrderAging::Warning)
                                           << QStringLiteral("03:00");
    QTest::newRow("set to 2 and 4, red") << 2 << 4 << 4 * Minute << int(OrderAging::Late)
                                         << QStringLiteral("04:00");
    // A line stamped ahead of the clock (a clock set back) has waited no time yet.
    QTest::newRow("clock behind the line") << 0 << 0 << -3 * Minute << int(OrderAging::Fresh)
                                           << QStringLiteral("00:00");
}

void tst_OrderAging::ageFollowsTheClockAndTheSettings()
{
    QFETCH(int, warningMinutes);
    QFETCH(int, lateMinutes);
    QFETCH(qint64, waitedMs);
    QFETCH(int, level);
    QFETCH(QString, text);

    // The clock lambda captures this variable by reference, so assigning to it moves time for
    // aging without any sleeping.
    qint64 now = Noon;
    OrderAging aging;
    aging.setClock([&now] { return now; });
    QSignalSpy thresholds(&aging, &OrderAging::thresholdsChanged);
    // Zero means the row stores nothing, and since init() has emptied the feature keys, the
    // default limits apply. The spy is created before the setters so that their signal is counted.
    if (warningMinutes > 0) {
        StorageHelper::instance()->setAgingWarningMinutes(warningMinutes);
        StorageHelper::instance()->setAgingLateMinutes(lateMinutes);
        // Heard at once, without a restart.
        QVERIFY(thresholds.count() > 0);
        QCOMPARE(aging.warningSeconds(), warningMinutes * 60);
        QCOMPARE(aging.lateSeconds(), lateMinutes * 60);
        // In the features' key space, never among the setting keys.
        QVERIFY(StorageHelper::instance()
                        ->settings()
                        ->value(SettingsStore::Space::Settings, QStringLiteral("agingWarningMinutes"))
                        .isUndefined());
    }

    // Passed as a double, which holds a millisecond timestamp of this size exactly, so no second
    // is lost on the way.
    const double since = double(Noon);
    QCOMPARE(aging.level(since), int(OrderAging::Fresh));
    QCOMPARE(aging.text(since), QStringLiteral("00:00"));

    // Created after the thresholds are set and before the clock moves, so it counts just what
    // tick() emits. Changing the variable alone notifies nobody; each row moves the clock by a
    // nonzero amount, so one signal is expected.
    QSignalSpy ticks(&aging, &OrderAging::nowChanged);
    now = Noon + waitedMs;
    aging.tick();
    QCOMPARE(ticks.count(), waitedMs == 0 ? 0 : 1);
    QCOMPARE(aging.level(since), level);
    QCOMPARE(aging.text(since), text);
    // Nothing to make: no age, whatever the time.
    QCOMPARE(aging.level(0), int(OrderAging::None));
    QCOMPARE(aging.text(0), QString());
}

// Each value fails a different demand on a stored time: being a number, being above zero, being
// whole, and not exceeding a day (100000 minutes against 1440).
void tst_OrderAging::unreadableStoredTimesGiveTheDefaults_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::newRow("text") << QJsonValue(QStringLiteral("ten"));
    QTest::newRow("zero") << QJsonValue(0);
    QTest::newRow("negative") << QJsonValue(-4);
    QTest::newRow("fraction") << QJsonValue(2.5);
    QTest::newRow("more than a day") << QJsonValue(100000);
}

void tst_OrderAging::unreadableStoredTimesGiveTheDefaults()
{
    QFETCH(QJsonValue, stored);
    // Written straight into the store, past the setters, to imitate a settings file with bad
    // content. The getters have to fall back when they read it.
    SettingsStore *settings = StorageHelper::instance()->settings();
    settings->setValue(SettingsStore::Space::Features, QStringLiteral("agingWarningMinutes"), stored);
    settings->setValue(SettingsStore::Space::Features, QStringLiteral("agingLateMinutes"), stored);
    QCOMPARE(StorageHelper::instance()->getAgingWarningMinutes(),
             StorageHelper::DefaultAgingWarningMinutes);
    QCOMPARE(StorageHelper::instance()->getAgingLateMinutes(),
             StorageHelper::DefaultAgingLateMinutes);
}

QTEST_GUILESS_MAIN(tst_OrderAging)
#include "tst_order_aging.moc"

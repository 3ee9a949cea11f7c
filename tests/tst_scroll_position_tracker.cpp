/*
 * Checks how a scroll distance becomes a card position and when that position reaches the
 * notifier. The tracker divides the distance by the item width and rounds up, remembers the result
 * as its last index, and passes it on at once or after a set delay. The width and notifier are set
 * before any scrolling.
 */
#include "notifiers/scrollbar_position_notifier.h"
#include "screens/tabs/scroll_position_tracker.h"

#include <QSignalSpy>
#include <QtTest>

class tst_ScrollPositionTracker : public QObject
{
    Q_OBJECT
private slots:
    void positionFor_data();
    void positionFor();
    void reportsChangedPositionsWithinTheList();
    void readyTabReportsHalfASecondLater();
};

void tst_ScrollPositionTracker::positionFor_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("position");
    QTest::newRow("start") << 0.0 << 455.0 << 0;
    QTest::newRow("half a card") << 227.5 << 455.0 << 1;
    QTest::newRow("exactly one card") << 455.0 << 455.0 << 1;
    // 455.5 / 455 is just over 1 and rounds up to 2, while exactly 455 still gives 1.
    QTest::newRow("just past one card") << 455.5 << 455.0 << 2;
    QTest::newRow("overscroll before the start") << -80.0 << 455.0 << 0;
    // A width of 0 gives position 0 rather than a division by it.
    QTest::newRow("no width yet") << 300.0 << 0.0 << 0;
    QTest::newRow("ready tab width") << 720.0 << 355.0 << 3;
}

void tst_ScrollPositionTracker::positionFor()
{
    QFETCH(double, distance);
    QFETCH(double, width);
    QFETCH(int, position);
    QCOMPARE(ScrollPositionTracker::positionFor(distance, width), position);
}

void tst_ScrollPositionTracker::reportsChangedPositionsWithinTheList()
{
    ScrollbarPositionNotifier notifier;
    ScrollPositionTracker tracker;
    tracker.setNotifier(&notifier);
    tracker.setItemWidth(455.0);
    QSignalSpy spy(&notifier, &ScrollbarPositionNotifier::positionIndexChanged);
    QCOMPARE(notifier.positionIndex(), 4);

    tracker.scrolled(200.0, 6); // half a card: position 1
    QCOMPARE(notifier.positionIndex(), 1);
    QCOMPARE(tracker.lastIndex(), 1);
    tracker.scrolled(300.0, 6); // still the first card: nothing
    QCOMPARE(spy.count(), 1);
    // 2285 / 455 is about 5.02, so position 6. With 6 orders the highest one reported is 5, and
    // the last index stays too.
    tracker.scrolled(455.0 * 5 + 10, 6); // position 6 of 6 orders: beyond the list
    QCOMPARE(notifier.positionIndex(), 1);
    QCOMPARE(tracker.lastIndex(), 1);
    // 1830 / 455 is about 4.02, which gives 5, still within the list.
    tracker.scrolled(455.0 * 4 + 10, 6);
    QCOMPARE(notifier.positionIndex(), 5);
    // Back at the very start: 0, shown as 1.
    tracker.scrolled(0.0, 6);
    QCOMPARE(tracker.lastIndex(), 0);
    QCOMPARE(notifier.positionIndex(), 1);
    // The three changes are to 1, to 5 and back to 1.
    QCOMPARE(spy.count(), 3);
}

void tst_ScrollPositionTracker::readyTabReportsHalfASecondLater()
{
    ScrollbarPositionNotifier notifier;
    ScrollPositionTracker tracker;
    tracker.setNotifier(&notifier);
    tracker.setItemWidth(355.0);
    tracker.setDelay(500);
    QElapsedTimer clock;
    clock.start();

    // 400 / 355 rounds up to 2. The tracker holds it at once, while the notifier keeps its initial
    // 4 until the delay is over.
    tracker.scrolled(400.0, 9); // position 2
    QVERIFY(tracker.isPending());
    QCOMPARE(notifier.positionIndex(), 4);
    // Further scrolling in that half second changes nothing.
    tracker.scrolled(1100.0, 9);
    QCOMPARE(tracker.lastIndex(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(notifier.positionIndex(), 2, 2000);
    // Slightly under 500 ms, to allow for a timer that fires a little early.
    QVERIFY(clock.elapsed() >= 450);
    QVERIFY(!tracker.isPending());

    // With nothing pending the same distance now counts: 1100 / 355 is about 3.1, so 4.
    tracker.scrolled(1100.0, 9);
    QCOMPARE(tracker.lastIndex(), 4);
    QTRY_COMPARE_WITH_TIMEOUT(notifier.positionIndex(), 4, 2000);
}

QTEST_GUILESS_MAIN(tst_ScrollPositionTracker)
#include "tst_scroll_position_tracker.moc"

// The message bar's queue: one message at a time, each for its time or until swiped away.

#include "messanger/snack_bar_queue.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

// Each case builds its own SnackBarQueue, so no message or running timer passes from one case to
// the next.
class TestSnackBarQueue : public QObject
{
    Q_OBJECT

private slots:
    void showsForSixSecondsByDefault();
    void goesByItselfAfterItsTime();
    void messagesWaitTheirTurn();
    void swipeShowsTheNextAtOnce();
    void clearRemovesEverything();
};

void TestSnackBarQueue::showsForSixSecondsByDefault()
{
    SnackBarQueue queue;
    // The default is checked here because the later cases that wait for the timer shorten it to
    // keep the run fast.
    QCOMPARE(queue.displayMsecs(), 6000);
    QVERIFY(!queue.isVisible());
    queue.enqueue(QStringLiteral("t"), QStringLiteral("m"));
    QVERIFY(queue.isVisible());
    QVERIFY(queue.isTimerActive());
    // serial() goes up by one for each message that comes on screen: one message gives 1 here, and
    // three shown in turn give 3 in messagesWaitTheirTurn().
    QCOMPARE(queue.serial(), 1);
}

void TestSnackBarQueue::goesByItselfAfterItsTime()
{
    SnackBarQueue queue;
    queue.setDisplayMsecs(300);
    QSignalSpy dismissed(&queue, &SnackBarQueue::dismissed);
    QElapsedTimer clock;
    clock.start();
    queue.enqueue(QStringLiteral("Table updated"), QStringLiteral("Order 3"));
    QTRY_COMPARE_WITH_TIMEOUT(dismissed.count(), 1, 3000);
    // The limit is 10 ms below the 300 ms set above, because a timer may fire slightly early.
    QVERIFY(clock.elapsed() >= 290);
    QVERIFY(!queue.isVisible());
    QCOMPARE(dismissed.at(0).at(0).toString(), QStringLiteral("Table updated"));
    QCOMPARE(dismissed.at(0).at(1).toString(), QStringLiteral("Order 3"));
}

void TestSnackBarQueue::messagesWaitTheirTurn()
{
    SnackBarQueue queue;
    queue.setDisplayMsecs(200);
    queue.enqueue(QStringLiteral("a"), QStringLiteral("1"));
    queue.enqueue(QStringLiteral("b"), QStringLiteral("2"));
    queue.enqueue(QStringLiteral("c"), QStringLiteral("3"));
    QCOMPARE(queue.title(), QStringLiteral("a"));
    // pending() leaves out the message on screen: of three queued, a is shown and two wait.
    QCOMPARE(queue.pending(), 2);
    // Each message stays for 200 ms, so the polling has to catch b within that time for the count
    // of 1 below to hold.
    QTRY_COMPARE_WITH_TIMEOUT(queue.title(), QStringLiteral("b"), 2000);
    QCOMPARE(queue.pending(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(queue.title(), QStringLiteral("c"), 2000);
    QCOMPARE(queue.serial(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(!queue.isVisible(), 2000);
    QCOMPARE(queue.pending(), 0);
}

void TestSnackBarQueue::swipeShowsTheNextAtOnce()
{
    SnackBarQueue queue;
    QSignalSpy dismissed(&queue, &SnackBarQueue::dismissed);
    queue.enqueue(QStringLiteral("a"), QStringLiteral("1"));
    queue.enqueue(QStringLiteral("b"), QStringLiteral("2"));
    queue.dismiss();
    // Read without waiting, so dismiss() has to emit the signal and show b before it returns.
    QCOMPARE(dismissed.count(), 1);
    QCOMPARE(queue.title(), QStringLiteral("b"));
    // The next message gets a running timer of its own, otherwise it would stay until swiped away.
    QVERIFY(queue.isTimerActive());
    queue.dismiss();
    QVERIFY(!queue.isVisible());
    // A swipe on nothing changes nothing.
    queue.dismiss();
    QCOMPARE(dismissed.count(), 2);
}

void TestSnackBarQueue::clearRemovesEverything()
{
    SnackBarQueue queue;
    QSignalSpy dismissed(&queue, &SnackBarQueue::dismissed);
    queue.enqueue(QStringLiteral("a"), QStringLiteral("1"));
    queue.enqueue(QStringLiteral("b"), QStringLiteral("2"));
    queue.clear();
    QVERIFY(!queue.isVisible());
    QCOMPARE(queue.pending(), 0);
    QVERIFY(!queue.isTimerActive());
    // Two messages are removed but one signal is expected: a message still waiting goes without
    // one.
    QCOMPARE(dismissed.count(), 1);
}

QTEST_MAIN(TestSnackBarQueue)

#include "tst_snack_bar_queue.moc"

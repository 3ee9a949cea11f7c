/*
 * Checks the position a ScrollbarPositionNotifier holds after a series of setIndex() calls and how
 * many change signals it sends, which is one for each real change from the initial 4.
 */
#include "notifiers/scrollbar_position_notifier.h"

#include <QSignalSpy>
#include <QtTest>

class tst_ScrollbarPositionNotifier : public QObject
{
    Q_OBJECT

private slots:
    void startsAtFour();
    void setIndex_data();
    void setIndex();
};

void tst_ScrollbarPositionNotifier::startsAtFour()
{
    QCOMPARE(ScrollbarPositionNotifier().positionIndex(), 4);
}

void tst_ScrollbarPositionNotifier::setIndex_data()
{
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("notifications");
    QTest::newRow("a new position") << QList<int>{7} << 7 << 1;
    QTest::newRow("0 counts as 1") << QList<int>{0} << 1 << 1;
    QTest::newRow("the same position again") << QList<int>{4} << 4 << 0;
    // The 1 changes the initial 4 and notifies; the 0 then counts as 1, which is already held, so
    // no second signal follows.
    QTest::newRow("0 after 1 changes nothing") << QList<int>{1, 0} << 1 << 1;
    // Each step differs from the one before, 4 to 2 to 3 to 2, so all three notify.
    QTest::newRow("back and forth") << QList<int>{2, 3, 2} << 2 << 3;
}

void tst_ScrollbarPositionNotifier::setIndex()
{
    QFETCH(QList<int>, indexes);
    QFETCH(int, position);
    QFETCH(int, notifications);
    ScrollbarPositionNotifier notifier;
    QSignalSpy changed(&notifier, &ScrollbarPositionNotifier::positionIndexChanged);
    for (int index : indexes)
        notifier.setIndex(index);
    QCOMPARE(notifier.positionIndex(), position);
    QCOMPARE(changed.size(), notifications);
}

QTEST_GUILESS_MAIN(tst_ScrollbarPositionNotifier)
#include "tst_scrollbar_position_notifier.moc"

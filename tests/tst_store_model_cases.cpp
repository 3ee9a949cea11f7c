// The sequences the store's model check found, shrunk, played through the same path and
// compared with the same model after every step.
#include "model_check.h"
#include "model_step.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Steps = QList<ModelStep>;
// QTest columns keep their values as meta-types, so the list type is declared here before
// addColumn() uses it.
Q_DECLARE_METATYPE(Steps)

class tst_StoreModelCases : public QObject
{
    Q_OBJECT

private slots:
    void sequence_data();
    void sequence();
};

void tst_StoreModelCases::sequence_data()
{
    // Column names must match the variables that QFETCH reads in sequence(). In the rows, a
    // message lists cid, receipt id, table, sender and blocks; a block lists hash, station,
    // cancellation flag and lines; a line lists hash, count and planned time.
    QTest::addColumn<Steps>("steps");
    // Set while the store still has the fault the row shows: the row is then expected to
    // fail, and passing tells that the mark can go.
    QTest::addColumn<QString>("knownFault");
    using S = ModelStep;

    // Both blocks are b1, one ordering 3 lemons and one cancelling 1 of them. Only the
    // cancellation flag tells them apart, so the confirmation has to reach the second block and
    // not the order.
    QTest::newRow("partial cancellation repeating the block's hash")
            << Steps{S::message(u"c1"_s, u"5001"_s, u"T1"_s, 0, {{u"b1"_s, 3, false, {{u"lemon"_s, 3, 90}}}}),
                     S::message(u"c1"_s, u"5001"_s, u"T1"_s, 0, {{u"b1"_s, 3, true, {{u"lemon"_s, 1, 90}}}}),
                     S::confirm(u"c1"_s, u"b1"_s)}
            << QString();
    // The finish has to come before the clearing, so that the receipt has no unfinished line when
    // it is cleared.
    QTest::newRow("clearing an order whose only line was finished")
            << Steps{S::message(u"c2"_s, u"5002"_s, u"T3"_s, 0, {{u"b2.1"_s, 1, false, {{u"p2.1.1"_s, 1, 300}}}}),
                     S::stationFinish(u"c2"_s, u"b2.1"_s),
                     S::clearing(1)}
            << QString();
    // The first receipt comes from sender 1 and the second from sender 0. After the clearing, the
    // tap concerns only sender 0, so nothing is due for sender 1.
    QTest::newRow("no update for a terminal whose orders the clearing took")
            << Steps{S::message(u"c1"_s, u"5001"_s, u"T1"_s, 1, {{u"b1"_s, 1, false, {{u"p1"_s, 1, 60}}}}),
                     S::stationFinish(u"c1"_s, u"b1"_s),
                     S::clearing(1),
                     S::message(u"c2"_s, u"5002"_s, u"T2"_s, 0, {{u"b2"_s, 1, false, {{u"p2"_s, 1, 60}}}}),
                     S::productButton(u"c2"_s, u"b2"_s, u"p2"_s)}
            << QString();
    // The finish covers the only line, so the receipt has no cooking left when it moves from T1 to
    // T2.
    QTest::newRow("table move of a receipt whose food is all ready")
            << Steps{S::message(u"c1"_s, u"5001"_s, u"T1"_s, 0, {{u"b1.1"_s, 1, false, {{u"p1.1.1"_s, 1, 90}}}}),
                     S::stationFinish(u"c1"_s, u"b1.1"_s),
                     S::tableMove(u"c1"_s, u"T2"_s)}
            << QString();
    // The first message is itself a cancellation, with no order before it. Once it is confirmed,
    // c1 holds nothing else, and the move to T3 meets a receipt without any open food.
    QTest::newRow("table move of a receipt left with a confirmed cancellation")
            << Steps{S::message(u"c1"_s, u"5001"_s, u"T2"_s, 0, {{u"b1.1"_s, 1, true, {{u"p1.1.1"_s, 1, 60}}}}),
                     S::confirm(u"c1"_s, u"b1.1"_s, 0),
                     S::tableMove(u"c1"_s, u"T3"_s)}
            << QString();
    // The planned time is 20 and the clock moves by 200, so the line is 180 over when the dialog
    // sets it back. The tap must come first, or the line would not be running while the time
    // passes.
    QTest::newRow("product back to new after running over")
            << Steps{S::message(u"c1"_s, u"5001"_s, u"T2"_s, 0, {{u"b1.1"_s, 1, false, {{u"p1.1.1"_s, 1, 20}}}}),
                     S::productButton(u"c1"_s, u"b1.1"_s, u"p1.1.1"_s),
                     S::clock(200),
                     S::dialog(u"c1"_s, u"b1.1"_s, u"p1.1.1"_s, ProductStatus::new_)}
            << QString();
    // The same message arrives twice, giving two b1 blocks with equal lines. Cancelling one p1
    // leaves copies whose lines differ, so a line's position in one copy need not fit the other;
    // the tap has to find p2 by its hash.
    QTest::newRow("product tap on a repeated block a cancellation took a line from")
            << Steps{S::message(u"c1"_s, u"5001"_s, u"T1"_s, 0, {{u"b1"_s, 1, false, {{u"p1"_s, 1, 60}, {u"p2"_s, 1, 60}}}}),
                     S::message(u"c1"_s, u"5001"_s, u"T1"_s, 0, {{u"b1"_s, 1, false, {{u"p1"_s, 1, 60}, {u"p2"_s, 1, 60}}}}),
                     S::message(u"c1"_s, u"5001"_s, u"T1"_s, 0, {{u"x1"_s, 1, true, {{u"p1"_s, 1, 60}}}}),
                     S::confirm(u"c1"_s, u"x1"_s, 0),
                     S::productButton(u"c1"_s, u"b1"_s, u"p2"_s)}
            << QString();
    // The first copy is finished before the repeat arrives, so one b1 is ready and the other new.
    // The tap and the second finish name only b1 and must cope with both states.
    QTest::newRow("station finish of a repeated block after a tap on the repeat")
            << Steps{S::message(u"c1"_s, u"5001"_s, u"T1"_s, 0, {{u"b1"_s, 1, false, {{u"p1"_s, 1, 60}, {u"p2"_s, 1, 60}}}}),
                     S::stationFinish(u"c1"_s, u"b1"_s),
                     S::message(u"c1"_s, u"5001"_s, u"T1"_s, 0, {{u"b1"_s, 1, false, {{u"p1"_s, 1, 60}, {u"p2"_s, 1, 60}}}}),
                     S::productButton(u"c1"_s, u"b1"_s, u"p1"_s),
                     S::stationFinish(u"c1"_s, u"b1"_s)}
            << QString();
    // Three blocks carry b1.1: an order, its cancellation and a newer order. Only the last holds
    // p1.1.2, so stopping at the first block with a matching hash would miss the line the dialog
    // names.
    QTest::newRow("dialog on a line of a block whose hash an older block shares")
            << Steps{S::message(u"c1"_s, u"5001"_s, u"T1"_s, 0, {{u"b1.1"_s, 1, false, {{u"p1.1.1"_s, 1, 60}}}}),
                     S::message(u"c1"_s, u"5001"_s, u"T1"_s, 1, {{u"b1.1"_s, 1, true, {{u"p1.1.1"_s, 1, 60}}}}),
                     S::message(u"c1"_s, u"5001"_s, u"T1"_s, 1, {{u"b1.1"_s, 1, false, {{u"p1.1.1"_s, 1, 60}, {u"p1.1.2"_s, 1, 20}}}}),
                     S::confirm(u"c1"_s, u"b1.1"_s, 0),
                     S::dialog(u"c1"_s, u"b1.1"_s, u"p1.1.2"_s, ProductStatus::inProgress)}
            << QString();
    // The two b1.1 orders stand at stations 1 and 2, and x3 cancels at station 2. There p1.1.2
    // goes from 2 to 1 while p1.1.3 goes from 1 to 0. The tap names p1.1.2, which the older b1.1
    // never had.
    QTest::newRow("product tap on a line of a block whose hash an older block shares")
            << Steps{S::message(u"c1"_s, u"5001"_s, u"T2"_s, 0, {{u"b1.1"_s, 1, false, {{u"p1.1.1"_s, 1, 60}}}}),
                     S::message(u"c1"_s, u"5001"_s, u"T2"_s, 0, {{u"b1.1"_s, 2, false, {{u"p1.1.1"_s, 1, 60}, {u"p1.1.2"_s, 2, 60}, {u"p1.1.3"_s, 1, 300}}}}),
                     S::message(u"c1"_s, u"5001"_s, u"T2"_s, 0, {{u"x3"_s, 2, true, {{u"p1.1.1"_s, 1, 60}, {u"p1.1.2"_s, 1, 60}, {u"p1.1.3"_s, 1, 300}}}}),
                     S::confirm(u"c1"_s, u"x3"_s, 0),
                     S::productButton(u"c1"_s, u"b1.1"_s, u"p1.1.2"_s)}
            << QString();
    // Both b2.1 blocks contain p2.1.1, and the older one is already finished when the tap comes.
    // The last finish then meets a copy that was ready once before, beside one that was never
    // finished.
    QTest::newRow("station finish after a tap pulled a finished copy back")
            << Steps{S::message(u"c2"_s, u"5002"_s, u"T3"_s, 0, {{u"b2.1"_s, 1, false, {{u"p2.1.1"_s, 1, 90}, {u"p2.1.2"_s, 1, 300}}}}),
                     S::stationFinish(u"c2"_s, u"b2.1"_s),
                     S::message(u"c2"_s, u"5002"_s, u"T2"_s, 0, {{u"b2.1"_s, 2, false, {{u"p2.1.1"_s, 1, 90}, {u"p2.1.2"_s, 2, 300}, {u"p2.1.3"_s, 1, 90}}}, {u"b2.2"_s, 1, false, {{u"p2.2.1"_s, 2, 90}, {u"p2.2.2"_s, 1, 90}}}}),
                     S::productButton(u"c2"_s, u"b2.1"_s, u"p2.1.1"_s),
                     S::stationFinish(u"c2"_s, u"b2.1"_s)}
            << QString();
    // The tap and the dialog leave neither line new, so the station start finds nothing to move.
    // The recall directly after it shows how such an empty step is treated in the history.
    QTest::newRow("recall after a station start that moved no line")
            << Steps{S::message(u"c4"_s, u"5004"_s, u"Terrace"_s, 0, {{u"b4.1"_s, 1, false, {{u"p4.1.1"_s, 1, 20}, {u"p4.1.2"_s, 1, 90}}}}),
                     S::productButton(u"c4"_s, u"b4.1"_s, u"p4.1.2"_s),
                     S::dialog(u"c4"_s, u"b4.1"_s, u"p4.1.1"_s, ProductStatus::ready),
                     S::stationStart(u"c4"_s, u"b4.1"_s),
                     S::recall()}
            << QString();
    // The restart flag is true, the crash variant in the random check, and it comes straight after
    // the message. The finish and the clearing then work on a receipt that was rebuilt and not
    // received in this run.
    QTest::newRow("clearing after a receipt came back from the journal")
            << Steps{S::message(u"c4"_s, u"5004"_s, u"T3"_s, 0, {{u"b4.1"_s, 1, false, {{u"p4.1.1"_s, 1, 60}}}}),
                     S::restart(true),
                     S::stationFinish(u"c4"_s, u"b4.1"_s),
                     S::clearing(1)}
            << QString();
    // The clock passes the planned 20 by 10. There is no later step that could refresh the views,
    // so the comparison right after this one has to find the delay.
    QTest::newRow("a product running over shows on the Delay tab at once")
            << Steps{S::message(u"c1"_s, u"5001"_s, u"T1"_s, 0, {{u"b1"_s, 1, false, {{u"p1"_s, 1, 20}}}}),
                     S::productButton(u"c1"_s, u"b1"_s, u"p1"_s),
                     S::clock(30, true)}
            << QString();
    // The tap is made while c1 has receipt id 5001; the next message brings 5002 for the same cid.
    // The recall then has to find the tapped line although the receipt id has changed.
    QTest::newRow("recall after an addition under a new receipt id")
            << Steps{S::message(u"c1"_s, u"5001"_s, u"T1"_s, 0, {{u"b1"_s, 1, false, {{u"p1"_s, 1, 60}}}}),
                     S::productButton(u"c1"_s, u"b1"_s, u"p1"_s),
                     S::message(u"c1"_s, u"5002"_s, u"T1"_s, 0, {{u"b2"_s, 2, false, {{u"p2"_s, 1, 60}}}}),
                     S::recall()}
            << QString();
    // c1 arrives twice from sender 1 with c2 from sender 2 in between. The start and the finish
    // are each sent once and name only the shared hash b1, so both copies are in question.
    QTest::newRow("a repeated message started once, from another terminal's board")
            << Steps{S::message(u"c1"_s, u"5001"_s, u"T1"_s, 1, {{u"b1"_s, 1, false, {{u"p1"_s, 2, 60}, {u"p2"_s, 1, 90}}}}),
                     S::message(u"c2"_s, u"5002"_s, u"T2"_s, 2, {{u"b2"_s, 1, false, {{u"p3"_s, 1, 60}}}}),
                     S::message(u"c1"_s, u"5001"_s, u"T1"_s, 1, {{u"b1"_s, 1, false, {{u"p1"_s, 2, 60}, {u"p2"_s, 1, 90}}}}),
                     S::stationStart(u"c1"_s, u"b1"_s),
                     S::stationFinish(u"c1"_s, u"b1"_s)}
            << QString();
    // The first restart makes the store work from its stored receipts. The cancellation then
    // changes c3 while c5 is also there, and the second restart reads back what was written after
    // that change.
    QTest::newRow("stored index after a merge moved a receipt")
            << Steps{S::message(u"c3"_s, u"5003"_s, u"T3"_s, 0, {{u"b3.1"_s, 1, false, {{u"p3.1.1"_s, 1, 300}}}}),
                     S::message(u"c5"_s, u"5005"_s, u"T2"_s, 0, {{u"b5.1"_s, 1, false, {{u"p5.1.1"_s, 1, 300}}}}),
                     S::restart(false),
                     S::message(u"c3"_s, u"5003"_s, u"T3"_s, 0, {{u"x6"_s, 1, true, {{u"p3.1.1"_s, 1, 300}}}}),
                     S::restart(false)}
            << QString();
    // x3 takes the only p2.1.1 and so empties b2.1, the block in front of b2.2. The restart checks
    // that the stored position still leads to the right block.
    QTest::newRow("stored block index after a confirmed cancellation")
            << Steps{S::message(u"c2"_s, u"5002"_s, u"T3"_s, 0, {{u"b2.1"_s, 1, false, {{u"p2.1.1"_s, 1, 60}}}, {u"b2.2"_s, 1, false, {{u"p2.2.1"_s, 1, 60}}}}),
                     S::message(u"c2"_s, u"5002"_s, u"Terrace"_s, 0, {{u"x3"_s, 2, true, {{u"p2.1.1"_s, 1, 60}}}}),
                     S::confirm(u"c2"_s, u"x3"_s, 0),
                     S::restart(false)}
            << QString();
    // Two cancellations of 1 take the count of 2 down to 0. Both confirmations use occurrence 0,
    // since the first cancellation is gone after the clearing and no longer counts. The restart
    // stands before the recall because the random check offers no recall while a clearing has
    // happened since the start.
    QTest::newRow("recall of a confirmation that emptied a block, after a clearing")
            << Steps{S::message(u"c1"_s, u"5001"_s, u"Terrace"_s, 0, {{u"b1.1"_s, 1, false, {{u"p1.1.1"_s, 2, 60}}}}),
                     S::message(u"c1"_s, u"5001"_s, u"T2"_s, 0, {{u"b1.1"_s, 1, true, {{u"p1.1.1"_s, 1, 60}}}}),
                     S::confirm(u"c1"_s, u"b1.1"_s, 0),
                     S::clearing(0),
                     S::restart(false),
                     S::message(u"c1"_s, u"5001"_s, u"T2"_s, 0, {{u"b1.1"_s, 1, true, {{u"p1.1.1"_s, 1, 60}}}}),
                     S::confirm(u"c1"_s, u"b1.1"_s, 0),
                     S::recall()}
            << QString();
    // The second x2 has the hash of the cancellation that was confirmed and cleared, but now
    // cancels 2. The last action before the recall is the tap on p4.1.1, so that tap is what has
    // to be undone, with the new x2 left alone.
    QTest::newRow("recall of a tap beside a cleared cancellation and a newer one of its hash")
            << Steps{S::message(u"c1"_s, u"5001"_s, u"T1"_s, 1, {{u"x2"_s, 1, true, {{u"p1.1.1"_s, 1, 300}}}}),
                     S::message(u"c1"_s, u"5004"_s, u"Terrace"_s, 0, {{u"b4.1"_s, 1, false, {{u"p4.1.1"_s, 1, 60}}}}),
                     S::confirm(u"c1"_s, u"x2"_s, 0),
                     S::clearing(0),
                     S::restart(false),
                     S::message(u"c1"_s, u"5001"_s, u"T1"_s, 1, {{u"x2"_s, 1, true, {{u"p1.1.1"_s, 2, 300}}}}),
                     S::productButton(u"c1"_s, u"b4.1"_s, u"p4.1.1"_s),
                     S::recall()}
            << QString();
}

void tst_StoreModelCases::sequence()
{
    QFETCH(Steps, steps);
    QFETCH(QString, knownFault);
    // An empty text means that every step agreed with the model; otherwise it describes the
    // failure.
    const QString failure = ModelCheck::play(steps);
    if (!knownFault.isEmpty()) {
        // An expected failure is logged with the mark's text, so the real differences are printed
        // here or they would be lost.
        if (!failure.isEmpty())
            qInfo("%s", qPrintable(failure));
        // The mark applies to the next check only, so it must stand before QVERIFY2. An unexpected
        // pass counts as a test failure. Every row now has an empty mark, so this branch is idle.
        QEXPECT_FAIL("", qPrintable(knownFault), Continue);
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_GUILESS_MAIN(tst_StoreModelCases)
#include "tst_store_model_cases.moc"

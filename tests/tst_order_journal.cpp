// The journal of accepted orders: durable entries in arrival order, commits shared by the
// orders that arrive together, and a failed commit that keeps none of its orders.

#include "storage/order_journal.h"
#include "storage/sqlite_busy_wait.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <atomic>
#include <optional>
#include <thread>

namespace {

// What a single append callback reported. An empty seq alone is ambiguous, since it is both the
// starting state and the mark of a failed commit; done tells "not called yet" from "called with a
// failure".
struct Outcome
{
    std::optional<quint64> seq;
    QString error;
    bool done = false;
};

// A second connection to the same file, as another writer or a reader after a restart.
class OtherConnection
{
public:
    // The connection is registered under one fixed name, so two of these must not exist at the
    // same time. Qt ties a connection to the thread that made it, so a test that needs one in
    // another thread creates it there.
    explicit OtherConnection(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        db.setDatabaseName(path);
        db.open();
    }
    ~OtherConnection()
    {
        {
            // The inner scope ends this handle before removeDatabase() runs; Qt warns that the
            // connection is still in use when a handle or query outlives it. For the same reason
            // tests declare their queries after the OtherConnection, so that they are destroyed
            // first.
            QSqlDatabase db = QSqlDatabase::database(Name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(Name);
    }
    // Queries share the one connection, so a transaction begun through one of them holds until
    // another statement on this connection ends it.
    QSqlQuery query() const { return QSqlQuery(QSqlDatabase::database(Name, false)); }
    QList<QByteArray> messages() const
    {
        QList<QByteArray> rows;
        QSqlQuery q = query();
        q.exec(QStringLiteral("SELECT message FROM journal ORDER BY seq"));
        while (q.next())
            rows.append(q.value(0).toByteArray());
        return rows;
    }

private:
    static inline const QString Name = QStringLiteral("other");
};

} // namespace

class TestOrderJournal : public QObject
{
    Q_OBJECT

private slots:
    void entriesAreDurableInArrivalOrder();
    void arrivalsDuringACommitShareTheNext();
    void failedCommitKeepsNoneOfItsOrders();
    void commitWaitsOutAnotherWriter();
    void busyWaitSpendsItsTimeout_data();
    void busyWaitSpendsItsTimeout();
    void busyWaitGoesByTheClock_data();
    void busyWaitGoesByTheClock();
    void tableIsTheSharedOne();
    void fileGoneFromItsPathKeepsNoOrder_data();
    void fileGoneFromItsPathKeepsNoOrder();

private:
    // One directory serves the whole run, so each test names its own file; with a shared name the
    // rows of one test would turn up in the exact message lists of another.
    QTemporaryDir m_dir;
};

void TestOrderJournal::entriesAreDurableInArrivalOrder()
{
    const QString path = m_dir.filePath(QStringLiteral("order.sqlite"));
    OrderJournal journal;
    QString error;
    QVERIFY2(journal.open(path, &error), qPrintable(error));
    QSignalSpy appended(&journal, &OrderJournal::appended);

    std::vector<Outcome> outcomes(4);
    for (size_t i = 0; i < outcomes.size(); ++i) {
        // The four calls are made without returning to the event loop, so they count as arriving
        // together. The index is captured by value because the callbacks run after the loop
        // variable is gone.
        journal.append(QByteArray("m") + QByteArray::number(qulonglong(i)), QStringLiteral("a"),
                       [&outcomes, i](std::optional<quint64> seq, const QString &text) {
                           outcomes[i] = { seq, text, true };
                       },
                       QVariant(int(i) * 10));
    }
    QVERIFY(!outcomes.front().done); // not before the commit
    // QTRY_VERIFY runs the event loop while it waits, which is what lets the commit finish and the
    // callbacks arrive. A plain QVERIFY here would see the state from before the commit.
    QTRY_VERIFY(outcomes.back().done);
    QCOMPARE(journal.commitCount(), quint64(1));
    for (size_t i = 0; i < outcomes.size(); ++i) {
        QVERIFY(outcomes[i].seq);
        // The starting number is left open and just the step of one is checked: if the first order
        // got 1, the others must have 2, 3 and 4.
        if (i > 0)
            QCOMPARE(*outcomes[i].seq, *outcomes[i - 1].seq + 1);
    }
    QCOMPARE(appended.size(), 4);
    QCOMPARE(appended.at(2).at(0).toULongLong(), *outcomes[2].seq);
    QCOMPARE(appended.at(2).at(1).toByteArray(), QByteArray("m2"));
    QCOMPARE(appended.at(2).at(2).toString(), QStringLiteral("a"));
    // What the caller decoded travels with its own entry, so the merge need not read it again.
    for (qsizetype i = 0; i < appended.size(); ++i)
        QCOMPARE(qvariant_cast<QVariant>(appended.at(i).at(3)), QVariant(int(i) * 10));

    // On disk for any other reader, as the next start reads it.
    OtherConnection other(path);
    // Read while the journal still has the file open, so the rows must be there through the commit
    // itself and not through a close.
    QCOMPARE(other.messages(), (QList<QByteArray>{ "m0", "m1", "m2", "m3" }));
    QSqlQuery mode = other.query();
    QVERIFY(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
    QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
}

void TestOrderJournal::arrivalsDuringACommitShareTheNext()
{
    OrderJournal journal;
    QVERIFY(journal.open(m_dir.filePath(QStringLiteral("share.sqlite"))));
    std::vector<Outcome> later(3);
    bool firstDone = false;
    // The callback runs once the first commit has its result, so the three orders appended inside
    // it come too late for that commit and have to wait for another. The locals are captured by
    // reference and stay alive because the test waits for the last callback.
    journal.append("first", QStringLiteral("a"), [&](std::optional<quint64> seq, const QString &) {
        firstDone = seq.has_value();
        // What arrives while that commit ran.
        for (size_t i = 0; i < later.size(); ++i) {
            journal.append("later", QStringLiteral("a"),
                           [&later, i](std::optional<quint64> s, const QString &text) {
                               later[i] = { s, text, true };
                           });
        }
    });
    QTRY_VERIFY(later.back().done);
    QVERIFY(firstDone);
    // One commit for "first" and one for the three later orders together; a commit per order would
    // give 4.
    QCOMPARE(journal.commitCount(), quint64(2));
    QVERIFY(later.front().seq && later.back().seq);
}

void TestOrderJournal::failedCommitKeepsNoneOfItsOrders()
{
    const QString path = m_dir.filePath(QStringLiteral("busy.sqlite"));
    OrderJournal journal;
    // A wait of 50 ms makes the commit give up well within the time QTRY_VERIFY allows. With a
    // long timeout the check would run out before the journal reported its failure.
    journal.setBusyTimeout(50);
    QVERIFY(journal.open(path));
    QSignalSpy appended(&journal, &OrderJournal::appended);

    OtherConnection other(path);
    QSqlQuery lock = other.query();
    // Taken after open(), which needs to write the table itself. The lock stays with the
    // connection until the ROLLBACK below, so it covers the whole wait of the journal's commit.
    QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));

    std::vector<Outcome> outcomes(3);
    for (size_t i = 0; i < outcomes.size(); ++i) {
        journal.append("x", QStringLiteral("a"),
                       [&outcomes, i](std::optional<quint64> seq, const QString &text) {
                           outcomes[i] = { seq, text, true };
                       });
    }
    QTRY_VERIFY(outcomes.back().done);
    // Sharing a commit means sharing its failure: all three callbacks must come, each without a
    // number and with a text that says why.
    for (const Outcome &outcome : outcomes) {
        QVERIFY(!outcome.seq);
        QVERIFY(!outcome.error.isEmpty());
    }
    QCOMPARE(appended.size(), 0);
    // The transaction is ended before the table is read, so that the empty result reflects the
    // file as other connections see it, and so that the next commit finds the lock free.
    QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
    QVERIFY(other.messages().isEmpty());

    // The next commit is on its own again.
    Outcome next;
    journal.append("y", QStringLiteral("a"), [&next](std::optional<quint64> seq, const QString &text) {
        next = { seq, text, true };
    });
    QTRY_VERIFY(next.done);
    QVERIFY(next.seq);
    QCOMPARE(other.messages(), QList<QByteArray>{ "y" });
}

void TestOrderJournal::fileGoneFromItsPathKeepsNoOrder_data()
{
    QTest::addColumn<bool>("replaced"); // else deleted
    QTest::newRow("deleted") << false;
    QTest::newRow("replaced") << true;
}

void TestOrderJournal::fileGoneFromItsPathKeepsNoOrder()
{
    QFETCH(bool, replaced);
    const QString path = m_dir.filePath(QStringLiteral("gone-%1.sqlite").arg(replaced));
    OrderJournal journal;
    QVERIFY(journal.open(path));
    Outcome before;
    // A first order is committed normally, to show that the journal was working on this file
    // before it is taken away.
    journal.append("before", QStringLiteral("a"), [&before](std::optional<quint64> seq, const QString &text) {
        before = { seq, text, true };
    });
    QTRY_VERIFY(before.done);
    QVERIFY(before.seq);

    // On Unix-like systems an open file can be unlinked and still be written through its handle. A
    // commit could therefore succeed into a file that no path leads to, which is the case this
    // test guards against.
    QVERIFY(QFile::remove(path));
    if (replaced) {
        QFile other(path);
        // Opening for writing creates an empty file at the path. A file is then present but is not
        // the one the journal holds, so a check that merely asks whether the path exists would not
        // notice.
        QVERIFY(other.open(QIODevice::WriteOnly));
    }
    // Both spies start after the first order is stored, so their counts cover just the order that
    // must fail.
    QSignalSpy appended(&journal, &OrderJournal::appended);
    QSignalSpy gone(&journal, &OrderJournal::fileReplaced);
    Outcome after;
    journal.append("after", QStringLiteral("a"), [&after](std::optional<quint64> seq, const QString &text) {
        after = { seq, text, true };
    });
    QTRY_VERIFY(after.done);
    // Not acknowledged, not merged: no start would find it.
    QVERIFY(!after.seq);
    QVERIFY2(after.error.contains(QStringLiteral("deleted or replaced")), qPrintable(after.error));
    QCOMPARE(appended.size(), 0);
    QCOMPARE(gone.size(), 1);
    QCOMPARE(gone.at(0).at(0).toString(), path);
    QVERIFY(!journal.isOpen());

    // Opened again at the path, it stores the next orders there.
    QVERIFY(journal.open(path));
    Outcome next;
    journal.append("next", QStringLiteral("a"), [&next](std::optional<quint64> seq, const QString &text) {
        next = { seq, text, true };
    });
    QTRY_VERIFY(next.done);
    QVERIFY(next.seq);
    journal.close();
    OtherConnection reader(path);
    // "before" went with the removed file and "after" was refused, so the file now at the path
    // holds the single order stored since the reopening.
    QCOMPARE(reader.messages(), QList<QByteArray>{ "next" });
}

void TestOrderJournal::commitWaitsOutAnotherWriter()
{
    // The box's writer holds the lock for a moment: the journal's commit waits, then lands.
    const QString path = m_dir.filePath(QStringLiteral("wait.sqlite"));
    OrderJournal journal;
    QVERIFY(journal.open(path));
    // Set by the writer once its BEGIN IMMEDIATE has returned. The append waits for it; otherwise
    // the commit could run before the lock is taken and the test would pass without any waiting.
    std::atomic<bool> locked = false;
    std::thread writer([&path, &locked] {
        OtherConnection other(path);
        QSqlQuery lock = other.query();
        lock.exec(QStringLiteral("BEGIN IMMEDIATE"));
        locked = true;
        QThread::msleep(30);
        lock.exec(QStringLiteral("COMMIT"));
    });
    QTRY_VERIFY(locked);
    Outcome outcome;
    journal.append("z", QStringLiteral("a"), [&outcome](std::optional<quint64> seq, const QString &text) {
        outcome = { seq, text, true };
    });
    QTRY_VERIFY(outcome.done);
    writer.join();
    // No busy timeout is set in this test, so the journal's default has to outlast the 30 ms for
    // which the lock is held.
    QVERIFY2(outcome.seq, qPrintable(outcome.error));
}

void TestOrderJournal::busyWaitSpendsItsTimeout_data()
{
    QTest::addColumn<int>("timeoutMsecs");
    QTest::newRow("none") << 0;
    QTest::newRow("1 ms") << 1;
    QTest::newRow("within the short steps") << 3;
    QTest::newRow("past them") << 50;
    QTest::newRow("the box's") << 5000;
}

void TestOrderJournal::busyWaitSpendsItsTimeout()
{
    // Asleep in all for the whole timeout, never much longer, and in short steps at first
    // so a lock let go is taken up at once.
    QFETCH(int, timeoutMsecs);
    qint64 slept = 0;
    int tries = 0;
    // Plays the busy handler without sleeping: delayBefore() gives the next sleep in microseconds,
    // or a negative value once the wait is over, and slept adds the sleeps up as if they took
    // exactly that long.
    for (qint64 delay = 0; (delay = SqliteBusyWait::delayBefore(tries, slept, timeoutMsecs)) >= 0; ++tries) {
        // A delay of zero would pass the loop condition and never move slept forward, so it is
        // refused here.
        QVERIFY(delay > 0);
        if (slept < 5000)
            QVERIFY(delay <= 100);
        slept += delay;
        QVERIFY(tries < 1'000'000);
    }
    // With a timeout of 3 ms the sleeps must add up to between 3000 and 4000 microseconds; the
    // slack is one millisecond at most. With 0 ms the loop body never runs and the sum stays 0.
    QVERIFY(slept >= qint64(timeoutMsecs) * 1000);
    QVERIFY(slept <= qint64(timeoutMsecs) * 1000 + 1000);
}

void TestOrderJournal::busyWaitGoesByTheClock_data()
{
    QTest::addColumn<int>("tries");
    QTest::addColumn<qint64>("waitedUsecs");
    QTest::addColumn<int>("timeoutMsecs");
    QTest::addColumn<qint64>("delay");
    QTest::newRow("first try") << 0 << qint64(0) << 2000 << qint64(100);
    // After 60 tries and 10,000 microseconds the step has grown to a full millisecond, against 100
    // microseconds at the first try.
    QTest::newRow("past the short steps") << 60 << qint64(10'000) << 2000 << qint64(1000);
    // Sleeps that overran: the clock says the wait is spent after only a few tries.
    QTest::newRow("spent after few tries") << 3 << qint64(2'000'000) << 2000 << qint64(-1);
    QTest::newRow("overran the timeout") << 1500 << qint64(2'600'000) << 2000 << qint64(-1);
    // The last sleep ends at the timeout, not a step past it.
    QTest::newRow("short step cut") << 3 << qint64(1'999'950) << 2000 << qint64(50);
    // The timeout of 2000 ms is 2,000,000 microseconds. With 1,999,500 already waited, 500 are
    // left, so the usual step of 1000 is cut to 500.
    QTest::newRow("long step cut") << 1999 << qint64(1'999'500) << 2000 << qint64(500);
    QTest::newRow("no wait") << 0 << qint64(0) << 0 << qint64(-1);
}

void TestOrderJournal::busyWaitGoesByTheClock()
{
    QFETCH(int, tries);
    QFETCH(qint64, waitedUsecs);
    QFETCH(int, timeoutMsecs);
    QFETCH(qint64, delay);
    QCOMPARE(SqliteBusyWait::delayBefore(tries, waitedUsecs, timeoutMsecs), delay);
}

void TestOrderJournal::tableIsTheSharedOne()
{
    // The store's migration creates the same table: the two statements must not drift.
    const QString path = m_dir.filePath(QStringLiteral("schema.sqlite"));
    {
        // The journal lives in its own scope, so its file is closed again before the second
        // connection reads the schema.
        OrderJournal journal;
        QVERIFY(journal.open(path));
    }
    OtherConnection other(path);
    QSqlQuery query = other.query();
    // SQLite keeps the text of the CREATE statement in sqlite_master, so this comparison covers
    // column order and spacing too. A harmless-looking reformatting of the statement fails it.
    QVERIFY(query.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'journal'")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(),
             QStringLiteral("CREATE TABLE journal (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "message BLOB NOT NULL, receive_type TEXT NOT NULL, "
                            "received_ms INTEGER NOT NULL)"));
}

QTEST_GUILESS_MAIN(TestOrderJournal)
#include "tst_order_journal.moc"

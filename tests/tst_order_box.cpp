/*
 * Tests OrderBox, which keeps a list of orders in an SQLite file and saves it in the background. A
 * put or putChanges hands over work and returns a ticket; the tests wait for that ticket to become
 * durable, then check the result through the box, through the static file readers, or through a
 * raw SQL connection that shares no code with the box. Raw connections also plant bad rows, hold
 * locks and install triggers that make writes fail. The program has a second role: started with an
 * environment variable set, it runs as a writer that the crash test kills. Each test function and
 * data row starts with a new, empty folder.
 */
#include "killed_child.h"
#include "storage/order_box.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QUuid>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Set in the environment of a child run of this program: it then writes snapshots to the
// named box until it is killed.
constexpr char WriterModeVariable[] = "KDS_TEST_ORDER_BOX_WRITER";

// Gives 5 to 44 orders for the positive generations used here, and changes from one generation to
// the next, so saves both grow and shrink the list. Generation 1 has 5 + 7 = 12 orders and
// generation 2 has 19, while generation 6 has 5 + 42 % 40 = 7.
int snapshotSize(int generation)
{
    return 5 + (generation * 7) % 40;
}

// A list whose every element carries its generation, big enough to span many pages, so a
// torn or mixed save shows.
QJsonArray snapshot(int generation)
{
    QJsonArray orders;
    // Everything below depends on the generation alone, with no clock or random value.
    // generationOf relies on this: it rebuilds the expected list from the number and compares the
    // two.
    const int count = snapshotSize(generation);
    for (int i = 0; i < count; ++i) {
        QJsonArray lines;
        for (int l = 0; l < 6; ++l) {
            lines.append(QJsonObject{
                {QStringLiteral("productHash"),
                 QStringLiteral("p-%1-%2-%3").arg(generation).arg(i).arg(l)},
                {QStringLiteral("name"), QStringLiteral("Plov \u00f6zbek %1").arg(l)},
                {QStringLiteral("count"), l + 1},
                {QStringLiteral("generation"), generation},
            });
        }
        orders.append(QJsonObject{
            {QStringLiteral("receiptId"), QStringLiteral("r-%1").arg(i)},
            {QStringLiteral("generation"), generation},
            {QStringLiteral("index"), i},
            {QStringLiteral("stations"),
             QJsonArray{QJsonObject{{QStringLiteral("stationHash"), QStringLiteral("s-%1").arg(i)},
                                    {QStringLiteral("orderProducts"), lines}}}},
        });
    }
    return orders;
}

// Checks that orders is one whole snapshot of the writer; returns its generation.
int generationOf(const QJsonArray &orders, QString *problem)
{
    // The writer never saves an empty list, since a snapshot has at least five orders. Empty
    // therefore means that saved data went missing.
    if (orders.isEmpty()) {
        *problem = QStringLiteral("empty list");
        return -1;
    }
    // The first order says which generation to expect. If the field is missing, -1 is used;
    // snapshot(-1) has a negative count and comes out empty, so it cannot equal the non-empty list
    // and the comparison below reports the problem.
    const int generation = orders.first().toObject().value(QStringLiteral("generation")).toInt(-1);
    // Comparing the complete lists catches rows left over from a longer save, rows missing from
    // the end, and a mix of two generations, which a check of the first order alone would miss.
    if (orders != snapshot(generation)) {
        *problem = QStringLiteral("not the snapshot of generation %1 (%2 orders)")
                       .arg(generation)
                       .arg(orders.size());
        return -1;
    }
    return generation;
}

// Body of the child process that gets killed. It prints a generation after the box has confirmed
// it as durable, so the parent knows the least it must find on disk. Exit codes tell failures
// apart: 2 when the box does not open, 3 when a save does not become durable, 0 when the loop ends
// by itself.
int runWriterChild(const QString &path)
{
    OrderBox box;
    QString error;
    if (!box.open(path, &error)) {
        QTextStream(stderr) << error << Qt::endl;
        return 2;
    }
    QTextStream out(stdout);
    QElapsedTimer clock;
    clock.start();
    // Bounded even if nobody kills it.
    for (int generation = 1; generation <= 100000 && clock.elapsed() < 30000; ++generation) {
        // Generations 1 and 2 are put without waiting, then 3 is put and waited for, and so on.
        // The box thus gets new snapshots while it may still be writing an older one.
        const quint64 ticket = box.put(snapshot(generation));
        // Mostly back to back, sometimes several puts during one write.
        if (generation % 3 != 0)
            continue;
        if (!box.waitForDurable(ticket))
            return 3;
        // Must stay after the wait, or the parent would demand data that never reached the disk.
        // Qt::endl also flushes, so the number leaves the process at once instead of sitting in a
        // buffer when the kill comes.
        out << generation << Qt::endl;
    }
    return 0;
}

// The name goes into a nested station as well as into the id, so a comparison also covers data
// below the top level of the order.
QJsonObject namedOrder(const QString &name)
{
    return QJsonObject{{QStringLiteral("receiptId"), name},
                       {QStringLiteral("stations"),
                        QJsonArray{QJsonObject{{QStringLiteral("stationName"), name + name}}}}};
}

// "ABC" gives the orders A, B, C; a changed B is written "b".
QJsonArray namedOrders(const QString &names)
{
    QJsonArray orders;
    for (QChar name : names) {
        // Upper and lower case share the receiptId: "b" is the order B with an extra tableName.
        // Going from "ABC" to "AbC" therefore changes the content of one order and leaves its
        // identity and place alone.
        QJsonObject order = namedOrder(name.toUpper());
        if (name.isLower())
            order.insert(QStringLiteral("tableName"), QStringLiteral("changed"));
        orders.append(order);
    }
    return orders;
}

// Values that are easily damaged on the way to disk and back: text outside ASCII, an explicit
// null, an empty array, and a number too large for 32 bits. The ids run A-1, A-2, A-0, so a box
// that sorted by id instead of keeping the list order would fail.
QJsonArray sampleOrders()
{
    return QJsonArray{
        QJsonObject{{QStringLiteral("receiptId"), QStringLiteral("A-1")},
                    {QStringLiteral("tableName"), QStringLiteral("Терраса 4 \u263a")},
                    {QStringLiteral("guestCount"), 3},
                    {QStringLiteral("stations"), QJsonArray()}},
        QJsonObject{{QStringLiteral("receiptId"), QStringLiteral("A-2")},
                    {QStringLiteral("createdAt"), qint64(1712345678901)},
                    {QStringLiteral("comment"), QJsonValue()},
                    {QStringLiteral("isAbort"), true}},
        QJsonObject{{QStringLiteral("receiptId"), QStringLiteral("A-0")}},
    };
}

} // namespace

class tst_OrderBox : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void emptyBoxReadsEmpty();
    void persistsAcrossReopen_data();
    void persistsAcrossReopen();
    void everySaveReadsBackWhole_data();
    void everySaveReadsBackWhole();
    void saveRewritesOnlyChangedOrders_data();
    void saveRewritesOnlyChangedOrders();
    void closeWritesThePendingSnapshot();
    void saveToAFileGoneFromItsPathFails();
    void burstIsCoalesced();
    void durableSignalsInTicketOrder();
    void corruptValueIsKeptAside_data();
    void corruptValueIsKeptAside();
    void corruptValueIsKeptAsideBeforeFirstSave_data();
    void corruptValueIsKeptAsideBeforeFirstSave();
    void failedWriteIsNeverDurable();
    void failedWriteIsRetried();
    void listWithANonMapIsRefused();
    void putOnClosedBoxFails();
    void readFileWhileAnotherBoxIsOpen();
    void readFileNeverCreatesABox();
    void fileThatIsNotABoxIsLeftAlone();
    void killedWriterLeavesOneWholeSnapshot_data();
    void killedWriterLeavesOneWholeSnapshot();
    void newerBoxIsRefusedUntouched();
    void firstLayoutBoxIsUpgraded();
    void boxThatLostItsVersionKeepsItsRows();
    void changesWriteAndDeleteRowsByKey();
    void changesWaitingBehindAWriteAreFolded_data();
    void changesWaitingBehindAWriteAreFolded();
    void journalIsTrimmedWithTheRows();

private:
    QString boxPath() const { return m_dir->filePath(QStringLiteral("orders.sqlite")); }
    // Runs statements on the box file through a connection of the test's own.
    void withRawConnection(const std::function<void(QSqlDatabase &)> &work);
    // Puts arbitrary bytes into the box as rows, one position each from 0 up, past any check the
    // box makes when saving.
    void storeRawRows(const QList<QByteArray> &rows);
    QList<QByteArray> storedRows();
    // The rows of each list kept aside, in the order they were kept.
    QList<QList<QByteArray>> keptAside();

    // Replaced before each test function and data row. Assigning the new folder destroys the old
    // one together with its files, so no box carries over.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_OrderBox::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_OrderBox::withRawConnection(const std::function<void(QSqlDatabase &)> &work)
{
    // Qt keeps connections in a global registry by name. A random name keeps this one apart from
    // those of the boxes and from earlier calls.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(boxPath());
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        work(db);
        db.close();
    }
    // Comes after the inner block on purpose: the QSqlDatabase handle has to be destroyed before
    // its connection is removed, or Qt warns that the connection is still in use. Queries made by
    // work are gone by then too, as they live inside the callback.
    QSqlDatabase::removeDatabase(name);
}

void tst_OrderBox::storeRawRows(const QList<QByteArray> &rows)
{
    {
        OrderBox box; // creates the tables
        QVERIFY(box.open(boxPath()));
    }
    withRawConnection([&](QSqlDatabase &db) {
        QSqlQuery query(db);
        // The bytes are bound as a blob, and the cast stores them as text without altering them.
        // That lets broken JSON and an empty value into the table. Columns not named here take
        // their defaults.
        QVERIFY(query.prepare(QStringLiteral(
            "INSERT INTO order_box (position, value) VALUES (?, CAST(? AS TEXT))")));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            query.addBindValue(i);
            query.addBindValue(rows.at(i));
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
    });
}

// Returns the raw bytes in list order. The cast to BLOB avoids any text decoding, so what is
// compared or counted is what is on disk.
QList<QByteArray> tst_OrderBox::storedRows()
{
    QList<QByteArray> rows;
    withRawConnection([&](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY(query.exec(
            QStringLiteral("SELECT CAST(value AS BLOB) FROM order_box ORDER BY position")));
        while (query.next())
            rows.append(query.value(0).toByteArray());
    });
    return rows;
}

// Rebuilds the lists from the flat corrupt_boxes table. Rows kept together share a batch, and a
// change of batch starts a new list: batches x, x, y with positions 0, 1, 0 give one list of two
// rows and one of a single row.
QList<QList<QByteArray>> tst_OrderBox::keptAside()
{
    QList<QList<QByteArray>> lists;
    withRawConnection([&](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral(
            "SELECT name, key, batch, position, CAST(value AS BLOB) FROM corrupt_boxes "
            "ORDER BY id")));
        QString batch;
        while (query.next()) {
            QCOMPARE(query.value(0).toString(), QStringLiteral("orderBox"));
            QCOMPARE(query.value(1).toString(), QStringLiteral("orders"));
            if (lists.isEmpty() || query.value(2).toString() != batch) {
                batch = query.value(2).toString();
                lists.append(QList<QByteArray>());
            }
            // The row's position has to equal the number of rows already collected for its batch.
            // This proves that a list was kept without gaps and in its old order.
            QCOMPARE(query.value(3).toInt(), lists.last().size());
            // An empty text reads back null; compare by content.
            lists.last().append(query.value(4).toByteArray());
        }
    });
    return lists;
}

// A new box is a success with an empty list, not a failure: the optional has a value. Callers can
// tell "no orders" from "could not read", and readFile makes the same distinction while the box is
// still open.
void tst_OrderBox::emptyBoxReadsEmpty()
{
    OrderBox box;
    QString error;
    QVERIFY2(box.open(boxPath(), &error), qPrintable(error));
    QVERIFY(box.isOpen());
    const auto orders = box.read(&error);
    QVERIFY2(orders.has_value(), qPrintable(error));
    QVERIFY(orders->isEmpty());

    const auto exported = OrderBox::readFile(boxPath(), &error);
    QVERIFY2(exported.has_value(), qPrintable(error));
    QVERIFY(exported->isEmpty());
}

void tst_OrderBox::persistsAcrossReopen_data()
{
    QTest::addColumn<QJsonArray>("orders");
    QTest::newRow("empty list") << QJsonArray();
    QTest::newRow("texts, nulls, 64-bit numbers, order kept") << sampleOrders();
    QTest::newRow("many nested orders") << snapshot(17);
}

void tst_OrderBox::persistsAcrossReopen()
{
    QFETCH(QJsonArray, orders);
    {
        OrderBox box;
        QVERIFY(box.open(boxPath()));
        // Twelve other orders go in first, so the list under test has to replace something.
        // Without this, the "empty list" row would pass even if saving an empty list did nothing.
        box.put(snapshot(1));
        const quint64 ticket = box.put(orders);
        QVERIFY(box.waitForDurable(ticket));
        QVERIFY(box.isDurable(ticket));
        box.close();
        QVERIFY(!box.isOpen());
    }
    QString error;
    // The file is read from outside before a box opens it again, so the check does not depend on
    // anything open() might do to it.
    const auto exported = OrderBox::readFile(boxPath(), &error);
    QVERIFY2(exported.has_value(), qPrintable(error));
    QCOMPARE(*exported, orders);

    OrderBox box;
    QVERIFY(box.open(boxPath()));
    const auto reread = box.read(&error);
    QVERIFY2(reread.has_value(), qPrintable(error));
    QCOMPARE(*reread, orders);
}

void tst_OrderBox::everySaveReadsBackWhole_data()
{
    QTest::addColumn<QStringList>("saves");
    QTest::addColumn<QString>("between"); // "", "reopen and read", "reopen"

    // Each string is one save, and its letters are the orders in it. The sequences cover growing,
    // shifting positions, shrinking down to nothing, a change and its reversal, and a repeated
    // list.
    const QList<QPair<const char *, QStringList>> sequences = {
        {"append at the back", {QStringLiteral("A"), QStringLiteral("AB"), QStringLiteral("ABC")}},
        {"insert at the front", {QStringLiteral("C"), QStringLiteral("BC"), QStringLiteral("ABC")}},
        {"remove and shrink",
         {QStringLiteral("ABCD"), QStringLiteral("ACD"), QStringLiteral("D"), QString()}},
        {"change one", {QStringLiteral("ABC"), QStringLiteral("AbC"), QStringLiteral("ABC")}},
        {"same list again", {QStringLiteral("AB"), QStringLiteral("AB")}},
        {"from empty and back", {QString(), QStringLiteral("AB"), QString(), QStringLiteral("B")}},
    };
    // Runs each of the six sequences three ways, 18 rows in all, to show that saving works the
    // same whether the box stayed open, was reopened, or was reopened and read.
    for (const QString &between :
         {QString(), QStringLiteral("reopen and read"), QStringLiteral("reopen")}) {
        for (const auto &[name, saves] : sequences) {
            QTest::addRow("%s%s%s", name, between.isEmpty() ? "" : ", ", qPrintable(between))
                << saves << between;
        }
    }
}

void tst_OrderBox::everySaveReadsBackWhole()
{
    QFETCH(QStringList, saves);
    QFETCH(QString, between);

    OrderBox box;
    QVERIFY(box.open(boxPath()));
    for (const QString &names : std::as_const(saves)) {
        if (!between.isEmpty()) {
            // Called on a box that is still open, which must be allowed. The following save then
            // starts from a newly opened file, and without the read below nobody has loaded the
            // old rows for it.
            QVERIFY(box.open(boxPath()));
            if (between == QStringLiteral("reopen and read"))
                QVERIFY(box.read().has_value());
        }
        const QJsonArray orders = namedOrders(names);
        // Waiting inside the loop keeps the saves apart. Without it, several could be merged into
        // one write and the steps in between would go untested.
        QVERIFY(box.waitForDurable(box.put(orders)));
        QString error;
        const auto stored = OrderBox::readFile(boxPath(), &error);
        QVERIFY2(stored.has_value(), qPrintable(error));
        QCOMPARE(*stored, orders);
        QCOMPARE(storedRows().size(), orders.size()); // no row left over
    }
}

// The last column lists the positions that the second save may insert. Removing the last order
// expects none, because a deletion is not an insert and so is not noted.
void tst_OrderBox::saveRewritesOnlyChangedOrders_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("between"); // "", "reopen and read", "reopen"
    QTest::addColumn<QList<int>>("rewritten");

    const QString none;
    QTest::newRow("unchanged") << "ABC" << "ABC" << none << QList<int>{};
    QTest::newRow("one changed") << "ABC" << "AbC" << none << QList<int>{1};
    QTest::newRow("appended") << "ABC" << "ABCD" << none << QList<int>{3};
    QTest::newRow("last removed") << "ABC" << "AB" << none << QList<int>{};
    // Rows are compared by position. B and C move from 0 and 1 to 1 and 2, so each of the three
    // positions now holds a different order and is written again.
    QTest::newRow("inserted at the front") << "BC" << "ABC" << none << QList<int>{0, 1, 2};
    QTest::newRow("appended after a reopen and read")
        << "ABC" << "ABCD" << QStringLiteral("reopen and read") << QList<int>{3};
    QTest::newRow("appended after a reopen")
        << "ABC" << "ABCD" << QStringLiteral("reopen") << QList<int>{3};
}

void tst_OrderBox::saveRewritesOnlyChangedOrders()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, between);
    QFETCH(QList<int>, rewritten);

    OrderBox box;
    QVERIFY(box.open(boxPath()));
    QVERIFY(box.waitForDurable(box.put(namedOrders(before))));
    if (!between.isEmpty()) {
        QVERIFY(box.open(boxPath()));
        if (between == QStringLiteral("reopen and read"))
            QVERIFY(box.read().has_value());
    }
    // Installed after the first save, so the table notes the second save alone. The trigger sees
    // what reaches the database, which is stronger evidence than asking the box what it wrote.
    withRawConnection([](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE written (position INTEGER)")));
        QVERIFY(query.exec(QStringLiteral(
            "CREATE TRIGGER note_write AFTER INSERT ON order_box "
            "BEGIN INSERT INTO written VALUES (new.position); END")));
    });

    // A fresh copy, so equal orders are found by content, not by shared data.
    const QJsonArray orders = QJsonDocument::fromJson(
        QJsonDocument(namedOrders(after)).toJson()).array();
    QVERIFY(box.waitForDurable(box.put(orders)));

    QList<int> positions;
    // Duplicates would show here: a position inserted twice is noted twice and makes the list
    // differ from the expected one.
    withRawConnection([&](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT position FROM written ORDER BY position")));
        while (query.next())
            positions.append(query.value(0).toInt());
    });
    QCOMPARE(positions, rewritten);
    const auto stored = OrderBox::readFile(boxPath());
    QVERIFY(stored.has_value());
    QCOMPARE(*stored, namedOrders(after));
}

// An open database file can be deleted on some systems while its connection keeps working on the
// nameless file. Such a write succeeds for SQLite but is lost to whoever opens the path next, so
// the box has to report failure.
void tst_OrderBox::saveToAFileGoneFromItsPathFails()
{
    OrderBox box;
    QVERIFY(box.open(boxPath()));
    QVERIFY(box.waitForDurable(box.put(namedOrders(QStringLiteral("A")))));
    QVERIFY(box.isStillAtPath());
    QSignalSpy failed(&box, &OrderBox::writeFailed);
    QSignalSpy gone(&box, &OrderBox::fileReplaced);
    QVERIFY(QFile::remove(boxPath()));
    QVERIFY(!box.isStillAtPath());

    // Not durable: the rows went to a file no later open of the path reads.
    OrderBoxChanges changes;
    changes.written.append(StoredOrder{ 1, 1, QJsonObject{ { QStringLiteral("receiptId"), QStringLiteral("B") } }, {} });
    QVERIFY(!box.waitForDurable(box.putChanges(std::move(changes)), 10000));
    // Signals about writes arrive through the event loop, so the test waits for this one instead
    // of reading the spy at once.
    QTRY_COMPARE(gone.size(), 1);
    QCOMPARE(gone.at(0).at(0).toString(), boxPath());
    QVERIFY(failed.at(0).at(0).toString().contains(QStringLiteral("deleted or replaced")));

    // Opened again at the path, the box is a new one there.
    QVERIFY(box.open(boxPath()));
    QVERIFY(box.isStillAtPath());
    QVERIFY(box.waitForDurable(box.put(namedOrders(QStringLiteral("C")))));
    box.close();
    QCOMPARE(*OrderBox::readFile(boxPath()), namedOrders(QStringLiteral("C")));
}

// Five snapshots are queued with no wait. close() may return just when the newest of them is on
// disk, and the ticket must still answer isDurable after the box is closed.
void tst_OrderBox::closeWritesThePendingSnapshot()
{
    quint64 ticket = 0;
    {
        OrderBox box;
        QVERIFY(box.open(boxPath()));
        for (int generation = 1; generation <= 5; ++generation)
            ticket = box.put(snapshot(generation));
        box.close(); // no wait before: close itself must write
        QVERIFY(box.isDurable(ticket));
    }
    const auto orders = OrderBox::readFile(boxPath());
    QVERIFY(orders.has_value());
    QCOMPARE(*orders, snapshot(5));
}

void tst_OrderBox::burstIsCoalesced()
{
    OrderBox box;
    QVERIFY(box.open(boxPath()));
    const int puts = 200;
    QList<quint64> tickets;

    // Another connection holds the write lock, so the writer is stuck on (at most) the
    // first snapshot while the rest of the burst arrives.
    withRawConnection([&](QSqlDatabase &db) {
        QSqlQuery query(db);
        // BEGIN IMMEDIATE takes SQLite's write lock at once, not at the first change, so the box
        // cannot commit until the COMMIT below. Its put() calls must return meanwhile, or this
        // loop would never reach that COMMIT.
        QVERIFY(query.exec(QStringLiteral("BEGIN IMMEDIATE")));
        for (int generation = 1; generation <= puts; ++generation)
            tickets.append(box.put(snapshot(generation)));
        QVERIFY(query.exec(QStringLiteral("COMMIT")));
    });

    QCOMPARE(box.lastTicket(), tickets.last());
    QVERIFY(box.waitForDurable(tickets.last()));
    // One write if the writer picked up its work after the whole burst had arrived, two if it had
    // already taken an early snapshot. More would mean that snapshots replaced by newer ones were
    // still written.
    QVERIFY2(box.writeCount() >= 1 && box.writeCount() <= 2,
             qPrintable(QString::number(box.writeCount())));
    // A ticket counts as durable once its own snapshot or a later one is on disk. Ticket 1 is
    // therefore durable here even though its list may never have been written.
    for (quint64 ticket : std::as_const(tickets))
        QVERIFY(box.isDurable(ticket));
    QCOMPARE(box.durableTicket(), tickets.last());

    const auto stored = box.read();
    QVERIFY(stored.has_value());
    QCOMPARE(*stored, snapshot(puts));
}

// The signal has to come on the thread that owns the box, not on the writer's, and at that moment
// isDurable must already agree. The lambda records both as it runs, since checking later would
// prove nothing about the moment of the signal.
void tst_OrderBox::durableSignalsInTicketOrder()
{
    OrderBox box;
    QVERIFY(box.open(boxPath()));
    QList<quint64> signalled;
    bool allOnOwnerThread = true;
    bool allDurableWhenSignalled = true;
    connect(&box, &OrderBox::durable, this, [&](quint64 ticket) {
        signalled.append(ticket);
        allOnOwnerThread = allOnOwnerThread && QThread::currentThread() == box.thread();
        allDurableWhenSignalled = allDurableWhenSignalled && box.isDurable(ticket);
    });

    quint64 last = 0;
    // The rounds put 1, 4, 7, 10 and 13 snapshots. Even rounds wait for the last one; odd rounds
    // do not, so their saves can merge with those of the next round.
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 1 + round * 3; ++i)
            last = box.put(snapshot(round * 10 + i));
        if (round % 2 == 0)
            QVERIFY(box.waitForDurable(last));
    }
    // The signals are queued to this thread and need the event loop to run. Once the last ticket
    // has been heard, the earlier ones have been delivered too.
    QTRY_VERIFY(!signalled.isEmpty() && signalled.last() == last);

    QVERIFY(allOnOwnerThread);
    QVERIFY(allDurableWhenSignalled);
    for (qsizetype i = 1; i < signalled.size(); ++i)
        QVERIFY2(signalled.at(i - 1) < signalled.at(i), "durable tickets out of order");
    // One signal for each write, not for each ticket. Merged puts share a signal, so there can be
    // fewer than the 35 puts made.
    QCOMPARE(quint64(signalled.size()), box.writeCount());
}

// A row is readable just when it holds a JSON object. Lists, numbers, texts and null are valid
// JSON values and still count as corrupt.
void tst_OrderBox::corruptValueIsKeptAside_data()
{
    const QByteArray good(R"({"receiptId":"1","stations":[]})");
    QTest::addColumn<QList<QByteArray>>("rows");
    QTest::newRow("not JSON") << QList<QByteArray>{R"({"receiptId": "1")"};
    QTest::newRow("empty text") << QList<QByteArray>{""};
    QTest::newRow("a list") << QList<QByteArray>{R"([{"receiptId": "1"}])"};
    QTest::newRow("a number") << QList<QByteArray>{"42"};
    QTest::newRow("a text") << QList<QByteArray>{R"("A-1")"};
    QTest::newRow("null") << QList<QByteArray>{"null"};
    // One bad row spoils the whole list: reading returns no orders at all, and the good neighbours
    // are kept aside together with the bad row as one batch.
    QTest::newRow("the second of three") << QList<QByteArray>{good, "7", good};
    QTest::newRow("the last of two") << QList<QByteArray>{good, "{"};
}

void tst_OrderBox::corruptValueIsKeptAside()
{
    QFETCH(QList<QByteArray>, rows);
    storeRawRows(rows);

    OrderBox box;
    QVERIFY(box.open(boxPath()));
    QString error;
    // This failed read is also what makes the copy: the old rows must be in corrupt_boxes by the
    // time it returns, before a save can overwrite them.
    QVERIFY(!box.read(&error).has_value());
    QVERIFY(!error.isEmpty());
    QCOMPARE(keptAside(), QList<QList<QByteArray>>{rows});

    // Reading again keeps no second copy; a save replaces the value, the copy stays.
    QVERIFY(!box.read().has_value());
    QVERIFY(box.waitForDurable(box.put(sampleOrders())));
    const auto orders = box.read(&error);
    QVERIFY2(orders.has_value(), qPrintable(error));
    QCOMPARE(*orders, sampleOrders());
    QCOMPARE(keptAside(), QList<QList<QByteArray>>{rows});

    // The export reads without keeping anything aside itself.
    QVERIFY(OrderBox::readFile(boxPath()).has_value());
}

void tst_OrderBox::corruptValueIsKeptAsideBeforeFirstSave_data()
{
    // The same bad rows are used again. The other test reads first; this one saves without ever
    // having read.
    corruptValueIsKeptAside_data();
}

void tst_OrderBox::corruptValueIsKeptAsideBeforeFirstSave()
{
    QFETCH(QList<QByteArray>, rows);
    storeRawRows(rows);

    QString error;
    QVERIFY(!OrderBox::readFile(boxPath(), &error).has_value());
    QVERIFY(!error.isEmpty());
    // readFile reports the corruption but keeps nothing aside, because it must not write to a box
    // that may belong to a running program.
    QVERIFY(keptAside().isEmpty());

    OrderBox box;
    QVERIFY(box.open(boxPath()));
    // Nobody reads: the first save itself must keep the old value.
    QVERIFY(box.waitForDurable(box.put(sampleOrders())));
    QCOMPARE(keptAside(), QList<QList<QByteArray>>{rows});
    QCOMPARE(storedRows().size(), sampleOrders().size());
    const auto orders = box.read();
    QVERIFY(orders.has_value());
    QCOMPARE(*orders, sampleOrders());

    // Later saves do not check again: still one copy.
    QVERIFY(box.waitForDurable(box.put(snapshot(3))));
    // The second save finds good rows, the ones the first save wrote. Keeping those aside as well
    // would make this count 2.
    QCOMPARE(keptAside().size(), 1);
}

// Follows a failed save through its whole life: no durable signal, an unchanged durableTicket, the
// old orders still on disk, and finally a later save that covers it.
void tst_OrderBox::failedWriteIsNeverDurable()
{
    OrderBox box;
    QVERIFY(box.open(boxPath()));
    QSignalSpy failed(&box, &OrderBox::writeFailed);
    QSignalSpy durable(&box, &OrderBox::durable);
    const quint64 first = box.put(sampleOrders());
    QVERIFY(box.waitForDurable(first));
    QTRY_COMPARE(durable.size(), 1);

    // RAISE(ABORT) makes SQLite reject each insert with this text. It stands in for a failing
    // disk, and the text lets the test check that the database's own message reaches writeFailed.
    withRawConnection([](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON order_box "
            "BEGIN SELECT RAISE(ABORT, 'disk says no'); END")));
    });

    const quint64 lost = box.put(snapshot(1));
    QVERIFY(!box.waitForDurable(lost));
    QVERIFY(!box.isDurable(lost));
    // The last good ticket stays the answer. A failed write must not move the mark forward, or
    // callers would believe that an order was stored.
    QCOMPARE(box.durableTicket(), first);
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY(failed.first().first().toString().contains(QStringLiteral("disk says no")));
    QCOMPARE(durable.size(), 1);

    // The failed save changed nothing on disk.
    auto stored = box.read();
    QVERIFY(stored.has_value());
    QCOMPARE(*stored, sampleOrders());

    withRawConnection([](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("DROP TRIGGER refuse")));
    });

    // A newer snapshot covers the failed one.
    const quint64 next = box.put(snapshot(2));
    QVERIFY(box.waitForDurable(next));
    // The lost ticket turns durable although its own list was never written, because the newer
    // snapshot replaces it completely.
    QVERIFY(box.isDurable(lost));
    QTRY_COMPARE(durable.size(), 2);
    QCOMPARE(durable.last().first().toULongLong(), next);
    QCOMPARE(failed.size(), 1);
    stored = box.read();
    QVERIFY(stored.has_value());
    QCOMPARE(*stored, snapshot(2));
}

void tst_OrderBox::failedWriteIsRetried()
{
    OrderBox box;
    QVERIFY(box.open(boxPath()));
    // The first pause and the longest one, kept small so that the test is quick. After repeated
    // failures retryDelay() must stop at 80, and after a success it must be back at 20.
    box.setRetryDelays(20, 80);
    QSignalSpy failed(&box, &OrderBox::writeFailed);
    withRawConnection([](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON order_box "
            "BEGIN SELECT RAISE(ABORT, 'disk says no'); END")));
    });

    OrderBoxChanges changes;
    changes.written = {StoredOrder{4, 0, namedOrder(QStringLiteral("A")), 10}};
    const quint64 ticket = box.putChanges(changes);
    // Waiting returns false after a failure although a retry is still to come. False therefore
    // means "not on disk yet", and the same ticket can become durable later, as the end of this
    // test shows.
    QVERIFY(!box.waitForDurable(ticket));
    // Retried while the disk still refuses, each pause longer, up to the last.
    QTRY_VERIFY(failed.size() >= 4);
    QCOMPARE(box.retryDelay(), 80);

    // Created before the trigger is dropped. The retry may succeed right after that, and a spy
    // made later could miss the signal.
    QSignalSpy landed(&box, &OrderBox::durable);
    withRawConnection([](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("DROP TRIGGER refuse")));
    });
    // No further save is asked for: the retry alone lands the order. The pause is reset when
    // this thread hears of it, a moment after the writer's thread has it on disk.
    QTRY_COMPARE(landed.size(), 1);
    QVERIFY(box.isDurable(ticket));
    QCOMPARE(*OrderBox::readFile(boxPath()), namedOrders(QStringLiteral("A")));
    QCOMPARE(box.retryDelay(), 20);
}

// One element that is not an object makes the box refuse the whole list. Writing the valid part
// would leave a list that nobody had put, so the previous orders stay as they were.
void tst_OrderBox::listWithANonMapIsRefused()
{
    OrderBox box;
    QVERIFY(box.open(boxPath()));
    QVERIFY(box.waitForDurable(box.put(sampleOrders())));
    QSignalSpy failed(&box, &OrderBox::writeFailed);

    QJsonArray bad = sampleOrders();
    bad.append(7);
    const quint64 ticket = box.put(bad);
    QVERIFY(!box.waitForDurable(ticket));
    QTRY_COMPARE(failed.size(), 1);
    const auto stored = box.read();
    QVERIFY(stored.has_value());
    QCOMPARE(*stored, sampleOrders());
}

// A put without an open box still returns a real ticket, and the failure comes later as a signal.
// Waiting for that ticket must return false instead of blocking for ever, and no file may appear.
void tst_OrderBox::putOnClosedBoxFails()
{
    OrderBox box;
    QSignalSpy failed(&box, &OrderBox::writeFailed);
    const quint64 ticket = box.put(sampleOrders());
    QVERIFY(ticket > 0);
    QVERIFY(!box.isDurable(ticket));
    QVERIFY(!box.waitForDurable(ticket));
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY(!box.read().has_value());
    QVERIFY(!QFile::exists(boxPath()));

    // Tickets keep counting after an open: a later save covers the early one.
    QVERIFY(box.open(boxPath()));
    const quint64 later = box.put(sampleOrders());
    QVERIFY(later > ticket);
    QVERIFY(box.waitForDurable(later));
    QVERIFY(box.isDurable(ticket));
}

// Reader and writer use the file at the same time. The read must succeed while the running box
// holds the file open, and must not leave a lock behind that would stop the box's next save.
void tst_OrderBox::readFileWhileAnotherBoxIsOpen()
{
    OrderBox running;
    QVERIFY(running.open(boxPath()));
    QVERIFY(running.waitForDurable(running.put(snapshot(1))));

    QString error;
    auto exported = OrderBox::readFile(boxPath(), &error);
    QVERIFY2(exported.has_value(), qPrintable(error));
    QCOMPARE(*exported, snapshot(1));

    // The running box keeps saving after the read, and the next read sees it.
    QVERIFY(running.waitForDurable(running.put(snapshot(2))));
    exported = OrderBox::readFile(boxPath(), &error);
    QVERIFY2(exported.has_value(), qPrintable(error));
    QCOMPARE(*exported, snapshot(2));
    const auto own = running.read();
    QVERIFY(own.has_value());
    QCOMPARE(*own, snapshot(2));
}

// SQLite normally creates a missing database when opening it. A reader that did so would turn a
// wrong path into an empty box, and "no orders" would hide the mistake.
void tst_OrderBox::readFileNeverCreatesABox()
{
    QString error;
    QVERIFY(!OrderBox::readFile(boxPath(), &error).has_value());
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(boxPath()));
}

// A path that leads to some other file must not cost the user that file. Opening, reading and
// putting all fail, and the content is compared byte for byte at the end.
void tst_OrderBox::fileThatIsNotABoxIsLeftAlone()
{
    const QByteArray content("orders, but not a database\n");
    QFile file(boxPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    OrderBox box;
    QString error;
    QVERIFY(!box.open(boxPath(), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!box.isOpen());
    QVERIFY(!OrderBox::readFile(boxPath(), &error).has_value());
    QVERIFY(!box.waitForDurable(box.put(sampleOrders())));

    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

// The rows vary how far the writer has come and how long after that it is killed, so that the kill
// lands at different points of a save.
void tst_OrderBox::killedWriterLeavesOneWholeSnapshot_data()
{
    QTest::addColumn<int>("durableBeforeKill");
    QTest::addColumn<int>("extraDelayMs");
    QTest::newRow("early") << 3 << 0;
    QTest::newRow("mid write") << 10 << 7;
    QTest::newRow("later") << 40 << 3;
}

void tst_OrderBox::killedWriterLeavesOneWholeSnapshot()
{
    QFETCH(int, durableBeforeKill);
    QFETCH(int, extraDelayMs);

    QString problem;
    // Runs this same program again as the writer and kills it. The result is the last generation
    // the child reported as durable, or a smaller number with the reason in problem when the run
    // did not get that far.
    const int lastDurable = runAndKillChild(QString::fromLatin1(WriterModeVariable), boxPath(),
                                            durableBeforeKill, extraDelayMs, &problem);
    QVERIFY2(lastDurable >= durableBeforeKill, qPrintable(problem));

    QString error;
    // First as the export would, beside a box nobody closed...
    const auto exported = OrderBox::readFile(boxPath(), &error);
    QVERIFY2(exported.has_value(), qPrintable(error));
    // May be higher than lastDurable: the child could have had generation 11 on disk when 9 was
    // the last number it printed. It must not be lower, and it must be one complete snapshot.
    const int exportedGeneration = generationOf(*exported, &problem);
    QVERIFY2(exportedGeneration > 0, qPrintable(problem));
    // ...and everything reported durable is there.
    QVERIFY2(exportedGeneration >= lastDurable,
             qPrintable(QStringLiteral("%1 < %2").arg(exportedGeneration).arg(lastDurable)));

    // Then as the next start would.
    OrderBox box;
    QVERIFY(box.open(boxPath()));
    const auto stored = box.read(&error);
    QVERIFY2(stored.has_value(), qPrintable(error));
    // Opening for writing recovers whatever the killed process left behind. The result has to be
    // the generation that the read-only look already found, or the export and the next start would
    // disagree.
    QCOMPARE(generationOf(*stored, &problem), exportedGeneration);
    withRawConnection([](QSqlDatabase &db) {
        QSqlQuery query(db);
        // SQLite checks the structure of the whole file and returns a single row "ok" when it
        // finds nothing wrong. This covers damage that reading the orders alone would not touch.
        QVERIFY(query.exec(QStringLiteral("PRAGMA integrity_check")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("ok"));
    });
}

// A file from a later layout may hold things this code does not know. Both ways of opening must
// refuse it with a message that says so, and must not change a byte.
void tst_OrderBox::newerBoxIsRefusedUntouched()
{
    withRawConnection([](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral(
            "CREATE TABLE order_box (position INTEGER PRIMARY KEY, value TEXT NOT NULL)")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO order_box VALUES (0, '{}')")));
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = %1")
                               .arg(OrderBox::SchemaVersion + 1)));
    });
    QFile file(boxPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The complete file is compared, not just the rows, so a changed version number or an added
    // table would show as well.
    const QByteArray before = file.readAll();
    file.close();

    OrderBox box;
    QString error;
    QVERIFY(!box.open(boxPath(), &error));
    QVERIFY2(error.contains(QStringLiteral("newer")), qPrintable(error));
    QVERIFY(!box.isOpen());
    QVERIFY(!OrderBox::readFile(boxPath(), &error).has_value());
    QVERIFY2(error.contains(QStringLiteral("newer")), qPrintable(error));

    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void tst_OrderBox::boxThatLostItsVersionKeepsItsRows()
{
    // What sqlite3's ".dump" or ".recover" rebuilds: today's tables, layout version 0.
    const auto order = [](const QString &id) {
        return QJsonObject{ { QStringLiteral("receiptId"), id } };
    };
    {
        OrderBox box;
        QVERIFY(box.open(boxPath()));
        OrderBoxChanges changes;
        // Key order and position order are opposite here: "second" has key 0 but position 5,
        // "first" has key 1 and position 2. Rows sorted by key would come back the wrong way
        // round.
        changes.written = { StoredOrder{ 0, 5, order(QStringLiteral("second")), 1000 },
                            StoredOrder{ 1, 2, order(QStringLiteral("first")), 2000 } };
        QVERIFY(box.waitForDurable(box.putChanges(changes)));
        box.close();
    }
    withRawConnection([](QSqlDatabase &db) {
        QSqlQuery query(db);
        // The version alone cannot tell this file from one of the first layout. If it were
        // upgraded like one, the saved times that the table already holds could be lost, so the
        // check below looks at them too.
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = 0")));
    });

    // Used for the plain file reader and for the opened box. The error is taken by reference, so
    // the check sees the text that the read has just filled in. The file reader goes first,
    // because opening the box may change the file.
    const auto check = [&](const std::optional<QList<StoredOrder>> &rows, const QString &error) {
        QVERIFY2(rows.has_value(), qPrintable(error));
        QCOMPARE(rows->size(), 2);
        QCOMPARE(rows->at(0).value, order(QStringLiteral("first")));
        QCOMPARE(rows->at(0).savedMs, std::optional<qint64>(2000));
        QCOMPARE(rows->at(1).value, order(QStringLiteral("second")));
        QCOMPARE(rows->at(1).savedMs, std::optional<qint64>(1000));
    };
    QString error;
    check(OrderBox::readRowsFile(boxPath(), &error), error);
    OrderBox box;
    QVERIFY2(box.open(boxPath(), &error), qPrintable(error));
    check(box.readRows(&error), error);
}

void tst_OrderBox::firstLayoutBoxIsUpgraded()
{
    // Written by the display before boxes carried a version.
    QVERIFY(QFile::copy(QFINDTESTDATA("fixtures/orders-first-layout.sqlite"), boxPath()));
    QFile expectedFile(QFINDTESTDATA("fixtures/orders-first-layout.json"));
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    const QJsonArray expected = QJsonDocument::fromJson(expectedFile.readAll()).array();
    QVERIFY(!expected.isEmpty());

    QString error;
    // Has to come before the box is opened. It shows that the reader understands the old layout by
    // itself; after open() the file is already in the new one.
    const auto exported = OrderBox::readFile(boxPath(), &error);
    QVERIFY2(exported.has_value(), qPrintable(error));
    QCOMPARE(*exported, expected);

    OrderBox box;
    QVERIFY2(box.open(boxPath(), &error), qPrintable(error));
    const auto rows = box.readRows(&error);
    QVERIFY2(rows.has_value(), qPrintable(error));
    QCOMPARE(rows->size(), expected.size());
    for (qsizetype i = 0; i < rows->size(); ++i) {
        QCOMPARE(rows->at(i).value, expected.at(i).toObject());
        QVERIFY(!rows->at(i).savedMs.has_value()); // nobody knows when they were written
    }
    // The first layout had no journal to bring along, but the upgraded box must be able to read
    // one. A missing table would make this fail.
    QVERIFY(box.readJournal().has_value());
    withRawConnection([](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), OrderBox::SchemaVersion);
    });

    // The upgraded box takes a change like any other and keeps it.
    StoredOrder changed = rows->at(0);
    changed.value.insert(QStringLiteral("tableName"), QStringLiteral("moved"));
    changed.savedMs = 1234;
    OrderBoxChanges changes;
    changes.written = {changed};
    // The changed order was copied from a row just read, so it carries that row's key and
    // position. The save replaces the row instead of adding one, which is why the size checked
    // below stays the same.
    QVERIFY(box.waitForDurable(box.putChanges(changes)));
    box.close();
    QVERIFY(box.open(boxPath()));
    const auto after = box.readRows();
    QVERIFY(after.has_value());
    QCOMPARE(after->size(), expected.size());
    QCOMPARE(after->at(0).value, changed.value);
    QCOMPARE(after->at(0).savedMs, std::optional<qint64>(1234));
}

// Keys say which row is meant and positions say where it stands in the list. The three saves add
// rows, then mix a removal with a rewrite, then replace the whole content.
void tst_OrderBox::changesWriteAndDeleteRowsByKey()
{
    OrderBox box;
    QVERIFY(box.open(boxPath()));
    OrderBoxChanges first;
    // Written out of order on purpose. Sorted by position -1, 0, 2 they read A, B, C; positions
    // may be negative and may have gaps, so an order can go to the front without moving the
    // others.
    first.written = {StoredOrder{7, 2, namedOrder(QStringLiteral("C")), 10},
                     StoredOrder{3, -1, namedOrder(QStringLiteral("A")), 11},
                     StoredOrder{5, 0, namedOrder(QStringLiteral("B")), 12}};
    QVERIFY(box.waitForDurable(box.putChanges(first)));
    QCOMPARE(*box.read(), namedOrders(QStringLiteral("ABC")));

    OrderBoxChanges second;
    // Key 3 is order A. Order C, key 7, is not mentioned and has to survive, because a set of
    // changes touches just the rows it names unless replaceAll is set.
    second.removed = {3};
    second.written = {StoredOrder{5, 0, namedOrders(QStringLiteral("b")).at(0).toObject(), 20}};
    QVERIFY(box.waitForDurable(box.putChanges(second)));
    QCOMPARE(*OrderBox::readFile(boxPath()), namedOrders(QStringLiteral("bC")));
    const auto rows = box.readRows();
    QVERIFY(rows.has_value());
    QList<qint64> keys;
    for (const StoredOrder &row : *rows)
        keys.append(row.key);
    // In list order, not in the order of writing: key 5 stands at position 0 and key 7 at position
    // 2.
    QCOMPARE(keys, (QList<qint64>{5, 7}));

    OrderBoxChanges third;
    // Removes the rows already in the box before the new ones are written, so B and C disappear
    // without being named.
    third.replaceAll = true;
    third.written = {StoredOrder{9, 0, namedOrder(QStringLiteral("D")), 30}};
    QVERIFY(box.waitForDurable(box.putChanges(third)));
    QCOMPARE(*OrderBox::readFile(boxPath()), namedOrders(QStringLiteral("D")));
}

void tst_OrderBox::changesWaitingBehindAWriteAreFolded_data()
{
    QTest::addColumn<QList<int>>("steps"); // n > 0 writes order n, n < 0 removes it, 0 clears
    QTest::addColumn<QString>("expected");

    // The box holds X (key 1) and Y (key 4) before the folded changes.
    QTest::newRow("written then removed") << QList<int>{1, 2, -1} << QStringLiteral("BY");
    // The removal must not survive the later write to the same key. Order A takes over key 1 from
    // X, and Y at key 4 is untouched, which gives "AY".
    QTest::newRow("removed then written again") << QList<int>{1, -1, 1} << QStringLiteral("AY");
    // The clear drops the pending orders 1 and 2 and also has to reach X and Y on disk. Order 3
    // comes after it and stays, so the box ends with C alone.
    QTest::newRow("cleared then written") << QList<int>{1, 2, 0, 3} << QStringLiteral("C");
    // Order 2 is written twice and must end as one row. A replaces X at key 1, B is at key 2 and Y
    // remains at key 4, hence "ABY".
    QTest::newRow("written twice") << QList<int>{2, 1, 2} << QStringLiteral("ABY");
}

void tst_OrderBox::changesWaitingBehindAWriteAreFolded()
{
    QFETCH(QList<int>, steps);
    QFETCH(QString, expected);

    // Folded by calling absorb directly, so the result does not depend on how fast a writer thread
    // is. Applying the folded change once must give what the single steps would give one after
    // another.
    OrderBoxChanges folded;
    for (const int step : steps) {
        OrderBoxChanges change;
        // Key and position are both the step number and the name is its letter: step 1 is A, 2 is
        // B, 3 is C. The order of the final names thus also shows that the positions are right.
        if (step > 0)
            change.written = {StoredOrder{step, step, namedOrder(QString(QChar('A' + step - 1))), 0}};
        else if (step < 0)
            change.removed = {-step};
        else
            change.replaceAll = true;
        folded.absorb(change);
    }
    OrderBox box;
    QVERIFY(box.open(boxPath()));
    // Rows on disk that a clear or a removal must reach.
    OrderBoxChanges stored;
    stored.written = {StoredOrder{1, 1, namedOrder(QStringLiteral("X")), 0},
                      StoredOrder{4, 4, namedOrder(QStringLiteral("Y")), 0}};
    QVERIFY(box.waitForDurable(box.putChanges(stored)));
    QVERIFY(box.waitForDurable(box.putChanges(folded)));

    const auto list = box.read();
    QVERIFY(list.has_value());
    QString names;
    for (const QJsonValue &order : *list)
        names += order.toObject().value(QStringLiteral("receiptId")).toString();
    QCOMPARE(names, expected);
}

void tst_OrderBox::journalIsTrimmedWithTheRows()
{
    OrderBox box;
    QVERIFY(box.open(boxPath()));
    // Entries are added through SQL to have known content. The table numbers them itself, 1 to 3
    // in a new box, so entry m3 is expected to have seq 3.
    withRawConnection([](QSqlDatabase &db) {
        QSqlQuery query(db);
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(query.exec(QStringLiteral("INSERT INTO journal (message, receive_type, "
                                              "received_ms) VALUES ('m%1', 'manual', %1)")
                                   .arg(i)));
        }
    });
    OrderBoxChanges changes;
    changes.written = {StoredOrder{0, 0, namedOrder(QStringLiteral("A")), 0}};
    // Says that the orders being saved already include the messages up to and including number 2.
    // Those entries are no longer needed, while 3 is still to be applied and must remain.
    changes.journalSeq = 2;
    QVERIFY(box.waitForDurable(box.putChanges(changes)));
    const auto journal = box.readJournal();
    QVERIFY(journal.has_value());
    QCOMPARE(journal->size(), 1);
    QCOMPARE(journal->at(0).seq, quint64(3));
    QCOMPARE(journal->at(0).message, QByteArray("m3"));

    // A save that fails keeps the entries it would have trimmed.
    withRawConnection([](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON order_box "
                                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    });
    // Asks to trim the last entry together with an order that cannot be written. Trimming it
    // anyway would lose that message for good, so rows and journal must succeed or fail together.
    changes.journalSeq = 3;
    QVERIFY(!box.waitForDurable(box.putChanges(changes)));
    QCOMPARE(box.readJournal()->size(), 1);
}

// Written by hand instead of using a Qt Test macro, because this program also has to act as the
// child that gets killed. The application object comes first, as both roles need it.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A child must branch off here, before any test runs. Otherwise it would run the whole suite,
    // crash test included, and start children of its own.
    const QString writerPath = qEnvironmentVariable(WriterModeVariable);
    if (!writerPath.isEmpty())
        return runWriterChild(writerPath);
    tst_OrderBox test;
    // The standard main macros do this themselves. It tells QFINDTESTDATA where the source lies,
    // which firstLayoutBoxIsUpgraded needs to find its fixtures.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_order_box.moc"

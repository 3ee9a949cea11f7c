/*
 * Appends orders to a table of the box's SQLite file over a connection of its own and reports each
 * one when its transaction has ended. append only queues and schedules; commit takes the whole
 * queue into one transaction and then checks that the path still leads to the file that was
 * opened. On success the appended signals go out before the Done callbacks; on failure every Done
 * of the batch gets the same error. An order appended while the journal is closed fails when its
 * commit runs, unless open succeeds first.
 */
#include "order_journal.h"

#include "sqlite_busy_wait.h"
#include "storage/file_identity.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <atomic>

namespace {

// Qt registers connections by name for the whole process, and adding a name again replaces the
// earlier connection. The counter is atomic so that journals can be opened on different threads.
QString nextConnectionName()
{
    static std::atomic<quint64> counter{ 0 };
    return QStringLiteral("order-journal-%1").arg(++counter);
}

bool exec(QSqlQuery &query, const QString &sql, QString *error)
{
    if (query.exec(sql))
        return true;
    if (error)
        *error = sql + QStringLiteral(": ") + query.lastError().text();
    return false;
}

} // namespace

OrderJournal::OrderJournal(QObject *parent) : QObject(parent) { }

OrderJournal::~OrderJournal()
{
    close();
}

// AUTOINCREMENT keeps SQLite from giving out the seq of a deleted row again, so a seq stands for
// one entry even after box saves have removed older ones.
QString OrderJournal::createTableStatement()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS journal (seq INTEGER PRIMARY KEY "
                          "AUTOINCREMENT, message BLOB NOT NULL, receive_type TEXT NOT NULL, "
                          "received_ms INTEGER NOT NULL)");
}

bool OrderJournal::open(const QString &databasePath, QString *error)
{
    // Orders still queued for an earlier file are committed there first.
    close();
    const QString name = nextConnectionName();
    bool ok = false;
    {
        // The inner block ends the life of db and query before removeDatabase below, which needs
        // every handle on the connection gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath);
        // Connect options take effect only when the connection opens, so they are set before
        // db.open().
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMsecs));
        if (!db.open()) {
            if (error)
                *error = db.lastError().text();
        } else {
            SqliteBusyWait::install(db, m_busyTimeoutMsecs);
            QSqlQuery query(db);
            // FULL: a commit survives a power cut, not only a crash. The box's writer
            // checkpoints the file after its saves, outside the commits a POS waits for.
            ok = exec(query, QStringLiteral("PRAGMA journal_mode=WAL"), error)
                    && exec(query, QStringLiteral("PRAGMA synchronous=FULL"), error)
                    && exec(query, QStringLiteral("PRAGMA wal_autocheckpoint=0"), error)
                    && exec(query, createTableStatement(), error);
        }
    }
    if (!ok) {
        QSqlDatabase::removeDatabase(name);
        return false;
    }
    m_connectionName = name;
    m_databasePath = databasePath;
    // Taken after the statements above, because SQLite may create the file only with them; commit
    // compares against it.
    m_identity = FileIdentity::of(databasePath);
    return true;
}

void OrderJournal::setBusyTimeout(int msecs)
{
    // Kept for the next open as well; a connection already open gets the new time at once.
    m_busyTimeoutMsecs = msecs;
    if (!isOpen())
        return;
    SqliteBusyWait::install(QSqlDatabase::database(m_connectionName, false), msecs);
}

void OrderJournal::close()
{
    if (!isOpen())
        return;
    // Runs while the connection still exists, so queued orders get a real result instead of "not
    // open".
    commit();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

void OrderJournal::append(const QByteArray &message, const QString &receiveType, Done done,
                          QVariant decoded)
{
    m_queue.push_back({ message, receiveType, std::move(done), std::move(decoded) });
    ++m_waiting;
    // The timer already set will take this order too: three orders appended in one turn make one
    // commit.
    if (m_commitScheduled)
        return;
    m_commitScheduled = true;
    // After this turn of the event loop, so the orders read with this one share its commit.
    QTimer::singleShot(0, this, &OrderJournal::commit);
}

void OrderJournal::commitNow()
{
    commit();
}

void OrderJournal::commit()
{
    // Cleared before the callbacks below, so an append made from one of them schedules a new
    // commit.
    m_commitScheduled = false;
    if (m_queue.empty())
        return;
    // The queue is emptied before anything is called, so callbacks can append without changing the
    // batch being walked.
    std::vector<Pending> batch = std::exchange(m_queue, {});

    QString error;
    bool replaced = false;
    std::vector<quint64> seqs;
    seqs.reserve(batch.size());
    if (!isOpen()) {
        error = QStringLiteral("the order journal is not open");
    } else {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        QSqlQuery query(db);
        // IMMEDIATE takes the write lock here, so the wait for another writer happens before the
        // first insert.
        bool ok = exec(query, QStringLiteral("BEGIN IMMEDIATE"), &error);
        if (ok) {
            ok = query.prepare(QStringLiteral("INSERT INTO journal (message, receive_type, "
                                              "received_ms) VALUES (?, ?, ?)"));
            if (!ok)
                error = query.lastError().text();
            // One time for the batch: its entries share received_ms and differ in seq.
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            for (const Pending &pending : batch) {
                if (!ok)
                    break;
                query.bindValue(0, pending.message);
                query.bindValue(1, pending.receiveType);
                query.bindValue(2, now);
                ok = query.exec();
                if (ok)
                    seqs.push_back(query.lastInsertId().toULongLong());
                else
                    error = query.lastError().text();
            }
            // Ends the insert statement before the same query object runs COMMIT.
            query.finish();
            if (ok)
                ok = exec(query, QStringLiteral("COMMIT"), &error);
            // A COMMIT that fails can leave the transaction open, and the next BEGIN would then
            // fail as well.
            if (!ok) {
                QSqlQuery rollback(db);
                rollback.exec(QStringLiteral("ROLLBACK"));
            }
        }
        // A file deleted or replaced under the open connection takes the commit to a file
        // that no start reads: it counts as failed.
        if (ok && (!m_identity || FileIdentity::of(m_databasePath) != m_identity)) {
            ok = false;
            replaced = true;
            error = QStringLiteral("the order box %1 was deleted or replaced while the display "
                                   "ran")
                            .arg(m_databasePath);
        }
        // The batch stands or falls as a whole: inserts that worked before the failing one were
        // rolled back with it.
        if (!ok)
            seqs.clear();
        ++m_commitCount;
    }

    // Lowered before the callbacks, so a Done that reads waiting() no longer finds its own batch
    // in it.
    m_waiting -= qsizetype(batch.size());
    // A batch is never empty here, so the cleared or unfilled seqs of any failure differ from it
    // in size.
    if (seqs.size() != batch.size()) {
        const QString text = error.isEmpty() ? QStringLiteral("the order journal failed") : error;
        if (m_failure != text) {
            m_failure = text;
            emit failingChanged(text);
        }
        for (Pending &pending : batch) {
            if (pending.done)
                pending.done(std::nullopt, text);
        }
        if (replaced) {
            // No connection of this program may stay on the old file: its commits would go
            // to the "-wal" at the path, which the new file would then read as its own.
            close();
            emit fileReplaced(m_databasePath);
        }
        return;
    }
    if (!m_failure.isEmpty()) {
        m_failure.clear();
        emit failingChanged(QString());
    }
    // Two loops on purpose: for entries 7, 8 and 9 all three signals go out before the Done of 7
    // runs.
    for (size_t i = 0; i < batch.size(); ++i)
        emit appended(seqs[i], batch[i].message, batch[i].receiveType, batch[i].decoded);
    for (size_t i = 0; i < batch.size(); ++i) {
        if (batch[i].done)
            batch[i].done(seqs[i], QString());
    }
}

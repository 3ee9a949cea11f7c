#include "storage/order_box.h"

#include "models/json_reader.h"
#include "storage/file_identity.h"
#include "storage/sqlite_busy_wait.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QJsonValue>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <QVariant>
#include <QWaitCondition>

#include <algorithm>
#include <utility>

#include <unistd.h>

namespace {

QString boxName()
{
    return QStringLiteral("orderBox");
}

QString boxKey()
{
    return QStringLiteral("orders");
}

QString uniqueConnectionName(const QString &role)
{
    return QStringLiteral("kds-orderbox-%1-%2")
        .arg(role, QUuid::createUuid().toString(QUuid::WithoutBraces));
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString describe(const QString &what, const QSqlError &sqlError)
{
    return QStringLiteral("%1: %2").arg(what, sqlError.text());
}

bool execSql(QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    setError(error, describe(sql, query.lastError()));
    return false;
}

bool openConnection(const QString &name, const QString &path, bool readOnly, QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // A reader of a running instance's box waits out a checkpoint instead of failing.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
    if (readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (db.open()) {
        SqliteBusyWait::install(db, 5000);
        return true;
    }
    setError(error, describe(QStringLiteral("cannot open %1").arg(path), db.lastError()));
    return false;
}

void closeConnection(const QString &name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// FULL makes a WAL commit survive a power cut, not only a crash of the process.
bool configureSync(QSqlDatabase &db, QString *error)
{
    return execSql(db, QStringLiteral("PRAGMA synchronous=FULL"), error);
}

// The writer checkpoints itself after a save is durable, not inside the commit a
// terminal is waiting for.
bool configureWriter(QSqlDatabase &db, QString *error)
{
    return configureSync(db, error)
        && execSql(db, QStringLiteral("PRAGMA wal_autocheckpoint=0"), error);
}

bool readUserVersion(QSqlDatabase &db, int *version, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        setError(error, describe(QStringLiteral("cannot read the order box version"),
                                 query.lastError()));
        return false;
    }
    *version = query.value(0).toInt();
    return true;
}

QString newerBoxMessage(const QString &path, int version)
{
    return QStringLiteral("the order box %1 has layout version %2, newer than this program "
                          "reads (%3); it is left untouched")
        .arg(path)
        .arg(version)
        .arg(OrderBox::SchemaVersion);
}

// Whether the order box table has the column; false when it cannot be told.
bool hasBoxColumn(QSqlDatabase &db, const QString &column)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM pragma_table_info('order_box') "
                                   "WHERE name = '%1'").arg(column))
        || !query.next())
        return false;
    return query.value(0).toInt() > 0;
}

// Version 0: rows keyed by list position only. Version 1 adds the place a row takes in the
// list (so rows keep their key when others move), the time each row was written, and the
// journal of accepted orders. A box of a later layout that lost its version (rebuilt with
// sqlite3's ".dump" or ".recover") has the columns already and keeps what they hold.
bool migrateToVersion1(QSqlDatabase &db, QString *error)
{
    if (!execSql(db,
                 QStringLiteral("CREATE TABLE IF NOT EXISTS order_box ("
                                "position INTEGER PRIMARY KEY, value TEXT NOT NULL)"),
                 error))
        return false;
    if (!hasBoxColumn(db, QStringLiteral("place"))
        && !(execSql(db, QStringLiteral("ALTER TABLE order_box ADD COLUMN place INTEGER NOT NULL "
                                        "DEFAULT 0"),
                     error)
             && execSql(db, QStringLiteral("UPDATE order_box SET place = position"), error)))
        return false;
    if (!hasBoxColumn(db, QStringLiteral("saved_ms"))
        && !execSql(db, QStringLiteral("ALTER TABLE order_box ADD COLUMN saved_ms INTEGER"), error))
        return false;
    return execSql(db,
                   QStringLiteral("CREATE TABLE IF NOT EXISTS corrupt_boxes ("
                                  "id INTEGER PRIMARY KEY, name TEXT NOT NULL, key TEXT NOT NULL, "
                                  "batch TEXT NOT NULL, position INTEGER NOT NULL, "
                                  "value BLOB NOT NULL, error TEXT NOT NULL, "
                                  "kept_at TEXT NOT NULL, "
                                  "UNIQUE (batch, position))"),
                   error)
        && execSql(db,
                   QStringLiteral("CREATE TABLE IF NOT EXISTS journal (seq INTEGER PRIMARY KEY "
                                  "AUTOINCREMENT, message BLOB NOT NULL, receive_type TEXT NOT "
                                  "NULL, received_ms INTEGER NOT NULL)"),
                   error);
}

// Version 2 adds the speed-of-service record of every station block, beside the orders.
bool migrateToVersion2(QSqlDatabase &db, QString *error)
{
    return execSql(db,
                   QStringLiteral("CREATE TABLE IF NOT EXISTS service_times ("
                                  "receipt_cid TEXT NOT NULL, station_hash TEXT NOT NULL, "
                                  "receipt_id TEXT NOT NULL, order_number TEXT NOT NULL, "
                                  "station_name TEXT NOT NULL, line_count INTEGER NOT NULL, "
                                  "received_ms INTEGER NOT NULL, started_ms INTEGER, "
                                  "finished_ms INTEGER, "
                                  "PRIMARY KEY (receipt_cid, station_hash))"),
                   error)
        && execSql(db,
                   QStringLiteral("CREATE INDEX IF NOT EXISTS service_times_received "
                                  "ON service_times (received_ms)"),
                   error)
        && execSql(db,
                   QStringLiteral("CREATE INDEX IF NOT EXISTS service_times_finished "
                                  "ON service_times (finished_ms)"),
                   error);
}

// Brings a box of any older layout to the current one, in one transaction.
bool migrate(QSqlDatabase &db, int from, QString *error)
{
    if (from >= OrderBox::SchemaVersion)
        return true;
    if (!execSql(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    const bool ok = (from >= 1 || migrateToVersion1(db, error))
        && (from >= 2 || migrateToVersion2(db, error))
        && execSql(db, QStringLiteral("PRAGMA user_version = %1").arg(OrderBox::SchemaVersion),
                   error)
        && execSql(db, QStringLiteral("COMMIT"), error);
    if (!ok)
        execSql(db, QStringLiteral("ROLLBACK"), nullptr);
    return ok;
}

bool createSchema(QSqlDatabase &db, const QString &path, QString *error)
{
    // Before anything writes: a box of a newer layout stays byte for byte as it is.
    int version = 0;
    if (!readUserVersion(db, &version, error))
        return false;
    if (version > OrderBox::SchemaVersion) {
        setError(error, newerBoxMessage(path, version));
        return false;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        setError(error, describe(QStringLiteral("cannot switch to WAL"), query.lastError()));
        return false;
    }
    if (!query.next()
        || query.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
        setError(error, QStringLiteral("the order box cannot use a WAL journal"));
        return false;
    }
    query.finish();
    return configureSync(db, error) && migrate(db, version, error);
}

bool hasBoxTable(QSqlDatabase &db, bool *present, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral(
            "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'order_box'"))
        || !query.next()) {
        setError(error, describe(QStringLiteral("cannot read the order box"), query.lastError()));
        return false;
    }
    *present = query.value(0).toInt() > 0;
    return true;
}

// A file SQLite finds is no database, or damaged, as opposed to one it cannot open for now
// (locked, a folder it may not write).
bool isDamagedFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    const QString name = uniqueConnectionName(QStringLiteral("probe"));
    bool damaged = false;
    if (openConnection(name, path, false, nullptr)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA quick_check(1)"))) {
            constexpr int Corrupt = 11; // SQLITE_CORRUPT
            constexpr int NotADatabase = 26; // SQLITE_NOTADB
            const int code = query.lastError().nativeErrorCode().toInt() & 0xff;
            damaged = code == Corrupt || code == NotADatabase;
        } else {
            damaged = query.next() && query.value(0).toString() != QLatin1String("ok");
        }
    }
    closeConnection(name);
    return damaged;
}

struct RawRow
{
    qint64 key = 0;
    qint64 place = 0;
    std::optional<qint64> savedMs;
    QByteArray value;
};

// The stored rows in list order; empty for an empty box. A box of the first layout has
// neither places nor write times.
bool fetchRows(QSqlDatabase &db, QList<RawRow> *rows, QString *error, bool firstLayout = false)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Read as blobs: the JSON goes to the parser without a detour through UTF-16.
    const QString sql = firstLayout
        ? QStringLiteral("SELECT position, position, NULL, CAST(value AS BLOB) FROM order_box "
                         "ORDER BY position")
        : QStringLiteral("SELECT position, place, saved_ms, CAST(value AS BLOB) FROM order_box "
                         "ORDER BY place, position");
    if (!query.exec(sql)) {
        setError(error, describe(QStringLiteral("cannot read the order box"), query.lastError()));
        return false;
    }
    rows->clear();
    while (query.next()) {
        RawRow row;
        row.key = query.value(0).toLongLong();
        row.place = query.value(1).toLongLong();
        if (!query.value(2).isNull())
            row.savedMs = query.value(2).toLongLong();
        row.value = query.value(3).toByteArray();
        rows->append(std::move(row));
    }
    return true;
}

// A row that does not read as an order map, and why.
struct BadRow
{
    RawRow row;
    QString reason;
};

// The orders of the stored rows, each order map with its place in the list as its "index"
// (a save writes only the rows that changed, so the index stored in the others may be old). Rows
// that do not read go to *bad when given; without it the first one fails the whole list.
std::optional<QList<StoredOrder>> decodeRows(const QList<RawRow> &rows, QString *error,
                                             QList<BadRow> *bad = nullptr)
{
    static const QString indexKey = QStringLiteral("index");
    QList<StoredOrder> orders;
    orders.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Qt's own reader would drop a U+FEFF that starts a stored text.
        QString parseReason;
        const std::optional<QJsonDocument> parsed = JsonReader::parse(rows.at(i).value, &parseReason);
        QString reason;
        if (!parsed)
            reason = QStringLiteral("stored order %1 is not JSON: %2").arg(i).arg(parseReason);
        else if (!parsed->isObject())
            reason = QStringLiteral("stored order %1 is not a map").arg(i);
        if (!reason.isEmpty()) {
            if (!bad) {
                setError(error, reason);
                return std::nullopt;
            }
            bad->append(BadRow{rows.at(i), reason});
            continue;
        }
        QJsonObject value = parsed->object();
        if (value.contains(indexKey) && value.value(indexKey) != QJsonValue(orders.size()))
            value.insert(indexKey, orders.size());
        orders.append(StoredOrder{rows.at(i).key, rows.at(i).place, std::move(value),
                                  rows.at(i).savedMs});
    }
    return orders;
}

QJsonArray valuesOf(const QList<StoredOrder> &orders)
{
    QJsonArray values;
    for (const StoredOrder &order : orders)
        values.append(order.value);
    return values;
}

// Copies the stored rows of an unreadable list where no save can reach them. One copy per
// distinct content, however often it is read.
// Each row is kept with its own reason, or all with the one reason given.
bool keepAside(QSqlDatabase &db, const QList<RawRow> &rawRows, const QStringList &reasons,
               QString *error)
{
    QList<QByteArray> rows;
    for (const RawRow &row : rawRows)
        rows.append(row.value);
    QCryptographicHash content(QCryptographicHash::Sha256);
    for (const QByteArray &row : rows) {
        const qint64 size = row.size();
        content.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
        content.addData(row);
    }
    const QString batch = QString::fromLatin1(content.result().toHex());
    const QString keptAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);

    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral(
            "INSERT OR IGNORE INTO corrupt_boxes "
            "(name, key, batch, position, value, error, kept_at) VALUES (?, ?, ?, ?, ?, ?, ?)"))) {
        setError(error, describe(QStringLiteral("cannot keep the unreadable orders aside"),
                                 query.lastError()));
        return false;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        query.addBindValue(boxName());
        query.addBindValue(boxKey());
        query.addBindValue(batch);
        query.addBindValue(i);
        // An empty text comes back as a null array, which would bind as NULL.
        query.addBindValue(rows.at(i).isNull() ? QByteArray("") : rows.at(i));
        query.addBindValue(reasons.size() == rows.size() ? reasons.at(i) : reasons.value(0));
        query.addBindValue(keptAt);
        if (!query.exec()) {
            setError(error, describe(QStringLiteral("cannot keep the unreadable orders aside"),
                                     query.lastError()));
            return false;
        }
    }
    return true;
}

int markCode(ServiceTimeChange::Mark mark)
{
    switch (mark) {
    case ServiceTimeChange::Mark::Keep: return 0;
    case ServiceTimeChange::Mark::Fill: return 1;
    case ServiceTimeChange::Mark::Set: return 2;
    case ServiceTimeChange::Mark::Clear: return 3;
    }
    return 0;
}

// The time a new row starts with.
QVariant initialTime(ServiceTimeChange::Mark mark, qint64 ms)
{
    return mark == ServiceTimeChange::Mark::Fill || mark == ServiceTimeChange::Mark::Set
        ? QVariant(ms)
        : QVariant(QMetaType::fromType<qint64>());
}

// A null text would bind as NULL and fail the whole save, order rows included.
QString notNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// Each block's row is made on its first change and updated by the later ones; the records
// past their age go.
bool writeServiceTimes(QSqlDatabase &db, const OrderBoxChanges &changes, QString *error)
{
    const auto failed = [error](const QSqlQuery &query) {
        setError(error, describe(QStringLiteral("cannot save the service times"), query.lastError()));
        return false;
    };
    if (!changes.serviceTimes.isEmpty()) {
        // 0 keeps, 1 fills an empty time, 2 sets, 3 clears.
        QSqlQuery upsert(db);
        if (!upsert.prepare(QStringLiteral(
                "INSERT INTO service_times (receipt_cid, station_hash, receipt_id, order_number, "
                "station_name, line_count, received_ms, started_ms, finished_ms) "
                "VALUES (:cid, :hash, :id, :number, :name, :lines, :received, :started, :finished) "
                "ON CONFLICT (receipt_cid, station_hash) DO UPDATE SET "
                "receipt_id = excluded.receipt_id, order_number = excluded.order_number, "
                "station_name = excluded.station_name, line_count = excluded.line_count, "
                "started_ms = CASE :startedMark WHEN 1 THEN coalesce(started_ms, :startedMs) "
                "WHEN 2 THEN :startedMs WHEN 3 THEN NULL ELSE started_ms END, "
                "finished_ms = CASE :finishedMark WHEN 1 THEN coalesce(finished_ms, :finishedMs) "
                "WHEN 2 THEN :finishedMs WHEN 3 THEN NULL ELSE finished_ms END")))
            return failed(upsert);
        for (const ServiceTimeChange &change : changes.serviceTimes) {
            upsert.bindValue(QStringLiteral(":cid"), notNull(change.receiptCid));
            upsert.bindValue(QStringLiteral(":hash"), notNull(change.stationHash));
            upsert.bindValue(QStringLiteral(":id"), notNull(change.receiptId));
            upsert.bindValue(QStringLiteral(":number"), notNull(change.orderNumber));
            upsert.bindValue(QStringLiteral(":name"), notNull(change.stationName));
            upsert.bindValue(QStringLiteral(":lines"), change.lineCount);
            upsert.bindValue(QStringLiteral(":received"), change.receivedMs);
            upsert.bindValue(QStringLiteral(":started"), initialTime(change.started, change.startedMs));
            upsert.bindValue(QStringLiteral(":finished"),
                             initialTime(change.finished, change.finishedMs));
            upsert.bindValue(QStringLiteral(":startedMark"), markCode(change.started));
            upsert.bindValue(QStringLiteral(":startedMs"), change.startedMs);
            upsert.bindValue(QStringLiteral(":finishedMark"), markCode(change.finished));
            upsert.bindValue(QStringLiteral(":finishedMs"), change.finishedMs);
            if (!upsert.exec())
                return failed(upsert);
        }
    }
    if (changes.serviceTimesBeforeMs) {
        QSqlQuery prune(db);
        if (!prune.prepare(QStringLiteral("DELETE FROM service_times WHERE received_ms < ?")))
            return failed(prune);
        prune.addBindValue(*changes.serviceTimesBeforeMs);
        if (!prune.exec())
            return failed(prune);
    }
    return true;
}

} // namespace

// The writer thread with its own connection, and the ticket book shared with the owner.
class OrderBox::Writer : public QThread
{
public:
    explicit Writer(OrderBox *owner) : m_owner(owner) { }
    ~Writer() override { finish(); }

    // Starts the thread on path and waits until its connection is open.
    bool launch(const QString &path, QString *error);
    // Writes what is pending, then ends the thread.
    void finish();

    quint64 submit(const QJsonArray &orders);
    quint64 submitChanges(OrderBoxChanges changes);
    quint64 issueTicket();
    // Writes again what a failed write left, when nothing newer is on its way.
    void retry();

    // What the owner's read found on disk. writesBefore is writeCount() taken before the
    // read; the list is remembered only if no save has run since.
    void noteStored(const std::optional<QJsonArray> &orders, quint64 writesBefore);

    quint64 lastTicket() const;
    quint64 durableTicket() const;
    quint64 writeCount() const;
    bool waitForDurable(quint64 ticket, int msecs);

protected:
    void run() override;

private:
    struct Job
    {
        std::optional<QJsonArray> orders; // a whole new list, before the changes
        OrderBoxChanges changes;
        quint64 ticket = 0;
        bool checkStored = false;
        std::optional<QJsonArray> onDisk; // unknown: rewrite every row
    };

    void serve(QSqlDatabase &db);
    bool write(QSqlDatabase &db, const Job &job, qint64 *written, QString *error);
    static bool writeList(QSqlDatabase &db, const QJsonArray &orders,
                          const std::optional<QJsonArray> &onDisk, qint64 *written,
                          QString *error);
    static bool writeChanges(QSqlDatabase &db, const OrderBoxChanges &changes,
                             const QList<QByteArray> &texts, QString *error);
    void checkpoint(QSqlDatabase &db, qint64 written);

    OrderBox *const m_owner;
    QString m_path;
    QString m_connectionName;

    mutable QMutex m_mutex;
    QWaitCondition m_wake;     // a snapshot arrived, or the thread should end
    QWaitCondition m_progress; // the thread started, or a write ended
    std::optional<QJsonArray> m_pending;
    OrderBoxChanges m_pendingChanges;
    quint64 m_pendingTicket = 0;
    bool m_hasPending = false;
    bool m_busy = false;
    bool m_stopping = false;
    bool m_started = false;
    bool m_serving = false;
    bool m_checked = false; // the stored list is known readable or kept aside
    std::optional<QJsonArray> m_onDisk; // the list as last committed, when known
    QString m_startError;
    quint64 m_lastTicket = 0;
    quint64 m_durable = 0;
    quint64 m_failedTicket = 0;
    quint64 m_writes = 0;
    qint64 m_uncheckpointed = 0; // bytes saved since the last checkpoint; writer thread only
    std::optional<FileIdentity> m_identity; // the file opened; writer thread only
    bool m_replaced = false; // a write found it gone from the path; writer thread only
};

bool OrderBox::Writer::launch(const QString &path, QString *error)
{
    finish();
    {
        QMutexLocker lock(&m_mutex);
        m_path = path;
        m_connectionName = uniqueConnectionName(QStringLiteral("writer"));
        m_stopping = false;
        m_started = false;
        m_serving = false;
        m_checked = false;
        m_onDisk.reset();
        m_startError.clear();
    }
    start();
    QMutexLocker lock(&m_mutex);
    while (!m_started)
        m_progress.wait(&m_mutex);
    if (m_serving)
        return true;
    setError(error, m_startError);
    lock.unlock();
    wait();
    return false;
}

void OrderBox::Writer::finish()
{
    if (!isRunning())
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_wake.wakeAll();
    }
    wait();
}

quint64 OrderBox::Writer::issueTicket()
{
    QMutexLocker lock(&m_mutex);
    return ++m_lastTicket;
}

quint64 OrderBox::Writer::submit(const QJsonArray &orders)
{
    QMutexLocker lock(&m_mutex);
    const quint64 ticket = ++m_lastTicket;
    // Latest snapshot wins: an unwritten older one, and changes to it, are simply replaced.
    m_pending = orders;
    m_pendingChanges = OrderBoxChanges();
    m_pendingTicket = ticket;
    m_hasPending = true;
    m_wake.wakeOne();
    return ticket;
}

quint64 OrderBox::Writer::submitChanges(OrderBoxChanges changes)
{
    QMutexLocker lock(&m_mutex);
    const quint64 ticket = ++m_lastTicket;
    m_pendingChanges.absorb(std::move(changes));
    m_pendingTicket = ticket;
    m_hasPending = true;
    m_wake.wakeOne();
    return ticket;
}

void OrderBox::Writer::retry()
{
    QMutexLocker lock(&m_mutex);
    if (m_hasPending || m_pendingChanges.isEmpty())
        return;
    // Under the newest ticket: once written, every ticket so far is durable.
    m_pendingTicket = m_lastTicket;
    m_hasPending = true;
    m_wake.wakeOne();
}

void OrderBox::Writer::noteStored(const std::optional<QJsonArray> &orders, quint64 writesBefore)
{
    QMutexLocker lock(&m_mutex);
    m_checked = true;
    if (orders && m_writes == writesBefore && !m_busy && !m_hasPending)
        m_onDisk = orders;
}

quint64 OrderBox::Writer::lastTicket() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastTicket;
}

quint64 OrderBox::Writer::durableTicket() const
{
    QMutexLocker lock(&m_mutex);
    return m_durable;
}

quint64 OrderBox::Writer::writeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_writes;
}

bool OrderBox::Writer::waitForDurable(quint64 ticket, int msecs)
{
    QDeadlineTimer deadline(msecs);
    QMutexLocker lock(&m_mutex);
    if (ticket > m_lastTicket)
        return false;
    for (;;) {
        if (m_durable >= ticket)
            return true;
        const bool writeAhead = m_hasPending || m_busy;
        // Nothing will make it durable: the box is closed, or its last write failed.
        if (!writeAhead && (!m_serving || m_failedTicket >= ticket))
            return false;
        if (!m_progress.wait(&m_mutex, deadline))
            return m_durable >= ticket;
    }
}

void OrderBox::Writer::run()
{
    QString error;
    bool ok = openConnection(m_connectionName, m_path, false, &error);
    m_identity = FileIdentity::of(m_path);
    m_replaced = false;
    if (ok) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        ok = configureWriter(db, &error);
        {
            QMutexLocker lock(&m_mutex);
            m_started = true;
            m_serving = ok;
            m_startError = error;
            m_progress.wakeAll();
        }
        if (ok)
            serve(db);
    } else {
        QMutexLocker lock(&m_mutex);
        m_started = true;
        m_startError = error;
        m_progress.wakeAll();
    }
    closeConnection(m_connectionName);
    QMutexLocker lock(&m_mutex);
    m_serving = false;
    m_progress.wakeAll();
}

void OrderBox::Writer::serve(QSqlDatabase &db)
{
    for (;;) {
        Job job;
        {
            QMutexLocker lock(&m_mutex);
            while (!m_hasPending && !m_stopping)
                m_wake.wait(&m_mutex);
            if (!m_hasPending)
                return;
            job.orders = std::exchange(m_pending, std::nullopt);
            job.changes = std::exchange(m_pendingChanges, OrderBoxChanges());
            job.ticket = m_pendingTicket;
            job.checkStored = !m_checked;
            job.onDisk = m_onDisk;
            m_hasPending = false;
            m_busy = true;
        }

        QString error;
        qint64 written = 0;
        const bool ok = write(db, job, &written, &error);

        {
            QMutexLocker lock(&m_mutex);
            m_busy = false;
            if (ok) {
                m_durable = std::max(m_durable, job.ticket);
                m_checked = true;
                // Rows written by key no longer match a list by position.
                if (job.orders && job.changes.isEmpty())
                    m_onDisk = std::move(job.orders);
                else
                    m_onDisk.reset();
                ++m_writes;
            } else {
                m_failedTicket = std::max(m_failedTicket, job.ticket);
                m_onDisk.reset(); // rolled back, but trust no row after a failure
                // Changes that did not reach the disk go with the next save (or the retry),
                // under newer ones.
                if (!job.orders && !m_pending) {
                    job.changes.absorb(std::exchange(m_pendingChanges, OrderBoxChanges()));
                    m_pendingChanges = std::move(job.changes);
                }
            }
            m_progress.wakeAll();
        }
        const quint64 ticket = job.ticket;
        job = Job(); // the snapshot is not kept beyond what m_onDisk shares

        OrderBox *owner = m_owner;
        if (ok) {
            QMetaObject::invokeMethod(
                owner, [owner, ticket] { emit owner->durable(ticket); }, Qt::QueuedConnection);
        } else {
            QMetaObject::invokeMethod(
                owner, [owner, error] { emit owner->writeFailed(error); }, Qt::QueuedConnection);
            if (std::exchange(m_replaced, false)) {
                const QString path = m_path;
                QMetaObject::invokeMethod(
                    owner, [owner, path] { emit owner->fileReplaced(path); }, Qt::QueuedConnection);
            }
        }
        if (ok)
            checkpoint(db, written);
    }
}

void OrderBox::Writer::checkpoint(QSqlDatabase &db, qint64 written)
{
    // Copy the journal into the database when there is time, or when it has grown large
    // under a steady stream of saves.
    constexpr qint64 IdleThreshold = 4 * 1024 * 1024;
    constexpr qint64 BusyThreshold = 64 * 1024 * 1024;
    m_uncheckpointed += written;
    bool idle = false;
    {
        QMutexLocker lock(&m_mutex);
        idle = !m_hasPending;
    }
    if (m_uncheckpointed < (idle ? IdleThreshold : BusyThreshold))
        return;
    // PASSIVE never waits for a reader (an export); what it leaves is copied next time.
    if (execSql(db, QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"), nullptr))
        m_uncheckpointed = 0;
}

bool OrderBox::Writer::write(QSqlDatabase &db, const Job &job, qint64 *written, QString *error)
{
    // Never store a list that would not read back.
    if (job.orders) {
        for (qsizetype i = 0; i < job.orders->size(); ++i) {
            if (!job.orders->at(i).isObject()) {
                setError(error,
                         QStringLiteral("cannot save the orders: order %1 is not a map").arg(i));
                return false;
            }
        }
    }

    // The rows' texts are made before the write lock is taken: the journal's commits, which
    // the POS terminals wait for, queue behind this lock.
    QList<QByteArray> texts;
    texts.reserve(job.changes.written.size());
    for (const StoredOrder &order : job.changes.written) {
        texts.append(QJsonDocument(order.value).toJson(QJsonDocument::Compact));
        *written += texts.last().size();
    }

    // One transaction per save: a crash leaves the old list or the new one, never a mix.
    if (!execSql(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    const auto fail = [&db] {
        QSqlQuery query(db);
        query.exec(QStringLiteral("ROLLBACK"));
        return false;
    };

    std::optional<QJsonArray> onDisk = job.onDisk;
    if (job.checkStored) {
        // Nobody has looked at the stored list yet: an unreadable one goes aside before
        // this save replaces it.
        QList<RawRow> rows;
        if (!fetchRows(db, &rows, error))
            return fail();
        QString reason;
        std::optional<QList<StoredOrder>> stored = decodeRows(rows, &reason);
        if (!stored && !keepAside(db, rows, {reason}, error))
            return fail();
        if (stored && !onDisk)
            onDisk = valuesOf(*stored);
    }

    if (job.orders && !writeList(db, *job.orders, onDisk, written, error))
        return fail();
    if (!writeChanges(db, job.changes, texts, error))
        return fail();
    if (!execSql(db, QStringLiteral("COMMIT"), error))
        return fail();
    // Committed to a file that is no longer at the path: no start would read it.
    if (!m_identity || FileIdentity::of(m_path) != m_identity) {
        setError(error, QStringLiteral("the order box %1 was deleted or replaced while the "
                                       "display ran").arg(m_path));
        m_replaced = true;
        return false;
    }
    return true;
}

bool OrderBox::Writer::writeList(QSqlDatabase &db, const QJsonArray &orders,
                                 const std::optional<QJsonArray> &onDisk, qint64 *written,
                                 QString *error)
{
    if (!onDisk && !execSql(db, QStringLiteral("DELETE FROM order_box"), error))
        return false;

    const qint64 savedMs = QDateTime::currentMSecsSinceEpoch();
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("INSERT OR REPLACE INTO order_box "
                                      "(position, place, saved_ms, value) "
                                      "VALUES (?, ?, ?, CAST(? AS TEXT))"))) {
        setError(error, describe(QStringLiteral("cannot save the orders"), query.lastError()));
        return false;
    }
    for (qsizetype i = 0; i < orders.size(); ++i) {
        // Rows that already hold an equal order stay as they are.
        if (onDisk && i < onDisk->size() && onDisk->at(i) == orders.at(i))
            continue;
        const QByteArray text =
            QJsonDocument(orders.at(i).toObject()).toJson(QJsonDocument::Compact);
        *written += text.size();
        query.addBindValue(i);
        query.addBindValue(i);
        query.addBindValue(savedMs);
        query.addBindValue(text);
        if (!query.exec()) {
            setError(error, describe(QStringLiteral("cannot save the orders"), query.lastError()));
            return false;
        }
    }
    query.finish();

    if (onDisk && onDisk->size() > orders.size()) {
        QSqlQuery trim(db);
        if (!trim.prepare(QStringLiteral("DELETE FROM order_box WHERE position >= ?"))) {
            setError(error, describe(QStringLiteral("cannot save the orders"), trim.lastError()));
            return false;
        }
        trim.addBindValue(orders.size());
        if (!trim.exec()) {
            setError(error, describe(QStringLiteral("cannot save the orders"), trim.lastError()));
            return false;
        }
    }
    return true;
}

bool OrderBox::Writer::writeChanges(QSqlDatabase &db, const OrderBoxChanges &changes,
                                    const QList<QByteArray> &texts, QString *error)
{
    const auto failed = [error](const QSqlQuery &query) {
        setError(error, describe(QStringLiteral("cannot save the orders"), query.lastError()));
        return false;
    };
    if (changes.replaceAll && !execSql(db, QStringLiteral("DELETE FROM order_box"), error))
        return false;

    if (!changes.removed.isEmpty()) {
        QSqlQuery remove(db);
        if (!remove.prepare(QStringLiteral("DELETE FROM order_box WHERE position = ?")))
            return failed(remove);
        for (const qint64 key : changes.removed) {
            remove.addBindValue(key);
            if (!remove.exec())
                return failed(remove);
        }
    }

    if (!changes.written.isEmpty()) {
        QSqlQuery insert(db);
        if (!insert.prepare(QStringLiteral("INSERT OR REPLACE INTO order_box "
                                           "(position, place, saved_ms, value) "
                                           "VALUES (?, ?, ?, CAST(? AS TEXT))"))) {
            return failed(insert);
        }
        for (qsizetype i = 0; i < changes.written.size(); ++i) {
            const StoredOrder &order = changes.written.at(i);
            insert.addBindValue(order.key);
            insert.addBindValue(order.place);
            insert.addBindValue(order.savedMs ? QVariant(*order.savedMs) : QVariant());
            insert.addBindValue(texts.at(i));
            if (!insert.exec())
                return failed(insert);
        }
    }

    if (!writeServiceTimes(db, changes, error))
        return false;

    // The journal entries this list reflects go in the same transaction: a crash either
    // keeps them and the old rows, or drops them with the new rows stored.
    if (changes.journalSeq > 0) {
        QSqlQuery trim(db);
        if (!trim.prepare(QStringLiteral("DELETE FROM journal WHERE seq <= ? AND seq > ?")))
            return failed(trim);
        trim.addBindValue(changes.journalSeq);
        trim.addBindValue(changes.journalKeptThrough);
        if (!trim.exec())
            return failed(trim);
    }
    return true;
}

void OrderBoxChanges::absorb(OrderBoxChanges newer)
{
    if (newer.replaceAll) {
        written.clear();
        removed.clear();
        replaceAll = true;
    }
    for (const qint64 key : std::as_const(newer.removed)) {
        written.removeIf([key](const StoredOrder &order) { return order.key == key; });
        if (!removed.contains(key))
            removed.append(key);
    }
    for (StoredOrder &order : newer.written) {
        const qint64 key = order.key;
        written.removeIf([key](const StoredOrder &older) { return older.key == key; });
        removed.removeAll(key);
        written.append(std::move(order));
    }
    journalSeq = std::max(journalSeq, newer.journalSeq);
    journalKeptThrough = std::max(journalKeptThrough, newer.journalKeptThrough);
    for (const ServiceTimeChange &change : std::as_const(newer.serviceTimes)) {
        const auto same = std::find_if(serviceTimes.begin(), serviceTimes.end(),
                                       [&change](const ServiceTimeChange &older) {
                                           return older.isSameBlock(change);
                                       });
        if (same != serviceTimes.end())
            same->absorb(change);
        else
            serviceTimes.append(change);
    }
    if (newer.serviceTimesBeforeMs)
        serviceTimesBeforeMs = std::max(serviceTimesBeforeMs.value_or(0), *newer.serviceTimesBeforeMs);
}

OrderBox::OrderBox(QObject *parent) : QObject(parent), m_writer(std::make_unique<Writer>(this))
{
    // A failed write is tried again on its own, sooner first, so orders reach the disk even
    // when no change follows; the first write that lands resets the pause.
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(m_firstRetryMsecs);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (isOpen())
            m_writer->retry();
    });
    connect(this, &OrderBox::writeFailed, this, [this] {
        if (!isOpen() || m_retryTimer.isActive())
            return;
        if (m_retried)
            m_retryTimer.setInterval(qMin(m_retryTimer.interval() * 2, m_lastRetryMsecs));
        m_retried = true;
        m_retryTimer.start();
    });
    connect(this, &OrderBox::durable, this, [this] {
        m_retryTimer.stop();
        m_retryTimer.setInterval(m_firstRetryMsecs);
        m_retried = false;
    });
}

void OrderBox::setRetryDelays(int firstMsecs, int lastMsecs)
{
    m_firstRetryMsecs = qMax(1, firstMsecs);
    m_lastRetryMsecs = qMax(m_firstRetryMsecs, lastMsecs);
    m_retryTimer.setInterval(m_firstRetryMsecs);
}

OrderBox::~OrderBox()
{
    close();
}

bool OrderBox::open(const QString &databasePath, QString *error)
{
    close();
    const QFileInfo file(databasePath);
    if (!QDir().mkpath(file.absolutePath())) {
        setError(error, QStringLiteral("cannot create the folder %1").arg(file.absolutePath()));
        return false;
    }

    const QString name = uniqueConnectionName(QStringLiteral("owner"));
    bool ok = openConnection(name, databasePath, false, error);
    if (ok) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        ok = createSchema(db, databasePath, error);
    }
    if (ok)
        ok = m_writer->launch(databasePath, error);
    if (!ok) {
        closeConnection(name);
        return false;
    }
    m_connectionName = name;
    m_path = databasePath;
    m_identity = FileIdentity::of(databasePath);
    return true;
}

bool OrderBox::isStillAtPath() const
{
    return m_identity && FileIdentity::of(m_path) == m_identity;
}

bool OrderBox::openReplacingDamaged(const QString &databasePath, QString *keptAs,
                                    QString *error)
{
    if (keptAs)
        keptAs->clear();
    QString openError;
    // Damage past the first page opens fine and fails every read and write later: looked
    // for before the box is taken.
    if (isDamagedFile(databasePath)) {
        openError = QStringLiteral("SQLite finds %1 damaged").arg(databasePath);
    } else {
        if (open(databasePath, &openError))
            return true;
        if (!isDamagedFile(databasePath)) {
            setError(error, openError);
            return false;
        }
    }
    const QString aside = QStringLiteral("%1.damaged-%2")
                              .arg(databasePath, QDateTime::currentDateTimeUtc().toString(
                                                         QStringLiteral("yyyyMMdd-HHmmss-zzz")));
    // The database file first: a journal left without it is never read as this box's.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(databasePath + suffix)
            && !QFile::rename(databasePath + suffix, aside + suffix)) {
            setError(error, QStringLiteral("%1; cannot move it aside to %2")
                                .arg(openError, aside + suffix));
            return false;
        }
    }
    if (keptAs)
        *keptAs = aside;
    return open(databasePath, error);
}

bool OrderBox::setAside(QString *keptAs, QString *error)
{
    const QString path = m_path;
    if (path.isEmpty()) {
        setError(error, QStringLiteral("the order box was never opened"));
        return false;
    }
    close();
    const QString aside = QStringLiteral("%1.unreadable-%2")
                              .arg(path, QDateTime::currentDateTimeUtc().toString(
                                                 QStringLiteral("yyyyMMdd-HHmmss-zzz")));
    const QStringList suffixes{QString(), QStringLiteral("-wal")};
    for (const QString &suffix : suffixes) {
        if (!QFileInfo::exists(path + suffix))
            continue;
        if (!QFile::copy(path + suffix, aside + suffix)) {
            setError(error, QStringLiteral("cannot copy %1 to %2").arg(path + suffix, aside + suffix));
            return false;
        }
        // The original goes only once its copy has reached the disk.
        QFile copy(aside + suffix);
        if (!copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0) {
            setError(error, QStringLiteral("cannot flush the copy %1").arg(aside + suffix));
            return false;
        }
    }
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path + suffix) && !QFile::remove(path + suffix)) {
            setError(error, QStringLiteral("cannot remove %1 after copying it").arg(path + suffix));
            return false;
        }
    }
    if (keptAs)
        *keptAs = aside;
    return open(path, error);
}

bool OrderBox::isOpen() const
{
    return !m_connectionName.isEmpty();
}

void OrderBox::close()
{
    m_retryTimer.stop();
    m_writer->finish();
    if (m_connectionName.isEmpty())
        return;
    closeConnection(std::exchange(m_connectionName, QString()));
}

quint64 OrderBox::put(const QJsonArray &orders)
{
    return isOpen() ? m_writer->submit(orders) : refuse();
}

quint64 OrderBox::putChanges(OrderBoxChanges changes)
{
    return isOpen() ? m_writer->submitChanges(std::move(changes)) : refuse();
}

quint64 OrderBox::refuse()
{
    // A snapshot nobody will write must not look durable.
    const quint64 ticket = m_writer->issueTicket();
    QMetaObject::invokeMethod(
        this, [this] { emit writeFailed(QStringLiteral("the order box is not open")); },
        Qt::QueuedConnection);
    return ticket;
}

quint64 OrderBox::lastTicket() const
{
    return m_writer->lastTicket();
}

quint64 OrderBox::durableTicket() const
{
    return m_writer->durableTicket();
}

bool OrderBox::isDurable(quint64 ticket) const
{
    return ticket <= m_writer->durableTicket();
}

quint64 OrderBox::writeCount() const
{
    return m_writer->writeCount();
}

bool OrderBox::waitForDurable(quint64 ticket, int msecs)
{
    return m_writer->waitForDurable(ticket, msecs);
}

std::optional<QJsonArray> OrderBox::read(QString *error)
{
    const std::optional<QList<StoredOrder>> rows = readRows(error);
    if (!rows)
        return std::nullopt;
    return valuesOf(*rows);
}

std::optional<QList<StoredOrder>> OrderBox::readRows(QString *error, qsizetype *unreadable)
{
    if (unreadable)
        *unreadable = 0;
    if (!isOpen()) {
        setError(error, QStringLiteral("the order box is not open"));
        return std::nullopt;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const quint64 writesBefore = m_writer->writeCount();
    QList<RawRow> rows;
    if (!fetchRows(db, &rows, error))
        return std::nullopt;
    QList<BadRow> bad;
    QString reason;
    std::optional<QList<StoredOrder>> orders =
            decodeRows(rows, &reason, unreadable ? &bad : nullptr);
    if (!orders) {
        // The whole list goes aside before any save replaces it.
        bad.clear();
        for (const RawRow &row : std::as_const(rows))
            bad.append(BadRow{row, reason});
    } else if (bad.isEmpty()) {
        // A whole-list save compares by position: only a list kept by position helps it.
        const bool byPosition = std::all_of(rows.cbegin(), rows.cend(), [&rows](const RawRow &row) {
            return row.key == &row - rows.constData() && row.place == row.key;
        });
        m_writer->noteStored(byPosition ? std::optional<QJsonArray>(valuesOf(*orders))
                                        : std::nullopt,
                             writesBefore);
        return orders;
    }

    // The rows that do not read move to corrupt_boxes in one transaction; the others are the
    // list from now on.
    QList<RawRow> badRows;
    QStringList rowReasons;
    QStringList reasons;
    for (const BadRow &row : std::as_const(bad)) {
        badRows.append(row.row);
        rowReasons.append(row.reason);
        if (!reasons.contains(row.reason))
            reasons.append(row.reason);
    }
    reason = reasons.join(QStringLiteral("; "));
    QString keepError;
    bool kept = execSql(db, QStringLiteral("BEGIN IMMEDIATE"), &keepError)
        && keepAside(db, badRows, rowReasons, &keepError);
    if (kept && orders) {
        QSqlQuery remove(db);
        kept = remove.prepare(QStringLiteral("DELETE FROM order_box WHERE position = ?"));
        for (qsizetype i = 0; kept && i < badRows.size(); ++i) {
            remove.addBindValue(badRows.at(i).key);
            kept = remove.exec();
        }
        if (!kept)
            keepError = describe(QStringLiteral("cannot remove the unreadable orders"),
                                 remove.lastError());
    }
    kept = kept && execSql(db, QStringLiteral("COMMIT"), &keepError);
    if (!kept) {
        execSql(db, QStringLiteral("ROLLBACK"), nullptr);
        // The writer still checks before its first save.
        setError(error, QStringLiteral("%1; %2").arg(reason, keepError));
        return std::nullopt;
    }
    m_writer->noteStored(std::nullopt, writesBefore);
    setError(error, QStringLiteral("%1 (kept aside in corrupt_boxes)").arg(reason));
    if (unreadable && orders)
        *unreadable = badRows.size();
    return orders;
}

std::optional<QList<JournalEntry>> OrderBox::readJournal(QString *error)
{
    if (!isOpen()) {
        setError(error, QStringLiteral("the order box is not open"));
        return std::nullopt;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    return fetchJournal(db, error);
}

std::optional<QList<JournalEntry>> OrderBox::fetchJournal(QSqlDatabase &db, QString *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT seq, message, receive_type, received_ms FROM journal "
                                   "ORDER BY seq"))) {
        setError(error, describe(QStringLiteral("cannot read the journal"), query.lastError()));
        return std::nullopt;
    }
    QList<JournalEntry> entries;
    while (query.next()) {
        entries.append(JournalEntry{query.value(0).toULongLong(), query.value(1).toByteArray(),
                                    query.value(2).toString(), query.value(3).toLongLong()});
    }
    return entries;
}

std::optional<QList<JournalEntry>> OrderBox::readJournalFile(const QString &databasePath,
                                                             QString *error)
{
    if (!QFileInfo(databasePath).isFile()) {
        setError(error, QStringLiteral("no order box at %1").arg(databasePath));
        return std::nullopt;
    }
    const QString name = uniqueConnectionName(QStringLiteral("reader"));
    std::optional<QList<JournalEntry>> result;
    if (openConnection(name, databasePath, true, error)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        // A box from before the journal has none to read.
        if (db.tables().contains(QStringLiteral("journal")))
            result = fetchJournal(db, error);
        else
            result = QList<JournalEntry>();
    }
    closeConnection(name);
    return result;
}

std::optional<QJsonArray> OrderBox::readFile(const QString &databasePath, QString *error)
{
    const std::optional<QList<StoredOrder>> rows = readRowsFile(databasePath, error);
    if (!rows)
        return std::nullopt;
    return valuesOf(*rows);
}

std::optional<QList<StoredOrder>> OrderBox::readRowsFile(const QString &databasePath,
                                                          QString *error, qsizetype *unreadable)
{
    if (unreadable)
        *unreadable = 0;
    if (!QFileInfo(databasePath).isFile()) {
        setError(error, QStringLiteral("no order box at %1").arg(databasePath));
        return std::nullopt;
    }
    const QString name = uniqueConnectionName(QStringLiteral("reader"));
    std::optional<QList<StoredOrder>> result;
    if (openConnection(name, databasePath, true, error)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        bool present = false;
        int version = 0;
        QList<RawRow> rows;
        if (hasBoxTable(db, &present, error) && readUserVersion(db, &version, error)) {
            if (!present) {
                result = QList<StoredOrder>(); // a database that never held orders
            } else if (version > SchemaVersion) {
                setError(error, newerBoxMessage(databasePath, version));
            } else if (fetchRows(db, &rows, error,
                                 version == 0 && !hasBoxColumn(db, QStringLiteral("place")))) {
                // As the next start reads them: the rows that do not read are left out.
                QList<BadRow> bad;
                result = decodeRows(rows, error, unreadable ? &bad : nullptr);
                if (unreadable)
                    *unreadable = bad.size();
            }
        }
    }
    closeConnection(name);
    return result;
}

std::optional<QList<ServiceTime>> OrderBox::fetchServiceTimes(QSqlDatabase &db, qint64 sinceMs,
                                                              QString *error,
                                                              ServiceTimeFields fields)
{
    const bool all = fields == ServiceTimeFields::All;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // "+received_ms": ordered by the received index, SQLite would walk all 90 days of it;
    // this way it takes the two index ranges and sorts only the rows they give. The figures
    // need no order, and a week of a busy kitchen is tens of thousands of rows: only the
    // columns they use are turned into values.
    const QString columns = all ? QStringLiteral("receipt_cid, station_hash, receipt_id, "
                                                 "order_number, station_name, line_count, ")
                                : QStringLiteral("receipt_cid, station_name, ");
    if (!query.prepare(QStringLiteral("SELECT ") + columns
                       + QStringLiteral("received_ms, started_ms, finished_ms FROM service_times "
                                        "WHERE received_ms >= ? OR finished_ms >= ?")
                       + (all ? QStringLiteral(" ORDER BY +received_ms, rowid") : QString()))) {
        setError(error, describe(QStringLiteral("cannot read the service times"), query.lastError()));
        return std::nullopt;
    }
    query.addBindValue(sinceMs);
    query.addBindValue(sinceMs);
    if (!query.exec()) {
        setError(error, describe(QStringLiteral("cannot read the service times"), query.lastError()));
        return std::nullopt;
    }
    QList<ServiceTime> records;
    const int times = all ? 6 : 2;
    while (query.next()) {
        ServiceTime record;
        record.receiptCid = query.value(0).toString();
        if (all) {
            record.stationHash = query.value(1).toString();
            record.receiptId = query.value(2).toString();
            record.orderNumber = query.value(3).toString();
            record.stationName = query.value(4).toString();
            record.lineCount = query.value(5).toLongLong();
        } else {
            record.stationName = query.value(1).toString();
        }
        record.receivedMs = query.value(times).toLongLong();
        if (const QVariant started = query.value(times + 1); !started.isNull())
            record.startedMs = started.toLongLong();
        if (const QVariant finished = query.value(times + 2); !finished.isNull())
            record.finishedMs = finished.toLongLong();
        records.append(std::move(record));
    }
    return records;
}

std::optional<QList<ServiceTime>> OrderBox::readServiceTimes(qint64 sinceMs, QString *error)
{
    if (!isOpen()) {
        setError(error, QStringLiteral("the order box is not open"));
        return std::nullopt;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    return fetchServiceTimes(db, sinceMs, error);
}

std::optional<QHash<QString, qint64>> OrderBox::readLastFinishes(const QStringList &receiptCids,
                                                                QString *error)
{
    if (!isOpen()) {
        setError(error, QStringLiteral("the order box is not open"));
        return std::nullopt;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The primary key leads with the receipt: one index look-up each.
    if (!query.prepare(QStringLiteral(
            "SELECT MAX(finished_ms) FROM service_times WHERE receipt_cid = ?"))) {
        setError(error, describe(QStringLiteral("cannot read the service times"), query.lastError()));
        return std::nullopt;
    }
    QHash<QString, qint64> finishes;
    for (const QString &cid : receiptCids) {
        query.bindValue(0, cid);
        if (!query.exec()) {
            setError(error,
                     describe(QStringLiteral("cannot read the service times"), query.lastError()));
            return std::nullopt;
        }
        if (query.next() && !query.value(0).isNull())
            finishes.insert(cid, query.value(0).toLongLong());
        query.finish();
    }
    return finishes;
}

std::optional<QList<ServiceTime>> OrderBox::readServiceTimesFile(const QString &databasePath,
                                                                 qint64 sinceMs, QString *error,
                                                                 ServiceTimeFields fields)
{
    if (!QFileInfo(databasePath).isFile()) {
        setError(error, QStringLiteral("no order box at %1").arg(databasePath));
        return std::nullopt;
    }
    const QString name = uniqueConnectionName(QStringLiteral("reader"));
    std::optional<QList<ServiceTime>> result;
    if (openConnection(name, databasePath, true, error)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        int version = 0;
        if (readUserVersion(db, &version, error)) {
            if (version > SchemaVersion)
                setError(error, newerBoxMessage(databasePath, version));
            else if (db.tables().contains(QStringLiteral("service_times")))
                result = fetchServiceTimes(db, sinceMs, error, fields);
            else
                result = QList<ServiceTime>();
        }
    }
    closeConnection(name);
    return result;
}

#include "helper/order_box.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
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

namespace {

QString boxName()
{
    return QStringLiteral("orderBox");
}

QString boxKey()
{
    return QStringLiteral("orders");
}

// Qt registers connections by name for the whole process, and adding one under a name in use
// replaces the old one. The random part lets several boxes, and the owner, writer and reader
// connections, exist side by side.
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

// Registers the connection before opening it, so a failed open still leaves the name registered.
// Each caller therefore calls closeConnection() on both outcomes.
bool openConnection(const QString &name, const QString &path, bool readOnly, QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // A reader of a running instance's box waits out a checkpoint instead of failing.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
    if (readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (db.open())
        return true;
    setError(error, describe(QStringLiteral("cannot open %1").arg(path), db.lastError()));
    return false;
}

// Qt expects no QSqlDatabase or QSqlQuery on a connection to be alive when it is removed. The
// inner block ends this function's own handle first, and callers keep theirs in an inner scope for
// the same reason.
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

bool createSchema(QSqlDatabase &db, QString *error)
{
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
    // Box "orderBox", key "orders": one row per order map, so a save rewrites only the
    // orders that changed. The rows in position order are the list.
    return configureSync(db, error)
        && execSql(db,
                   QStringLiteral("CREATE TABLE IF NOT EXISTS order_box ("
                                  "position INTEGER PRIMARY KEY, value TEXT NOT NULL)"),
                   error)
        && execSql(db,
                   QStringLiteral("CREATE TABLE IF NOT EXISTS corrupt_boxes ("
                                  "id INTEGER PRIMARY KEY, name TEXT NOT NULL, key TEXT NOT NULL, "
                                  "batch TEXT NOT NULL, position INTEGER NOT NULL, "
                                  "value BLOB NOT NULL, error TEXT NOT NULL, "
                                  "kept_at TEXT NOT NULL, "
                                  "UNIQUE (batch, position))"),
                   error);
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

// The stored order maps as text, in list order; empty for an empty box.
bool fetchRows(QSqlDatabase &db, QList<QByteArray> *rows, QString *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Read as blobs: the JSON goes to the parser without a detour through UTF-16.
    if (!query.exec(
            QStringLiteral("SELECT CAST(value AS BLOB) FROM order_box ORDER BY position"))) {
        setError(error, describe(QStringLiteral("cannot read the order box"), query.lastError()));
        return false;
    }
    rows->clear();
    while (query.next())
        rows->append(query.value(0).toByteArray());
    return true;
}

std::optional<QJsonArray> decodeRows(const QList<QByteArray> &rows, QString *error)
{
    QJsonArray orders;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(rows.at(i), &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            setError(error, QStringLiteral("stored order %1 is not JSON: %2 at offset %3")
                                .arg(i)
                                .arg(parseError.errorString())
                                .arg(parseError.offset));
            return std::nullopt;
        }
        if (!document.isObject()) {
            setError(error, QStringLiteral("stored order %1 is not a map").arg(i));
            return std::nullopt;
        }
        orders.append(document.object());
    }
    return orders;
}

// Copies the stored rows of an unreadable list where no save can reach them. One copy per
// distinct content, however often it is read.
bool keepAside(QSqlDatabase &db, const QList<QByteArray> &rows, const QString &reason,
               QString *error)
{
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
        query.addBindValue(reason);
        query.addBindValue(keptAt);
        if (!query.exec()) {
            setError(error, describe(QStringLiteral("cannot keep the unreadable orders aside"),
                                     query.lastError()));
            return false;
        }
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
    quint64 issueTicket();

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
        QJsonArray orders;
        quint64 ticket = 0;
        bool checkStored = false;
        std::optional<QJsonArray> onDisk; // unknown: rewrite every row
    };

    void serve(QSqlDatabase &db);
    bool write(QSqlDatabase &db, const Job &job, qint64 *written, QString *error);
    void checkpoint(QSqlDatabase &db, qint64 written);

    OrderBox *const m_owner;
    QString m_path;
    QString m_connectionName;

    mutable QMutex m_mutex;
    QWaitCondition m_wake;     // a snapshot arrived, or the thread should end
    QWaitCondition m_progress; // the thread started, or a write ended
    QJsonArray m_pending;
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
};

bool OrderBox::Writer::launch(const QString &path, QString *error)
{
    finish();
    {
        QMutexLocker lock(&m_mutex);
        m_path = path;
        m_connectionName = uniqueConnectionName(QStringLiteral("writer"));
        // Ticket counters are left as they are, so tickets keep rising across a reopen and an old
        // one cannot be mistaken for a new one. What is known about the stored list is reset,
        // because the path may name another file.
        m_stopping = false;
        m_started = false;
        m_serving = false;
        m_checked = false;
        m_onDisk.reset();
        m_startError.clear();
    }
    start();
    QMutexLocker lock(&m_mutex);
    // The loop guards against wakeups with another cause; run() sets m_started on success and on
    // failure, so the wait ends either way.
    while (!m_started)
        m_progress.wait(&m_mutex);
    if (m_serving)
        return true;
    setError(error, m_startError);
    // run() takes the mutex once more before it returns, so waiting for the thread with the mutex
    // held would never end.
    lock.unlock();
    wait();
    return false;
}

void OrderBox::Writer::finish()
{
    // Does nothing if the thread is not running, so launch(), close() and the destructor may each
    // call it. The flag only asks for the end: serve() looks at pending work first, so a save
    // submitted before this call is still attempted.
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
    // Latest snapshot wins: an unwritten older one is simply replaced.
    m_pending = orders;
    m_pendingTicket = ticket;
    m_hasPending = true;
    m_wake.wakeOne();
    return ticket;
}

void OrderBox::Writer::noteStored(const std::optional<QJsonArray> &orders, quint64 writesBefore)
{
    QMutexLocker lock(&m_mutex);
    m_checked = true;
    // The list is stale if a save landed during the read. m_writes shows a finished one: 7 before
    // the read and 8 now. m_busy covers a save that has committed but not yet raised the count.
    // Without this test a later whole-list save could skip rows that in fact differ on disk.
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
        // A failed ticket can still become durable: if 5 failed and 6 is waiting, a commit of 6
        // raises m_durable to 6 and covers 5. So a failure ends the wait only when no write is
        // waiting or running.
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
    // Opened here and not in launch(), because Qt allows a connection to be used only in the
    // thread that created it.
    bool ok = openConnection(m_connectionName, m_path, false, &error);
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
    // The box no longer serves once the connection is closed. Waking the waiters lets
    // waitForDurable() see that and return instead of sleeping until its deadline.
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
            job.orders = std::exchange(m_pending, QJsonArray());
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
                m_onDisk = std::move(job.orders);
                ++m_writes;
            } else {
                m_failedTicket = std::max(m_failedTicket, job.ticket);
                m_onDisk.reset(); // rolled back, but trust no row after a failure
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
    // Counts bytes of JSON text, an estimate of the WAL's growth. After 5 MiB with nothing waiting
    // the checkpoint runs; with another save waiting it is put off until 64 MiB. If the checkpoint
    // fails the count stays, so the next save tries again.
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
    const QJsonArray &orders = job.orders;
    // Never store a list that would not read back.
    for (qsizetype i = 0; i < orders.size(); ++i) {
        if (!orders.at(i).isObject()) {
            setError(error, QStringLiteral("cannot save the orders: order %1 is not a map").arg(i));
            return false;
        }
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
        QList<QByteArray> rows;
        if (!fetchRows(db, &rows, error))
            return fail();
        QString reason;
        std::optional<QJsonArray> stored = decodeRows(rows, &reason);
        if (!stored && !keepAside(db, rows, reason, error))
            return fail();
        if (stored && !onDisk)
            onDisk = std::move(stored);
    }

    if (!onDisk && !execSql(db, QStringLiteral("DELETE FROM order_box"), error))
        return fail();

    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO order_box (position, value) VALUES (?, CAST(? AS TEXT))"))) {
        setError(error, describe(QStringLiteral("cannot save the orders"), query.lastError()));
        return fail();
    }
    for (qsizetype i = 0; i < orders.size(); ++i) {
        // Rows that already hold an equal order stay as they are.
        if (onDisk && i < onDisk->size() && onDisk->at(i) == orders.at(i))
            continue;
        const QByteArray text =
            QJsonDocument(orders.at(i).toObject()).toJson(QJsonDocument::Compact);
        *written += text.size();
        query.addBindValue(i);
        query.addBindValue(text);
        if (!query.exec()) {
            setError(error, describe(QStringLiteral("cannot save the orders"), query.lastError()));
            query.finish();
            return fail();
        }
    }
    query.finish();

    if (onDisk && onDisk->size() > orders.size()) {
        QSqlQuery trim(db);
        if (!trim.prepare(QStringLiteral("DELETE FROM order_box WHERE position >= ?"))) {
            setError(error, describe(QStringLiteral("cannot save the orders"), trim.lastError()));
            return fail();
        }
        trim.addBindValue(orders.size());
        if (!trim.exec()) {
            setError(error, describe(QStringLiteral("cannot save the orders"), trim.lastError()));
            return fail();
        }
    }

    if (!execSql(db, QStringLiteral("COMMIT"), error))
        return fail();
    return true;
}

OrderBox::OrderBox(QObject *parent) : QObject(parent), m_writer(std::make_unique<Writer>(this)) { }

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
        ok = createSchema(db, error);
    }
    if (ok)
        ok = m_writer->launch(databasePath, error);
    if (!ok) {
        closeConnection(name);
        return false;
    }
    m_connectionName = name;
    return true;
}

bool OrderBox::isOpen() const
{
    // The connection name is set only after a full open() and cleared in close(), so it doubles as
    // the open flag.
    return !m_connectionName.isEmpty();
}

void OrderBox::close()
{
    m_writer->finish();
    if (m_connectionName.isEmpty())
        return;
    closeConnection(std::exchange(m_connectionName, QString()));
}

quint64 OrderBox::put(const QJsonArray &orders)
{
    if (!isOpen()) {
        // A snapshot nobody will write must not look durable.
        const quint64 ticket = m_writer->issueTicket();
        QMetaObject::invokeMethod(
            this,
            [this] { emit writeFailed(QStringLiteral("the order box is not open")); },
            Qt::QueuedConnection);
        return ticket;
    }
    return m_writer->submit(orders);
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
    // A commit covers lower tickets, so one comparison is enough. Ticket 0 is durable from the
    // start.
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
    if (!isOpen()) {
        setError(error, QStringLiteral("the order box is not open"));
        return std::nullopt;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const quint64 writesBefore = m_writer->writeCount();
    QList<QByteArray> rows;
    if (!fetchRows(db, &rows, error))
        return std::nullopt;
    QString reason;
    std::optional<QJsonArray> orders = decodeRows(rows, &reason);
    if (orders) {
        m_writer->noteStored(orders, writesBefore);
        return orders;
    }

    QString keepError;
    const bool kept = execSql(db, QStringLiteral("BEGIN IMMEDIATE"), &keepError)
        && keepAside(db, rows, reason, &keepError)
        && execSql(db, QStringLiteral("COMMIT"), &keepError);
    if (kept) {
        m_writer->noteStored(std::nullopt, writesBefore);
        setError(error, QStringLiteral("%1 (kept aside in corrupt_boxes)").arg(reason));
    } else {
        execSql(db, QStringLiteral("ROLLBACK"), nullptr);
        // The writer still checks before its first save.
        setError(error, QStringLiteral("%1; %2").arg(reason, keepError));
    }
    return std::nullopt;
}

std::optional<QJsonArray> OrderBox::readFile(const QString &databasePath, QString *error)
{
    if (!QFileInfo(databasePath).isFile()) {
        setError(error, QStringLiteral("no order box at %1").arg(databasePath));
        return std::nullopt;
    }
    const QString name = uniqueConnectionName(QStringLiteral("reader"));
    std::optional<QJsonArray> result;
    if (openConnection(name, databasePath, true, error)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        bool present = false;
        QList<QByteArray> rows;
        if (hasBoxTable(db, &present, error)) {
            if (!present)
                result = QJsonArray(); // a database that never held orders
            else if (fetchRows(db, &rows, error))
                result = decodeRows(rows, error);
        }
    }
    closeConnection(name);
    return result;
}

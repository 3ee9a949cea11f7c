#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QString>
#include <QStringList>

#include "models/service_time.h"
#include "models/service_time_change.h"
#include "storage/file_identity.h"

class QSqlDatabase;

#include <memory>
#include <optional>

// One stored order: its row, its place in the list (rows read back in ascending place) and
// the wall-clock time its row was written (unknown for rows of older boxes).
struct StoredOrder
{
    qint64 key = 0;
    qint64 place = 0;
    QJsonObject value;
    std::optional<qint64> savedMs;
};

// What changed since the last save: rows to write, rows to delete, or a whole new list.
// journalSeq > 0 says the list reflects every journal entry up to it, except those up to
// journalKeptThrough: entries that could not be read and so were never merged.
struct OrderBoxChanges
{
    QList<StoredOrder> written;
    QList<qint64> removed;
    bool replaceAll = false;
    quint64 journalSeq = 0;
    quint64 journalKeptThrough = 0;
    // Speed-of-service changes, one per block, and the age before which records go.
    QList<ServiceTimeChange> serviceTimes;
    std::optional<qint64> serviceTimesBeforeMs;

    bool isEmpty() const
    {
        return written.isEmpty() && removed.isEmpty() && !replaceAll && journalSeq == 0
            && serviceTimes.isEmpty() && !serviceTimesBeforeMs;
    }
    // Folds newer changes over these ones.
    void absorb(OrderBoxChanges newer);
};

// An accepted order message not yet reflected in the stored list.
struct JournalEntry
{
    quint64 seq = 0;
    QByteArray message;
    QString receiveType;
    qint64 receivedMs = 0;
};

// The local box store of orders: box "orderBox", key "orders", kept in SQLite (WAL).
// put() hands a snapshot to a writer thread and returns at once. Writes are coalesced: while
// one write runs, later snapshots replace each other and the newest is written next, so
// never two writes at once. Each put() gets a ticket; a ticket is durable once a write that
// contains its snapshot (or a newer one) has reached the disk.
class OrderBox : public QObject
{
    Q_OBJECT
public:
    explicit OrderBox(QObject *parent = nullptr);
    ~OrderBox() override; // waits for the pending write

    bool open(const QString &databasePath, QString *error = nullptr);
    bool isOpen() const;
    // Whether the file opened is still the one at its path (not deleted or replaced since).
    bool isStillAtPath() const;
    void close(); // waits for the pending write, then closes
    QString path() const { return m_path; }

    // For a box whose list cannot be read: closes it, copies its file set beside it
    // ("<file>.unreadable-<time>", "-wal" too) and, once the copies are on disk, opens a
    // fresh empty box in its place. If anything fails the box stays closed, so no save can
    // replace the stored rows. *keptAs is the copy of the database file.
    bool setAside(QString *keptAs, QString *error = nullptr);

    // open(), and for a file that is no database or is damaged: renames it (with its
    // "-wal" and "-shm") to "<file>.damaged-<time>" and opens a fresh box in its place;
    // a file SQLite finds damaged anywhere is moved so, even one that would open.
    // *keptAs is the renamed database file, empty when nothing was moved. A box that cannot
    // be opened for another reason (a newer layout, a folder it may not write) is left as it is.
    bool openReplacingDamaged(const QString &databasePath, QString *keptAs,
                              QString *error = nullptr);

    // The layout this code writes (PRAGMA user_version); open() upgrades older boxes and
    // refuses newer ones without touching them.
    static constexpr int SchemaVersion = 2;

    // Replaces the whole list (rows keyed by position).
    quint64 put(const QJsonArray &orders);
    // Writes only what changed; serialised on the writer thread. Changes waiting behind a
    // running write are folded together.
    quint64 putChanges(OrderBoxChanges changes);
    quint64 lastTicket() const;
    quint64 durableTicket() const;
    bool isDurable(quint64 ticket) const;
    // Committed writes since construction; fewer than puts when snapshots were coalesced.
    quint64 writeCount() const;
    // A failed write is retried after the first pause, doubled after each failure up to the
    // last, until a write lands.
    static constexpr int FirstRetryMsecs = 1000;
    static constexpr int LastRetryMsecs = 60000;
    void setRetryDelays(int firstMsecs, int lastMsecs);
    int retryDelay() const { return m_retryTimer.interval(); }
    // Blocks the caller (the window-close path) until the ticket is durable or msecs pass.
    bool waitForDurable(quint64 ticket, int msecs = 30000);

    // The stored list; std::nullopt with *error when the stored value is not a list of maps
    // (the value is then kept aside for inspection before anything overwrites it).
    // An empty box gives an empty list.
    std::optional<QJsonArray> read(QString *error = nullptr);
    // The same with each row's key, place and write time. With unreadable, rows that do not
    // read as order maps are moved to corrupt_boxes and left out, the others returned;
    // *unreadable counts them and *error says why.
    std::optional<QList<StoredOrder>> readRows(QString *error = nullptr,
                                               qsizetype *unreadable = nullptr);
    // Accepted orders not yet reflected in the stored list, in arrival order.
    std::optional<QList<JournalEntry>> readJournal(QString *error = nullptr);

    // The speed-of-service records received or finished at or after sinceMs, oldest first.
    std::optional<QList<ServiceTime>> readServiceTimes(qint64 sinceMs, QString *error = nullptr);
    // What a read of the records fills in: every field, oldest first; or only what the
    // statistics figures use (receipt cid, station name and the three times), in no set order.
    enum class ServiceTimeFields { All, Figures };
    // The same from the box of another (possibly running) instance; a box from before the
    // records has none.
    static std::optional<QList<ServiceTime>>
    readServiceTimesFile(const QString &databasePath, qint64 sinceMs, QString *error = nullptr,
                         ServiceTimeFields fields = ServiceTimeFields::All);
    // For each of the receipts with a finished block, when its last block finished.
    std::optional<QHash<QString, qint64>> readLastFinishes(const QStringList &receiptCids,
                                                           QString *error = nullptr);

    // Reads the box of another (possibly running) instance without taking it over.
    static std::optional<QJsonArray> readFile(const QString &databasePath, QString *error = nullptr);
    // The same with each row's key, place and write time; with unreadable, rows that do not
    // read are left out (and counted) instead of failing the list. Nothing is written.
    static std::optional<QList<StoredOrder>> readRowsFile(const QString &databasePath,
                                                          QString *error = nullptr,
                                                          qsizetype *unreadable = nullptr);
    // The same for its journal: the accepted orders the stored list does not reflect yet.
    static std::optional<QList<JournalEntry>> readJournalFile(const QString &databasePath,
                                                              QString *error = nullptr);

signals:
    // Emitted on the owner's thread once per committed write; every ticket up to this one
    // is durable.
    void durable(quint64 ticket);
    void writeFailed(const QString &error);
    // A write (reported failed) found the file deleted or replaced under its connection;
    // whoever holds the list opens the box again at the path and writes the list there.
    void fileReplaced(const QString &databasePath);

private:
    static std::optional<QList<JournalEntry>> fetchJournal(QSqlDatabase &db, QString *error);
    static std::optional<QList<ServiceTime>>
    fetchServiceTimes(QSqlDatabase &db, qint64 sinceMs, QString *error,
                      ServiceTimeFields fields = ServiceTimeFields::All);
    // A ticket for a save that a closed box cannot make; writeFailed follows.
    quint64 refuse();

    class Writer;
    std::unique_ptr<Writer> m_writer;
    QTimer m_retryTimer;
    int m_firstRetryMsecs = FirstRetryMsecs;
    int m_lastRetryMsecs = LastRetryMsecs;
    bool m_retried = false; // a retry ran since the last write that landed
    QString m_connectionName; // the owner thread's own connection, for reads
    QString m_path;
    std::optional<FileIdentity> m_identity; // the file opened
};

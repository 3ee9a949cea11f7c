#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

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
    void close(); // waits for the pending write, then closes

    quint64 put(const QJsonArray &orders);
    quint64 lastTicket() const;
    quint64 durableTicket() const;
    bool isDurable(quint64 ticket) const;
    // Committed writes since construction; fewer than puts when snapshots were coalesced.
    quint64 writeCount() const;
    // Blocks the caller (the window-close path) until the ticket is durable or msecs pass.
    bool waitForDurable(quint64 ticket, int msecs = 30000);

    // The stored list; std::nullopt with *error when the stored value is not a list of maps
    // (the value is then kept aside for inspection before anything overwrites it).
    // An empty box gives an empty list.
    std::optional<QJsonArray> read(QString *error = nullptr);

    // Reads the box of another (possibly running) instance without taking it over.
    static std::optional<QJsonArray> readFile(const QString &databasePath, QString *error = nullptr);

signals:
    // Emitted on the owner's thread once per committed write; every ticket up to this one
    // is durable.
    void durable(quint64 ticket);
    void writeFailed(const QString &error);

private:
    class Writer;
    std::unique_ptr<Writer> m_writer;
    QString m_connectionName; // the owner thread's own connection, for reads
};

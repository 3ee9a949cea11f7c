#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include "storage/file_identity.h"

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

// The journal of accepted orders in the order box's database file: each order the intake
// takes is appended here, and acknowledged only once its entry is on disk. The next box save
// that reflects an entry deletes it; the next start applies the ones left.
//
// Commits are grouped: every order appended while one commit runs shares the next one. The
// object and its database connection belong to the thread that opened it.
class OrderJournal : public QObject
{
    Q_OBJECT
public:
    // Runs once per appended order when its commit ends: with the entry's seq when it is
    // durable, or std::nullopt and the error when the commit failed (the entry is not kept).
    using Done = std::function<void(std::optional<quint64> seq, const QString &error)>;

    explicit OrderJournal(QObject *parent = nullptr);
    ~OrderJournal() override;

    bool open(const QString &databasePath, QString *error = nullptr);
    bool isOpen() const { return !m_connectionName.isEmpty(); }
    // Commits what is queued, then closes.
    void close();
    QString databasePath() const { return m_databasePath; }
    // How long a commit waits for another writer of the file before it fails.
    void setBusyTimeout(int msecs);

    // decoded: what the caller made of the message, handed on unread with appended().
    void append(const QByteArray &message, const QString &receiveType, Done done,
                QVariant decoded = {});
    // Commits everything queued now instead of on the next turn of the event loop.
    void commitNow();

    // Orders appended whose commit has not ended; may be read from any thread.
    qsizetype waiting() const { return m_waiting; }
    // Commits tried; may be read from any thread.
    quint64 commitCount() const { return m_commitCount; }

    static QString createTableStatement();

signals:
    // An entry is durable; emitted in seq order, before the Done of its commit runs, so a
    // receiver on another thread hears of it before the client hears its reply.
    void appended(quint64 seq, const QByteArray &message, const QString &receiveType,
                  const QVariant &decoded);
    // The file at the journal's path was found deleted or replaced after a commit (whose
    // orders got the error) and the journal closed. Whoever holds the stored list closes its
    // own connections, writes the list to the file now at the path and opens the journal there.
    void fileReplaced(const QString &databasePath);
    // Commits began failing (error: the database's reason) or, with an empty error, one
    // succeeded again; emitted only when that changes.
    void failingChanged(const QString &error);

private:
    struct Pending
    {
        QByteArray message;
        QString receiveType;
        Done done;
        QVariant decoded;
    };

    void commit();

    std::vector<Pending> m_queue;
    QString m_connectionName;
    QString m_databasePath;
    int m_busyTimeoutMsecs = 5000;
    std::atomic<qsizetype> m_waiting{ 0 };
    std::atomic<quint64> m_commitCount{ 0 };
    bool m_commitScheduled = false;
    QString m_failure; // the last failed commit's reason until one succeeds; this thread only
    std::optional<FileIdentity> m_identity; // the file opened
};

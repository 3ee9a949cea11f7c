#pragma once

#include "storage/order_journal.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <set>

// Hands the intake's orders to the order journal on the journal's own thread, so the thread
// that reads the sockets never waits for the file. An order waits for another writer of the
// file at most its wait, counted from when it was handed over: each commit waits at most as
// long as the most hurried of its orders still may, and a commit that found the file locked
// is tried again, together with the orders that came meanwhile, for those whose wait is not
// spent; the others get their failure. Nothing of a failed commit is kept, so a retry cannot
// double an order. Lives on the journal's thread.
class JournalFeed : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultWaitMsecs = 2000;

    explicit JournalFeed(OrderJournal *journal, QObject *parent = nullptr);

    // Any thread: the order is appended on this object's thread; done runs there.
    void add(const QByteArray &message, const QString &receiveType, OrderJournal::Done done,
             const QVariant &decoded);
    // Any thread; for the orders handed over from now on.
    void setWait(int msecs) { m_waitMsecs = msecs; }
    int wait() const { return m_waitMsecs; }
    // Orders handed over and not yet answered; any thread.
    qsizetype waiting() const { return m_waiting; }
    // This thread: commits what is queued, with no more retries, and closes the journal.
    void close();

private:
    struct Entry
    {
        QByteArray message;
        QString receiveType;
        OrderJournal::Done done;
        QVariant decoded;
        QDeadlineTimer deadline;
    };

    void append(const std::shared_ptr<Entry> &entry);
    void finished(const std::shared_ptr<Entry> &entry, std::optional<quint64> seq,
                  const QString &error);
    // Right before the journal's next commit: its wait is that of its most hurried order.
    void fitBusyWait();

    OrderJournal *m_journal;
    std::multiset<qint64> m_deadlines; // of the orders in the journal's queue
    std::atomic<int> m_waitMsecs{ DefaultWaitMsecs };
    std::atomic<qsizetype> m_waiting{ 0 };
    bool m_fitScheduled = false;
    bool m_closed = false;
};

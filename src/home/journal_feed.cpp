#include "journal_feed.h"

namespace {

// SQLite's words for another connection holding the file ("database is locked", "database
// table is locked"): worth another try while an order may still wait.
bool isLockedError(const QString &error)
{
    return error.contains(QLatin1String("is locked"), Qt::CaseInsensitive);
}

} // namespace

JournalFeed::JournalFeed(OrderJournal *journal, QObject *parent)
    : QObject(parent), m_journal(journal)
{
}

void JournalFeed::add(const QByteArray &message, const QString &receiveType,
                      OrderJournal::Done done, const QVariant &decoded)
{
    auto entry = std::make_shared<Entry>(
            Entry{ message, receiveType, std::move(done), decoded, QDeadlineTimer(m_waitMsecs, Qt::PreciseTimer) });
    ++m_waiting;
    QMetaObject::invokeMethod(this, [this, entry] { append(entry); }, Qt::QueuedConnection);
}

void JournalFeed::close()
{
    m_closed = true;
    m_journal->close();
}

void JournalFeed::append(const std::shared_ptr<Entry> &entry)
{
    m_deadlines.insert(entry->deadline.deadline());
    if (!m_fitScheduled) {
        // Queued ahead of the commit the journal schedules now, and after the orders already
        // on their way: it sees the whole of the next commit.
        m_fitScheduled = true;
        QMetaObject::invokeMethod(this, &JournalFeed::fitBusyWait, Qt::QueuedConnection);
    }
    m_journal->append(entry->message, entry->receiveType,
                      [this, entry](std::optional<quint64> seq, const QString &error) {
                          finished(entry, seq, error);
                      },
                      entry->decoded);
}

void JournalFeed::fitBusyWait()
{
    m_fitScheduled = false;
    if (m_deadlines.empty())
        return;
    const qint64 soonest = *m_deadlines.begin() - QDeadlineTimer::current().deadline();
    m_journal->setBusyTimeout(int(qMax<qint64>(1, soonest)));
}

void JournalFeed::finished(const std::shared_ptr<Entry> &entry, std::optional<quint64> seq,
                           const QString &error)
{
    const auto it = m_deadlines.find(entry->deadline.deadline());
    if (it != m_deadlines.end())
        m_deadlines.erase(it);
    if (!seq && !m_closed && isLockedError(error) && !entry->deadline.hasExpired()) {
        append(entry);
        return;
    }
    --m_waiting;
    if (entry->done)
        entry->done(seq, error);
}

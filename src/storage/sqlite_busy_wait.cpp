#include "sqlite_busy_wait.h"

#include <QDeadlineTimer>
#include <QSqlDriver>
#include <QThread>
#include <QVariant>

#include <sqlite3.h>

namespace {

constexpr qint64 ShortStepUsecs = 100;
constexpr qint64 LongStepUsecs = 1000;
constexpr int ShortSteps = 50;

// When the wait of the statement waiting on this thread began (SQLite counts its tries from
// 0 for each wait, and a thread runs one statement at a time). A sleep lasts longer than
// asked, more so on a busy machine: the wait is measured on the clock, not summed from steps.
thread_local qint64 waitStartedUsecs = 0;

qint64 nowUsecs()
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs() / 1000;
}

int onBusy(void *timeout, int tries)
{
    const qint64 now = nowUsecs();
    if (tries == 0)
        waitStartedUsecs = now;
    const qint64 delay = SqliteBusyWait::delayBefore(
            tries, now - waitStartedUsecs, int(reinterpret_cast<quintptr>(timeout)));
    if (delay < 0)
        return 0;
    QThread::usleep(quint64(delay));
    return 1;
}

} // namespace

qint64 SqliteBusyWait::delayBefore(int tries, qint64 waitedUsecs, int timeoutMsecs)
{
    const qint64 timeoutUsecs = qint64(qMax(0, timeoutMsecs)) * 1000;
    if (waitedUsecs >= timeoutUsecs)
        return -1;
    return qMin(tries < ShortSteps ? ShortStepUsecs : LongStepUsecs, timeoutUsecs - waitedUsecs);
}

bool SqliteBusyWait::install(const QSqlDatabase &db, int timeoutMsecs)
{
    if (!db.isOpen() || !db.driver())
        return false;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    if (!connection)
        return false;
    void *timeout = reinterpret_cast<void *>(quintptr(qMax(0, timeoutMsecs)));
    return sqlite3_busy_handler(connection, &onBusy, timeout) == SQLITE_OK;
}

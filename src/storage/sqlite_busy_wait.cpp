#include "sqlite_busy_wait.h"

#include <QSqlDriver>
#include <QThread>
#include <QVariant>

#include <sqlite3.h>

namespace {

constexpr qint64 ShortStepUsecs = 100;
constexpr qint64 LongStepUsecs = 1000;
constexpr int ShortSteps = 50;

int onBusy(void *timeout, int tries)
{
    const qint64 delay =
            SqliteBusyWait::delayBefore(tries, int(reinterpret_cast<quintptr>(timeout)));
    if (delay < 0)
        return 0;
    QThread::usleep(quint64(delay));
    return 1;
}

} // namespace

qint64 SqliteBusyWait::delayBefore(int tries, int timeoutMsecs)
{
    const qint64 shortTries = qMin(tries, ShortSteps);
    const qint64 waited =
            shortTries * ShortStepUsecs + qint64(tries - shortTries) * LongStepUsecs;
    if (waited >= qint64(qMax(0, timeoutMsecs)) * 1000)
        return -1;
    return tries < ShortSteps ? ShortStepUsecs : LongStepUsecs;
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

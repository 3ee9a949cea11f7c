#pragma once

#include <QSqlDatabase>

/*
 * How a connection waits for another connection's write lock on the same file.
 *
 * SQLite's own wait sleeps 1, 2, 5, 10, then up to 100 ms between tries. The intake's
 * journal and the box's writer share one file and each holds the lock for about a
 * millisecond per commit, so those sleeps, not the disk, set how long a POS waits for its
 * reply. This wait tries again every 100 us for the first 5 ms, then every millisecond,
 * and gives up once the timeout has passed on the clock.
 */
namespace SqliteBusyWait {

// Replaces the connection's busy handler; false when it is not an open SQLite connection.
bool install(const QSqlDatabase &db, int timeoutMsecs);

// Microseconds to sleep before try number `tries` (0-based) when the wait has lasted
// waitedUsecs by the clock, or -1 once the timeout is spent.
qint64 delayBefore(int tries, qint64 waitedUsecs, int timeoutMsecs);

} // namespace SqliteBusyWait

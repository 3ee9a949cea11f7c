/*
 * Claims a data folder for one process by creating the folder if needed and taking a QLockFile
 * inside it. The lock object is kept only while the lock is held, so a failed attempt ends
 * unlocked with an error text to show. Both the destructor and a repeated tryLock() go through
 * unlock().
 */
#include "platform/instance_lock.h"

#include <QDir>

InstanceLock::~InstanceLock()
{
    unlock();
}

bool InstanceLock::tryLock(const QString &dataDir)
{
    // A lock already held is given up first, even if the new attempt then fails.
    unlock();
    m_error.clear();
    const QString dir = QDir(dataDir).absolutePath();
    if (!QDir().mkpath(dir)) {
        m_error = QStringLiteral("Cannot create the data folder %1").arg(dir);
        return false;
    }
    m_path = dir + QLatin1Char('/') + fileName();
    m_lock = std::make_unique<QLockFile>(m_path);
    // The default would call a lock older than 30 s stale and let a second instance in
    // beside a running one. A dead holder is still detected by its process id.
    m_lock->setStaleLockTime(0);
    // A timeout of 0 makes one attempt and returns at once instead of waiting for the holder to
    // leave.
    if (m_lock->tryLock(0))
        return true;

    switch (m_lock->error()) {
    case QLockFile::LockFailedError: {
        qint64 pid = 0;
        QString host;
        QString application;
        if (m_lock->getLockInfo(&pid, &host, &application))
            m_error = QStringLiteral("kds is already running on the data folder %1 (process %2)")
                              .arg(dir)
                              .arg(pid);
        else
            m_error = QStringLiteral("kds is already running on the data folder %1").arg(dir);
        break;
    }
    case QLockFile::PermissionError:
        m_error = QStringLiteral("Cannot create the lock file %1: permission denied").arg(m_path);
        break;
    default:
        m_error = QStringLiteral("Cannot lock the data folder %1").arg(dir);
        break;
    }
    m_lock.reset();
    return false;
}

void InstanceLock::unlock()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

bool InstanceLock::isLocked() const
{
    return m_lock && m_lock->isLocked();
}

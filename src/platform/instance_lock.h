#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One running program per data folder: a lock file in the folder, held for the whole run.
// A lock left by a process that no longer runs is taken over; a live holder is never
// considered stale, however long it has been running.
class InstanceLock
{
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // False when another running process holds the folder; errorString() then says which.
    bool tryLock(const QString &dataDir);
    void unlock();
    bool isLocked() const;
    QString errorString() const { return m_error; }
    QString lockFilePath() const { return m_path; }

    static QString fileName() { return QStringLiteral("kds.lock"); }

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_path;
    QString m_error;
};
